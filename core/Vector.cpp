/*
 * Float vector arithmetic, interpolation, spherical coordinates and colour packing. The
 * interpolators do not clamp t, so values outside 0..1 extrapolate.
 */
#include "core/Vector.h"
#include <cmath>

float Vec3::Length() const
{
    float s = (x * x + y * y) + z * z;
    return sqrtf(s);
}

void Vec3::Normalize()
{
    float s = (x * x + y * y) + z * z;
    if (s == 0.0f)
        return;
    float len = sqrtf(s);
    x /= len;
    y /= len;
    z /= len;
}

float Vec3_Dot(const Vec3& a, const Vec3& b)
{
    // Float sums depend on their order; regrouping the terms can change the last bit.
    return (a.y * b.y + a.x * b.x) + a.z * b.z;
}

Vec3 Vec3_Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 Vec3_Lerp(const Vec3& from, const Vec3& to, float t)
{
    Vec3 d = to - from;
    Vec3 e = d * t;
    return from + e;
}

Vec3 Vec3_LerpRef(const Vec3& from, const Vec3& to, const float& t)
{
    return Vec3_Lerp(from, to, t);
}

Vec4 Vec4_Lerp(const Vec4& from, const Vec4& to, float t)
{
    Vec4 d = to - from;
    Vec4 e = d * t;
    return from + e;
}

Vec3 Vec3_FromSpherical(const Vec3& angles)
{
    float ca = cosf(angles.x), sa = sinf(angles.x);
    float cp = cosf(angles.y), sp = sinf(angles.y);
    float r = angles.z;
    // angles.x turns about Z from +X, angles.y is measured from +Z and angles.z is the radius: (0,
    // pi/2, 2) gives about (2, 0, 0).
    return {(ca * sp) * r, (sa * sp) * r, cp * r};
}

Vec2 Vec2_Slerp(const Vec2& from, const Vec2& to, float t)
{
    float d = from.x * to.x + from.y * to.y;
    // Expects unit vectors. Near d = 1 sinf(theta) approaches 0 and the division below loses
    // precision, so a straight blend, not renormalised, takes over.
    if (d > 0.9995f)
        return from + (to - from) * t;
    // Nearly opposite vectors define no single arc, so the result is zero.
    if (d < -0.9999f)
        return {0.0f, 0.0f};
    float theta = acosf(d);
    float a = sinf((1.0f - t) * theta);
    float b = sinf(t * theta);
    float s = sinf(theta);
    return {(from.x * a + to.x * b) / s, (from.y * a + to.y * b) / s};
}

float Math_Atan2(float y, float x)
{
    return atan2f(y, x);
}

float Math_Pow(float a, float b)
{
    return powf(a, b);
}

bool Vec4_NearlyEqual(const Vec4& a, const Vec4& b)
{
    const float eps = 0.0001f;
    // The tolerance is absolute per component, and a NaN makes the result false.
    return fabsf(a.x - b.x) < eps && fabsf(a.y - b.y) < eps && fabsf(a.z - b.z) < eps &&
           fabsf(a.w - b.w) < eps;
}

// One channel: clamped to 0..1 (NaN as 0, so the conversion stays defined), times 255, truncated.
static u32 ChannelByte(float c)
{
    if (!(c >= 0.0f))
        c = 0.0f;
    else if (c > 1.0f)
        c = 1.0f;
    // Truncation turns 0.5 (127.5) into 127; 1 gives 255.
    return (u32)(c * 255.0f);
}

u32 Vec4_ToRGBA8(const Vec4& colour)
{
    // x lands in the lowest byte: (1, 0, 0, 1) gives 0xFF0000FF. Each channel is at most 255, so
    // the additions cannot carry.
    return (ChannelByte(colour.w) << 24) + (ChannelByte(colour.z) << 16) +
           (ChannelByte(colour.y) << 8) + ChannelByte(colour.x);
}

Vec3 Vec3_Normalized(Vec3 v)
{
    v.Normalize();
    return v;
}
