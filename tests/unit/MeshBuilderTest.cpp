// The tree generator's mesh builder: tubes, caps, leaf cards, welding, normals, appending.
#include "meshgen/MeshBuilder.h"
#include "tests/unit/MeshGenTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Builds small meshes with SMeshBuilder and checks their vertex counts, indices, normals and the
// parts written to a GMesh. AddTube and AddLeaf repeat the corners that faces share; Weld then
// merges matching ones and rewrites the indices, ComputeNormals works on the result, and
// AppendToMesh copies a builder into a mesh part. Fan and Fold fill the arrays directly, so the
// expected indices can be traced by hand. The death tests expect exit code 222 and the text of the
// failed condition.
const Quat kIdentity = {0, 0, 0, 1};

SMeshBuilder Tube(float endRadius = 0.8f)
{
    SMeshBuilder b;
    // Each four-part value is a centre and a radius. 4 sides and 2 segments from z = 0 to z = 2
    // make 8 quads, with 32 vertices and 48 indices.
    b.AddTube({0, 0, 0, 1}, kIdentity, {0, 0, 2, endRadius}, kIdentity, 4, 2);
    return b;
}

// Five vertices at x = 0 to 4 in the triangles (0 1 2), (2 3 0) and (4 4 1).
SMeshBuilder Fan()
{
    SMeshBuilder b;
    for (int i = 0; i < 5; i++)
    {
        SMeshVertex v = {};
        v.Pos = {(float)i, 0, 0};
        b.Vertices.Insert(b.Vertices.Size(), v);
    }
    for (u32 i : {0u, 1u, 2u, 2u, 3u, 0u, 4u, 4u, 1u})
        b.Indices.Insert(b.Indices.Size(), i);
    return b;
}

std::vector<u32> Contents(const GArray<u32>& a)
{
    return std::vector<u32>(a.data, a.data + a.Size());
}

bool Finite(const SMeshVertex& v)
{
    // Walks from Pos.x through the floats that follow it, so it relies on the vertex being tightly
    // packed with the tag last.
    const float* f = &v.Pos.x;
    for (int i = 0; i < 12; i++)  // the 13th float is the tag's bit pattern
        if (!std::isfinite(f[i]))
            return false;
    return true;
}

}  // namespace

TEST(MeshBuilder, TubeCountsBeforeAndAfterWelding)
{
    const struct { const char* what; bool weld; bool checkTex; u32 vertices; } cases[] = {
        {"unwelded", false, false, 32},
        {"welded by position", true, false, 12},  // 3 rings of 4
        {"welded with texture coordinates", true, true, 15},  // the seam column stays split
    };
    for (const auto& c : cases)
    {
        SMeshBuilder b = Tube();
        if (c.weld)
            b.Weld(c.checkTex);
        EXPECT_EQ(b.Vertices.Size(), c.vertices) << c.what;
        EXPECT_EQ(b.Indices.Size(), 48u) << c.what;
        // Welding removes vertices but no indices, so an index to a removed vertex must have been
        // redirected to a survivor.
        for (u32 i = 0; i < b.Indices.Size(); i++)
            EXPECT_LT(b.Indices[i], b.Vertices.Size()) << c.what;
    }
}

TEST(MeshBuilder, UnweldGivesEveryIndexItsOwnVertex)
{
    SMeshBuilder b = Tube();
    b.Weld(false);
    // Copied before Unweld rebuilds the vertices; index 7 must still lead to the same corner
    // afterwards.
    Vec3 corner = b.Vertices[b.Indices[7]].Pos;
    b.Unweld();
    ASSERT_EQ(b.Vertices.Size(), 48u);
    for (u32 i = 0; i < 48; i++)
        EXPECT_EQ(b.Indices[i], i);
    EXPECT_EQ(b.Vertices[7].Pos.z, corner.z);
}

