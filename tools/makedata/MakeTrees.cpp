// The pine tree's textures: bark that tiles both ways and a needle twig with cut-out alpha.
#include "tools/makedata/MakeData.h"
#include "tools/makedata/ModelData.h"

#include <algorithm>
#include <cmath>

namespace
{

const int kBarkSize = 256;
const int kNeedleSize = 512;
const float kPx = kNeedleSize / 256.0f;  // needle texels per unit of the sizes below

struct Image
{
    int size;
    std::vector<unsigned char> rgba;

    explicit Image(int side) : size(side), rgba((size_t)side * side * 4, 0) {}
    unsigned char* At(int x, int y) { return &rgba[((size_t)y * size + x) * 4]; }
};

float Mix(float a, float b, float t)
{
    return a + (b - a) * t;
}

// Reddish plates split by dark vertical fissures; every lattice wraps, so the image tiles both ways.
Image Bark()
{
    Image image(kBarkSize);
    for (int y = 0; y < kBarkSize; y++)
        for (int x = 0; x < kBarkSize; x++)
        {
            float u = (float)x / kBarkSize, v = (float)y / kBarkSize;
            float warp = MD_TileNoise(u, v, 4, 8, 1) * 0.03f;
            float ridge = 1.0f - fabsf(2.0f * MD_TileNoise(u + warp, v, 16, 2, 2) - 1.0f);
            float crack = 1.0f - fabsf(2.0f * MD_TileNoise(u, v + warp, 6, 20, 6) - 1.0f);
            float fissure = fmaxf(powf(ridge, 8.0f), 0.7f * powf(crack, 14.0f));
            float plate = 0.6f * MD_TileNoise(u, v, 8, 16, 3) + 0.4f * MD_TileNoise(u, v, 32, 32, 4);
            float grain = MD_TileNoise(u, v, 64, 128, 5);
            float r = Mix(0.36f, 0.52f, plate) * (0.85f + 0.3f * grain);
            float g = Mix(0.24f, 0.32f, plate) * (0.85f + 0.3f * grain);
            float b = Mix(0.17f, 0.22f, plate) * (0.85f + 0.3f * grain);
            float dark = 1.0f - 0.8f * fissure;
            unsigned char* p = image.At(x, y);
            p[0] = MD_Byte(r * dark);
            p[1] = MD_Byte(g * dark);
            p[2] = MD_Byte(b * dark);
            p[3] = 255;
        }
    return image;
}

// Marks a disc: colour in red and green, the snow mask kept, fully opaque.
void Stamp(Image& image, float cx, float cy, float radius, const float* colour)
{
    for (int y = (int)floorf(cy - radius); y <= (int)ceilf(cy + radius); y++)
        for (int x = (int)floorf(cx - radius); x <= (int)ceilf(cx + radius); x++)
        {
            if (x < 0 || y < 0 || x >= image.size || y >= image.size)
                continue;
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            if (dx * dx + dy * dy > radius * radius)
                continue;
            unsigned char* p = image.At(x, y);
            p[0] = MD_Byte(colour[0]);
            p[1] = MD_Byte(colour[1]);
            p[3] = 255;
        }
}

// Raises the snow mask (blue) inside a disc; snow lying in a gap fills it with dark needles.
void Snow(Image& image, float cx, float cy, float radius, float amount)
{
    for (int y = (int)floorf(cy - radius); y <= (int)ceilf(cy + radius); y++)
        for (int x = (int)floorf(cx - radius); x <= (int)ceilf(cx + radius); x++)
        {
            if (x < 0 || y < 0 || x >= image.size || y >= image.size)
                continue;
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float d = (dx * dx + dy * dy) / (radius * radius);
            if (d > 1.0f)
                continue;
            unsigned char* p = image.At(x, y);
            if (p[3] == 0)
            {
                p[0] = MD_Byte(0.07f);
                p[1] = MD_Byte(0.17f);
                p[3] = 255;
            }
            p[2] = std::max(p[2], MD_Byte(amount * (1.0f - d * d)));
        }
}

void Line(Image& image, float x0, float y0, float x1, float y1, float r0, float r1, const float* colour)
{
    float length = hypotf(x1 - x0, y1 - y0);
    int steps = (int)(length * 2.0f) + 1;
    for (int i = 0; i <= steps; i++)
    {
        float t = (float)i / steps;
        Stamp(image, Mix(x0, x1, t), Mix(y0, y1, t), Mix(r0, r1, t), colour);
    }
}

// The needle card is the outer part of a fan whose apex lies below the bottom row, at the
// trunk; its ragged rim reaches the top row. Card space: x across (-kAspect..kAspect), y along
// the card (0 at its inner edge, 2 at the tip), so the fan is round on the card as the tree
// description sizes it (half width = kAspect x half length).
const float kAspect = 1.49f;
const float kApex = 1.04f;       // the fan's apex below the inner edge
const float kFanAngle = 0.53f;   // half the fan's opening, radians
const float kFanRadius = 2.95f;  // from the apex to the rim

float PixelX(float x) { return kNeedleSize * 0.5f * (1.0f + x / kAspect); }
float PixelY(float y) { return kNeedleSize * (1.0f - y * 0.5f); }

bool InFan(float x, float y, int salt)
{
    float r = hypotf(x, y + kApex), a = atan2f(x, y + kApex);
    float rim = kFanRadius * (0.9f + 0.1f * MD_TileNoise(a + 0.5f, 0.5f, 12, 1, 11 + salt));
    return fabsf(a) < kFanAngle && r < rim;
}

// Needles in pairs along a twig from (x0, y0) to (x1, y1), card space; darker inside, lighter
// towards the rim where the light catches the new growth. n seeds the variation.
void Twig(Image& image, float x0, float y0, float x1, float y1, float width, int n)
{
    float px0 = PixelX(x0), py0 = PixelY(y0), px1 = PixelX(x1), py1 = PixelY(y1);
    float length = hypotf(px1 - px0, py1 - py0);
    if (length < 2.0f * kPx)
        return;
    float dx = (px1 - px0) / length, dy = (py1 - py0) / length;
    int pairs = (int)(length / (1.5f * kPx));
    for (int i = 0; i <= pairs; i++)
    {
        float t = (float)i / (pairs > 0 ? pairs : 1);
        float cx = px0 + dx * length * t, cy = py0 + dy * length * t;
        float outer = hypotf(Mix(x0, x1, t), Mix(y0, y1, t) + kApex) / kFanRadius;
        for (int side = -1; side <= 1; side += 2)
        {
            float h = MD_Hash(n * 131 + i, side, 21);
            float angle = (0.5f + 0.4f * h) * side;  // from the twig, forwards
            float needle = (8.0f + 5.0f * MD_Hash(n * 131 + i, side, 22)) * (1.0f - 0.3f * t) * kPx;
            float c = cosf(angle), s = sinf(angle);
            float nx = dx * c - dy * s, ny = dx * s + dy * c;
            float shade = 0.8f + 0.4f * MD_Hash(n * 131 + i, side, 23);
            float fresh = fminf(1.0f, fmaxf(0.0f, outer * 2.2f - 1.3f)) * (0.5f + 0.5f * t);
            const float colour[3] = {Mix(0.1f, 0.25f, fresh) * shade, Mix(0.27f, 0.5f, fresh) * shade, 0.0f};
            Line(image, cx, cy, cx + nx * needle, cy + ny * needle, 0.9f * width * kPx, 0.55f * kPx, colour);
        }
    }
    const float wood[3] = {0.22f, 0.16f, 0.0f};
    Line(image, px0, py0, px1, py1, 1.2f * width * kPx, 0.6f * kPx, wood);
}

// Snow lying along a twig: overlapping soft clumps over its inner part.
void SnowAlong(Image& image, float x0, float y0, float x1, float y1, float radius, int n)
{
    float length = hypotf(PixelX(x1) - PixelX(x0), PixelY(y1) - PixelY(y0));
    int clumps = (int)(length / (1.2f * kPx));
    for (int i = 0; i <= clumps; i++)
    {
        float t = (float)i / (clumps > 0 ? clumps : 1);
        float lump = MD_TileNoise(t * 0.999f, 0.5f, 6, 1, 31 + n);
        if (lump < 0.4f)
            continue;
        Snow(image, PixelX(Mix(x0, x1, t)), PixelY(Mix(y0, y1, t)), radius * (0.3f + 0.8f * lump) * kPx, lump);
    }
}

// A pine twig spreading as a fan, with snow lying along its twigs (the blue channel is the
// snow mask; the needles' own blue follows from their green in the shader).
Image Needles()
{
    Image image(kNeedleSize);
    for (int y = 0; y < kNeedleSize; y++)
        for (int x = 0; x < kNeedleSize; x++)
        {
            unsigned char* p = image.At(x, y);  // the colour of the cut-out texels, for clean filtering
            p[0] = MD_Byte(0.1f);
            p[1] = MD_Byte(0.24f);
        }
    int n = 0;
    for (int side = -1; side <= 1; side += 2)
        for (float along = -0.8f + (side > 0 ? 0.07f : 0.0f); along < 1.9f; along += 0.11f, n++)
        {
            float spread = (0.75f + 0.25f * MD_Hash(n, side, 1)) * side;  // from the main twig
            float dx = sinf(spread), dy = cosf(spread);
            float t = 0.0f;
            while (t < 3.0f && InFan(dx * (t + 0.05f), along + dy * (t + 0.05f), 0))
                t += 0.02f;
            t *= 0.88f + 0.12f * MD_Hash(n, side, 2);
            if (t < 0.1f)
                continue;
            Twig(image, 0.0f, along, dx * t, along + dy * t, 1.0f, n);
            SnowAlong(image, dx * 0.1f, along + dy * 0.1f, dx * t * 0.75f, along + dy * t * 0.75f, 4.0f, n);
        }
    Twig(image, 0.0f, -kApex, 0.0f, kFanRadius * 0.96f - kApex, 1.6f, 999);
    SnowAlong(image, 0.0f, 0.0f, 0.0f, 1.4f, 5.5f, 999);
    return image;
}

}  // namespace

void MD_WriteTreeTextures(const std::string& dataDir)
{
    MD_WriteFile(dataDir, "Textures/Trees/PineBark.png", MD_EncodePng(kBarkSize, kBarkSize, Bark().rgba));
    MD_WriteFile(dataDir, "Textures/Trees/PineNeedles.png", MD_EncodePng(kNeedleSize, kNeedleSize, Needles().rgba));
}
