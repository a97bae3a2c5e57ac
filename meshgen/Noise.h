/*
 * Lattice noise for roughening tree trunks.
 *
 * A noise table is 256 whole numbers 0..255 drawn from the process-wide random
 * sequence (exactly 256 draws per table). Noise_Sample3D is an improved-noise
 * variant whose far layer reuses the near layer's four corner hashes; it gives
 * 0.5 at every lattice point and stays within about 0 to 1.
 */
#pragma once
#include "core/GMath.h"

#define NOISE_TABLE_SIZE 256

// T[i] = C_Rand() mod 256, for i = 0 to 255 in order.
void Noise_InitTable(float* table);
// 6t^5 - 15t^4 + 10t^3 of each coordinate.
Vec3 Noise_Fade3(float x, float y, float z);
// T[i mod 256] for a whole-number index, negative ones included; a non-finite index reads T[0].
float Noise_TableLookup(const float* table, float index);
// Dot product of the gradient that hash (a table entry) selects with offset.
float Noise_Grad(float hash, const Vec3& offset);
// The noise value at (x, y, z).
float Noise_Sample3D(float x, float y, float z, const float* table);
