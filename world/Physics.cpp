/*
 * The physics world, its bodies, stepping and contact dispatch.
 */
#include "world/Physics.h"
#include "world/PhysicsDebug.h"
#include "world/TerrainShape.h"

#include <BulletCollision/CollisionShapes/btTriangleShape.h>

// Physics units per game unit: lengths and positions are multiplied by it on the way in, so 50
// game units become 1. Masses are not scaled.
const float g_PhyScale = 0.02f;

// These five are created together by Phy_Init and are null again after Phy_Shutdown. The world
// only points to the other four, so they must outlive it.
btDbvtBroadphase* g_PhyBroadphase = nullptr;
btDefaultCollisionConfiguration* g_PhyCollisionConfig = nullptr;
btCollisionDispatcher* g_PhyDispatcher = nullptr;
btSequentialImpulseConstraintSolver* g_PhySolver = nullptr;
btDiscreteDynamicsWorld* g_PhyWorld = nullptr;

// Asked in list order for each new contact point that involves their body, until one returns true.
GList<PhyContactCallback*> g_PhyContactCallbacks;

// The default returns false, which lets the next callback in the list see the point.
bool PhyContactCallback::OnContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* object0,
                                        int part0, int index0, const btCollisionObjectWrapper* object1,
                                        int part1, int index1)
{
    return false;
}

// The default returns false, so Phy_ForEachContact goes on to the next point.
bool PhyContactCallback::OnContactPoint(btManifoldPoint* point, const btCollisionObject* body0,
                                        const btCollisionObject* body1)
{
    return false;
}

// When one side of the contact is a terrain triangle, turns a normal that an
// inner cell edge tilted back to the surface's and moves the terrain's point
// along it, keeping the other body's point. object0 is the point's side A.
static void Phy_ClampTerrainEdgeContact(btManifoldPoint& point, const btCollisionObjectWrapper* object0,
                                        const btCollisionObjectWrapper* object1)
{
    const btCollisionObjectWrapper* terrain = nullptr;
    // While a terrain cell is tested, the wrapper's shape is the single triangle and the object's
    // own shape is the whole terrain. Both are checked, so triangles of other kinds of mesh are
    // left alone.
    for (const btCollisionObjectWrapper* side : {object0, object1})
        if (side->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE &&
            side->getCollisionObject()->getCollisionShape()->getShapeType() == TERRAIN_SHAPE_PROXYTYPE)
        {
            terrain = side;
            break;
        }
    if (!terrain)
        return;
    bool terrainIsA = terrain == object0;
    const btTriangleShape* triangle = (const btTriangleShape*)terrain->getCollisionShape();
    const btCustomHeightfieldTerrainShape* shape =
        (const btCustomHeightfieldTerrainShape*)terrain->getCollisionObject()->getCollisionShape();
    const btTransform& frame = terrain->getCollisionObject()->getWorldTransform();
    // The normal points from B to A: outward from the terrain when it is B.
    btVector3 outward = terrainIsA ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
    // The terrain shape works in its own frame. The basis is a pure rotation, so its transpose is
    // its inverse.
    btVector3 local = frame.getBasis().transpose() * outward;
    if (!shape->clampEdgeNormal(triangle->m_vertices1, terrainIsA ? point.m_localPointA : point.m_localPointB,
                                local))
        return;
    outward = frame.getBasis() * local;
    if (terrainIsA)
    {
        point.m_normalWorldOnB = -outward;
        // Keeps the library's relation A = B + normal * distance, where a negative distance means
        // penetration. In the other branch, with normal (0, 0, 1), A at height 1.9 and distance
        // -0.1, B lands at 2.0.
        point.m_positionWorldOnA = point.m_positionWorldOnB + point.m_normalWorldOnB * point.m_distance1;
        // The library recomputes world points from the local ones when it refreshes a manifold, so
        // without this the old point would come back.
        point.m_localPointA = frame.invXform(point.m_positionWorldOnA);
    }
    else
    {
        point.m_normalWorldOnB = outward;
        point.m_positionWorldOnB = point.m_positionWorldOnA - point.m_normalWorldOnB * point.m_distance1;
        point.m_localPointB = frame.invXform(point.m_positionWorldOnB);
    }
}

