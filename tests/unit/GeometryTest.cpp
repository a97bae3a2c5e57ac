// Boxes, rays, planes and polygons.
#include "tests/unit/MathExpect.h"
#include <cfloat>
#include <cmath>
#include <vector>

// Inserting at the current size appends, so the array keeps the order of the list. The polygon
// tests depend on that, because the order of the corners decides which way a normal points.
static GArray<Vec3> Points(const std::vector<Vec3>& in)
{
    GArray<Vec3> out;
    for (const Vec3& p : in)
        out.Insert(out.Size(), p);
    return out;
}

// Each side runs from -1 to 1, so expected gaps and overlaps can be worked out from a half extent
// of 1.
static const AABB kUnit = {{-1, -1, -1}, {1, 1, 1}};

TEST(Geometry, AddPointGrowsBox)
{
    // The box starts as a single point. The first added point pulls min.x to 0 and max.y to 5, the
    // second sets max.x to 4, min.y to -1 and min.z to 2. The bounds are picked from the inputs
    // without arithmetic, hence the zero tolerance.
    AABB box = {{1, 2, 3}, {1, 2, 3}};
    AABB_AddPoint(box, {0, 5, 3});
    AABB_AddPoint(box, {4, -1, 2});
    ExpectNear(box.min, {0, -1, 2}, 0.0f);
    ExpectNear(box.max, {4, 5, 3}, 0.0f);
}

TEST(Geometry, TransformBoundsAllCorners)
{
    AABB out;
    // A 45 degree turn sends two opposite corners of the unit square onto the X axis at sqrt(2)
    // and the other two onto the Y axis. Transforming just min and max would leave one of these
    // axes with no width, so the result depends on all the corners. Z keeps its range of -1 to 1.
    Mat4 m = Mat4_ComposeTRS({10, 0, 0}, {1, 1, 1}, Quat_FromAxisAngle({0, 0, 1}, C_PI / 4));
    AABB_Transform(kUnit, m, out);
    const float r = sqrtf(2.0f);
    ExpectNear(out.min, {10 - r, -r, -1});
    ExpectNear(out.max, {10 + r, r, 1});
}

TEST(Geometry, OverlapNeedsSharedInterior)
{
    // The common box is read only for overlapping cases, so the others leave it empty.
    struct Case { AABB b; bool overlaps; AABB common; };
    const Case cases[] = {
        {{{1, -1, -1}, {3, 1, 1}}, false, {}},                       // shares a face only, on each axis
        {{{-1, 1, -1}, {1, 3, 1}}, false, {}},
        {{{-1, -1, -3}, {1, 1, -1}}, false, {}},
        {{{1, 1, 1}, {2, 2, 2}}, false, {}},                         // shares a corner only
        {{{0.5f, 0.5f, 0.5f}, {3, 3, 3}}, true, {{0.5f, 0.5f, 0.5f}, {1, 1, 1}}},
        {{{0.999f, -5, -5}, {5, 5, 5}}, true, {{0.999f, -1, -1}, {1, 1, 1}}},
        {{{-0.5f, -0.5f, 2}, {0.5f, 0.5f, 3}}, false, {}},           // apart on one axis
        {{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}, true, {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}},
    };
    for (const Case& c : cases)
    {
        // Both argument orders are checked, since overlap must not depend on which box comes
        // first.
        EXPECT_EQ(AABB_Overlaps(kUnit, c.b), c.overlaps);
        EXPECT_EQ(AABB_Overlaps(c.b, kUnit), c.overlaps);
        // The nines are a marker: when the boxes do not overlap, the call must return false and
        // leave the output as it was.
        AABB out = {{9, 9, 9}, {9, 9, 9}};
        EXPECT_EQ(AABB_Intersection(kUnit, c.b, out), c.overlaps);
        AABB expect = c.overlaps ? c.common : AABB{{9, 9, 9}, {9, 9, 9}};
        ExpectNear(out.min, expect.min, 0.0f);
        ExpectNear(out.max, expect.max, 0.0f);
    }
}

