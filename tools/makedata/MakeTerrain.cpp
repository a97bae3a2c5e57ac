// The terrain's detail textures and the heightmaps of the menu and the five levels.
#include "tools/makedata/MakeData.h"
#include "tools/makedata/ModelData.h"

#include <cmath>

namespace
{

const int kDetail = 256;  // detail texture side
const int kSide = 513;    // heightmap side: 16 x 32 + 1
const float kHalf = 2000.0f;  // half size of every terrain (sx, sy)
const float kPi = 3.14159265f;

typedef float (*HeightFn)(float u, float v);

// Fractal value noise that wraps over the unit square, octaves from cells up.
float Fractal(float u, float v, int cells, int octaves, int salt)
{
    float sum = 0, weight = 0, amp = 1;
    for (int o = 0; o < octaves; o++, cells *= 2, amp *= 0.5f)
    {
        sum += amp * MD_TileNoise(u, v, cells, cells, salt + o);
        weight += amp;
    }
    return sum / weight;
}

float Smoothstep(float a, float b, float x)
{
    float t = fminf(fmaxf((x - a) / (b - a), 0.0f), 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Tangent-space normals (alpha 255) of a tiling height function, strength scaling the slopes.
std::vector<unsigned char> NormalsOf(HeightFn height, float strength)
{
    std::vector<unsigned char> rgba(kDetail * kDetail * 4);
    const float e = 1.0f / kDetail;
    for (int y = 0; y < kDetail; y++)
        for (int x = 0; x < kDetail; x++)
        {
            float u = (x + 0.5f) * e, v = (y + 0.5f) * e;
            float dx = (height(u + e, v) - height(u - e, v)) * strength;
            float dy = (height(u, v + e) - height(u, v - e)) * strength;
            Vec3 n = Vec3_Normalized({-dx, -dy, 1.0f});
            unsigned char* p = &rgba[((size_t)y * kDetail + x) * 4];
            p[0] = MD_Byte(n.x * 0.5f + 0.5f);
            p[1] = MD_Byte(n.y * 0.5f + 0.5f);
            p[2] = MD_Byte(n.z * 0.5f + 0.5f);
            p[3] = 255;
        }
    return rgba;
}

// Wind-packed snow: soft lumps with shallow ripples across them.
float SnowHeight(float u, float v)
{
    float lumps = Fractal(u, v, 4, 4, 11);
    float ripple = sinf((v + 0.08f * MD_TileNoise(u, v, 4, 4, 17)) * 2.0f * kPi * 12.0f);
    return lumps + 0.015f * ripple + 0.03f * MD_TileNoise(u, v, 64, 64, 19);
}

// Rock: broken plates with cracks.
float RockHeight(float u, float v)
{
    float plates = Fractal(u, v, 4, 5, 31);
    float crack = 1.0f - fabsf(2.0f * MD_TileNoise(u, v, 8, 8, 37) - 1.0f);
    return plates - 0.35f * powf(crack, 10.0f);
}

std::vector<unsigned char> SnowColour()
{
    std::vector<unsigned char> rgba(kDetail * kDetail * 4);
    for (int y = 0; y < kDetail; y++)
        for (int x = 0; x < kDetail; x++)
        {
            float u = (x + 0.5f) / kDetail, v = (y + 0.5f) / kDetail;
            float shade = Fractal(u, v, 4, 4, 11);  // hollows of the relief are a little bluer
            float grain = MD_TileNoise(u, v, 128, 128, 13);
            float sparkle = MD_Hash(x, y, 15) > 0.995f ? 0.04f : 0.0f;
            unsigned char* p = &rgba[((size_t)y * kDetail + x) * 4];
            p[0] = MD_Byte(0.86f + 0.08f * shade + 0.03f * grain + sparkle);
            p[1] = MD_Byte(0.90f + 0.06f * shade + 0.03f * grain + sparkle);
            p[2] = MD_Byte(0.97f + 0.03f * shade + 0.02f * grain + sparkle);
            p[3] = 255;
        }
    return rgba;
}

std::vector<unsigned char> RockColour()
{
    std::vector<unsigned char> rgba(kDetail * kDetail * 4);
    for (int y = 0; y < kDetail; y++)
        for (int x = 0; x < kDetail; x++)
        {
            float u = (x + 0.5f) / kDetail, v = (y + 0.5f) / kDetail;
            float h = RockHeight(u, v);
            float tone = 0.7f + 0.6f * MD_TileNoise(u, v, 32, 32, 41);
            // Snow lies on the high parts of the plates.
            float snow = Smoothstep(0.55f, 0.65f, h + 0.15f * MD_TileNoise(u, v, 16, 16, 43));
            unsigned char* p = &rgba[((size_t)y * kDetail + x) * 4];
            p[0] = MD_Byte((0.30f * tone) * (1 - snow) + 0.88f * snow);
            p[1] = MD_Byte((0.29f * tone) * (1 - snow) + 0.91f * snow);
            p[2] = MD_Byte((0.30f * tone) * (1 - snow) + 0.96f * snow);
            p[3] = 255;
        }
    return rgba;
}

// One downhill run toward -Y; heights in render units above the base.
struct SRunShape
{
    float height;      // the level's height scale sz
    float slope;       // mean slope of the run in degrees
    float wave;        // slope change of the long waves, degrees
    float pitch;       // extra degrees of the steep pitches
    int pitches;       // steep pitches along the run
    float meander;     // sideways swing of the run's line, render units
    float turns;       // swings along the run
    float bumps;       // height of the bumps, render units
    int salt;          // noise salt
};

float Deg(float d)
{
    return d * kPi / 180.0f;
}

// Slope of the run (degrees, height rising toward +Y) at Y in -1..1 of the half size.
float RunSlope(const SRunShape& s, float Y)
{
    if (Y > 0.93f)
        return 24.0f;  // the wall behind the start
    if (Y > 0.78f)
        return 3.0f + 21.0f * Smoothstep(0.88f, 0.93f, Y);
    float along = (0.78f - Y) / 1.58f;  // 0 at the top of the run, 1 at the finish
    float slope = s.slope + s.wave * sinf(along * 2.0f * kPi * 3.0f + s.salt);
    for (int k = 0; k < s.pitches; k++)
    {
        float at = (k + 0.5f + 0.3f * (MD_Hash(k, 1, s.salt) - 0.5f)) / s.pitches;
        float d = (along - at) / 0.035f;
        slope += s.pitch * expf(-d * d);
    }
    // A short easing at the top, then the run-out past the finish at Y = -0.8.
    slope = 3.0f + (slope - 3.0f) * Smoothstep(0.78f, 0.7f, Y);
    return 0.4f + (slope - 0.4f) * Smoothstep(-0.86f, -0.8f, Y);
}

// Height of the run's line over Y, integrated from the -Y edge, one value per heightmap row.
std::vector<float> RunProfile(const SRunShape& s)
{
    std::vector<float> z(kSide);
    float spacing = 2.0f * kHalf / kSide;
    z[0] = 20.0f;
    for (int j = 1; j < kSide; j++)
    {
        float Y = (2.0f * (j - 0.5f) / kSide) - 1.0f;
        z[j] = z[j - 1] + tanf(Deg(RunSlope(s, Y))) * spacing;
    }
    return z;
}

// x of the run's line at Y.
float RunLine(const SRunShape& s, float Y)
{
    float taper = Smoothstep(0.9f, 0.6f, Y) * Smoothstep(-0.95f, -0.75f, Y);
    return s.meander * taper * sinf((0.9f - Y) * kPi * s.turns + s.salt * 0.7f);
}

// The heights of a run as heightmap bytes, row 0 the -Y edge.
std::vector<unsigned char> RunHeights(const SRunShape& s)
{
    std::vector<float> profile = RunProfile(s);
    std::vector<unsigned char> rgba((size_t)kSide * kSide * 4);
    for (int j = 0; j < kSide; j++)
        for (int i = 0; i < kSide; i++)
        {
            float X = 2.0f * i / kSide - 1.0f, Y = 2.0f * j / kSide - 1.0f;
            float x = X * kHalf;
            float d = (x - RunLine(s, Y)) / 900.0f;
            float z = profile[j];
            z += 50.0f * fminf(d * d, 2.0f);                                     // the run lies in a trough
            z += 170.0f * Smoothstep(0.74f, 0.94f, fabsf(X));                    // banks at the +X and -X edges
            float u = (float)i / kSide, v = (float)j / kSide;
            float rough = Smoothstep(-0.86f, -0.8f, Y);                          // the run-out stays smooth
            z += s.bumps * rough * (Fractal(u, v, 24, 3, s.salt) - 0.5f) * 2.0f;  // bumps and dips
            z += 0.4f * s.bumps * rough * sinf(u * 2 * kPi * 40) * sinf(v * 2 * kPi * 40);  // moguls
            unsigned char* p = &rgba[((size_t)j * kSide + i) * 4];
            p[0] = p[1] = p[2] = MD_Byte(z / s.height);
            p[3] = 255;
        }
    return rgba;
}

// The menu's valley: a snowy floor along Y between steep ridges, seen from its +Y end.
std::vector<unsigned char> MenuHeights()
{
    const float height = 1400.0f;
    std::vector<unsigned char> rgba((size_t)kSide * kSide * 4);
    for (int j = 0; j < kSide; j++)
        for (int i = 0; i < kSide; i++)
        {
            float X = 2.0f * i / kSide - 1.0f, Y = 2.0f * j / kSide - 1.0f;
            float u = (float)i / kSide, v = (float)j / kSide;
            float line = 0.18f * sinf(Y * 2.4f + 0.5f);
            float d = fabsf(X - line);
            float floor = 120.0f + 160.0f * (Y + 1.0f) + 20.0f * Fractal(u, v, 8, 3, 61);
            float ridge = Fractal(u, v, 6, 5, 67);
            float wall = powf(Smoothstep(0.15f, 0.85f, d), 1.4f) * (700.0f + 500.0f * ridge);
            float peaks = 300.0f * Smoothstep(0.5f, 1.0f, d) * (1.0f - fabsf(2.0f * Fractal(u, v, 4, 4, 71) - 1.0f));
            unsigned char* p = &rgba[((size_t)j * kSide + i) * 4];
            p[0] = p[1] = p[2] = MD_Byte((floor + wall + peaks) / height);
            p[3] = 255;
        }
    return rgba;
}

// The five runs, easy to hard: steeper, more waves and pitches, more swing and bumps.
const SRunShape kRuns[5] = {
    {1000.0f, 9.0f, 1.5f, 4.0f, 2, 250.0f, 1.5f, 4.0f, 101},
    {1100.0f, 10.0f, 2.0f, 5.0f, 3, 350.0f, 2.0f, 6.0f, 202},
    {1200.0f, 11.0f, 2.5f, 6.0f, 3, 420.0f, 2.5f, 8.0f, 303},
    {1300.0f, 12.0f, 3.0f, 7.0f, 4, 480.0f, 3.0f, 10.0f, 404},
    {1400.0f, 13.0f, 3.0f, 8.0f, 5, 520.0f, 3.5f, 12.0f, 505},
};

}  // namespace

void MD_WriteTerrains(const std::string& dataDir)
{
    MD_WriteFile(dataDir, "Textures/Terrain/Snow.png", MD_EncodePng(kDetail, kDetail, SnowColour()));
    MD_WriteFile(dataDir, "Textures/Terrain/SnowN.png", MD_EncodePng(kDetail, kDetail, NormalsOf(SnowHeight, 3.0f)));
    MD_WriteFile(dataDir, "Textures/Terrain/Rock.png", MD_EncodePng(kDetail, kDetail, RockColour()));
    MD_WriteFile(dataDir, "Textures/Terrain/RockN.png", MD_EncodePng(kDetail, kDetail, NormalsOf(RockHeight, 8.0f)));
    MD_WriteFile(dataDir, "Terrains/Menu.png", MD_EncodePng(kSide, kSide, MenuHeights()));
    for (int level = 0; level < 5; level++)
        MD_WriteFile(dataDir, "Terrains/Level" + std::to_string(level + 1) + ".png",
                     MD_EncodePng(kSide, kSide, RunHeights(kRuns[level])));
}
