/*
 * Pins down the text readers: the value each returns, where it leaves the position, the global
 * parse flag and the exact line it prints on failure. Most single reads sit in one table that a
 * parameterized test runs through RunReader, which turns every result into a string so that
 * floats, integers and words share one comparison. Plain tests then chain calls on one position,
 * as a parser does, and cover separators, vectors and moving by lines. The last group writes real
 * files to a temporary folder and reads them whole. Position and flag carry state from call to
 * call, so the order of calls within a test matters.
 */
#include "core/TextReader.h"
#include "tests/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Float and FloatStrict use the same function; the strict one also refuses a number that runs
// straight into some other character.
enum EReader { Float, FloatStrict, Integer, Alpha, Ident, Name };

// Runs one reader and formats its value: floats "%.9g", integers "%d", strings as they are.
std::string RunReader(EReader reader, const GString& text, s32& pos)
{
    char buffer[64];
    switch (reader)
    {
    case Float:
    case FloatStrict:
        // Nine significant digits are enough to tell any two floats apart, so comparing the text
        // is as exact as comparing the values.
        snprintf(buffer, sizeof(buffer), "%.9g", F_ReadFloat(text, pos, reader == FloatStrict));
        return buffer;
    case Integer:
        snprintf(buffer, sizeof(buffer), "%d", F_ReadInteger(text, pos));
        return buffer;
    case Alpha:
        // The reader returns a temporary; the std::string is built from its data before the
        // temporary goes away.
        return F_ReadString(text, pos, F_IsAlpha).data;
    case Ident:
        return F_ReadString(text, pos, F_IsIdentChar).data;
    case Name:
        return F_ReadString(text, pos, F_IsNameChar).data;
    }
    return "";
}

// One call and everything it may change. The log is compared whole, so an empty string demands
// that nothing was printed.
struct TokenCase
{
    const char* text;
    s32 start;
    EReader reader;
    const char* value;
    s32 posAfter;
    s32 parseError;
    const char* log;
};

const char* const kFloatEnd = "F_ReadFloat: Float not found, reached end of string\n";
const char* const kIntegerEnd = "F_ReadInteger: Integer not found, reached end of string\n";
const char* const kStringEnd = "F_ReadString: String not found, reached end of string\n";
// The sentinel is also a possible result: a number too large for a float gives the same text with
// the flag at 0. Only the parse flag separates failure from a clamped value, and the same holds
// for the integer one.
const char* const kSentinelFloat = "3.40282347e+38";
const char* const kSentinelInteger = "2147483647";

