// The physics layer: world set-up, stepping, units, bodies, contact callbacks and queries.
#include "world/Physics.h"
#include "world/PhysicsDebug.h"

#include <LinearMath/btPoolAllocator.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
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

// The hull's stored points are exactly the expected ones (physics units), in any order:
// the hull keeps its corners, not their order.
void ExpectHullPoints(const btRigidBody* body, const std::vector<btVector3>& expected, float eps)
{
    const btConvexHullShape* shape = (const btConvexHullShape*)body->getCollisionShape();
    ASSERT_EQ(shape->getNumPoints(), (int)expected.size());
    for (const btVector3& e : expected)
    {
        bool found = false;
        for (int i = 0; i < shape->getNumPoints() && !found; i++)
            found = (shape->getUnscaledPoints()[i] - e).length() <= eps;
        EXPECT_TRUE(found) << e.x() << ";" << e.y() << ";" << e.z();
    }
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

// Phy_Step(dt) is four internal steps of dt each, whatever dt is: at 1/30 s a
// fixed internal step of 1/60 s would take eight shorter steps and fall less.
const float kStepLengths[] = {1.0f / 60.0f, 1.0f / 30.0f, 1.0f / 20.0f};

// Under (0, -10, 0), semi-implicit Euler: v = -40 dt and the drop is
// dt * (v1 + v2 + v3 + v4) = 10 dt^2 (1 + 2 + 3 + 4) = 100 dt^2 physics units.
TEST_F(PhysicsWorld, OneStepAdvancesAFreeSphereByFourSubstepsOfTheStep)
{
    for (float dt : kStepLengths)
    {
        SCOPED_TRACE(dt);
        btRigidBody* sphere = Phy_CreateCapsuleBody(10, 0, 0, 0, 0, 1);
        Phy_Step(dt);
        ExpectVec(sphere->getLinearVelocity(), 0, -40 * dt, 0);
        Vec3 p = RenderOrigin(sphere);
        EXPECT_NEAR(p.y, -100 * dt * dt * 50, 1e-3f);
        EXPECT_NEAR(p.x, 0, 1e-6f);
        EXPECT_NEAR(p.z, 0, 1e-6f);
        Phy_DestroyBody(sphere);
    }
}

// Forces are cleared after every stepSimulation call: a force applied before
// the step acts in the first internal step only, v = F / m * dt, and the body
// then travels four internal steps at that speed: 4 dt v.
TEST_F(PhysicsWorld, AForceBeforeTheStepActsInTheFirstSubstepOnly)
{
    for (float dt : kStepLengths)
    {
        SCOPED_TRACE(dt);
        btRigidBody* sphere = Phy_CreateCapsuleBody(10, 0, 0, 0, 0, 1);
        sphere->setGravity(btVector3(0, 0, 0));
        sphere->applyCentralForce(btVector3(120, 0, 0));
        Phy_Step(dt);
        float v = 120.0f / 10.0f * dt;
        ExpectVec(sphere->getLinearVelocity(), v, 0, 0);
        EXPECT_NEAR(RenderOrigin(sphere).x, 4 * dt * v * 50, 1e-3f);
        ExpectVec(sphere->getTotalForce(), 0, 0, 0);
        Phy_DestroyBody(sphere);
    }
}

namespace
{

struct STicks
{
    int count = 0;
    float shortest = 1e9f;
    float longest = 0;
};

void CountTick(btDynamicsWorld* world, btScalar timeStep)
{
    STicks* ticks = (STicks*)world->getWorldUserInfo();
    ticks->count++;
    ticks->shortest = std::min(ticks->shortest, (float)timeStep);
    ticks->longest = std::max(ticks->longest, (float)timeStep);
}

}  // namespace

// An empty world still runs its four internal steps of dt, and a body added
// afterwards moves as in any other world.
TEST_F(PhysicsWorld, SteppingAnEmptyWorldRunsItsStepsAndLeavesItUsable)
{
    for (float dt : kStepLengths)
    {
        SCOPED_TRACE(dt);
        STicks ticks;
        g_PhyWorld->setInternalTickCallback(CountTick, &ticks);
        Phy_Step(dt);
        EXPECT_EQ(ticks.count, 4);
        EXPECT_FLOAT_EQ(ticks.shortest, dt);
        EXPECT_FLOAT_EQ(ticks.longest, dt);
        EXPECT_EQ(g_PhyWorld->getNumCollisionObjects(), 0);
        EXPECT_EQ(g_PhyDispatcher->getNumManifolds(), 0);
        g_PhyWorld->setInternalTickCallback(nullptr);
    }
    btRigidBody* sphere = Own(Phy_CreateCapsuleBody(10, 0, 0, 0, 0, 1));
    Phy_Step(kStep);
    EXPECT_NEAR(sphere->getLinearVelocity().y(), -40 * kStep, 1e-5f);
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
    ExpectHullPoints(hull, {{-0.6667f, -0.6667f, 0}, {1.3333f, -0.6667f, 0}, {-0.6667f, 1.3333f, 0}}, 1e-4f);
}

TEST_F(PhysicsWorld, HullWithoutCentreStaysAroundTheOrigin)
{
    const Vec3 points[] = {{100, 0, 0}, {100, 50, 0}, {100, 0, 50}, {150, 0, 0}};
    btRigidBody* hull = Own(Phy_CreateHullBody(nullptr, points, 4));
    ASSERT_NE(hull, nullptr);
    ExpectVec(hull->getWorldTransform().getOrigin(), 0, 0, 0, 0);
    ExpectHullPoints(hull, {{2, 0, 0}, {2, 1, 0}, {2, 0, 1}, {3, 0, 0}}, 1e-6f);
}

TEST_F(PhysicsWorld, HullKeepsOnlyItsCorners)
{
    // A tetrahedron with one point inside and one on an edge: support queries walk four corners.
    const Vec3 points[] = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 100}, {10, 10, 10}, {50, 0, 0}};
    btRigidBody* hull = Own(Phy_CreateHullBody(nullptr, points, 6));
    ExpectHullPoints(hull, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, 1e-6f);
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

