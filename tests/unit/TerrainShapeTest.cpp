// The terrain's collision shape: grid vertices, quantizing, bounding boxes and
// the triangles offered for a box.
#include "world/TerrainShape.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{

void ExpectVec(const btVector3& v, float x, float y, float z, float eps = 1e-4f)
{
    EXPECT_NEAR(v.x(), x, eps);
    EXPECT_NEAR(v.y(), y, eps);
    EXPECT_NEAR(v.z(), z, eps);
}

struct STriangle
{
    btVector3 v[3];
    int part;
    int index;
};

struct CollectTriangles : btTriangleCallback
{
    std::vector<STriangle> triangles;
    void processTriangle(btVector3* triangle, int partId, int triangleIndex) override
    {
        triangles.push_back({{triangle[0], triangle[1], triangle[2]}, partId, triangleIndex});
    }
};

// A 5 x 4 grid with extents (10, 8, 2): spacing (4, 4, 1); heights rise with x and y.
class TerrainShape : public ::testing::Test
{
protected:
    TerrainShape() : heights(Heights()), shape(5, 4, heights.data(), btVector3(10, 8, 2)) {}
    static std::vector<float> Heights()
    {
        std::vector<float> h(5 * 4);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 5; x++)
                h[y * 5 + x] = 0.05f * x + 0.2f * y;
        return h;
    }
    std::vector<STriangle> Offered(const btVector3& lo, const btVector3& hi)
    {
        CollectTriangles collect;
        shape.processAllTriangles(&collect, lo, hi);
        return collect.triangles;
    }

    std::vector<float> heights;
    btCustomHeightfieldTerrainShape shape;
};

}  // namespace

TEST(TerrainShapeGrid, ScalingAndFirstVertexOfA257Grid)
{
    std::vector<float> heights(257 * 257, 0.0f);
    heights[0] = 0.75f;
    btCustomHeightfieldTerrainShape shape(257, 257, heights.data(), btVector3(40, 40, 4));
    ExpectVec(shape.getLocalScaling(), 0.311284f, 0.311284f, 1, 1e-6f);
    btVector3 v;
    shape.getVertex(0, 0, v);
    ExpectVec(v, -40, -40, 3);
    EXPECT_EQ(shape.getShapeType(), 24);
    EXPECT_STREQ(shape.getName(), "C_HEIGHTFIELD");
    EXPECT_TRUE(shape.isConcave());
}

TEST_F(TerrainShape, VerticesFollowTheGridAndReadTheSamplesInPlace)
{
    btVector3 v;
    shape.getVertex(4, 3, v);
    ExpectVec(v, 6, 4, 2 * (0.2f + 0.6f));
    EXPECT_FLOAT_EQ(shape.getRawHeightFieldValue(2, 1), 0.3f);
    heights[1 * 5 + 2] = 0.9f;
    EXPECT_FLOAT_EQ(shape.getRawHeightFieldValue(2, 1), 0.9f);
    shape.getVertex(2, 1, v);
    ExpectVec(v, -2, -4, 1.8f);
}

TEST_F(TerrainShape, ScalingIsFixedAndInertiaIsZero)
{
    shape.setLocalScaling(btVector3(3, 3, 3));
    ExpectVec(shape.getLocalScaling(), 4, 4, 1, 0);
    btVector3 inertia(1, 2, 3);
    shape.calculateLocalInertia(1000, inertia);
    ExpectVec(inertia, 0, 0, 0, 0);
}

TEST_F(TerrainShape, QuantizeClampsToTheGridAndRoundsHalfUp)
{
    struct
    {
        btVector3 point;
        int x, y, z;
    } cases[] = {
        {btVector3(1.5f, 0.49f, 0.5f), 2, 0, 1},  {btVector3(-3, -0.4f, -2), 0, 0, 0},
        {btVector3(3.6f, 2.5f, 0.2f), 4, 3, 0},   {btVector3(99, 99, 99), 4, 3, 1},
        {btVector3(2.49f, 1.51f, 0.99f), 2, 2, 1},
    };
    for (const auto& c : cases)
    {
        int q[3];
        shape.quantizeWithClamp(q, c.point);
        EXPECT_EQ(q[0], c.x);
        EXPECT_EQ(q[1], c.y);
        EXPECT_EQ(q[2], c.z);
    }
}