// Position tells the failures apart: a start at the length, or blanks up to it, gives "reached end
// of string", while a start past the length gives the shorter message and does not move. A number
// reader first takes the run of characters that may belong to a number, then converts what it can.
// "1,5" therefore yields 1 but ends at 3, and a lone "-" yields 0. In "1e5" the e ends the run,
// leaving the position at 1. Words skip leading characters outside their class, as " =abc1 d"
// gives "abc".
const TokenCase kTokenCases[] = {
    // floats
    {"  2.5;1", 0, Float, "2.5", 5, 0, ""},
    {"\n7 x", 0, Float, "7", 2, 0, ""},
    {"\t-0.25\n", 0, FloatStrict, "-0.25", 6, 0, ""},
    {"1.5", 3, Float, kSentinelFloat, 3, 1, kFloatEnd},
    {"1.5  \n \n", 3, Float, kSentinelFloat, 8, 1, kFloatEnd},
    {"", 0, Float, kSentinelFloat, 0, 1, kFloatEnd},
    {"1.5", 4, Float, kSentinelFloat, 4, 1, "F_ReadFloat: Float not found\n"},
    {"12abc", 0, FloatStrict, kSentinelFloat, 2, 1, "F_ReadFloat: Unexpected character found: a\n"},
    {"12abc", 0, Float, "12", 2, 0, ""},
    {";5", 0, Float, kSentinelFloat, 0, 1, "F_ReadFloat: Unexpected character found: ;\n"},
    {"1,5", 0, Float, "1", 3, 0, ""},
    {"1-2", 0, Float, "1", 3, 0, ""},
    {"-", 0, Float, "0", 1, 0, ""},
    {".", 0, Float, "0", 1, 0, ""},
    {"+1", 0, Float, kSentinelFloat, 0, 1, "F_ReadFloat: Unexpected character found: +\n"},
    {"1e5", 0, Float, "1", 1, 0, ""},
    // beyond the float range: the largest finite float of the sign, never an infinity
    {"1000000000000000000000000000000000000000", 0, FloatStrict, "3.40282347e+38", 40, 0, ""},
    {"-999999999999999999999999999999999999999999", 0, Float, "-3.40282347e+38", 43, 0, ""},
    {"1\r\n", 0, FloatStrict, kSentinelFloat, 1, 1, "F_ReadFloat: Unexpected character found: \r\n"},
    {"1\r\n", 0, Float, "1", 1, 0, ""},
    // integers
    {"3.5", 0, Integer, kSentinelInteger, 1, 1, "F_ReadInteger: Unexpected character found: .\n"},
    {" -42 7", 0, Integer, "-42", 4, 0, ""},
    {"  \n\t", 0, Integer, kSentinelInteger, 4, 1, kIntegerEnd},
    {"5", 2, Integer, kSentinelInteger, 2, 1, "F_ReadInteger: Integer not found\n"},
    {"1-2", 0, Integer, "1", 3, 0, ""},
    {"99999999999", 0, Integer, "2147483647", 11, 0, ""},
    {"-99999999999999999999999", 0, Integer, "-2147483648", 24, 0, ""},
    {"2147483647", 0, Integer, "2147483647", 10, 0, ""},
    {"-2147483648", 0, Integer, "-2147483648", 11, 0, ""},
    // strings
    {" =abc1 d", 0, Alpha, "abc", 5, 0, ""},
    {"Data/Models/Rider.mdd x", 0, Name, "Data/Models/Rider.mdd", 21, 0, ""},
    {"key_1=value", 0, Ident, "key_1", 5, 0, ""},
    {"name\r\n", 0, Name, "name", 4, 0, ""},
    {"==  ", 0, Alpha, "", 4, 1, kStringEnd},
    {"ab", 3, Alpha, "", 3, 1, "F_ReadString: String not found\n"},
    {"\xe9t\xe9", 0, Alpha, "t", 2, 0, ""},
};

class TokenizerTable : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenizerTable, ReadsValuePositionFlagAndLog)
{
    const TokenCase& c = GetParam();
    GString text(c.text);
    s32 pos = c.start;
    // Starts the flag at the opposite of what is expected, so a reader that forgets to write it
    // fails the case, on success as well as on error.
    g_ParseError = 1 - c.parseError;
    testing::internal::CaptureStdout();
    std::string value = RunReader(c.reader, text, pos);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(pos, c.posAfter);
    EXPECT_EQ(g_ParseError, c.parseError);
    EXPECT_EQ(log, c.log);
}

INSTANTIATE_TEST_SUITE_P(Tokenizer, TokenizerTable, testing::ValuesIn(kTokenCases));

TEST(Tokenizer, FloatSentinelIsLargestFiniteFloat)
{
    float sentinel = F_FLOAT_SENTINEL;
    u32 bits;
    // Compares bits rather than a printed value. 0x7F7FFFFF has the highest finite exponent and a
    // full mantissa; the next pattern up, 0x7F800000, is infinity.
    memcpy(&bits, &sentinel, 4);
    EXPECT_EQ(bits, 0x7F7FFFFFu);
}

TEST(Tokenizer, FloatsSeparatedByCheckedChar)
{
    GString text("  2.5;1");
    s32 pos = 0;
    EXPECT_EQ(F_ReadFloat(text, pos, 0), 2.5f);
    // The float reader stops on the separator at 5 without taking it. F_CheckChar steps over it to
    // 6, where the next number begins.
    EXPECT_TRUE(F_CheckChar(text, pos, ';'));
    EXPECT_EQ(pos, 6);
    EXPECT_EQ(F_ReadFloat(text, pos, 0), 1.0f);
    EXPECT_EQ(pos, 7);
}