// The library calls this for new contact points of bodies with the custom-material
// flag, which the terrain body carries for its edge contacts.
static bool Phy_ContactAddedCallback(btManifoldPoint& point, const btCollisionObjectWrapper* object0,
                                     int part0, int index0, const btCollisionObjectWrapper* object1,
                                     int part1, int index1)
{
    // Runs before the callbacks, so they see the corrected normal and points.
    Phy_ClampTerrainEdgeContact(point, object0, object1);
    const btCollisionObject* body0 = object0->getCollisionObject();
    const btCollisionObject* body1 = object1->getCollisionObject();
    for (GListNode<PhyContactCallback*>* node = g_PhyContactCallbacks.first; node; node = node->next)
    {
        PhyContactCallback* callback = node->obj;
        if (callback->body != body0 && callback->body != body1)
            continue;
        if (callback->OnContactAdded(point, object0, part0, index0, object1, part1, index1))
            return true;
    }
    return false;
}

void Phy_Init()
{
    G_ASSERT(!g_PhyWorld);
    g_PhyBroadphase = new btDbvtBroadphase();
    btDefaultCollisionConstructionInfo info;
    g_PhyCollisionConfig = new btDefaultCollisionConfiguration(info);
    g_PhyDispatcher = new btCollisionDispatcher(g_PhyCollisionConfig);
    g_PhySolver = new btSequentialImpulseConstraintSolver();
    g_PhyWorld = new btDiscreteDynamicsWorld(g_PhyDispatcher, g_PhyBroadphase, g_PhySolver, g_PhyCollisionConfig);
    g_PhyWorld->setDebugDrawer(&g_PhyDebugDraw);
    // This hook is a global of the library, not a member of the world.
    gContactAddedCallback = Phy_ContactAddedCallback;
}

void Phy_Shutdown()
{
    // Reverse order of creation: the world's destructor still uses the broadphase and dispatcher,
    // so it must go first.
    delete g_PhyWorld;
    delete g_PhySolver;
    delete g_PhyDispatcher;
    delete g_PhyCollisionConfig;
    delete g_PhyBroadphase;
    g_PhyWorld = nullptr;
    g_PhySolver = nullptr;
    g_PhyDispatcher = nullptr;
    g_PhyCollisionConfig = nullptr;
    g_PhyBroadphase = nullptr;
}

void Phy_ResetWorld()
{
    // Bodies must be destroyed beforehand, since the world does not delete them. The callback list
    // is kept across the reset.
    G_ASSERT(g_PhyWorld && g_PhyWorld->getNumCollisionObjects() == 0);
    Phy_Shutdown();
    Phy_Init();
}

void Phy_Step(float dt)
{
    G_ASSERT(g_PhyWorld);
    // The fixed step equals dt, so each call simulates about one step, and the world advances by 4
    // * dt in all: a dt of 0.01 moves it 0.04.
    for (int i = 0; i < 4; i++)
        g_PhyWorld->stepSimulation(dt, 5, dt);
}

static btVector3 Phy_ToPhysics(const Vec3& v)
{
    return btVector3(v.x * g_PhyScale, v.y * g_PhyScale, v.z * g_PhyScale);
}

// A body of shape and mass with no rotation at origin (physics units) and zero
// local inertia, added to the world.
static btRigidBody* Phy_AddBody(btCollisionShape* shape, float mass, const btVector3& origin)
{
    G_ASSERT(g_PhyWorld);
    btTransform start;
    start.setIdentity();
    start.setOrigin(origin);
    btDefaultMotionState* motion = new btDefaultMotionState(start);
    // With zero local inertia the library gives the body no angular response, so contacts cannot
    // turn it until Phy_SetBodyMass sets one. Mass 0 makes it static.
    btRigidBody::btRigidBodyConstructionInfo info(mass, motion, shape, btVector3(0, 0, 0));
    btRigidBody* body = new btRigidBody(info);
    g_PhyWorld->addRigidBody(body);
    return body;
}

btRigidBody* Phy_CreateHullBody(Vec3* centre, const Vec3* points, int count)
{
    if (count <= 0)
        return nullptr;
    G_ASSERT(points);
    // Without centre the mean stays zero: the body's origin is the world origin and the points
    // keep their absolute places.
    Vec3 mean = {0, 0, 0};
    if (centre)
    {
        for (int i = 0; i < count; i++)
            mean += points[i];
        mean *= 1.0f / (float)count;
        *centre = mean;
    }
    // Points are stored relative to the origin. For two points at x = 0 and 100 with centre given,
    // the mean is 50, the origin 1 and the stored points -1 and 1.
    btVector3 origin = Phy_ToPhysics(mean);
    btConvexHullShape* shape = new btConvexHullShape();
    for (int i = 0; i < count; i++)
        shape->addPoint(Phy_ToPhysics(points[i]) - origin, false);
    // Only the hull's corners stay: the same shape, and each support query walks
    // the corners instead of every point of the model.
    shape->optimizeConvexHull();
    // addPoint was told not to update the local box each time, so it is computed once here.
    shape->recalcLocalAabb();
    return Phy_AddBody(shape, 1.0f, origin);
}

