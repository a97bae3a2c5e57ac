/*
 * Builds and tears down the rider: an animated model, the physics body that carries it, its sounds
 * and its input actions. The constructor needs a current level and a model whose first part has
 * points; the destructor takes the rider out of the global lists again. The level file places the
 * body's origin, while position is where the model is drawn, apart by hullCentre, and creating,
 * moving and saving the rider each respect that difference.
 */
#include "game/Rider.h"
#include "core/Error.h"
#include "core/InputAction.h"
#include "render/GameMesh.h"
#include "render/GameShader.h"
#include "world/GameLevel.h"

#include <AL/al.h>

static SEntityType s_RiderType;

SEntityType* CRider::RegisterType()
{
    return Entity_RegisterType(&s_RiderType, "Rider", Create);
}

CEntity* CRider::Create(GPropertyMap& props)
{
    return Entity_Make<CRider>(props, s_RiderType);
}

// The constructor's loop reads five rows and passes 1 for the first three and 2 for the rest, so
// the order and number of rows here are tied to it.
static const char* const s_AnimFiles[][2] = {
    {"Data/Models/Idle.anf", "idle"},      {"Data/Models/TurnLeft.anf", "left"},
    {"Data/Models/TurnRight.anf", "right"}, {"Data/Models/Cut0.anf", "cut0"},
    {"Data/Models/Cut1.anf", "cut1"},
};

CRider::CRider(GPropertyMap& props)
    : CEntity(props), rigidBody(nullptr), hullCentre{0, 0, 0}, steer(0), cameraOffset{0, 0, 0}, cutTimer(0),
      prevCutTimer(0)
{
    G_ASSERT(g_Level);
    GMapNode<GString, GString>* p = props.Find(GString("Position"));
    // WriteProperties saves under this same key; without it the position left by the CEntity
    // constructor stays.
    if (p)
        position = Entity_ParseVec3(p->value);
    client.Position = position;
    client.StorePrevTransform();

    client.Mesh = Mesh_Load(GString(RIDER_MODEL_PATH));
    client.UpdateBounds(true, true);
    g_Level->AddRenderable(&client);
    client.AnimController = &controller;

    GMesh* mesh = client.Mesh;
    for (u32 i = 0; i < mesh->Bones.Size(); i++)
    {
        controller.BoneNames.Insert(controller.BoneNames.Size(), mesh->Bones[i].Name);
        controller.Pose.Insert(controller.Pose.Size(), Quat{0, 0, 0, 1});
    }
    for (u32 i = 0; i < 5; i++)
        controller.AddAnimation(GString(s_AnimFiles[i][0]), GString(s_AnimFiles[i][1]), i < 3 ? 1 : 2);
    controller.Play(GString("idle"), 2.0f, false);

    CreateBody();
    StartChaseCamera();
    LoadSounds();
    for (SInputAction& action : g_InputActions)
    {
        g_RegisteredActions.Insert(g_RegisteredActions.Size(), &action);
        Input_BindAction(&action, 1);
    }
}