TEST(Tokenizer, CheckCharFailsWithoutMoving)
{
    GString text(" ;x");
    s32 pos = 0;
    testing::internal::CaptureStdout();
    // The separator is one place further on, but blanks are not skipped here, unlike in the number
    // readers. The blank itself is the character reported.
    EXPECT_FALSE(F_CheckChar(text, pos, ';'));
    EXPECT_EQ(g_ParseError, 1);
    EXPECT_EQ(pos, 0);
    pos = 2;
    EXPECT_FALSE(F_CheckChar(text, pos, ';'));
    EXPECT_EQ(pos, 2);
    // 3 is the length of the text, which gives the end of string message instead of a character.
    pos = 3;
    EXPECT_FALSE(F_CheckChar(text, pos, ';'));
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "F_CheckChar: Right char not found, got this instead:  \n"
              "F_CheckChar: Right char not found, got this instead: x\n"
              "F_CheckChar: Char not found, reached end of string\n");
    pos = 1;
    EXPECT_TRUE(F_CheckChar(text, pos, ';'));
    // A match also clears the flag that the three failures left set.
    EXPECT_EQ(g_ParseError, 0);
    EXPECT_EQ(pos, 2);
}

TEST(Tokenizer, VectorsReadSeparatedFloats)
{
    GString text("1.5;-2 1;2;3;4");
    s32 pos = 0;
    // Takes "1.5;-2" and stops at the blank. No separator is expected after the last component,
    // and the float reader of the next vector skips the blank by itself.
    Vec2 v2 = F_ReadVec2(text, pos);
    EXPECT_EQ(v2.x, 1.5f);
    EXPECT_EQ(v2.y, -2.0f);
    Vec4 v4 = F_ReadVec4(text, pos);
    EXPECT_EQ(v4.x, 1.0f);
    EXPECT_EQ(v4.y, 2.0f);
    EXPECT_EQ(v4.z, 3.0f);
    EXPECT_EQ(v4.w, 4.0f);
    EXPECT_EQ(pos, (s32)text.Size());
}

TEST(Tokenizer, VectorWithMissingSeparatorLogsAndGoesOn)
{
    GString text("1 2;3;4");
    s32 pos = 0;
    testing::internal::CaptureStdout();
    // The check at position 1 finds a blank, logs it and stays there. The next float skips that
    // blank, so the remaining components still land in their places and the whole text is used up.
    Vec4 v = F_ReadVec4(text, pos);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "F_CheckChar: Right char not found, got this instead:  \n");
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.z, 3.0f);
    EXPECT_EQ(v.w, 4.0f);
    EXPECT_EQ(pos, 7);
}

TEST(Tokenizer, CharacterClasses)
{
    EXPECT_TRUE(F_IsAlpha('q'));
    EXPECT_FALSE(F_IsAlpha('_'));
    EXPECT_TRUE(F_IsIdentChar('_'));
    EXPECT_TRUE(F_IsIdentChar('7'));
    EXPECT_FALSE(F_IsIdentChar('.'));
    EXPECT_TRUE(F_IsNameChar('/'));
    EXPECT_TRUE(F_IsNameChar('~'));
    EXPECT_FALSE(F_IsNameChar(' '));
    EXPECT_FALSE(F_IsNameChar('\r'));
    // Bytes from 128 up turn negative where char is signed, so the classes must cope with values
    // below 0 and accept none of them.
    for (int ch = 128; ch < 256; ch++)
    {
        EXPECT_FALSE(F_IsAlpha((char)ch));
        EXPECT_FALSE(F_IsIdentChar((char)ch));
        EXPECT_FALSE(F_IsNameChar((char)ch));
    }
}