namespace
{

// A 9 x 9 terrain body at kAt whose samples lie on one plane,
// height = base + dx * column + dy * row, so every cell edge is flat.
struct SPlaneTerrain
{
    const char* name;
    float base, dx, dy;
};

// A dropped body: a sphere of radius size, or an unturning cube of half side size.
struct SDropBody
{
    const char* name;
    float size;
    int cube;
};

const Vec3 kAt = {200, -100, 50};
const Vec3 kExtents = {500, 500, 100};
const int kSamples = 9;
const float kSpacing = 2 * 500.0f / kSamples;  // render units per cell

// The plane of the terrain's surface: z = z0 + gx * x + gy * y (render units).
struct SPlane
{
    float z0, gx, gy;
    // Signed distance of p from the plane along its upward unit normal.
    float Distance(const Vec3& p) const { return (p.z - z0 - gx * p.x - gy * p.y) / Length(); }
    float Length() const { return sqrtf(gx * gx + gy * gy + 1); }
};

SPlane PlaneOf(const SPlaneTerrain& t)
{
    // Column c lies at x = kAt.x - ex + c * spacing, row r likewise in y.
    SPlane p;
    p.gx = kExtents.z * t.dx / kSpacing;
    p.gy = kExtents.z * t.dy / kSpacing;
    p.z0 = kAt.z + kExtents.z * t.base - p.gx * (kAt.x - kExtents.x) - p.gy * (kAt.y - kExtents.y);
    return p;
}

btRigidBody* DropBody(const SDropBody& b, const Vec3& at)
{
    if (!b.cube)
        return Phy_CreateCapsuleBody(b.size, 0, at.x, at.y, at.z, 1);
    Vec3 corners[8];
    for (int i = 0; i < 8; i++)
        corners[i] = {at.x + (i & 1 ? b.size : -b.size), at.y + (i & 2 ? b.size : -b.size),
                      at.z + (i & 4 ? b.size : -b.size)};
    Vec3 centre;
    return Phy_CreateHullBody(&centre, corners, 8);
}

// How far the body's support point along the plane's downward normal lies from it.
float Gap(const SDropBody& b, const SPlane& plane, const Vec3& centre)
{
    float reach = b.size;
    if (b.cube)
        reach = b.size * (fabsf(plane.gx) + fabsf(plane.gy) + 1) / plane.Length();
    return plane.Distance(centre) - reach;
}

}  // namespace

