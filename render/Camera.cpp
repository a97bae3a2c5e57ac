/*
 * Derives view matrices, culling planes and mouse rays from the one live camera, g_Camera. The
 * perspective functions share Basis, which describes the view at distance 1 from the eye; corners
 * placed there become side planes in PlanesFromCorners. Nothing is cached, so results follow
 * g_Camera as it stands at the call, and Cam_Interpolate or Cam_SetState must come first in a
 * frame.
 */
#include "render/Camera.h"
#include "core/Events.h"

#include <cmath>

SCameraState g_Camera = {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 90.0f, 1.333f, 1.0f, 2000.0f};
SCameraState g_CamPrevState;
SCameraState g_CamCurState;

void Cam_GetState(SCameraState& out)
{
    out = g_Camera;
}

void Cam_SetState(const SCameraState& state)
{
    g_Camera = state;
}

void Cam_Interpolate(float alpha)
{
    const float* prev = &g_CamPrevState.Position.x;
    const float* cur = &g_CamCurState.Position.x;
    float* out = &g_Camera.Position.x;
    // Walks the whole state as 13 adjacent floats, which the size assertion beside SCameraState
    // backs. Fov, Aspect and the plane distances blend as well: Fov 90 and 80 at alpha 0.5 give
    // 85.
    for (int i = 0; i < 13; i++)
        out[i] = prev[i] + (cur[i] - prev[i]) * alpha;
}

void Cam_LookAtMatrix(Mat4& out)
{
    const SCameraState& c = g_Camera;
    Vec3 f = Vec3_Normalized(c.Target - c.Position);
    // Target must differ from Position and Up must not be parallel to the view direction, or there
    // is no side axis to normalise.
    Vec3 s = Vec3_Normalized(Vec3_Cross(f, c.Up));
    Vec3 u = Vec3_Cross(s, f);
    Mat4 r = Mat4_Identity();
    r.m[0] = s.x;
    r.m[4] = s.y;
    r.m[8] = s.z;
    r.m[1] = u.x;
    r.m[5] = u.y;
    r.m[9] = u.z;
    // The view direction goes in negated because the camera looks along negative z in view space.
    r.m[2] = -f.x;
    r.m[6] = -f.y;
    r.m[10] = -f.z;
    out = Mat4_Multiply(r, Mat4_Translation(-c.Position));
}

void Cam_OrthoProjection(Mat4& out)
{
    const SCameraState& c = g_Camera;
    out = Mat4_Ortho(-c.Fov * 0.5f, c.Fov * 0.5f, c.Aspect * 0.5f, -c.Aspect * 0.5f, c.Near, c.Far);
}

// The perspective basis: view direction, right and up, the half height t and
// half width th of the view at distance 1, and c, the view centre there.
struct SCamBasis
{
    Vec3 f, s, u;
    float t, th;
    Vec3 c;
};

static SCamBasis Basis()
{
    const SCameraState& cam = g_Camera;
    SCamBasis b;
    b.f = Vec3_Normalized(cam.Target - cam.Position);
    b.s = Vec3_Normalized(Vec3_Cross(b.f, Vec3_Normalized(cam.Up)));
    b.u = Vec3_Cross(b.s, b.f);
    // Fov 90 gives tan(45 degrees) = 1, and an Aspect of 1.333 then makes th 1.333.
    b.t = tanf(cam.Fov / 180.0f * C_PI * 0.5f);
    b.th = b.t * cam.Aspect;
    b.c = cam.Position + b.f;
    return b;
}

static Plane PlaneNormalD(const Vec3& n, float d)
{
    return {n, d};
}

// The side plane through the eye and two corners at distance 1.
static Plane SidePlane(const Vec3& corner1, const Vec3& corner2)
{
    const Vec3& eye = g_Camera.Position;
    // The order of the corners decides which way the normal points. Callers pass them so that it
    // points out of the volume; swapping the two would turn the plane inside out.
    Vec3 n = Vec3_Normalized(Vec3_Cross(corner1 - eye, corner2 - eye));
    return PlaneNormalD(n, Vec3_Dot(n, eye));
}