TEST(Tokenizer, IsLineEndLooksPastBlanksOnly)
{
    GString text("a \t\nb \t\r\n \t");
    EXPECT_FALSE(F_IsLineEnd(text, 0));
    // From 1 the look ahead passes a space and a tab and meets the line feed at 3. Position 5 also
    // starts with a space and a tab but then meets the carriage return at 7.
    EXPECT_TRUE(F_IsLineEnd(text, 1));
    EXPECT_TRUE(F_IsLineEnd(text, 3));
    EXPECT_FALSE(F_IsLineEnd(text, 5));  // a carriage return is no line end
    // Only blanks remain up to the length of 11, and the end of the text counts as a line end too.
    EXPECT_TRUE(F_IsLineEnd(text, 9));
    EXPECT_TRUE(F_IsLineEnd(text, 11));
}

TEST(Tokenizer, SkipBlanksPassesCarriageReturns)
{
    GString text(" \t\r\n x");
    s32 pos = 0;
    // Line feeds and carriage returns are passed as well, ending on the x at 5. This is wider than
    // the blanks F_IsLineEnd looks past.
    EXPECT_TRUE(F_SkipBlanks(text, pos));
    EXPECT_EQ(pos, 5);
    GString blanks(" \r\n");
    pos = 0;
    // Running out of text is no failure here; the position just ends at the length.
    EXPECT_TRUE(F_SkipBlanks(blanks, pos));
    EXPECT_EQ(pos, 3);
}

TEST(Tokenizer, PrevLineThenSkipLineReturnsToLineStart)
{
    GString text("ab\ncd\nef");
    s32 pos = 6;
    // Goes back to the line feed at 5 and stops one before it, at 4. F_SkipLine from there crosses
    // that same line feed and lands on 6, the start of the line.
    EXPECT_TRUE(F_PrevLine(text, pos));
    EXPECT_EQ(pos, 4);
    EXPECT_TRUE(F_SkipLine(text, pos));
    EXPECT_EQ(pos, 6);

    pos = 2;  // on a line feed: stops at once
    EXPECT_TRUE(F_PrevLine(text, pos));
    EXPECT_EQ(pos, 1);

    pos = 1;  // inside the first line
    // No line feed lies before position 1, so the result is false and the position -1, just ahead
    // of the text. F_SkipLine takes -1 to 0 rather than on to the second line, which keeps the
    // pair of calls valid for the first line too.
    EXPECT_FALSE(F_PrevLine(text, pos));
    EXPECT_EQ(pos, -1);
    EXPECT_TRUE(F_SkipLine(text, pos));
    EXPECT_EQ(pos, 0);

    pos = -1;
    EXPECT_FALSE(F_PrevLine(text, pos));
    EXPECT_EQ(pos, -1);
}

TEST(Tokenizer, PrevLineFromTheLengthStartsOnTheLastCharacter)
{
    GString text("ab\ncd");
    s32 pos = 5;
    // The length is not a character, so the search begins at 4 and finds the line feed at 2.
    EXPECT_TRUE(F_PrevLine(text, pos));
    EXPECT_EQ(pos, 1);
    GString closed("ab\n");
    pos = 3;
    // Here the last character is itself the line feed, at 2, so the search stops at once.
    EXPECT_TRUE(F_PrevLine(closed, pos));
    EXPECT_EQ(pos, 1);
    GString empty;
    pos = 0;
    EXPECT_FALSE(F_PrevLine(empty, pos));
    EXPECT_EQ(pos, -1);
}

TEST(Tokenizer, SkipLineStopsAtTheEnd)
{
    GString text("ab\ncd");
    s32 pos = 0;
    EXPECT_TRUE(F_SkipLine(text, pos));
    EXPECT_EQ(pos, 3);
    // The last line has no line feed: the position goes to the length and the result is false.
    // Calling again changes nothing, so a loop over lines can end on the result.
    EXPECT_FALSE(F_SkipLine(text, pos));
    EXPECT_EQ(pos, 5);
    EXPECT_FALSE(F_SkipLine(text, pos));
    EXPECT_EQ(pos, 5);
}

