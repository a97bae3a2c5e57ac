// Camera: the frustum planes against the clip cube of the matrices the passes
// draw with, the pick ray against the projection, blending and box selection.
#include "render/Camera.h"
#include "core/Events.h"

#include <gtest/gtest.h>
#include <cctype>
#include <cmath>
#include <cstring>
#include <random>

namespace {

struct SCamCase
{
    const char* label;
    SCameraState state;
};

// Perspective cameras: off-origin eyes, up vectors that are neither unit nor
// perpendicular to the view, wide and narrow fields of view.
const SCamCase kPerspective[] = {
    {"level camera", {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 90, 1.333f, 1, 2000}},
    {"tilted", {{120, -40, 35}, {10, 60, -20}, {0.3f, 0.2f, 3}, 60, 1024.0f / 576.0f, 2, 500}},
    {"narrow, looking down", {{-300, 200, 800}, {-250, 180, 0}, {0, 1, 0.5f}, 25, 1.6f, 10, 1500}},
    {"wide, tall", {{5, 5, 5}, {-5, -3, 4}, {0, 0, -2}, 120, 0.5f, 0.5f, 80}},
};

// Orthographic light cameras: Fov and Aspect hold the view's width and height.
const SCamCase kOrtho[] = {
    {"light", {{0, 0, 1000}, {300, 300, 0}, {0, 0, 1}, 1400, 1400, -500, 3000}},
    {"slanted box", {{50, -80, 20}, {-30, 40, -60}, {1, 1, 0}, 200, 90, -40, 150}},
};

// The test framework finds this through the argument's type and reports a failing case by its
// label instead of its raw bytes.
void PrintTo(const SCamCase& c, std::ostream* os)
{
    *os << c.label;
}

// The normals point outwards, so a point is inside when its dot product with n is below d for all
// six planes; a point exactly on a plane is outside. margin receives the smallest gap to a plane,
// a true distance only for unit normals.
bool InsidePlanes(const Plane planes[6], const Vec3& p, float* margin)
{
    bool inside = true;
    *margin = INFINITY;
    for (int i = 0; i < 6; i++)
    {
        float s = Vec3_Dot(planes[i].n, p) - planes[i].d;
        *margin = fminf(*margin, fabsf(s));
        if (!(s < 0))
            inside = false;
    }
    return inside;
}

bool InsideClip(const Mat4& m, const Vec3& p, float* margin)
{
    Vec4 c = Mat4_TransformVec4(m, {p.x, p.y, p.z, 1});
    // At or behind the eye the division by w makes no sense. The infinite margin keeps such points
    // in the comparison, where the planes must call them outside too.
    if (c.w <= 0)
    {
        *margin = INFINITY;
        return false;
    }
    float ex = c.w - fabsf(c.x), ey = c.w - fabsf(c.y), ez = c.w - fabsf(c.z);
    *margin = fminf(fabsf(ex), fminf(fabsf(ey), fabsf(ez))) / c.w;
    return ex > 0 && ey > 0 && ez > 0;
}

// The camera's own axes, for placing sample points around its view volume.
struct SAxes
{
    Vec3 f, s, u;
};

// Up needs neither unit length nor a right angle to the view, but must not be parallel to it, or
// the cross product has no direction. A view along +Y with up +Z gives s = +X and u = +Z.
SAxes AxesOf(const SCameraState& cam)
{
    SAxes a;
    a.f = cam.Target - cam.Position;
    a.f.Normalize();
    a.s = Vec3_Cross(a.f, cam.Up);
    a.s.Normalize();
    a.u = Vec3_Cross(a.s, a.f);
    return a;
}

// Samples points in a box 30 % larger than the view volume, whose half sizes
// across the view at depth z are halfX(z) and halfY(z); away from the boundary
// the planes and the clip cube must agree on every point.
template <class HalfX, class HalfY>
void ExpectPlanesMatchClip(const Plane planes[6], const Mat4& clip, HalfX halfX, HalfY halfY)
{
    // Reads the global camera, so the planes and the matrix must come from that same state.
    const SCameraState& cam = g_Camera;
    SAxes a = AxesOf(cam);
    float depth = cam.Far - cam.Near;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1.3f, 1.3f);
    // Goes past both ends by 30 % of the depth: the level camera, from 1 to 2000, gets depths from
    // about -599 to 2600, some behind the eye.
    std::uniform_real_distribution<float> along(cam.Near - 0.3f * depth, cam.Far + 0.3f * depth);
    int inside = 0, compared = 0;
    for (int i = 0; i < 20000; i++)
    {
        float z = along(rng);
        Vec3 p = cam.Position + a.f * z + a.s * (unit(rng) * halfX(z)) + a.u * (unit(rng) * halfY(z));
        float planeMargin, clipMargin;
        bool byPlanes = InsidePlanes(planes, p, &planeMargin);
        bool byClip = InsideClip(clip, p, &clipMargin);
        // Close to a face, rounding alone could make the two tests disagree.
        if (planeMargin < 1e-4f * depth || clipMargin < 1e-5f)
            continue;
        compared++;
        inside += byClip;
        ASSERT_EQ(byPlanes, byClip) << "point " << p.x << ", " << p.y << ", " << p.z;
    }
    // These counts keep the test from passing on too few or one-sided samples. With exact half
    // sizes about 1 / (1.3 * 1.3 * 1.6), or 37 %, of the points fall inside, some 7400 of 20000.
    EXPECT_GT(compared, 15000);
    EXPECT_GT(inside, 3000);
    EXPECT_LT(inside, compared - 3000);
}

