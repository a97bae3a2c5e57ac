// Quaternions: product order, Euler conventions, slerp and rotation of vectors.
#include "tests/unit/MathExpect.h"
#include <cmath>

static const float kH = 0.7071068f;

static Quat Negated(const Quat& q)
{
    return {-q.x, -q.y, -q.z, -q.w};
}

TEST(Quat, MultiplyFixedValue)
{
    ExpectNear(Quat_Multiply({0, 0, kH, kH}, {kH, 0, 0, kH}), {0.5f, -0.5f, 0.5f, 0.5f});
}

TEST(Quat, MatrixOfProductIsProductOfMatrices)
{
    MathRandom rnd;
    for (int i = 0; i < 200; i++)
    {
        Quat a = rnd.UnitQuat(), b = rnd.UnitQuat();
        Mat4 product = Mat4_Multiply(Mat4_FromQuat(a), Mat4_FromQuat(b));
        ExpectNear(Mat4_FromQuat(Quat_Multiply(a, b)), product, 1e-5f);
    }
}

TEST(Quat, MatrixTurnsByConjugate)
{
    // (0, 0, sin(a/2), cos(a/2)) with a > 0 turns +X towards -Y.
    ExpectNear(Quat_RotateVector({0, 0, kH, kH}, {1, 0, 0}), {0, -1, 0});
    Quat q = Quat_FromAxisAngle({0, 0, 1}, 0.3f);
    ExpectNear(Quat_RotateVector(q, {1, 0, 0}), {cosf(0.3f), -sinf(0.3f), 0});
    ExpectNear(Quat_RotateVector(q, {0, 0, 2}), {0, 0, 2});
}

TEST(Quat, NormalizeAndAxisAngle)
{
    Quat q = {0, 0, 0, 2};
    q.Normalize();
    ExpectNear(q, {0, 0, 0, 1});
    Quat zero = {0, 0, 0, 0};
    zero.Normalize();
    ExpectNear(zero, {0, 0, 0, 0}, 0.0f);
    // The axis is used as given.
    ExpectNear(Quat_FromAxisAngle({0, 0, 2}, C_PI), {0, 0, 2, 0});
}

TEST(Quat, FromEulerTurnsXAndZAboutZ)
{
    ExpectNear(Quat_FromEuler({C_PI / 2, 0, 0}), {0, 0, kH, kH});
    ExpectNear(Quat_FromEuler({0, 0, C_PI / 2}), {0, 0, kH, kH});
    ExpectNear(Quat_FromEuler({0, C_PI / 2, 0}), {0, kH, 0, kH});

    MathRandom rnd;
    const Vec3 zAxis = {0, 0, 1}, yAxis = {0, 1, 0};
    for (int i = 0; i < 50; i++)
    {
        Vec3 e = rnd.InCube(C_PI);
        Quat q = Quat_FromEuler(e);
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
        Mat4 expect = Mat4_Multiply(Mat4_FromQuat(Quat_FromAxisAngle(zAxis, e.x)),
                                    Mat4_Multiply(Mat4_FromQuat(Quat_FromAxisAngle(yAxis, e.y)),
                                                  Mat4_FromQuat(Quat_FromAxisAngle(zAxis, e.z))));
        ExpectNear(Mat4_FromQuat(q), expect, 1e-5f);
    }
}

TEST(Quat, ToEulerReadout)
{
    ExpectNear(Quat_ToEuler({kH, 0, 0, kH}), {C_PI / 2, 0, 0});
    // Not the inverse of Quat_FromEuler: a heading comes back as the z angle.
    ExpectNear(Quat_ToEuler(Quat_FromEuler({0.7f, 0, 0})), {0, 0, 0.7f});
    ExpectNear(Quat_ToEuler({0, 0, 0, 1}), {0, 0, 0});
}

TEST(Quat, ToEulerClampsSinePastOne)
{
    // Unit quaternions up to float rounding whose pitch sine comes out beyond +-1.
    const float big = 0.70710683f;
    struct Case { Quat q; float pitch; };
    const Case cases[] = {
        {{0, big, 0, big}, C_PI / 2},
        {{0, -big, 0, big}, -C_PI / 2},
        {{big, 0, big, 0}, -C_PI / 2},
    };
    for (const Case& c : cases)
    {
        float sinY = -2.0f * (c.q.x * c.q.z - c.q.w * c.q.y);
        ASSERT_GT(fabsf(sinY), 1.0f);  // the case really sits past the edge
        Vec3 e = Quat_ToEuler(c.q);
        EXPECT_FALSE(std::isnan(e.x) || std::isnan(e.y) || std::isnan(e.z));
        EXPECT_NEAR(e.y, c.pitch, 1e-6f);
    }
}

TEST(Quat, SlerpRunsFromFirstToSecond)
{
    const Vec3 axis = {0.48f, -0.6f, 0.64f};
    const Quat from = Quat_FromAxisAngle(axis, 0.4f), to = Quat_FromAxisAngle(axis, 2.0f);
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
        ExpectNear(Quat_Slerp(from, to, t), Quat_FromAxisAngle(axis, 0.4f + 1.6f * t));
}

TEST(Quat, SlerpTakesShorterArc)
{
    // to is the negated rotation by 1 radian: the same turn, reached the short way.
    const Vec3 z = {0, 0, 1};
    const Quat from = {0, 0, 0, 1}, to = Negated(Quat_FromAxisAngle(z, 1.0f));
    for (float t : {0.0f, 0.5f, 1.0f})
        ExpectNear(Quat_Slerp(from, to, t), Quat_FromAxisAngle(z, t));
    ExpectNear(Quat_Slerp(from, to, 1.0f), Negated(to));
}

TEST(Quat, SlerpOfCoincidentRotationsIsFrom)
{
    // Quaternions whose dot with themselves is exactly 1 in float.
    for (const Quat& q : {Quat{0, 0, 0, 1}, Quat{0.5f, -0.5f, 0.5f, 0.5f}})
        for (float t : {0.0f, 0.3f, 1.0f, 2.0f})
        {
            ExpectNear(Quat_Slerp(q, q, t), q, 0.0f);
            ExpectNear(Quat_Slerp(q, Negated(q), t), q, 0.0f);
        }
}
