/*
 * Rotation quaternions.
 *
 * A Quat is four floats x, y, z, w (w the scalar part); a turn by angle a about
 * the unit axis n is (n*sin(a/2), cos(a/2)). Quat_Multiply(a, b) is the Hamilton
 * product b*a, so that Mat4_FromQuat(Quat_Multiply(a, b)) = Mat4_FromQuat(a) *
 * Mat4_FromQuat(b). Plain values; nothing allocates.
 */
#pragma once
#include "core/Vector.h"

struct Quat
{
    float x, y, z, w;

    // Divides by the length; a zero-length quaternion stays unchanged.
    void Normalize();
};

// A unit-length copy of q; a zero-length quaternion stays unchanged.
Quat Quat_Normalized(Quat q);
// The Hamilton product b*a.
Quat Quat_Multiply(const Quat& a, const Quat& b);
// (axis*sin(angle/2), cos(angle/2)); the axis is taken as given, not normalised.
Quat Quat_FromAxisAngle(const Vec3& axis, float angle);
// Normalised Qz(x)*Qy(y)*Qz(z) in matrix order: x and z both turn about Z, y about Y.
Quat Quat_FromEuler(const Vec3& angles);
// The editor's angle readout; not the inverse of Quat_FromEuler.
Vec3 Quat_ToEuler(const Quat& q);
// Shorter-arc interpolation: from at t = 0, to (or -to) at t = 1.
Quat Quat_Slerp(const Quat& from, const Quat& to, float t);
// v turned by Mat4_FromQuat(q), i.e. by the conjugate of q.
Vec3 Quat_RotateVector(const Quat& q, const Vec3& v);
