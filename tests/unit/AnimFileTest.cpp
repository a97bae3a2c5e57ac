// Animation tracks, the animation file and weight-file readers, and the animation storage.
#include "render/AnimFile.h"
#include "render/GameAnim.h"
#include "tests/unit/MathExpect.h"
#include "tests/unit/ModelTestFiles.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {


// Checks how animation files are parsed, sampled, weighted and shared. Most tests build a file's
// bytes in memory, pass them through Parse and look a bone up with Track; the disk tests write
// real files and go through GAnimation::Load or Anim_Load. Rotations are about Z, so a quaternion
// comes down to one half angle, and expected curves can be worked out with plain trigonometry.
// Damaged input gives a status from the parser and false from Load, but ends the program in
// Anim_Load.
Quat RotZ(float angle)
{
    return {0.0f, 0.0f, sinf(angle / 2), cosf(angle / 2)};
}

// Parses bytes that should give the expected status, by default success. A different status is
// recorded as a failure but doesn't stop the test, which still gets the animation.
GAnimation Parse(const SBytes& bytes, EAnimFileStatus expect = ANIMFILE_OK)
{
    GArray<u8> a = ToArray(bytes.data);
    GAnimation anim;
    EXPECT_EQ(Anim_ParseFile(a, anim), expect);
    return anim;
}

// The result refers into the animation's own map, so the animation has to outlive it; tests
// therefore keep the parsed animation in a variable or a fixture field.
const GAnimTrack& Track(const GAnimation& anim, const char* bone)
{
    const GMapNode<GString, GAnimTrack>* hit = anim.Tracks.Find(GString(bone));
    EXPECT_NE(hit, nullptr) << bone;
    return hit->value;
}

TEST(AnimTime, WrapAndClamp)
{
    // Wrapping maps a time into [0, length): 4.5 over 2 gives 0.5, -0.5 gives 1.5, and the length
    // itself gives 0. Clamping keeps the end, so 4.5 gives 2.
    EXPECT_FLOAT_EQ(Anim_WrapTime(4.5f, 2.0f), 0.5f);
    EXPECT_FLOAT_EQ(Anim_WrapTime(-0.5f, 2.0f), 1.5f);
    EXPECT_FLOAT_EQ(Anim_WrapTime(2.0f, 2.0f), 0.0f);
    EXPECT_FLOAT_EQ(Anim_ClampTime(4.5f, 2.0f), 2.0f);
    EXPECT_FLOAT_EQ(Anim_ClampTime(-0.5f, 2.0f), 0.0f);
    Quat zero = {0, 0, 0, 0};
    // A zero quaternion has no direction; it must come back as zero, not as the NaNs of a division
    // by its length.
    ExpectNear(Quat_Normalized(zero), zero);
    ExpectNear(Quat_Normalized({0, 0, 0, 2}), {0, 0, 0, 1});
}

// Three distinct keys over a length of 2.
class AnimSample : public ::testing::Test
{
protected:
    void SetUp() override
    {
        anim = Parse(AnimFileBytes(2.0f, {{"Bone", {Key(0, RotZ(0)), Key(1, RotZ(0.7f)), Key(2, RotZ(0.2f))}}}));
        // Points into anim, so it is taken only after anim has its final value.
        track = &Track(anim, "Bone");
    }
    GAnimation anim;
    const GAnimTrack* track = nullptr;
};

TEST_F(AnimSample, WrapsAndClampsOutsideTheLength)
{
    ExpectNear(track->Sample(4.5f, true), track->Sample(0.5f, true));
    ExpectNear(track->Sample(-0.5f, true), track->Sample(1.5f, true));
    ExpectNear(track->Sample(4.5f, false), RotZ(0.2f));
    // Without looping, the end of the length is the last key. With looping the same time would
    // wrap to 0 and give the first.
    ExpectNear(track->Sample(2.0f, false), RotZ(0.2f));
    ExpectNear(track->Sample(-3.0f, false), RotZ(0));
    ExpectNear(track->Sample(1.0f, true), RotZ(0.7f));
    // Inside a segment the rotation lies between its keys.
    Quat mid = Quat_Normalized(track->Sample(0.5f, false));
    EXPECT_GT(mid.z, RotZ(0.1f).z);
    EXPECT_LT(mid.z, RotZ(0.6f).z);
}

