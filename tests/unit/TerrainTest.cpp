// The terrain without GL: grid mapping, heights, ray cast, leaves and quadtree culling, levels of
// detail, index patterns and stitching, brushes, refused description files and the empty terrain.
#include "render/Camera.h"
#include "tests/TestFolder.h"
#include "tests/unit/MathExpect.h"
#include "world/GameTerrain.h"
#include "world/TerrainShape.h"

#include <IL/il.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace {

// A terrain of side x side samples over extents, heights from f(i, j), leaves and quadtree built.
void MakeTerrain(CTerrain& t, u32 side, const Vec3& extents, float (*f)(u32, u32))
{
    t.extents = extents;
    t.Width = t.Height = side;
    t.heights.Resize(side * side);
    for (u32 j = 0; j < side; j++)
        for (u32 i = 0; i < side; i++)
            t.heights[j * side + i] = f(i, j);
    // The shift gives a sixteenth of the side in cells: (257 - 1) >> 4 = 16 and (33 - 1) >> 4 = 2.
    // Both sides used here thus split into 16 x 16 leaves, and the tests number a leaf as row * 16
    // + column.
    t.MinPartSize = (side - 1) >> 4;
    t.BuildLeaves();
    t.BuildQuadTree();
}

float Flat(u32, u32)
{
    // Half of the height extent, so the ground lies at z = 5 in the tests whose extents.z is 10.
    return 0.5f;
}

float Ramp(u32 i, u32 j)
{
    // Made for a side of 257: column 0 is 0, column 128 is 0.5 and column 256 is 1, all exact in a
    // float.
    return (float)i / 256.0f;
}

float Hills(u32 i, u32 j)
{
    // The two waves add at most 0.4 either way, so samples stay between 0.1 and 0.9. They are
    // inside the 0 to 1 range to which the brushes clamp, and neighbouring samples differ enough
    // to show a mixed up index.
    return 0.5f + 0.3f * sinf(i * 0.7f) * cosf(j * 0.45f) + 0.1f * sinf(i * 2.3f + j * 1.7f);
}

TEST(TerrainGrid, MapsSamplesOntoTheBoxShortOfThePositiveEdges)
{
    CTerrain t;
    MakeTerrain(t, 257, {2000, 2000, 200}, Ramp);
    EXPECT_EQ(t.MinPartSize, 16u);
    // A vertex lies at -extent + i * 2 * extent / side, so the divisor is 257 and not 256: the
    // last one is at about 1984.4 instead of 2000. Height is not centred; sample 0 gives z = 0 and
    // sample 1 gives the full 200.
    ExpectNear(t.GetVertexPos(0, 0), {-2000, -2000, 0});
    ExpectNear(t.GetVertexPos(256, 256), {2000.0f * 255 / 257, 2000.0f * 255 / 257, 200});
    ExpectNear(t.GetVertexPos(128, 3), {0.0f - 2000.0f / 257, -2000 + 3 * 4000.0f / 257, 100}, 1e-3f);
    EXPECT_DEATH(t.GetVertexPos(257, 0), "x < Width && y < Height");
    EXPECT_DEATH(t.GetVertexPos(0, 257), "x < Width && y < Height");
}

TEST(TerrainGrid, HeightIsBilinearOverTheSamplesSpreadOverTheWholeBox)
{
    CTerrain t;
    MakeTerrain(t, 257, {2000, 2000, 200}, Hills);
    // GetHeight divides the box into 256 steps, unlike GetVertexPos with its 257, so x = 0 falls
    // exactly on sample 128. The two mappings agree at the negative edge and drift apart by nearly
    // one cell at the positive one.
    EXPECT_FLOAT_EQ(t.GetHeight(0, 0), 200 * t.heights[128 * 257 + 128]);
    EXPECT_FLOAT_EQ(t.GetHeight(-2000, -2000), 200 * t.heights[0]);
    EXPECT_FLOAT_EQ(t.GetHeight(2000, 2000), 200 * t.heights[257 * 257 - 1]);
    // Half way between samples (10, 20) and (11, 21): spacing 4000 / 256.
    float x = -2000 + 10.5f * 4000 / 256, y = -2000 + 20.5f * 4000 / 256;
    // At the middle of a cell each of the four corners weighs a quarter, so the bilinear result is
    // their plain mean.
    float expect = 200 * (t.heights[20 * 257 + 10] + t.heights[20 * 257 + 11] + t.heights[21 * 257 + 10] +
                          t.heights[21 * 257 + 11]) / 4;
    EXPECT_NEAR(t.GetHeight(x, y), expect, 1e-3f);
    // Off the box it reads the edge instead of past the samples.
    EXPECT_FLOAT_EQ(t.GetHeight(1e9f, 0), t.GetHeight(2000, 0));
}

