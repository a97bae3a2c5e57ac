/*
 * Loads whole files and cuts tokens out of text at a position the caller owns. F_ReadFloat,
 * F_ReadInteger and F_ReadString run ScanToken with their own character class, then take the piece
 * TokenText cuts out, or pass the scan result to Fail. The vector readers chain F_ReadFloat and
 * F_CheckChar on one position. The token readers and F_CheckChar clear g_ParseError on entry, so a
 * caller has to test it before the next read.
 */
#include "core/TextReader.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

s32 g_ParseError;

static const int kLineBuffer = 2048;

// Opens path for reading when it names a regular file; null otherwise.
static FILE* OpenRegularFile(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return nullptr;
    // On Linux fopen can open a directory for reading, so the type is checked on the open handle.
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
    {
        fclose(file);
        return nullptr;
    }
    return file;
}

// Drops the CR of every CR LF pair, as a text-mode read does.
static void JoinLineEnds(GString& text)
{
    // Compacts in place: kept never passes i, so no unread character is overwritten. A CR without
    // an LF behind it stays.
    u32 kept = 0;
    for (u32 i = 0; i < text.count; i++)
        if (!(text.data[i] == '\r' && i + 1 < text.count && text.data[i + 1] == '\n'))
            text.data[kept++] = text.data[i];
    text.Resize(kept);
}

int F_ReadTextFile(const char* path, GString& out)
{
    out.Resize(0);
    FILE* file = OpenRegularFile(path);
    if (!file)
        return 0;
    char line[kLineBuffer];
    while (fgets(line, sizeof(line), file))
        out += GString(line);
    fclose(file);
    // Has to run on the joined text: fgets delivers at most 2047 characters at a time, so a CR and
    // its LF may arrive in different pieces.
    JoinLineEnds(out);
    return 1;
}

// The file's size through seek and tell; -1 when it cannot be taken.
static long FileSize(FILE* file)
{
    if (fseek(file, 0, SEEK_END) != 0)
        return -1;
    long size = ftell(file);
    // The array is sized in u32, so larger files are refused. The second seek returns to the
    // start, where fread has to begin.
    if (size < 0 || size > (long)UINT32_MAX || fseek(file, 0, SEEK_SET) != 0)
        return -1;
    return size;
}

int F_ReadBinaryFile(const char* path, GArray<u8>& out)
{
    FILE* file = OpenRegularFile(path);
    if (!file)
        return 0;
    long size = FileSize(file);
    bool whole = size >= 0;
    if (whole)
    {
        out.Resize((u32)size);
        // An empty file succeeds without a read; a short read counts as failure.
        whole = size == 0 || fread(out.data, 1, (size_t)size, file) == (size_t)size;
    }
    fclose(file);
    if (!whole)
        out.Free();
    return whole ? 1 : 0;
}

static bool IsAscii(char ch)
{
    // Where char is signed, bytes above 127 are negative and would pass the test without the cast.
    return (unsigned char)ch < 128;
}

int F_IsAlpha(char ch)
{
    return IsAscii(ch) && isalpha((unsigned char)ch);
}

int F_IsIdentChar(char ch)
{
    return IsAscii(ch) && (isalnum((unsigned char)ch) || ch == '_');
}

int F_IsNameChar(char ch)
{
    return IsAscii(ch) && (isalnum((unsigned char)ch) || ispunct((unsigned char)ch));
}

static bool IsDelimiter(char ch)
{
    return ch == ' ' || ch == '\n' || ch == '\t';
}

static int IsFloatChar(char ch)
{
    // Tests single characters, not the form of a number: "1-2" is one token, of which strtof
    // converts the leading 1.
    return isdigit((unsigned char)ch) || ch == '.' || ch == ',' || ch == '-';
}

static int IsIntegerChar(char ch)
{
    return isdigit((unsigned char)ch) || ch == '-';
}

static s32 Length(const GString& text)
{
    return (s32)text.Size();
}

static s32 ClampStart(s32 pos)
{
    return pos < 0 ? 0 : pos;
}