TEST_F(AnimSample, SampleBoneGivesTrackAndWeight)
{
    Quat q;
    // Starts at a value no weight can have, so the 1 below must come from the call. It is the
    // weight of a track for which no weight file was read.
    float w = -1;
    EXPECT_TRUE(anim.SampleBone(GString("Bone"), 1.0f, true, q, w));
    ExpectNear(q, RotZ(0.7f));
    EXPECT_EQ(w, 1.0f);
    EXPECT_FALSE(anim.SampleBone(GString("Other"), 1.0f, true, q, w));
}

TEST(AnimTrack, SingleKeyEverywhere)
{
    GAnimation anim = Parse(AnimFileBytes(1.0f, {{"B", {Key(0.25f, RotZ(1.0f))}}}));
    const GAnimTrack& t = Track(anim, "B");
    // A lone key is its own neighbour on both sides, so both tangents equal its value, and the
    // curve is constant at times before, after and far outside the length.
    ExpectNear(t.Keys[0].InTangent, RotZ(1.0f));
    ExpectNear(t.Keys[0].OutTangent, RotZ(1.0f));
    for (float time : {-5.0f, 0.0f, 0.1f, 0.25f, 0.9f, 1.0f, 37.0f})
        for (bool loop : {false, true})
            ExpectNear(t.Sample(time, loop), RotZ(1.0f));
}

// Rotations about Z are unit quaternions (0, 0, sin h, cos h) in one plane, on
// which slerp moves the half angle h linearly; so every point the segment's
// slerps build has the half angle of the cubic Bezier of the control points'
// half angles. The tangents' half angles are those of their directions.
double LerpHalfAngle(double from, double to, double s)
{
    // The tangents are plain lerps, whose direction is not exactly a third of the way round. From
    // -0.25 to 0.15 with s = 1/3 this gives about -0.1175, where the angles alone would give
    // -0.1167.
    return atan2((1 - s) * sin(from) + s * sin(to), (1 - s) * cos(from) + s * cos(to));
}

Quat BezierAboutZ(double h0, double h1, double h2, double h3, double s)
{
    // Nothing clamps s, so the curve also extends past its ends: at s = 1.5, r is -0.5 and the
    // four weights are -0.125, 1.125, -3.375 and 3.375, which still add up to 1.
    double r = 1 - s;
    double h = r * r * r * h0 + 3 * r * r * s * h1 + 3 * r * s * s * h2 + s * s * s * h3;
    return {0.0f, 0.0f, (float)sin(h), (float)cos(h)};
}

TEST(AnimTrack, LastToFirstSegment)
{
    // a = 0.3 rad at 0.5 and b = -0.5 rad at 1.5: after 1.5 and before 0.5 the
    // segment runs from b to a with s = (t - 1.5) / (0.5 - 1.5), outside 0 .. 1.
    GAnimation anim = Parse(AnimFileBytes(2.0f, {{"B", {Key(0.5f, RotZ(0.3f)), Key(1.5f, RotZ(-0.5f))}}}));
    const GAnimTrack& t = Track(anim, "B");
    // Half of the keys' angles, 0.3 and -0.5 rad, as a quaternion holds the half angle.
    const double ha = 0.15, hb = -0.25;
    // The inner control points lie a third and two thirds of the way from b to a: the first is b's
    // out tangent, the second a's in tangent.
    const double out = LerpHalfAngle(hb, ha, 1 / 3.0), in = LerpHalfAngle(hb, ha, 2 / 3.0);
    struct Case
    {
        float time;
        double s;
    };
    // At 1.8, s is 0.3 / -1 = -0.3; at 0.2 it is -1.3 / -1 = 1.3. Time 1.5 is the key b itself,
    // where s is 0.
    const Case cases[] = {{1.8f, -0.3}, {1.99f, -0.49}, {0.2f, 1.3}, {0.0f, 1.5}, {1.5f, 0.0}};
    for (const Case& c : cases)
        ExpectNear(t.Sample(c.time, true), BezierAboutZ(hb, out, in, ha, c.s), 1e-4f);
    // Inside the segment from a to b the same curve runs the other way.
    ExpectNear(t.Sample(1.0f, true), BezierAboutZ(ha, LerpHalfAngle(ha, hb, 1 / 3.0), LerpHalfAngle(ha, hb, 2 / 3.0),
                                                  hb, 0.5),
               1e-4f);
}