// Down from above cell (x, y)'s first triangle.
Ray Down(const CTerrain& t, float x, float y)
{
    return {{x, y, 1000}, {0, 0, -1}};
}

TEST(TerrainRayCast, ThePartsCases)
{
    CTerrain t;
    MakeTerrain(t, 33, {100, 100, 10}, Flat);
    Ray down = Down(t, 3.3f, -7.1f);
    // The ground is at 0.5 * 10 = 5, so a ray starting at 1000 travels 995. The next two casts pin
    // the negative codes: a length of 900 ends at z = 100 before any ground and gives -2, while an
    // origin at x = 150, outside the box of 100, gives -3.
    EXPECT_NEAR(t.RayCast(down, 5000), 995, 1e-3f);
    EXPECT_EQ(t.RayCast(down, 900), -2);
    EXPECT_EQ(t.RayCast({{150, 0, 50}, {0, 0, -1}}, 5000), -3);
    // Level over the ground, it walks off the grid.
    EXPECT_EQ(t.RayCast({{0, 0, 50}, {1, 0, 0}}, 5000), -1);
    // Upward from above the ground: the plane lies behind the origin, no hit (not a negative distance).
    EXPECT_EQ(t.RayCastCell({{3.3f, -7.1f, 20}, {0, 0, 1}}, 5000, 17, 14), -1);
    EXPECT_EQ(t.RayCast({{3.3f, -7.1f, 20}, {0.6f, 0, 0.8f}}, 5000), -1);
}

// Every triangle the terrain draws at its finest level, as grid samples {x, y} x 3:
// the level-0 pattern of each leaf, moved to the leaf's corner.
std::vector<std::array<std::array<u32, 2>, 3>> DrawnTriangles(CTerrain& t)
{
    GArray<u32> indices;
    t.BuildIndexPatterns(indices);
    std::vector<std::array<std::array<u32, 2>, 3>> out;
    u32 P = t.MinPartSize, nx = t.LeavesX();
    for (u32 leaf = 0; leaf < t.leaves.Size(); leaf++)
    {
        u32 corner = (leaf / nx) * P * t.Width + (leaf % nx) * P;
        for (u32 k = t.LodStart[0]; k + 2 < t.LodStart[0] + t.LodCount[0]; k += 3)
        {
            std::array<std::array<u32, 2>, 3> tri;
            for (u32 i = 0; i < 3; i++)
                tri[i] = {(corner + indices[k + i]) % t.Width, (corner + indices[k + i]) / t.Width};
            out.push_back(tri);
        }
    }
    return out;
}

// The nearest hit of every drawn triangle, hits behind the origin left out.
float BruteForce(CTerrain& t, const Ray& ray)
{
    float best = -1;
    for (const auto& tri : DrawnTriangles(t))
    {
        // Drawn clockwise from above (GL's front faces); the ray test wants them the other way.
        float hit;
        if (Ray_Triangle(t.GetVertexPos(tri[0][0], tri[0][1]), t.GetVertexPos(tri[2][0], tri[2][1]),
                         t.GetVertexPos(tri[1][0], tri[1][1]), ray, &hit) &&
            hit >= 0 && (best < 0 || hit < best))
            best = hit;
    }
    return best;
}

TEST(TerrainRayCast, FindsTheFirstHitOfTheDrawnTrianglesOnRandomRays)
{
    for (u32 side : {17u, 33u})
    {
    SCOPED_TRACE(side);
    CTerrain t;
    MakeTerrain(t, side, {100, 100, 30}, Hills);
    MathRandom random;
    int hits = 0;
    for (int n = 0; n < 400; n++)
    {
        float last = t.GetVertexPos(side - 1, 0).x - 1;  // origins over the grid's cells
        Ray ray = {{random.Uniform(-99, last), random.Uniform(-99, last), random.Uniform(5, 60)}, random.UnitVector()};
        if (ray.dir.z > 0)
            ray.dir.z = -ray.dir.z;
        float expect = BruteForce(t, ray);
        float got = t.RayCast(ray, 1e4f);
        hits += expect >= 0;
        if (expect < 0)
            EXPECT_EQ(got, -1) << n;
        else
            EXPECT_NEAR(got, expect, 1e-3f) << n;
    }
    EXPECT_GT(hits, 200);
    }
}

// Collects the shape's triangles as grid samples.
struct SGridTriangles : btTriangleCallback
{
    btVector3 spacing, half;
    std::vector<std::array<std::array<u32, 2>, 3>> triangles;
    void processTriangle(btVector3* v, int, int) override
    {
        std::array<std::array<u32, 2>, 3> tri;
        for (int i = 0; i < 3; i++)
            tri[i] = {(u32)lroundf((v[i].x() + half.x()) / spacing.x()), (u32)lroundf((v[i].y() + half.y()) / spacing.y())};
        triangles.push_back(tri);
    }
};

