// The pine tree's textures: bark that tiles both ways and a needle twig with cut-out alpha.
#include "MakeData.h"

#include <IL/il.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>

namespace
{

const int kSize = 256;

struct Image
{
    std::vector<unsigned char> rgba = std::vector<unsigned char>(kSize * kSize * 4, 0);

    unsigned char* At(int x, int y) { return &rgba[((size_t)y * kSize + x) * 4]; }
};

// A hash of lattice coordinates to 0..1.
float Hash(int x, int y, int salt)
{
    uint32_t h = (uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u ^ (uint32_t)salt * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (float)(h & 0xFFFFFF) / (float)0xFFFFFF;
}

float Smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

// Value noise over a lattice of cellsX x cellsY cells spread over the image, wrapping at its edges.
float PeriodicNoise(float u, float v, int cellsX, int cellsY, int salt)
{
    float x = u * cellsX, y = v * cellsY;
    int x0 = (int)floorf(x), y0 = (int)floorf(y);
    float fx = Smooth(x - x0), fy = Smooth(y - y0);
    int xa = x0 % cellsX, xb = (x0 + 1) % cellsX, ya = y0 % cellsY, yb = (y0 + 1) % cellsY;
    float top = Hash(xa, ya, salt) + (Hash(xb, ya, salt) - Hash(xa, ya, salt)) * fx;
    float bottom = Hash(xa, yb, salt) + (Hash(xb, yb, salt) - Hash(xa, yb, salt)) * fx;
    return top + (bottom - top) * fy;
}

float Mix(float a, float b, float t)
{
    return a + (b - a) * t;
}

unsigned char Byte(float c)
{
    c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    return (unsigned char)lrintf(c * 255.0f);
}

// Reddish plates split by dark vertical fissures; every lattice wraps, so the image tiles both ways.
Image Bark()
{
    Image image;
    for (int y = 0; y < kSize; y++)
        for (int x = 0; x < kSize; x++)
        {
            float u = (float)x / kSize, v = (float)y / kSize;
            float warp = PeriodicNoise(u, v, 4, 8, 1) * 0.03f;
            float ridge = 1.0f - fabsf(2.0f * PeriodicNoise(u + warp, v, 16, 2, 2) - 1.0f);
            float crack = 1.0f - fabsf(2.0f * PeriodicNoise(u, v + warp, 6, 20, 6) - 1.0f);
            float fissure = fmaxf(powf(ridge, 8.0f), 0.7f * powf(crack, 14.0f));
            float plate = 0.6f * PeriodicNoise(u, v, 8, 16, 3) + 0.4f * PeriodicNoise(u, v, 32, 32, 4);
            float grain = PeriodicNoise(u, v, 64, 128, 5);
            float r = Mix(0.36f, 0.52f, plate) * (0.85f + 0.3f * grain);
            float g = Mix(0.24f, 0.32f, plate) * (0.85f + 0.3f * grain);
            float b = Mix(0.17f, 0.22f, plate) * (0.85f + 0.3f * grain);
            float dark = 1.0f - 0.8f * fissure;
            unsigned char* p = image.At(x, y);
            p[0] = Byte(r * dark);
            p[1] = Byte(g * dark);
            p[2] = Byte(b * dark);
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
            p[0] = Byte(colour[0]);
            p[1] = Byte(colour[1]);
            p[2] = Byte(colour[2]);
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
            p[0] = Byte(clear[0]);
            p[1] = Byte(clear[1]);
            p[2] = Byte(clear[2]);
        }
    const float mid = kSize * 0.5f;
    int n = 0;
    for (float y = 12.0f; y < kSize - 6; y += 3.0f, n++)
        for (int side = -1; side <= 1; side += 2)
        {
            float along = y / kSize;  // 0 at the tip, 1 at the base
            float length = (38.0f + 70.0f * sqrtf(along)) * (0.85f + 0.3f * Hash(n, side, 7));
            float angle = (0.55f + 0.25f * Hash(n, side, 8)) * side;  // from the twig, towards the tip
            float shade = 0.75f + 0.5f * Hash(n, side, 9);
            const float colour[3] = {0.2f * shade, 0.44f * shade, 0.16f * shade};
            float x1 = mid + sinf(angle) * length, y1 = y - cosf(angle) * length * 0.6f;
            Line(image, mid, y, x1, y1, 2.0f, 1.2f, colour);
        }
    const float twig[3] = {0.3f, 0.2f, 0.12f};
    Line(image, mid, 2.0f, mid, kSize - 1.0f, 1.0f, 3.0f, twig);
    return image;
}

std::vector<unsigned char> Png(Image& image)
{
    ILuint id;
    ilGenImages(1, &id);
    ilBindImage(id);
    if (!ilTexImage(kSize, kSize, 1, 4, IL_RGBA, IL_UNSIGNED_BYTE, image.rgba.data()))
    {
        fprintf(stderr, "makedata: DevIL cannot hold the tree texture\n");
        exit(1);
    }
    // Row 0 stays the file's first row, which the game's loader uploads as texture row 0.
    ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
    std::vector<unsigned char> bytes(image.rgba.size() * 2 + 65536);
    ILuint size = ilSaveL(IL_PNG, bytes.data(), (ILuint)bytes.size());
    ilDeleteImages(1, &id);
    if (size == 0)
    {
        fprintf(stderr, "makedata: DevIL cannot write a PNG\n");
        exit(1);
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace

void MD_WriteTreeTextures(const std::string& dataDir)
{
    ilInit();
    Image bark = Bark(), needles = Needles();
    MD_WriteFile(dataDir, "Textures/Trees/PineBark.png", Png(bark));
    MD_WriteFile(dataDir, "Textures/Trees/PineNeedles.png", Png(needles));
}