// Keys 0, a, 0 at 0, 1, 2: the curve runs from one key to the next without jumping at the
// keys, whether the keys lie close together or far apart.
TEST(AnimTrack, SegmentsMeetTheirKeys)
{
    for (float a : {0.1f, 1.0f, 2.5f})
    {
        GAnimation anim = Parse(AnimFileBytes(2.0f, {{"B", {Key(0, RotZ(0)), Key(1, RotZ(a)), Key(2, RotZ(0))}}}));
        const GAnimTrack& t = Track(anim, "B");
        float last = 0.0f;
        // Covers the first segment in 20 steps of 0.05, ending on the key at 1. The angle has to
        // rise at every step, so a curve that overshoots and turns back fails too.
        for (int i = 1; i <= 20; i++)
        {
            Quat q = Quat_Normalized(t.Sample(i * 0.05f, false));
            // Twice the half angle gives back the rotation in radians.
            float angle = 2.0f * atan2f(q.z, q.w);
            EXPECT_GT(angle, last) << a << " at " << i * 0.05f;
            last = angle;
        }
        // One thousandth before and after the middle key the angle must be within 1 % of a: a jump
        // at the join would show on one of the two sides.
        for (float time : {0.999f, 1.001f})
        {
            Quat q = Quat_Normalized(t.Sample(time, false));
            EXPECT_NEAR(2.0f * atan2f(q.z, q.w), a, 0.01f * a) << a << " at " << time;
        }
        Quat end = Quat_Normalized(t.Sample(1.999f, false));
        EXPECT_NEAR(2.0f * atan2f(end.z, end.w), 0.0f, 0.01f * a) << a;
    }
}

TEST(AnimTrack, KeysStoredSorted)
{
    // The keys are given out of order, with two at time 1, so that both sorting and the order of
    // equal times are tested.
    GAnimation anim = Parse(AnimFileBytes(
        3.0f, {{"B", {Key(2, RotZ(2)), Key(0, RotZ(0)), Key(1, RotZ(1)), Key(1, RotZ(1.5f)), Key(3, RotZ(3))}}}));
    const GAnimTrack& t = Track(anim, "B");
    ASSERT_EQ(t.Keys.Size(), 5u);
    float times[] = {0, 1, 1, 2, 3};
    for (u32 i = 0; i < 5; i++)
        EXPECT_EQ(t.Keys[i].Time, times[i]);
    // Equal times keep file order.
    ExpectNear(t.Keys[1].Value, RotZ(1));
    ExpectNear(t.Keys[2].Value, RotZ(1.5f));
    // The track carries the file's length as its own, so that it can wrap times by itself.
    EXPECT_EQ(t.Time, 3.0f);
    EXPECT_EQ(t.Weight, 1.0f);
    // Tangents from the wrapped neighbours, plain lerps: in = last + (first - last) 2/3,
    // out = last + (first - last) 1/3, with last = (0, 0, sin 1.5, cos 1.5), first = (0, 0, 0, 1).
    const float z = sinf(1.5f), w = cosf(1.5f);
    // The first key's previous neighbour is the last key. The weight of 2/3 on first leaves z / 3
    // from last, since first has no z part.
    ExpectNear(t.Keys[0].InTangent, {0, 0, z / 3, w + (1 - w) * 2 / 3});
    ExpectNear(t.Keys[4].OutTangent, {0, 0, z * 2 / 3, w + (1 - w) / 3});
}

