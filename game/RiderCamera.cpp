/*
 * The rider's chase camera: the eye and target from the rider's place and the
 * smoothed look offset, the camera a new rider starts with, and the point the
 * camera keeps in view through whatever stands between it and the rider.
 */
#include "game/GameUp.h"
#include "game/Rider.h"
#include "render/Camera.h"
#include "render/GameShader.h"
#include "world/GameLevel.h"

#include <cmath>

void Rider_ChaseView(const Vec3& pos, const Vec3& offset, Vec3* eye, Vec3* target)
{
    float h = fmaxf(8.0f - fabsf(0.2f * offset.x), 0.0f);
    *eye = pos + Vec3{0, 8, 12} - Vec3{offset.x, offset.y, 2.0f * offset.z - h};
    *target = *eye + offset - Vec3{0, 1, 0};
}

Vec4 Rider_FocusPoint(const AABB& box)
{
    Vec3 centre = (box.min + box.max) * 0.5f;
    float radius = (box.max - box.min).Length() * 0.5f;
    return {centre.x, centre.y, centre.z, radius};
}

// A new rider's camera stands where the chase settles for a rider at rest (the offset the
// steps lead to, 15 units along the facing) and both step snapshots hold it, so the level's
// first frame already shows the rider instead of blending from the last level's view.
void CRider::StartChaseCamera()
{
    const btTransform& t = rigidBody->getCenterOfMassTransform();
    btQuaternion q = t.getRotation();
    Quat rot = Quat_Normalized(Quat{-q.x(), -q.y(), -q.z(), q.w()});
    Vec3 origin = {t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z()};
    Vec3 pos = origin * 50.0f - Quat_RotateVector(rot, hullCentre);
    // The model stands where the steps will put it (the body holds the hull's centre at the
    // entity's position), so the first frame does not draw it a hull's height too high.
    client.Position = pos;
    client.Rotation = rot;
    client.StorePrevTransform();
    cameraOffset = Quat_RotateVector(rot, {0, -1, 0}) * 15.0f;
    Vec3 eye, target;
    Rider_ChaseView(pos, cameraOffset, &eye, &target);
    g_Camera.Position = eye;
    g_Camera.Target = target;
    g_Camera.Up = Game_UpVector(g_Level->Settings);
    Cam_GetState(g_CamCurState);
    g_CamPrevState = g_CamCurState;
    client.UpdateBounds(true, false);
    g_FocusPoint = Rider_FocusPoint(client.GetAABB());
}
