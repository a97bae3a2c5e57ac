// The always-on diagnostics text, read back from a screenshot of the running game.
#include "render/GLFont.h"
#include "tests/e2e/Harness.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kW = 1024, kH = 576;
const float kSize = 14.0f;     // the overlay's text size: lines 14 pixels high
const float kCell = 32.0f;     // the atlas cell the font data uses

std::vector<u8> ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The engine font as the build wrote it: metrics and the atlas's alpha, top row first.
struct SFontImage
{
    SFontMetrics metrics;
    int width = 0, height = 0;
    std::vector<u8> alpha;

    bool Load()
    {
        std::vector<u8> dat = ReadBytes(SKELVARN_DATA_DIR "/Engine/Font.dat");
        std::vector<u8> tga = ReadBytes(SKELVARN_DATA_DIR "/Engine/Font.tga");
        if (!Font_ParseMetrics(dat.data(), (u32)dat.size(), metrics) || tga.size() < 18 || tga[2] != 2 ||
            tga[16] != 32)
            return false;
        width = tga[12] | tga[13] << 8;
        height = tga[14] | tga[15] << 8;
        if (tga.size() < 18 + (size_t)width * height * 4)
            return false;
        bool topFirst = tga[17] & 0x20;
        alpha.resize((size_t)width * height);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                alpha[(size_t)y * width + x] = tga[18 + ((size_t)(topFirst ? y : height - 1 - y) * width + x) * 4 + 3];
        return true;
    }
    float Advance(char c) const { return metrics.widths[(u8)c] * 15.0f / metrics.cellWidth * (kSize / 15.0f); }
    // Whether the glyph c drawn from x0 on the line at top covers the screen pixel (px, py):
    // the atlas coverage under the pixel, box-averaged, above the shader's alpha limit.
    bool Covers(char c, float x0, int top, int px, int py) const
    {
        float a = Advance(c);
        float fx = (px + 0.5f - x0) / a, fy = (py + 0.5f - top) / kSize;
        if (a <= 0 || fx < 0 || fx >= 1 || fy < 0 || fy >= 1)
            return false;
        int cell = (u8)c - metrics.firstChar, col = cell % 16, row = cell / 16;
        float ax = col * kCell + fx * metrics.widths[(u8)c], ay = row * kCell + fy * kCell;
        float fw = metrics.widths[(u8)c] / a, fh = kCell / kSize;
        int sum = 0, n = 0;
        for (int y = (int)(ay - fh / 2); y <= (int)(ay + fh / 2); y++)
            for (int x = (int)(ax - fw / 2); x <= (int)(ax + fw / 2); x++)
                if (x >= col * kCell && x < (col + 1) * kCell && y >= row * kCell && y < (row + 1) * kCell)
                    sum += alpha[(size_t)y * width + x], n++;
        return n > 0 && sum >= 64 * n;
    }
};

struct SShot
{
    std::string rgb;  // kW x kH pixels, 3 bytes each, top row first

    const u8* At(int x, int y) const { return (const u8*)rgb.data() + ((size_t)y * kW + x) * 3; }
    bool White(int x, int y) const
    {
        const u8* p = At(x, y);
        return p[0] >= 200 && p[1] >= 200 && p[2] >= 200;
    }
    // Half lit or more: a glyph's rim over the clear colour.
    bool Lit(int x, int y) const
    {
        const u8* p = At(x, y);
        return p[0] >= 128 && p[1] >= 128 && p[2] >= 128;
    }
    int WhiteIn(int x0, int x1, int y0, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                n += White(x, y);
        return n;
    }
};

int ReadNumber(const std::string& info, const char* label)
{
    size_t at = info.find(label);
    return at == std::string::npos ? -1 : atoi(info.c_str() + at + strlen(label));
}

// The printable character whose glyph best explains the slot [x, x + width) of the line at top.
char Classify(const SFontImage& font, const SShot& shot, float x, float width, int top)
{
    char best = 0;
    int bestErrors = 1 << 30;
    for (int code = 33; code < 127; code++)
    {
        int errors = 0;
        for (int py = top; py < top + (int)kSize; py++)
            for (int px = (int)x; px < (int)(x + width); px++)
                errors += font.Covers((char)code, x, top, px, py) != shot.White(px, py);
        if (errors < bestErrors)
            bestErrors = errors, best = (char)code;
    }
    return best;
}

