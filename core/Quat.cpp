/*
 * Builds, combines and interpolates rotation quaternions. Quat_FromEuler chains three axis turns
 * through Quat_Multiply, and Quat_RotateVector goes through the matrix, so quaternion and matrix
 * turn a vector the same way. Quat_Slerp and Quat_ToEuler count on unit-length input and do not
 * normalise it.
 */
#include "core/Quat.h"
#include "core/Matrix.h"
#include <cmath>

void Quat::Normalize()
{
    float s = ((x * x + y * y) + z * z) + w * w;
    if (s == 0.0f)
        return;
    float len = sqrtf(s);
    x /= len;
    y /= len;
    z /= len;
    w /= len;
}

// For a = (1, 0, 0, 0) and b = (0, 1, 0, 0) r.z is -1; the opposite order would give +1.
Quat Quat_Multiply(const Quat& a, const Quat& b)
{
    Quat r;
    r.x = a.x * b.w + a.w * b.x + a.z * b.y - a.y * b.z;
    r.y = a.y * b.w + a.w * b.y + a.x * b.z - a.z * b.x;
    r.z = a.z * b.w + a.w * b.z + a.y * b.x - a.x * b.y;
    r.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    return r;
}

Quat Quat_FromAxisAngle(const Vec3& axis, float angle)
{
    float half = angle * 0.5f;
    float s = sinf(half);
    return {axis.x * s, axis.y * s, axis.z * s, cosf(half)};
}

Quat Quat_FromEuler(const Vec3& angles)
{
    float hx = angles.x * 0.5f, hy = angles.y * 0.5f, hz = angles.z * 0.5f;
    Quat qx = {0.0f, 0.0f, sinf(hx), cosf(hx)};
    Quat qy = {0.0f, sinf(hy), 0.0f, cosf(hy)};
    Quat qz = {0.0f, 0.0f, sinf(hz), cosf(hz)};
    // With angles.y = 0 the two outer turns share the Z axis and add up: (a, 0, b) is a Z turn by
    // a + b.
    Quat p = Quat_Multiply(qy, qz);
    Quat q = Quat_Multiply(qx, p);
    q.Normalize();
    return q;
}

Vec3 Quat_ToEuler(const Quat& q)
{
    float x = q.x, y = q.y, z = q.z, w = q.w;
    // Rounding can carry the sine a hair past 1, where asin gives NaN.
    float sinY = -2.0f * (x * z - w * y);
    if (sinY > 1.0f)
        sinY = 1.0f;
    else if (sinY < -1.0f)
        sinY = -1.0f;
    Vec3 r;
    r.x = atan2f(2.0f * (w * x + z * y), ((w * w - x * x) - y * y) + z * z);
    r.y = asinf(sinY);
    r.z = atan2f(2.0f * (w * z + x * y), ((w * w + x * x) - y * y) - z * z);
    return r;
}

static Quat Scaled(const Quat& q, float s)
{
    return {q.x * s, q.y * s, q.z * s, q.w * s};
}

Quat Quat_Slerp(const Quat& from, const Quat& to, float t)
{
    float d = ((from.x * to.x + from.y * to.y) + from.z * to.z) + from.w * to.w;
    if (d > 1.0f)
        d = 1.0f;
    else if (d < -1.0f)
        d = -1.0f;
    Quat end = to;
    // q and -q are the same rotation, so flipping one end selects the shorter arc.
    if (d < 0.0f)
    {
        end = Scaled(to, -1.0f);
        d = -d;
    }
    float theta = acosf(d);
    float phi = theta * t;
    // Taking away from's share d leaves the part of end at right angles to from, the second axis
    // of the arc. When end equals from and d is 1, r is zero, Normalize leaves it alone and
    // sinf(phi) is 0.
    Quat f = Scaled(from, d);
    Quat r = {end.x - f.x, end.y - f.y, end.z - f.z, end.w - f.w};
    r.Normalize();
    Quat a = Scaled(from, cosf(phi));
    Quat b = Scaled(r, sinf(phi));
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

Vec3 Quat_RotateVector(const Quat& q, const Vec3& v)
{
    Vec4 r = Mat4_TransformVec4(Mat4_FromQuat(q), {v.x, v.y, v.z, 1.0f});
    return {r.x, r.y, r.z};
}

Quat Quat_Normalized(Quat q)
{
    q.Normalize();
    return q;
}
