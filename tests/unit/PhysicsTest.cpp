// The physics layer: world set-up, stepping, units, bodies, contact callbacks and queries.
#include "world/Physics.h"
#include "world/PhysicsDebug.h"

#include <LinearMath/btPoolAllocator.h>

#include <gtest/gtest.h>
#include <vector>

namespace
{

const float kStep = 1.0f / 60.0f;

Vec3 RenderOrigin(const btRigidBody* body)
{
    const btVector3& o = body->getWorldTransform().getOrigin();
    return {o.x() * 50.0f, o.y() * 50.0f, o.z() * 50.0f};
}

void ExpectVec(const btVector3& v, float x, float y, float z, float eps = 1e-4f)
{
    EXPECT_NEAR(v.x(), x, eps);
    EXPECT_NEAR(v.y(), y, eps);
    EXPECT_NEAR(v.z(), z, eps);
}

// A world per test; bodies made through Own are destroyed before it goes.
class PhysicsWorld : public ::testing::Test
{
protected:
    void SetUp() override { Phy_Init(); }
    void TearDown() override
    {
        Phy_ClearContactCallbacks();
        for (btRigidBody* body : bodies)
            Phy_DestroyBody(body);
        Phy_Shutdown();
    }
    btRigidBody* Own(btRigidBody* body)
    {
        if (body)
            bodies.push_back(body);
        return body;
    }
    // A static box whose top face is the plane y = 0 (physics units).
    btRigidBody* Floor()
    {
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(0, -1, 0));
        btRigidBody::btRigidBodyConstructionInfo info(0, new btDefaultMotionState(t),
                                                      new btBoxShape(btVector3(10, 1, 10)));
        btRigidBody* box = new btRigidBody(info);
        g_PhyWorld->addRigidBody(box);
        return Own(box);
    }

    std::vector<btRigidBody*> bodies;
};

}  // namespace

TEST_F(PhysicsWorld, InitBuildsTheWorldWithDefaultGravityHookAndDrawer)
{
    ASSERT_TRUE(g_PhyBroadphase && g_PhyCollisionConfig && g_PhyDispatcher && g_PhySolver && g_PhyWorld);
    ExpectVec(g_PhyWorld->getGravity(), 0, -10, 0);
    EXPECT_EQ(g_PhyWorld->getDebugDrawer(), &g_PhyDebugDraw);
    EXPECT_EQ(g_PhyDebugDraw.getDebugMode(), 0x200B);
    EXPECT_NE(gContactAddedCallback, nullptr);
    EXPECT_EQ(g_PhyCollisionConfig->getPersistentManifoldPool()->getMaxCount(), 4096);
    EXPECT_EQ(g_PhyCollisionConfig->getCollisionAlgorithmPool()->getMaxCount(), 4096);
}

TEST(PhysicsLifecycle, ShutdownClearsTheWorldAndInitCanRunAgain)
{
    Phy_Init();
    Phy_Shutdown();
    EXPECT_EQ(g_PhyWorld, nullptr);
    EXPECT_EQ(g_PhyDispatcher, nullptr);
    EXPECT_EQ(g_PhyBroadphase, nullptr);
    Phy_Init();
    EXPECT_NE(g_PhyWorld, nullptr);
    Phy_Shutdown();
}

TEST(PhysicsLifecycle, InitTwiceStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Phy_Init();
            Phy_Init();
        },
        "g_PhyWorld");
}

// One fixed step is four internal steps of 1/60 s under (0, -10, 0).
TEST_F(PhysicsWorld, OneStepAdvancesAFreeSphereByFourSubsteps)
{
    btRigidBody* sphere = Own(Phy_CreateCapsuleBody(10, 0, 0, 0, 0, 1));
    Phy_Step(kStep);
    ExpectVec(sphere->getLinearVelocity(), 0, -4 * 10 * kStep, 0);
    EXPECT_NEAR(sphere->getLinearVelocity().y(), -0.667f, 1e-3f);
    // Semi-implicit Euler: the drop is dt * (v1 + v2 + v3 + v4) = 10 dt^2 (1 + 2 + 3 + 4).
    Vec3 p = RenderOrigin(sphere);
    EXPECT_NEAR(p.y, -1.389f, 1e-3f);
    EXPECT_NEAR(p.x, 0, 1e-6f);
    EXPECT_NEAR(p.z, 0, 1e-6f);
}