TEST(Tokenizer, ReadersStartAtZeroFromBeforeTheText)
{
    GString text("12 ab");
    // -1 is where F_PrevLine leaves the position when it runs off the front, so the readers must
    // accept it and begin at 0.
    s32 pos = -1;
    EXPECT_EQ(F_ReadInteger(text, pos), 12);
    EXPECT_EQ(pos, 2);
    pos = -1;
    EXPECT_EQ(F_ReadFloat(text, pos, 1), 12.0f);
    pos = -1;
    EXPECT_TRUE(F_CheckChar(text, pos, '1'));
    EXPECT_EQ(pos, 1);
    pos = -1;
    EXPECT_FALSE(F_IsLineEnd(text, pos));
}

// A temporary folder for the whole-file readers, removed afterwards.
class TokenizerFiles : public TempFolderTest
{
protected:
    std::string Write(const char* name, const std::string& bytes)
    {
        // Returns the full path, ready to pass to a reader.
        return TestFolder_WriteFile(dir + "/" + name, bytes);
    }
};

TEST_F(TokenizerFiles, TextFileJoinsCarriageReturnLineFeedPairs)
{
    // Only a carriage return directly before a line feed is dropped. The lone one between c and d
    // stays, "\r\r\n" loses just one of its two, and the one at the very end stays because nothing
    // follows it.
    std::string path = Write("crlf.txt", "a b\r\n\r\nc\rd\r\r\ne\r");
    GString text("old");
    EXPECT_EQ(F_ReadTextFile(path.c_str(), text), 1);
    EXPECT_EQ(std::string(text.data, text.Size()), "a b\n\nc\rd\r\ne\r");
}

TEST_F(TokenizerFiles, TextFileLongLinesArriveWhole)
{
    std::string first(2046, 'x');  // its CR is the last byte of a buffer, its LF the next piece
    // Long enough to need several pieces, which must be joined without a break or a lost
    // character.
    std::string second(5000, 'y');
    std::string path = Write("long.txt", first + "\r\n" + second + "\r\nz");
    GString text;
    EXPECT_EQ(F_ReadTextFile(path.c_str(), text), 1);
    EXPECT_EQ(std::string(text.data, text.Size()), first + "\n" + second + "\nz");
}

TEST_F(TokenizerFiles, TextFileEmptyMissingAndDirectory)
{
    GString text("old");
    // An empty file is a success with empty text, while a missing one is a failure. The old
    // content is gone in both cases, so only the return value tells them apart.
    EXPECT_EQ(F_ReadTextFile(Write("empty.txt", "").c_str(), text), 1);
    EXPECT_EQ(text.Size(), 0u);
    text = "old";
    EXPECT_EQ(F_ReadTextFile((dir + "/missing.txt").c_str(), text), 0);
    EXPECT_EQ(text.Size(), 0u);
    text = "old";
    EXPECT_EQ(F_ReadTextFile(dir.c_str(), text), 0);
    EXPECT_EQ(text.Size(), 0u);
}

TEST_F(TokenizerFiles, BinaryFileReadsEveryByte)
{
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end. The \r\n inside must come through unchanged, unlike in F_ReadTextFile.
    std::string bytes("\x00\x01\r\n\xff\x00", 6);
    GArray<u8> data;
    EXPECT_EQ(F_ReadBinaryFile(Write("bytes.bin", bytes).c_str(), data), 1);
    ASSERT_EQ(data.Size(), 6u);
    EXPECT_EQ(std::string((const char*)data.data, 6), bytes);
}

TEST_F(TokenizerFiles, BinaryFileEmptyMissingAndDirectory)
{
    GArray<u8> data;
    EXPECT_EQ(F_ReadBinaryFile(Write("empty.bin", "").c_str(), data), 1);
    EXPECT_EQ(data.Size(), 0u);
    // Puts in a value that the two failed reads must leave alone. This differs from
    // F_ReadTextFile, which empties its output on failure.
    data.Insert(0, 7);
    EXPECT_EQ(F_ReadBinaryFile((dir + "/missing.bin").c_str(), data), 0);
    EXPECT_EQ(F_ReadBinaryFile(dir.c_str(), data), 0);
    ASSERT_EQ(data.Size(), 1u);
    EXPECT_EQ(data[0], 7);
}

}  // namespace