// A triangle as the sorted set of its samples, whatever corner it starts at.
std::set<std::array<std::array<u32, 2>, 3>> AsSet(std::vector<std::array<std::array<u32, 2>, 3>> list)
{
    std::set<std::array<std::array<u32, 2>, 3>> out;
    for (auto& tri : list)
    {
        std::sort(tri.begin(), tri.end());
        out.insert(tri);
    }
    return out;
}

TEST(TerrainCollision, TheShapeOffersExactlyTheTrianglesTheTerrainDraws)
{
    for (u32 side : {17u, 33u, 65u})
    {
        SCOPED_TRACE(side);
        CTerrain t;
        MakeTerrain(t, side, {40, 40, 4}, Hills);
        btCustomHeightfieldTerrainShape shape((int)side, (int)side, t.heights.data, btVector3(40, 40, 4));
        SGridTriangles got;
        got.spacing = shape.getLocalScaling();
        got.half = btVector3(40, 40, 0);
        shape.processAllTriangles(&got, btVector3(-100, -100, -100), btVector3(100, 100, 100));
        auto drawn = DrawnTriangles(t);
        ASSERT_EQ(got.triangles.size(), drawn.size());
        EXPECT_EQ(AsSet(got.triangles), AsSet(drawn));
    }
}

TEST(TerrainLod, IndexPatternsHoldThePartsCountsInsideTheirLeaf)
{
    CTerrain t;
    MakeTerrain(t, 257, {2000, 2000, 200}, Flat);
    GArray<u32> indices;
    t.BuildIndexPatterns(indices);
    // An entry is level * 16 + stitch mask. Level 0 without stitches draws each of the leaf's 16 x
    // 16 cells as two triangles: 256 * 2 * 3 = 1536 indices.
    EXPECT_EQ(t.LodCount[0 * 16 + 0], 1536u);
    EXPECT_EQ(t.LodCount[3 * 16 + 15], 12u);
    for (u32 l = 0; l < 4; l++)
        for (u32 m = 0; m < 16; m++)
        {
            u32 dropped = 0;  // midpoints left out: one per stitched edge block
            for (u32 bit = 0; bit < 4; bit++)
                dropped += (m >> bit) & 1;
            // A level up to 3 is built of square blocks of 2 << l cells, each a fan of 8 triangles
            // around its middle. Dropping an edge midpoint merges two triangles into one. For
            // level 3 with all four edges stitched: 3 * (1 * 8 - 4 * 1) = 12.
            u32 blocks = 8 >> l;
            EXPECT_EQ(t.LodCount[l * 16 + m], 3 * (blocks * blocks * 8 - dropped * blocks)) << l << " " << m;
        }
    // Level 4 is two triangles over the whole leaf. It has no midpoints to drop, so the mask makes
    // no difference.
    for (u32 m = 0; m < 16; m++)
        EXPECT_EQ(t.LodCount[4 * 16 + m], 6u);
    // The entries from level 5 on draw nothing, which is what a leaf at the highest level, 5,
    // gets.
    for (u32 e = 5 * 16; e < CTerrain::LOD_ENTRIES; e++)
        EXPECT_EQ(t.LodCount[e], 0u);
    for (u32 e = 0; e < 5 * 16; e++)
        for (u32 k = t.LodStart[e]; k < t.LodStart[e] + t.LodCount[e]; k++)
        {
            // Checked with ASSERT because the lines below read indices[k]. Indices are relative to
            // the leaf's first vertex but use the row stride of the whole grid, so % 257 is the
            // column and / 257 the row, both at most 16 within a leaf.
            ASSERT_LT(k, indices.Size());
            EXPECT_LE(indices[k] % 257, 16u) << e;
            EXPECT_LE(indices[k] / 257, 16u) << e;
        }
    EXPECT_EQ(indices[t.LodStart[4 * 16]], 0u);
    // 258 * 16 = 16 * 257 + 16, the vertex at column 16 and row 16: the corner opposite to index
    // 0.
    EXPECT_EQ(indices[t.LodStart[4 * 16] + 1], 258u * 16);
}