// The second track replaces the first instead of adding to it: two keys remain, not three, and the
// key at 0 is the later one.
TEST(AnimFile, BoneNamedTwiceTakesLaterKeys)
{
    GAnimation anim = Parse(AnimFileBytes(1.0f, {{"B", {Key(0, RotZ(1))}}, {"B", {Key(0, RotZ(2)), Key(1, RotZ(2))}}}));
    EXPECT_EQ(Track(anim, "B").Keys.Size(), 2u);
    ExpectNear(Track(anim, "B").Keys[0].Value, RotZ(2));
}

// Damaged files: every prefix and every bad field is refused without reading past the bytes.
TEST(AnimFile, EveryTruncationRefused)
{
    // Two tracks with different key counts, so the cuts fall inside the header, the names, the
    // counts and the keys of both.
    SBytes good = AnimFileBytes(1.0f, {{"Hips", {Key(0, RotZ(0)), Key(1, RotZ(0))}}, {"Arm", {Key(0.5f, RotZ(1))}}});
    // The whole file has to parse first; otherwise the refusals below could have another cause
    // than the cut.
    Parse(good);
    for (size_t n = 0; n < good.Size(); n++)
    {
        SBytes cut;
        cut.data.assign(good.data.begin(), good.data.begin() + n);
        GArray<u8> a = ToArray(cut.data);
        GAnimation anim;
        EAnimFileStatus s = Anim_ParseFile(a, anim);
        // With fewer than 4 bytes the magic can't be complete, and that is reported first. From 4
        // on the magic is right and the counts promise more than is left, even where the cut falls
        // exactly between the two tracks.
        EXPECT_EQ(s, n < 4 ? ANIMFILE_BAD_MAGIC : ANIMFILE_TRUNCATED) << "cut at " << n;
    }
}

// One damaged file: a label for failure messages, its bytes and the status the parser has to
// return for it.
struct SBadAnim
{
    const char* what;
    SBytes bytes;
    EAnimFileStatus status;
};

TEST(AnimFile, DamagedFieldsRefused)
{
    const float inf = INFINITY, nan = NAN;
    // The bytes run: magic, length as a float, track count, then per track a name with its size in
    // front, a key count, and keys of five floats (time, x, y, z, w). NaN compares false with
    // everything, so a plain test for too low or too high would let it through. The huge sizes
    // also catch 32-bit overflow: the name starts at offset 16, and 16 + 0xFFFFFFF0 wraps to 0,
    // which would seem to fit.
    std::vector<SBadAnim> cases = {
        {"magic", SBytes().Raw("ANFX").F32(1).U32(1).Str("B").U32(1).F32(0).F32(0).F32(0).F32(0).F32(1),
         ANIMFILE_BAD_MAGIC},
        {"no tracks", SBytes().Raw("ANFL").F32(1).U32(0), ANIMFILE_NO_TRACKS},
        {"no keys", SBytes().Raw("ANFL").F32(1).U32(1).Str("B").U32(0), ANIMFILE_NO_KEYS},
        {"length 0", AnimFileBytes(0.0f, {{"B", {{0, 0, 0, 0, 1}}}}), ANIMFILE_BAD_LENGTH},
        {"length negative", AnimFileBytes(-1.0f, {{"B", {{0, 0, 0, 0, 1}}}}), ANIMFILE_BAD_LENGTH},
        {"length infinite", AnimFileBytes(inf, {{"B", {{0, 0, 0, 0, 1}}}}), ANIMFILE_BAD_LENGTH},
        {"length NaN", AnimFileBytes(nan, {{"B", {{0, 0, 0, 0, 1}}}}), ANIMFILE_BAD_LENGTH},
        {"key after length", AnimFileBytes(1.0f, {{"B", {{1.01f, 0, 0, 0, 1}}}}), ANIMFILE_BAD_TIME},
        {"key before 0", AnimFileBytes(1.0f, {{"B", {{-0.01f, 0, 0, 0, 1}}}}), ANIMFILE_BAD_TIME},
        {"key time NaN", AnimFileBytes(1.0f, {{"B", {{nan, 0, 0, 0, 1}}}}), ANIMFILE_BAD_TIME},
        {"track count huge", SBytes().Raw("ANFL").F32(1).U32(0xFFFFFFFF).Str("B").U32(1), ANIMFILE_TRUNCATED},
        {"key count huge", SBytes().Raw("ANFL").F32(1).U32(1).Str("B").U32(0x10000000).F32(0), ANIMFILE_TRUNCATED},
        {"name length huge", SBytes().Raw("ANFL").F32(1).U32(1).U32(0xFFFFFFF0).Raw("BBBBBBBB"), ANIMFILE_TRUNCATED},
    };
    for (SBadAnim& c : cases)
    {
        GArray<u8> a = ToArray(c.bytes.data);
        GAnimation anim;
        EXPECT_EQ(Anim_ParseFile(a, anim), c.status) << c.what;
    }
    // The fatal message names the fault: each status has its own text.
    const EAnimFileStatus all[] = {ANIMFILE_OK,        ANIMFILE_BAD_MAGIC,  ANIMFILE_NO_TRACKS, ANIMFILE_NO_KEYS,
                                   ANIMFILE_TRUNCATED, ANIMFILE_BAD_LENGTH, ANIMFILE_BAD_TIME};
    for (EAnimFileStatus x : all)
        for (EAnimFileStatus y : all)
            if (x != y)
            {
                EXPECT_STRNE(Anim_FileStatusText(x), Anim_FileStatusText(y)) << x << " " << y;
            }
}