// Forces are cleared after every stepSimulation call: a force applied before
// the step acts in the first internal step only.
TEST_F(PhysicsWorld, AForceBeforeTheStepActsOnce)
{
    btRigidBody* sphere = Own(Phy_CreateCapsuleBody(10, 0, 0, 0, 0, 1));
    sphere->setGravity(btVector3(0, 0, 0));
    sphere->applyCentralForce(btVector3(120, 0, 0));
    Phy_Step(kStep);
    ExpectVec(sphere->getLinearVelocity(), 120.0f / 10.0f * kStep, 0, 0);
    ExpectVec(sphere->getTotalForce(), 0, 0, 0);
}

TEST_F(PhysicsWorld, SteppingWithoutBodiesIsHarmless)
{
    Phy_Step(kStep);
    EXPECT_EQ(g_PhyWorld->getNumCollisionObjects(), 0);
}

TEST_F(PhysicsWorld, SphereAndCapsuleSizesAndPositionsScaleToPhysicsUnits)
{
    btRigidBody* sphere = Own(Phy_CreateCapsuleBody(10, 0, 100, 0, 50, 1));
    ASSERT_NE(sphere, nullptr);
    ASSERT_EQ(sphere->getCollisionShape()->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
    EXPECT_FLOAT_EQ(((btSphereShape*)sphere->getCollisionShape())->getRadius(), 0.2f);
    ExpectVec(sphere->getWorldTransform().getOrigin(), 2, 0, 1, 1e-6f);
    EXPECT_FLOAT_EQ(sphere->getInvMass(), 0.1f);
    EXPECT_EQ(sphere->getActivationState(), DISABLE_DEACTIVATION);
    ExpectVec(sphere->getLocalInertia(), 0, 0, 0, 0);

    btRigidBody* capsule = Own(Phy_CreateCapsuleBody(3, 100, 0, 0, 0, 0));
    ASSERT_NE(capsule, nullptr);
    ASSERT_EQ(capsule->getCollisionShape()->getShapeType(), CAPSULE_SHAPE_PROXYTYPE);
    btCapsuleShape* shape = (btCapsuleShape*)capsule->getCollisionShape();
    EXPECT_EQ(shape->getUpAxis(), 2);
    EXPECT_FLOAT_EQ(shape->getRadius(), 0.06f);
    EXPECT_FLOAT_EQ(shape->getHalfHeight() * 2, 2.0f);
    EXPECT_TRUE(capsule->isStaticObject());
    EXPECT_EQ(capsule->getInvMass(), 0.0f);
    EXPECT_EQ(g_PhyWorld->getNumCollisionObjects(), 2);
}

TEST_F(PhysicsWorld, NegativeCapsuleHeightOrNoHullPointsMakeNothing)
{
    Vec3 centre = {7, 7, 7};
    Vec3 point = {1, 2, 3};
    EXPECT_EQ(Phy_CreateCapsuleBody(3, -1, 0, 0, 0, 1), nullptr);
    EXPECT_EQ(Phy_CreateHullBody(&centre, &point, 0), nullptr);
    EXPECT_EQ(g_PhyWorld->getNumCollisionObjects(), 0);
    ExpectVec(btVector3(centre.x, centre.y, centre.z), 7, 7, 7, 0);
}

TEST_F(PhysicsWorld, BodiesReadBackAtTheirRenderPosition)
{
    const Vec3 where[] = {{123, -45, 678}, {0, 0, 0}, {-2500, 1000, 0.5f}};
    for (const Vec3& p : where)
    {
        btRigidBody* body = Own(Phy_CreateCapsuleBody(5, 20, p.x, p.y, p.z, 0));
        Vec3 back = RenderOrigin(body);
        EXPECT_NEAR(back.x, p.x, 1e-3f);
        EXPECT_NEAR(back.y, p.y, 1e-3f);
        EXPECT_NEAR(back.z, p.z, 1e-3f);
    }
}

TEST_F(PhysicsWorld, HullIsCentredOnTheMeanOfItsPoints)
{
    const Vec3 points[] = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
    Vec3 centre = {-1, -1, -1};
    btRigidBody* hull = Own(Phy_CreateHullBody(&centre, points, 3));
    ASSERT_NE(hull, nullptr);
    EXPECT_NEAR(centre.x, 33.333f, 1e-3f);
    EXPECT_NEAR(centre.y, 33.333f, 1e-3f);
    EXPECT_EQ(centre.z, 0.0f);
    ExpectVec(hull->getWorldTransform().getOrigin(), 0.6667f, 0.6667f, 0);
    EXPECT_FLOAT_EQ(hull->getInvMass(), 1.0f);
    btConvexHullShape* shape = (btConvexHullShape*)hull->getCollisionShape();
    ASSERT_EQ(shape->getNumPoints(), 3);
    ExpectVec(shape->getUnscaledPoints()[0], -0.6667f, -0.6667f, 0);
    ExpectVec(shape->getUnscaledPoints()[1], 1.3333f, -0.6667f, 0);
}

TEST_F(PhysicsWorld, HullWithoutCentreStaysAroundTheOrigin)
{
    const Vec3 points[] = {{100, 0, 0}, {100, 50, 0}, {100, 0, 50}, {150, 0, 0}};
    btRigidBody* hull = Own(Phy_CreateHullBody(nullptr, points, 4));
    ASSERT_NE(hull, nullptr);
    ExpectVec(hull->getWorldTransform().getOrigin(), 0, 0, 0, 0);
    ExpectVec(((btConvexHullShape*)hull->getCollisionShape())->getUnscaledPoints()[0], 2, 0, 0, 1e-6f);
}

TEST_F(PhysicsWorld, SetBodyPositionMovesKeepsRotationAndWakes)
{
    const Vec3 points[] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
    btRigidBody* hull = Own(Phy_CreateHullBody(nullptr, points, 4));
    btQuaternion turn(btVector3(0, 0, 1), 0.5f);
    hull->getWorldTransform().setRotation(turn);
    hull->setActivationState(ISLAND_SLEEPING);
    Vec3 target = {250, -100, 75};
    Phy_SetBodyPosition(&target, hull);
    ExpectVec(hull->getWorldTransform().getOrigin(), 5, -2, 1.5f);
    Vec3 back = RenderOrigin(hull);
    EXPECT_NEAR(back.x, 250, 1e-3f);
    EXPECT_NEAR(back.y, -100, 1e-3f);
    EXPECT_NEAR(back.z, 75, 1e-3f);
    EXPECT_NEAR(hull->getWorldTransform().getRotation().angleShortestPath(turn), 0, 1e-5f);
    EXPECT_TRUE(hull->isActive());
}

TEST_F(PhysicsWorld, SetBodyMassScalesTheShapesInertia)
{
    btRigidBody* sphere = Own(Phy_CreateCapsuleBody(50, 0, 0, 0, 0, 1));
    Phy_SetBodyMass(sphere, 70, 10);
    EXPECT_FLOAT_EQ(sphere->getInvMass(), 1.0f / 70.0f);
    // A solid sphere of radius 1 and mass 70: 0.4 * 70 = 28, times 10.
    ExpectVec(sphere->getLocalInertia(), 280, 280, 280, 1e-2f);
}

TEST_F(PhysicsWorld, DestroyBodyRemovesIt)
{
    btRigidBody* body = Phy_CreateCapsuleBody(10, 0, 0, 0, 0, 1);
    ASSERT_EQ(g_PhyWorld->getNumCollisionObjects(), 1);
    Phy_DestroyBody(body);
    EXPECT_EQ(g_PhyWorld->getNumCollisionObjects(), 0);
}

TEST_F(PhysicsWorld, TerrainBodyIsStaticFrictionlessAndScaled)
{
    std::vector<float> heights(17 * 9, 0.5f);
    Vec3 position = {100, 200, 300};
    Vec3 extents = {2000, 1000, 200};
    btRigidBody* terrain = Own(Phy_CreateTerrainBody(heights.data(), 17, 9, &position, &extents));
    ASSERT_NE(terrain, nullptr);
    EXPECT_TRUE(terrain->isStaticObject());
    EXPECT_EQ(terrain->getFriction(), 0.0f);
    EXPECT_EQ(terrain->getRestitution(), 0.0f);
    ExpectVec(terrain->getWorldTransform().getOrigin(), 2, 4, 6);
    EXPECT_EQ(terrain->getCollisionShape()->getShapeType(), TERRAIN_SHAPE_PROXYTYPE);
    btVector3 lo, hi;
    terrain->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
    float m = terrain->getCollisionShape()->getMargin();
    ExpectVec(lo, -40 - m, -20 - m, -m);
    ExpectVec(hi, 40 + m, 20 + m, 4 + m);
}

// A sphere under +Z-down gravity comes to rest on the terrain's surface.
TEST_F(PhysicsWorld, SphereRestsOnTheTerrainSurface)
{
    std::vector<float> heights(17 * 17, 0.25f);
    Vec3 position = {0, 0, 0};
    Vec3 extents = {500, 500, 100};
    Own(Phy_CreateTerrainBody(heights.data(), 17, 17, &position, &extents));
    btRigidBody* sphere = Own(Phy_CreateCapsuleBody(10, 0, 0, 0, 60, 1));
    sphere->setGravity(btVector3(0, 0, -10));
    for (int i = 0; i < 120; i++)
        Phy_Step(kStep);
    // Surface at 0.25 * 100 = 25, sphere radius 10.
    EXPECT_NEAR(RenderOrigin(sphere).z, 35.0f, 0.5f);
    EXPECT_NEAR(sphere->getLinearVelocity().length(), 0, 0.05f);
}

namespace
{

// Counts what the layer tells it; answer is returned from both operations.
struct CountingCallback : PhyContactCallback
{
    int added = 0;
    int points = 0;
    bool answer = false;
    bool sawWatchedBody = true;  // every added contact involved the watched body

    bool OnContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* object0, int part0, int index0,
                        const btCollisionObjectWrapper* object1, int part1, int index1) override
    {
        added++;
        if (object0->getCollisionObject() != body && object1->getCollisionObject() != body)
            sawWatchedBody = false;
        return answer;
    }
    bool OnContactPoint(btManifoldPoint* point, const btCollisionObject* body0,
                        const btCollisionObject* body1) override
    {
        points++;
        if (body0 != body && body1 != body)
            sawWatchedBody = false;
        return answer;
    }
};

// A sphere of radius 10 resting on a static floor, its callback registered.
class PhysicsContacts : public PhysicsWorld
{
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        floor = Floor();
        sphere = Own(Phy_CreateCapsuleBody(10, 0, 0, 10, 0, 1));
        watcher.body = sphere;
        bystander.body = Own(Phy_CreateCapsuleBody(10, 0, 5000, 5000, 5000, 0));
    }
    void FlagSphere() { sphere->setCollisionFlags(sphere->getCollisionFlags() | 8); }
    void Settle()
    {
        for (int i = 0; i < 10; i++)
            Phy_Step(kStep);
    }

    btRigidBody* floor = nullptr;
    btRigidBody* sphere = nullptr;
    CountingCallback watcher;
    CountingCallback bystander;
};

}  // namespace

