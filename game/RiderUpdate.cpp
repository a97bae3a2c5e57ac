/*
 * The rider's fixed step: pose from the body, gravity, key forces, the sword,
 * the upright couple, the heading, the steering animation, the chase camera,
 * the listener and the slide sound, then the model's place in the index.
 */
#include "core/InputAction.h"
#include "core/Matrix.h"
#include "core/Platform.h"
#include "game/GameState.h"
#include "game/GameUp.h"
#include "game/Rider.h"
#include "game/Tree.h"
#include "render/Camera.h"
#include "render/GameShader.h"
#include "world/GameLevel.h"

#include <AL/al.h>
#include <cmath>
#include <cstring>

// The values index g_InputActions directly, so their order decides which binding drives which
// move.
enum
{
    Action_Left = 0,
    Action_Right,
    Action_Fwd,
    Action_SlowDown,
    Action_Cut
};

static btVector3 Rider_Bt(const Vec3& v)
{
    return btVector3(v.x, v.y, v.z);
}

static Vec3 Rider_Vec(const btVector3& v)
{
    return {v.x(), v.y(), v.z()};
}

// Counts a fresh press as well as a held key, since only the up state is excluded.
static bool Rider_Acts(int action)
{
    return g_InputActions[action].state != INPUT_STATE_UP;
}

void CRider::Update(float dt)
{
    const SLevelSettings& settings = g_Level->Settings;
    // In edit mode the body drives nothing: its gravity is zeroed and the client keeps the pose it
    // was given.
    if (g_Level->EditMode)
    {
        rigidBody->setGravity(btVector3(0, 0, 0));
        client.StorePrevTransform();
        PlaceClient(dt);
        return;
    }
    // Must run before Position and Rotation are overwritten, or the previous pose is lost.
    client.StorePrevTransform();
    const btTransform& t = rigidBody->getCenterOfMassTransform();
    btQuaternion q = t.getRotation();
    Quat rot = Quat_Normalized(Quat{-q.x(), -q.y(), -q.z(), q.w()});
    // One physics unit is 50 render units. hullCentre is already in render units, so it is
    // subtracted after scaling: unrotated, a body at z 2 with a hull centre at z 5 draws at 95.
    Vec3 pos = Rider_Vec(t.getOrigin()) * 50.0f - Quat_RotateVector(rot, hullCentre);
    client.Position = pos;
    client.Rotation = rot;

    Vec3 gravity = Vec3_FromSpherical({settings.Gravity_Angle, settings.Gravity_Pitch, settings.Gravity_Strength});
    // 0.02 is 1/50, the same scale the other way. Setting it every step also ends the zero gravity
    // left by edit mode.
    rigidBody->setGravity(Rider_Bt(gravity * 0.02f));

    // With left and right both held, the forces and impulses cancel, but stepSteer ends at 1, so
    // the right animation plays.
    s32 stepSteer = 0;
    if (g_GameState != GS_LevelEnd)
    {
        Vec3 side = Quat_RotateVector(rot, {-1, 0, 0}) * 100.0f;
        if (Rider_Acts(Action_Left))
        {
            stepSteer = -1;
            rigidBody->applyCentralForce(Rider_Bt(-side));
            // An impulse acts in full whatever dt is, unlike the force above, so the turn rate
            // depends on the number of steps per second.
            rigidBody->applyTorqueImpulse(btVector3(0, 0, 0.3f));
        }
        if (Rider_Acts(Action_Right))
        {
            stepSteer = 1;
            rigidBody->applyCentralForce(Rider_Bt(side));
            rigidBody->applyTorqueImpulse(btVector3(0, 0, -0.3f));
        }
        if (Rider_Acts(Action_Fwd))
        {
            float push = g_InputActions[Action_Fwd].state == INPUT_STATE_PRESSED ? 60.0f : 40.0f;
            rigidBody->applyCentralForce(Rider_Bt(Quat_RotateVector(rot, {0, -push, 0})));
        }
        // Bullet raises (1 - damping) to the time passed in, so this adds eight steps' worth of
        // the body's own damping.
        if (Rider_Acts(Action_SlowDown))
            rigidBody->applyDamping(8.0f * dt);
    }

    SwingSword(pos, dt);
    // True in one step per swing, as the timer crosses its halfway mark: with dt 0.1 it goes from
    // 0.3 to 0.2.
    if (cutTimer < 0.25f && prevCutTimer >= 0.25f)
        CutTrees(pos, rot);

    Vec3 up = Game_UpVector(settings);
    KeepUpright(up, rot);

    Vec3 facing = Quat_RotateVector(rot, {0, -1, 0});
    Vec3 v = Rider_Vec(rigidBody->getLinearVelocity());
    float speed = v.Length();
    if (speed > 0)
    {
        Vec3 n = v * (1.0f / speed);
        // Turns the direction 2% towards the facing. The blend is not renormalised, so sliding
        // sideways also costs speed: at right angles about 2% a step.
        rigidBody->setLinearVelocity(Rider_Bt(Vec3_Lerp(n, facing, 0.02f) * speed));
    }

    // Plays only on a change, so a held key does not restart the animation.
    if (stepSteer != steer)
    {
        static const char* const names[3] = {"left", "idle", "right"};
        controller.Play(GString(names[stepSteer + 1]), 2.0f, false);
        steer = stepSteer;
    }

    PlaceCameraAndListener(pos, facing, up, dt);
    PlaceClient(dt);
}

