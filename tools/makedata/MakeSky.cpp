// The sky textures and the sun sprites. A sky texture is laid over the sky dome
// with u around the horizon and v from the nadir (row 0) to the zenith (last row):
// haze at the horizon, a band of distant snowy mountains, blue above with soft clouds.
#include "tools/makedata/MakeData.h"
#include "tools/makedata/ModelData.h"

#include <cmath>

namespace
{

const float kPi = 3.14159265f;

struct Colour
{
    float r, g, b;
};

Colour Mix(Colour a, Colour b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

float Clamp01(float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

float SmoothStep(float a, float b, float x)
{
    float t = Clamp01((x - a) / (b - a));
    return t * t * (3.0f - 2.0f * t);
}

// Value noise summed over octaves, 0..1; wraps across u.
float Fbm(float u, float v, int cellsX, int cellsY, int octaves, int salt)
{
    float sum = 0.0f, weight = 0.5f, total = 0.0f;
    for (int i = 0; i < octaves; i++)
    {
        sum += MD_TileNoise(u, v, cellsX << i, cellsY << i, salt + i) * weight;
        total += weight;
        weight *= 0.5f;
    }
    return sum / total;
}

// Sharp-crested noise for mountain ridges, 0..1.
float Ridges(float u, int cells, int octaves, int salt)
{
    float sum = 0.0f, weight = 0.5f, total = 0.0f;
    for (int i = 0; i < octaves; i++)
    {
        float n = MD_TileNoise(u, 0.5f, cells << i, 1, salt + i);
        sum += (1.0f - fabsf(2.0f * n - 1.0f)) * weight;
        total += weight;
        weight *= 0.55f;
    }
    return sum / total;
}

struct SkyLook
{
    Colour zenith, horizon, haze;  // deep blue overhead, pale blue low, the haze (the levels' fog colour)
    Colour snow, rock;             // lit snow and the shaded rock of the mountains
    float farHaze, nearHaze;       // how far each mountain range melts into the haze
    float cloudCover;              // 0: a few clouds, 1: overcast
    Colour cloud, cloudShade;      // lit tops and grey undersides
    int salt;
};

// One range of mountains around the horizon; heights in degrees of elevation.
struct Range
{
    float base, peak;  // lowest and greatest height of the ridge line
    int cells;         // ridge features around the horizon
    float shift;       // offset in u, so two ranges do not line up
    float haze;        // how far the range melts into the haze
    int salt;
};

float RangeHeight(const Range& range, float u)
{
    float r = Ridges(u + range.shift, range.cells, 6, range.salt);
    float massif = MD_TileNoise(u + range.shift, 0.5f, 4, 1, range.salt + 40);
    return range.base + range.peak * powf(r, 1.6f) * (0.45f + 0.75f * massif);
}

// Rolling relief over the face, 0..1: buttresses and hollows that lean down from the crest.
float FaceRelief(float u, float e, const Range& range)
{
    float lean = (u + range.shift) + e * (0.25f / 360.0f);
    return Fbm(lean, (e + 90.0f) / 180.0f, 72, 60, 4, range.salt + 60);
}

// The face of a range as a surface in (u, e): the crest line falls away below the ridge and
// the spurs stand out of it, so the face is lit in two dimensions by a sun from the left.
float FaceHeight(const Range& range, float u, float e)
{
    float below = RangeHeight(range, u) - e;  // degrees under the crest
    return -below * 0.5f + 5.0f * FaceRelief(u, e, range);
}

Colour MountainColour(const SkyLook& look, const Range& range, float u, float e, float top)
{
    const float du = 0.5f / 360.0f, de = 0.5f;  // half a degree each way
    float gu = (FaceHeight(range, u + du, e) - FaceHeight(range, u - du, e)) / 1.0f;
    float ge = (FaceHeight(range, u, e + de) - FaceHeight(range, u, e - de)) / 1.0f;
    // Normal of the face (x around the horizon, y up the sky, z towards the eye); the sun
    // stands to the left and a little above.
    float nx = -gu, ny = -ge, nz = 1.0f;
    float len = sqrtf(nx * nx + ny * ny + nz * nz);
    nx /= len, ny /= len, nz /= len;
    float face = Clamp01(-0.62f * nx + 0.45f * ny + 0.64f * nz);
    // The crest line's own fall lights whole flanks: those that face the sun's side.
    float slope = (RangeHeight(range, u + 0.002f) - RangeHeight(range, u - 0.002f)) / 0.004f;
    float flank = Clamp01(0.55f - slope * 0.004f);
    float lit = face + (flank - face) * 0.5f * SmoothStep(3.0f, 0.0f, top - e);  // flanks show near the crest
    float steep = Clamp01(sqrtf(gu * gu + ge * ge) / 2.4f);
    float depth = Clamp01((top - e) / fmaxf(top, 0.5f));
    float rocky = SmoothStep(0.55f, 0.85f, steep) * SmoothStep(0.15f, 0.6f, depth);
    Colour shaded = Mix(look.rock, look.snow, 0.5f);
    Colour c = Mix(shaded, look.snow, SmoothStep(0.15f, 0.9f, lit));
    c = Mix(c, Mix(look.rock, shaded, lit), 0.7f * rocky);
    return Mix(c, look.haze, range.haze + (1.0f - range.haze) * 0.35f * depth * depth);
}

Colour SkyColour(const SkyLook& look, float u, float e)
{
    if (e < 0.0f)
        return Mix(look.haze, Mix(look.haze, look.horizon, 0.3f), SmoothStep(0.0f, -40.0f, e));
    float up = powf(Clamp01(e / 90.0f), 0.55f);
    Colour c = Mix(look.horizon, look.zenith, up);
    c = Mix(c, look.haze, SmoothStep(14.0f, 0.0f, e));

    // Clouds: soft heaps in the middle of the sky, thinning towards the zenith and the horizon.
    float v = e / 90.0f;
    float warp = MD_TileNoise(u, v, 6, 3, look.salt + 20) * 0.08f;
    float n = Fbm(u + warp, v * 0.6f, 8, 3, 5, look.salt);
    float band = SmoothStep(3.0f, 16.0f, e) * SmoothStep(80.0f, 35.0f, e);
    float limit = 0.58f - 0.22f * look.cloudCover;
    float density = SmoothStep(limit, limit + 0.22f, n) * (band * (1.0f - look.cloudCover) + look.cloudCover * 0.9f);
    float shade = SmoothStep(limit + 0.05f, limit + 0.35f, Fbm(u + warp, v * 0.6f + 0.02f, 8, 3, 4, look.salt));
    Colour cloud = Mix(look.cloud, look.cloudShade, 0.6f * shade);
    return Mix(c, Mix(cloud, look.haze, SmoothStep(10.0f, 0.0f, e) * 0.6f), density);
}

std::vector<unsigned char> Sky(const SkyLook& look, int width, int height)
{
    std::vector<unsigned char> rgba((size_t)width * height * 4);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
        {
            float u = (x + 0.5f) / width;
            float e = ((y + 0.5f) / height) * 180.0f - 90.0f;  // elevation in degrees
            Colour c = SkyColour(look, u, e);
            const Range ranges[2] = {{5.0f, 21.0f, 7, 0.0f, look.farHaze, look.salt + 100},
                                     {1.5f, 14.0f, 5, 0.37f, look.nearHaze, look.salt + 200}};
            for (const Range& range : ranges)
            {
                float top = RangeHeight(range, u);
                float cover = SmoothStep(top + 0.06f, top - 0.06f, e) * SmoothStep(-1.5f, 0.0f, e);
                if (cover > 0.0f)
                    c = Mix(c, MountainColour(look, range, u, e, top), cover);
            }
            // The foot of every range sinks into the haze of the valley floor.
            c = Mix(c, look.haze, SmoothStep(1.5f, -0.5f, e) * 0.8f);
            unsigned char* p = &rgba[((size_t)y * width + x) * 4];
            p[0] = MD_Byte(c.r);
            p[1] = MD_Byte(c.g);
            p[2] = MD_Byte(c.b);
            p[3] = 255;
        }
    return rgba;
}

// A soft round sprite: a core of radius core (0..1 of the half size) and a glow out to the edge.
std::vector<unsigned char> Sprite(int size, float core, float coreAlpha, float glowAlpha, float ring)
{
    std::vector<unsigned char> rgba((size_t)size * size * 4);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
        {
            float dx = (x + 0.5f) / size * 2.0f - 1.0f, dy = (y + 0.5f) / size * 2.0f - 1.0f;
            float r = sqrtf(dx * dx + dy * dy);
            float disc = core > 0.0f ? SmoothStep(core, core * 0.8f, r) * coreAlpha : 0.0f;
            float glow = powf(Clamp01(1.0f - r), 3.5f) * glowAlpha;
            float halo = ring > 0.0f ? expf(-powf((r - ring) / 0.05f, 2.0f)) * 0.035f : 0.0f;
            float a = Clamp01(disc + glow + halo * SmoothStep(1.0f, 0.9f, r));
            float warm = SmoothStep(0.0f, 0.9f, r);
            unsigned char* p = &rgba[((size_t)y * size + x) * 4];
            p[0] = 255;
            p[1] = MD_Byte(1.0f - 0.04f * warm);
            p[2] = MD_Byte(1.0f - 0.12f * warm);
            p[3] = MD_Byte(a);
        }
    return rgba;
}

}  // namespace

void MD_WriteSky(const std::string& dataDir)
{
    const SkyLook clear = {{0.10f, 0.27f, 0.62f}, {0.50f, 0.68f, 0.88f}, {0.80f, 0.86f, 0.93f},
                           {0.95f, 0.97f, 1.00f}, {0.42f, 0.48f, 0.60f}, 0.32f, 0.10f,
                           0.0f, {1.0f, 1.0f, 1.0f}, {0.72f, 0.77f, 0.86f}, 11};
    const SkyLook hazy = {{0.30f, 0.42f, 0.62f}, {0.66f, 0.73f, 0.82f}, {0.82f, 0.85f, 0.89f},
                          {0.92f, 0.94f, 0.97f}, {0.50f, 0.54f, 0.62f}, 0.48f, 0.22f,
                          0.75f, {0.93f, 0.94f, 0.96f}, {0.64f, 0.67f, 0.74f}, 23};
    const int w = 2048, h = 1024;
    MD_WriteFile(dataDir, "Textures/Sky/WinterClear.png", MD_EncodePng(w, h, Sky(clear, w, h)));
    MD_WriteFile(dataDir, "Textures/Sky/WinterHaze.png", MD_EncodePng(w, h, Sky(hazy, w, h)));
    MD_WriteFile(dataDir, "Textures/FX/Sun.png", MD_EncodePng(64, 64, Sprite(64, 0.22f, 1.0f, 0.6f, 0.0f)));
    MD_WriteFile(dataDir, "Textures/FX/SunFlare.png", MD_EncodePng(256, 256, Sprite(256, 0.0f, 0.0f, 0.16f, 0.45f)));
}
