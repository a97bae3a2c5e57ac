/*
 * The editor camera's steps without the level: its axes in the gravity frame,
 * the right-button mouse look and the move keys. They read the process-wide
 * key and mouse state of the current and previous step.
 */
#pragma once
#include "core/GMath.h"

#define EDITOR_CAM_SPEED 100.0f  // render units per second along the forward axis
#define EDITOR_CAM_TURN 0.01f    // radians per mouse pixel

// Forward D(yaw, pitch) and side D(yaw + pi/2, pi/2) turned by the gravity frame.
void EditorCam_Axes(const Quat& gravity, float yaw, float pitch, Vec3& forward, Vec3& side);
// The right button's step: a press centres and captures the mouse, a release
// frees it, a hold turns yaw and pitch by the mouse's movement (pitch kept in 0..pi).
void EditorCam_Look(float& yaw, float& pitch);
// The move direction of the held keys: 'w' +F, 's' -F, 'a' +S, 'd' -S, all
// doubled while Left Shift is held; a key counts while down now or in the previous step.
Vec3 EditorCam_Move(const Vec3& forward, const Vec3& side);