// Bodies dropped anywhere on a flat terrain stay where they land; on a
// uniform slope they slide straight down it. Neither sinks in: internal cell
// edges must not tilt the contact normal.
TEST_F(PhysicsWorld, DroppedBodiesRestOrSlideStraightDownTheTerrain)
{
    const SPlaneTerrain terrains[] = {
        {"flat", 0.25f, 0, 0},
        {"slope", 0.2f, 0.06f, 0.03f},
    };
    const SDropBody bodies[] = {
        {"sphere 10", 10, 0},
        {"sphere 25", 25, 0},
        {"cube 15", 15, 1},
    };
    const int kDrops = 20;
    const int kFixedSteps = 45;  // three seconds of physics: four substeps each
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> across(-250, 250);
    std::uniform_real_distribution<float> above(5, 60);

    for (const SPlaneTerrain& t : terrains)
    {
        std::vector<float> heights(kSamples * kSamples);
        for (int r = 0; r < kSamples; r++)
            for (int c = 0; c < kSamples; c++)
                heights[r * kSamples + c] = t.base + t.dx * c + t.dy * r;
        btRigidBody* terrain = Phy_CreateTerrainBody(heights.data(), kSamples, kSamples, &kAt, &kExtents);
        SPlane plane = PlaneOf(t);
        // Downhill in the ground plane, (0, 0) on the flat terrain.
        float slope = sqrtf(plane.gx * plane.gx + plane.gy * plane.gy);
        Vec3 down = {0, 0, 0};
        if (slope > 0)
            down = {-plane.gx / slope, -plane.gy / slope, 0};

        for (const SDropBody& b : bodies)
        {
            for (int i = 0; i < kDrops; i++)
            {
                // The first drop is the one first seen to slide off.
                Vec3 start = {kAt.x - 300, kAt.y + 150, 0};
                if (i > 0)
                    start = {kAt.x + across(random), kAt.y + across(random), 0};
                start.z = plane.z0 + plane.gx * start.x + plane.gy * start.y + b.size * 1.5f + above(random);
                SCOPED_TRACE(testing::Message() << t.name << ", " << b.name << " dropped at " << start.x - kAt.x
                                                << ", " << start.y - kAt.y << ", " << start.z);
                btRigidBody* body = DropBody(b, start);
                body->setGravity(btVector3(0, 0, -10));
                float deepest = 0;         // over the whole run, the landing included
                float deepestResting = 0;  // from the second second on
                for (int s = 0; s < kFixedSteps; s++)
                {
                    Phy_Step(kStep);
                    float gap = Gap(b, plane, RenderOrigin(body));
                    deepest = std::min(deepest, gap);
                    if (s >= kFixedSteps / 2)
                        deepestResting = std::min(deepestResting, gap);
                }
                Vec3 end = RenderOrigin(body);
                Vec3 moved = {end.x - start.x, end.y - start.y, 0};
                float along = moved.x * down.x + moved.y * down.y;
                float sideways = fabsf(moved.x * down.y - moved.y * down.x);
                btVector3 v = body->getLinearVelocity() * 50;
                float vSideways = fabsf(v.x() * down.y - v.y() * down.x);
                if (slope == 0)
                {
                    EXPECT_LT(sqrtf(moved.x * moved.x + moved.y * moved.y), 0.5f);
                    EXPECT_LT(sqrtf(v.x() * v.x() + v.y() * v.y()), 0.5f);
                }
                else
                {
                    EXPECT_LT(sideways, 0.5f);
                    EXPECT_LT(vSideways, 0.5f);
                    EXPECT_GT(along, 5.0f);
                }
                EXPECT_GT(deepest, -b.size / 2);  // never through it
                EXPECT_GT(deepestResting, -0.5f);
                EXPECT_NEAR(Gap(b, plane, end), b.cube ? 2.0f : 0, 1.0f);  // on it at the end
                Phy_DestroyBody(body);
            }
        }
        Phy_DestroyBody(terrain);
    }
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
