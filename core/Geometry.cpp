/*
 * Answers box, ray and polygon queries with plain vector arithmetic and no shared state. Points
 * are transformed by one helper that drops w, so boxes, rays and projected polygons all get
 * undivided coordinates. The ray tests write their distance only on a hit. Poly_Clean edits a
 * corner list in place, and a list it accepts has the three non-collinear leading corners that
 * Poly_GetPlane needs for its normal.
 */
#include "core/Geometry.h"
#include <cfloat>
#include <cmath>

static const float kEpsilon = 0.0001f;

// w = 1 makes the matrix's translation count.
static Vec3 TransformPoint(const Mat4& m, const Vec3& p)
{
    Vec4 r = Mat4_TransformVec4(m, {p.x, p.y, p.z, 1.0f});
    return {r.x, r.y, r.z};
}

// The else is enough only while lo <= hi, which is why a box must hold a point before it grows.
static void AddAxis(float p, float& lo, float& hi)
{
    if (p < lo)
        lo = p;
    else if (p > hi)
        hi = p;
}

void AABB_AddPoint(AABB& box, const Vec3& p)
{
    AddAxis(p.x, box.min.x, box.max.x);
    AddAxis(p.y, box.min.y, box.max.y);
    AddAxis(p.z, box.min.z, box.max.z);
}

