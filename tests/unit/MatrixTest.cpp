// 4 x 4 matrices: layout, products, rotations, inverse and projections.
#include "tests/unit/MathExpect.h"
#include <cmath>


// Checks the Mat4 functions against values worked out by hand and, with random input, against each
// other or a second formula. Elements sit at m[4 * column + row] and points are column vectors, so
// the right-hand factor of a product acts first. Tests that need random input make their own
// MathRandom, so their cases repeat from run to run. A tolerance of 0 marks results that must be
// exact.
static Mat4 RandomMatrix(MathRandom& rnd)
{
    Mat4 m;
    for (float& e : m.m)
        e = rnd.Uniform(-2, 2);
    return m;
}

TEST(Mat4, ColumnMajorWithTranslationInLastColumn)
{
    Mat4 t = Mat4_Translation({1, 2, 3});
    EXPECT_EQ(t.m[12], 1.0f);
    EXPECT_EQ(t.m[13], 2.0f);
    EXPECT_EQ(t.m[14], 3.0f);
    Vec4 p = Mat4_TransformVec4(t, {10, 20, 30, 1});
    EXPECT_TRUE(Vec4_NearlyEqual(p, {11, 22, 33, 1}));
    ExpectNear(Mat4_TransformDirection(t, {10, 20, 30}), {10, 20, 30});

    // a*b applies b first: scale then translate.
    Mat4 ts = Mat4_Multiply(t, Mat4_Scale({2, 2, 2}));
    // (1, 1, 1) doubles to (2, 2, 2), then moves by (1, 2, 3) to (3, 4, 5). The other order moves
    // first and doubles (2, 3, 4) to (4, 6, 8).
    ExpectNear(TransformPoint(ts, {1, 1, 1}), {3, 4, 5});
    Mat4 st = Mat4_Multiply(Mat4_Scale({2, 2, 2}), t);
    ExpectNear(TransformPoint(st, {1, 1, 1}), {4, 6, 8});
}

TEST(Mat4, FromQuatMapsXToMinusY)
{
    // Sine and cosine of 45 degrees, half the angle of a quarter turn about z.
    const float h = 0.7071068f;
    Mat4 m = Mat4_FromQuat({0, 0, h, h});
    ExpectNear(TransformPoint(m, {1, 0, 0}), {0, -1, 0});
    ExpectNear(Mat4_FromQuat({0, 0, 0, 1}), Mat4_Identity(), 0.0f);
}

TEST(Mat4, ComposeTRSScalesRotatesThenTranslates)
{
    MathRandom rnd;
    for (int i = 0; i < 20; i++)
    {
        // Scale components can be negative, so mirrored transforms are covered too.
        Vec3 pos = rnd.InCube(10), scale = rnd.InCube(3), v = rnd.InCube(5);
        Quat q = rnd.UnitQuat();
        Mat4 m = Mat4_ComposeTRS(pos, scale, q);
        Vec3 expect = pos + Quat_RotateVector(q, {v.x * scale.x, v.y * scale.y, v.z * scale.z});
        ExpectNear(TransformPoint(m, v), expect, 1e-4f);
    }
}

TEST(Mat4, RotationDirections)
{
    // RotationX turns by +angle; AxisAngle, like Mat4_FromQuat, by -angle.
    ExpectNear(TransformPoint(Mat4_RotationX(C_PI / 2), {0, 1, 0}), {0, 0, 1});
    ExpectNear(TransformPoint(Mat4_AxisAngle({0, 0, 1}, C_PI / 2), {1, 0, 0}), {0, -1, 0});
    // The axis has length 3, so this holds only if Mat4_AxisAngle normalizes it.
    ExpectNear(TransformPoint(Mat4_AxisAngle({3, 0, 0}, C_PI / 2), {0, 1, 0}), {0, 0, -1});

    MathRandom rnd;
    for (int i = 0; i < 50; i++)
    {
        Vec3 axis = rnd.InCube(4);
        float angle = rnd.Uniform(-C_PI, C_PI);
        Vec3 n = axis;
        n.Normalize();
        ExpectNear(Mat4_AxisAngle(axis, angle), Mat4_FromQuat(Quat_FromAxisAngle(n, angle)), 1e-5f);
    }
}