// Far, near, top, bottom, left, right from the four corners at distance 1.
static void PlanesFromCorners(const SCamBasis& b, const Vec3& TL, const Vec3& TR, const Vec3& BL, const Vec3& BR,
                              Plane out[6])
{
    const SCameraState& cam = g_Camera;
    out[0] = PlaneNormalD(b.f, Vec3_Dot(b.f, cam.Position) + cam.Far);
    // The near plane faces back towards the eye, hence the minus. With the eye at the origin and
    // Near 1, a point at depth 0.5 gives -0.5, which is not below -1, so it is outside.
    out[1] = PlaneNormalD(-b.f, Vec3_Dot(-b.f, cam.Position) - cam.Near);
    out[2] = SidePlane(TR, TL);
    out[3] = SidePlane(BL, BR);
    out[4] = SidePlane(TL, BL);
    out[5] = SidePlane(BR, TR);
}

void Cam_BuildFrustum(Plane out[6])
{
    SCamBasis b = Basis();
    Vec3 w = b.s * b.th;
    Vec3 h = b.u * b.t;
    PlanesFromCorners(b, b.c - w + h, b.c + w + h, b.c - w - h, b.c + w - h, out);
}

// The sides are parallel here, each half the width or height from the eye. Their order is left,
// right, bottom, top, unlike that of the perspective set.
void Cam_BuildOrthoFrustum(Plane out[6])
{
    const SCameraState& cam = g_Camera;
    SCamBasis b = Basis();
    const Vec3& p = cam.Position;
    Vec3 u = Vec3_Normalized(b.u);
    out[0] = PlaneNormalD(b.f, Vec3_Dot(b.f, p) + cam.Far);
    out[1] = PlaneNormalD(-b.f, Vec3_Dot(-b.f, p) - cam.Near);
    out[2] = PlaneNormalD(-b.s, Vec3_Dot(-b.s, p) + cam.Fov * 0.5f);
    out[3] = PlaneNormalD(b.s, Vec3_Dot(b.s, p) + cam.Fov * 0.5f);
    out[4] = PlaneNormalD(-u, Vec3_Dot(-u, p) + cam.Aspect * 0.5f);
    out[5] = PlaneNormalD(u, Vec3_Dot(u, p) + cam.Aspect * 0.5f);
}

// Maps pixels 0, 512 and 1024 to -1, 0 and 1.
static float PixelToX(float x)
{
    return x / (float)C_WINDOW_WIDTH * 2.0f - 1.0f;
}

// Maps pixels 0, 288 and 576 to 1, 0 and -1, which turns the downward pixel axis upwards.
static float PixelToY(float y)
{
    return 1.0f - 2.0f * y / (float)C_WINDOW_HEIGHT;
}

void Cam_MouseRay(Ray& out)
{
    SCamBasis b = Basis();
    float x = PixelToX(g_MouseX);
    float y = PixelToY(g_MouseY);
    out.origin = g_Camera.Position;
    out.dir = Vec3_Normalized(b.f + b.s * (x * b.th) + b.u * (y * b.t));
}

void Cam_BoxSelectFrustum(const Vec2& start, Plane out[6])
{
    SCamBasis b = Basis();
    // Taking minimum and maximum lets the drag run in any direction and keeps the corner order
    // SidePlane needs. The rectangle must have some width and height, since coinciding corners
    // leave a side plane without a normal.
    float X0 = PixelToX(fminf(start.x, g_MouseX));
    float X1 = PixelToX(fmaxf(start.x, g_MouseX));
    float Ytop = PixelToY(fminf(start.y, g_MouseY));
    float Ybottom = PixelToY(fmaxf(start.y, g_MouseY));
    Vec3 TL = b.c + b.s * (X0 * b.th) + b.u * (Ytop * b.t);
    Vec3 TR = b.c + b.s * (X1 * b.th) + b.u * (Ytop * b.t);
    Vec3 BL = b.c + b.s * (X0 * b.th) + b.u * (Ybottom * b.t);
    Vec3 BR = b.c + b.s * (X1 * b.th) + b.u * (Ybottom * b.t);
    PlanesFromCorners(b, TL, TR, BL, BR, out);
}