class CameraCase : public ::testing::TestWithParam<SCamCase>
{
protected:
    void SetUp() override { Cam_SetState(GetParam().state); }
};

class CameraPerspective : public CameraCase {};
class CameraOrtho : public CameraCase {};

Mat4 PerspectiveClip()
{
    // Fov is in degrees and the projection takes radians.
    Mat4 view, proj = Mat4_Perspective(g_Camera.Fov / 180.0f * 3.1415927f, g_Camera.Aspect, g_Camera.Near,
                                       g_Camera.Far);
    Cam_LookAtMatrix(view);
    return Mat4_Multiply(proj, view);
}

TEST_P(CameraPerspective, FrustumHoldsExactlyTheClipCube)
{
    Plane planes[6];
    Cam_BuildFrustum(planes);
    for (const Plane& p : planes)
        EXPECT_NEAR(p.n.Length(), 1.0f, 1e-5f);
    float t = tanf(g_Camera.Fov / 180.0f * 3.1415927f * 0.5f), aspect = g_Camera.Aspect;
    // The half sizes grow with distance from the eye; fabsf covers depths behind it, and the 1
    // keeps the box from shrinking to nothing at depth 0.
    ExpectPlanesMatchClip(planes, PerspectiveClip(), [=](float z) { return fabsf(z) * t * aspect + 1; },
                          [=](float z) { return fabsf(z) * t + 1; });
}