// How a token scan ended.
enum ETokenScan
{
    TOKEN_SCAN_FOUND,        // a non-empty token stands before pos
    TOKEN_SCAN_NOT_FOUND,    // pos was past the end on entry
    TOKEN_SCAN_END_OF_TEXT,  // only delimiters (or rejected characters) remained
    TOKEN_SCAN_UNEXPECTED,   // text[pos] is neither a token character nor a delimiter
};

// The shared scan of the token readers. The token found is text[start .. pos - 1].
// endsAtReject: a character the class rejects ends the token (or is skipped
// before it); otherwise it is unexpected, and lenient accepts a non-empty token there.
static ETokenScan ScanToken(const GString& text, s32& pos, s32& start, F_CharPredicate isToken,
                            bool endsAtReject, bool lenient)
{
    pos = ClampStart(pos);
    s32 length = Length(text);
    // pos == length is let through, so a scan starting exactly at the end reports
    // TOKEN_SCAN_END_OF_TEXT instead.
    if (pos > length)
        return TOKEN_SCAN_NOT_FOUND;
    start = pos;
    // Runs up to length itself, so a token touching the end is still found. In "  12;5" from 0,
    // the blanks move start to 2 and pos stops at 4 on the ';'. For a number scan, lenient then
    // accepts "12"; otherwise the scan fails.
    while (pos <= length)
    {
        bool empty = pos == start;
        // The length test stands first because text[pos] is valid only below length. With
        // endsAtReject every rejected character is handled here, so such a scan never returns
        // TOKEN_SCAN_UNEXPECTED.
        if (pos == length || IsDelimiter(text[pos]) || (endsAtReject && !isToken(text[pos])))
        {
            if (!empty)
                return TOKEN_SCAN_FOUND;
            if (pos == length)
                return TOKEN_SCAN_END_OF_TEXT;
            start = ++pos;
        }
        else if (isToken(text[pos]))
            pos++;
        else
            return (lenient && !empty) ? TOKEN_SCAN_FOUND : TOKEN_SCAN_UNEXPECTED;
    }
    return TOKEN_SCAN_END_OF_TEXT;
}

static GString TokenText(const GString& text, s32 start, s32 end)
{
    GString token;
    token.Mid(text, (u32)start, (u32)(end - start));
    return token;
}

// Logs the failure of the reader called name and sets the flag.
static void Fail(const GString& text, s32 pos, ETokenScan scan, const char* name, const char* what)
{
    g_ParseError = 1;
    // Only the last case reads text[pos]; ScanToken returns TOKEN_SCAN_UNEXPECTED with pos inside
    // the text.
    if (scan == TOKEN_SCAN_NOT_FOUND)
        C_Log("%s: %s not found\n", name, what);
    else if (scan == TOKEN_SCAN_END_OF_TEXT)
        C_Log("%s: %s not found, reached end of string\n", name, what);
    else
        C_Log("%s: Unexpected character found: %c\n", name, text[pos]);
}

float F_ReadFloat(const GString& text, s32& pos, int strict)
{
    g_ParseError = 0;
    s32 start = 0;
    // With strict 0, "3.5;" gives 3.5 and leaves pos on the ';'; with strict set the same text
    // fails.
    ETokenScan scan = ScanToken(text, pos, start, IsFloatChar, false, strict == 0);
    if (scan != TOKEN_SCAN_FOUND)
    {
        Fail(text, pos, scan, "F_ReadFloat", "Float");
        return F_FLOAT_SENTINEL;
    }
    return strtof(TokenText(text, start, pos).data, nullptr);
}

int F_ReadInteger(const GString& text, s32& pos)
{
    g_ParseError = 0;
    s32 start = 0;
    ETokenScan scan = ScanToken(text, pos, start, IsIntegerChar, false, false);
    if (scan != TOKEN_SCAN_FOUND)
    {
        Fail(text, pos, scan, "F_ReadInteger", "Integer");
        return F_INTEGER_SENTINEL;
    }
    long value = strtol(TokenText(text, start, pos).data, nullptr, 10);
    // The text 3000000000 becomes 2147483647, which equals the sentinel, so only g_ParseError
    // tells a clamped value from a failure.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return (int)value;
}

