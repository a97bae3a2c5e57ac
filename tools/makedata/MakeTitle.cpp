/*
 * The title pictures: Data/Textures/Title/tavek_logo.png, the studio's logo
 * that falls in the intro, and Data/Textures/Title/title.png, the game's
 * title lettering over the menu. Both are drawn at 1024 x 512 (the logo's
 * billboard and the title's overlay rectangle are twice as wide as high): lines
 * of DejaVu lettering rasterised with FreeType, filled with a vertical gradient,
 * ringed by a solid outline and a soft shadow; transparent everywhere else, where
 * the colour is the outline's so filtering draws no light fringe. Each is then
 * scaled to about the pixels it covers on screen: the title to the 576 x 288 of
 * its rectangle in the window, texel for pixel, the logo to 768 x 384, its
 * billboard's span in the intro, so neither holds texels the screen never shows.
 */
#include "tools/makedata/MakeData.h"
#include "tools/makedata/ModelData.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{

const int kWidth = 1024, kHeight = 512;
const char* const kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* const kCondensedBold = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";

struct SColour
{
    float r, g, b;
};

// One line of lettering: its text and font, the width it is fitted to, its baseline and its spacing.
struct STitleLine
{
    const char* text;
    const char* font;
    float width;     // pixels the line spans
    int baseline;    // pixels from the top
    float tracking;  // extra advance per letter, in ems
};

// The look of one picture.
struct STitleStyle
{
    SColour top, bottom;  // fill gradient over each line's letters
    SColour outline;      // the ring around the letters
    float outlineRadius;  // pixels
    float shadowAlpha;    // opacity of the shadow, offset down and right
};

struct SCoverage
{
    std::vector<float> a = std::vector<float>((size_t)kWidth * kHeight, 0.0f);
    float& At(int x, int y) { return a[(size_t)y * kWidth + x]; }
    float Get(int x, int y) const
    {
        return x < 0 || y < 0 || x >= kWidth || y >= kHeight ? 0.0f : a[(size_t)y * kWidth + x];
    }
};

[[noreturn]] void Fail(const char* what, const char* file)
{
    fprintf(stderr, "makedata: title: %s (%s)\n", what, file);
    exit(1);
}

// The line's advance in pixels at the face's current size.
float LineAdvance(FT_Face face, const STitleLine& line)
{
    float width = 0;
    for (const char* c = line.text; *c; c++)
    {
        if (FT_Load_Char(face, (FT_ULong)(unsigned char)*c, FT_LOAD_DEFAULT))
            Fail("a glyph cannot be loaded", line.font);
        width += face->glyph->advance.x / 64.0f + line.tracking * face->size->metrics.x_ppem;
    }
    return width - line.tracking * face->size->metrics.x_ppem;
}

// Draws the line centred across the picture into cover, and marks its rows in lineTop / lineBottom.
void DrawLine(FT_Library lib, const STitleLine& line, SCoverage& cover, int& lineTop, int& lineBottom)
{
    FT_Face face;
    if (FT_New_Face(lib, line.font, 0, &face))
        Fail("the font cannot be opened", line.font);
    if (FT_Set_Pixel_Sizes(face, 0, 100))
        Fail("the pixel size cannot be set", line.font);
    int size = (int)(100.0f * line.width / LineAdvance(face, line));
    if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)size))
        Fail("the pixel size cannot be set", line.font);
    float pen = (kWidth - LineAdvance(face, line)) * 0.5f;
    lineTop = line.baseline - (int)(face->size->metrics.ascender >> 6);
    lineBottom = line.baseline;
    for (const char* c = line.text; *c; c++)
    {
        if (FT_Load_Char(face, (FT_ULong)(unsigned char)*c, FT_LOAD_RENDER))
            Fail("a glyph cannot be rendered", line.font);
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        int left = (int)lroundf(pen) + slot->bitmap_left, top = line.baseline - slot->bitmap_top;
        for (unsigned row = 0; row < bm.rows; row++)
            for (unsigned col = 0; col < bm.width; col++)
            {
                int x = left + (int)col, y = top + (int)row;
                if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
                    Fail("the line does not fit the picture", line.font);
                float v = bm.buffer[row * bm.pitch + col] / 255.0f;
                cover.At(x, y) = fmaxf(cover.At(x, y), v);
            }
        pen += slot->advance.x / 64.0f + line.tracking * size;
    }
    FT_Done_Face(face);
}

