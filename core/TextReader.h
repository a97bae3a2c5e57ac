/*
 * Whole-file readers and the F_ text tokenizer.
 *
 * F_ReadTextFile loads a text file into one GString (each CR LF pair becomes
 * one LF); F_ReadBinaryFile loads a file into a byte array. Only regular files
 * are read. The scanners read a caller-owned position into the text: each one
 * consumes one token or character, leaves the position behind what it consumed
 * (or on the character that stopped it), and on failure logs one line that
 * begins with its own name, sets g_ParseError and returns its sentinel. They
 * never stop the program and never index the text outside 0 .. length - 1.
 * A position below 0 (where F_PrevLine may leave it) stands before the text:
 * the readers start at 0 and F_SkipLine moves to 0 as past a line feed.
 */
#pragma once
#include "core/GTemplate.h"
#include "core/Vector.h"

#define F_FLOAT_SENTINEL 3.4028235e38f  // F_ReadFloat's failure value (largest finite float)
#define F_INTEGER_SENTINEL 2147483647   // F_ReadInteger's failure value

// 1 when the last F_ReadFloat, F_ReadInteger, F_ReadString or F_CheckChar failed.
extern s32 g_ParseError;

// Reads the whole text file into out; 0 (out empty) when it cannot be opened.
int F_ReadTextFile(const char* path, GString& out);
// Reads the whole file into out; 0 when it cannot be opened (out untouched) or
// its size cannot be taken or it cannot be read whole (out emptied).
int F_ReadBinaryFile(const char* path, GArray<u8>& out);

// Character classes of the "C" locale; bytes above 127 belong to none.
typedef int (*F_CharPredicate)(char ch);
int F_IsAlpha(char ch);      // letters
int F_IsIdentChar(char ch);  // letters, digits and '_'
int F_IsNameChar(char ch);   // every printable character except the space

// Token readers: leading spaces, TABs and line feeds are skipped; a token ends at
// a space, TAB, line feed or the end of the text, the position on that character.
// strict 0 also ends a non-empty number at any other character.
float F_ReadFloat(const GString& text, s32& pos, int strict);
// Out-of-range values are clamped to the 32-bit range.
int F_ReadInteger(const GString& text, s32& pos);
// The token is the run of characters that accept takes; "" when none is found.
GString F_ReadString(const GString& text, s32& pos, F_CharPredicate accept);
// True and one past ch when text[pos] is ch; false and pos unchanged otherwise.
bool F_CheckChar(const GString& text, s32& pos, char ch);

// x;y, x;y;z and x;y;z;w, non-strict floats; a missing ';' is logged and reading goes on.
Vec2 F_ReadVec2(const GString& text, s32& pos);
Vec3 F_ReadVec3(const GString& text, s32& pos);
Vec4 F_ReadVec4(const GString& text, s32& pos);

// Moves just behind the next line feed (true) or to the length (false).
bool F_SkipLine(const GString& text, s32& pos);
// Moves back over the previous line feed, ending one before it (true), or to -1
// (false). From the length it starts on the last character.
bool F_PrevLine(const GString& text, s32& pos);
// Moves over spaces, TABs, line feeds and carriage returns; always true.
bool F_SkipBlanks(const GString& text, s32& pos);
// True when only spaces and TABs stand between pos and a line feed or the end.
bool F_IsLineEnd(const GString& text, s32 pos);
