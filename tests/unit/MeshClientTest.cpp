// Mesh render client: distance to part count, level of detail and depth key;
// render-operation offsets of static and skinned parts; blended and skinning
// matrices; ray casts and bounds; the render queue's sort key.
#include "render/Camera.h"
#include "render/GameAnim.h"
#include "render/GameMesh.h"
#include "render/GameRender.h"
#include "tests/unit/MathExpect.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>

namespace {


// A hand-made mesh with fake buffer names; the names are cleared before the
// mesh is destroyed, so no GL call is made.
struct TestMesh
{
    GMesh mesh;

    explicit TestMesh(bool animated)
    {
        for (u32 i = 0; i < MESH_BUFFER_COUNT; i++)
            mesh.Buffers[i] = 100 + i;
        mesh.Animated = animated ? 1 : 0;
        GMeshPart first;
        first.PS = "Bark";
        first.VS = "Mesh";
        first.BaseVertex = 0;
        first.VertexCount = 7;
        AddSlot(first, "Texture", 31);
        AddSlot(first, "NormalMap", 32);
        GMeshPart second;
        second.PS = "Leaves";
        second.VS = "MeshWind";
        second.BaseVertex = 7;
        second.VertexCount = 5;
        AddSlot(second, "Texture", 41);
        for (u32 lod = 0; lod < MESH_LOD_COUNT; lod++)
        {
            first.IBOffset[lod] = 0;
            first.TriangleCount[lod] = 10 - lod;
            second.IBOffset[lod] = 3 * (10 - lod);
            second.TriangleCount[lod] = 4 - lod;
        }
        mesh.Parts.Insert(0, first);
        mesh.Parts.Insert(1, second);
    }
    // A slot that holds no reference in the texture storage.
    static void AddSlot(GMeshPart& part, const char* name, u32 texture)
    {
        GTextureSlot slot = {};
        snprintf(slot.Name, sizeof(slot.Name), "%s", name);
        slot.Texture = texture;
        part.Textures.Insert(part.Textures.Size(), slot);
    }
    ~TestMesh()
    {
        for (u32& b : mesh.Buffers)
            b = 0;
    }
};

class MeshClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Cam_GetState(savedCam);
        savedOrigin = g_ViewOrigin;
        g_Camera.Far = 1000.0f;
    }
    void TearDown() override
    {
        Cam_SetState(savedCam);
        g_ViewOrigin = savedOrigin;
    }
    SCameraState savedCam;
    Vec3 savedOrigin;
};

TEST_F(MeshClient, StartsUnplacedWithStampsNoQueryMatches)
{
    SMeshClient c;
    EXPECT_EQ(c.Type, (u32)CLIENT_TYPE_MESH);
    EXPECT_EQ(c.QueryStamp, 0u);
    EXPECT_EQ(c.MeshQueryStamp, ~(u64)0);
    EXPECT_EQ(c.NodeRefs.Size(), 0u);
    EXPECT_EQ(c.InGrid, 0u);
    EXPECT_EQ(c.Box.min.x, 0.0f);
    EXPECT_EQ(c.Box.max.z, 0.0f);
    EXPECT_EQ(c.Mesh, nullptr);
    EXPECT_EQ(c.AnimController, nullptr);
    EXPECT_EQ(c.Flags, 0);
    ExpectNear(c.Scale, {1, 1, 1});
    ExpectNear(c.PrevScale, {1, 1, 1});
    ExpectNear(c.Rotation, {0, 0, 0, 1});
    ExpectNear(c.PrevRotation, {0, 0, 0, 1});
}

struct SDistanceCase
{
    float d;          // distance from the view origin to the box
    u32 lit;          // part count in the lit pass
    u32 shadow;       // part count in the shadow pass
    bool drawn;       // GetRenderOp accepts the parts
    u32 lod;
    u16 depthKey;     // with the camera's far distance at 1000
};

// The box is a point at the origin; the view origin sits d along x.
const SDistanceCase kDistances[] = {
    {0.0f, 2, 2, true, 0, 0},
    {99.9f, 2, 2, true, 0, 3273},
    {100.0f, 2, 2, true, 1, 3276},
    {450.0f, 2, 2, true, 3, 14745},
    {500.0f, 2, 2, true, 3, 16383},
    {500.01f, 1, 0, false, 0, 0},
};