TEST(Geometry, DistanceVectorPerAxis)
{
    // The expected vector holds the gap to the box on each axis, without a sign, and 0 where the
    // coordinate lies within the box. For (-3, 2, 0.5) that is 3 - 1 = 2, 2 - 1 = 1 and 0.
    struct Case { Vec3 p, d; };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{5, 0, 0}, {4, 0, 0}},
        {{-3, 2, 0.5f}, {2, 1, 0}},
        {{1, 1, -1}, {0, 0, 0}},  // on the faces
        {{-2, -2, -4}, {1, 1, 3}},
    };
    for (const Case& c : cases)
        ExpectNear(AABB_DistanceVector(c.p, kUnit), c.d, 0.0f);
}

TEST(Geometry, RayToLocalUndoesWorldMatrix)
{
    Ray ray = {{1, 2, 3}, {0, 0.6f, 0.8f}};
    // The ray is changed in place. The origin loses the translation, (1, 2, 3) - (10, -5, 2) =
    // (-9, 7, 1), while the direction ignores it.
    Ray_ToLocal(ray, Mat4_Translation({10, -5, 2}));
    ExpectNear(ray.origin, {-9, 7, 1}, 1e-4f);
    ExpectNear(ray.dir, {0, 0.6f, 0.8f});

    // A scaled, turned mesh: the local ray passes through the local image of the world point.
    Mat4 world = Mat4_ComposeTRS({3, 4, 5}, {2, 2, 2}, Quat_FromAxisAngle({0, 0, 1}, 1.0f));
    Vec3 localTarget = {1, 1, 1};
    Vec3 worldTarget = TransformPoint(world, localTarget);
    Ray r = {{0, 0, 0}, worldTarget};
    r.dir.Normalize();
    Ray_ToLocal(r, world);
    // The inverse of a scale of 2 would halve the direction, so a length of 1 shows that it is
    // normalized again. The projection below needs that unit length.
    EXPECT_NEAR(r.dir.Length(), 1.0f, 1e-5f);
    Vec3 toTarget = localTarget - r.origin;
    // This is the distance along the ray to the point nearest the target. That point equals the
    // target only if the ray's line really passes through it.
    float along = Vec3_Dot(toTarget, r.dir);
    ExpectNear(r.origin + r.dir * along, localTarget, 1e-3f);
}

TEST(Geometry, RayTriangleIsOneSided)
{
    // Seen from +Z, a, b, c run counterclockwise and their normal is +Z. A hit needs a ray that
    // travels against the normal, so swapping b and c makes the upward ray the one that hits.
    const Vec3 a = {0, 0, 0}, b = {1, 0, 0}, c = {0, 1, 0};
    const Vec3 down = {0, 0, -1}, up = {0, 0, 1};
    struct Case { Vec3 A, B, C; Ray ray; bool hit; float t; };
    const Case cases[] = {
        {a, b, c, {{0.25f, 0.25f, 5}, down}, true, 5},
        {a, c, b, {{0.25f, 0.25f, 5}, down}, false, 0},   // seen from behind
        {a, c, b, {{0.25f, 0.25f, -5}, up}, true, 5},     // the other winding from the other side
        {a, b, c, {{0.25f, 0.25f, -5}, up}, false, 0},
        {a, b, c, {{0.25f, 0.25f, -5}, down}, true, -5},  // behind the origin still counts
        {a, b, c, {{0.6f, 0.6f, 5}, down}, false, 0},     // outside the hypotenuse
        {a, b, c, {{-0.1f, 0.5f, 5}, down}, false, 0},
        {a, b, c, {{0, 0, 5}, down}, true, 5},            // on a corner
        {a, b, c, {{0.25f, 0.25f, 5}, {1, 0, 0}}, false, 0},  // parallel
    };
    for (const Case& k : cases)
    {
        // A miss must leave t alone, which the marker 1234 reveals. The last call repeats the
        // query with a null pointer, which must give the same answer.
        float t = 1234;
        EXPECT_EQ(Ray_Triangle(k.A, k.B, k.C, k.ray, &t), k.hit);
        EXPECT_FLOAT_EQ(t, k.hit ? k.t : 1234.0f);
        EXPECT_EQ(Ray_Triangle(k.A, k.B, k.C, k.ray, nullptr), k.hit);
    }
}