// The rotation about the axis dir x Z (perpendicular to both), by the angle
// between them: the shortest turn, so no twist about Z is added.
// Rodrigues with v = Z x dir, c = dir.z: R = I + [v] + [v]^2 / (1 + c).
static void ShortestTurnColumns(const Vec3& d, Vec3* x, Vec3* y)
{
    // Grows without bound as d.z nears -1 and divides by zero there, so callers must keep away
    // from straight down. For d = (1, 0, 0), k = 1 gives x = (0, 0, -1) and y = (0, 1, 0).
    float k = 1.0f / (1.0f + d.z);
    *x = {1 - d.x * d.x * k, -d.x * d.y * k, -d.x};
    *y = {-d.x * d.y * k, 1 - d.y * d.y * k, -d.y};
}

TEST(Mat4, RotateZToDirIsTheShortestTurn)
{
    struct Case
    {
        Vec3 dir, x, y;  // where +X and +Y go
    };
    // For -Z every axis perpendicular to Z gives an equally short turn, so the second row fixes
    // the choice: about X, which leaves +X in place.
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},  // half turn about X
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   // quarter turn about Y
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},   // quarter turn about -X
        {{0.6f, 0, -0.8f}, {-0.8f, 0, -0.6f}, {0, 1, 0}},
        {{0, 0.8f, 0.6f}, {1, 0, 0}, {0, 0.6f, -0.8f}},
    };
    for (const Case& c : cases)
    {
        Mat4 m = Mat4_RotateZToDir(c.dir);
        ExpectNear(TransformPoint(m, {1, 0, 0}), c.x);
        ExpectNear(TransformPoint(m, {0, 1, 0}), c.y);
        ExpectNear(TransformPoint(m, {0, 0, 1}), c.dir);
    }
    ExpectNear(Mat4_RotateZToDir({0, 0, 1}), Mat4_Identity(), 0.0f);

    MathRandom rnd;
    for (int i = 0; i < 50; i++)
    {
        Vec3 dir = rnd.UnitVector();
        if (dir.z < -0.9f)
            continue;  // 1 + c loses precision near the half turn
        Vec3 x, y;
        ShortestTurnColumns(dir, &x, &y);
        Mat4 m = Mat4_RotateZToDir(dir);
        ExpectNear(TransformPoint(m, {1, 0, 0}), x, 1e-5f);
        ExpectNear(TransformPoint(m, {0, 1, 0}), y, 1e-5f);
        ExpectNear(TransformPoint(m, {0, 0, 1}), dir, 1e-5f);
    }
}

TEST(Mat4, DeterminantFixedValuesAndProductRule)
{
    EXPECT_FLOAT_EQ(Mat4_Determinant(Mat4_Identity()), 1.0f);
    EXPECT_FLOAT_EQ(Mat4_Determinant(Mat4_Scale({2, 3, 4})), 24.0f);
    Mat4 swap = Mat4_Identity();
    swap.m[0] = swap.m[5] = 0;
    swap.m[1] = swap.m[4] = 1;
    EXPECT_FLOAT_EQ(Mat4_Determinant(swap), -1.0f);

    MathRandom rnd;
    for (int i = 0; i < 20; i++)
    {
        Mat4 a = RandomMatrix(rnd), b = RandomMatrix(rnd);
        float expect = Mat4_Determinant(a) * Mat4_Determinant(b);
        // The tolerance grows with the product, as float error does; the added 1 keeps it usable
        // when the product is near 0.
        EXPECT_NEAR(Mat4_Determinant(Mat4_Multiply(a, b)), expect, 1e-3f * (1 + fabsf(expect)));
    }
}