TEST_F(MeshClient, DistanceDecidesPartsLevelOfDetailAndDepthKey)
{
    TestMesh m(false);
    SMeshClient c;
    c.Mesh = &m.mesh;
    c.WorldBox = {{0, 0, 0}, {0, 0, 0}};
    for (const SDistanceCase& k : kDistances)
    {
        SCOPED_TRACE(k.d);
        g_ViewOrigin = {k.d, 0, 0};
        EXPECT_EQ(c.GetPartCount(0), k.lit);
        EXPECT_EQ(c.GetPartCount(RENDER_PASS_SHADOW), k.shadow);
        for (u32 part = 0; part < 2; part++)
        {
            SRenderOp op;
            op.IndexCount = 12345;
            EXPECT_EQ(c.GetRenderOp(0, part, &op), k.drawn);
            EXPECT_EQ(c.GetRenderOp(RENDER_PASS_SHADOW, part, &op), k.drawn);
            if (!k.drawn)
            {
                EXPECT_EQ(op.IndexCount, 12345u);  // left as it was
                continue;
            }
            const GMeshPart& p = m.mesh.Parts[part];
            EXPECT_EQ(op.IndexBuffer, m.mesh.Buffers[MESH_INDEX_BUFFER + k.lod]);
            EXPECT_EQ(op.IndexCount, 3 * p.TriangleCount[k.lod]);
            EXPECT_EQ(op.IndexOffset, (s32)(4 * p.IBOffset[k.lod]));
            EXPECT_EQ(op.DepthKey, k.depthKey);
        }
    }
}

TEST_F(MeshClient, ViewOriginInsideTheBoxAndFarBelowTheDistance)
{
    TestMesh m(false);
    SMeshClient c;
    c.Mesh = &m.mesh;
    c.WorldBox = {{-5, -5, -5}, {5, 5, 5}};
    g_ViewOrigin = {4, -3, 2};
    EXPECT_FLOAT_EQ(c.ViewDistance(), 0.0f);
    SRenderOp op;
    ASSERT_TRUE(c.GetRenderOp(0, 1, &op));
    EXPECT_EQ(op.DepthKey, 0);
    EXPECT_EQ(op.IndexBuffer, m.mesh.Buffers[MESH_INDEX_BUFFER]);

    g_ViewOrigin = {5, 105, 5};  // distance 100 beyond a far distance of 50
    g_Camera.Far = 50.0f;
    ASSERT_TRUE(c.GetRenderOp(0, 0, &op));
    EXPECT_EQ(op.DepthKey, 32767);
}

TEST_F(MeshClient, RenderOpOffsetsOfStaticAndSkinnedParts)
{
    for (bool animated : {false, true})
    {
        SCOPED_TRACE(animated ? "skinned" : "static");
        TestMesh m(animated);
        SMeshClient c;
        c.Mesh = &m.mesh;
        c.Flags = RENDER_TRANSLUCENT;
        g_ViewOrigin = {0, 0, 0};
        SRenderOp op;
        ASSERT_TRUE(c.GetRenderOp(0, 1, &op));  // base vertex 7
        EXPECT_EQ(op.Flags, RENDER_TRANSLUCENT);
        EXPECT_EQ(op.BatchId, (uintptr_t)&m.mesh + 2);
        EXPECT_STREQ(op.PS.data, "Leaves");
        EXPECT_STREQ(op.VS.data, "MeshWind");
        EXPECT_EQ(op.VertexBuffer, m.mesh.Buffers[MESH_VERTEX_BUFFER]);
        EXPECT_EQ(op.VertexStride, 52);
        EXPECT_EQ(op.PosOffset, 364);
        EXPECT_EQ(op.Tex0Offset, 376);
        EXPECT_EQ(op.NormalOffset, 384);
        EXPECT_EQ(op.Tex1Offset, 396);
        EXPECT_EQ(op.ColorOffset, -1);
        EXPECT_EQ(op.IndexOffset, 120);
        EXPECT_EQ(op.Texture0, 41u);
        EXPECT_EQ(op.Texture1, 0u);
        if (animated)
        {
            EXPECT_EQ(op.SkinBuffer, m.mesh.Buffers[MESH_SKIN_BUFFER]);
            EXPECT_EQ(op.SkinStride, 20);
            EXPECT_EQ(op.WeightsOffset, 140);
            EXPECT_EQ(op.IndicesOffset, 156);
        }
        else
        {
            EXPECT_EQ(op.SkinBuffer, 0u);
            EXPECT_EQ(op.WeightsOffset, -1);
            EXPECT_EQ(op.IndicesOffset, -1);
        }
        ASSERT_TRUE(c.GetRenderOp(0, 0, &op));
        EXPECT_EQ(op.BatchId, (uintptr_t)&m.mesh + 1);
        EXPECT_EQ(op.PosOffset, 0);
        EXPECT_EQ(op.Texture0, 31u);
        EXPECT_EQ(op.Texture1, 32u);
        EXPECT_EQ(op.WeightsOffset, animated ? 0 : -1);
        EXPECT_EQ(op.IndicesOffset, animated ? 16 : -1);
    }
}

