/*
 * Grabs the window's rectangle from the X root window through shell commands, and judges drawn
 * text by laying the same text out again with GLFont. A capture asks xwininfo for the window's
 * corner, then crops a raw RGB picture there. Text checks combine GLFont's quads with the atlas
 * coverage, loaded once and shared, to tell which pixels the glyphs should fill. A burst runs in
 * the background and marks its end with a file named done, so Screen_EndBurst needs the folder and
 * count given to Screen_StartBurst.
 */
#include "tests/e2e/Screen.h"
#include "render/GLFont.h"
#include "tests/e2e/Harness.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <algorithm>
#include <utility>
#include <unistd.h>

namespace {

// The font as the build wrote it: its metrics and its atlas's coverage, picture row 0 first.
struct SAtlas
{
    SFontMetrics metrics;
    int width = 0, height = 0;
    std::vector<u8> alpha;
    // Stays false when a check in the constructor fails; the text functions then return their
    // default results.
    bool ok = false;

    SAtlas()
    {
        std::ifstream d(SKELVARN_DATA_DIR "/Engine/Font.dat", std::ios::binary), t(SKELVARN_DATA_DIR "/Engine/Font.tga", std::ios::binary);
        std::vector<u8> dat((std::istreambuf_iterator<char>(d)), std::istreambuf_iterator<char>());
        std::vector<u8> tga((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
        if (!Font_ParseMetrics(dat.data(), (u32)dat.size(), metrics) || tga.size() < 18 || tga[16] != 32)
            return;
        width = tga[12] | tga[13] << 8;
        height = tga[14] | tga[15] << 8;
        if (tga.size() < 18 + (size_t)width * height * 4)
            return;
        // Bit 0x20 marks a top-first picture; otherwise the rows are flipped here, so row 0 is the
        // top either way. Byte 3 of each pixel is its alpha.
        bool topFirst = tga[17] & 0x20;
        alpha.resize((size_t)width * height);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                alpha[(size_t)y * width + x] = tga[18 + ((size_t)(topFirst ? y : height - 1 - y) * width + x) * 4 + 3];
        ok = true;
    }
    // Mean coverage over the atlas pixels from (u0, v0) to (u1, v1); v = 1 is the picture's top row.
    int Mean(float u0, float v0, float u1, float v1) const
    {
        // Both ends are read, so even a range narrower than one atlas pixel yields a value. With a
        // height of 256, v from 1 to 0.875 reads rows 0 to 32; indices past the edge are skipped
        // below.
        int x0 = (int)(u0 * width), x1 = (int)(u1 * width), y0 = (int)((1.0f - v0) * height),
            y1 = (int)((1.0f - v1) * height);
        if (x1 < x0)
            std::swap(x0, x1);
        if (y1 < y0)
            std::swap(y0, y1);
        int sum = 0, n = 0;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                if (x >= 0 && y >= 0 && x < width && y < height)
                    sum += alpha[(size_t)y * width + x], n++;
        return n ? sum / n : 0;
    }
};

const SAtlas& Atlas()
{
    static SAtlas atlas;
    return atlas;
}

}  // namespace

// Gives 0 for a failed capture. The rectangle excludes x1 and y1 and must lie inside the picture,
// as At checks no bounds.
int SShot::Count(int x0, int x1, int y0, int y1, const std::function<bool(const u8*)>& test) const
{
    if (rgb.size() != (size_t)1024 * 576 * 3)
        return 0;
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            n += test(At(x, y));
    return n;
}

// A result of 0 means equal pixels or shots that could not be compared, so callers need to know
// that both captures worked. The rectangle must not be empty, since its area is the divisor.
double SShot::Difference(const SShot& other, int x0, int x1, int y0, int y1) const
{
    if (rgb.size() != other.rgb.size() || rgb.empty())
        return 0;
    double sum = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            for (int c = 0; c < 3; c++)
                sum += abs(At(x, y)[c] - other.At(x, y)[c]);
    return sum / ((double)(x1 - x0) * (y1 - y0) * 3);
}

// The window's upper-left corner on the root window, or (-1, -1).
static void WindowCorner(unsigned long window, int& left, int& top)
{
    std::string info = E2E_Command("xwininfo -id " + std::to_string(window));
    auto number = [&](const char* label) {
        size_t at = info.find(label);
        return at == std::string::npos ? -1 : atoi(info.c_str() + at + std::string(label).size());
    };
    left = number("Absolute upper-left X:");
    top = number("Absolute upper-left Y:");
}

static std::string CropArguments(int left, int top)
{
    return "-crop 1024x576+" + std::to_string(left) + "+" + std::to_string(top) + " +repage -depth 8";
}

SShot Screen_Capture(unsigned long window)
{
    SShot shot;
    int left, top;
    WindowCorner(window, left, top);
    if (left < 0 || top < 0)
        return shot;
    shot.rgb = E2E_Command("import -window root " + CropArguments(left, top) + " rgb:-");
    // A short import becomes an empty shot, so the result is either whole (1769472 bytes) or
    // empty.
    if (shot.rgb.size() != (size_t)1024 * 576 * 3)
        shot.rgb.clear();
    return shot;
}

STextMatch Screen_MatchText(const SShot& shot, const std::string& text, float scale, int flags, float left,
                            float right, float top, float bottom, float size,
                            const std::function<bool(const u8*)>& test, int slack)
{
    STextMatch match;
    const SAtlas& atlas = Atlas();
    if (!atlas.ok || shot.rgb.empty())
        return match;
    GLFont font(scale, atlas.metrics);
    font.Layout(text.c_str(), 0xFFFFFFFFu, flags, left, right, top, bottom, size);
    int covered = 0, coveredPass = 0, pass = 0;
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    // Each glyph is a quad of four vertices, the first and third being opposite corners.
    for (u32 q = 0; q + 3 < font.batch.Size(); q += 4)
    {
        const GFontVertex& a = font.batch[q];
        const GFontVertex& b = font.batch[q + 2];
        for (int y = (int)a.y; y < (int)b.y; y++)
            for (int x = (int)a.x; x < (int)b.x; x++)
            {
                if (x < 0 || y < 0 || x >= 1024 || y >= 576)
                    continue;
                // The pixel's edges as fractions of the quad pick the patch of atlas under it.
                // Only a mean of 200 or more out of 255 counts as covered, which leaves out faint
                // glyph rims.
                float fu0 = (x - a.x) / (b.x - a.x), fv0 = (y - a.y) / (b.y - a.y);
                float fu1 = (x + 1 - a.x) / (b.x - a.x), fv1 = (y + 1 - a.y) / (b.y - a.y);
                bool on = atlas.Mean(a.u + (b.u - a.u) * fu0, a.v + (b.v - a.v) * fv0, a.u + (b.u - a.u) * fu1,
                                     a.v + (b.v - a.v) * fv1) >= 200;
                bool passes = test(shot.At(x, y));
                covered += on;
                coveredPass += on && passes;
            }
        x0 = std::min(x0, a.x), x1 = std::max(x1, b.x), y0 = std::min(y0, a.y), y1 = std::max(y1, b.y);
    }
    for (int y = std::max(0, (int)y0); y < std::min(576, (int)y1); y++)
        for (int x = std::max(0, (int)x0); x < std::min(1024, (int)x1 + slack); x++)
            pass += test(shot.At(x, y));
    // With 200 covered pixels of which 180 pass, and 240 passing in the box, recall is 0.9 and
    // precision 0.75. A missing glyph lowers recall; stray pixels lower precision.
    match.recall = covered ? (double)coveredPass / covered : 0;
    match.precision = pass ? (double)coveredPass / pass : 0;
    return match;
}

STextBox Screen_TextBox(const std::string& text, float scale, int flags, float left, float right, float top,
                        float bottom, float size)
{
    STextBox box;
    const SAtlas& atlas = Atlas();
    if (!atlas.ok)
        return box;
    GLFont font(scale, atlas.metrics);
    font.Layout(text.c_str(), 0xFFFFFFFFu, flags, left, right, top, bottom, size);
    // Starts inverted so that the first vertex sets every side; a text without quads keeps x0
    // above x1.
    box = {1e9f, -1e9f, 1e9f, -1e9f};
    for (u32 i = 0; i < font.batch.Size(); i++)
    {
        const GFontVertex& v = font.batch[i];
        box.x0 = std::min(box.x0, v.x), box.x1 = std::max(box.x1, v.x);
        box.y0 = std::min(box.y0, v.y), box.y1 = std::max(box.y1, v.y);
    }
    return box;
}

bool Screen_IsNear(const u8* p, int r, int g, int b, int tolerance)
{
    return abs(p[0] - r) <= tolerance && abs(p[1] - g) <= tolerance && abs(p[2] - b) <= tolerance;
}

void Screen_Save(const SShot& shot, const std::string& path)
{
    std::ofstream f(path, std::ios::binary);
    f << "P6\n1024 576\n255\n" << shot.rgb;
}

void Screen_StartBurst(unsigned long window, const std::string& folder, int count)
{
    int left, top;
    // Read once for the whole burst, so the window must not move until it ends.
    WindowCorner(window, left, top);
    E2E_Command("mkdir -p " + folder + " && (for i in $(seq 0 " + std::to_string(count - 1) +
                "); do import -window root " + CropArguments(left, top) + " rgb:" + folder +
                "/$i.rgb; done; touch " + folder + "/done) > /dev/null 2>&1 &");
}

std::vector<SShot> Screen_EndBurst(const std::string& folder, int count)
{
    // Waits at most 600 times 50 ms, 30 seconds, then goes on with whatever files there are.
    for (int i = 0; i < 600 && access((folder + "/done").c_str(), F_OK) != 0; i++)
        usleep(50000);
    std::vector<SShot> shots;
    for (int i = 0; i < count; i++)
    {
        SShot shot;
        shot.rgb = E2E_ReadFile(folder + "/" + std::to_string(i) + ".rgb");
        // Missing or partial files are dropped, so the result can be shorter than count and an
        // index need not match its file's number.
        if (shot.rgb.size() == (size_t)1024 * 576 * 3)
            shots.push_back(shot);
    }
    return shots;
}
