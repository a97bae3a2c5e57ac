/*
 * Boxes, rays, planes and polygons.
 *
 * Plain geometric queries over the vector and matrix types. Tolerances are
 * fixed: 0.0001 for distances, determinants and plane denominators, 0.9999
 * for collinear polygon edges. Boxes that only touch do not overlap. Polygons
 * are GArray<Vec3> corner lists, closed implicitly (the last point joins the
 * first). Queries that return a distance expect a unit ray direction.
 */
#pragma once
#include "core/GArray.h"
#include "core/Matrix.h"

struct AABB
{
    Vec3 min;  // smallest corner
    Vec3 max;  // largest corner; valid when min <= max on every axis
};

struct Ray
{
    Vec3 origin;  // start point
    Vec3 dir;     // direction, unit length for distance queries
};

// The points p with dot(n, p) = d.
struct Plane
{
    Vec3 n;   // normal
    float d;  // distance term
};

// Grows box to hold p; the box must already hold a point (start with min = max = it).
void AABB_AddPoint(AABB& box, const Vec3& p);
// The box around the eight corners of box transformed by m (no division by w).
void AABB_Transform(const AABB& box, const Mat4& m, AABB& out);
// True when the boxes share interior on all three axes.
bool AABB_Overlaps(const AABB& a, const AABB& b);
// False (out untouched) when they do not overlap; else out = the common box.
bool AABB_Intersection(const AABB& a, const AABB& b, AABB& out);
// Per-axis distances (all >= 0) from p to the box; zero inside.
Vec3 AABB_DistanceVector(const Vec3& p, const AABB& box);

// Brings ray into the space that m maps from, with a unit direction.
void Ray_ToLocal(Ray& ray, const Mat4& m);
// Hits only triangles whose corners A, B, C appear counter-clockwise from the
// ray's origin; t (when not null) gets the distance, which may be negative.
bool Ray_Triangle(const Vec3& A, const Vec3& B, const Vec3& C, const Ray& ray, float* t);
// cullBack refuses the plane's back side, allowBehind accepts negative distances.
bool Ray_Plane(const Plane& plane, const Ray& ray, int cullBack, int allowBehind, float* t);
// From inside the sphere dist is the distance to the centre, else to the entry point.
bool Ray_Sphere(const Ray& ray, const Vec3& centre, float radius, float* dist);

// Plane through the first three points; false when fewer than 3 or another point
// lies more than 0.0001 off it.
bool Poly_GetPlane(const GArray<Vec3>& points, Plane& out);
// Drops repeated and collinear corners; true when at least three points remain.
bool Poly_Clean(GArray<Vec3>& points);
// out = (x, y) of every point transformed by m; returns the first point's depth
// (3.4028235e38 when there are no points).
float Poly_ProjectTo2D(GArray<Vec2>& out, const GArray<Vec3>& points, const Mat4& m);