TEST_F(MeshClient, PartBeyondTheMeshStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestMesh m(false);
    SMeshClient c;
    c.Mesh = &m.mesh;
    SRenderOp op;
    EXPECT_DEATH(c.GetRenderOp(0, 2, &op), "id < Mesh->GetPartCount\\(\\)");
}

// Previous: origin, no turn, scale 1. Current: (10, 0, 0), the quaternion of
// a quarter turn about z (its matrix takes +X to -Y), scale (3, 1, 5).
void PlaceForBlending(IRenderable& c)
{
    c.PrevPosition = {0, 0, 0};
    c.Position = {10, 0, 0};
    c.PrevRotation = {0, 0, 0, 1};
    c.Rotation = {0, 0, 0.70710678f, 0.70710678f};
    c.PrevScale = {1, 1, 1};
    c.Scale = {3, 1, 5};
}

Vec3 Apply(const Mat4& m, const Vec3& p)
{
    Vec4 q = Mat4_TransformVec4(m, {p.x, p.y, p.z, 1});
    return {q.x, q.y, q.z};
}

TEST_F(MeshClient, BlendedMatricesLieHalfwayBetweenTheTwoTransforms)
{
    TestMesh m(false);
    SMeshClient c;
    c.Mesh = &m.mesh;
    PlaceForBlending(c);
    // Scaled first, then turned, then moved: p -> position + turn(scale * p).
    // Halfway: position (5, 0, 0), scale (2, 1, 3), an eighth turn taking +X
    // to (r, -r, 0) and +Y to (r, r, 0), r = sqrt(1/2).
    const float r = 0.70710678f;
    struct Case
    {
        Vec3 p, halfway, current;
    };
    const Case cases[] = {
        {{1, 0, 0}, {5 + 2 * r, -2 * r, 0}, {10, -3, 0}},
        {{0, 1, 0}, {5 + r, r, 0}, {11, 0, 0}},
        {{0, 0, 1}, {5, 0, 3}, {10, 0, 5}},
        {{1, 1, 1}, {5 + 3 * r, -r, 3}, {11, -3, 5}},
    };
    c.Blend = 0.5f;
    Mat4 world, current;
    c.ComputeWorldMatrix(&world, true);
    c.ComputeWorldMatrix(&current, false);
    Mat4 out[CLIENT_MAX_MATRICES];
    ASSERT_EQ(c.GetMatrices(out), 1u);
    for (const Case& k : cases)
    {
        ExpectNear(Apply(world, k.p), k.halfway);
        ExpectNear(Apply(out[0], k.p), k.halfway);
        ExpectNear(Apply(current, k.p), k.current);
    }
    // A quarter of the way: (2.5, 0, 0), scale (1.5, 1, 2), a sixteenth turn.
    const float co = 0.92387953f, si = 0.38268343f;
    c.Blend = 0.25f;
    c.ComputeWorldMatrix(&world, true);
    ExpectNear(Apply(world, {1, 0, 0}), {2.5f + 1.5f * co, -1.5f * si, 0});
    ExpectNear(Apply(world, {0, 1, 1}), {2.5f + si, co, 2});

    // Set writes both copies: the new place shows at any blend factor.
    c.SetPosition({3, 4, 5});
    c.SetRotation({0, 0, 0, 1});
    c.SetScale({1, 1, 1});
    for (float blend : {0.0f, 0.3f, 1.0f})
    {
        c.Blend = blend;
        c.GetMatrices(out);
        ExpectNear(out[0], Mat4_Translation({3, 4, 5}));
    }
    // StorePrevTransform stops the blending from the older place as well.
    c.Position = {7, 0, 0};
    c.StorePrevTransform();
    c.Blend = 0.2f;
    c.GetMatrices(out);
    ExpectNear(out[0], Mat4_Translation({7, 0, 0}));
}

