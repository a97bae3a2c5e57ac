/*
 * Builds, combines and inverts 4 x 4 matrices stored by columns: element (row, col) is m[4 * col +
 * row], and vectors are columns multiplied on the right. The builders start from zero or identity
 * and fill in the entries they need. Larger operations are made from smaller ones, as in
 * Mat4_ComposeTRS, and the determinant and inverse share one set of 2 x 2 minors. Angles are in
 * radians.
 */
#include "core/Matrix.h"
#include <cmath>

// The comparison is exact, with no tolerance; a matrix holding a NaN differs even from itself.
bool Mat4::operator!=(const Mat4& b) const
{
    for (int i = 0; i < 16; i++)
        if (m[i] != b.m[i])
            return true;
    return false;
}

static Mat4 Zero()
{
    Mat4 r;
    for (int i = 0; i < 16; i++)
        r.m[i] = 0.0f;
    return r;
}

Mat4 Mat4_Identity()
{
    Mat4 r = Zero();
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

Mat4 Mat4_Translation(const Vec3& p)
{
    Mat4 r = Mat4_Identity();
    r.m[12] = p.x;
    r.m[13] = p.y;
    r.m[14] = p.z;
    return r;
}

Mat4 Mat4_Scale(const Vec3& s)
{
    Mat4 r = Mat4_Identity();
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
}

// Expects a unit quaternion, as nothing here normalizes it. The signs of the w terms fix the sense
// of rotation: z = w = 0.7071 gives m[0] = 0 and m[1] = -1, which turns +x to -y.
Mat4 Mat4_FromQuat(const Quat& q)
{
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, xy = q.x * y2, xz = q.x * z2;
    float yy = q.y * y2, yz = q.y * z2, zz = q.z * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    Mat4 r = Zero();
    r.m[0] = (1.0f - yy) - zz;
    r.m[1] = xy - wz;
    r.m[2] = wy + xz;
    r.m[4] = xy + wz;
    r.m[5] = (1.0f - xx) - zz;
    r.m[6] = yz - wx;
    r.m[8] = xz - wy;
    r.m[9] = wx + yz;
    r.m[10] = (1.0f - xx) - yy;
    r.m[15] = 1.0f;
    return r;
}

// The product applies b first, then a. It is built in a local, so the result may be assigned to
// either operand.
Mat4 Mat4_Multiply(const Mat4& a, const Mat4& b)
{
    Mat4 r;
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++)
        {
            float s = 0.0f;
            for (int k = 0; k < 4; k++)
                s += a.m[4 * k + row] * b.m[4 * col + k];
            r.m[4 * col + row] = s;
        }
    return r;
}

Vec4 Mat4_TransformVec4(const Mat4& m, Vec4 v)
{
    float c[4];
    for (int row = 0; row < 4; row++)
        c[row] = ((m.m[row] * v.x + m.m[4 + row] * v.y) + m.m[8 + row] * v.z) + m.m[12 + row] * v.w;
    return {c[0], c[1], c[2], c[3]};
}

// w = 0 cancels the translation column. Scale still applies, so a unit vector may come back with
// another length.
Vec3 Mat4_TransformDirection(const Mat4& m, const Vec3& v)
{
    Vec4 r = Mat4_TransformVec4(m, {v.x, v.y, v.z, 0.0f});
    return {r.x, r.y, r.z};
}

Mat4 Mat4_ComposeTRS(const Vec3& position, const Vec3& scale, const Quat& rotation)
{
    // Scale acts first, then rotation, then translation. With scale 2, no rotation and position
    // (10, 0, 0), the point (1, 0, 0) goes to x = 12, not 22.
    Mat4 rs = Mat4_Multiply(Mat4_FromQuat(rotation), Mat4_Scale(scale));
    return Mat4_Multiply(Mat4_Translation(position), rs);
}

