/*
 * Packs pixel buffers into PNG bytes through DevIL and supplies repeatable value noise for filling
 * them. The noise hashes the wrapped corners of a lattice cell and blends them, so equal arguments
 * give equal texels. An encoding failure ends the process with status 1, so callers get no error
 * to check.
 */
#include "tools/makedata/ModelData.h"

#include <IL/il.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

Vec3 MD_Perpendicular(Vec3 n)
{
    // An axis parallel to n would give a zero cross product, so x replaces z once |n.z| reaches
    // 0.9.
    Vec3 other = fabsf(n.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    return Vec3_Normalized(Vec3_Cross(other, n));
}

std::vector<unsigned char> MD_Bytes(const GArray<u8>& bytes)
{
    return std::vector<unsigned char>(bytes.data, bytes.data + bytes.Size());
}

std::vector<unsigned char> MD_EncodePng(int width, int height, const std::vector<unsigned char>& rgba)
{
    ilInit();
    ILuint id;
    ilGenImages(1, &id);
    ilBindImage(id);
    if (!ilTexImage(width, height, 1, 4, IL_RGBA, IL_UNSIGNED_BYTE, (void*)rgba.data()))
    {
        fprintf(stderr, "makedata: DevIL cannot hold a %d x %d texture\n", width, height);
        exit(1);
    }
    // Row 0 stays the file's first row, which the game's loader uploads as texture row 0.
    ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
    // Twice the raw size plus 64 KiB leaves room for PNG overhead on tiny or incompressible
    // images; the vector is later cut to the size written.
    std::vector<unsigned char> bytes(rgba.size() * 2 + 65536);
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

float MD_Hash(int x, int y, int salt)
{
    // Unsigned arithmetic makes negative coordinates and overflowing products wrap in a defined
    // way.
    uint32_t h = (uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u ^ (uint32_t)salt * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (float)(h & 0xFFFFFF) / (float)0xFFFFFF;
}

static float Smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

float MD_TileNoise(float u, float v, int cellsX, int cellsY, int salt)
{
    float x = u * cellsX, y = v * cellsY;
    int x0 = (int)floorf(x), y0 = (int)floorf(y);
    float fx = Smooth(x - x0), fy = Smooth(y - y0);
    // The % operator keeps the sign, so cellsX is added: with 4 cells, x0 = -1 gives xa = 3 and xb
    // = 0.
    int xa = ((x0 % cellsX) + cellsX) % cellsX, xb = (xa + 1) % cellsX;
    int ya = ((y0 % cellsY) + cellsY) % cellsY, yb = (ya + 1) % cellsY;
    float top = MD_Hash(xa, ya, salt) + (MD_Hash(xb, ya, salt) - MD_Hash(xa, ya, salt)) * fx;
    float bottom = MD_Hash(xa, yb, salt) + (MD_Hash(xb, yb, salt) - MD_Hash(xa, yb, salt)) * fx;
    return top + (bottom - top) * fy;
}

unsigned char MD_Byte(float c)
{
    c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    return (unsigned char)lrintf(c * 255.0f);
}
