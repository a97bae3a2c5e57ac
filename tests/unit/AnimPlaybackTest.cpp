// Animation channels and the controller: cross-fade timeline, layering, baking and poses.
#include "render/GameAnim.h"
#include "tests/unit/MathExpect.h"
#include "tests/unit/ModelTestFiles.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

// A fade speed of 2 adds 2 / 60 to the blend in a step of this length, so a cross-fade here takes
// thirty steps, or half a second.
const float kStep = 1.0f / 60.0f;

// Builds the quaternion of a turn by angle radians about an axis, with w last. The axis is not
// normalised, so it must have length 1. Angle 0 gives {0, 0, 0, 1}, the identity.
Quat Rot(float ax, float ay, float az, float angle)
{
    float s = sinf(angle / 2);
    return {ax * s, ay * s, az * s, cosf(angle / 2)};
}

// A controller over three bones with looping "idle", "left", "right" (group 1, length 2)
// and "cut" played once (group 2, length 0.5, arm only, weight 0.5 from its weight file).
class AnimPlayback : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        Write("Idle.anf", 0.1f, -0.2f);
        Write("Left.anf", 0.9f, 0.4f);
        Write("Right.anf", -0.8f, 0.6f);
        TestFolder_WriteFile("Cut.anf",
                             AnimFileBytes(0.5f, {{"Arm", {Key(0, Rot(1, 0, 0, 0)), Key(0.25f, Rot(1, 0, 0, 1.2f)),
                                                           Key(0.5f, Rot(1, 0, 0, 0))}}})
                                 .data);
        TestFolder_WriteFile("Cut.wts", "Arm 0.5\n");
        for (const char* bone : {"Hips", "Arm", "Leg"})
        {
            c.BoneNames.Insert(c.BoneNames.Size(), GString(bone));
            // One identity rotation per bone keeps Pose in the order of BoneNames: 0 is Hips, 1
            // Arm, 2 Leg. No file animates Leg.
            c.Pose.Insert(c.Pose.Size(), Quat{0, 0, 0, 1});
        }
        c.AddAnimation(GString("Idle.anf"), GString("idle"), 1);
        c.AddAnimation(GString("Left.anf"), GString("left"), 1);
        c.AddAnimation(GString("Right.anf"), GString("right"), 1);
        c.AddAnimation(GString("Cut.anf"), GString("cut"), 2);
    }
    void TearDown() override
    {
        // Clear must come before the check: the name tree is global, and entries left in it would
        // reach the next test.
        c.Clear();
        EXPECT_EQ(g_AnimByName.root, nullptr);
        TempFolderTest::TearDown();
    }
    // Hips turns about Z from a to a + 0.5 and back, Arm about Y; loops over 2 s.
    static void Write(const char* path, float hips, float arm)
    {
        // The first and last keys of a track are equal, so the loop has no jump at 2 s.
        std::vector<SFileTrack> tracks = {
            {"Hips", {Key(0, Rot(0, 0, 1, hips)), Key(1, Rot(0, 0, 1, hips + 0.5f)), Key(2, Rot(0, 0, 1, hips))}},
            {"Arm", {Key(0, Rot(0, 1, 0, arm)), Key(2, Rot(0, 1, 0, arm))}}};
        TestFolder_WriteFile(path, AnimFileBytes(2.0f, tracks).data);
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; i++)
            c.Update(kStep);
    }
    GAnimChannel& First() { return c.Channels.first->obj; }
    // Returns a copy, so that a pose taken before a Play can be compared with the one computed
    // after it.
    GArray<Quat> Pose(float alpha)
    {
        c.ComputePose(alpha);
        return c.Pose;
    }
    void ExpectPose(const GArray<Quat>& a, const GArray<Quat>& b)
    {
        ASSERT_EQ(a.Size(), b.Size());
        for (u32 i = 0; i < a.Size(); i++)
            ExpectNear(a[i], b[i]);
    }
    GAnimController c;
};

TEST_F(AnimPlayback, NoChannelsLeaveIdentity)
{
    // A leftover rotation must be overwritten: with no channel, ComputePose resets the bones
    // instead of leaving them alone.
    c.Pose[0] = Rot(1, 0, 0, 1);
    c.ComputePose(0.5f);
    for (u32 i = 0; i < 3; i++)
        ExpectNear(c.Pose[i], {0, 0, 0, 1});
    EXPECT_FALSE(c.Play(GString("nothing"), 2.0f, false));
    EXPECT_EQ(c.Channels.count, 0u);
}