Mat4 Mat4_RotationX(float angle)
{
    float co = cosf(angle), si = sinf(angle);
    Mat4 r = Zero();
    r.m[0] = 1.0f;
    r.m[5] = co;
    r.m[6] = si;
    r.m[9] = -si;
    r.m[10] = co;
    r.m[15] = 1.0f;
    return r;
}

// Turns in the opposite sense to Mat4_RotationX for the same angle: about +x, m[6] is -sin here
// and +sin there. Mat4_RotateZToDir depends on this sense.
Mat4 Mat4_AxisAngle(const Vec3& axis, float angle)
{
    Vec3 n = axis;
    n.Normalize();
    float co = cosf(angle), si = sinf(angle);
    float k = 1.0f - co;
    Mat4 r = Zero();
    r.m[0] = n.x * (n.x * k) + co;
    r.m[1] = (n.x * k) * n.y - n.z * si;
    r.m[2] = (n.x * k) * n.z + n.y * si;
    r.m[4] = n.x * (n.y * k) + n.z * si;
    r.m[5] = n.y * (n.y * k) + co;
    r.m[6] = (n.y * k) * n.z - n.x * si;
    r.m[8] = n.x * (n.z * k) - n.y * si;
    r.m[9] = n.x * si + n.y * (n.z * k);
    r.m[10] = (n.z * k) * n.z + co;
    r.m[15] = 1.0f;
    return r;
}

// dir must be of unit length, since acosf takes dir.z as the cosine of the angle from +z.
Mat4 Mat4_RotateZToDir(const Vec3& dir)
{
    if (dir.x == 0.0f && dir.y == 0.0f && dir.z == 1.0f)
        return Mat4_Identity();
    // For a dir along the z axis the cross product below is zero and gives no axis. A half turn
    // about x takes +z to -z.
    if (dir.x == 0.0f && dir.y == 0.0f && dir.z == -1.0f)
        return Mat4_RotationX(C_PI);
    // The axis is dir x z, not z x dir, to suit Mat4_AxisAngle's sense. For dir (1, 0, 0) the axis
    // is (0, -1, 0) and the angle a quarter turn, and the third column becomes (1, 0, 0).
    return Mat4_AxisAngle(Vec3_Cross(dir, {0.0f, 0.0f, 1.0f}), acosf(dir.z));
}

// The 2 x 2 minors of the top two rows (s) and of the bottom two rows (c), from
// which the determinant and every cofactor are formed.
namespace {
struct Minors
{
    float s[6], c[6];
};
}

static float At(const Mat4& m, int row, int col)
{
    return m.m[4 * col + row];
}

