/*
 * Shared pieces of the model and texture writers: small vector math, big-endian
 * output in the layout of the game's archives, PNG encoding and value noise.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct MD_Vec3
{
    float x, y, z;
};

MD_Vec3 MD_Add(MD_Vec3 a, MD_Vec3 b);
MD_Vec3 MD_Sub(MD_Vec3 a, MD_Vec3 b);
MD_Vec3 MD_Scale(MD_Vec3 a, float s);
float MD_Dot(MD_Vec3 a, MD_Vec3 b);
MD_Vec3 MD_Cross(MD_Vec3 a, MD_Vec3 b);
MD_Vec3 MD_Normalize(MD_Vec3 a);
// A unit vector at right angles to the unit vector n.
MD_Vec3 MD_Perpendicular(MD_Vec3 n);

// Appends values most significant byte first; strings as a u32 length and the bytes.
struct MD_BigEndian
{
    std::vector<unsigned char> bytes;

    void U32(uint32_t v);
    void F32(float f);
    void U8(unsigned char v) { bytes.push_back(v); }
    void Raw(const char* text, size_t n) { bytes.insert(bytes.end(), text, text + n); }
    void Str(const std::string& s);
};

// width x height RGBA pixels, row 0 first in the file, as PNG bytes.
std::vector<unsigned char> MD_EncodePng(int width, int height, const std::vector<unsigned char>& rgba);

// A hash of lattice coordinates and a salt to 0..1.
float MD_Hash(int x, int y, int salt);
// Smooth value noise in 0..1 over a lattice of cellsX x cellsY cells that wraps across the unit square.
float MD_TileNoise(float u, float v, int cellsX, int cellsY, int salt);
// A colour channel in 0..1 as a byte.
unsigned char MD_Byte(float c);