TEST(TerrainLod, EveryLevelBelowTheLastDrawsOnEveryAllowedSide)
{
    // Side, and the level that is the whole leaf as two triangles: log2 of the leaf size.
    const struct { u32 side, twoTriangles; } sides[] = {{17, 0}, {33, 1}, {65, 2}, {129, 3}, {257, 4}};
    for (const auto& c : sides)
    {
        SCOPED_TRACE(c.side);
        CTerrain t;
        MakeTerrain(t, c.side, {2000, 2000, 200}, Flat);
        GArray<u32> indices;
        t.BuildIndexPatterns(indices);
        u32 P = (c.side - 1) / 16;
        for (u32 l = 0; l < CTerrain::LOD_MAX; l++)
            for (u32 m = 0; m < 16; m++)
            {
                u32 e = l * 16 + m;
                ASSERT_GT(t.LodCount[e], 0u) << "level " << l << " mask " << m;
                if (l < c.twoTriangles)
                    continue;
                // The coarsest pattern: (0, 0), (P, P), (P, 0) and (P, P), (0, 0), (0, P).
                ASSERT_EQ(t.LodCount[e], 6u) << "level " << l;
                const u32 expect[6] = {0, (c.side + 1) * P, P, (c.side + 1) * P, 0, c.side * P};
                for (u32 k = 0; k < 6; k++)
                    EXPECT_EQ(indices[t.LodStart[e] + k], expect[k]) << "level " << l;
            }
        for (u32 m = 0; m < 16; m++)
            EXPECT_EQ(t.LodCount[CTerrain::LOD_MAX * 16 + m], 0u);  // beyond 1.25 x far: not drawn
    }
}

TEST(TerrainDrawData, VerticesNormalsAndLeafCornersFollowTheGrid)
{
    // A 65 x 65 ramp rising 0.01 a column: leaves of 4 cells, 16 a row.
    CTerrain t;
    MakeTerrain(t, 65, {2000, 2000, 200}, [](u32 i, u32) { return 0.01f * (float)i; });
    GArray<float> v;
    t.BuildVertices(v);
    ASSERT_EQ(v.Size(), 65u * 65u * 5u);
    const float* at = &v[(5 * 65 + 64) * 5];  // column 64, row 5
    EXPECT_FLOAT_EQ(at[0], 64.0f / 65 * 2 - 1);  // the drawn grid's spacing, 2 / Width
    EXPECT_FLOAT_EQ(at[1], 5.0f / 65 * 2 - 1);
    EXPECT_FLOAT_EQ(at[2], 0.64f);
    EXPECT_FLOAT_EQ(at[3], 1.0f);
    EXPECT_FLOAT_EQ(at[4], 5.0f / 64);

    // Normal of a cell: normalise(-65 x 0.02, 0, 4) = (-0.3090, 0, 0.9511), packed as n / 2 + 1/2.
    GArray<u32> pixels;
    t.BuildNormalPixels(pixels);
    ASSERT_EQ(pixels.Size(), 64u * 64u);
    u32 p = pixels[3 * 64 + 7];
    EXPECT_NEAR((int)(p & 0xFF), 88, 1);          // x leans down the ramp
    EXPECT_NEAR((int)((p >> 8) & 0xFF), 127, 1);  // no slope in y
    EXPECT_NEAR((int)((p >> 16) & 0xFF), 249, 1);
    EXPECT_EQ(p >> 24, 255u);

    // Leaf (column a, row e) starts at sample (4a, 4e).
    const struct { u32 leaf, column, row; } leaves[] = {{0, 0, 0}, {2, 8, 0}, {16, 0, 4}, {17, 4, 4}, {255, 60, 60}};
    for (const auto& c : leaves)
        EXPECT_EQ(t.LeafCornerVertex(c.leaf), c.row * 65 + c.column) << c.leaf;
}

// The vertices of pattern entry that lie on the leaf edge where coordinate axis (0 x, 1 y) equals at.
std::set<u32> EdgeVertices(const CTerrain& t, const GArray<u32>& indices, u32 entry, int axis, u32 at)
{
    // A set, since neighbouring triangles repeat their shared vertices. It holds only the
    // coordinate along the edge, which is the same number in both leaves that meet there.
    std::set<u32> out;
    for (u32 k = t.LodStart[entry]; k < t.LodStart[entry] + t.LodCount[entry]; k++)
    {
        u32 x = indices[k] % t.Width, y = indices[k] / t.Width;
        if ((axis == 0 ? x : y) == at)
            out.insert(axis == 0 ? y : x);
    }
    return out;
}

