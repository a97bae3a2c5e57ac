/*
 * Checks the vertices written by the Draw_ builders against positions, texture coordinates and
 * colours worked out by hand. The quad, sphere and box-line tests call a builder and read back its
 * array; the oriented box is compared corner by corner with a plain box turned in the test. The
 * billboard tests also depend on the global g_Camera, so their fixture saves it, sets a known view
 * and puts the old one back. Computed corners go through ExpectPoint, which allows for rounding,
 * while values passed straight through are compared exactly.
 */
#include "render/Camera.h"
#include "render/Draw2D.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

// The label tells the calls apart, since a failure is reported at the lines in here and not at the
// caller's. The checks are non-fatal, so a wrong point shows its bad axes together.
void ExpectPoint(float x, float y, float z, const Vec3& want, const char* what)
{
    EXPECT_NEAR(x, want.x, 1e-5f) << what;
    EXPECT_NEAR(y, want.y, 1e-5f) << what;
    EXPECT_NEAR(z, want.z, 1e-5f) << what;
}

TEST(Draw2D, QuadsRunInFanOrderWithVOneAtY0)
{
    STexVertex t[4];
    Draw_BuildTexturedQuad(t, 0, 1024, 0, 576, 0.5f);
    // Columns are x, y, z, u, v. The v column falls from 1 to 0 as y rises from 0 to 576.
    const float want[4][5] = {{0, 0, 0.5f, 0, 1}, {1024, 0, 0.5f, 1, 1}, {1024, 576, 0.5f, 1, 0}, {0, 576, 0.5f, 0, 0}};
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(t[i].x, want[i][0]);
        EXPECT_EQ(t[i].y, want[i][1]);
        EXPECT_EQ(t[i].z, want[i][2]);
        EXPECT_EQ(t[i].u, want[i][3]);
        EXPECT_EQ(t[i].v, want[i][4]);
    }
    SColorVertex s[4];
    Draw_BuildShadeQuad(s, 824, 1024, 100, 120, 1);
    // Reads the colour in memory order: the 0x4F must be the fourth byte, which on a little-endian
    // machine is the word 0x4F000000.
    const u8* bytes = (const u8*)&s[2].colour;
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 0x4F);
    EXPECT_EQ(s[2].x, 1024);
    EXPECT_EQ(s[2].y, 120);
}

TEST(Draw2D, SphereRunsFromBottomPoleToTop)
{
    u32 count = 0;
    // The array comes from new[] and belongs to the caller; count is an output.
    STexVertex* sphere = Draw_GenSphere(100, count);
    ASSERT_EQ(count, (u32)DRAW_SPHERE_VERTICES);
    EXPECT_NEAR(sphere[0].z, -100, 1e-3f);
    EXPECT_EQ(sphere[0].v, 0.0f);
    // The last cell's second triangle starts at P(16, 16): the top pole, v = 1, u = 1.
    EXPECT_NEAR(sphere[count - 3].z, 100, 1e-3f);
    EXPECT_EQ(sphere[count - 3].v, 1.0f);
    EXPECT_EQ(sphere[count - 3].u, 1.0f);
    for (u32 i = 0; i < count; i++)
        ASSERT_NEAR(std::sqrt(sphere[i].x * sphere[i].x + sphere[i].y * sphere[i].y + sphere[i].z * sphere[i].z),
                    100, 1e-3f)
            << i;
    // Cell (0, 1): P(0,1), P(0,2), P(1,2) then P(1,2), P(1,1), P(0,1).
    EXPECT_FLOAT_EQ(sphere[6].u, 0.0625f);
    // Six vertices make a cell, so cell (0, 1) starts at vertex 6. One step of the 16 by 16 grid
    // is 1/16 = 0.0625, and P(0, 2) has u = 2/16 = 0.125.
    EXPECT_FLOAT_EQ(sphere[7].u, 0.125f);
    EXPECT_FLOAT_EQ(sphere[8].v, 0.0625f);
    EXPECT_FLOAT_EQ(sphere[10].u, 0.0625f);
    delete[] sphere;
}

TEST(Draw2D, BoxLinesEdgeOrder)
{
    // The three ranges share no value, so a swapped axis cannot pass for the right one.
    AABB box = {{0, 10, 20}, {1, 11, 21}};
    SColorVertex v[DRAW_BOX_LINE_VERTICES];
    Draw_BuildBoxLines(v, box, 0xFF00FF00u);
    // x edges at (y, z) = (min, min), (min, max), (max, max), (max, min)
    ExpectPoint(v[0].x, v[0].y, v[0].z, {0, 10, 20}, "x0 from");
    ExpectPoint(v[1].x, v[1].y, v[1].z, {1, 10, 20}, "x0 to");
    ExpectPoint(v[2].x, v[2].y, v[2].z, {0, 10, 21}, "x1");
    ExpectPoint(v[4].x, v[4].y, v[4].z, {0, 11, 21}, "x2");
    ExpectPoint(v[6].x, v[6].y, v[6].z, {0, 11, 20}, "x3");
    // y edges at (x, z) = (min, min), (max, min), (max, max), (min, max)
    ExpectPoint(v[9].x, v[9].y, v[9].z, {0, 11, 20}, "y0 to");
    ExpectPoint(v[10].x, v[10].y, v[10].z, {1, 10, 20}, "y1");
    ExpectPoint(v[12].x, v[12].y, v[12].z, {1, 10, 21}, "y2");
    ExpectPoint(v[14].x, v[14].y, v[14].z, {0, 10, 21}, "y3");
    // z edges at (x, y) = (min, min), (max, min), (max, max), (min, max)
    ExpectPoint(v[17].x, v[17].y, v[17].z, {0, 10, 21}, "z0 to");
    ExpectPoint(v[18].x, v[18].y, v[18].z, {1, 10, 20}, "z1");
    ExpectPoint(v[20].x, v[20].y, v[20].z, {1, 11, 20}, "z2");
    ExpectPoint(v[22].x, v[22].y, v[22].z, {0, 11, 20}, "z3");
    for (const SColorVertex& p : v)
        EXPECT_EQ(p.colour, 0xFF00FF00u);
    // The sides are 1 long and an edge changes one coordinate, so the differences add up to 1; an
    // edge running from max to min would give -1.
    for (int i = 0; i < DRAW_BOX_LINE_VERTICES; i += 2)
        EXPECT_EQ((v[i + 1].x - v[i].x) + (v[i + 1].y - v[i].y) + (v[i + 1].z - v[i].z), 1.0f) << i;
}

