/*
 * 4 x 4 float matrices.
 *
 * Column-major: m[4*col + row] is in row `row`, column `col`; vectors are
 * columns multiplied on the right (v' = M*v); the translation sits in m[12..14].
 * This is the layout OpenGL receives unchanged. Mat4_FromQuat(q) turns vectors
 * by the conjugate of q. Plain values; nothing allocates.
 */
#pragma once
#include "core/Quat.h"

struct Mat4
{
    float m[16];  // column by column

    // Exact comparison of all 16 floats; a NaN counts as different.
    bool operator!=(const Mat4& b) const;
};

Mat4 Mat4_Identity();
// The identity with the translation p in m12..m14.
Mat4 Mat4_Translation(const Vec3& p);
// The identity with s on the diagonal m0, m5, m10.
Mat4 Mat4_Scale(const Vec3& s);

// Rotation matrix of q; M(Quat_Multiply(a, b)) = M(a)*M(b).
Mat4 Mat4_FromQuat(const Quat& q);
// The product a*b.
Mat4 Mat4_Multiply(const Mat4& a, const Mat4& b);
// m*v, each row summed left to right over the columns.
Vec4 Mat4_TransformVec4(const Mat4& m, Vec4 v);
// The first three components of m*(v, 0).
Vec3 Mat4_TransformDirection(const Mat4& m, const Vec3& v);
// T(position)*(Mat4_FromQuat(rotation)*S(scale)).
Mat4 Mat4_ComposeTRS(const Vec3& position, const Vec3& scale, const Quat& rotation);

// Turns vectors by +angle about X.
Mat4 Mat4_RotationX(float angle);
// Mat4_FromQuat(Quat_FromAxisAngle(normalised axis, angle)): turns vectors by -angle.
Mat4 Mat4_AxisAngle(const Vec3& axis, float angle);
// A rotation that carries +Z onto the unit vector dir.
Mat4 Mat4_RotateZToDir(const Vec3& dir);

float Mat4_Determinant(const Mat4& m);
// Returns the determinant; out = the inverse, or left untouched when it is exactly 0.
float Mat4_Inverse(const Mat4& m, Mat4& out);

// fovy in radians; m11 = -1 and m15 = 0.
Mat4 Mat4_Perspective(float fovy, float aspect, float zNear, float zFar);
// Top comes before bottom: (0, 1024, 0, 576, -1, 1) maps pixel (0, 0) to (-1, 1).
Mat4 Mat4_Ortho(float left, float right, float top, float bottom, float zNear, float zFar);
