// The rider, the tree and the menu camera in a level with a flat ground body.
#include "core/InputAction.h"
#include "core/Matrix.h"
#include "game/GameState.h"
#include "game/MenuCam.h"
#include "game/Rider.h"
#include "game/Tree.h"
#include "render/Camera.h"
#include "render/GameMesh.h"
#include "tests/gl/LevelFixture.h"
#include "sound/Sound.h"
#include "world/Physics.h"

#include <AL/al.h>
#include <cmath>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace
{

// Key codes that Step passes to Input_OnKey; the brake test gives its own code, 274, directly.
const s32 kLeft = 276, kRight = 275, kUp = 273, kSpace = 32;
// The tests count time in steps of this length, so 24 steps are 0.4 s and 33 steps are 0.55 s.
const float kDt = 1.0f / 60;

// Compares each component on its own. The bound is inclusive, so an eps of 0 asks for equal
// values, and a NaN fails because its comparison is false.
testing::AssertionResult Near3(const Vec3& a, const Vec3& b, float eps)
{
    if (fabsf(a.x - b.x) <= eps && fabsf(a.y - b.y) <= eps && fabsf(a.z - b.z) <= eps)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

class RiderGL : public LevelGLTest
{
protected:
    // Owned by the level once Append has run, so tests only borrow it.
    CRider* rider = nullptr;
    // Stays null in tests that never call MakeRider, which is why TearDown checks it. The level
    // does not own it.
    btRigidBody* ground = nullptr;

    void SetUp() override
    {
        LevelGLTest::SetUp();
        Load("KVMF\nterrain sx=1000\n");
        // Trees ask for TREE_MESH_NAME, so a copy of the rock mesh is registered under that name.
        // The reference to the rock itself is then given back.
        GMesh* rock = Mesh_Load(GString("Data/Models/Rock.mdd"));
        Mesh_AddCopy(GString(TREE_MESH_NAME), *rock);
        Mesh_Release(rock);
        g_GameState = GS_Playing;
        g_TreesCut = 0;
    }
    void TearDown() override
    {
        // The load takes a reference only to get at the mesh. The first release returns it, and
        // the second gives up the one left from Mesh_AddCopy in SetUp.
        GMesh* tree = Mesh_Load(GString(TREE_MESH_NAME));
        Mesh_Release(tree);
        Mesh_Release(tree);
        delete g_Level;
        g_Level = nullptr;
        if (ground)
            Phy_DestroyBody(ground);
        Input_Destroy();
        // The actions are global and several tests end with a key still held. Without this reset
        // the next test would start with that key down.
        for (SInputAction& a : g_InputActions)
            a.state = a.down = a.prevDown = 0;
        g_GameState = GS_Intro;
        g_TreesCut = 0;
        LevelGLTest::TearDown();
    }
    // A rider standing on a flat static ground at z 0.
    void MakeRider(const char* position = "0;0;60")
    {
        btStaticPlaneShape* plane = new btStaticPlaneShape(btVector3(0, 0, 1), 0);
        // A mass of 0 makes the body static in Bullet, so the plane holds the rider up without
        // moving itself.
        btRigidBody::btRigidBodyConstructionInfo info(0, new btDefaultMotionState(), plane);
        ground = new btRigidBody(info);
        g_PhyWorld->addRigidBody(ground);
        GPropertyMap props;
        props[GString("Position")] = position;
        rider = (CRider*)CreateEntity("Rider", props);
        ASSERT_NE(rider, nullptr);
        Append(rider);
    }
    // A rider the physics does not move: pose and position stay as built.
    void MakeFrozenRider()
    {
        MakeRider();
        g_PhyWorld->removeRigidBody(ground);
        // Bullet scales forces and torques by these factors. With both at zero, neither gravity
        // nor the keys nor the upright couple can move or turn the body, so positions worked out
        // from the rider's pose stay valid over many steps.
        rider->rigidBody->setLinearFactor(btVector3(0, 0, 0));
        rider->rigidBody->setAngularFactor(0);
        Step();
    }
    void Append(CEntity* e)
    {
        g_Level->AddEntity(e);
    }
    CTree* AddTree(const Vec3& p)
    {
        GPropertyMap props;
        props[GString("MeshName")] = TREE_MESH_NAME;
        // Nine significant digits bring a 32-bit float back unchanged from text. The check below
        // relies on this with an eps of 0, and so do the trees placed right at the edge of the
        // swing's reach.
        props[GString("_POS")].Format(128, "%.9g;%.9g;%.9g", p.x, p.y, p.z);  // exact floats
        CTree* tree = (CTree*)CreateEntity("Tree", props);
        EXPECT_TRUE(Near3(tree->position, p, 0.0f));
        Append(tree);
        return tree;
    }
    // One fixed step with the key events of its poll.
    void Step(std::vector<std::pair<s32, int>> events = {})
    {
        // Must come before the events, so that a press or release given here lands after the
        // action update and is first met by the level update below. A key released here still acts
        // in this step and stops in the next one.
        Input_UpdateActions();
        for (auto& e : events)
            Input_OnKey(e.first, e.second);
        g_Level->Update(kDt);
    }
    // Reads what has accumulated on the body when Update returns. The tests compare it with the
    // push of the keys alone, with no term for gravity.
    Vec3 Force() const
    {
        btVector3 f = rider->rigidBody->getTotalForce();
        return {f.x(), f.y(), f.z()};
    }
    // Takes a vector from the rider's frame to the world by its current rotation; (0, -1, 0) is
    // the facing. Call it after the step under test, since the rider may have turned in it.
    Vec3 Turned(const Vec3& v) const { return Quat_RotateVector(rider->client.Rotation, v); }
    // Steps until the swing's hit; the number of steps taken.
    int StepsToHit()
    {
        int n = 0;
        // Steps before it tests, so at least one step is taken. The hit is the step in which
        // cutTimer falls through 0.25: the previous value is at or above it and the new one below.
        // Without a swing the loop gives up and 60 comes back.
        do
        {
            Step();
            n++;
        } while (!(rider->cutTimer < 0.25f && rider->prevCutTimer >= 0.25f) && n < 60);
        return n;
    }
};

// Where a point falls in the live camera's picture, as normalised device coordinates.
Vec3 OnScreen(const Vec3& p)
{
    Mat4 view;
    Cam_LookAtMatrix(view);
    Mat4 projection = Mat4_Perspective(g_Camera.Fov / 180.0f * 3.1415927f, g_Camera.Aspect, g_Camera.Near, g_Camera.Far);
    Vec4 c = Mat4_TransformVec4(Mat4_Multiply(projection, view), {p.x, p.y, p.z, 1});
    // The third component is the clip w, not a depth. It is positive in front of the eye, which
    // callers must check, because the division would also map a point behind the eye into the
    // picture.
    return {c.x / c.w, c.y / c.w, c.w};
}

// The frame drawn right after the level's load blends the two step snapshots before any
// step has run: both already hold the chase view, with the rider in the lower middle of the
// picture, and the first steps move the eye only as far as the rider moves.
TEST_F(RiderGL, TheFirstFrameOfALevelIsAlreadyTheChaseView)
{
    g_Camera.Position = {500, -400, 900};  // the last level's camera, far away
    g_Camera.Target = {500, -300, 900};
    Cam_GetState(g_CamPrevState);
    Cam_GetState(g_CamCurState);
    MakeRider();
    // Equality alone would also hold if the rider had left both snapshots at the stale camera set
    // above. The on-screen checks below rule that out.
    EXPECT_EQ(memcmp(&g_CamPrevState, &g_CamCurState, sizeof(SCameraState)), 0);
    Cam_Interpolate(0.5f);
    AABB box = rider->client.GetAABB();
    Vec3 centre = OnScreen((box.min + box.max) * 0.5f);
    EXPECT_GT(centre.z, 0.0f) << "the rider is behind the eye";
    EXPECT_LT(fabsf(centre.x), 0.3f);
    EXPECT_GT(centre.y, -0.9f) << "the rider is below the picture";
    EXPECT_LT(centre.y, 0.0f);
    Vec3 eye = g_Camera.Position, at = rider->client.Position;
    Step();
    // Taking the rider's own travel off the eye's leaves only the settling of the camera, and that
    // is what the bound of 0.5 limits.
    Vec3 moved = g_CamCurState.Position - eye, rode = rider->client.Position - at;
    EXPECT_LT((moved - rode).Length(), 0.5f) << "the chase camera still settles after the first step";
}

TEST_F(RiderGL, UpPushesWith60ThenWith40UpToTheReleaseStep)
{
    MakeRider();
    for (int i = 0; i < 30; i++)
        Step();
    struct Row
    {
        std::vector<std::pair<s32, int>> events;
        float push;
    } rows[] = {{{{kUp, 1}}, 60}, {{}, 40}, {{}, 40}, {{{kUp, 0}}, 40}, {{}, 0}};
    // The rows are consecutive steps and the key state carries over: 60 in the step of the press,
    // 40 while held and still 40 in the step of the release, then 0.
    for (const Row& r : rows)
    {
        Step(r.events);
        // Worked out again for each row from the rotation after the step, as the push follows the
        // facing.
        Vec3 want = Turned({0, -r.push, 0});
        EXPECT_TRUE(Near3(Force(), want, 1e-3f)) << r.push;
    }
}

TEST_F(RiderGL, LeftAndRightTogetherCancelAndTheRightTurnPlays)
{
    MakeRider();
    for (int i = 0; i < 30; i++)
        Step();
    Vec3 spinBefore = {0, 0, 0};
    CLevelProbe* probe = AddProbe("before");
    // Samples the spin inside the step, at the probe's turn in the update list. dSpin then covers
    // what happens from there to the end of the step, not the change across the whole step.
    probe->hook = [&](CLevelProbe*) {
        btVector3 w = rider->rigidBody->getAngularVelocity();
        spinBefore = {w.x(), w.y(), w.z()};
    };
    // The probe must run before the rider: move it to the front.
    g_Level->UpdateList.RemoveRange(g_Level->UpdateList.Size() - 1, g_Level->UpdateList.Size() - 1);
    g_Level->UpdateList.Insert(0, probe);
    // Entities gets the same reordering as UpdateList, so the probe comes first in both. The two
    // equal bounds take out just the last item, the probe that was added.
    g_Level->Entities.RemoveRange(g_Level->Entities.Size() - 1, g_Level->Entities.Size() - 1);
    g_Level->Entities.Insert(0, probe);
    struct Row
    {
        std::vector<std::pair<s32, int>> events;
        float sideSign;  // the force along R(-1,0,0)*100
        float spinSign;  // the change of the spin about z
        s32 steer;
        const char* anim;
    } rows[] = {
        {{{kLeft, 1}}, -1, 1, -1, "left"},
        {{{kLeft, 0}}, -1, 1, -1, "left"},  // a released key still acts in its release step
        {{}, 0, 0, 0, "idle"},
        {{{kRight, 1}}, 1, -1, 1, "right"},
        {{{kLeft, 1}}, 0, 0, 1, "right"},
    };
    // Keys stay down from row to row. In the last row right is still held when left is pressed, so
    // the side forces and the spins cancel, while steer stays 1 and the right turn keeps playing.
    for (const Row& r : rows)
    {
        Step(r.events);
        Vec3 side = Turned({-100, 0, 0});
        EXPECT_TRUE(Near3(Force(), side * r.sideSign, 1e-3f)) << r.anim;
        btVector3 w = rider->rigidBody->getAngularVelocity();
        float dSpin = w.z() - spinBefore.z;
        // A sign of 0 needs its own check, because dSpin * 0 could never exceed the threshold in
        // the other branch.
        if (r.spinSign == 0)
            EXPECT_NEAR(dSpin, 0.0f, 1e-5f);
        else
            EXPECT_GT(dSpin * r.spinSign, 1e-3f) << r.anim;
        EXPECT_EQ(rider->steer, r.steer);
        GAnimation* anim = rider->controller.Animations.Find(GString(r.anim))->value.Anim;
        // Compares pointers, so the first channel must be playing the very animation stored under
        // that name.
        EXPECT_EQ(rider->controller.Channels.first->obj.Cur, anim) << r.anim;
    }
}

TEST_F(RiderGL, HoldingSpaceSwingsOnce)
{
    MakeFrozenRider();
    int swings = 0;
    for (int i = 0; i < 90; i++)
    {
        float before = rider->cutTimer;
        Step(i == 0 ? std::vector<std::pair<s32, int>>{{kSpace, 1}} : std::vector<std::pair<s32, int>>{});
        // The timer runs down during a swing, so a rise within a step marks a new one. The 90
        // steps last 1.5 s, long enough for a second swing if holding the key could start it.
        swings += rider->cutTimer > before;
    }
    EXPECT_EQ(swings, 1);
}

TEST_F(RiderGL, ASecondPressSwingsOnlyOnceTheSwingHasEnded)
{
    struct Row
    {
        int steps;  // from the first press to the second
        bool swings;
    } rows[] = {{24, false}, {33, true}};  // 0.4 s and 0.55 s
    MakeFrozenRider();
    for (const Row& r : rows)
    {
        // A full second without keys lets the swing of the previous row run out.
        for (int i = 0; i < 60; i++)
            Step();
        Step({{kSpace, 1}});
        Step({{kSpace, 0}});
        // Starts at 2 because the press and the release have each taken a step. For 24, the loop
        // adds 22 steps, so the second press comes exactly 24 steps after the first.
        for (int i = 2; i < r.steps; i++)
            Step();
        float before = rider->cutTimer;
        Step({{kSpace, 1}});
        EXPECT_EQ(rider->cutTimer > before, r.swings) << r.steps;
        // Without this release the key would still be down, and the first press of the next row
        // would not be a new one.
        Step({{kSpace, 0}});
    }
}

// A point at distance (to float precision) from the rider's pos along dir.
Vec3 At(const Vec3& pos, const Vec3& dir, float distance)
{
    float s = distance;
    Vec3 p = pos + dir * s;
    // Rounding in pos + dir * s can put the point slightly beyond the distance. The scale goes
    // down one float at a time until the measured length is within it, so a tree meant to be at 50
    // is not refused for a rounding error.
    while ((p - pos).Length() > distance)
        p = pos + dir * (s = nextafterf(s, 0));
    return p;
}

TEST_F(RiderGL, TheSwingCutsEveryTreeInItsConeAndOnlyThose)
{
    MakeFrozenRider();
    Vec3 pos = rider->client.Position;
    Vec3 cut = Turned(Vec3_Normalized({0, -1, -0.7f}));
    // The cut direction is about (0, -0.82, -0.57) in the rider's frame. The cosine of the angle
    // to it is about 0.82 for the tree 30 ahead and 0.87 for the one ahead and to the side, both
    // cut; it is 0 beside the rider and negative behind, both spared. Along the cut itself only
    // the distance decides.
    struct Row
    {
        Vec3 at;
        bool cut;
        const char* what;
    } rows[] = {
        {At(pos, cut, 50.0f), true, "50 along the cut"},
        {At(pos, cut, 50.01f) + cut * 0.001f, false, "50.01 along the cut"},
        {pos + Turned({10, 0, 0}), false, "beside, close"},
        {pos + Turned({0, 10, 0}), false, "behind"},
        {pos + cut * 20.0f, true, "20 along the cut"},
        {pos + Turned({0, -30, 0}), true, "30 ahead"},
        {pos + Turned({15, -30, -10}), true, "ahead, to the side"},
    };
    std::vector<CTree*> trees;
    for (const Row& r : rows)
        trees.push_back(AddTree(r.at));
    Step({{kSpace, 1}});
    int steps = StepsToHit();
    // The 1 added is the step of the press, which StepsToHit does not count. The hit is due 0.25 s
    // after the press, give or take one step.
    EXPECT_NEAR((steps + 1) * kDt, 0.25f, kDt);
    for (size_t i = 0; i < trees.size(); i++)
        EXPECT_EQ(trees[i]->cut, rows[i].cut ? 1 : 0) << rows[i].what;
    // Four rows expect a cut, and each tree counts once.
    EXPECT_EQ(g_TreesCut, 4u);
}

TEST_F(RiderGL, TheCountRisesInTheStepOfTheCut)
{
    MakeFrozenRider();
    CTree* tree = AddTree(rider->client.Position + Turned({0, -30, 0}));
    Step({{kSpace, 1}});
    // The same crossing test as in StepsToHit, but made before each step. The count is therefore
    // checked at 0 in every step up to the hit, and at 1 with no further step after it.
    while (!(rider->cutTimer < 0.25f && rider->prevCutTimer >= 0.25f))
    {
        EXPECT_EQ(g_TreesCut, 0u);
        Step();
    }
    EXPECT_EQ(g_TreesCut, 1u);
    EXPECT_EQ(tree->cut, 1);
}

TEST_F(RiderGL, TheSnowHitSoundsWhereTheRiderLands)
{
    ASSERT_EQ(g_SoundSystem.Init(), 1) << "OpenAL's null output";
    // symlink fails when the name already exists, so neither folder may be there beforehand.
    ASSERT_EQ(symlink(SKELVARN_DATA_DIR "/Sounds", "Data/Sounds"), 0);
    ASSERT_EQ(symlink(SKELVARN_DATA_DIR "/Music", "Data/Music"), 0);
    // Far from the origin, so that a sound left at (0, 0, 0) could not pass the position check
    // with its tolerance of 30.
    MakeRider("1500;-900;40");
    for (int i = 0; i < 90; i++)
        Step();
    const CSoundEmitter& hit = rider->sounds[RiderSound_SnowHit];
    EXPECT_GT(hit.Gain, 0.0f) << "the landing made a contact";
    float x, y, z;
    alGetSource3f(hit.Source, AL_POSITION, &x, &y, &z);
    EXPECT_TRUE(Near3({x, y, z}, rider->client.Position, 30.0f));
    delete g_Level;  // the rider's emitters go before the sound system
    // TearDown deletes g_Level again, which does nothing on null.
    g_Level = nullptr;
    g_SoundSystem.Shutdown();
}

namespace
{
Vec3 V(const btVector3& v)
{
    return {v.x(), v.y(), v.z()};
}
}  // namespace

TEST_F(RiderGL, GravityIsTheLevelsInPhysicsUnitsAlongItsFrame)
{
    MakeRider();
    g_Level->Settings.Gravity_Strength = 12;
    Step();
    // A strength of 12 becomes 12 * 0.02 = 0.24 on the body.
    EXPECT_TRUE(Near3(V(rider->rigidBody->getGravity()), {0, 0, -12 * 0.02f}, 1e-6f));
    // The pitch is measured from +z, so pi points straight down. At pi - 0.5 the gravity is about
    // (0.115, 0, -0.211).
    g_Level->Settings.Gravity_Pitch = C_PI - 0.5f;  // leaning towards +x
    Step();
    EXPECT_TRUE(Near3(V(rider->rigidBody->getGravity()), {0.24f * sinf(0.5f), 0, -0.24f * cosf(0.5f)}, 1e-5f));
}

// A rider in the air without gravity, sliding along +x: only the keys and the rider's own
// rules change its motion.
class RiderInTheAir : public RiderGL
{
protected:
    void SetUp() override
    {
        RiderGL::SetUp();
        MakeRider();
        // Only taken out of the world; the pointer is kept so that TearDown can still destroy the
        // body.
        g_PhyWorld->removeRigidBody(ground);
        g_Level->Settings.Gravity_Strength = 0;
        // The rider takes over the level's gravity during an update, so one step is needed before
        // the zero strength applies.
        Step();
    }
    void Launch(const btVector3& v)
    {
        rider->rigidBody->setLinearVelocity(v);
        // Clears any spin left by earlier steps, so that launches with the same velocity can be
        // compared.
        rider->rigidBody->setAngularVelocity(btVector3(0, 0, 0));
    }
};

TEST_F(RiderInTheAir, TheBrakeDampsByTheBodysDampingOver8Steps)
{
    Launch(btVector3(5, 0, 0));
    Step();
    // The reference step holds everything else that changes the speed. Dividing by it leaves the
    // brake's own factor, 0.8^(8/60), about 0.971.
    float plain = rider->rigidBody->getLinearVelocity().length();
    Launch(btVector3(5, 0, 0));
    Step({{274, 1}});
    float braked = rider->rigidBody->getLinearVelocity().length();
    // applyDamping(8 dt) with the linear damping 0.2: (1 - 0.2)^(8 / 60).
    EXPECT_NEAR(braked / plain, powf(0.8f, 8.0f / 60.0f), 1e-4f);
    Step({{274, 0}});
}

TEST_F(RiderInTheAir, TheVelocityTurnsAFiftiethTowardsTheFacing)
{
    Launch(btVector3(5, 0, 0));
    Step();
    Vec3 f = Turned({0, -1, 0});
    Vec3 v = V(rider->rigidBody->getLinearVelocity());
    // From n = (1, 0, 0): n + (f - n) x 0.02, scaled by the speed.
    Vec3 want = Vec3_Normalized(Vec3{1, 0, 0} + (f - Vec3{1, 0, 0}) * 0.02f);
    EXPECT_TRUE(Near3(Vec3_Normalized(v), want, 2e-4f));
    // With the facing at (0, -1, 0) the direction becomes about (0.98, -0.02, 0), so a speed of 5
    // gives a y near -0.1. The bound shows that the turn really happened.
    EXPECT_LT(v.y, -0.05f);
}

TEST_F(RiderInTheAir, ATiltedRiderGetsATurningCoupleBackUpright)
{
    btTransform t = rider->rigidBody->getCenterOfMassTransform();
    // Tilts the body by 0.5 rad about x. The step after it brings the tilt into client.Rotation,
    // from which the expected torque is worked out.
    t.setRotation(btQuaternion(btVector3(1, 0, 0), 0.5f));
    rider->rigidBody->setCenterOfMassTransform(t);
    Launch(btVector3(0, 0, 0));
    Step();
    Vec3 U = {0, 0, 1};
    Vec4 u4 = Mat4_TransformVec4(Mat4_FromQuat(rider->client.Rotation), {0, 0, 1, 1});
    Vec3 u = {u4.x, u4.y, u4.z};
    // u and U are unit vectors, so u x F has the length 10 * sin(tilt), about 4.8 at 0.5 rad. That
    // is well above the lower bound of 1 below, which keeps the torque comparison from passing on
    // two zeros.
    Vec3 F = (U - u) * 10.0f;
    EXPECT_TRUE(Near3(Force(), {0, 0, 0}, 1e-4f)) << "a pure couple";
    EXPECT_TRUE(Near3(V(rider->rigidBody->getTotalTorque()), Vec3_Cross(u, F), 1e-4f));
    EXPECT_GT(Vec3_Cross(u, F).Length(), 1.0f);
    // It turns the rider's up back towards the level's.
    float before = Vec3_Dot(u, U);
    for (int i = 0; i < 20; i++)
        Step();
    u4 = Mat4_TransformVec4(Mat4_FromQuat(rider->client.Rotation), {0, 0, 1, 1});
    EXPECT_GT(u4.z, before);
}

TEST_F(RiderInTheAir, TheChaseCameraSwingsTowardsTheRidersMotion)
{
    Launch(btVector3(5, 0, 0));
    // With a zero offset nothing of the old view remains in the result, and the expected value is
    // simply k * 1.25.
    rider->cameraOffset = {0, 0, 0};
    Step();
    // From an offset of 0, one step moves it 5 dt of the way to 15 k, k = normalize(f + 3 v).
    Vec3 f = Turned({0, -1, 0});
    Vec3 v = V(rider->rigidBody->getLinearVelocity());
    Vec3 k = Vec3_Normalized(f + v * 3.0f);
    EXPECT_TRUE(Near3(rider->cameraOffset, k * (15.0f * 5.0f / 60.0f), 1e-4f));
    // f + 3 v is roughly (15, -1, 0), so the motion outweighs the facing and k.x is about 0.99.
    EXPECT_GT(k.x, 0.9f) << "the motion along +x leads";
}

TEST_F(RiderGL, TheChaseCameraSettlesBehindAndAboveARiderAtRest)
{
    MakeFrozenRider();
    // Each step closes 5/60 of the offset's remaining gap. After 400 steps (11/12)^400 of it is
    // left, far below the tolerance.
    for (int i = 0; i < 400; i++)
        Step();
    // At rest k is the facing (0, -1, 0); the offset settles at 15 k and h at 8:
    // eye = pos + (0, 8, 12) - (0, -15, -8), target = eye + (0, -15, 0) - (0, 1, 0).
    Vec3 pos = rider->client.Position;
    // The sums give an eye at (0, 8 + 15, 12 + 8) = (0, 23, 20) from the rider, and a target whose
    // y is 23 - 15 - 1 = 7.
    EXPECT_TRUE(Near3(g_Camera.Position, pos + Vec3{0, 23, 20}, 1e-3f));
    EXPECT_TRUE(Near3(g_Camera.Target, pos + Vec3{0, 7, 20}, 1e-3f));
    EXPECT_TRUE(Near3(g_Camera.Up, {0, 0, 1}, 1e-6f));
}

TEST_F(RiderGL, NoKeyActsInLevelEnd)
{
    MakeRider();
    for (int i = 0; i < 30; i++)
        Step();
    g_GameState = GS_LevelEnd;
    // One key each for the push, the turn and the swing; the three checks below take them in turn.
    Step({{kUp, 1}, {kLeft, 1}, {kSpace, 1}});
    EXPECT_TRUE(Near3(Force(), Vec3({0, 0, 0}), 1e-4f));
    EXPECT_EQ(rider->cutTimer, 0.0f);
    EXPECT_EQ(rider->steer, 0);
}

TEST_F(RiderGL, TheEntityFollowsTheRiderDownTheSlope)
{
    MakeRider();
    g_Level->Settings.Gravity_Pitch = C_PI - 0.3f;  // gravity leans towards +x
    for (int i = 0; i < 60; i++)
        Step({{kUp, 1}});
    // The eps of 0 asks for the same position in both, not merely a close one.
    EXPECT_TRUE(Near3(rider->position, rider->client.Position, 0.0f));
    EXPECT_GT((rider->position - Vec3{0, 0, 60}).Length(), 10.0f);
}

TEST_F(RiderGL, InEditModeItHasNoGravityAndStaysPut)
{
    MakeRider();
    // A step in play comes first, so that the switch to edit mode has to take away gravity the
    // body already has.
    Step();
    g_Level->EditMode = 1;
    Vec3 drawn = rider->client.Position;
    for (int i = 0; i < 10; i++)
        Step();
    btVector3 g = rider->rigidBody->getGravity();
    EXPECT_EQ(g.length(), 0.0f);
    EXPECT_TRUE(Near3(rider->client.Position, drawn, 0.0f));
    // The previous position must match too, or a blend between the two would still show movement.
    EXPECT_TRUE(Near3(rider->client.PrevPosition, drawn, 0.0f));
}

TEST_F(RiderGL, AModelWithoutPointsInItsFirstPartIsFatal)
{
    // The statement runs in a child process, so the broken mesh under the rider's path does not
    // reach other tests. The child must exit with code 222 and name the model on stderr.
    EXPECT_EXIT(
        {
            GMesh empty;
            empty.Parts.Insert(0, GMeshPart());
            Mesh_AddCopy(GString(RIDER_MODEL_PATH), empty);
            MakeRider();
        },
        testing::ExitedWithCode(222), "Data/Models/Rider.mdd");
}

using TreeGL = RiderGL;

TEST_F(TreeGL, ABodyOnlyStrictlyInside400OfTheCamera)
{
    struct Row
    {
        float x;
        bool body;
    } rows[] = {{399.9f, true}, {400.0f, false}};
    g_Camera.Position = {0, 0, 0};
    for (const Row& r : rows)
    {
        CTree* tree = AddTree({r.x, 0, 0});
        // Updates the tree directly, not through the level, so nothing else runs and the camera
        // stays at the origin, where x is the distance.
        tree->Update(kDt);
        EXPECT_EQ(tree->body != nullptr, r.body) << r.x;
        EXPECT_EQ(tree->physicsActive, r.body ? 1 : 0);
    }
}

TEST_F(TreeGL, ACutTreeFliesAt300WithoutABody)
{
    g_Camera.Position = {0, 0, 0};
    CTree* tree = AddTree({100, 0, 0});
    tree->Update(kDt);
    ASSERT_NE(tree->body, nullptr);
    float boxX = tree->client.WorldBox.min.x;
    // The second argument is where the cut comes from. The tree flies away from it, here along +x.
    CTree::Cut(tree, {50, 0, 0});
    tree->Update(kDt);
    EXPECT_EQ(tree->body, nullptr);
    // One step at 300 covers 300 / 60 = 5, from 100 to 105.
    EXPECT_NEAR(tree->position.x, 105.0f, 1e-4f);
    EXPECT_TRUE(Near3(tree->client.Position, tree->position, 0.0f));
    EXPECT_NEAR(tree->client.WorldBox.min.x, boxX + 5.0f, 1e-3f);
}

TEST_F(TreeGL, ATreeCutAtTheRidersOwnPlaceStaysAndCountsOnce)
{
    CTree* tree = AddTree({20, 30, 40});
    // The tree has no direction to fly in, as the vector from the cut to it is zero. Normalising
    // that could give NaN, which the final position check would catch.
    CTree::Cut(tree, {20, 30, 40});
    // A second cut, now with a usable direction, must neither raise the count nor set the tree
    // moving.
    CTree::Cut(tree, {0, 0, 0});
    for (int i = 0; i < 5; i++)
        tree->Update(kDt);
    EXPECT_EQ(g_TreesCut, 1u);
    EXPECT_TRUE(Near3(tree->position, Vec3({20, 30, 40}), 0.0f));
}

using MenuCamGL = RiderGL;

TEST_F(MenuCamGL, LooksAtItsTargetWithTheLevelsUp)
{
    GPropertyMap props;
    props[GString("_POS")] = "10;20;30";
    props[GString("Target")] = "1;2;3";
    CMenuCam* cam = (CMenuCam*)CreateEntity("MenuCam", props);
    Append(cam);
    g_Level->Update(kDt);
    EXPECT_TRUE(Near3(g_CamCurState.Position, Vec3({10, 20, 30}), 0.0f));
    // The update writes both snapshots, so a blend between them does not start from an older view.
    EXPECT_TRUE(Near3(g_CamPrevState.Target, Vec3({1, 2, 3}), 0.0f));
    EXPECT_TRUE(Near3(g_CamCurState.Up, Vec3({0, 0, 1}), 1e-6f));

    GPropertyMap saved;
    // Saves the properties and builds a second camera from them, to show that the target survives
    // the round trip.
    cam->WriteProperties(saved);
    CMenuCam* again = (CMenuCam*)CreateEntity("MenuCam", saved);
    EXPECT_TRUE(Near3(again->target, Vec3({1, 2, 3}), 0.0f));
    // Never added to the level, so the test has to delete it; the first camera belongs to the
    // level.
    delete again;

    GPropertyMap bare;
    bare[GString("_POS")] = "10;20;30";
    CMenuCam* plain = (CMenuCam*)CreateEntity("MenuCam", bare);
    // Without a Target the camera looks one unit along -y from its own position: 20 - 1 = 19.
    EXPECT_TRUE(Near3(plain->target, Vec3({10, 19, 30}), 0.0f));
    delete plain;
}

TEST_F(MenuCamGL, RegistryFindsTheGameTypesBehindTheEngines)
{
    std::vector<std::string> names;
    for (SEntityType* t = g_EntityTypes; t; t = t->next)
        names.push_back(t->name);
    std::vector<std::string> want = {"StaticMesh", "FPSCamera", "Rider", "MenuCam", "Tree"};
    // Stops the test on a short list, since begin() + 5 below would run past its end. Further
    // types may follow the first five.
    ASSERT_GE(names.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5), want);
}

}  // namespace
