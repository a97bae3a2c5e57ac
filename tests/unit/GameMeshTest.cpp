// Meshes without GL: parts, bounds, the CPU ray test, bones and the storage's refusals.
#include "render/GameMesh.h"
#include "tests/unit/MeshGenTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

SMeshVertex Vertex(float x, float y, float z)
{
    // Zeroes the other vertex fields, so a test depends on positions alone.
    SMeshVertex v = {};
    v.Pos = {x, y, z};
    return v;
}

// Appends a part of the given corner positions, drawn as triangles in order and, when
// twoSided, also with the opposite winding.
void AddPart(GMesh& mesh, std::initializer_list<Vec3> corners, bool twoSided)
{
    GMeshPart part;
    // Taken before the corners are appended, as is IBOffset before the indices, because both mark
    // where this part begins in the shared arrays.
    part.BaseVertex = mesh.Vertices.Size();
    part.VertexCount = (u32)corners.size();
    part.IBOffset[0] = mesh.Indices.Size();
    for (const Vec3& c : corners)
        mesh.Vertices.Insert(mesh.Vertices.Size(), Vertex(c.x, c.y, c.z));
    // Indices count from 0 within the part and rely on BaseVertex to reach its own corners.
    for (u32 i = 0; i < part.VertexCount; i++)
        mesh.Indices.Insert(mesh.Indices.Size(), i);
    // Each triangle is added again in reverse, so 0, 1, 2 is followed by 2, 1, 0. The number of
    // corners must be a multiple of 3, or t + 2 would pass the last one.
    if (twoSided)
        for (u32 t = 0; t < part.VertexCount; t += 3)
            for (u32 k : {t + 2, t + 1, t})
                mesh.Indices.Insert(mesh.Indices.Size(), k);
    part.TriangleCount[0] = (mesh.Indices.Size() - part.IBOffset[0]) / 3;
    mesh.Parts.Insert(mesh.Parts.Size(), part);
}

void ExpectMatNear(const Mat4& a, const Mat4& b)
{
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(a.m[i], b.m[i], 1e-4f) << "element " << i;
}

}  // namespace

TEST(GMesh, BoundsUniteThePartsThatHavePoints)
{
    GMesh mesh;
    // The odd starting values show whether a failed GetBounds has written to the box.
    AABB box = {{7, 7, 7}, {8, 8, 8}};
    EXPECT_FALSE(mesh.GetBounds(box));
    // A part without points must not count, or its empty box would spoil the union.
    mesh.Parts.Insert(0, GMeshPart());
    EXPECT_FALSE(mesh.GetBounds(box));
    EXPECT_EQ(box.min.x, 7.0f);

    AddPart(mesh, {{1, 2, 3}, {-1, 5, 0}, {4, -2, 1}}, false);
    // Has to follow AddPart, which fills the vertex and index arrays but not the part's points.
    mesh.RebuildPartPoints();
    ASSERT_TRUE(mesh.GetBounds(box));
    EXPECT_EQ(box.min.x, -1.0f);
    EXPECT_EQ(box.min.y, -2.0f);
    EXPECT_EQ(box.min.z, 0.0f);
    EXPECT_EQ(box.max.x, 4.0f);
    EXPECT_EQ(box.max.y, 5.0f);
    EXPECT_EQ(box.max.z, 3.0f);

    AddPart(mesh, {{10, 0, 0}, {10, 1, 0}, {11, 0, 0}}, false);
    mesh.RebuildPartPoints();
    // The shift by 100 is applied to both parts: z from 0 to 3 becomes 100 to 103, and the largest
    // x, 11, comes from the second part.
    ASSERT_TRUE(mesh.GetTransformedBounds(Mat4_Translation({0, 0, 100}), box));
    EXPECT_EQ(box.max.x, 11.0f);
    EXPECT_EQ(box.min.z, 100.0f);
    EXPECT_EQ(box.max.z, 103.0f);
}

TEST(GMesh, RayFindsTheSecondPartAtItsTruePlace)
{
    GMesh mesh;
    AddPart(mesh, {{100, 0, 0}, {100, 1, 0}, {101, 0, 0}}, true);
    // Without its BaseVertex of 3, this part's indices would reach the first part's corners near x
    // = 100 and the ray would miss.
    AddPart(mesh, {{-5, -5, 5}, {5, -5, 5}, {0, 5, 5}}, true);
    Ray down = {{0, 0, 30}, {0, 0, -1}};
    // Scaled by 2: the part's plane lies at z = 10, 20 below the ray's origin.
    EXPECT_NEAR(mesh.RayIntersect(down, Mat4_Scale({2, 2, 2})), 20.0f, 1e-4f);
    // Unscaled, the plane lies at z = 5, which is 25 below the origin at 30.
    EXPECT_NEAR(mesh.RayIntersect(down, Mat4_Identity()), 25.0f, 1e-4f);

    // In the second row the origin at z = 2 is already below the plane at 5 and the ray points
    // down. A miss returns -1, since 0 could be a real distance.
    const struct { const char* what; Ray ray; } misses[] = {
        {"beside every triangle", {{50, 50, 30}, {0, 0, -1}}},
        {"triangle behind the origin", {{0, 0, 2}, {0, 0, -1}}},
    };
    for (const auto& m : misses)
        EXPECT_EQ(mesh.RayIntersect(m.ray, Mat4_Identity()), -1.0f) << m.what;
}