TEST(TerrainLod, AStitchedLeafHasNoCrackAgainstItsCoarserNeighbour)
{
    CTerrain t;
    MakeTerrain(t, 257, {2000, 2000, 200}, Flat);
    GArray<u32> indices;
    t.BuildIndexPatterns(indices);
    struct SSide
    {
        u32 bit;       // stitch bit of the finer leaf
        int axis;      // the shared edge: x or y constant
        u32 fine, coarse;  // the edge's coordinate in the finer and in the coarser leaf
    };
    // Each edge meets the opposite edge of the neighbour: a finer leaf's x = 0 lies against x = 16
    // of the leaf on its left. The bits are 1 for low x, 2 for low y, 4 for high x and 8 for high
    // y.
    const SSide sides[] = {{1, 0, 0, 16}, {2, 1, 0, 16}, {4, 0, 16, 0}, {8, 1, 16, 0}};
    for (u32 l = 0; l < 4; l++)
        for (const SSide& s : sides)
        {
            std::set<u32> fine = EdgeVertices(t, indices, l * 16 + s.bit, s.axis, s.fine);
            std::set<u32> coarse = EdgeVertices(t, indices, (l + 1) * 16, s.axis, s.coarse);
            // A crack opens where the finer edge has a vertex the coarser one skips. At level 0
            // the stitched edge keeps the even positions 0, 2 to 16, and level 1 has just those
            // nine.
            for (u32 v : fine)
                EXPECT_TRUE(coarse.count(v)) << "level " << l << " bit " << s.bit << " vertex " << v;
            // Without the stitch the finer edge has the midpoints the coarser one lacks.
            std::set<u32> plain = EdgeVertices(t, indices, l * 16, s.axis, s.fine);
            EXPECT_GT(plain.size(), coarse.size());
        }
}

void SetLevel(CTerrain& t, u32 leaf, u32 level)
{
    // Bit 0 is the visible flag and is kept; the level sits in the bits above it. Level 3 on a
    // visible leaf gives 7.
    t.leaves[leaf].flags = (t.leaves[leaf].flags & 1) | (level << 1);
}

TEST(TerrainLod, StitchMasksComeFromCoarserNeighboursInsideTheGrid)
{
    CTerrain t;
    MakeTerrain(t, 257, {2000, 2000, 200}, Flat);
    for (u32 i = 0; i < t.leaves.Size(); i++)
        SetLevel(t, i, 1);
    SetLevel(t, 15, 3);  // end of row 0: leaf 16 (column 0 of row 1) must not see it as its left neighbour
    EXPECT_EQ(t.StitchMask(16), 0u);
    // Leaf 14 has leaf 15 on its right, hence bit 4, and leaf 31 has it on the low y side, hence
    // bit 2.
    EXPECT_EQ(t.StitchMask(14), 4u);
    EXPECT_EQ(t.StitchMask(31), 2u);
    // Leaf 40 is row 2, column 8. Its four neighbours are 39 and 41 in the row, 24 a row before
    // and 56 a row after, and each must set only the bit of the side facing it.
    SetLevel(t, 40, 2);
    EXPECT_EQ(t.StitchMask(41), 1u);
    EXPECT_EQ(t.StitchMask(39), 4u);
    EXPECT_EQ(t.StitchMask(24), 8u);
    EXPECT_EQ(t.StitchMask(56), 2u);
    EXPECT_EQ(t.StitchMask(40), 0u);  // finer or equal neighbours change nothing
    SetLevel(t, 0, 4);
    EXPECT_EQ(t.StitchMask(0), 0u);
}

TEST(TerrainLod, CullMatchesABoxTestOfEveryLeafAndLevelsFollowDistance)
{
    CTerrain t;
    MakeTerrain(t, 257, {2000, 2000, 200}, Hills);
    ASSERT_NE(t.root, nullptr);
    // The camera is a global that the culling and Cam_BuildFrustum work from, so it is put back at
    // the end for the tests that follow.
    SCameraState saved = g_Camera;
    MathRandom random;
    for (int n = 0; n < 60; n++)
    {
        Vec3 eye = {random.Uniform(-2500, 2500), random.Uniform(-2500, 2500), random.Uniform(50, 600)};
        Vec3 target = {random.Uniform(-2000, 2000), random.Uniform(-2000, 2000), 0};
        g_Camera = {eye, target, {0, 0, 1}, random.Uniform(20, 90), 16.0f / 9, 1, random.Uniform(500, 5000)};
        bool any = t.PrepareDraw(false);
        Plane planes[6];
        Cam_BuildFrustum(planes);
        bool anyExpected = false;
        for (u32 i = 0; i < t.leaves.Size(); i++)
        {
            const AABB& b = t.leaves[i].box;
            bool inside = true;
            for (const Plane& p : planes)
            {
                // The planes face outwards, so a point is inside where n * p - d <= 0. The corner
                // picked is the one furthest against the normal; if even that lies in front of the
                // plane, the whole box is outside. A box that straddles a plane counts as inside.
                Vec3 c = {p.n.x >= 0 ? b.min.x : b.max.x, p.n.y >= 0 ? b.min.y : b.max.y,
                          p.n.z >= 0 ? b.min.z : b.max.z};
                inside = inside && p.n.x * c.x + p.n.y * c.y + p.n.z * c.z - p.d <= 0;
            }
            ASSERT_EQ(t.leaves[i].flags & 1, inside ? 1u : 0u) << n << " leaf " << i;
            anyExpected |= inside;
            if (inside)
            {
                float d = AABB_DistanceVector(eye, b).Length();
                // Distance is measured to the nearest point of the box, then cut to quarters of
                // the far distance. With Far = 2000, a leaf 1200 away has 2.4 and so level 2; one
                // at 2600 has 5.2 and is held at 5.
                EXPECT_EQ(t.LeafLevel(i), std::min((u32)(d / g_Camera.Far * 4), 5u)) << n << " leaf " << i;
            }
        }
        EXPECT_EQ(any, anyExpected);
    }
    // A leaf holding the eye has level 0.
    u32 under = 8 * 16 + 8;
    // The last random camera may have culled this leaf, so it is marked visible before its level
    // is asked for.
    t.leaves[under].flags |= 1;
    t.UpdateLod({10, 10, 100}, 10);
    EXPECT_EQ(t.LeafLevel(under), 0u);
    g_Camera = saved;
}

