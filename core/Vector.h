/*
 * Small vector types, colour packing and scalar helpers.
 *
 * Vec2, Vec3 and Vec4 are plain float values: no constructor does work and
 * they are copied by value. Every function here works on values in place or
 * returns a new value; nothing allocates. Angles are radians, +Z is up.
 * Formulas keep the operation order they are documented with, in float.
 */
#pragma once
#include "core/Types.h"

struct Vec2
{
    float x, y;

    Vec2 operator+(const Vec2& b) const { return {x + b.x, y + b.y}; }
    Vec2 operator-(const Vec2& b) const { return {x - b.x, y - b.y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    Vec2 operator-() const { return {-x, -y}; }
    Vec2& operator+=(const Vec2& b) { x += b.x; y += b.y; return *this; }
    Vec2& operator-=(const Vec2& b) { x -= b.x; y -= b.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    // Exact comparison; a NaN component counts as different.
    bool operator!=(const Vec2& b) const { return x != b.x || y != b.y; }
};

struct Vec3
{
    float x, y, z;

    Vec3 operator+(const Vec3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    Vec3 operator-(const Vec3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3& operator+=(const Vec3& b) { x += b.x; y += b.y; z += b.z; return *this; }
    Vec3& operator-=(const Vec3& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }

    // sqrt((x*x + y*y) + z*z).
    float Length() const;
    // Scales to unit length; an exactly zero vector stays zero.
    void Normalize();
};

// RGBA colours use x = red, y = green, z = blue, w = alpha.
struct Vec4
{
    float x, y, z, w;

    Vec4 operator+(const Vec4& b) const { return {x + b.x, y + b.y, z + b.z, w + b.w}; }
    Vec4 operator-(const Vec4& b) const { return {x - b.x, y - b.y, z - b.z, w - b.w}; }
    Vec4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    Vec4 operator-() const { return {-x, -y, -z, -w}; }
};

// A unit-length copy of v; an exactly zero vector stays zero.
Vec3 Vec3_Normalized(Vec3 v);
// (a.y*b.y + a.x*b.x) + a.z*b.z.
float Vec3_Dot(const Vec3& a, const Vec3& b);
// (a.y*b.z - a.z*b.y, a.z*b.x - a.x*b.z, a.x*b.y - a.y*b.x).
Vec3 Vec3_Cross(const Vec3& a, const Vec3& b);

// from + (to - from)*t; t outside 0..1 extrapolates.
Vec3 Vec3_Lerp(const Vec3& from, const Vec3& to, float t);
// Vec3_Lerp for callers that hold t by reference.
Vec3 Vec3_LerpRef(const Vec3& from, const Vec3& to, const float& t);
Vec4 Vec4_Lerp(const Vec4& from, const Vec4& to, float t);

// Direction from (a, p, r): a around +Z from +X, p away from +Z, length r.
Vec3 Vec3_FromSpherical(const Vec3& angles);
// Spherical interpolation of unit 2-D vectors; opposite vectors give (0, 0).
Vec2 Vec2_Slerp(const Vec2& from, const Vec2& to, float t);

// atan2(y, x) in (-pi, pi].
float Math_Atan2(float y, float x);
float Math_Pow(float a, float b);

// True when every component differs by less than 0.0001.
bool Vec4_NearlyEqual(const Vec4& a, const Vec4& b);

// Packs a colour clamped to 0..1, each channel truncated from c*255:
// red in bits 0-7, green 8-15, blue 16-23, alpha 24-31 (bytes R, G, B, A in memory).
u32 Vec4_ToRGBA8(const Vec4& colour);