TEST(GMesh, IdentityPoseGivesTheParentMatrixToEveryBone)
{
    GMesh mesh;
    // The size is set before any address is taken, because Parent, FirstChild and NextSibling
    // point into this array and growing it could move the bones.
    mesh.Bones.Resize(4);
    const Vec3 offsets[4] = {{0, 0, 1}, {0, 0, 3}, {1, 0, 2}, {0, 2, 5}};
    // Each parent has a lower index than its child, so its ComputeBindPose call comes first in the
    // loop.
    const int parents[4] = {-1, 0, 0, 1};
    for (u32 b = 0; b < 4; b++)
    {
        GMeshBone& bone = mesh.Bones[b];
        bone.Index = b;
        bone.Bind = Mat4_Multiply(Mat4_Translation(offsets[b]), Mat4_FromQuat(Quat_FromAxisAngle({0, 0, 1}, 0.3f * b)));
        if (parents[b] >= 0)
        {
            GMeshBone& parent = mesh.Bones[(u32)parents[b]];
            bone.Parent = &parent;
            // Walks to the end of the sibling list, so bone 0 gets the children 1 and then 2, and
            // bone 3 goes under bone 1.
            GMeshBone** link = &parent.FirstChild;
            while (*link)
                link = &(*link)->NextSibling;
            *link = &bone;
        }
        bone.ComputeBindPose();
    }
    Quat pose[MESH_MAX_BONES];
    // The quaternion 0, 0, 0, 1 means no rotation.
    for (Quat& q : pose)
        q = {0, 0, 0, 1};
    Mat4 out[MESH_MAX_BONES];
    Mat4 world = Mat4_ComposeTRS({5, -3, 2}, {2, 2, 2}, Quat_FromAxisAngle({1, 0, 0}, 0.7f));
    // One call on the root must fill the matrices of all its descendants. Without a pose, each
    // bone's bind transform cancels out and leaves the world matrix.
    mesh.Bones[0].ComputeSkinMatrices(out, world, pose);
    for (u32 b = 0; b < 4; b++)
        ExpectMatNear(out[b], world);
}

TEST(GMesh, TextureSlotNamesAreCut)
{
    GMeshPart part;
    std::string longName(80, 's');
    part.AddTexture(longName.c_str(), 0, 0);
    part.AddTexture("Texture", 0, 0);
    ASSERT_EQ(part.Textures.Size(), 2u);
    // The 80 characters are cut to 63, with the terminator as the 64th byte.
    EXPECT_EQ(strlen(part.Textures[0].Name), 63u);
    EXPECT_STREQ(part.Textures[1].Name, "Texture");
    EXPECT_EQ(part.Textures[1].Owns, 0u);
}

TEST(GMesh, ClearKeepsNothingButTheBlocks)
{
    GMesh mesh;
    AddPart(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, false);
    mesh.Name = "a";
    mesh.Animated = 1;
    mesh.Clear();
    EXPECT_EQ(mesh.GetPartCount(), 0u);
    EXPECT_EQ(mesh.Vertices.Size(), 0u);
    EXPECT_EQ(mesh.Indices.Size(), 0u);
    EXPECT_EQ(mesh.Name.Size(), 0u);
    EXPECT_EQ(mesh.Animated, 0u);
    // The count is 0 but the memory stays, so refilling the mesh can reuse it.
    EXPECT_GT(mesh.Vertices.capacity, 0u);
}

class GMeshStorageDeath : public MeshGenFolderTest
{
};

TEST_F(GMeshStorageDeath, UnknownNamesAndPointersAreFatal)
{
    EXPECT_EXIT(Mesh_Load("Data/Models/None.mdd"), ::testing::ExitedWithCode(222),
                "Mesh failed to load: Data/Models/None.mdd");
    GMesh loose;
    loose.Name = "never stored";
    // The mesh has a name but did not come from Mesh_Load. The message prints its address, which
    // differs between runs, hence the pattern.
    EXPECT_EXIT(Mesh_Release(&loose), ::testing::ExitedWithCode(222), "Mesh 0x[0-9a-f]+ is not found in the storage");
}