// Heights of the whole grid, for before/after comparisons.
std::vector<float> Heights(const CTerrain& t)
{
    return std::vector<float>(t.heights.data, t.heights.data + t.heights.Size());
}

TEST(TerrainBrush, ThePartsCases)
{
    CTerrain t;
    MakeTerrain(t, 33, {100, 100, 10}, Flat);
    std::vector<float> flat = Heights(t);

    // The box ends at 100, so 500 is outside even with the radius of 20. The values of 1e30 are
    // far beyond what an integer sample index can hold.
    t.BrushRaiseLower({500, 0, 5}, 20, 1, 1, 0);
    t.BrushFlatten({-500, 40, 5}, 20, 1, 1, 0);
    t.BrushFlatten({1e30f, -1e30f, 5}, 20, 1, 1, 0);
    EXPECT_EQ(Heights(t), flat) << "a point outside reaches nothing";

    // The ground is at 5 and the point 25 above it, with a radius of 20.
    t.BrushRaiseLower({0, 0, 5 + 25}, 20, 1, 1, 1);
    t.BrushFlatten({0, 0, 5 + 25}, 20, 1, 1, 1);
    EXPECT_EQ(Heights(t), flat) << "more than a radius above the ground";

    // Curve 0: the full strength wherever d < 1; clamped to 1.
    t.BrushRaiseLower({0, 0, 5}, 20, 0, 2, 0);
    u32 raised = 0;
    for (u32 k = 0; k < t.heights.Size(); k++)
        if (t.heights[k] != 0.5f)
        {
            // Strength is in world units and samples are fractions of the height extent: 0.5 + 2 /
            // 10 = 0.7.
            EXPECT_FLOAT_EQ(t.heights[k], 0.7f) << k;
            raised++;
        }
    EXPECT_GT(raised, 0u);
    t.BrushRaiseLower({0, 0, 5}, 20, 0, 100, 0);
    t.BrushRaiseLower({0, 0, 5}, 5, 1, -200, 0);
    for (u32 k = 0; k < t.heights.Size(); k++)
    {
        EXPECT_GE(t.heights[k], 0.0f);
        EXPECT_LE(t.heights[k], 1.0f);
    }
    // The strong raise filled this sample to 1, and the narrow lowering of 200 units, 20 times the
    // height extent, takes it down past the clamp at 0.
    EXPECT_EQ(t.heights[16 * 33 + 16], 0.0f);

    // Flatten with strength 1: the weight-1 sample becomes the weighted mean of the range.
    CTerrain h;
    MakeTerrain(h, 33, {100, 100, 10}, Hills);
    std::vector<float> before = Heights(h);
    Vec3 at = h.GetVertexPos(16, 16);
    // The radius of 20 in samples is 33 * 20 / (2 * 100) = 3.3. The loops below then cover samples
    // 12 to 19, from floor(12.7) up to but without ceil(19.3).
    float cx = 16, cy = 16, r = 33 * 20 / 100.0f * 0.5f, sumW = 0, sumWH = 0;
    for (u32 y = (u32)floorf(cy - r); y < (u32)ceilf(cy + r); y++)
        for (u32 x = (u32)floorf(cx - r); x < (u32)ceilf(cx + r); x++)
        {
            // Curve is the exponent of the falloff. The clamp at 0 keeps the square's corners,
            // where d exceeds 1, from getting a positive weight out of a squared negative.
            float d = hypotf(x - cx, y - cy) / r, w = powf(fmaxf(1 - d, 0), 2);
            sumW += w;
            sumWH += w * before[y * 33 + x];
        }
    h.BrushFlatten(at, 20, 2, 1, 0);
    EXPECT_NEAR(h.heights[16 * 33 + 16], sumWH / sumW, 1e-5f);

    // Curve 0 flatten weighs the whole square range alike: every sample of it lands on the mean.
    CTerrain s;
    MakeTerrain(s, 33, {100, 100, 10}, Hills);
    s.BrushFlatten(s.GetVertexPos(10, 10), 10, 0, 1, 0);
    // The radius is 1.65 samples here, so the range is 8 to 11 and these are its corners. They lie
    // beyond the radius, but the clamped falloff to the power 0 is still 1.
    EXPECT_NEAR(s.heights[8 * 33 + 8], s.heights[11 * 33 + 11], 1e-5f);
    EXPECT_NEAR(s.heights[8 * 33 + 11], s.heights[11 * 33 + 8], 1e-5f);
}