TEST_F(PhysicsContacts, FlaggedBodyReportsNewContactsToItsOwnCallbackOnly)
{
    FlagSphere();
    g_PhyContactCallbacks.PushBack(&bystander);
    g_PhyContactCallbacks.PushBack(&watcher);
    Settle();
    EXPECT_GT(watcher.added, 0);
    EXPECT_TRUE(watcher.sawWatchedBody);
    EXPECT_EQ(bystander.added, 0);
}

TEST_F(PhysicsContacts, UnflaggedBodyReportsNothing)
{
    g_PhyContactCallbacks.PushBack(&watcher);
    Settle();
    EXPECT_EQ(watcher.added, 0);
    EXPECT_EQ(Phy_ForEachContact(sphere, &watcher), 0);
    EXPECT_GT(watcher.points, 0);  // it does touch the floor
}

TEST_F(PhysicsContacts, RemovedCallbackHearsNothing)
{
    FlagSphere();
    GListNode<PhyContactCallback*>* node = g_PhyContactCallbacks.PushBack(&watcher);
    g_PhyContactCallbacks.Remove(node);
    Settle();
    EXPECT_EQ(watcher.added, 0);
}

TEST_F(PhysicsContacts, FirstTrueAnswerEndsTheWalk)
{
    FlagSphere();
    CountingCallback second;
    second.body = sphere;
    watcher.answer = true;
    g_PhyContactCallbacks.PushBack(&watcher);
    g_PhyContactCallbacks.PushBack(&second);
    Settle();
    EXPECT_GT(watcher.added, 0);
    EXPECT_EQ(second.added, 0);
}

