/*
 * "Rider": the player. An animated model on a dynamic convex-hull body that
 * slides under the level's gravity, steered and pushed by the five input
 * actions, swinging the sword at the trees in front of it. While it exists it
 * owns the five action bindings, the chase camera and the audio listener, and
 * its sounds: the slide (gain from speed while touching), the snow hit (on
 * new contacts), the sword swish and hit, and the music.
 *
 * The body, its contact callback and the render client live from the
 * constructor to the destructor; a rider model without points in its first
 * part is a fatal error. Each step the entity position follows the drawn
 * position, so the finish line and a saved level see where the rider is.
 */
#pragma once
#include "render/GameAnim.h"
#include "render/GameRender.h"
#include "sound/Sound.h"
#include "world/Entity.h"
#include "world/Physics.h"

#define RIDER_MODEL_PATH "Data/Models/Rider.mdd"

// Emitter slots of the rider, in load order.
enum ERiderSound
{
    RiderSound_Slide = 0,
    RiderSound_SnowHit,
    RiderSound_SwordSwish,
    RiderSound_SwordHit,
    RiderSound_Music,
    RiderSound_Count
};

// The chase camera's eye and target for the rider at pos looking along offset.
void Rider_ChaseView(const Vec3& pos, const Vec3& offset, Vec3* eye, Vec3* target);

// The point the chase camera keeps in view for the rider's world box: its centre, and a
// radius that holds the whole box.
Vec4 Rider_FocusPoint(const AABB& box);

class CRider : public CEntity, public PhyContactCallback
{
public:
    SMeshClient client;                       // the drawn model; registered with the level
    GAnimController controller;               // skins the model; the client points to it
    btRigidBody* rigidBody;                   // the hull body, owned
    Vec3 hullCentre;                          // mean of the hull points, render units
    s32 steer;                                // steering whose animation plays: -1 left, 0 none, 1 right
    Vec3 cameraOffset;                        // chase camera's smoothed look offset
    CSoundEmitter sounds[RiderSound_Count];   // slide, snow hit, sword swish, sword hit, music
    float cutTimer;                           // seconds left of the current swing; 0 or below between swings
    float prevCutTimer;                       // cutTimer at the start of the step

    // "Position" (x;y;z) is the body's origin; the model is drawn the hull centre
    // below it, as every step draws it.
    explicit CRider(GPropertyMap& props);
    ~CRider() override;
    void Update(float dt) override;
    // Its client moved: the body goes where the drawn model now is, at rest.
    bool FollowClient(const IRenderable* moved) override;
    IRenderable* RenderClient() override;
    // The base's keys and "Position", the body's origin, which the constructor reads.
    void WriteProperties(GPropertyMap& props) override;

    // Plays the snow hit with a gain from the two bodies' relative speed; false.
    bool OnContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* object0, int part0, int index0,
                        const btCollisionObjectWrapper* object1, int part1, int index1) override;
    // True: any contact point means the rider touches something.
    bool OnContactPoint(btManifoldPoint* point, const btCollisionObject* body0,
                        const btCollisionObject* body1) override;

    static SEntityType* RegisterType();
    static CEntity* Create(GPropertyMap& props);

private:
    void CreateBody();
    void LoadSounds();
    void ApplyKeys(const Quat& rot, float dt);
    void SwingSword(const Vec3& pos, float dt);
    void CutTrees(const Vec3& pos, const Quat& rot);
    void KeepUpright(const Vec3& up, const Quat& rot);
    void PlaceCameraAndListener(const Vec3& pos, const Vec3& facing, const Vec3& up, float dt);
    void StartChaseCamera();
    void PlaceClient(float dt);
};