TEST(AnimFile, WeightPath)
{
    // The last three characters are swapped for "wts". A path shorter than that gives just "wts"
    // instead of counting back past its start.
    EXPECT_STREQ(Anim_WeightPath("Data/Models/Idle.anf").data, "Data/Models/Idle.wts");
    EXPECT_STREQ(Anim_WeightPath("ab").data, "wts");
}

// Five bones at the default weight of 1, so a weight that is still 1 after parsing shows that its
// line changed nothing.
class AnimWeights : public ::testing::Test
{
protected:
    void SetUp() override
    {
        anim = Parse(AnimFileBytes(1.0f, {{"Hips", {Key(0, RotZ(0))}},
                                          {"Spine", {Key(0, RotZ(0))}},
                                          {"Chest", {Key(0, RotZ(0))}},
                                          {"Neck", {Key(0, RotZ(0))}},
                                          {"Head", {Key(0, RotZ(0))}}}));
    }
    float Weight(const char* bone) { return Track(anim, bone).Weight; }
    GAnimation anim;
};

TEST_F(AnimWeights, MalformedLinesIgnoredAndWeightsClamped)
{
    // Keeps whatever the parser prints about these lines out of the test log; the text is not
    // checked.
    testing::internal::CaptureStdout();
    // A value must be a number up to the next white space, so "0.3x" is dropped whole, not read as
    // 0.3, while the extra word after 0.75 does no harm. Blank lines, an unknown bone and a last
    // line without a value are passed over. Weights end up in 0 .. 1: 2.5 becomes 1 and -1 becomes
    // 0.
    Anim_ParseWeights(GString("Hips abc\nSpine 0.3x\n\n   \nChest 2.5\nNeck -1\nNoSuchBone 0.5\nHead 0.75 rest\nSpine"),
                      anim);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Weight("Hips"), 1.0f);
    EXPECT_EQ(Weight("Spine"), 1.0f);
    EXPECT_EQ(Weight("Chest"), 1.0f);
    EXPECT_EQ(Weight("Neck"), 0.0f);
    EXPECT_EQ(Weight("Head"), 0.75f);
}

// Files on disk: the weight file beside the animation, the storage and its fatal paths.
class AnimDisk : public TempFolderTest
{
};