// Three bones: a root at the origin, a child one up and its child two up.
void AddSkeleton(GMesh& mesh)
{
    mesh.Bones.Resize(3);
    const Vec3 at[3] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 3}};
    for (u32 i = 0; i < 3; i++)
    {
        GMeshBone& b = mesh.Bones[i];
        b.Index = i;
        b.Parent = i ? &mesh.Bones[i - 1] : nullptr;
        b.FirstChild = i < 2 ? &mesh.Bones[i + 1] : nullptr;
        b.NextSibling = nullptr;
        b.Bind = Mat4_Translation(at[i]);
        b.ComputeBindPose();
    }
}

TEST_F(MeshClient, SkinnedMeshGivesOneMatrixPerBone)
{
    TestMesh m(true);
    AddSkeleton(m.mesh);
    SMeshClient c;
    c.Mesh = &m.mesh;
    PlaceForBlending(c);
    c.Blend = 0.5f;
    Mat4 world;
    c.ComputeWorldMatrix(&world, true);

    // Without a controller: the rest pose, every matrix the world matrix.
    Mat4 out[CLIENT_MAX_MATRICES];
    ASSERT_EQ(c.GetMatrices(out), 3u);
    for (int i = 0; i < 3; i++)
        ExpectNear(out[i], world, 1e-4f);

    // With one: its pose after UpdatePose at the client's blend factor.
    GAnimController anim;
    for (const char* name : {"root", "spine", "head"})
    {
        anim.BoneNames.Insert(anim.BoneNames.Size(), GString(name));
        anim.Pose.Insert(anim.Pose.Size(), Quat_FromAxisAngle({1, 0, 0}, 0.5f));
    }
    c.AnimController = &anim;
    c.UpdatePose();  // no channel animates a bone: every rotation back to the identity
    for (u32 i = 0; i < 3; i++)
        ExpectNear(anim.Pose[i], {0, 0, 0, 1});
    anim.Pose[1] = Quat_FromAxisAngle({1, 0, 0}, C_PI / 2);
    ASSERT_EQ(c.GetMatrices(out), 3u);
    ExpectNear(out[0], world, 1e-4f);
    // Bone 1 turns about its own joint at (0, 0, 1): that joint stays, the head tip moves.
    Vec4 joint = Mat4_TransformVec4(out[1], {0, 0, 1, 1});
    Vec4 expectJoint = Mat4_TransformVec4(world, {0, 0, 1, 1});
    ExpectNear(Vec3{joint.x, joint.y, joint.z}, Vec3{expectJoint.x, expectJoint.y, expectJoint.z}, 1e-4f);
    Vec4 tip = Mat4_TransformVec4(out[2], {0, 0, 3, 1});
    Vec4 rest = Mat4_TransformVec4(world, {0, 0, 3, 1});
    EXPECT_GT(std::hypot(tip.x - rest.x, std::hypot(tip.y - rest.y, tip.z - rest.z)), 1.0f);
}

// A square of side 2 in the plane z = 0, both windings, so rays from either side hit.
void AddSquare(GMesh& mesh)
{
    const Vec3 corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    for (const Vec3& p : corners)
    {
        SMeshVertex v = {};
        v.Pos = p;
        mesh.Vertices.Insert(mesh.Vertices.Size(), v);
    }
    const u32 tris[] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    for (u32 i : tris)
        mesh.Indices.Insert(mesh.Indices.Size(), i);
    GMeshPart& p = mesh.Parts[0];
    p.IBOffset[0] = 0;
    p.TriangleCount[0] = 4;
    p.VertexCount = 4;
    mesh.Parts.RemoveRange(1, 1);
    mesh.RebuildPartPoints();
}

TEST_F(MeshClient, RayCastUsesTheCurrentTransform)
{
    TestMesh m(false);
    AddSquare(m.mesh);
    SMeshClient c;
    Ray down = {{0, 0, 5}, {0, 0, -1}};
    EXPECT_FALSE(c.RayCast(down, nullptr));  // no mesh
    c.Mesh = &m.mesh;
    c.PrevPosition = {100, 0, 0};
    c.Position = {0, 0, 1};
    c.Blend = 0.0f;
    float t = -1;
    ASSERT_TRUE(c.RayCast(down, &t));
    EXPECT_NEAR(t, 4.0f, 1e-5f);
    EXPECT_TRUE(c.RayCast(down, nullptr));
    EXPECT_FALSE(c.RayCast({{5, 0, 5}, {0, 0, -1}}, &t));
}

