// Font metrics (Font.dat): the parser, then the layout of the bytes after
// the metrics as text, in boxes and with flags taken from the input too.
#include "tests/fuzz/FuzzHarness.h"
#include "render/GLFont.h"

#include <cmath>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_Read([&] {
        SFontMetrics metrics;
        if (!Font_ParseMetrics(data, (u32)size, metrics))
            return;
        GLFont font(1.0f, metrics);
        G_ASSERT(!font.loaded);
        std::string text(size > FONT_METRICS_SIZE ? (const char*)data + FONT_METRICS_SIZE : "",
                         size > FONT_METRICS_SIZE ? size - FONT_METRICS_SIZE : 0);
        text = text.c_str();  // a C string ends at its first NUL
        u8 flags = size > FONT_METRICS_SIZE ? data[size - 1] : 0;
        static const float kBoxes[][5] = {
            {0, 1024, 0, 576, 15}, {100, 300, 50, 80, 45}, {10, 11, 0, 5, 14}, {0, 0, 0, 0, 15}};
        for (const float* b : kBoxes)
        {
            for (int f : {0, 0x02, 0x08, 0x18, 0x40 | 0x10, (int)flags})
            {
                u32 lines = font.Layout(text.c_str(), 0xFFFFFFFFu, f, b[0], b[1], b[2], b[3], b[4]);
                G_ASSERT(font.batch.Size() % 4 == 0);
                G_ASSERT(lines <= text.size() + 1);
            }
            G_ASSERT(font.DrawText(text.c_str(), 0xFFFFFFFFu, 0, b[0], b[1], b[2], b[3], b[4]) == -1);
        }
    });
    return 0;
}