void CRider::CreateBody()
{
    GMesh* mesh = client.Mesh;
    if (mesh->Parts.Size())
    {
        const GArray<Vec3>& points = mesh->Parts[0].Points;
        rigidBody = Phy_CreateHullBody(&hullCentre, points.Size() ? &points[0] : nullptr, (int)points.Size());
    }
    // Every step drives the body: a model without a hull cannot ride.
    if (!rigidBody)
        C_FatalError("CRider - the first part of \"%s\" has no points for the rider's body\n", RIDER_MODEL_PATH);
    // Bullet would otherwise put a resting body to sleep and stop simulating it.
    rigidBody->setActivationState(DISABLE_DEACTIVATION);
    // The body takes the level's position before the offset is subtracted. With position (0, 0,
    // 100) and hullCentre (0, 0, 1) the body sits at height 100 and the model is drawn at 99.
    Phy_SetBodyPosition(&position, rigidBody);
    // Drawn where the first step will draw it: the body's origin less the hull centre.
    position = position - hullCentre;
    client.Position = position;
    client.StorePrevTransform();
    rigidBody->setDamping(0.2f, 0.2f);
    rigidBody->setFriction(0.3f);
    rigidBody->setRestitution(0.3f);
    Phy_SetBodyMass(rigidBody, 70.0f, 10.0f);
    // An edited rider has no gravity from its first physics step on: it stays where it was put.
    if (g_Level->EditMode)
        rigidBody->setGravity(btVector3(0, 0, 0));
    // Bullet reports added contacts only for pairs in which an object has this flag; the OR keeps
    // the flags already set.
    rigidBody->setCollisionFlags(rigidBody->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    body = rigidBody;
    g_PhyContactCallbacks.PushBack(this);
}

void CRider::LoadSounds()
{
    static const char* const files[RiderSound_Count] = {
        "Data/Sounds/snow-slide-1.wav", "Data/Sounds/snow-hit-1.wav", "Data/Sounds/sword-swish.wav",
        "Data/Sounds/sword-hit.wav",    "Data/Music/skvrn.ogg",
    };
    for (int i = 0; i < RiderSound_Count; i++)
    {
        CSoundEmitter& s = sounds[i];
        g_SoundSystem.Load(files[i], &s);
        s.GroupMask = i == RiderSound_Music ? 2 : 1;
        g_SoundSystem.ApplyGain(&s);
        // The effects are placed in the world: under OpenAL's default distance model and rolloff
        // they keep full gain up to 10 units and have half of it at 20.
        if (i != RiderSound_Music && s.Owner)
        {
            alSourcei(s.Source, AL_SOURCE_RELATIVE, AL_FALSE);
            alSourcef(s.Source, AL_REFERENCE_DISTANCE, 10.0f);
        }
    }
    CSoundEmitter& slide = sounds[RiderSound_Slide];
    // The slide runs as a silent loop from the start, so raising its gain is enough to make it
    // heard.
    slide.Gain = 0;
    g_SoundSystem.ApplyGain(&slide);
    slide.Loop = 1;
    if (slide.Owner)
        alSourcei(slide.Source, AL_LOOPING, AL_TRUE);
    slide.Play();

    CSoundEmitter& music = sounds[RiderSound_Music];
    music.Loop = 1;
    if (music.Owner)
        alSourcei(music.Source, AL_LOOPING, AL_FALSE);
    music.Play();
}

CRider::~CRider()
{
    // The list holds a bare pointer to this rider, which would dangle once it is gone. CreateBody
    // adds it once, so the search ends at the first match and does not step on from the removed
    // node.
    for (GListNode<PhyContactCallback*>* node = g_PhyContactCallbacks.first; node; node = node->next)
    {
        if (node->obj == this)
        {
            g_PhyContactCallbacks.Remove(node);
            break;
        }
    }
    Phy_DestroyBody(rigidBody);
    g_FocusPoint = {0, 0, 0, 0};  // the camera no longer follows a rider
    Mesh_Release(client.Mesh);
    // g_Level must still be set here; Game_LoadLevel replaces it only after deleting the old
    // level.
    g_Level->RemoveRenderable(&client);
    for (SInputAction& action : g_InputActions)
        Input_UnregisterAction(&action);
    for (int i = RiderSound_Count - 1; i >= 0; i--)
        if (sounds[i].Owner)
            g_SoundSystem.Release(&sounds[i]);
    controller.Clear();
    client.NodeRefs.Free();
}

IRenderable* CRider::RenderClient()
{
    return &client;
}

bool CRider::FollowClient(const IRenderable* moved)
{
    if (moved != &client)
        return false;
    position = client.Position;
    const Quat& r = client.Rotation;
    // The model's place plus the turned hull centre gives the body's origin: without rotation, a
    // drawn height of 99 and a centre of 1 give 100.
    Vec3 origin = position + Quat_RotateVector(r, hullCentre);
    btTransform t;
    t.setOrigin(btVector3(origin.x, origin.y, origin.z) * g_PhyScale);
    t.setRotation(btQuaternion(-r.x, -r.y, -r.z, r.w));  // the model turns by the body's conjugate
    rigidBody->setWorldTransform(t);
    rigidBody->getMotionState()->setWorldTransform(t);
    // A rider moved by hand drops its old motion instead of flying on from the new place.
    rigidBody->setLinearVelocity(btVector3(0, 0, 0));
    rigidBody->setAngularVelocity(btVector3(0, 0, 0));
    rigidBody->activate(true);
    return true;
}

void CRider::WriteProperties(GPropertyMap& props)
{
    CEntity::WriteProperties(props);
    // Taken from the body, not from position: saving the drawn height of 99 would put the body
    // there on the next load and lower the rider by 1 with each save.
    btVector3 o = rigidBody->getWorldTransform().getOrigin() / g_PhyScale;
    props[GString("Position")].Format(3 * GSTRING_FLOAT_TEXT + 2, "%f;%f;%f", o.x(), o.y(), o.z());
}

// The velocity of a rigid body; zero for other collision objects.
static btVector3 Rider_Velocity(const btCollisionObjectWrapper* object)
{
    const btRigidBody* b = btRigidBody::upcast(object->getCollisionObject());
    return b ? b->getLinearVelocity() : btVector3(0, 0, 0);
}

bool CRider::OnContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* object0, int part0, int index0,
                            const btCollisionObjectWrapper* object1, int part1, int index1)
{
    CSoundEmitter& hit = sounds[RiderSound_SnowHit];
    // The difference counts in any direction, so sliding is heard as well as impact: a relative
    // speed of 2 gives a gain of 0.6, and nothing here caps it at 1.
    hit.Gain = (Rider_Velocity(object0) - Rider_Velocity(object1)).length() * 0.3f;
    g_SoundSystem.ApplyGain(&hit);
    // It sounds where the rider is (left at the source's start, it played at the world's origin).
    if (hit.Owner)
        alSource3f(hit.Source, AL_POSITION, client.Position.x, client.Position.y, client.Position.z);
    hit.Play();
    return false;
}

bool CRider::OnContactPoint(btManifoldPoint* point, const btCollisionObject* body0, const btCollisionObject* body1)
{
    return true;
}