// A separable filter of radius r: `reduce` folds the 2r + 1 values around a pixel
// (a function of one index d, -r to r), along x and then along y.
template <typename Reduce>
SCoverage Separable(const SCoverage& in, int r, Reduce reduce)
{
    SCoverage across, out;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            across.At(x, y) = reduce([&](int d) { return in.Get(x + d, y); });
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            out.At(x, y) = reduce([&](int d) { return across.Get(x, y + d); });
    return out;
}

// The largest value within r pixels along x and then y: zero where no letter is near.
SCoverage BoxMax(const SCoverage& in, int r)
{
    return Separable(in, r, [r](auto value) {
        float m = 0;
        for (int d = -r; d <= r; d++)
            m = fmaxf(m, value(d));
        return m;
    });
}

// The letters grown by radius: the largest coverage within a disc, its rim anti-aliased.
SCoverage Grow(const SCoverage& in, float radius)
{
    struct SOffset
    {
        int dx, dy;
        float w;
    };
    int r = (int)ceilf(radius);
    std::vector<SOffset> disc;
    for (int dy = -r; dy <= r; dy++)
        for (int dx = -r; dx <= r; dx++)
        {
            float w = radius + 0.5f - sqrtf((float)(dx * dx + dy * dy));
            if (w > 0)
                disc.push_back({dx, dy, w > 1 ? 1 : w});
        }
    SCoverage near = BoxMax(in, r), out;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
        {
            if (near.Get(x, y) == 0)
                continue;
            float best = 0;
            for (const SOffset& o : disc)
                best = fmaxf(best, in.Get(x + o.dx, y + o.dy) * o.w);
            out.At(x, y) = best;
        }
    return out;
}

// A box blur of radius r along x and then y.
SCoverage Blur(const SCoverage& in, int r)
{
    return Separable(in, r, [r](auto value) {
        float sum = 0;
        for (int d = -r; d <= r; d++)
            sum += value(d);
        return sum / (2 * r + 1);
    });
}

SColour Mix(SColour a, SColour b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

std::vector<unsigned char> Picture(const std::vector<STitleLine>& lines, const STitleStyle& style)
{
    FT_Library lib;
    if (FT_Init_FreeType(&lib))
        Fail("FreeType does not start", kBold);
    SCoverage fill;
    std::vector<float> gradient((size_t)kHeight, 0.0f);  // 0 at a line's top, 1 at its baseline
    for (const STitleLine& line : lines)
    {
        int top, bottom;
        DrawLine(lib, line, fill, top, bottom);
        for (int y = top; y < kHeight && y <= bottom + 40; y++)
            if (y >= 0)
                gradient[(size_t)y] = fminf(1.0f, (float)(y - top) / (float)(bottom - top));
    }
    FT_Done_FreeType(lib);
    SCoverage ring = Grow(fill, style.outlineRadius);
    SCoverage shadow = Blur(ring, 5);
    std::vector<unsigned char> rgba((size_t)kWidth * kHeight * 4);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
        {
            float f = fill.Get(x, y), o = ring.Get(x, y), s = shadow.Get(x - 7, y - 9) * style.shadowAlpha;
            SColour letter = Mix(style.top, style.bottom, gradient[(size_t)y]);
            SColour c = Mix(style.outline, letter, f);
            float a = o + s * (1.0f - o);
            if (a > 0 && o < a)
                c = Mix({0, 0, 0}, c, o / a);  // the shadow under the ring is black
            unsigned char* p = &rgba[((size_t)y * kWidth + x) * 4];
            p[0] = MD_Byte(c.r);
            p[1] = MD_Byte(c.g);
            p[2] = MD_Byte(c.b);
            p[3] = MD_Byte(a);
        }
    return rgba;
}

// One axis of an area-weighted scaling of count lines of n samples to m: each output sample
// is the mean of the input over its footprint, partly covered samples weighted by their share.
std::vector<float> ScaleLines(const std::vector<float>& in, int n, int m, int count)
{
    std::vector<float> out((size_t)m * count);
    const double step = (double)n / m;
    for (int k = 0; k < count; k++)
        for (int o = 0; o < m; o++)
        {
            double a = o * step, b = a + step, sum = 0;
            for (int i = (int)a; i < n && i < b; i++)
                sum += in[(size_t)k * n + i] * (fmin(b, i + 1.0) - fmax(a, (double)i));
            out[(size_t)k * m + o] = (float)(sum / step);
        }
    return out;
}

// rows lines of cols samples turned into cols lines of rows samples.
std::vector<float> Transpose(const std::vector<float>& in, int cols, int rows)
{
    std::vector<float> out(in.size());
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < cols; x++)
            out[(size_t)x * rows + y] = in[(size_t)y * cols + x];
    return out;
}

