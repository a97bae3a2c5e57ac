// The animated-mesh reader on small hand-made files, and the skinning convention it feeds.
#include "render/GameAnim.h"
#include "render/MeshFile.h"
#include "tests/unit/ModelTestFiles.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

// Builds byte buffers by hand, feeds them to the animated-mesh reader, and checks the vertices,
// part ranges and bone links that come back, then the skin matrices computed from those bones.
// Parse is the in-memory route and returns the exact status. The disk tests go through
// GMesh::LoadAnimatedBinary instead, where a bad input ends either in a false return or in the
// process exiting. The skinning tests parse a two-bone mesh in SetUp, so they rely on the same
// bind and parent data the reader tests cover.
EMeshFileStatus Parse(const SBytes& bytes, GMap<GString, SMeshPartRange>& parts, GMesh& mesh)
{
    GArray<u8> a = ToArray(bytes.data);
    return Mesh_ParseAnimatedFile(a, parts, mesh);
}

// A file of one vertex: the first record starts at byte 8 and the index count sits at byte 80.
TEST(MeshFile, OneVertexLayout)
{
    SBytes b;
    // The vertex count follows the magic, most significant byte first: 0 0 0 1 is one vertex.
    // Writing it as single bytes pins the byte order without relying on U32.
    b.Raw("KVAM").Byte(0).Byte(0).Byte(0).Byte(1);
    for (int i = 0; i < 13; i++)
        b.F32(1.5f + i);
    // The weights are powers of two that add up to 1, so they can be compared exactly. The sizes
    // add up as 8 header bytes, 13 * 4 = 52, 4 * 4 = 16 and 4 bone bytes, which makes 80.
    b.F32(0.5f).F32(0.25f).F32(0.125f).F32(0.125f).Byte(0).Byte(0).Byte(0).Byte(0);
    ASSERT_EQ(b.Size(), 80u);
    b.U32(3).U32(0).U32(0).U32(0);
    b.U32(1).Str("Body").U32(0).U32(0).U32(1).U32(1);
    b.U32(1).Str("Root").Str("");
    // A bind matrix is 16 floats with its translation in elements 12 to 14, here (4, 5, 6). The
    // inverse of a pure translation negates it, hence the -6 expected in InvBind.m[14].
    for (float f : {1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 4.f, 5.f, 6.f, 1.f})
        b.F32(f);
    b.Raw("trailing bytes are ignored");
    GMap<GString, SMeshPartRange> parts(1);
    GMesh mesh;
    ASSERT_EQ(Parse(b, parts, mesh), MESHFILE_OK);
    ASSERT_EQ(mesh.Vertices.Size(), 1u);
    const SMeshVertex& v = mesh.Vertices[0];
    float expect[13];
    for (int i = 0; i < 13; i++)
        expect[i] = 1.5f + i;
    // Compares 52 raw bytes, so SMeshVertex must begin with these 13 floats in file order and
    // without padding. Moving a field of the struct fails here.
    EXPECT_EQ(memcmp(&v, expect, sizeof(expect)), 0);
    EXPECT_EQ(mesh.Skin[0].Weights[0], 0.5f);
    EXPECT_EQ(mesh.Skin[0].Weights[3], 0.125f);
    ASSERT_EQ(mesh.Indices.Size(), 3u);
    const SMeshPartRange& r = parts.Find(GString("Body"))->value;
    EXPECT_EQ(r.VertexCount, 1u);
    EXPECT_EQ(r.TriangleCount, 1u);
    ASSERT_EQ(mesh.Bones.Size(), 1u);
    EXPECT_STREQ(mesh.Bones[0].Name.data, "Root");
    EXPECT_EQ(mesh.Bones[0].Bind.m[12], 4.0f);
    EXPECT_EQ(mesh.Bones[0].InvBind.m[14], -6.0f);
    EXPECT_EQ(mesh.Bones[0].Parent, nullptr);
}

// Four vertices in two parts over a root with two children and a grandchild.
SBytes Skeleton(const std::vector<SFileBone>& bones)
{
    // Indices count from their part's base vertex: the three zeros of part B all mean vertex 3.
    // Vertex i is bound to bone i, so callers pass four bones.
    return MeshFileBytes({FileVertex(0, 0, 0, 0), FileVertex(1, 0, 0, 1), FileVertex(0, 1, 0, 2),
                          FileVertex(0, 0, 1, 3)},
                         {0, 1, 2, 0, 0, 0}, {{"A", 0, 0, 3, 1}, {"B", 3, 3, 1, 1}}, bones);
}

