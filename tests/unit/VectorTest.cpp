// Vectors, colour packing and scalar helpers.
#include "tests/unit/MathExpect.h"
#include <cmath>
#include <cstring>

TEST(Vec, NormalizeScalesToUnitAndLeavesExactZero)
{
    struct Case { Vec3 in, out; };
    // Squared in float, 1e-20 falls below the smallest normal value, so a length cut-off or
    // flushing to zero would break the last row.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{3, 0, 4}, {0.6f, 0, 0.8f}},
        {{0, -2, 0}, {0, -1, 0}},
        {{1e-20f, 0, 0}, {1, 0, 0}},  // no tolerance: tiny but non-zero still normalises
    };
    for (const Case& c : cases)
    {
        Vec3 v = c.in;
        v.Normalize();
        ExpectNear(v, c.out);
    }
    EXPECT_FLOAT_EQ((Vec3{3, 0, 4}).Length(), 5.0f);
}

TEST(Vec, DotAndCross)
{
    // The terms are 4 - 10 + 18 = 12.
    EXPECT_FLOAT_EQ(Vec3_Dot({1, 2, 3}, {4, -5, 6}), 12.0f);
    ExpectNear(Vec3_Cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
    ExpectNear(Vec3_Cross({0, 1, 0}, {0, 0, 1}), {1, 0, 0});
    // By component: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3. Swapping the operands would
    // flip every sign.
    ExpectNear(Vec3_Cross({1, 2, 3}, {4, 5, 6}), {-3, 6, -3});
}

TEST(Vec, LerpHitsEndsAndExtrapolates)
{
    const Vec3 from = {1, 2, 3}, to = {3, -2, 7};
    struct Case { float t; Vec3 expect; };
    // The factor is not clamped. At t = 2 the x component is 1 + 2*2 = 5, and at t = -1 it is 1 -
    // 2 = -1.
    const Case cases[] = {
        {0.0f, from}, {1.0f, to}, {0.5f, {2, 0, 5}}, {2.0f, {5, -6, 11}}, {-1.0f, {-1, 6, -1}},
    };
    for (const Case& c : cases)
    {
        ExpectNear(Vec3_Lerp(from, to, c.t), c.expect);
        Vec3 r = Vec3_LerpRef(from, to, c.t);
        Vec3 l = Vec3_Lerp(from, to, c.t);
        // Both forms must agree bit for bit, not just within a tolerance.
        EXPECT_EQ(0, memcmp(&r, &l, sizeof r));
    }
    Vec4 c = Vec4_Lerp({0, 1, 2, 3}, {4, 5, 6, 7}, 0.25f);
    EXPECT_TRUE(Vec4_NearlyEqual(c, {1, 2, 3, 4}));
}

TEST(Vec, FromSpherical)
{
    struct Case { Vec3 angles, expect; };
    // The rows fix the order of the input: angle around z, angle down from +z, then radius. With
    // the second angle at 0 the result lies on the z axis.
    const Case cases[] = {
        {{0, 0, 5}, {0, 0, 5}},
        {{0, C_PI / 2, 1}, {1, 0, 0}},
        {{C_PI / 2, C_PI / 2, 2}, {0, 2, 0}},
        {{C_PI, C_PI, 3}, {0, 0, -3}},
    };
    for (const Case& c : cases)
        ExpectNear(Vec3_FromSpherical(c.angles), c.expect);
}

TEST(Vec, Vec2SlerpBranches)
{
    const float h = 0.70710678f;
    struct Case { Vec2 from, to; float t; Vec2 expect; };
    const Case cases[] = {
        {{1, 0}, {0, 1}, 0.5f, {h, h}},
        {{1, 0}, {0, 1}, 0.0f, {1, 0}},
        {{1, 0}, {0, 1}, 1.0f, {0, 1}},
        {{1, 0}, {-1, 0}, 0.3f, {0, 0}},                        // opposite: no defined arc
        {{1, 0}, {0.9996f, 0.0282814f}, 0.5f, {0.9998f, 0.0141407f}},  // nearly equal: straight line
    };
    for (const Case& c : cases)
        ExpectNear(Vec2_Slerp(c.from, c.to, c.t), c.expect);

    // The spherical branch keeps unit length along the arc.
    Vec2 from = {cosf(0.2f), sinf(0.2f)}, to = {cosf(2.5f), sinf(2.5f)};
    // A step of 0.125 is exact in binary, so the loop reaches t = 1 and tests nine points.
    for (float t = 0.0f; t <= 1.0f; t += 0.125f)
    {
        Vec2 r = Vec2_Slerp(from, to, t);
        EXPECT_NEAR(r.x * r.x + r.y * r.y, 1.0f, 1e-5f);
        // The angle must grow evenly with t. It ends at 2.5, below pi, so atan2f does not wrap.
        EXPECT_NEAR(atan2f(r.y, r.x), 0.2f + 2.3f * t, 1e-5f);
    }
}

TEST(Vec, ScalarHelpers)
{
    EXPECT_NEAR(Math_Atan2(1, 0), 1.5707963f, 1e-6f);
    EXPECT_NEAR(Math_Atan2(0, -1), 3.1415927f, 1e-6f);
    EXPECT_FLOAT_EQ(Math_Pow(2, 10), 1024.0f);
    EXPECT_FLOAT_EQ(Math_Pow(9, 0.5f), 3.0f);
}

TEST(Vec, NearlyEqualUsesStrictTolerance)
{
    struct Case { float diff; bool equal; };
    // A difference equal to the tolerance already counts as unequal.
    const Case cases[] = {{0.0f, true}, {0.00005f, true}, {0.0001f, false}, {0.0002f, false}};
    for (const Case& c : cases)
        for (int axis = 0; axis < 4; axis++)
        {
            Vec4 a = {0, 0, 0, 0}, b = a;
            (&b.x)[axis] = c.diff;
            EXPECT_EQ(Vec4_NearlyEqual(a, b), c.equal) << "diff " << c.diff << " axis " << axis;
            // Swapping the operands turns the difference negative, so a comparison that forgot the
            // absolute value would fail here.
            EXPECT_EQ(Vec4_NearlyEqual(b, a), c.equal);
        }
}

TEST(Vec, ToRGBA8ClampsTruncatesAndOrdersBytes)
{
    struct Case { Vec4 colour; u8 r, g, b, a; };
    // Fractions are dropped: 0.5 gives 127.5 and then 127, and 0.999 gives 254.745 and then 254.
    // Values outside 0 to 1 are clamped, and NaN becomes 0.
    const Case cases[] = {
        {{1, 0.5f, 0, 1}, 255, 127, 0, 255},
        {{-1, 2, 0.999f, 0.25f}, 0, 255, 254, 63},
        {{0.2f, 0.4f, 0.6f, 0.8f}, 51, 102, 153, 204},
        {{NAN, 0, 0, 1}, 0, 0, 0, 255},
    };
    for (const Case& c : cases)
    {
        u32 packed = Vec4_ToRGBA8(c.colour);
        u8 bytes[4];
        memcpy(bytes, &packed, 4);
        EXPECT_EQ(bytes[0], c.r);
        EXPECT_EQ(bytes[1], c.g);
        EXPECT_EQ(bytes[2], c.b);
        EXPECT_EQ(bytes[3], c.a);
    }
    // Comparing the whole number puts red in the lowest byte and alpha in the highest. Together
    // with the memory order checked above, this holds on a little-endian machine.
    EXPECT_EQ(Vec4_ToRGBA8({1, 0, 0, 0}), 0x000000FFu);
    EXPECT_EQ(Vec4_ToRGBA8({0, 0, 0, 1}), 0xFF000000u);
}

TEST(Vec, Vec2NotEqualIsExact)
{
    const Vec2 a = {1, 2};
    EXPECT_FALSE(a != (Vec2{1, 2}));
    // nextafterf gives the closest float above 1, so even the smallest possible change must count.
    EXPECT_TRUE(a != (Vec2{nextafterf(1, 2), 2}));
    EXPECT_TRUE(a != (Vec2{1, 2.5f}));
    const Vec2 n = {NAN, 0};
    // NaN differs from itself, so a shortcut that compared the bytes would fail.
    EXPECT_TRUE(n != n);
}
