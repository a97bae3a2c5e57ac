// The terrain's sculpting brushes and the drawing of their footprint.
#include "world/GameTerrain.h"

#include "render/GameShader.h"

#include <GL/glew.h>
#include <cmath>

namespace
{

// The samples a brush reaches: x0 <= x < x1, y0 <= y < y1, centre and radius in samples.
struct SBrushRange
{
    u32 x0, x1, y0, y1;
    float cx, cy, rx, ry;
};

// floor or ceil of c clamped to 0..limit, safe for any float.
u32 ClampSample(float c, u32 limit)
{
    // Written as a negation so that NaN also gives 0. Negative values must not reach the cast,
    // which is undefined for them.
    if (!(c > 0))
        return 0;
    // Compared before the cast, because a float too large for u32 cannot be converted.
    return c >= (float)limit ? limit : (u32)c;
}

}  // namespace

// The brush's sample range; false when it is empty (also for an empty terrain or a bad radius).
static bool BrushRange(const CTerrain& t, const Vec3& point, float radius, SBrushRange& r)
{
    // The emptiness test comes first: with a width of 0, Width - 1 below would wrap around.
    if (t.heights.Size() == 0 || !(radius > 0))
        return false;
    // Extents are half sizes. With Width 64, position.x 0 and extents.x 100, point.x = -100 maps
    // to 0, 0 to 32 and 100 to 64.
    r.cx = (float)t.Width * ((point.x - t.position.x) / t.extents.x * 0.5f + 0.5f);
    r.cy = (float)t.Height * ((point.y - t.position.y) / t.extents.y * 0.5f + 0.5f);
    // In the same terrain a radius of 25 gives 64 * 25 / 100 * 0.5 = 8 samples, so a brush at the
    // centre spans columns 24 to 39.
    r.rx = (float)t.Width * radius / t.extents.x * 0.5f;
    r.ry = (float)t.Height * radius / t.extents.y * 0.5f;
    r.x0 = ClampSample(floorf(r.cx - r.rx), t.Width - 1);
    r.x1 = ClampSample(ceilf(r.cx + r.rx), t.Width - 1);
    r.y0 = ClampSample(floorf(r.cy - r.ry), t.Height - 1);
    r.y1 = ClampSample(ceilf(r.cy + r.ry), t.Height - 1);
    return r.x0 < r.x1 && r.y0 < r.y1;
}

// Normalised distance of sample (x, y) from the brush centre.
static float BrushDistance(const CTerrain& t, const SBrushRange& r, const Vec3& point, float radius, int use3D,
                           u32 x, u32 y)
{
    // Each axis is divided by its own radius, so the rim is at 1 even when samples are spaced
    // differently in x and y.
    float dx = ((float)x - r.cx) / r.rx, dy = ((float)y - r.cy) / r.ry;
    // The stored height is turned into a world height first; this term makes the brush a sphere
    // instead of an upright cylinder.
    float dz = use3D ? (t.heights[y * t.Width + x] * t.extents.z + t.position.z - point.z) / radius : 0.0f;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}

void CTerrain::BrushRaiseLower(const Vec3& point, float radius, float curve, float strength, int use3D)
{
    SBrushRange r;
    if (!BrushRange(*this, point, radius, r))
        return;
    for (u32 y = r.y0; y < r.y1; y++)
        for (u32 x = r.x0; x < r.x1; x++)
        {
            float w = fminf(fmaxf(1.0f - BrushDistance(*this, r, point, radius, use3D, x, y), 0.0f), 1.0f);
            // The range is a rectangle, so its corners lie beyond the rim and must stay unchanged.
            if (!(w > 0))
                continue;
            float& h = heights[y * Width + x];
            // Strength is in world units and a negative one lowers. With w = 0.5, curve 1,
            // strength 2 and extents.z 100, the sample rises by 0.01.
            h = fminf(fmaxf(h + Math_Pow(w, curve) * strength / extents.z, 0.0f), 1.0f);
        }
}

void CTerrain::BrushFlatten(const Vec3& point, float radius, float curve, float strength, int use3D)
{
    SBrushRange r;
    if (!BrushRange(*this, point, radius, r))
        return;
    u32 columns = r.x1 - r.x0;
    GArray<float> weights;
    weights.Resize((r.y1 - r.y0) * columns);
    float sumW = 0, sumWH = 0;
    for (u32 y = r.y0; y < r.y1; y++)
        for (u32 x = r.x0; x < r.x1; x++)
        {
            float d = BrushDistance(*this, r, point, radius, use3D, x, y);
            float weight = Math_Pow(fmaxf(1.0f - d, 0.0f), curve);
            weights[(y - r.y0) * columns + (x - r.x0)] = weight;
            sumW += weight;
            sumWH += weight * heights[y * Width + x];
        }
    if (sumW == 0)
        return;
    float target = sumWH / sumW;
    for (u32 y = r.y0; y < r.y1; y++)
        for (u32 x = r.x0; x < r.x1; x++)
        {
            // A strength beyond 0..1 overshoots the mean: kept to what a heightmap can store.
            float& h = heights[y * Width + x];
            h = fminf(fmaxf(h + (target - h) * weights[(y - r.y0) * columns + (x - r.x0)] * strength, 0.0f), 1.0f);
        }
}

namespace
{

struct SFootprintVertex
{
    Vec3 position;
    u32 colour;
};

}  // namespace

void CTerrain::DrawBrushFootprint(const Vec3& point, float radius, float curve, int use3D)
{
    SBrushRange r;
    if (!BrushRange(*this, point, radius, r))
        return;
    GArray<SFootprintVertex> vertices;
    auto corner = [&](u32 x, u32 y) {
        float w = fminf(fmaxf(1.0f - BrushDistance(*this, r, point, radius, use3D, x, y), 0.0f), 1.0f);
        SFootprintVertex v = {GetVertexPos(x, y), Vec4_ToRGBA8({Math_Pow(w, curve), 0, 0, 1})};
        vertices.Insert(vertices.Size(), v);
    };
    // Each quad needs the next row and column too, so a range of 16 by 16 samples yields 15 by 15
    // quads of six vertices.
    for (u32 y = r.y0; y + 1 < r.y1; y++)
        for (u32 x = r.x0; x + 1 < r.x1; x++)
        {
            corner(x, y);
            corner(x, y + 1);
            corner(x + 1, y + 1);
            corner(x + 1, y + 1);
            corner(x + 1, y);
            corner(x, y);
        }
    // A range one sample wide has no quads, and data[0] below needs at least one vertex.
    if (vertices.Size() == 0)
        return;

    // The program current after a frame is whatever drew last: draw with our own.
    Shader_UseNamedProgram("ColorOnly");

    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-3, -3);
    glLineWidth(5);
    // The pointers below are client addresses, which GL would take as offsets if a buffer were
    // bound.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(SFootprintVertex), &vertices.data[0].position);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(SFootprintVertex), &vertices.data[0].colour);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)vertices.Size());
    glDisableClientState(GL_COLOR_ARRAY);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1);
}