TEST(MeshFile, ChildrenKeepFileOrder)
{
    GMap<GString, SMeshPartRange> parts(1);
    GMesh mesh;
    ASSERT_EQ(Parse(Skeleton({FileBone("Root", "", 0, 0, 1), FileBone("Left", "Root", -1, 0, 2),
                              FileBone("Right", "Root", 1, 0, 2), FileBone("Hand", "Left", -2, 0, 2)}),
                    parts, mesh),
              MESHFILE_OK);
    GArray<GMeshBone>& b = mesh.Bones;
    ASSERT_EQ(b.Size(), 4u);
    // The links are pointers to elements of mesh.Bones, so the array must not be reallocated once
    // they are set. Left precedes Right in the file and so becomes the first child; adding
    // children at the front would reverse them.
    EXPECT_EQ(b[0].FirstChild, &b[1]);
    EXPECT_EQ(b[1].NextSibling, &b[2]);
    EXPECT_EQ(b[2].NextSibling, nullptr);
    EXPECT_EQ(b[1].FirstChild, &b[3]);
    EXPECT_EQ(b[3].Parent, &b[1]);
    EXPECT_EQ(b[3].Index, 3u);
    // Local matrices relative to the parent's bind.
    EXPECT_FLOAT_EQ(b[3].Local.m[12], -1.0f);
    // Left binds at z 2 under a root at z 1, so its local z is 2 - 1 = 1. For Hand above, x is -2
    // - (-1) = -1.
    EXPECT_FLOAT_EQ(b[1].Local.m[14], 1.0f);
    // With no parent to be relative to, the root's local matrix equals its bind.
    EXPECT_FLOAT_EQ(b[0].Local.m[14], 1.0f);
    const SMeshPartRange& r = parts.Find(GString("B"))->value;
    EXPECT_EQ(r.BaseVertex, 3u);
    EXPECT_EQ(r.FirstIndex, 3u);
}

// A parent name is looked up among the bones already read. Hand names Arm, which follows it, and
// in the second file Root names itself; both are refused, so parent links cannot form a cycle.
TEST(MeshFile, ParentMustComeFirst)
{
    GMap<GString, SMeshPartRange> parts(1);
    GMesh mesh;
    EXPECT_EQ(Parse(Skeleton({FileBone("Root", "", 0, 0, 0), FileBone("Hand", "Arm", 0, 0, 0),
                              FileBone("Arm", "Root", 0, 0, 0), FileBone("X", "Root", 0, 0, 0)}),
                    parts, mesh),
              MESHFILE_BAD_PARENT);
    GMesh other;
    EXPECT_EQ(Parse(Skeleton({FileBone("Root", "Root", 0, 0, 0), FileBone("A", "Root", 0, 0, 0),
                              FileBone("B", "Root", 0, 0, 0), FileBone("C", "Root", 0, 0, 0)}),
                    parts, other),
              MESHFILE_BAD_PARENT);
}

// A suite of its own, because GoogleTest wants one fixture class per suite name and the MeshFile
// tests use plain TEST.
class MeshFileDisk : public TempFolderTest
{
};

TEST_F(MeshFileDisk, ZeroCountsFailAndDamageIsFatal)
{
    // In this style the child process runs the test again from its start up to the death
    // statement, so the loop below is repeated there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<SFileBone> bones = {FileBone("Root", "", 0, 0, 0), FileBone("A", "Root", 0, 0, 0),
                                    FileBone("B", "Root", 0, 0, 0), FileBone("C", "Root", 0, 0, 0)};
    GMap<GString, SMeshPartRange> parts(1);
    struct SCase
    {
        const char* what;
        SBytes bytes;
    };
    // The zero-count cases each clear one count and keep the sections before it valid. The first
    // file stops right after its zero, yet must return false instead of ending early, so the count
    // is tested before more is read.
    std::vector<SCase> failures = {
        {"no vertices", SBytes().Raw("KVAM").U32(0)},
        {"no indices", MeshFileBytes({FileVertex(0, 0, 0, 0)}, {}, {{"A", 0, 0, 1, 0}}, bones)},
        {"no parts", MeshFileBytes({FileVertex(0, 0, 0, 0)}, {0, 0, 0}, {}, bones)},
        {"no bones", MeshFileBytes({FileVertex(0, 0, 0, 0)}, {0, 0, 0}, {{"A", 0, 0, 1, 1}}, {})},
        {"magic", SBytes().Raw("KVAN").U32(1)},
    };
    for (SCase& c : failures)
    {
        TestFolder_WriteFile("m.kvam", c.bytes.data);
        GMesh mesh;
        EXPECT_FALSE(GMesh::LoadAnimatedBinary(parts, mesh, "m.kvam")) << c.what;
    }
    GMesh mesh;
    EXPECT_FALSE(GMesh::LoadAnimatedBinary(parts, mesh, "missing.kvam"));
    TestFolder_WriteFile("order.kvam", Skeleton({FileBone("Root", "", 0, 0, 0), FileBone("Hand", "Arm", 0, 0, 0),
                                                 FileBone("Arm", "Root", 0, 0, 0), FileBone("X", "Root", 0, 0, 0)})
                                           .data);
    // The statement runs in a child process, so this process survives the exit and its mesh can
    // serve the next check.
    EXPECT_EXIT(GMesh::LoadAnimatedBinary(parts, mesh, "order.kvam"), ::testing::ExitedWithCode(222),
                "Mesh Loader: Could not link bones, file order.kvam is probably damaged");
    SBytes cut = Skeleton(bones);
    // One missing byte leaves the last value of the file incomplete, the smallest possible cut.
    cut.data.resize(cut.Size() - 1);
    TestFolder_WriteFile("cut.kvam", cut.data);
    EXPECT_EXIT(GMesh::LoadAnimatedBinary(parts, mesh, "cut.kvam"), ::testing::ExitedWithCode(222),
                "Mesh Loader: File ends early, file cut.kvam is probably damaged");
}