TEST(Geometry, RayPlaneFlags)
{
    // The plane holds the points p with n · p = d, so t = (d - n · origin) / (n · dir). For the
    // slanted ray in the last case that is (2 - 4) / -0.8 = 2.5.
    const Plane ground = {{0, 0, 1}, 2};  // z = 2
    const Vec3 down = {0, 0, -1}, up = {0, 0, 1};
    // cullBack rejects rays that travel along the normal, and allowBehind accepts a negative t.
    // The two act independently: an upward ray from z = 5 gives t = -3 with allowBehind alone, but
    // is still rejected once cullBack is set too.
    struct Case { Vec3 origin, dir; int cullBack, allowBehind; bool hit; float t; };
    const Case cases[] = {
        {{0, 0, 5}, {1, 0, 0}, 0, 1, false, 0},            // parallel
        {{0, 0, 5}, {0.99999999f, 0, 0.00009f}, 0, 1, false, 0},  // |den| under 0.0001
        {{0, 0, 5}, down, 1, 0, true, 3},                  // front side
        {{0, 0, -1}, up, 1, 0, false, 0},                  // back side, culled
        {{0, 0, -1}, up, 0, 0, true, 3},                   // back side allowed
        {{0, 0, 5}, up, 0, 0, false, 0},                   // plane behind
        {{0, 0, 5}, up, 0, 1, true, -3},
        {{0, 0, 5}, up, 1, 1, false, 0},                   // behind and from the back
        {{0, 0, -1}, down, 0, 1, true, -3},
        {{0, 0, -1}, down, 0, 0, false, 0},
        {{7, 7, 4}, {0, 0.6f, -0.8f}, 1, 0, true, 2.5f},
    };
    for (const Case& c : cases)
    {
        float t = 1234;
        Ray ray = {c.origin, c.dir};
        EXPECT_EQ(Ray_Plane(ground, ray, c.cullBack, c.allowBehind, &t), c.hit)
            << "origin z " << c.origin.z << " cull " << c.cullBack << " behind " << c.allowBehind;
        EXPECT_FLOAT_EQ(t, c.hit ? c.t : 1234.0f);
        EXPECT_EQ(Ray_Plane(ground, ray, c.cullBack, c.allowBehind, nullptr), c.hit);
    }
}

TEST(Geometry, RaySphere)
{
    const Vec3 x = {1, 0, 0};
    // From outside, dist is the distance to the nearer crossing, as in 10 - 2 = 8. From inside or
    // on the surface it is the distance to the centre instead, so callers can't treat it as a
    // surface distance there.
    struct Case { Ray ray; Vec3 centre; float radius; bool hit; float dist; };
    const Case cases[] = {
        {{{0, 0, 0}, x}, {10, 0, 0}, 2, true, 8},
        {{{1, 0, 0}, {0, 1, 0}}, {0, 0, 0}, 2, true, 1},     // inside: distance to the centre
        {{{0, 0, 0}, x}, {0, 0, 0}, 2, true, 0},             // at the centre
        {{{2, 0, 0}, x}, {0, 0, 0}, 2, true, 2},             // on the surface counts as inside
        {{{0, 0, 0}, x}, {-10, 0, 0}, 2, false, 0},          // behind
        {{{0, 2, 0}, x}, {10, 0, 0}, 2, true, 10},           // tangent
        {{{0, 2.01f, 0}, x}, {10, 0, 0}, 2, false, 0},
        {{{0, 0, 0}, {0.6f, 0.8f, 0}}, {6, 8, 0}, 5, true, 5},
    };
    for (const Case& c : cases)
    {
        float d = 1234;
        EXPECT_EQ(Ray_Sphere(c.ray, c.centre, c.radius, &d), c.hit);
        EXPECT_NEAR(d, c.hit ? c.dist : 1234.0f, 1e-4f);
        EXPECT_EQ(Ray_Sphere(c.ray, c.centre, c.radius, nullptr), c.hit);
    }
}

