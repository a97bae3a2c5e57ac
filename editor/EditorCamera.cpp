/*
 * The editor camera: a free-flying view whose keys drive the velocity of the
 * level's editor camera body, so it slides, slows with the body's damping and
 * stops at obstacles; its position is read back from the body every step.
 */
#include "editor/EditorCamera.h"
#include "core/Events.h"
#include "core/IGame.h"
#include "render/Camera.h"
#include "world/GameLevel.h"
#include "world/Physics.h"

#include <cmath>

// Turns mouse and keys into view angles and a body velocity during the step, and into g_Camera
// when the view is set up. Yaw and pitch are angles in the gravity frame, so the view tilts with
// gravity, and both halves rebuild their axes from them through the same helper. The step stores
// the previous and current positions, and the view setup blends between the two by alpha.
static Vec3 EditorCam_Direction(const Quat& gravity, float yaw, float pitch)
{
    Vec3 d = {cosf(yaw) * sinf(pitch), sinf(yaw) * sinf(pitch), cosf(pitch)};
    return Quat_RotateVector(gravity, d);
}

void EditorCam_Axes(const Quat& gravity, float yaw, float pitch, Vec3& forward, Vec3& side)
{
    forward = EditorCam_Direction(gravity, yaw, pitch);
    // The side ignores pitch, so it keeps unit length and stays level in the gravity frame even
    // when looking straight up, where forward has no horizontal part.
    side = EditorCam_Direction(gravity, yaw + C_PI / 2, C_PI / 2);
}

void EditorCam_Look(float& yaw, float& pitch)
{
    if (g_MouseRight && !g_PrevMouseRight)
    {
        // Current and previous positions are both set to the centre, so the warp itself does not
        // count as movement.
        SDL_WarpMouse(C_WINDOW_WIDTH / 2, C_WINDOW_HEIGHT / 2);
        g_MouseX = g_PrevMouseX = (float)(C_WINDOW_WIDTH / 2);
        g_MouseY = g_PrevMouseY = (float)(C_WINDOW_HEIGHT / 2);
        g_MouseCaptured = 1;
    }
    if (!g_MouseRight && g_PrevMouseRight)
        g_MouseCaptured = 0;
    if (g_MouseRight && g_PrevMouseRight)
    {
        yaw = fmodf(yaw - EDITOR_CAM_TURN * (g_MouseX - g_PrevMouseX), 2.0f * C_PI);
        pitch = fminf(fmaxf(pitch + EDITOR_CAM_TURN * (g_MouseY - g_PrevMouseY), 0.0f), C_PI);
    }
}

static bool EditorCam_Held(int key)
{
    return g_Keys[key] || g_PrevKeys[key];
}

Vec3 EditorCam_Move(const Vec3& forward, const Vec3& side)
{
    float scale = EditorCam_Held(SDLK_LSHIFT) ? 2.0f : 1.0f;
    Vec3 f = forward * scale;
    Vec3 s = side * scale;
    Vec3 move = {0, 0, 0};
    if (EditorCam_Held(SDLK_w))
        move = move + f;
    if (EditorCam_Held(SDLK_s))
        move = move - f;
    if (EditorCam_Held(SDLK_a))
        move = move + s;
    if (EditorCam_Held(SDLK_d))
        move = move - s;
    return move;
}

void CLevel::UpdateEditorCamera()
{
    EditorCam_Look(EditorCamYaw, EditorCamPitch);
    Vec3 forward, side;
    EditorCam_Axes(GravityFrame(), EditorCamYaw, EditorCamPitch, forward, side);
    Vec3 move = EditorCam_Move(forward, side);
    EditorCamPrevPos = EditorCamPos;
    G_ASSERT(g_EditorCameraBody);
    // Without a net key direction the velocity is left alone, so damping slows the body gradually
    // instead of stopping it at once.
    if (Vec3_Dot(move, move) != 0.0f)
    {
        Vec3 v = move * (EDITOR_CAM_SPEED * g_PhyScale);
        g_EditorCameraBody->setLinearVelocity(btVector3(v.x, v.y, v.z));
    }
    g_EditorCameraBody->setGravity(btVector3(0, 0, 0));
    g_EditorCameraBody->setDamping(0.8f, 1.0f);
    btTransform t;
    g_EditorCameraBody->getMotionState()->getWorldTransform(t);
    const btVector3& o = t.getOrigin();
    // Body units times 50 are render units: an origin x of 2 becomes 100.
    EditorCamPos = {o.x() * 50.0f, o.y() * 50.0f, o.z() * 50.0f};
}

void CLevel::SetupEditorView(float alpha)
{
    Vec3 eye = EditorCamPrevPos + (EditorCamPos - EditorCamPrevPos) * alpha;
    Vec3 forward, side;
    EditorCam_Axes(GravityFrame(), EditorCamYaw, EditorCamPitch, forward, side);
    g_Camera.Position = eye;
    g_Camera.Target = eye + forward;
    // At yaw 0 and pitch pi/2 in an unturned frame, forward is +X and side is +Y, so up comes out
    // as +Z.
    g_Camera.Up = Vec3_Cross(forward, side);
    g_Camera.Fov = 90.0f;
    g_Camera.Aspect = 1.7777778f;
    g_Camera.Near = 2.0f;
    g_Camera.Far = Settings.ClipDist;
}