TEST(TerrainBrush, FlattenOvershootStaysWithinTheHeightmapsRange)
{
    // The editor's strength reaches -100 and +100: a blend that far past the mean stays in 0..1.
    for (float strength : {-100.0f, 100.0f})
    {
        SCOPED_TRACE(strength);
        CTerrain t;
        MakeTerrain(t, 33, {100, 100, 10}, Hills);
        for (int i = 0; i < 50; i++)
            t.BrushFlatten(t.GetVertexPos(16, 16), 30, 1, strength, 0);
        float lo = 1, hi = 0;
        for (u32 k = 0; k < t.heights.Size(); k++)
        {
            lo = std::min(lo, t.heights[k]);
            hi = std::max(hi, t.heights[k]);
        }
        EXPECT_GE(lo, 0.0f);
        EXPECT_LE(hi, 1.0f);
        EXPECT_TRUE(lo == 0.0f || hi == 1.0f) << "the overshoot reached an end of the range";
    }
}

TEST(TerrainBrush, LastRowAndColumnAreNeverTouched)
{
    CTerrain t;
    MakeTerrain(t, 33, {100, 100, 10}, Hills);
    std::vector<float> before = Heights(t);
    for (Vec3 at : {Vec3{100, 0, 5}, Vec3{0, 100, 5}, Vec3{100, 100, 5}, Vec3{96, 96, 5}})
    {
        t.BrushRaiseLower(at, 30, 1, 3, 0);
        t.BrushFlatten(at, 30, 1, 0.7f, 0);
    }
    // One loop for both borders: k runs down the last column, then along the last row.
    for (u32 k = 0; k < 33; k++)
    {
        EXPECT_EQ(t.heights[k * 33 + 32], before[k * 33 + 32]) << k;
        EXPECT_EQ(t.heights[32 * 33 + k], before[32 * 33 + k]) << k;
    }
    // Shows that the brushes did change samples further in, so the untouched border means
    // something.
    EXPECT_NE(Heights(t), before);
}

// Writes a side x height grey PNG of red value 100.
void WritePng(const char* path, int w, int h)
{
    // The comma expression in a static initializer runs ilInit once, at the first call, however
    // many images are written.
    static bool started = (ilInit(), true);
    (void)started;
    std::vector<u8> rgba((size_t)w * h * 4, 100);
    ILuint image;
    ilGenImages(1, &image);
    ilBindImage(image);
    ilTexImage(w, h, 1, 4, IL_RGBA, IL_UNSIGNED_BYTE, rgba.data());
    // DevIL refuses by default to save over an existing file.
    ilEnable(IL_FILE_OVERWRITE);
    ASSERT_TRUE(ilSave(IL_PNG, path));
    ilDeleteImages(1, &image);
}

void ExpectEmpty(CTerrain& t)
{
    EXPECT_EQ(t.heights.Size(), 0u);
    EXPECT_EQ(t.leaves.Size(), 0u);
    EXPECT_EQ(t.root, nullptr);
    EXPECT_EQ(t.body, nullptr);
    EXPECT_EQ(t.Width, 0u);
    // The handles are unsigned and each should be 0, so one sum covers them all.
    EXPECT_EQ(t.DetailMap + t.DetailMapN + t.DetailMap2 + t.DetailMap2N + t.NormalMap + t.VertexBuffer, 0u);
    // Every later call is harmless.
    EXPECT_EQ(t.GetHeight(0, 0), 0.0f);
    // An empty terrain answers like a miss, -1.
    EXPECT_EQ(t.RayCast({{0, 0, 100}, {0, 0, -1}}, 1000), -1);
    t.BrushRaiseLower({0, 0, 0}, 100, 1, 10, 0);
    t.BrushFlatten({0, 0, 0}, 100, 1, 1, 1);
    t.DrawBrushFootprint({0, 0, 0}, 100, 1, 0);
    EXPECT_FALSE(t.PrepareDraw(false));
    EXPECT_FALSE(t.PrepareDraw(true));
    t.UpdateLod({0, 0, 0}, 100);
    t.DrawLeaves();
    t.Draw();
    t.BuildVertexBuffer();
    t.RebuildSpatial();
    t.Unload();
}