TEST_F(TerrainShape, BoundingBoxAddsTheHalfHeightWithoutTurningIt)
{
    float m = shape.getMargin();
    btTransform t(btQuaternion::getIdentity(), btVector3(1, 2, 3));
    btVector3 lo, hi;
    shape.getAabb(t, lo, hi);
    ExpectVec(lo, 1 - 10 - m, 2 - 8 - m, 3 - m);
    ExpectVec(hi, 1 + 10 + m, 2 + 8 + m, 3 + 2 + m);
    EXPECT_EQ(lo.w(), 0.0f);
    EXPECT_EQ(hi.w(), 0.0f);

    // A quarter turn about Z swaps the x and y half extents; the offset stays on +Z.
    t.setRotation(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI));
    shape.getAabb(t, lo, hi);
    ExpectVec(lo, 1 - 8 - m, 2 - 10 - m, 3 - m);
    ExpectVec(hi, 1 + 8 + m, 2 + 10 + m, 3 + 2 + m);
}

TEST_F(TerrainShape, AWholeBoxOffersEveryCellInRowOrder)
{
    std::vector<STriangle> t = Offered(btVector3(-100, -100, -100), btVector3(100, 100, 100));
    ASSERT_EQ(t.size(), 2u * 4 * 3);
    // Row y outer, column x inner; part is the column, index the row.
    EXPECT_EQ(t[0].part, 0);
    EXPECT_EQ(t[0].index, 0);
    EXPECT_EQ(t[2].part, 1);
    EXPECT_EQ(t[8].part, 0);
    EXPECT_EQ(t[8].index, 1);
    // The drawn fans split the cells along alternating diagonals. Cell (1, 1), x + y even:
    // (x, y+1), (x, y), (x+1, y+1), then (x+1, y), (x+1, y+1), (x, y). Cell (1, 2), x + y odd:
    // (x, y+1), (x, y), (x+1, y), then (x+1, y), (x+1, y+1), (x, y+1).
    const struct { int x, y, corners[6][2]; } cells[] = {
        {1, 1, {{1, 2}, {1, 1}, {2, 2}, {2, 1}, {2, 2}, {1, 1}}},
        {1, 2, {{1, 3}, {1, 2}, {2, 2}, {2, 2}, {2, 3}, {1, 3}}},
    };
    for (const auto& c : cells)
    {
        const STriangle* cell = &t[2 * (c.y * 4 + c.x)];
        ASSERT_EQ(cell[0].part, c.x);
        ASSERT_EQ(cell[0].index, c.y);
        for (int i = 0; i < 6; i++)
        {
            btVector3 expected;
            shape.getVertex(c.corners[i][0], c.corners[i][1], expected);
            ExpectVec(cell[i / 3].v[i % 3], expected.x(), expected.y(), expected.z(), 0);
        }
    }
}

TEST_F(TerrainShape, BoxesOutsideOfferOnlyTheCellsTheWideningReaches)
{
    // Beyond +X: the last column of cells, every row.
    std::vector<STriangle> t = Offered(btVector3(50, -100, 0), btVector3(60, 100, 1));
    ASSERT_EQ(t.size(), 2u * 3);
    for (const STriangle& tri : t)
        EXPECT_EQ(tri.part, 3);
    // Beyond +X and +Y: the corner cell only.
    t = Offered(btVector3(50, 50, 0), btVector3(60, 60, 1));
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].part, 3);
    EXPECT_EQ(t[0].index, 2);
    // Below -X and -Y: the first cell.
    t = Offered(btVector3(-60, -60, 0), btVector3(-50, -50, 1));
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].part, 0);
    EXPECT_EQ(t[0].index, 0);
}

TEST_F(TerrainShape, HeightsDoNotNarrowTheCells)
{
    // A point box at grid (2, 1) far above the terrain still gets its widened cells.
    std::vector<STriangle> t = Offered(btVector3(-2, -4, 50), btVector3(-2, -4, 50));
    EXPECT_EQ(t.size(), 2u * 2 * 2);
}

namespace
{

// A 5 x 5 grid with extents (10, 10, 2), spacing 4, flat at height 0 but for
// column 2 at height 1: a ridge along x = 2 and a hollow along x = 1 and x = 3.
class TerrainEdges : public ::testing::Test
{
protected:
    TerrainEdges() : heights(25, 0.0f), shape(5, 5, heights.data(), btVector3(10, 10, 2))
    {
        for (int y = 0; y < 5; y++)
            heights[y * 5 + 2] = 0.5f;
    }
    // The cell's triangles as the shape offers them: with x + y even 0 is (x, y+1), (x, y),
    // (x+1, y+1) and 1 is (x+1, y), (x+1, y+1), (x, y); with x + y odd 0 is (x, y+1), (x, y),
    // (x+1, y) and 1 is (x+1, y), (x+1, y+1), (x, y+1).
    void Triangle(int x, int y, int which, btVector3* t)
    {
        const int corners[2][2][3][2] = {{{{0, 1}, {0, 0}, {1, 1}}, {{1, 0}, {1, 1}, {0, 0}}},
                                         {{{0, 1}, {0, 0}, {1, 0}}, {{1, 0}, {1, 1}, {0, 1}}}};
        int odd = (x + y) & 1;
        for (int i = 0; i < 3; i++)
            shape.getVertex(x + corners[odd][which][i][0], y + corners[odd][which][i][1], t[i]);
    }