void CRider::SwingSword(const Vec3& pos, float dt)
{
    // Saved before the countdown so that Update can detect the crossing.
    prevCutTimer = cutTimer;
    if (g_InputActions[Action_Cut].state == INPUT_STATE_PRESSED && cutTimer <= 0 && g_GameState != GS_LevelEnd)
    {
        controller.Play(GString((C_Rand() & 1) ? "cut1" : "cut0"), 2.0f, true);
        cutTimer = 0.5f;
        CSoundEmitter& swish = sounds[RiderSound_SwordSwish];
        if (swish.Owner)
            alSource3f(swish.Source, AL_POSITION, pos.x, pos.y, pos.z);
        swish.Play();
    }
    if (cutTimer > 0)
        cutTimer -= dt;
}

void CRider::CutTrees(const Vec3& pos, const Quat& rot)
{
    Vec3 cutDir = Quat_RotateVector(rot, Vec3_Normalized({0, -1, -0.7f}));
    CSoundEmitter& hit = sounds[RiderSound_SwordHit];
    for (u32 i = 0; i < g_Level->UpdateList.Size(); i++)
    {
        CEntity* e = g_Level->UpdateList[i];
        // The type name is tested first because the cast to CTree is valid only for trees.
        if (strcmp(e->type->name, "Tree") != 0 || ((CTree*)e)->cut)
            continue;
        Vec3 d = e->position - pos;
        // A dot product of 0.05 allows about 87 degrees either side of cutDir, so one swing can
        // cut several trees within 50 units.
        if (d.Length() <= 50.0f && Vec3_Dot(Vec3_Normalized(d), cutDir) >= 0.05f)
        {
            CTree::Cut((CTree*)e, pos);
            if (hit.Owner)
                alSource3f(hit.Source, AL_POSITION, pos.x, pos.y, pos.z);
            hit.Play();
        }
    }
}

void CRider::KeepUpright(const Vec3& up, const Quat& rot)
{
    Vec4 u4 = Mat4_TransformVec4(Mat4_FromQuat(rot), {up.x, up.y, up.z, 1.0f});
    Vec3 u = {u4.x, u4.y, u4.z};
    // The force at u and its opposite at the centre cancel as a push and leave only torque, which
    // is zero once u equals up. For a unit up, a 30 degree tilt gives 5.
    Vec3 f = (up - u) * 10.0f;
    rigidBody->applyForce(Rider_Bt(f), Rider_Bt(u));
    rigidBody->applyCentralForce(Rider_Bt(-f));
}

void CRider::PlaceCameraAndListener(const Vec3& pos, const Vec3& facing, const Vec3& up, float dt)
{
    g_CamPrevState = g_CamCurState;
    Vec3 v = Rider_Vec(rigidBody->getLinearVelocity());
    // Velocity weighs three times the facing, so the camera looks along the slide when moving and
    // along the facing at rest.
    Vec3 k = Vec3_Normalized(facing + v * 3.0f);
    float rate = 5.0f * dt;
    cameraOffset = Vec3_LerpRef(cameraOffset, k * 15.0f, rate);
    Vec3 eye, target;
    Rider_ChaseView(pos, cameraOffset, &eye, &target);
    g_Camera.Position = eye;
    g_Camera.Target = target;
    g_Camera.Up = up;
    Cam_GetState(g_CamCurState);
    g_FocusPoint = Rider_FocusPoint(client.WorldBox);

    CSoundEmitter& slide = sounds[RiderSound_Slide];
    if (g_SoundSystem.Enabled)
    {
        Vec3 look = Vec3_Normalized(target - eye);
        float orientation[6] = {look.x, look.y, look.z, up.x, up.y, up.z};
        alListener3f(AL_POSITION, eye.x, eye.y, eye.z);
        alListenerfv(AL_ORIENTATION, orientation);
    }
    if (slide.Owner)
        alSource3f(slide.Source, AL_POSITION, pos.x, pos.y, pos.z);
    // The contact callback answers true for any point, so a rider in the air gets gain 0.
    int touching = Phy_ForEachContact(rigidBody, this);
    slide.Gain = touching ? v.Length() * 0.6f : 0.0f;
    g_SoundSystem.ApplyGain(&slide);
}

void CRider::PlaceClient(float dt)
{
    controller.Update(dt);
    client.UpdateBounds(true, false);
    client.Box = client.GetAABB();
    // Removed and added again so that the index files the client under its new box.
    g_Level->Spatial->RemoveClient(&client);
    g_Level->Spatial->AddClient(&client);
    position = client.Position;
}