static Minors MinorsOf(const Mat4& m)
{
    Minors r;
    // The order of the column pairs matters: pairs i and 5 - i together cover all four columns, as
    // {0, 2} and {1, 3} do.
    const int cols[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (int i = 0; i < 6; i++)
    {
        int a = cols[i][0], b = cols[i][1];
        r.s[i] = At(m, 0, a) * At(m, 1, b) - At(m, 1, a) * At(m, 0, b);
        r.c[i] = At(m, 2, a) * At(m, 3, b) - At(m, 3, a) * At(m, 2, b);
    }
    return r;
}

static float DeterminantOf(const Minors& n)
{
    const float* s = n.s;
    const float* c = n.c;
    // Expands along the top two rows: each top minor is multiplied by the bottom minor of the
    // other two columns, with a minus for s[1] and s[4].
    return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
}

float Mat4_Determinant(const Mat4& m)
{
    return DeterminantOf(MinorsOf(m));
}

float Mat4_Inverse(const Mat4& m, Mat4& out)
{
    Minors n = MinorsOf(m);
    float det = DeterminantOf(n);
    // Only an exact zero counts as singular. out is then untouched, so a caller can preset the
    // result it wants for that case.
    if (det == 0.0f)
        return 0.0f;
    float inv = 1.0f / det;
    const float* s = n.s;
    const float* c = n.c;
    // Adjugate entry (row, col) is stored at m[4*col + row].
    float b[4][4];
    b[0][0] = At(m, 1, 1) * c[5] - At(m, 1, 2) * c[4] + At(m, 1, 3) * c[3];
    b[0][1] = -At(m, 0, 1) * c[5] + At(m, 0, 2) * c[4] - At(m, 0, 3) * c[3];
    b[0][2] = At(m, 3, 1) * s[5] - At(m, 3, 2) * s[4] + At(m, 3, 3) * s[3];
    b[0][3] = -At(m, 2, 1) * s[5] + At(m, 2, 2) * s[4] - At(m, 2, 3) * s[3];
    b[1][0] = -At(m, 1, 0) * c[5] + At(m, 1, 2) * c[2] - At(m, 1, 3) * c[1];
    b[1][1] = At(m, 0, 0) * c[5] - At(m, 0, 2) * c[2] + At(m, 0, 3) * c[1];
    b[1][2] = -At(m, 3, 0) * s[5] + At(m, 3, 2) * s[2] - At(m, 3, 3) * s[1];
    b[1][3] = At(m, 2, 0) * s[5] - At(m, 2, 2) * s[2] + At(m, 2, 3) * s[1];
    b[2][0] = At(m, 1, 0) * c[4] - At(m, 1, 1) * c[2] + At(m, 1, 3) * c[0];
    b[2][1] = -At(m, 0, 0) * c[4] + At(m, 0, 1) * c[2] - At(m, 0, 3) * c[0];
    b[2][2] = At(m, 3, 0) * s[4] - At(m, 3, 1) * s[2] + At(m, 3, 3) * s[0];
    b[2][3] = -At(m, 2, 0) * s[4] + At(m, 2, 1) * s[2] - At(m, 2, 3) * s[0];
    b[3][0] = -At(m, 1, 0) * c[3] + At(m, 1, 1) * c[1] - At(m, 1, 2) * c[0];
    b[3][1] = At(m, 0, 0) * c[3] - At(m, 0, 1) * c[1] + At(m, 0, 2) * c[0];
    b[3][2] = -At(m, 3, 0) * s[3] + At(m, 3, 1) * s[1] - At(m, 3, 2) * s[0];
    b[3][3] = At(m, 2, 0) * s[3] - At(m, 2, 1) * s[1] + At(m, 2, 2) * s[0];
    // out is written only after every read of m, so both may be the same matrix.
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 4; col++)
            out.m[4 * col + row] = b[row][col] * inv;
    return det;
}

Mat4 Mat4_Perspective(float fovy, float aspect, float zNear, float zFar)
{
    float g = 1.0f / tanf(fovy * 0.5f);
    Mat4 r = Zero();
    r.m[5] = g;
    r.m[0] = g / aspect;
    r.m[10] = (zNear + zFar) / (zNear - zFar);
    r.m[14] = (2.0f * zFar * zNear) / (zNear - zFar);
    // Puts -z into w, so the later division shrinks what is farther down -z. With zNear 1 and zFar
    // 3, m[10] is -2 and m[14] is -3: z = -1 ends at depth -1 and z = -3 at 3 / 3 = 1.
    r.m[11] = -1.0f;
    return r;
}

// top comes before bottom. With top 0 and bottom 600, y = 0 maps to 1 and y = 600 to -1, so y
// grows downwards. Each pair of limits must differ, or its division is by zero.
Mat4 Mat4_Ortho(float left, float right, float top, float bottom, float zNear, float zFar)
{
    Mat4 r = Zero();
    r.m[0] = 2.0f / (right - left);
    r.m[5] = 2.0f / (top - bottom);
    r.m[10] = 2.0f / (zNear - zFar);
    r.m[12] = (left + right) / (left - right);
    r.m[13] = (top + bottom) / (bottom - top);
    r.m[14] = (zNear + zFar) / (zNear - zFar);
    r.m[15] = 1.0f;
    return r;
}