TEST_F(PhysicsContacts, FalseAnswersLetEveryWatcherHear)
{
    FlagSphere();
    CountingCallback second;
    second.body = sphere;
    g_PhyContactCallbacks.PushBack(&watcher);
    g_PhyContactCallbacks.PushBack(&second);
    Settle();
    EXPECT_GT(watcher.added, 0);
    EXPECT_EQ(second.added, watcher.added);
}

TEST_F(PhysicsContacts, ForEachContactAnswersWhetherTheBodyTouches)
{
    watcher.answer = true;
    EXPECT_EQ(Phy_ForEachContact(sphere, &watcher), 0);  // no manifold before the first step
    Settle();
    EXPECT_EQ(Phy_ForEachContact(sphere, &watcher), 1);
    EXPECT_EQ(watcher.points, 1);  // the first true answer ends the query
    EXPECT_TRUE(watcher.sawWatchedBody);
    EXPECT_EQ(Phy_ForEachContact(bystander.body, &bystander), 0);
    EXPECT_EQ(bystander.points, 0);

    Vec3 away = {0, 10000, 0};
    Phy_SetBodyPosition(&away, sphere);
    Settle();
    watcher.points = 0;
    EXPECT_EQ(Phy_ForEachContact(sphere, &watcher), 0);
    EXPECT_EQ(watcher.points, 0);
}
