/*
 * "Tree": one tree on the slope, drawn with the shared generated mesh
 * "[tree00]". It has a static capsule body only while the live camera is
 * within TREE_BODY_DISTANCE; once the rider cuts it, it counts towards
 * g_TreesCut and slides away from the rider at TREE_FLIGHT_SPEED for as long
 * as the level exists, without a body.
 */
#pragma once
#include "render/GameRender.h"
#include "world/Entity.h"

class btRigidBody;

#define TREE_MESH_NAME "[tree00]"
#define TREE_BODY_DISTANCE 400.0f  // a body strictly inside this distance from the camera
#define TREE_FLIGHT_SPEED 300.0f   // units per second of a cut tree

class CTree : public CEntity
{
public:
    s32 physicsActive;   // the tree wants a body
    SMeshClient client;  // the drawn tree; registered with the level
    s32 cut;             // 1 once cut
    Vec3 fallDirection;  // unit direction away from the rider, or zero
    btRigidBody* body;   // static capsule, null while it has none

    // "_POS" places it; whatever "MeshName" says, it draws "[tree00]", at
    // "Scale" (2;2;2 without it) and "Rotation" (x;y;z;w, none without it).
    explicit CTree(GPropertyMap& props);
    ~CTree() override;
    void Update(float dt) override;
    // Its client moved: the position and the body (when it has one) follow.
    bool FollowClient(const IRenderable* moved) override;
    // The base's keys, and "Scale" and "Rotation" when they are not the default.
    void WriteProperties(GPropertyMap& props) override;
    IRenderable* RenderClient() override;

    // Counts and launches a standing tree away from riderPosition; a cut tree stays as it is.
    static void Cut(CTree* tree, const Vec3& riderPosition);
    // Creates (for a standing tree) or destroys the body; physicsActive = on.
    static void SetPhysicsActive(CTree* tree, int on);
    // The body switch by the distance from the live camera.
    static void UpdateProximity(CTree* tree);

    static SEntityType* RegisterType();
    static CEntity* Create(GPropertyMap& props);
};
