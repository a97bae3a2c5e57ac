/*
 * Turns mouse movement into two angles and held keys into a velocity for a physics body, then
 * copies the body's place into the entity and the live camera. The physics thus decides where the
 * camera is, while the angles alone decide where it looks. The angles travel through the
 * properties and the archive; the velocity is not saved.
 */
#include "world/FPSCameraEntity.h"
#include "core/Events.h"
#include "core/IGame.h"
#include "render/Camera.h"
#include "world/Physics.h"

#include <cmath>
#include <cstdlib>

static SEntityType s_FPSCameraType;

SEntityType* CFPSCameraEntity::RegisterType()
{
    return Entity_RegisterType(&s_FPSCameraType, "FPSCamera", Create);
}

CEntity* CFPSCameraEntity::Create(GPropertyMap& props)
{
    return Entity_Make<CFPSCameraEntity>(props, s_FPSCameraType);
}

CFPSCameraEntity::CFPSCameraEntity(GPropertyMap& props) : CEntity(props), yaw(0), pitch(0), body(nullptr)
{
    GMapNode<GString, GString>* zAngle = props.Find(GString("ZAngle"));
    if (zAngle)
        pitch = (float)atof(zAngle->value.data);
    GMapNode<GString, GString>* yawAngle = props.Find(GString("Yaw"));
    if (yawAngle)
        yaw = (float)atof(yawAngle->value.data);
    g_MouseCaptured = 1;
    body = Phy_CreateCapsuleBody(10, 0, position.x, position.y, position.z, 1);
}

CFPSCameraEntity::~CFPSCameraEntity()
{
    g_MouseCaptured = 0;
    Phy_DestroyBody(body);
}

// Down in this step or in the previous one.
static bool FPSCamera_Held(int key)
{
    return g_Keys[key] || g_PrevKeys[key];
}

void CFPSCameraEntity::Update(float dt)
{
    // 100 counts of mouse travel turn the view by 1 radian; fmodf keeps the sign, so yaw lies
    // between -2 pi and 2 pi.
    yaw = fmodf(yaw + (g_MouseX - g_PrevMouseX) * 0.01f, 2.0f * C_PI);
    pitch += (g_MouseY - g_PrevMouseY) * 0.01f;
    pitch = pitch < 0 ? 0 : (pitch > C_PI ? C_PI : pitch);

    Vec3 forward = {cosf(yaw) * sinf(pitch), sinf(yaw) * sinf(pitch), cosf(pitch)};
    // Independent of pitch, so it stays level and never parallel to forward, even when looking
    // straight up or down.
    Vec3 side = {cosf(yaw + C_PI / 2), sinf(yaw + C_PI / 2), 0};
    if (FPSCamera_Held(SDLK_LSHIFT))
    {
        forward = forward * 2.0f;
        side = side * 2.0f;
    }
    Vec3 move = {0, 0, 0};
    if (FPSCamera_Held(SDLK_w))
        move = move + forward;
    if (FPSCamera_Held(SDLK_s))
        move = move - forward;
    if (FPSCamera_Held(SDLK_a))
        move = move - side;
    if (FPSCamera_Held(SDLK_d))
        move = move + side;
    move = move * 60.0f;
    // Without a key the body keeps its velocity and the damping below slows it. Directions add up
    // unnormalized: w with d gives about 85 instead of 60.
    if (Vec3_Dot(move, move) != 0.0f)
    {
        Vec3 v = move * g_PhyScale;
        body->setLinearVelocity(btVector3(v.x, v.y, v.z));
    }
    body->setGravity(btVector3(0, 0, 0));
    body->setDamping(0.8f, 1.0f);

    btTransform t;
    body->getMotionState()->getWorldTransform(t);
    const btVector3& o = t.getOrigin();
    // From physics units back to render units.
    position = {o.x() * 50.0f, o.y() * 50.0f, o.z() * 50.0f};
    g_Camera.Position = position;
    g_Camera.Target = position + forward;
    // At yaw 0 and pitch pi/2, (1,0,0) x (0,1,0) gives (0,0,1); Shift lengthens the vector but
    // keeps its direction.
    g_Camera.Up = Vec3_Cross(forward, side);
}

void CFPSCameraEntity::Serialize(FArchive& archive)
{
    CEntity::Serialize(archive);
    FArchive::SerializeBE32(archive, yaw);
    FArchive::SerializeBE32(archive, pitch);
}

void CFPSCameraEntity::WriteProperties(GPropertyMap& props)
{
    CEntity::WriteProperties(props);
    props[GString("ZAngle")].Format(GSTRING_FLOAT_TEXT, "%f", pitch);
    props[GString("Yaw")].Format(GSTRING_FLOAT_TEXT, "%f", yaw);
}