TEST_F(MeshClient, BoundsFromTheCachedBoxOrFromThePoints)
{
    TestMesh m(false);
    AddSquare(m.mesh);
    SMeshClient c;
    c.Mesh = &m.mesh;
    c.SetPosition({10, 0, 0});
    c.SetRotation(Quat_FromAxisAngle({0, 0, 1}, C_PI / 4));
    c.SetScale({2, 2, 2});

    c.UpdateBounds(true, true);
    ExpectNear(c.LocalBox.min, {-1, -1, 0});
    ExpectNear(c.LocalBox.max, {1, 1, 0});
    // The square turned an eighth: its corners reach 2 * sqrt(2) along x and y.
    float r = 2.0f * std::sqrt(2.0f);
    ExpectNear(c.GetAABB().min, {10 - r, -r, 0}, 1e-4f);
    ExpectNear(c.GetAABB().max, {10 + r, r, 0}, 1e-4f);
    c.UpdateBounds(false, false);
    ExpectNear(c.WorldBox.min, {10 - r, -r, 0}, 1e-4f);

    // The cached box is used as it stands until it is refreshed.
    c.LocalBox = {{0, 0, 0}, {1, 1, 1}};
    c.SetRotation({0, 0, 0, 1});
    c.UpdateBounds(true, false);
    ExpectNear(c.WorldBox.min, {10, 0, 0});
    ExpectNear(c.WorldBox.max, {12, 2, 2});
    c.UpdateBounds(false, false);  // the points: the square itself
    ExpectNear(c.WorldBox.min, {8, -2, 0});
    ExpectNear(c.WorldBox.max, {12, 2, 0});
}

// ---- sort key ----

SRenderOp KeyOp(const char* ps, u32 vb, u32 tex, u16 depth, u8 flags)
{
    SRenderOp op;
    op.PS = ps;
    op.VertexBuffer = vb;
    op.Texture0 = tex;
    op.DepthKey = depth;
    op.Flags = flags;
    op.PosOffset = 0;
    return op;
}

TEST(RenderOpKey, FieldsFromTheTopBitDown)
{
    SRenderOp op = KeyOp("Bark", 0x12345, 0xABCDE, 100, 0);
    EXPECT_EQ(SRenderOp::GetSortKey(&op),
              ((u64)4 << 48) | ((u64)1 << 47) | ((u64)0x2345 << 32) | ((u64)0xBCDE << 16) | (1u << 15) | 100u);
    op.Flags = RENDER_TRANSLUCENT;
    EXPECT_EQ(SRenderOp::GetSortKey(&op),
              ((u64)1 << 63) | ((u64)4 << 48) | ((u64)1 << 47) | ((u64)0x2345 << 32) | ((u64)0xBCDE << 16) | (32767u - 100u));
    // Without a vertex buffer the position offset takes its place and bit 47 is clear.
    SRenderOp noBuffer = KeyOp("Bark", 0, 0, 0, 0);
    noBuffer.PosOffset = 364;
    EXPECT_EQ(SRenderOp::GetSortKey(&noBuffer), ((u64)4 << 48) | ((u64)364 << 32) | (1u << 15));
}

TEST(RenderOpKey, OpaqueFrontToBackTranslucentBackToFrontAndLast)
{
    auto key = [](SRenderOp op) { return SRenderOp::GetSortKey(&op); };
    EXPECT_LT(key(KeyOp("Mesh", 7, 3, 100, 0)), key(KeyOp("Mesh", 7, 3, 200, 0)));
    EXPECT_GT(key(KeyOp("Mesh", 7, 3, 100, RENDER_TRANSLUCENT)), key(KeyOp("Mesh", 7, 3, 200, RENDER_TRANSLUCENT)));
    EXPECT_LT(key(KeyOp("LongestPixelShader", 0xFFFF, 0xFFFF, 32767, 0)), key(KeyOp("A", 0, 0, 0, RENDER_TRANSLUCENT)));
    // Only the name's length counts.
    EXPECT_LT(key(KeyOp("Zzzzzzz", 9, 9, 9, 0)), key(KeyOp("Aaaaaaaaa", 1, 1, 1, 0)));
    EXPECT_EQ(key(KeyOp("Leaves", 5, 6, 7, 0)), key(KeyOp("Bark01", 5, 6, 7, 0)));
}

}  // namespace