TEST(Mat4, InverseUndoesAndReportsSingular)
{
    Mat4 out;
    EXPECT_FLOAT_EQ(Mat4_Inverse(Mat4_Translation({1, -2, 3}), out), 1.0f);
    ExpectNear(out, Mat4_Translation({-1, 2, -3}));

    MathRandom rnd;
    for (int i = 0; i < 50; i++)
    {
        Mat4 m = Mat4_ComposeTRS(rnd.InCube(10), {rnd.Uniform(0.5f, 2), rnd.Uniform(0.5f, 2), rnd.Uniform(0.5f, 2)},
                                 rnd.UnitQuat());
        // Row 3 of column 0: x now feeds into w, so an inverse that assumes a last row of 0 0 0 1
        // fails.
        m.m[3] = rnd.Uniform(-0.3f, 0.3f);  // not just affine
        Mat4 inv;
        float det = Mat4_Inverse(m, inv);
        EXPECT_NEAR(det, Mat4_Determinant(m), 1e-5f * fabsf(det));
        ExpectNear(Mat4_Multiply(m, inv), Mat4_Identity(), 1e-4f);
        ExpectNear(Mat4_Multiply(inv, m), Mat4_Identity(), 1e-4f);
    }

    // A zero row: determinant 0 and out left as it was.
    for (int row = 0; row < 4; row++)
    {
        Mat4 m = RandomMatrix(rnd);
        for (int col = 0; col < 4; col++)
            m.m[4 * col + row] = 0;
        // Filled with known values so that a write by the failing call shows.
        Mat4 keep = Mat4_Scale({7, 7, 7});
        EXPECT_EQ(Mat4_Inverse(m, keep), 0.0f);
        EXPECT_FALSE(keep != Mat4_Scale({7, 7, 7}));
    }
}

TEST(Mat4, PerspectiveFixedValues)
{
    // The cotangent of 45 degrees gives m[5] = 1, and divided by the aspect 2 it gives m[0]. m[10]
    // is -(100 + 1) / 99 and m[14] is -2 * 100 * 1 / 99. m[11] = -1 puts -z into w for the divide.
    Mat4 p = Mat4_Perspective(C_PI / 2, 2, 1, 100);
    EXPECT_NEAR(p.m[0], 0.5f, 1e-6f);
    EXPECT_NEAR(p.m[5], 1.0f, 1e-6f);
    EXPECT_NEAR(p.m[10], -1.0202020f, 1e-6f);
    EXPECT_NEAR(p.m[14], -2.0202020f, 1e-6f);
    EXPECT_EQ(p.m[11], -1.0f);
    EXPECT_EQ(p.m[15], 0.0f);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13})
        EXPECT_EQ(p.m[i], 0.0f) << "element " << i;
}

TEST(Mat4, OrthoTakesTopBeforeBottom)
{
    // Top is 0 and bottom 576, so pixel y runs downwards while clip y runs upwards.
    Mat4 o = Mat4_Ortho(0, 1024, 0, 576, -1, 1);
    struct Case { Vec3 pixel, clip; };
    const Case cases[] = {
        {{0, 0, 0}, {-1, 1, 0}},
        {{1024, 576, 0}, {1, -1, 0}},
        {{512, 288, 0}, {0, 0, 0}},
        {{0, 0, 1}, {-1, 1, -1}},
    };
    for (const Case& c : cases)
        ExpectNear(TransformPoint(o, c.pixel), c.clip);
    EXPECT_EQ(o.m[15], 1.0f);
}

TEST(Mat4, NotEqualIsExactPerElement)
{
    MathRandom rnd;
    const Mat4 a = RandomMatrix(rnd);
    Mat4 copy = a;
    EXPECT_FALSE(a != copy);
    for (int i = 0; i < 16; i++)
    {
        Mat4 b = a;
        // One float step upwards, since the elements lie within -2 to 2: even the smallest change
        // must count.
        b.m[i] = nextafterf(b.m[i], 10.0f);
        EXPECT_TRUE(a != b) << "element " << i;
    }
    Mat4 n = a;
    // NaN differs from itself, so a comparison of raw bytes would fail here.
    n.m[7] = NAN;
    EXPECT_TRUE(n != n);
}
