/*
 * Shared pieces of the model and texture writers: a perpendicular of a vector,
 * the bytes of the game's own archive writer, PNG encoding and value noise.
 */
#pragma once
#include "core/GTemplate.h"
#include "core/Vector.h"

#include <cstdint>
#include <string>
#include <vector>

// A unit vector at right angles to the unit vector n.
Vec3 MD_Perpendicular(Vec3 n);

// The bytes an archive writer gathered, as MD_WriteFile takes them.
std::vector<unsigned char> MD_Bytes(const GArray<u8>& bytes);

// width x height RGBA pixels, row 0 first in the file, as PNG bytes.
std::vector<unsigned char> MD_EncodePng(int width, int height, const std::vector<unsigned char>& rgba);

// A hash of lattice coordinates and a salt to 0..1.
float MD_Hash(int x, int y, int salt);
// Smooth value noise in 0..1 over a lattice of cellsX x cellsY cells that wraps across the unit square.
float MD_TileNoise(float u, float v, int cellsX, int cellsY, int salt);
// A colour channel in 0..1 as a byte.
unsigned char MD_Byte(float c);