TEST_F(AnimPlayback, CrossFadeEndsInStepThirty)
{
    c.Play(GString("idle"), 2.0f, false);
    c.Play(GString("left"), 2.0f, false);
    ASSERT_EQ(c.Channels.count, 1u);
    GAnimation* idle = First().Prev;
    ASSERT_NE(idle, nullptr);
    for (int step = 1; step <= 30; step++)
    {
        c.Update(kStep);
        if (step < 30)
        {
            EXPECT_EQ(First().Prev, idle) << step;
            EXPECT_LT(First().Blend, 1.0f) << step;
        }
    }
    // Thirty rounded additions of 2 / 60 need not give exactly 1, so this comparison demands a
    // precise end value.
    EXPECT_EQ(First().Blend, 1.0f);
    EXPECT_EQ(First().Prev, nullptr);
}

TEST_F(AnimPlayback, SameGroupReusesLoopChannelAndPhase)
{
    c.Play(GString("idle"), 2.0f, false);
    Steps(10);
    // Ten steps in, the time is about 0.17 s; left must take over there instead of starting at 0.
    float t = First().CurTime;
    c.Play(GString("left"), 2.0f, false);
    EXPECT_EQ(c.Channels.count, 1u);
    EXPECT_EQ(First().CurTime, t);
    EXPECT_EQ(First().PrevTime, t);
    EXPECT_EQ(First().Group, 1);
    // A Play during the fade freezes it into the channel's own pose.
    c.Play(GString("right"), 2.0f, false);
    EXPECT_EQ(First().Prev, &First().OwnPose);
}

TEST_F(AnimPlayback, SameNameTwiceFadesFromItself)
{
    c.Play(GString("idle"), 2.0f, false);
    // Forty steps outlast a thirty-step fade, so the second Play meets a single animation and Prev
    // can point at it, with nothing to bake.
    Steps(40);
    c.Play(GString("idle"), 2.0f, false);
    EXPECT_EQ(First().Prev, First().Cur);
}

TEST_F(AnimPlayback, OnceChannelLayersAndIsRemovedAtItsEnd)
{
    c.Play(GString("idle"), 2.0f, false);
    Steps(40);
    c.Play(GString("cut"), 2.0f, true);
    ASSERT_EQ(c.Channels.count, 2u);
    GAnimChannel& cut = c.Channels.last->obj;
    EXPECT_EQ(cut.CurTime, 0.0f);
    EXPECT_EQ(cut.Group, 2);
    Steps(15);  // 0.25 s in: the arm at the swing's peak, blended at half weight over idle
    GArray<Quat> idleOnly;
    {
        Quat q;
        float w;
        ASSERT_TRUE(First().SampleBone(GString("Arm"), 0.0f, q, w));
        Quat cq;
        float cw;
        ASSERT_TRUE(c.Channels.last->obj.SampleBone(GString("Arm"), 0.0f, cq, cw));
        EXPECT_EQ(cw, 0.5f);
        c.ComputePose(0.0f);
        // Idle gives the base rotation, then the cut turns it halfway towards its own, as its
        // weight is 0.5.
        ExpectNear(c.Pose[1], Quat_Normalized(Quat_Slerp(Quat_Normalized(q), cq, 0.5f)));
    }
    // Bones the cut does not animate follow the base layer alone.
    Quat hips;
    float w;
    First().SampleBone(GString("Hips"), 0.0f, hips, w);
    ExpectNear(c.Pose[0], Quat_Normalized(hips));
    // Counts the remaining steps with repeated float additions from the channel's own time, since
    // 0.25 * 60 could be one off after rounding. The channel must last through all but the final
    // step, the first whose time reaches 0.5.
    float t = c.Channels.last->obj.CurTime;
    int steps = 0;
    while (0.5f > t)
    {
        t += kStep;
        steps++;
    }
    Steps(steps - 1);
    EXPECT_EQ(c.Channels.count, 2u);
    Steps(1);
    EXPECT_EQ(c.Channels.count, 1u);
    EXPECT_EQ(First().Group, 1);
}