TEST_P(CameraPerspective, MouseRayCrossesTheMatchingClipPoint)
{
    // The window is 1024 by 576 with y pointing down: x is mx / 512 - 1 and y is 1 - my / 288, so
    // (256, 432) maps to (-0.5, -0.5).
    struct { float mx, my, ndcX, ndcY; } pixels[] = {
        {512, 288, 0, 0}, {0, 0, -1, 1}, {1024, 0, 1, 1}, {0, 576, -1, -1}, {1024, 576, 1, -1}, {256, 432, -0.5f, -0.5f},
    };
    Mat4 clip = PerspectiveClip();
    for (const auto& px : pixels)
    {
        g_MouseX = px.mx;
        g_MouseY = px.my;
        Ray ray;
        Cam_MouseRay(ray);
        EXPECT_NEAR(ray.dir.Length(), 1.0f, 1e-5f);
        EXPECT_EQ(ray.origin.x, g_Camera.Position.x);
        EXPECT_EQ(ray.origin.y, g_Camera.Position.y);
        EXPECT_EQ(ray.origin.z, g_Camera.Position.z);
        // Points of the ray in front of the eye share one projected x and y, so the exact distance
        // does not matter.
        float dist = (g_Camera.Near + g_Camera.Far) * 0.25f;
        Vec3 p = ray.origin + ray.dir * dist;
        Vec4 c = Mat4_TransformVec4(clip, {p.x, p.y, p.z, 1});
        ASSERT_GT(c.w, 0);
        EXPECT_NEAR(c.x / c.w, px.ndcX, 1e-4f) << px.mx << ", " << px.my;
        EXPECT_NEAR(c.y / c.w, px.ndcY, 1e-4f) << px.mx << ", " << px.my;
    }
    g_MouseX = 512;
    g_MouseY = 288;
    Ray centre;
    Cam_MouseRay(centre);
    Vec3 f = g_Camera.Target - g_Camera.Position;
    f.Normalize();
    EXPECT_NEAR(Vec3_Dot(centre.dir, f), 1.0f, 1e-6f);
}

TEST_P(CameraPerspective, BoxSelectionOverTheWindowIsTheFrustum)
{
    Plane frustum[6], box[6], reversed[6];
    Cam_BuildFrustum(frustum);
    // The mouse is one corner of the box, the argument the other. Dragging the opposite way must
    // give the same plane distances.
    g_MouseX = 1024;
    g_MouseY = 576;
    Cam_BoxSelectFrustum({0, 0}, box);
    g_MouseX = 0;
    g_MouseY = 0;
    Cam_BoxSelectFrustum({1024, 576}, reversed);
    for (int i = 0; i < 6; i++)
    {
        EXPECT_EQ(box[i].n.x, frustum[i].n.x) << "plane " << i;
        EXPECT_EQ(box[i].n.y, frustum[i].n.y) << "plane " << i;
        EXPECT_EQ(box[i].n.z, frustum[i].n.z) << "plane " << i;
        EXPECT_EQ(box[i].d, frustum[i].d) << "plane " << i;
        EXPECT_EQ(reversed[i].d, box[i].d) << "plane " << i;
    }
}

TEST_P(CameraPerspective, BoxSelectionHoldsTheClipRectangle)
{
    g_MouseX = 300;
    g_MouseY = 100;
    Plane box[6];
    Cam_BoxSelectFrustum({700, 400}, box);
    // The rectangle in clip coordinates: x from 300 / 512 - 1 to 700 / 512 - 1, y from 1 - 400 / 288 to 1 - 100 / 288.
    Mat4 clip = PerspectiveClip();
    Mat4 toRect = Mat4_Identity();
    float x0 = 300.0f / 512 - 1, x1 = 700.0f / 512 - 1, y0 = 1 - 400.0f / 288, y1 = 1 - 100.0f / 288;
    // Scale and offset take x0 to -1 and x1 to 1. Here x0 is -0.414 and x1 0.367, so the scale is
    // 2.56 and the offset 0.06: -0.414 * 2.56 + 0.06 = -1.
    toRect.m[0] = 2 / (x1 - x0);
    toRect.m[12] = -(x1 + x0) / (x1 - x0);
    toRect.m[5] = 2 / (y1 - y0);
    toRect.m[13] = -(y1 + y0) / (y1 - y0);
    // m * (x, y, z, w) = (a x + b w, ...): offsets scale with w, so this maps the rectangle onto the cube.
    float t = tanf(g_Camera.Fov / 180.0f * 3.1415927f * 0.5f), aspect = g_Camera.Aspect;
    // Sampling is centred on the view axis, but the rectangle is not. Times 1.3, the factors 0.5
    // and 0.6 reach 0.65 and 0.78, beyond its farthest edges at 0.414 and 0.653.
    ExpectPlanesMatchClip(box, Mat4_Multiply(toRect, clip), [=](float z) { return fabsf(z) * t * aspect * 0.5f + 1; },
                          [=](float z) { return fabsf(z) * t * 0.6f + 1; });
}