btRigidBody* Phy_CreateCapsuleBody(float radius, float height, float x, float y, float z, int dynamic)
{
    float r = radius * g_PhyScale;
    float h = height * g_PhyScale;
    if (h < 0)
        return nullptr;
    btCollisionShape* shape;
    // The capsule's height is the distance between its end spheres' centres, so 0 leaves a sphere.
    // Radius 20 and height 60 give a body 100 game units tall.
    if (h == 0)
        shape = new btSphereShape(r);
    else
        shape = new btCapsuleShapeZ(r, h);
    btRigidBody* body = Phy_AddBody(shape, dynamic ? 10.0f : 0.0f, Phy_ToPhysics({x, y, z}));
    if (dynamic)
        body->setActivationState(DISABLE_DEACTIVATION);
    return body;
}

btRigidBody* Phy_CreateTerrainBody(const float* heights, int width, int length, const Vec3* position,
                                   const Vec3* extents)
{
    G_ASSERT(heights && position && extents);
    btCollisionShape* shape =
        new btCustomHeightfieldTerrainShape(width, length, heights, Phy_ToPhysics(*extents));
    btRigidBody* body = Phy_AddBody(shape, 0.0f, Phy_ToPhysics(*position));
    // By default the library multiplies both bodies' friction, and likewise restitution, so zero
    // here means no friction or bounce on terrain whatever the other body has.
    body->setFriction(0);
    body->setRestitution(0);
    // Every contact with the terrain passes the contact-added hook, which mends its inner-edge normals.
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    return body;
}

void Phy_DestroyBody(btRigidBody* body)
{
    G_ASSERT(body && g_PhyWorld);
    // The body leaves the world while still intact, as the world holds pointers to it. Its shape
    // is deleted with it, so two bodies must not share one.
    g_PhyWorld->removeRigidBody(body);
    delete body->getCollisionShape();
    delete body->getMotionState();
    delete body;
}

void Phy_SetBodyPosition(const Vec3* position, btRigidBody* body)
{
    G_ASSERT(position && body);
    body->getWorldTransform().setOrigin(Phy_ToPhysics(*position));
    // Wakes a sleeping body, which would otherwise not be simulated at its new place. Rotation and
    // velocity stay as they were.
    body->activate(true);
}

void Phy_SetBodyMass(btRigidBody* body, float mass, float inertiaScale)
{
    G_ASSERT(body);
    btVector3 inertia(0, 0, 0);
    // The inertia follows from shape and mass, then is scaled: 0 stops contacts from turning the
    // body, 2 makes it twice as hard to turn.
    body->getCollisionShape()->calculateLocalInertia(mass, inertia);
    body->setMassProps(mass, inertia * inertiaScale);
}

// Walks the contacts the dispatcher holds at present. Returns 1 as soon as the callback returns
// true, 0 when no point did. The callback's own body is not consulted, only the argument.
int Phy_ForEachContact(const btCollisionObject* body, PhyContactCallback* callback)
{
    G_ASSERT(g_PhyDispatcher && callback);
    int manifolds = g_PhyDispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; i++)
    {
        btPersistentManifold* manifold = g_PhyDispatcher->getManifoldByIndexInternal(i);
        const btCollisionObject* body0 = manifold->getBody0();
        const btCollisionObject* body1 = manifold->getBody1();
        // The body can be on either side, and the callback gets both in the manifold's order, so
        // it must check which one is its own.
        if (body0 != body && body1 != body)
            continue;
        for (int j = 0; j < manifold->getNumContacts(); j++)
            if (callback->OnContactPoint(&manifold->getContactPoint(j), body0, body1))
                return 1;
    }
    return 0;
}

// Affects only the registered callbacks; the terrain edge correction is not in the list and goes
// on.
void Phy_ClearContactCallbacks()
{
    g_PhyContactCallbacks.Clear();
}