GString F_ReadString(const GString& text, s32& pos, F_CharPredicate accept)
{
    g_ParseError = 0;
    s32 start = 0;
    // Leading characters that accept rejects are skipped like blanks: "=ab" read with F_IsAlpha
    // gives "ab". A delimiter ends the token even if accept would take it.
    ETokenScan scan = ScanToken(text, pos, start, accept, true, false);
    if (scan != TOKEN_SCAN_FOUND)
    {
        Fail(text, pos, scan, "F_ReadString", "String");
        return GString();
    }
    return TokenText(text, start, pos);
}

bool F_CheckChar(const GString& text, s32& pos, char ch)
{
    g_ParseError = 0;
    s32 at = ClampStart(pos);
    if (at >= Length(text))
    {
        g_ParseError = 1;
        C_Log("F_CheckChar: Char not found, reached end of string\n");
        return false;
    }
    // Blanks are not skipped here: in "1 ;2" the check after the 1 meets the space and fails.
    if (text[at] != ch)
    {
        g_ParseError = 1;
        C_Log("F_CheckChar: Right char not found, got this instead: %c\n", text[at]);
        return false;
    }
    pos = at + 1;
    return true;
}

Vec2 F_ReadVec2(const GString& text, s32& pos)
{
    Vec2 v;
    v.x = F_ReadFloat(text, pos, 0);
    F_CheckChar(text, pos, ';');
    // This read resets g_ParseError, so afterwards the flag speaks for y alone: "1 2" logs the
    // missing ';' and still gives (1, 2).
    v.y = F_ReadFloat(text, pos, 0);
    return v;
}

Vec3 F_ReadVec3(const GString& text, s32& pos)
{
    Vec2 xy = F_ReadVec2(text, pos);
    F_CheckChar(text, pos, ';');
    return {xy.x, xy.y, F_ReadFloat(text, pos, 0)};
}

Vec4 F_ReadVec4(const GString& text, s32& pos)
{
    Vec3 xyz = F_ReadVec3(text, pos);
    F_CheckChar(text, pos, ';');
    return {xyz.x, xyz.y, xyz.z, F_ReadFloat(text, pos, 0)};
}

bool F_SkipLine(const GString& text, s32& pos)
{
    // F_PrevLine stops at -1 when it finds no line feed; moving to 0 then enters the first line
    // instead of skipping it.
    if (pos < 0)
    {
        pos = 0;
        return true;
    }
    s32 length = Length(text);
    if (pos >= length)
        return false;
    while (pos < length)
        if (text[pos++] == '\n')
            return true;
    return false;
}

bool F_PrevLine(const GString& text, s32& pos)
{
    // For an empty text this gives -1 and the loop does not run.
    if (pos >= Length(text))
        pos = Length(text) - 1;
    // pos steps back before the return. In "ab", line feed, "cd" it goes from 4 to 1, and
    // F_SkipLine from there lands on 3, the start of "cd".
    while (pos >= 0)
        if (text[pos--] == '\n')
            return true;
    return false;
}

bool F_SkipBlanks(const GString& text, s32& pos)
{
    pos = ClampStart(pos);
    s32 length = Length(text);
    // CR is tested separately because IsDelimiter leaves it out.
    while (pos < length && (IsDelimiter(text[pos]) || text[pos] == '\r'))
        pos++;
    return true;
}

bool F_IsLineEnd(const GString& text, s32 pos)
{
    s32 length = Length(text);
    // pos is a copy, so the caller's position stays put. At or past the end the loop is skipped
    // and the answer is true.
    for (pos = ClampStart(pos); pos < length; pos++)
    {
        if (text[pos] == '\n')
            return true;
        if (text[pos] != ' ' && text[pos] != '\t')
            return false;
    }
    return true;
}
