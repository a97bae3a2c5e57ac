// The F_ tokenizer and both whole-file readers. The input is the text; its
// bytes, taken in turn, also pick the scanner of each step. Every scanner must
// keep the position inside -1 .. length, and the whole-file readers must give
// back exactly the bytes written (the text one with CR LF pairs joined).
#include "tests/fuzz/FuzzHarness.h"
#include "core/TextReader.h"

#include <cstring>

static void Fuzz_CheckPos(const GString& text, s32 pos)
{
    G_ASSERT(pos >= -1 && pos <= (s32)text.Size());
}

static void Fuzz_Scan(const GString& text, const uint8_t* ops, size_t size)
{
    static const F_CharPredicate kClasses[] = {F_IsAlpha, F_IsIdentChar, F_IsNameChar};
    s32 pos = 0;
    size_t steps = 4 * size + 16;
    for (size_t i = 0; i < steps; i++)
    {
        u8 op = size ? ops[i % size] : (u8)i;
        if (pos < 0 && op % 11 != 9)
            pos = 0;  // only the line movers stand before the text
        switch (op % 11)
        {
        case 0: F_ReadFloat(text, pos, op & 0x10); break;
        case 1: F_ReadInteger(text, pos); break;
        case 2: F_ReadString(text, pos, kClasses[(op >> 4) % 3]); break;
        case 3: F_CheckChar(text, pos, (char)(op >> 4 ? ';' : '=')); break;
        case 4: F_ReadVec2(text, pos); break;
        case 5: F_ReadVec3(text, pos); break;
        case 6: F_ReadVec4(text, pos); break;
        case 7: F_SkipBlanks(text, pos); break;
        case 8: F_IsLineEnd(text, pos); break;
        case 9: F_PrevLine(text, pos); break;
        default: F_SkipLine(text, pos); break;
        }
        Fuzz_CheckPos(text, pos);
    }
}

static void Fuzz_ReadBack(const uint8_t* data, size_t size)
{
    Fuzz_WriteFile("input.txt", data, size);
    GArray<u8> bytes;
    G_ASSERT(F_ReadBinaryFile("input.txt", bytes) == 1);
    G_ASSERT(bytes.Size() == size && (size == 0 || memcmp(bytes.data, data, size) == 0));

    GString text;
    G_ASSERT(F_ReadTextFile("input.txt", text) == 1);
    if (memchr(data, 0, size))
        return;  // a NUL ends the line piece that holds it, as the C line reader does
    size_t n = 0;
    for (size_t i = 0; i < size; i++)
    {
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n')
            continue;
        G_ASSERT(n < text.Size() && (u8)text[n] == data[i]);
        n++;
    }
    G_ASSERT(n == text.Size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_Read([&] {
        GString text = Fuzz_String(data, size);
        Fuzz_Scan(text, data, size);
        Fuzz_ReadBack(data, size);
    });
    return 0;
}