void AABB_Transform(const AABB& box, const Mat4& m, AABB& out)
{
    for (int i = 0; i < 8; i++)
    {
        // Bits 0, 1 and 2 of i choose max over min for x, y and z: i = 5 gives (max.x, min.y,
        // max.z). box is read on every pass while out is being written, so the two must be
        // different objects.
        Vec3 corner = {(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                       (i & 4) ? box.max.z : box.min.z};
        Vec3 p = TransformPoint(m, corner);
        if (i == 0)
            out.min = out.max = p;
        else
            AABB_AddPoint(out, p);
    }
}

bool AABB_Overlaps(const AABB& a, const AABB& b)
{
    if (a.max.x <= b.min.x || b.max.x <= a.min.x)
        return false;
    if (a.max.y <= b.min.y || b.max.y <= a.min.y)
        return false;
    if (a.max.z <= b.min.z || b.max.z <= a.min.z)
        return false;
    return true;
}

bool AABB_Intersection(const AABB& a, const AABB& b, AABB& out)
{
    if (!AABB_Overlaps(a, b))
        return false;
    out.min = {fmaxf(a.min.x, b.min.x), fmaxf(a.min.y, b.min.y), fmaxf(a.min.z, b.min.z)};
    out.max = {fminf(a.max.x, b.max.x), fminf(a.max.y, b.max.y), fminf(a.max.z, b.max.z)};
    return true;
}

// The side is lost: for the range 1 to 3, both -1 and 5 give 2.
static float AxisDistance(float p, float lo, float hi)
{
    if (p < lo)
        return lo - p;
    if (p >= hi)
        return p - hi;
    return 0.0f;
}

Vec3 AABB_DistanceVector(const Vec3& p, const AABB& box)
{
    return {AxisDistance(p.x, box.min.x, box.max.x), AxisDistance(p.y, box.min.y, box.max.y),
            AxisDistance(p.z, box.min.z, box.max.z)};
}

void Ray_ToLocal(Ray& ray, const Mat4& m)
{
    // A singular m leaves the identity here, so the ray comes back as it was.
    Mat4 inv = Mat4_Identity();
    Mat4_Inverse(m, inv);
    // Mapping two points of the ray, rather than its direction, carries rotation, scale and
    // translation through the same inverse. The local direction is their difference, normalized
    // because m may scale.
    Vec3 p2 = ray.origin + ray.dir * 512.0f;
    ray.origin = TransformPoint(inv, ray.origin);
    Vec3 q = TransformPoint(inv, p2);
    ray.dir = Vec3_Normalized(q - ray.origin);
}

bool Ray_Triangle(const Vec3& A, const Vec3& B, const Vec3& C, const Ray& ray, float* t)
{
    Vec3 e1 = B - A, e2 = C - A;
    Vec3 p = Vec3_Cross(ray.dir, e2);
    float det = Vec3_Dot(e1, p);
    // det is near zero when the ray runs along the triangle's plane, but it also shrinks with the
    // triangle: legs of 0.005 at a right angle give at most 0.000025 for a unit direction, which
    // is refused.
    if (det > -kEpsilon && det < kEpsilon)
        return false;
    Vec3 s = ray.origin - A;
    float u = Vec3_Dot(s, p);
    // u, and v below, are barycentric coordinates still multiplied by det, so they are compared
    // with det instead of 1. With a negative det no u can pass both tests, and this is what
    // rejects back faces.
    if (u < 0.0f || u > det)
        return false;
    Vec3 q = Vec3_Cross(s, e1);
    float v = Vec3_Dot(ray.dir, q);
    if (v < 0.0f || u + v > det)
        return false;
    if (t)
        *t = Vec3_Dot(e2, q) / det;
    return true;
}

bool Ray_Plane(const Plane& plane, const Ray& ray, int cullBack, int allowBehind, float* t)
{
    // den is positive when the ray runs against the normal. For the plane z = 0 with normal +z, a
    // ray from z = 5 pointing down has den 1 and distance 5.
    float den = Vec3_Dot(plane.n, -ray.dir);
    if (fabsf(den) < kEpsilon)
        return false;
    if (cullBack && den < 0.0f)
        return false;
    float dist = (Vec3_Dot(plane.n, ray.origin) - plane.d) / den;
    if (!allowBehind && dist < 0.0f)
        return false;
    if (t)
        *t = dist;
    return true;
}

bool Ray_Sphere(const Ray& ray, const Vec3& centre, float radius, float* dist)
{
    Vec3 v = ray.origin - centre;
    if (Vec3_Dot(v, v) <= radius * radius)
    {
        if (dist)
            *dist = v.Length();
        return true;
    }
    // s is how far along the ray its closest point to the centre lies. The origin is outside here,
    // so a negative s means the sphere is behind.
    float s = Vec3_Dot(ray.dir, centre) - Vec3_Dot(ray.dir, ray.origin);
    if (s < 0.0f)
        return false;
    Vec3 nearest = ray.origin + ray.dir * s;
    float h = (centre - nearest).Length() / radius;
    if (h > 1.0f)
        return false;
    // Steps back from the closest point by half the chord. With radius 5, a miss distance of 3 and
    // s = 10, h is 0.6, the sine is 0.8 and the entry is at 10 - 4 = 6.
    if (dist)
        *dist = s - radius * sinf(acosf(h));
    return true;
}

bool Poly_GetPlane(const GArray<Vec3>& points, Plane& out)
{
    if (points.Size() < 3)
        return false;
    // The order of the first three corners decides which way the normal points.
    const Vec3& p0 = points[0];
    Vec3 a = Vec3_Normalized(points[1] - p0);
    Vec3 b = Vec3_Normalized(points[2] - p0);
    Vec3 n = Vec3_Normalized(Vec3_Cross(a, b));
    float d = Vec3_Dot(n, p0);
    for (u32 i = 3; i < points.Size(); i++)
        if (fabsf(Vec3_Dot(n, points[i]) - d) > kEpsilon)
            return false;
    out.n = n;
    out.d = d;
    return true;
}

// Removes the first repeated point found; true when one was removed.
static bool RemoveDuplicate(GArray<Vec3>& points)
{
    // Compares every pair, not just neighbours, so a corner the outline visits twice is kept only
    // at its first place.
    for (u32 i = 0; i < points.Size(); i++)
        for (u32 j = i + 1; j < points.Size(); j++)
            if ((points[i] - points[j]).Length() < kEpsilon)
            {
                points.RemoveRange(j, j);
                return true;
            }
    return false;
}

// Removes the first corner on a straight run or a spike; true when one was removed.
static bool RemoveCollinear(GArray<Vec3>& points)
{
    u32 n = points.Size();
    for (u32 i = 0; i < n; i++)
    {
        // Adding n before subtracting 1 keeps the unsigned index in range: with n = 4, corner 0
        // has corner 3 before it.
        const Vec3& prev = points[(i + n - 1) % n];
        const Vec3& next = points[(i + 1) % n];
        Vec3 a = Vec3_Normalized(points[i] - prev);
        Vec3 b = Vec3_Normalized(next - points[i]);
        if (fabsf(Vec3_Dot(a, b)) >= 0.9999f)
        {
            points.RemoveRange(i, i);
            return true;
        }
    }
    return false;
}

bool Poly_Clean(GArray<Vec3>& points)
{
    for (;;)
    {
        if (points.Size() < 3)
            return false;
        // Repeated points go first, so no edge in the collinear test is close to zero length. Each
        // removal gives corners new neighbours, so the search restarts; it ends because every pass
        // shortens the list. On failure the shortened list stays with the caller.
        if (RemoveDuplicate(points) || RemoveCollinear(points))
            continue;
        return true;
    }
}

float Poly_ProjectTo2D(GArray<Vec2>& out, const GArray<Vec3>& points, const Mat4& m)
{
    out.Resize(0);
    float depth = FLT_MAX;
    for (u32 i = 0; i < points.Size(); i++)
    {
        Vec3 p = TransformPoint(m, points[i]);
        if (i == 0)
            depth = p.z;
        out.Insert(out.Size(), {p.x, p.y});
    }
    return depth;
}