TEST(Geometry, PolyGetPlaneTolerance)
{
    // lift moves the fourth corner off the plane z = 3. The cases bracket the tolerance between
    // 0.00009 and 0.0002, on both sides of the plane.
    struct Case { float lift; bool coplanar; };
    const Case cases[] = {{0, true}, {0.00005f, true}, {-0.00009f, true}, {0.001f, false}, {-0.0002f, false}};
    for (const Case& c : cases)
    {
        GArray<Vec3> quad = Points({{0, 0, 3}, {1, 0, 3}, {1, 1, 3}, {0, 1, 3 + c.lift}});
        Plane plane = {{9, 9, 9}, 9};
        EXPECT_EQ(Poly_GetPlane(quad, plane), c.coplanar) << "lift " << c.lift;
        // The plane's contents are checked only on success; nothing is promised about them after a
        // false result.
        if (c.coplanar)
        {
            ExpectNear(plane.n, {0, 0, 1});
            EXPECT_NEAR(plane.d, 3.0f, 1e-6f);
        }
    }
    // Two points do not fix a plane, so the call must refuse them.
    GArray<Vec3> two = Points({{0, 0, 0}, {1, 0, 0}});
    Plane plane;
    EXPECT_FALSE(Poly_GetPlane(two, plane));

    // Clockwise from above: the normal points down.
    GArray<Vec3> cw = Points({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    ASSERT_TRUE(Poly_GetPlane(cw, plane));
    ExpectNear(plane.n, {0, 0, -1});
}

TEST(Geometry, PolyCleanDropsRepeatsAndStraightCorners)
{
    // ok is false when fewer than three corners remain, and out then lists what is left in the
    // array. In the first case the second (1, 0, 0) goes as a repeat and (0.5, 1, 0) as a point on
    // a straight edge, which takes six corners to four.
    struct Case { std::vector<Vec3> in; bool ok; std::vector<Vec3> out; };
    const Case cases[] = {
        {{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5f, 1, 0}, {0, 1, 0}}, true,
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false, {{1, 0, 0}, {2, 0, 0}}},
        {{{0, 0, 0}, {1, 0, 0}}, false, {{0, 0, 0}, {1, 0, 0}}},
        // near repeats: 0.00005 apart merge, 0.001 apart stay
        {{{0, 0, 0}, {1, 0, 0}, {1, 0.00005f, 0}, {0, 1, 0}}, true, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {{{0, 0, 0}, {1, 0, 0}, {1, 0.001f, 0}, {0, 1, 0}}, true,
         {{0, 0, 0}, {1, 0, 0}, {1, 0.001f, 0}, {0, 1, 0}}},
        // a corner whose edges meet at dot 0.99995 goes, one at dot 0.99987 stays
        {{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 2.005f, 0}, {0, 2, 0}}, true,
         {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}},
        {{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 2.008f, 0}, {0, 2, 0}}, true,
         {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 2.008f, 0}, {0, 2, 0}}},
        // a spike that turns back on itself goes
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {3, 1, 0}, {0.5f, 1, 0}}, true,
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5f, 1, 0}}},
    };
    for (const Case& c : cases)
    {
        GArray<Vec3> poly = Points(c.in);
        EXPECT_EQ(Poly_Clean(poly), c.ok);
        // The sizes must match before the loop, which indexes the expected list by the polygon's
        // size. Surviving corners are compared exactly because cleaning removes points without
        // moving the others.
        ASSERT_EQ(poly.Size(), c.out.size());
        for (u32 i = 0; i < poly.Size(); i++)
            ExpectNear(poly[i], c.out[i], 0.0f);
    }
}

TEST(Geometry, PolyProjectTo2D)
{
    GArray<Vec2> out;
    // The old entries show that an empty polygon clears the output yet keeps its allocated
    // capacity.
    out.Insert(0, {9, 9});
    out.Insert(1, {9, 9});
    u32 capacity = out.capacity;
    GArray<Vec3> none;
    EXPECT_EQ(Poly_ProjectTo2D(out, none, Mat4_Identity()), FLT_MAX);
    EXPECT_EQ(out.Size(), 0u);
    EXPECT_EQ(out.capacity, capacity);

    GArray<Vec3> tri = Points({{0, 0, 1}, {1, 0, 2}, {0, 1, 3}});
    // The translated depths are 8, 9 and 10 and the smallest is returned, which fits FLT_MAX as
    // the answer for no points. The output keeps the transformed x and y.
    EXPECT_FLOAT_EQ(Poly_ProjectTo2D(out, tri, Mat4_Translation({5, 6, 7})), 8.0f);
    ASSERT_EQ(out.Size(), 3u);
    ExpectNear(out[0], {5, 6}, 0.0f);
    ExpectNear(out[1], {6, 6}, 0.0f);
    ExpectNear(out[2], {5, 7}, 0.0f);
}