float TextWidth(const SFontImage& font, const std::string& text)
{
    float width = 0;
    for (char c : text)
        width += font.Advance(c);
    return width;
}

// The pixels from the left edge to width on the line at top whose whiteness
// differs from the coverage of text laid out from the left edge.
int TextErrors(const SFontImage& font, const SShot& shot, const std::string& text, int top, float width)
{
    int errors = 0;
    for (int py = top; py < top + (int)kSize; py++)
        for (int px = 0; px < (int)width; px++)
        {
            bool covered = false;
            float x = 0;
            for (char c : text)
            {
                covered = covered || font.Covers(c, x, top, px, py);
                x += font.Advance(c);
            }
            errors += covered != shot.Lit(px, py);
        }
    return errors;
}

// Glyph edges never match to the pixel, so text is read by comparison: no text
// that differs from it in one glyph explains the line better (some glyphs, 'i'
// and 'l' at this size, draw alike and tie). Returns the first rival that does
// better, or an empty string.
std::string RivalOf(const SFontImage& font, const SShot& shot, const std::string& text, int top)
{
    for (size_t i = 0; i < text.size(); i++)
        for (int code = 33; code < 127; code++)
        {
            if (code == (u8)text[i])
                continue;
            std::string rival = text;
            rival[i] = (char)code;
            float width = std::max(TextWidth(font, text), TextWidth(font, rival));
            if (TextErrors(font, shot, rival, top, width) < TextErrors(font, shot, text, top, width))
                return rival;
        }
    return "";
}

TEST(Overlay, WhiteDiagnosticsWithANumericFrameRate)
{
    SFontImage font;
    ASSERT_TRUE(font.Load());
    // A menu level with nothing in it: the frame around the text is the bare clear colour.
    SGameRun run = E2E_StartWithLevels({{"Menu.kvm", "KVMF\n"}});
    SRunGuard guard(run);
    unsigned long window = E2E_WaitWindow();
    ASSERT_NE(window, 0u) << E2E_ReadFile(run.output);
    sleep(3);  // past the first whole second, so a frame rate has been taken
    std::string info = E2E_Command("xwininfo -id " + std::to_string(window));
    int left = ReadNumber(info, "Absolute upper-left X:"), top = ReadNumber(info, "Absolute upper-left Y:");
    ASSERT_GE(left, 0) << info;
    ASSERT_GE(top, 0) << info;
    SShot shot;
    shot.rgb = E2E_Command("import -window root -crop " + std::to_string(kW) + "x" + std::to_string(kH) + "+" +
                           std::to_string(left) + "+" + std::to_string(top) + " +repage -depth 8 rgb:-");
    E2E_CloseWindow(window);
    EXPECT_EQ(E2E_Wait(run), 0);
    ASSERT_EQ(shot.rgb.size(), (size_t)kW * kH * 3);

    // Four lines of white text in the top-left box; nothing white elsewhere over the empty level.
    for (int line = 0; line < 4; line++)
        EXPECT_GT(shot.WhiteIn(0, 200, line * 14, line * 14 + 14), 60) << "line " << line;
    int stray = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
        {
            if (x < 260 && y < 60)
                continue;
            stray += shot.White(x, y);
        }
    EXPECT_EQ(stray, 0);

    // Each line opens with its label (the colons' faint upper dots read no
    // better than full stops, so the words alone are compared).
    const char* labels[] = {"Time", "Delta", "BlendDelta", "FPS"};
    for (int line = 0; line < 4; line++)
        EXPECT_EQ(RivalOf(font, shot, labels[line], line * 14), "") << "line " << line << " reads " << labels[line];

    // The glyphs after "FPS: " are digits, up to the first empty slot.
    int lineTop = 3 * 14;
    float x = 0;
    for (char c : std::string("FPS: "))
        x += font.Advance(c);
    float digit = font.Advance('0');
    std::string value;
    while (value.size() < 8 && shot.WhiteIn((int)x, (int)(x + digit), lineTop, lineTop + 14) > 0)
    {
        value += Classify(font, shot, x, digit, lineTop);
        x += digit;
    }
    EXPECT_FALSE(value.empty());
    EXPECT_EQ(value.find_first_not_of("0123456789"), std::string::npos) << "FPS: " << value;
    EXPECT_LT(value.size(), 8u) << "FPS: " << value;
}

}  // namespace
