/*
 * The physics layer: the one Bullet dynamics world of the process, the bodies
 * in the shapes the game uses, stepping, contact callbacks and contact queries.
 *
 * Callers speak render units; the layer multiplies every position, radius,
 * height, point and extent by g_PhyScale (0.02) on the way in, and values read
 * back from the library (transforms, debug lines) are multiplied by 50.
 * Velocities and forces set directly on a body are in physics units.
 * The world keeps the library's default gravity (0, -10, 0); every moving body
 * sets its own. Bodies are owned by their callers: they destroy them with
 * Phy_DestroyBody (or the same steps) before Phy_Shutdown. The world exists from
 * Phy_Init to Phy_Shutdown; the callback list outlives it.
 */
#pragma once
#include "core/GList.h"
#include "core/Vector.h"

#include <btBulletDynamicsCommon.h>

extern const float g_PhyScale;  // physics units per render unit (0.02)

extern btDbvtBroadphase* g_PhyBroadphase;                   // broad phase of the world
extern btDefaultCollisionConfiguration* g_PhyCollisionConfig;  // default pools and algorithms
extern btCollisionDispatcher* g_PhyDispatcher;              // narrow phase, holds the contact manifolds
extern btSequentialImpulseConstraintSolver* g_PhySolver;    // constraint solver
extern btDiscreteDynamicsWorld* g_PhyWorld;                 // the world, or null outside Phy_Init..Phy_Shutdown

// How a body's owner hears of its body's contacts. Owners are never deleted
// through this interface.
struct PhyContactCallback
{
    btCollisionObject* body = nullptr;  // the watched body, set by the owner

    // A new contact point of a body with the custom-material flag; true ends the walk.
    virtual bool OnContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* object0, int part0,
                                int index0, const btCollisionObjectWrapper* object1, int part1, int index1);
    // One current contact point of the watched body (Phy_ForEachContact); true ends the query.
    virtual bool OnContactPoint(btManifoldPoint* point, const btCollisionObject* body0,
                                const btCollisionObject* body1);

protected:
    ~PhyContactCallback() {}
};

// The registered callbacks, walked first to last. An owner appends its callback
// once its body exists and removes the node before the body or itself goes.
extern GList<PhyContactCallback*> g_PhyContactCallbacks;

// Creates the world and installs the debug drawer and the contact-added hook.
void Phy_Init();
// Deletes the world, solver, dispatcher, configuration and broad phase, in that order.
void Phy_Shutdown();
// Advances the world by four steps of dt seconds, one stepSimulation call each.
void Phy_Step(float dt);
// Replaces the world, which must hold no body, by a new one: nothing of one level's
// simulation (the step clock's remainder, the broadphase's tree and pair order, the
// contact pools) carries into the next. Stops the program when a body is left.
void Phy_ResetWorld();

// Dynamic convex hull of mass 1 around the mean of the points (render units).
// centre, when given, receives that mean and the hull is built relative to it;
// without it the hull is built around the origin. Null when count is 0.
btRigidBody* Phy_CreateHullBody(Vec3* centre, const Vec3* points, int count);
// A sphere (height 0) or a capsule along Z (height between the cap centres),
// at (x, y, z); dynamic: mass 10 and never sleeping, else static. Null for a
// negative height.
btRigidBody* Phy_CreateCapsuleBody(float radius, float height, float x, float y, float z, int dynamic);
// Static terrain body over width x length height samples (0..1, borrowed: they
// must outlive the body), centred at position, spanning extents. It carries the
// custom-material flag: every contact with it passes the contact-added hook,
// which turns normals tilted by inner cell edges back to the surface's.
btRigidBody* Phy_CreateTerrainBody(const float* heights, int width, int length, const Vec3* position,
                                   const Vec3* extents);
// Removes the body from the world and deletes its shape, motion state and itself.
void Phy_DestroyBody(btRigidBody* body);

// Moves the body's origin to position (render units), keeping its rotation, and wakes it.
void Phy_SetBodyPosition(const Vec3* position, btRigidBody* body);
// Sets the mass and an inertia of the shape's inertia for that mass times scale.
void Phy_SetBodyMass(btRigidBody* body, float mass, float inertiaScale);

// Offers each contact point of the body's manifolds to callback->OnContactPoint;
// 1 at the first true answer, 0 when none answers true.
int Phy_ForEachContact(const btCollisionObject* body, PhyContactCallback* callback);

// Frees every node of g_PhyContactCallbacks.
void Phy_ClearContactCallbacks();
