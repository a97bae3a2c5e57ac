/*
 * The light's geometry: the gravity frame, the direction towards the sun, the
 * sun sprite's colour and the orthographic shadow camera that looks along the
 * light at the eye. Pure math on the level's settings and the live camera.
 */
#include "world/GameLevel.h"
#include "render/Camera.h"

#include <cmath>

#define SHADOW_BOX_SIZE 1000.0f  // width and height of the shadow camera's box
#define SHADOW_MAP_TEXELS 2048.0f  // texels across the shadow map

Quat Level_GravityFrame(const SLevelSettings& s)
{
    return Quat_FromEuler(Vec3{s.Gravity_Angle, s.Gravity_Pitch - C_PI, 0.0f});
}

// The unit vector of azimuth a and angle p from the up axis.
static Vec3 Spherical(float a, float p)
{
    return {cosf(a) * sinf(p), sinf(a) * sinf(p), cosf(p)};
}

Vec3 Level_LightDirection(const SLevelSettings& s)
{
    return Quat_RotateVector(Level_GravityFrame(s), Spherical(s.LightDir_Angle, s.LightDir_Pitch));
}

Vec4 Level_SunColor(const Vec3& lightColor)
{
    return {Math_Pow(lightColor.x, 0.5f), Math_Pow(lightColor.y, 0.5f), Math_Pow(lightColor.z, 0.5f), 1.0f};
}

Quat CLevel::GravityFrame() const
{
    return Level_GravityFrame(Settings);
}

Vec3 CLevel::LightDirection() const
{
    return Level_LightDirection(Settings);
}

void CLevel::SetupShadowCamera(CLevel* level)
{
    G_ASSERT(level);
    const SLevelSettings& s = level->Settings;
    SCameraState& cam = g_Camera;
    cam.Target = cam.Position;
    Mat4 frame = Mat4_FromQuat(level->GravityFrame());
    Vec3 d = Vec3_Normalized(Mat4_TransformDirection(frame, Spherical(s.LightDir_Angle, s.LightDir_Pitch)));
    cam.Position = cam.Target + d * s.ClipDist;
    Vec3 across = Spherical(s.LightDir_Angle + C_PI * 0.5f, s.LightDir_Pitch + C_PI * 0.5f) * s.ShadowUpLength;
    Vec3 u = Vec3_Normalized(Mat4_TransformDirection(frame, across));
    cam.Up = Vec3_Cross(d, u);
    // The box moves across the light in whole shadow-map texels only, so the texel grid stays
    // put in the world and a shadow's edge does not shimmer while the eye moves a little.
    Vec3 f = -d;
    Vec3 side = Vec3_Normalized(Vec3_Cross(f, cam.Up));
    Vec3 lift = Vec3_Cross(side, f);
    const float texel = SHADOW_BOX_SIZE / SHADOW_MAP_TEXELS;
    float a = Vec3_Dot(cam.Target, side), b = Vec3_Dot(cam.Target, lift);
    Vec3 snap = side * (floorf(a / texel + 0.5f) * texel - a) + lift * (floorf(b / texel + 0.5f) * texel - b);
    cam.Target = cam.Target + snap;
    cam.Position = cam.Position + snap;
    cam.Fov = SHADOW_BOX_SIZE;
    cam.Aspect = SHADOW_BOX_SIZE;
    cam.Near = -s.ClipDist;
    cam.Far = 2.0f * s.ClipDist;
}