TEST_F(AnimPlayback, PoseContinuousAcrossNewPlay)
{
    c.Play(GString("idle"), 2.0f, false);
    Steps(20);
    c.Play(GString("left"), 2.0f, false);
    // Seven steps leave the fade near 7 * 2 / 60 = 0.23, so the next Play has a mixed pose to
    // preserve.
    Steps(7);
    GArray<Quat> before = Pose(0.0f);
    c.Play(GString("right"), 2.0f, false);
    ExpectPose(Pose(0.0f), before);
    EXPECT_EQ(First().Prev, &First().OwnPose);
}

// A third Play within one cross-fade bakes the own pose into itself.
TEST_F(AnimPlayback, ThreePlaysWithinOneFadeKeepThePose)
{
    c.Play(GString("idle"), 2.0f, false);
    Steps(20);
    c.Play(GString("left"), 2.0f, false);
    Steps(7);
    c.Play(GString("right"), 2.0f, false);
    Steps(5);
    GArray<Quat> before = Pose(0.0f);
    c.Play(GString("idle"), 2.0f, false);
    GArray<Quat> after = Pose(0.0f);
    ExpectPose(after, before);
    // A single key remains in the track: the baked pose stands still and does not grow when it is
    // baked again.
    EXPECT_EQ(First().OwnPose.Tracks.Find(GString("Hips"))->value.Keys.Size(), 1u);
    // And the fade then runs on to the new animation.
    Steps(30);
    EXPECT_EQ(First().Prev, nullptr);
    Quat q;
    float w;
    First().Cur->SampleBone(GString("Hips"), First().CurTime, true, q, w);
    ExpectNear(Pose(0.0f)[0], Quat_Normalized(q));
}

TEST_F(AnimPlayback, AlphaLooksOneStepAhead)
{
    c.Play(GString("idle"), 2.0f, false);
    Steps(3);
    // Alpha is a share of a step: 1 after three steps gives the same pose as 0 after four.
    GArray<Quat> ahead = Pose(1.0f);
    Steps(1);
    ExpectPose(Pose(0.0f), ahead);
}

TEST_F(AnimPlayback, SeparateGroupsAndKindsGetTheirOwnChannels)
{
    c.Play(GString("idle"), 2.0f, false);
    c.Play(GString("cut"), 2.0f, false);  // group 2 looping
    c.Play(GString("cut"), 2.0f, true);   // group 2 once
    // Left joins the looping channel of idle, as both are in group 1, so four Plays make three
    // channels.
    c.Play(GString("left"), 2.0f, false);
    EXPECT_EQ(c.Channels.count, 3u);
}

TEST(AnimChannel, CopyKeepsItsOwnPose)
{
    GAnimation a;
    a.Length = 1.0f;
    GAnimChannel ch;
    EXPECT_EQ(ch.Group, -1);
    EXPECT_EQ(ch.BlendSpeed, 1.0f);
    EXPECT_EQ(ch.OwnPose.Length, 1.0f);
    ch.Play(&a, 2.0f, false);
    ch.Play(&a, 2.0f, false);
    // The first Play sets Cur, the second moves it to Prev, and the third finds a fade in progress
    // and bakes it into OwnPose.
    ch.Play(&a, 2.0f, false);
    ASSERT_EQ(ch.Prev, &ch.OwnPose);
    GAnimChannel copy(ch);
    // Prev points into the channel itself. A plain copy of the pointer would still refer to the
    // pose inside ch and would dangle once ch is gone.
    EXPECT_EQ(copy.Prev, &copy.OwnPose);
    EXPECT_EQ(copy.Cur, &a);
}

class AnimChannelChecks : public TempFolderTest
{
};

TEST_F(AnimChannelChecks, StopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GAnimation a;
    a.Length = 1.0f;
    GAnimChannel ch;
    // Prev is set by hand on a channel that has not played, a state in which Play must end the
    // program.
    ch.Prev = &a;
    EXPECT_EXIT(ch.Play(&a, 2.0f, false), ::testing::ExitedWithCode(222),
                "This test expression is false:\nPrev == 0");
    GAnimChannel idle;
    EXPECT_EXIT(idle.BakeBlend(), ::testing::ExitedWithCode(222), "This test expression is false:\nPrev && Cur");
}

}  // namespace