// Test names may not hold spaces or punctuation, so "narrow, looking down" becomes
// narrow__looking_down. Two labels in a suite must not map to the same name.
std::string CaseName(const ::testing::TestParamInfo<SCamCase>& info)
{
    std::string name;
    for (const char* c = info.param.label; *c; c++)
        name += isalnum((unsigned char)*c) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Camera, CameraPerspective, ::testing::ValuesIn(kPerspective), CaseName);

TEST_P(CameraOrtho, OrthoFrustumHoldsExactlyTheClipCube)
{
    Plane planes[6];
    Cam_BuildOrthoFrustum(planes);
    Mat4 view, proj;
    Cam_LookAtMatrix(view);
    Cam_OrthoProjection(proj);
    // An orthographic view is equally wide at each depth, so the half sizes ignore z: a width of
    // 1400 gives 700.
    float w = g_Camera.Fov * 0.5f, h = g_Camera.Aspect * 0.5f;
    ExpectPlanesMatchClip(planes, Mat4_Multiply(proj, view), [=](float) { return w; }, [=](float) { return h; });
}

INSTANTIATE_TEST_SUITE_P(Camera, CameraOrtho, ::testing::ValuesIn(kOrtho), CaseName);

TEST(Camera, LevelCameraPlanes)
{
    Cam_SetState({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 90, 1, 1, 2000});
    Plane planes[6];
    Cam_BuildFrustum(planes);
    // Plane 0 is the far one and plane 1 the near one: -y < -1 holds for y above 1. Plane 2 is the
    // upper side, which at 90 degrees leans by 45 and passes through the eye, hence d = 0.
    EXPECT_NEAR(planes[0].n.y, 1.0f, 1e-6f);
    EXPECT_NEAR(planes[0].d, 2000.0f, 1e-3f);
    EXPECT_NEAR(planes[1].n.y, -1.0f, 1e-6f);
    EXPECT_NEAR(planes[1].d, -1.0f, 1e-6f);
    EXPECT_NEAR(planes[2].n.x, 0.0f, 1e-6f);
    EXPECT_NEAR(planes[2].n.y, -0.7071f, 1e-4f);
    EXPECT_NEAR(planes[2].n.z, 0.7071f, 1e-4f);
    EXPECT_NEAR(planes[2].d, 0.0f, 1e-6f);
    float margin;
    EXPECT_TRUE(InsidePlanes(planes, {0, 10, 0}, &margin));
}

TEST(Camera, InterpolateBlendsAllThirteenFloats)
{
    // The state is handled as 13 floats in a row. The differences, 2 * i + 10, vary from float to
    // float, so a mixed-up field shows. Float 4 goes from 4 to 22 and gives 8.5 at 0.25.
    float prev[13], cur[13];
    for (int i = 0; i < 13; i++)
    {
        prev[i] = (float)i;
        cur[i] = (float)(i * 3 + 10);
    }
    memcpy(&g_CamPrevState, prev, sizeof(prev));
    memcpy(&g_CamCurState, cur, sizeof(cur));
    Cam_Interpolate(0.25f);
    const float* got = &g_Camera.Position.x;
    for (int i = 0; i < 13; i++)
        EXPECT_FLOAT_EQ(got[i], prev[i] + (cur[i] - prev[i]) * 0.25f) << "float " << i;
    // At both ends the result must match the stored state bit for bit.
    Cam_Interpolate(1.0f);
    EXPECT_EQ(memcmp(&g_Camera, &g_CamCurState, sizeof(SCameraState)), 0);
    Cam_Interpolate(0.0f);
    EXPECT_EQ(memcmp(&g_Camera, &g_CamPrevState, sizeof(SCameraState)), 0);
}

}  // namespace