struct SBadFile
{
    const char* name;
    const char* text;     // the description file, or null for none
    const char* message;  // the start of the line printed
};

class TerrainDescription : public ::testing::TestWithParam<SBadFile>
{
protected:
    // A member of the fixture, so each bad file gets its own folder, made before the test body and
    // removed after it.
    STempFolder folder;
};

TEST_P(TerrainDescription, LeavesTheTerrainEmptyWithOneLine)
{
    // Only this image has a usable size: 33 - 1 = 32 divides into 16 parts. The second is not
    // square, and the third is square but 49 does not divide so.
    WritePng("Square.png", 33, 33);
    WritePng("Wide.png", 33, 17);
    WritePng("Fifty.png", 50, 50);
    if (GetParam().text)
        TestFolder_WriteFile("T.trn", GetParam().text);
    CTerrain t;
    testing::internal::CaptureStdout();
    t.Load("T.trn");
    std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 can only match at the start, which makes this a "starts with" test.
    // The line count after it catches a second message following the expected one.
    EXPECT_EQ(out.rfind(GetParam().message, 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    ExpectEmpty(t);
}

// Longer than a path word may be. The description still has five words, yet it must be refused
// like one with too few.
const std::string kLong(300, 'a');
// Has to stay defined before kBadFiles and outlive it: the table holds the pointer from c_str, and
// objects in one source file are initialized from top to bottom.
const std::string kLongFile = "Square.png " + kLong + " b c d\n";

const SBadFile kBadFiles[] = {
    {"MissingFile", nullptr, "Terrain \"T.trn\" cannot be opened"},
    {"MissingHeightmap", "Gone.png a b c d\n", "Texture \"Gone.png\" loading failed.."},
    {"LongWord", kLongFile.c_str(), "Terrain \"T.trn\" needs five paths"},
    {"FourWords", "Square.png a b c\n", "Terrain \"T.trn\" needs five paths"},
    {"NotSquare", "Wide.png a b c d\n", "Terrain \"T.trn\": heightmap \"Wide.png\" is 33 x 17"},
    {"FiftyByFifty", "Fifty.png a b c d\n", "Terrain \"T.trn\": heightmap \"Fifty.png\" is 50 x 50"},
};

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Terrain, TerrainDescription, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<SBadFile>& info) { return info.param.name; });

TEST(TerrainExtents, SizesThatAreNotFiniteOrNotPositiveLeaveTheTerrainEmpty)
{
    STempFolder folder;
    WritePng("Square.png", 33, 33);
    TestFolder_WriteFile("T.trn", "Square.png a b c d\n");
    const float inf = INFINITY, nan = NAN;
    struct Case { Vec3 extents; const char* line; };
    const Case cases[] = {
        {{nan, 2000, 200}, "Terrain \"T.trn\": size nan x 2000 x 200 is not within 0 to 1e+06\n"},
        {{2000, inf, 200}, "Terrain \"T.trn\": size 2000 x inf x 200 is not within 0 to 1e+06\n"},
        {{3.4028235e38f, 2000, 200}, "Terrain \"T.trn\": size 3.40282e+38 x 2000 x 200 is not within 0 to 1e+06\n"},
        {{0, 2000, 200}, "Terrain \"T.trn\": size 0 x 2000 x 200 is not within 0 to 1e+06\n"},
        {{2000, -1, 200}, "Terrain \"T.trn\": size 2000 x -1 x 200 is not within 0 to 1e+06\n"},
        {{2000, 2000, -inf}, "Terrain \"T.trn\": size 2000 x 2000 x -inf is not within 0 to 1e+06\n"},
        {{2000, 2000, 1.5e6f}, "Terrain \"T.trn\": size 2000 x 2000 x 1.5e+06 is not within 0 to 1e+06\n"},
    };
    for (const Case& c : cases)
    {
        CTerrain t;
        t.extents = c.extents;
        testing::internal::CaptureStdout();
        t.Load("T.trn");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        ExpectEmpty(t);
    }
    EXPECT_TRUE(Terrain_GoodExtents({1e6f, 1e6f, 0}));
    EXPECT_TRUE(Terrain_GoodExtents({0.5f, 0.5f, 1e6f}));
}

}  // namespace