// Skinning: translation binds, the root at z 1 and its child at z 3, the tip vertex at z 5.
class SkinConvention : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GMap<GString, SMeshPartRange> parts(1);
        ASSERT_EQ(Parse(MeshFileBytes({FileVertex(0, 0, 5, 1), FileVertex(0, 0, 1, 0), FileVertex(0, 0, 3, 1)},
                                      {0, 1, 2}, {{"Body", 0, 0, 3, 1}},
                                      {FileBone("Root", "", 0, 0, 1), FileBone("Child", "Root", 0, 0, 3)}),
                        parts, mesh),
                  MESHFILE_OK);
        // The shift along x keeps the world matrix visible in the results, as the binds and
        // vertices all have x 0.
        world = Mat4_Translation({10, 0, 0});
    }
    // Follows the first bone at full weight, which suits vertices bound to one bone; a blended
    // vertex would need the weighted sum. The w of 1 lets the translation apply.
    Vec3 Skinned(const Mat4* m, u32 vertex)
    {
        const Vec3& p = mesh.Vertices[vertex].Pos;
        Vec4 r = Mat4_TransformVec4(m[mesh.Skin[vertex].Bones[0]], {p.x, p.y, p.z, 1});
        return {r.x, r.y, r.z};
    }
    GMesh mesh;
    Mat4 world;
};

TEST_F(SkinConvention, IdentityPoseGivesTheWorldMatrix)
{
    Quat pose[MESH_MAX_BONES];
    for (Quat& q : pose)
        q = {0, 0, 0, 1};
    Mat4 out[MESH_MAX_BONES];
    // Called on the root, it fills the child's matrix too. For the child, the inverse bind takes z
    // down by 3 and the two local matrices add 2 and 1 back, which leaves the world matrix.
    mesh.Bones[0].ComputeSkinMatrices(out, world, pose);
    for (u32 b = 0; b < 2; b++)
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(out[b].m[i], world.m[i], 1e-6f) << b << " " << i;
}

TEST_F(SkinConvention, ChildRotationMovesItsTip)
{
    // Through a controller, as a draw gets its pose: the child's key is a quarter turn
    // about +X; Mat4_FromQuat turns by its conjugate, so the tip (2 above the child)
    // swings from +Z to +Y about the child at z 3.
    GAnimController c;
    // Names and pose slots go in by bone number, because the skinning reads the pose at the bone's
    // index.
    for (u32 b = 0; b < mesh.Bones.Size(); b++)
    {
        c.BoneNames.Insert(c.BoneNames.Size(), mesh.Bones[b].Name);
        c.Pose.Insert(c.Pose.Size(), Quat{0, 0, 0, 1});
    }
    // A quarter turn has a half angle of 45 degrees, whose sine and cosine are both sqrt(0.5).
    float h = sqrtf(0.5f);
    GAnimation anim;
    anim.Length = 1.0f;
    GAnimTrack track;
    track.Time = 1.0f;
    track.AddKey({{h, 0, 0, h}, {h, 0, 0, h}, {h, 0, 0, h}, 0.0f});
    anim.Tracks.Insert(GString("Child"), track);
    GAnimChannel& ch = c.Channels.PushBack(GAnimChannel())->obj;
    ch.Play(&anim, 2.0f, false);
    c.ComputePose(0.0f);
    Mat4 out[MESH_MAX_BONES];
    mesh.Bones[0].ComputeSkinMatrices(out, world, c.Pose.data);
    Vec3 tip = Skinned(out, 0);
    // Relative to the child the tip is (0, 0, 2), which turns to (0, 2, 0). Adding the child's z 3
    // and the world's x 10 gives (10, 2, 3); a turn the other way would give y -2.
    EXPECT_NEAR(tip.x, 10.0f, 1e-5f);
    EXPECT_NEAR(tip.y, 2.0f, 1e-5f);
    EXPECT_NEAR(tip.z, 3.0f, 1e-5f);
    // The root's own vertex stays put; the child's joint does not move either.
    Vec3 root = Skinned(out, 1), joint = Skinned(out, 2);
    EXPECT_NEAR(root.z, 1.0f, 1e-5f);
    EXPECT_NEAR(joint.z, 3.0f, 1e-5f);
    EXPECT_NEAR(joint.y, 0.0f, 1e-5f);
}

}  // namespace
