// The pine tree's textures: bark that tiles both ways and a needle twig with cut-out alpha.
#include "tools/makedata/MakeData.h"
#include "tools/makedata/ModelData.h"

#include <cmath>

namespace
{

const int kSize = 256;

struct Image
{
    std::vector<unsigned char> rgba = std::vector<unsigned char>(kSize * kSize * 4, 0);

    unsigned char* At(int x, int y) { return &rgba[((size_t)y * kSize + x) * 4]; }
};

float Mix(float a, float b, float t)
{
    return a + (b - a) * t;
}

// Reddish plates split by dark vertical fissures; every lattice wraps, so the image tiles both ways.
Image Bark()
{
    Image image;
    for (int y = 0; y < kSize; y++)
        for (int x = 0; x < kSize; x++)
        {
            float u = (float)x / kSize, v = (float)y / kSize;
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

// Marks a disc of the needle colour, fully opaque.
void Stamp(Image& image, float cx, float cy, float radius, const float* colour)
{
    for (int y = (int)floorf(cy - radius); y <= (int)ceilf(cy + radius); y++)
        for (int x = (int)floorf(cx - radius); x <= (int)ceilf(cx + radius); x++)
        {
            if (x < 0 || y < 0 || x >= kSize || y >= kSize)
                continue;
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            if (dx * dx + dy * dy > radius * radius)
                continue;
            unsigned char* p = image.At(x, y);
            p[0] = MD_Byte(colour[0]);
            p[1] = MD_Byte(colour[1]);
            p[2] = MD_Byte(colour[2]);
            p[3] = 255;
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

// A twig up the middle (row 0 is its tip) with pairs of needles slanting towards the tip.
Image Needles()
{
    Image image;
    const float clear[3] = {0.18f, 0.36f, 0.14f};  // colour of the cut-out texels, for clean filtering
    for (int y = 0; y < kSize; y++)
        for (int x = 0; x < kSize; x++)
        {
            unsigned char* p = image.At(x, y);
            p[0] = MD_Byte(clear[0]);
            p[1] = MD_Byte(clear[1]);
            p[2] = MD_Byte(clear[2]);
        }
    const float mid = kSize * 0.5f;
    int n = 0;
    for (float y = 12.0f; y < kSize - 6; y += 3.0f, n++)
        for (int side = -1; side <= 1; side += 2)
        {
            float along = y / kSize;  // 0 at the tip, 1 at the base
            float length = (38.0f + 70.0f * sqrtf(along)) * (0.85f + 0.3f * MD_Hash(n, side, 7));
            float angle = (0.55f + 0.25f * MD_Hash(n, side, 8)) * side;  // from the twig, towards the tip
            float shade = 0.75f + 0.5f * MD_Hash(n, side, 9);
            const float colour[3] = {0.2f * shade, 0.44f * shade, 0.16f * shade};
            float x1 = mid + sinf(angle) * length, y1 = y - cosf(angle) * length * 0.6f;
            Line(image, mid, y, x1, y1, 2.0f, 1.2f, colour);
        }
    const float twig[3] = {0.3f, 0.2f, 0.12f};
    Line(image, mid, 2.0f, mid, kSize - 1.0f, 1.0f, 3.0f, twig);
    return image;
}

}  // namespace

void MD_WriteTreeTextures(const std::string& dataDir)
{
    MD_WriteFile(dataDir, "Textures/Trees/PineBark.png", MD_EncodePng(kSize, kSize, Bark().rgba));
    MD_WriteFile(dataDir, "Textures/Trees/PineNeedles.png", MD_EncodePng(kSize, kSize, Needles().rgba));
}