TEST_F(AnimDisk, CrLfWeightFileLoads)
{
    TestFolder_WriteFile("Idle.anf",
                         AnimFileBytes(1.0f, {{"Hips", {Key(0, RotZ(0))}}, {"Arm", {Key(0, RotZ(0))}}}).data);
    // The carriage return has to count as white space. Taken as part of "0.5" it would make the
    // value malformed like "0.3x" above, and the weight would stay 1.
    TestFolder_WriteFile("Idle.wts", "Hips 0.5\r\nArm 0.25\r\n");
    GAnimation anim;
    // Only the animation is named; Load finds Idle.wts beside it by itself.
    ASSERT_TRUE(anim.Load("Idle.anf"));
    EXPECT_EQ(Track(anim, "Hips").Weight, 0.5f);
    EXPECT_EQ(Track(anim, "Arm").Weight, 0.25f);
    EXPECT_EQ(anim.Length, 1.0f);
}

// Load reports a missing or unreadable file to its caller, in contrast to Anim_Load, which ends
// the program for the same faults.
TEST_F(AnimDisk, MissingOrWrongFileIsFalse)
{
    GAnimation anim;
    EXPECT_FALSE(anim.Load("Missing.anf"));
    TestFolder_WriteFile("Bad.anf", SBytes().Raw("ANFX").F32(1).data);
    EXPECT_FALSE(anim.Load("Bad.anf"));
}

// Two loads of one path give one object with a count of 2, and it has to stay usable until the
// second release. After that the pointer serves only as a key for the lookup and is not followed.
TEST_F(AnimDisk, StorageSharesByPath)
{
    TestFolder_WriteFile("A.anf", AnimFileBytes(1.0f, {{"Hips", {Key(0, RotZ(0))}}}).data);
    GAnimation* a = Anim_Load(GString("A.anf"));
    GAnimation* b = Anim_Load(GString("A.anf"));
    EXPECT_EQ(a, b);
    ASSERT_NE(g_AnimByPtr.Find(a), nullptr);
    EXPECT_EQ(g_AnimByPtr.Find(a)->value->Refs, 2);
    Anim_Release(a);
    EXPECT_EQ(Track(*b, "Hips").Keys.Size(), 1u);
    Anim_Release(b);
    EXPECT_EQ(g_AnimByName.Find(GString("A.anf")), nullptr);
    EXPECT_EQ(g_AnimByPtr.Find(a), nullptr);
}

TEST_F(AnimDisk, FatalPathsNameTheFile)
{
    // The child process reruns this test from its start, so the files written before a fatal call
    // are written again for it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Anim_Load(GString("Missing.anf")), ::testing::ExitedWithCode(222),
                "Animation file 'Missing.anf' not found\\.\\.");
    // Promises two tracks but ends after the first one's key count. Like Late.anf, whose key at 2
    // lies past the length of 1, it takes the "is damaged" message.
    TestFolder_WriteFile("Short.anf", SBytes().Raw("ANFL").F32(1).U32(2).Str("B").U32(1).data);
    EXPECT_EXIT(Anim_Load(GString("Short.anf")), ::testing::ExitedWithCode(222), "Animation file 'Short.anf' is damaged");
    TestFolder_WriteFile("Late.anf", AnimFileBytes(1.0f, {{"B", {{2.0f, 0, 0, 0, 1}}}}).data);
    EXPECT_EXIT(Anim_Load(GString("Late.anf")), ::testing::ExitedWithCode(222), "Animation file 'Late.anf' is damaged");
    // Files without tracks or keys stop at an assertion instead, so the message quotes the failed
    // expression and not the file.
    TestFolder_WriteFile("None.anf", SBytes().Raw("ANFL").F32(1).U32(0).data);
    EXPECT_EXIT(Anim_Load(GString("None.anf")), ::testing::ExitedWithCode(222),
                "-ASSERT-\nThis test expression is false:\nTrackCount != 0");
    TestFolder_WriteFile("NoKeys.anf", SBytes().Raw("ANFL").F32(1).U32(1).Str("B").U32(0).data);
    EXPECT_EXIT(Anim_Load(GString("NoKeys.anf")), ::testing::ExitedWithCode(222), "ValueCount != 0");
    // An animation that Anim_Load didn't make is not in the storage, so releasing it is fatal.
    GAnimation stranger;
    EXPECT_EXIT(Anim_Release(&stranger), ::testing::ExitedWithCode(222),
                "Animation can't be released\\.\\.\\. internal error\\.");
}

}  // namespace