TEST(MeshBuilder, TubeNormalsPointAwayFromTheAxisAndVerticesCarryTheTag)
{
    SMeshBuilder b;
    // Set before AddTube, so that the vertices it makes carry this tag.
    b.Tag = -1;
    b.AddTube({0, 0, 0, 1}, kIdentity, {0, 0, 2, 0.8f}, kIdentity, 4, 2);
    b.Weld(true);
    b.ComputeNormals();
    for (u32 i = 0; i < b.Vertices.Size(); i++)
    {
        const SMeshVertex& v = b.Vertices[i];
        Vec3 radial = {v.Pos.x, v.Pos.y, 0};
        radial.Normalize();
        // A side's flat normal is 45 degrees off the radius at a corner, a dot product of about
        // 0.71, so passing 0.9 takes normals blended from neighbouring sides, at the split seam
        // too.
        EXPECT_GT(Vec3_Dot(v.Normal, radial), 0.9f) << i;
        EXPECT_NEAR(v.Normal.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(Vec3_Dot(v.Normal, v.Tangent), 0.0f, 1e-5f);
        EXPECT_TRUE(v.TangentW == 1.0f || v.TangentW == -1.0f);
        s32 tag;
        memcpy(&tag, &v.Tag, sizeof(tag));
        EXPECT_EQ(tag, -1);
    }
}

TEST(MeshBuilder, EndCapAddsCentreAndRim)
{
    SMeshBuilder b;
    b.AddEndCap({0, 0, 3, 2}, kIdentity, 4);
    ASSERT_EQ(b.Vertices.Size(), 5u);
    ASSERT_EQ(b.Indices.Size(), 12u);
    EXPECT_EQ(b.Vertices[0].Pos.z, 3.0f);
    EXPECT_EQ(b.Vertices[0].Tex.x, 0.5f);
    EXPECT_EQ(b.Vertices[0].Tex.y, 1.0f);
    const float rimU[4] = {1.0f, 0.0f, 0.25f, 0.5f};
    for (u32 i = 0; i < 4; i++)
    {
        EXPECT_EQ(b.Vertices[1 + i].Tex.x, rimU[i]);
        EXPECT_NEAR((b.Vertices[1 + i].Pos - b.Vertices[0].Pos).Length(), 2.0f, 1e-5f);
    }
    // The last triangle closes the rim from vertex 4 back to 1. (0, 1, 4) is (4, 0, 1) rotated, so
    // its winding matches the other three.
    const u32 tris[12] = {1, 0, 2, 2, 0, 3, 3, 0, 4, 0, 1, 4};
    for (u32 i = 0; i < 12; i++)
        EXPECT_EQ(b.Indices[i], tris[i]);
}

TEST(MeshBuilder, LeafCardHasTwoOppositeFaces)
{
    SMeshBuilder b;
    const Vec3 N = {0, 0, -1}, Y = {0, 1, 0};
    b.AddLeaf({5, 6, 7}, N, Y, 2, 3);
    ASSERT_EQ(b.Vertices.Size(), 12u);
    EXPECT_EQ(b.BaseVertex, 0u);
    b.Weld(true);
    ASSERT_EQ(b.Vertices.Size(), 8u);  // each side keeps its four corners
    b.ComputeNormals();
    // The first six indices belong to one side of the card, the last six to the other.
    const Vec3 front = b.Vertices[b.Indices[0]].Normal;
    const Vec3 back = b.Vertices[b.Indices[6]].Normal;
    EXPECT_NEAR(front.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(back.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(fabsf(Vec3_Dot(front, Y)), 1.0f, 1e-5f);  // the card spans N x Y and N
    EXPECT_NEAR(Vec3_Dot(front, back), -1.0f, 1e-5f);
    for (u32 i = 0; i < 6; i++)
    {
        EXPECT_EQ(b.Vertices[b.Indices[i]].Normal.z, front.z);
        EXPECT_EQ(b.Vertices[b.Indices[6 + i]].Normal.z, back.z);
    }
}

// Triangles each with corners of their own: T1 in the plane z = 0, T2 in y = 0, and T3 with
// T2's corners reversed, back to back with T2 only. All three meet at the origin.
SMeshBuilder Fold()
{
    SMeshBuilder b;
    const Vec3 corners[9] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1},
                             {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    for (const Vec3& c : corners)
    {
        SMeshVertex v = {};
        v.Pos = c;
        b.Vertices.Insert(b.Vertices.Size(), v);
    }
    for (u32 i = 0; i < 9; i++)
        b.Indices.Insert(b.Indices.Size(), i);
    return b;
}

// Welding by position never joins back-to-back sides, and a vertex merged into a survivor
// brings its triangles along: T3's corners stay apart from T1's once T2's have joined them.
TEST(MeshBuilder, WeldKeepsBackToBackSidesApart)
{
    SMeshBuilder leaf;
    leaf.AddLeaf({5, 6, 7}, {0, 0, -1}, {0, 1, 0}, 2, 3);
    leaf.Weld(false);
    EXPECT_EQ(leaf.Vertices.Size(), 8u);

    SMeshBuilder fold = Fold();
    fold.Weld(false);
    EXPECT_EQ(fold.Vertices.Size(), 7u);
    // Vertices 3 and 5 merge into 0 and 1, so old 4 becomes 3 and T3's 6, 7 and 8 become 4, 5 and
    // 6. Vertex 0 then carries T2 as well, which bars T3's corner at the origin from joining it.
    const std::vector<u32> indices = {0, 1, 2, 0, 3, 1, 4, 5, 6};
    EXPECT_EQ(Contents(fold.Indices), indices);
}

TEST(MeshBuilder, PointedTubeHasNoNaN)
{
    // The last ring shrinks to a point, leaving triangles without area whose normals have no
    // direction to normalize.
    SMeshBuilder b = Tube(0.0f);
    b.Weld(true);
    b.ComputeNormals();
    for (u32 i = 0; i < b.Vertices.Size(); i++)
        EXPECT_TRUE(Finite(b.Vertices[i])) << i;
}

TEST(MeshBuilder, AppendsAsPartsWithRelativeIndices)
{
    GMesh mesh;
    mesh.Parts.Insert(0, GMeshPart());
    mesh.Parts[0].PS = "Bark";
    SMeshBuilder first = Tube(), second;
    second.AddLeaf({0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 1, 1);
    first.AppendToMesh(mesh, 0);
    // The mesh has no part 5, so a new one is added at the end, as part 1.
    second.AppendToMesh(mesh, 5);
    ASSERT_EQ(mesh.GetPartCount(), 2u);
    EXPECT_EQ(mesh.Parts[0].PS, GString("Bark"));
    EXPECT_EQ(mesh.Parts[0].BaseVertex, 0u);
    EXPECT_EQ(mesh.Parts[0].VertexCount, 32u);
    EXPECT_EQ(mesh.Parts[0].TriangleCount[0], 16u);
    EXPECT_EQ(mesh.Parts[1].BaseVertex, 32u);
    EXPECT_EQ(mesh.Parts[1].VertexCount, 12u);
    EXPECT_EQ(mesh.Parts[1].IBOffset[0], 48u);
    EXPECT_EQ(mesh.Parts[1].TriangleCount[0], 4u);
    EXPECT_EQ(mesh.Indices.Size(), 60u);
    // Counted from the part's base vertex: 0 here means mesh vertex 32, just as point 3 below is
    // mesh vertex 35.
    EXPECT_EQ(mesh.Indices[48], 0u);
    EXPECT_EQ(mesh.Parts[1].Points.Size(), 12u);
    EXPECT_EQ(mesh.Parts[1].Points[3].x, mesh.Vertices[35].Pos.x);
}

TEST(MeshBuilder, FindIndexUsesListsTriangleStartsOncePerUse)
{
    const struct
    {
        u32 vertex;
        // Positions in Indices, not triangle numbers. Vertex 4 occurs twice in the triangle at 6,
        // so 6 is listed twice; 5 lies beyond the last vertex and has no uses.
        std::vector<u32> starts;
    } cases[] = {{0, {0, 3}}, {1, {0, 6}}, {2, {0, 3}}, {3, {3}}, {4, {6, 6}}, {5, {}}};
    SMeshBuilder b = Fan();
    GArray<u32> uses;
    // A stale entry that the first call must clear.
    uses.Insert(0, 99u);
    for (const auto& c : cases)
    {
        b.FindIndexUses(c.vertex, uses);
        EXPECT_EQ(Contents(uses), c.starts) << c.vertex;
    }
}

TEST(MeshBuilder, RemoveVertexRenumbersTheIndices)
{
    const struct
    {
        // Uses of remove go to keep, then numbers above remove drop by one. With keep 4 and remove
        // 0, (0 1 2) becomes (4 1 2) and then (3 0 1).
        u32 keep, remove;
        std::vector<float> xs;     // positions of the vertices left
        std::vector<u32> indices;  // the triangles after the removal
    } cases[] = {
        {1, 3, {0, 1, 2, 4}, {0, 1, 2, 2, 1, 0, 3, 3, 1}},
        {0, 4, {0, 1, 2, 3}, {0, 1, 2, 2, 3, 0, 0, 0, 1}},
        // keep above remove: the merged indices follow keep to its new number
        {4, 0, {1, 2, 3, 4}, {3, 0, 1, 1, 2, 3, 3, 3, 0}},
        {2, 1, {0, 2, 3, 4}, {0, 1, 1, 1, 2, 0, 3, 3, 1}},
    };
    for (const auto& c : cases)
    {
        // A new fan for each case, since the removal changes it.
        SMeshBuilder b = Fan();
        b.RemoveVertex(c.keep, c.remove);
        std::vector<float> xs;
        for (u32 i = 0; i < b.Vertices.Size(); i++)
            xs.push_back(b.Vertices[i].Pos.x);
        EXPECT_EQ(xs, c.xs) << c.keep << " " << c.remove;
        EXPECT_EQ(Contents(b.Indices), c.indices) << c.keep << " " << c.remove;
    }
}

class MeshBuilderDeath : public MeshGenFolderTest
{
};

TEST_F(MeshBuilderDeath, RefusesEmptyAppendsAndThinTubes)
{
    GMesh mesh;
    SMeshBuilder empty;
    // EXPECT_EXIT runs the call in a child process, so mesh and empty are unchanged for the checks
    // that follow.
    EXPECT_EXIT(empty.AppendToMesh(mesh, 0), ::testing::ExitedWithCode(222),
                "Indices.Size\\(\\) > 0 && Vertices.Size\\(\\) > 0");
    EXPECT_EXIT(empty.AddTube({0, 0, 0, 1}, kIdentity, {0, 0, 1, 1}, kIdentity, 1, 2),
                ::testing::ExitedWithCode(222), "xsub > 1 && ysub > 0");
    EXPECT_EXIT(empty.AddEndCap({0, 0, 0, 1}, kIdentity, 1), ::testing::ExitedWithCode(222), "xsub > 1");
    SMeshBuilder broken;
    broken.AddQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    // A quad is made of whole triangles; one more index leaves a remainder, which both Weld and
    // FindIndexUses refuse.
    broken.Indices.Insert(broken.Indices.Size(), 0u);
    EXPECT_EXIT(broken.Weld(true), ::testing::ExitedWithCode(222), "false:\nIndices.Size\\(\\) % 3 == 0\n");
    GArray<u32> uses;
    EXPECT_EXIT(broken.FindIndexUses(0, uses), ::testing::ExitedWithCode(222),
                "false:\nIndices.Size\\(\\) % 3 == 0\n");
}
