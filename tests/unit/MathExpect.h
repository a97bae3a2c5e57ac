// Shared helpers for the math tests: approximate comparisons and random values.
#pragma once
#include "core/GMath.h"
#include <gtest/gtest.h>
#include <random>

// Compares math types component by component within an absolute tolerance, and draws repeatable
// random vectors and rotations for property tests. The checks are non-fatal, so one call can
// report several components.
inline void ExpectNear(const Vec2& a, const Vec2& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

inline void ExpectNear(const Vec3& a, const Vec3& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Compares components, so q and -q fail although they are the same rotation.
inline void ExpectNear(const Quat& a, const Quat& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
    EXPECT_NEAR(a.w, b.w, eps);
}

inline void ExpectNear(const Mat4& a, const Mat4& b, float eps = 1e-5f)
{
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

// w = 1 lets the translation act; the resulting w is dropped without a divide, so this suits
// affine matrices.
inline Vec3 TransformPoint(const Mat4& m, const Vec3& p)
{
    Vec4 r = Mat4_TransformVec4(m, {p.x, p.y, p.z, 1.0f});
    return {r.x, r.y, r.z};
}

// Deterministic random values for property tests.
struct MathRandom
{
    std::mt19937 gen{12345};

    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); }
    Vec3 InCube(float half) { return {Uniform(-half, half), Uniform(-half, half), Uniform(-half, half)}; }
    Vec3 UnitVector()
    {
        // Points outside the unit ball are redrawn so the cube's corners are not favoured, and
        // short ones because normalizing them loses precision.
        for (;;)
        {
            Vec3 v = InCube(1.0f);
            if (v.Length() > 0.1f && v.Length() <= 1.0f)
            {
                v.Normalize();
                return v;
            }
        }
    }
    Quat UnitQuat()
    {
        Vec3 axis = UnitVector();
        return Quat_FromAxisAngle(axis, Uniform(-3.14159f, 3.14159f));
    }
};