// The RGBA picture (w x h) scaled down to W x H by area. Colours are averaged weighted by
// alpha, so the transparent surround adds no colour; where nothing is opaque the plain mean
// is kept (the outline's colour).
std::vector<unsigned char> ScaleDown(const std::vector<unsigned char>& rgba, int w, int h, int W, int H)
{
    // planes 0-2: colour times alpha, 3: alpha; plain: the colour alone
    std::vector<std::vector<float>> planes(4, std::vector<float>((size_t)w * h));
    std::vector<std::vector<float>> plain(3, std::vector<float>((size_t)w * h));
    for (size_t p = 0; p < (size_t)w * h; p++)
    {
        float a = rgba[p * 4 + 3] / 255.0f;
        for (int c = 0; c < 3; c++)
        {
            plain[c][p] = rgba[p * 4 + c] / 255.0f;
            planes[c][p] = plain[c][p] * a;
        }
        planes[3][p] = a;
    }
    auto scale = [&](const std::vector<float>& plane) {
        std::vector<float> columns = Transpose(ScaleLines(plane, w, W, h), W, h);
        return Transpose(ScaleLines(columns, h, H, W), H, W);
    };
    std::vector<float> alpha = scale(planes[3]);
    std::vector<unsigned char> out((size_t)W * H * 4);
    for (int c = 0; c < 3; c++)
    {
        std::vector<float> weighted = scale(planes[c]), mean = scale(plain[c]);
        for (size_t p = 0; p < (size_t)W * H; p++)
            out[p * 4 + c] = MD_Byte(alpha[p] > 1e-6f ? weighted[p] / alpha[p] : mean[p]);
    }
    for (size_t p = 0; p < (size_t)W * H; p++)
        out[p * 4 + 3] = MD_Byte(alpha[p]);
    return out;
}

}  // namespace

void MD_WriteTitles(const std::string& dataDir)
{
    const STitleStyle logo = {{1.0f, 0.86f, 0.42f}, {0.93f, 0.45f, 0.12f}, {0.22f, 0.09f, 0.03f}, 7.0f, 0.55f};
    const std::vector<STitleLine> logoLines = {
        {"TAVEK", kBold, 760.0f, 300, 0.06f},
        {"STUDIO", kCondensedBold, 420.0f, 410, 0.45f},
    };
    const int logoWidth = 768, logoHeight = 384;  // about the pixels its billboard spans in the intro
    MD_WriteFile(dataDir, "Textures/Title/tavek_logo.png",
                 MD_EncodePng(logoWidth, logoHeight,
                              ScaleDown(Picture(logoLines, logo), kWidth, kHeight, logoWidth, logoHeight)));

    const STitleStyle title = {{1.0f, 1.0f, 1.0f}, {0.55f, 0.76f, 0.96f}, {0.05f, 0.12f, 0.30f}, 9.0f, 0.6f};
    const std::vector<STitleLine> titleLines = {
        {"SKELVARN", kBold, 930.0f, 280, 0.02f},
        {"GAME", kCondensedBold, 330.0f, 420, 0.5f},
    };
    const int titleWidth = 576, titleHeight = 288;  // the overlay rectangle, in window pixels
    MD_WriteFile(dataDir, "Textures/Title/title.png",
                 MD_EncodePng(titleWidth, titleHeight,
                              ScaleDown(Picture(titleLines, title), kWidth, kHeight, titleWidth, titleHeight)));
}
