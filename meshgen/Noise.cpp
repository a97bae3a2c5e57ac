/*
 * Displaces the vertices of a mesh builder by gradient noise. ApplyNoise draws a fresh random
 * table on each call that finds vertices, samples the noise at every vertex position and turns the
 * sample into a push that weakens with distance from a centre. Sampling hashes the lattice cell
 * through chained table lookups, dots the chosen gradients with the corner offsets and blends the
 * results.
 */
#include "meshgen/Noise.h"
#include "meshgen/MeshBuilder.h"
#include "core/Platform.h"

#include <cmath>

// The gradients of improved noise in the order its reference function gives them for hashes 0 to 15.
static const Vec3 kGradients[16] = {
    {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
    {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {0, -1, 1}, {-1, 1, 0}, {0, -1, -1},
};

void Noise_InitTable(float* table)
{
    for (u32 i = 0; i < NOISE_TABLE_SIZE; i++)
        table[i] = (float)(C_Rand() % NOISE_TABLE_SIZE);
}

static float Fade(float t)
{
    // The slope is zero at t = 0 and t = 1, so blends flatten out at cell borders; t = 0.25 gives
    // about 0.104.
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

Vec3 Noise_Fade3(float x, float y, float z)
{
    return {Fade(x), Fade(y), Fade(z)};
}

float Noise_TableLookup(const float* table, float index)
{
    float reduced = fmodf(index, (float)NOISE_TABLE_SIZE);
    // Tested before the cast, since converting a NaN or infinity to int is undefined.
    if (!std::isfinite(reduced))
        return table[0];
    // fmodf keeps the sign, so the size is added before the second modulo: -3 reads entry 253 and
    // 300 reads entry 44.
    int at = ((int)reduced + NOISE_TABLE_SIZE) % NOISE_TABLE_SIZE;
    return table[at];
}

float Noise_Grad(float hash, const Vec3& offset)
{
    return Vec3_Dot(kGradients[(int)hash & 15], offset);
}

static float Lerp(float t, float a, float b)
{
    return a + t * (b - a);
}

float Noise_Sample3D(float x, float y, float z, const float* table)
{
    float fx = floorf(x), fy = floorf(y), fz = floorf(z);
    float X = fmodf(fx, 256.0f), Y = fmodf(fy, 256.0f), Z = fmodf(fz, 256.0f);
    float ox = x - fx, oy = y - fy, oz = z - fz;
    Vec3 f = Noise_Fade3(ox, oy, oz);

    // Sums may pass 255 or be negative; the next lookup wraps them.
    float A = Noise_TableLookup(table, X) + Y;
    float AA = Noise_TableLookup(table, A) + Z;
    float AB = Noise_TableLookup(table, A + 1.0f) + Z;
    float B = Noise_TableLookup(table, X + 1.0f) + Y;
    float BA = Noise_TableLookup(table, B) + Z;
    float BB = Noise_TableLookup(table, B + 1.0f) + Z;
    float hAA = Noise_TableLookup(table, AA), hBA = Noise_TableLookup(table, BA);
    float hAB = Noise_TableLookup(table, AB), hBB = Noise_TableLookup(table, BB);

    float c000 = Noise_Grad(hAA, {ox, oy, oz});
    float c100 = Noise_Grad(hBA, {ox - 1.0f, oy, oz});
    float c010 = Noise_Grad(hAB, {ox, oy - 1.0f, oz});
    float c110 = Noise_Grad(hBB, {ox - 1.0f, oy - 1.0f, oz});
    // The far layer takes the near layer's hashes.
    float c001 = Noise_Grad(hAA, {ox, oy, oz - 1.0f});
    float c101 = Noise_Grad(hBA, {ox - 1.0f, oy, oz - 1.0f});
    float c011 = Noise_Grad(hAB, {ox, oy - 1.0f, oz - 1.0f});
    float c111 = Noise_Grad(hBB, {ox - 1.0f, oy - 1.0f, oz - 1.0f});

    float near = Lerp(f.y, Lerp(f.x, c000, c100), Lerp(f.x, c010, c110));
    float far = Lerp(f.y, Lerp(f.x, c001, c101), Lerp(f.x, c011, c111));
    return 0.5f * Lerp(f.z, near, far) + 0.5f;
}

void SMeshBuilder::ApplyNoise(const Vec3& centre, const Vec3& ext, const Vec2& push, const Vec3& dir, float nsScale)
{
    if (Vertices.Size() == 0)
        return;
    float table[NOISE_TABLE_SIZE];
    // Drawn ahead of the extent test, so a zero extent still advances the shared random sequence
    // by 256 draws.
    Noise_InitTable(table);
    C_CHECK(ext.Length() > 1);
    // A zero extent leaves no room inside the falloff (and would divide by zero): nothing moves.
    if (ext.x == 0.0f || ext.y == 0.0f || ext.z == 0.0f)
        return;
    for (u32 i = 0; i < Vertices.Size(); i++)
    {
        Vec3& p = Vertices[i].Pos;
        float s = Noise_Sample3D(p.x / nsScale, p.y / nsScale, p.z / nsScale, table);
        float d = push.x + s * push.y;
        Vec3 q = {(p.x - centre.x) / ext.x, (p.y - centre.y) / ext.y, (p.z - centre.z) / ext.z};
        // Measured before q is normalized: 1 at the centre, 0 on the ellipsoid with half-axes ext.
        // With centre 0, ext 10 on each axis and p = (6, 0, 0), wt is 0.4, so d = 0.5 moves p to x
        // = 6.2.
        float wt = 1.0f - q.Length();
        if (wt < 0.0f)
            wt = 0.0f;
        if (Vec3_Dot(dir, dir) > 0.0f)
        {
            // dir is not normalized, so its length scales the push.
            p += (dir * wt) * d;
        }
        else
        {
            q.Normalize();
            p += (q * wt) * d;
        }
    }
}
