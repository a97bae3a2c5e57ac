/*
 * The live camera g_Camera and what the passes derive from it: the view
 * matrix, the orthographic projection of a box camera, the culling planes and
 * the mouse's pick ray.
 *
 * Camera owners write the step snapshots g_CamPrevState and g_CamCurState;
 * Cam_Interpolate blends them into g_Camera each frame. A plane set is six
 * outward unit-normal planes (far, near, then four sides); a point p is inside
 * when dot(n, p) < d for all six. Mouse pixels map over the 1024 x 576 window,
 * y growing downwards.
 */
#pragma once
#include "core/GMath.h"

struct SCameraState
{
    Vec3 Position;  // eye point, render units
    Vec3 Target;    // point looked at
    Vec3 Up;        // up direction, any length
    float Fov;      // vertical field of view in degrees; an orthographic camera's view width
    float Aspect;   // width / height; an orthographic camera's view height
    float Near;     // near plane distance
    float Far;      // far plane distance
};
static_assert(sizeof(SCameraState) == 13 * sizeof(float), "the camera state is 13 floats");

extern SCameraState g_Camera;        // the live camera
extern SCameraState g_CamPrevState;  // the camera of the previous fixed step
extern SCameraState g_CamCurState;   // the camera of the current fixed step

void Cam_GetState(SCameraState& out);
void Cam_SetState(const SCameraState& state);
// g_Camera = prev + (cur - prev)*alpha, float by float.
void Cam_Interpolate(float alpha);

// The view matrix of g_Camera.
void Cam_LookAtMatrix(Mat4& out);
// The orthographic projection of g_Camera read as a box camera.
void Cam_OrthoProjection(Mat4& out);
// The perspective view volume of g_Camera.
void Cam_BuildFrustum(Plane out[6]);
// The box volume of g_Camera read as an orthographic camera.
void Cam_BuildOrthoFrustum(Plane out[6]);
// The ray from the eye through the mouse pixel, unit direction.
void Cam_MouseRay(Ray& out);
// The perspective volume cut to the window rectangle between start and the mouse.
void Cam_BoxSelectFrustum(const Vec2& start, Plane out[6]);