// Quaternion matrices turn by the inverse of the quaternion's rotation.
Vec3 QuarterAboutZ(const Vec3& v) { return {v.y, -v.x, v.z}; }   // +X to -Y
Vec3 QuarterAboutX(const Vec3& v) { return {v.x, v.z, -v.y}; }   // +Y to -Z
// A half turn is its own inverse, so this case holds whichever way the matrix turns.
Vec3 HalfAboutY(const Vec3& v) { return {-v.x, v.y, -v.z}; }

TEST(Draw2D, OrientedBoxTurnsAboutItsCentre)
{
    // Sine and cosine of 45 degrees, half the angle of a quarter turn, as a quaternion stores it.
    const float h = 0.70710678f;
    struct Case
    {
        Quat q;
        Vec3 (*turn)(const Vec3&);
        Vec3 first;  // the turned minimum corner
    };
    // First case: the minimum corner (0, 0, 0) lies (-1, -2, -3) from the centre, QuarterAboutZ
    // makes that (-2, 1, -3), and adding the centre (1, 2, 3) gives (-1, 3, 0).
    const Case cases[] = {
        {{0, 0, h, h}, QuarterAboutZ, {-1, 3, 0}},
        {{h, 0, 0, h}, QuarterAboutX, {0, -1, 5}},
        {{0, 1, 0, 0}, HalfAboutY, {2, 0, 6}},
    };
    AABB box = {{0, 0, 0}, {2, 4, 6}};
    const Vec3 centre = {1, 2, 3};
    SColorVertex plain[DRAW_BOX_LINE_VERTICES], turned[DRAW_BOX_LINE_VERTICES];
    Draw_BuildBoxLines(plain, box, 1);
    for (const Case& c : cases)
    {
        Draw_BuildOrientedBoxLines(turned, box, c.q, 5);
        ExpectPoint(turned[0].x, turned[0].y, turned[0].z, c.first, "minimum corner");
        for (int i = 0; i < DRAW_BOX_LINE_VERTICES; i++)
        {
            // Both builders must list their vertices in the same order, because turned[i] is
            // matched with plain[i].
            Vec3 want = centre + c.turn(Vec3{plain[i].x, plain[i].y, plain[i].z} - centre);
            ExpectPoint(turned[i].x, turned[i].y, turned[i].z, want, "turned corner");
            EXPECT_EQ(turned[i].colour, 5u);
        }
    }
}

// Sets up a fixed view in the global camera and restores the previous one, so that other tests in
// the program are unaffected.
class Draw2DBillboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = g_Camera;
        g_Camera.Position = {0, 0, 0};
        // The view distance 5 and the up length 3 are not 1, so corners at the exact sizes below
        // show that neither length scales the square.
        g_Camera.Target = {0, 5, 0};
        g_Camera.Up = {0, 0, 3};
    }
    void TearDown() override { g_Camera = saved; }
    SCameraState saved;
};

// Looking along +y with +z up: right is +x, up is +z.
TEST_F(Draw2DBillboard, SquareFacesTheCamera)
{
    GFontVertex v[4];
    Draw_BuildBillboard(v, {0, 10, 0}, 1, 0, 2);
    // Seen from the camera: top left, top right, bottom right, bottom left. The argument 1 comes
    // out as the half extent along up, the 2 as the one along right.
    const Vec3 want[4] = {{-2, 10, 1}, {2, 10, 1}, {2, 10, -1}, {-2, 10, -1}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; i++)
    {
        ExpectPoint(v[i].x, v[i].y, v[i].z, want[i], "corner");
        EXPECT_EQ(v[i].u, uv[i][0]);
        EXPECT_EQ(v[i].v, uv[i][1]);
        EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
    }
}

TEST_F(Draw2DBillboard, QuarterTurnMovesEachCornerOn)
{
    SSpriteVertex a[4], b[4];
    Draw_BuildBillboardEx({0, 10, 0}, 1, 0, a, 3, {0, 0, 1}, 0.1f, 0.2f, 0.3f, 0.4f);
    Draw_BuildBillboardEx({0, 10, 0}, 1, 1.5707964f, b, 3, {0, 0, 1}, 0.1f, 0.2f, 0.3f, 0.4f);
    ExpectPoint(a[0].x, a[0].y, a[0].z, {-1, 10, 1}, "angle 0");
    // After 90 degrees a corner of the square stands where the next one stood; the modulo pairs
    // b[3] with a[0].
    for (int i = 0; i < 4; i++)
        ExpectPoint(b[i].x, b[i].y, b[i].z, {a[(i + 1) % 4].x, a[(i + 1) % 4].y, a[(i + 1) % 4].z}, "turned");
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(a[i].u, uv[i][0]);
        EXPECT_EQ(a[i].v, uv[i][1]);
        EXPECT_EQ(a[i].w, 3.0f);
        EXPECT_EQ(a[i].a, 0.4f);
    }
}

}  // namespace