    std::vector<float> heights;
    btCustomHeightfieldTerrainShape shape;
};

}  // namespace

TEST_F(TerrainEdges, ContactNormalsAtInnerEdgesTurnToTheSurfacesNormals)
{
    const float s = 1 / sqrtf(17.0f);  // faces rising or falling 1 in 4
    enum { kEdge, kCorner, kCentre };
    struct
    {
        const char* name;
        int x, y, which;  // the triangle
        int at, index;    // where on it: edge i (from corner i), corner i or the centre
        btVector3 normal, expected;
        bool turned;
    } cases[] = {
        {"flat diagonal, slanted", 0, 2, 0, kEdge, 1, btVector3(-0.3f, 0.3f, 0.9f), btVector3(0, 0, 1), true},
        {"flat diagonal, slanted along it", 0, 2, 0, kEdge, 1, btVector3(0.3f, 0.3f, 0.9f), btVector3(0, 0, 1), true},
        {"flat diagonal, lying in the plane", 0, 2, 0, kEdge, 1, btVector3(-0.7f, 0.7f, 0), btVector3(0, 0, 1), true},
        {"flat diagonal, from below", 0, 2, 0, kEdge, 1, btVector3(0, 0, -1), btVector3(0, 0, -1), false},
        {"inner corner", 0, 2, 0, kCorner, 2, btVector3(0.3f, 0.3f, 0.9f), btVector3(0, 0, 1), true},
        {"grid border", 0, 2, 0, kEdge, 0, btVector3(-0.5f, 0, 0.8f), btVector3(-0.5f, 0, 0.8f), false},
        {"inside the face", 0, 2, 0, kCentre, 0, btVector3(0.5f, 0, 0.8f), btVector3(0.5f, 0, 0.8f), false},
        {"ridge, within its fan", 1, 1, 1, kEdge, 0, btVector3(0, 0, 1), btVector3(0, 0, 1), false},
        {"ridge, beyond the far face", 1, 1, 1, kEdge, 0, btVector3(1, 0, 0.2f), btVector3(s, 0, 4 * s), true},
        {"ridge, behind its own face", 1, 1, 1, kEdge, 0, btVector3(-1, 0, 1), btVector3(-s, 0, 4 * s), true},
        {"ridge, slanted along it", 1, 1, 1, kEdge, 0, btVector3(0, 0.3f, 1), btVector3(0, 0, 1), true},
        {"hollow", 1, 1, 0, kEdge, 0, btVector3(0, 0, 1), btVector3(-s, 0, 4 * s), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        btVector3 t[3];
        Triangle(c.x, c.y, c.which, t);
        btVector3 point = (t[0] + t[1] + t[2]) / 3;
        if (c.at == kEdge)
            point = (t[c.index] + t[(c.index + 1) % 3]) / 2;
        else if (c.at == kCorner)
            point = t[c.index];
        btVector3 normal = c.normal;
        if (c.turned)
            normal.normalize();
        btVector3 expected = c.expected;
        if (c.turned)
            expected.normalize();
        EXPECT_EQ(shape.clampEdgeNormal(t, point, normal), c.turned);
        ExpectVec(normal, expected.x(), expected.y(), expected.z(), 1e-5f);
    }
}

TEST(TerrainEdgesAlternating, TheFaceAcrossACellSideIsTheOneItsCellIsSplitInto)
{
    // A 5 x 5 grid, spacing 4, flat but for a peak at sample (2, 2) of height 1. Cell (1, 1) is
    // split from (1, 1) to (2, 2), cell (2, 1) from (3, 1) to (2, 2): across the side x = 2
    // the face of (2, 1), (2, 2), (1, 1) is (2, 1), (2, 2), (3, 1), in the same plane, so a normal
    // leaning over that side turns back to the face's own. The face (2, 1), (2, 2), (3, 2) of
    // the other split would make the side a ridge that this normal lies within.
    std::vector<float> heights(25, 0.0f);
    heights[2 * 5 + 2] = 0.5f;
    btCustomHeightfieldTerrainShape shape(5, 5, heights.data(), btVector3(10, 10, 2));
    btVector3 t[3];
    shape.getVertex(2, 1, t[0]);
    shape.getVertex(2, 2, t[1]);
    shape.getVertex(1, 1, t[2]);
    btVector3 normal = btVector3(1, -1, 4).normalized();
    EXPECT_TRUE(shape.clampEdgeNormal(t, (t[0] + t[1]) / 2, normal));
    btVector3 face = btVector3(0, -1, 4).normalized();
    ExpectVec(normal, face.x(), face.y(), face.z(), 1e-5f);
}
