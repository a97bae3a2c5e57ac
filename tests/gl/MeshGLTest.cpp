// Meshes under GL: the storage, copies with their buffers and levels of detail, and
// the start-up tree generated exactly as the game generates it.
#include "meshgen/MeshGen.h"
#include "core/Platform.h"
#include "render/Texture.h"
#include "tests/gl/GLWindow.h"

#include <GL/glew.h>
#include <cmath>
#include <cstring>
#include <string>

namespace
{

// A mesh of two parts, each a grid strip of quads: enough indices to be simplified.
void MakeGridMesh(GMesh& mesh, u32 columns)
{
    for (u32 p = 0; p < 2; p++)
    {
        GMeshPart part;
        // Indices inside a part count from this base, so both parts use the same index values:
        // with 4 columns the second part starts at vertex 10 and index 24.
        part.BaseVertex = mesh.Vertices.Size();
        part.IBOffset[0] = mesh.Indices.Size();
        for (u32 i = 0; i <= columns; i++)
            for (u32 row = 0; row < 2; row++)
            {
                SMeshVertex v = {};
                // The offsets cycle through 0, 0.26, 0.52, 0.13 and 0.39, so the columns are
                // uneven while x still grows from one to the next. The second part lies 3 higher
                // in y, clear of the first.
                v.Pos = {(float)i + 0.13f * (float)((i * 7) % 5), (float)row + 3.0f * p, 0.0f};
                mesh.Vertices.Insert(mesh.Vertices.Size(), v);
            }
        part.VertexCount = mesh.Vertices.Size() - part.BaseVertex;
        // Column i owns vertices 2i and 2i + 1, so quad 0 becomes the triangles 0 1 2 and 1 3 2.
        for (u32 i = 0; i < columns; i++)
            for (u32 c : {2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 1, 2 * i + 3, 2 * i + 2})
                mesh.Indices.Insert(mesh.Indices.Size(), c);
        part.TriangleCount[0] = 2 * columns;
        mesh.Parts.Insert(mesh.Parts.Size(), part);
    }
    mesh.RebuildPartPoints();
}

// Each level of detail has an index buffer of its own, in which the parts' ranges must follow one
// another from 0 without gap or overlap. For two parts of 80 triangles, level 0 puts the second
// part at index 240 and needs a buffer of 1920 bytes.
void ExpectLevelsTile(const GMesh& mesh)
{
    for (u32 lod = 0; lod < MESH_LOD_COUNT; lod++)
    {
        u32 at = 0;
        for (u32 p = 0; p < mesh.GetPartCount(); p++)
        {
            EXPECT_EQ(mesh.Parts[p].IBOffset[lod], at) << "lod " << lod << " part " << p;
            at += 3 * mesh.Parts[p].TriangleCount[lod];
        }
        EXPECT_EQ(GLWindow_BufferSize(mesh.Buffers[MESH_INDEX_BUFFER + lod], GL_ELEMENT_ARRAY_BUFFER), (GLint)(4 * at))
            << "lod " << lod;
        const float ratios[MESH_LOD_COUNT] = {1.0f, 0.8f, 0.6f, 0.4f};
        // The bound applies to the parts' total, not to each part: 480 source indices allow at
        // most 384 at level 1 and 192 at level 3.
        EXPECT_LE(at, (u32)((float)mesh.Indices.Size() * ratios[lod])) << "lod " << lod;
    }
}

bool Stored(const char* name)
{
    return g_MeshByName.Find(name) != nullptr;
}

class MeshGL : public GLWindowTest
{
protected:
    void SetUp() override
    {
        GLWindowTest::SetUp();
        // This style runs the test binary afresh for a death test instead of going on in a fork,
        // which matters once GL may have started threads. The statements before an EXPECT_EXIT
        // therefore run again in the child.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

}  // namespace

TEST_F(MeshGL, StoredCopyIsSharedAndLivesUntilItsLastRelease)
{
    GMesh source;
    MakeGridMesh(source, 30);
    Mesh_AddCopy("[grid]", source);
    GMesh* copy = Mesh_Load("[grid]");
    ASSERT_NE(copy, &source);
    // One reference belongs to the storage since Mesh_AddCopy, the other to the Mesh_Load above.
    EXPECT_EQ(g_MeshByName.Find("[grid]")->value->Refs, 2);
    EXPECT_EQ(copy->Name, GString("[grid]"));
    EXPECT_EQ(Mesh_Load("[grid]"), copy);
    // There are three references by now: two releases leave the storage's own, and the third frees
    // the mesh.
    Mesh_Release(copy);
    Mesh_Release(copy);
    EXPECT_TRUE(Stored("[grid]"));
    Mesh_Release(copy);
    EXPECT_FALSE(Stored("[grid]"));
    // The mesh is gone here; its pointer serves as a key and is not followed.
    EXPECT_EQ(g_MeshByPtr.Find(copy), nullptr);
}

TEST_F(MeshGL, CopyBuildsEveryBufferAndLevel)
{
    GMesh source;
    MakeGridMesh(source, 40);
    ASSERT_EQ(source.Indices.Size(), 480u);
    GMesh copy;
    // The assignment is what creates the copy's buffers; the source was never built and must keep
    // its zero names.
    copy = source;
    for (u32 i = 0; i < MESH_BUFFER_COUNT; i++)
        EXPECT_NE(copy.Buffers[i], 0u) << i;
    EXPECT_EQ(source.Buffers[MESH_VERTEX_BUFFER], 0u);
    // A vertex is 13 floats, 52 bytes, so the 164 vertices need 8528 bytes.
    EXPECT_EQ(GLWindow_BufferSize(copy.Buffers[MESH_VERTEX_BUFFER], GL_ARRAY_BUFFER),
              (GLint)(52 * copy.Vertices.Size()));
    EXPECT_EQ(GLWindow_BufferSize(copy.Buffers[MESH_SKIN_BUFFER], GL_ARRAY_BUFFER), 0);
    ExpectLevelsTile(copy);
    EXPECT_LT(copy.Parts[0].TriangleCount[3], copy.Parts[0].TriangleCount[1]);
    EXPECT_GT(copy.Parts[1].TriangleCount[3], 0u);

    // Building again replaces the buffers: each old name is deleted or handed out anew.
    u32 before[MESH_BUFFER_COUNT];
    memcpy(before, copy.Buffers, sizeof(before));
    copy.BuildBuffers();
    for (u32 old : before)
    {
        // GL may hand out a deleted name again, so an old name that is still a buffer counts as a
        // leak only when the mesh no longer uses it.
        bool reused = false;
        for (u32 now : copy.Buffers)
            reused = reused || now == old;
        EXPECT_TRUE(reused || !glIsBuffer(old)) << old;
    }
    // Clear zeroes the names in the mesh, so they are saved first to ask GL about them afterwards.
    memcpy(before, copy.Buffers, sizeof(before));
    copy.Clear();
    for (u32 i = 0; i < MESH_BUFFER_COUNT; i++)
    {
        EXPECT_EQ(copy.Buffers[i], 0u);
        EXPECT_FALSE(glIsBuffer(before[i]));
    }
}

TEST_F(MeshGL, EmptyMeshIsStoredWithEmptyBuffers)
{
    // What the game stores when the tree description cannot be read.
    GMesh empty;
    Mesh_AddCopy("[empty]", empty);
    GMesh* stored = Mesh_Load("[empty]");
    EXPECT_EQ(stored->GetPartCount(), 0u);
    EXPECT_EQ(GLWindow_BufferSize(stored->Buffers[MESH_VERTEX_BUFFER], GL_ARRAY_BUFFER), 0);
    EXPECT_EQ(GLWindow_BufferSize(stored->Buffers[MESH_INDEX_BUFFER + 3], GL_ELEMENT_ARRAY_BUFFER), 0);
    Mesh_Release(stored);
    Mesh_Release(stored);
}

TEST_F(MeshGL, CopiedBonesLinkIntoTheCopy)
{
    GMesh source;
    MakeGridMesh(source, 4);
    source.Animated = 1;
    source.Skin.Resize(source.Vertices.Size());
    memset(source.Skin.data, 0, sizeof(GSkinVertex) * source.Skin.Size());
    // The links below point into this array, so it needs its final size before they are set; a
    // later resize could move the bones.
    source.Bones.Resize(3);
    for (u32 b = 0; b < 3; b++)
        source.Bones[b].Index = b;
    source.Bones[0].FirstChild = &source.Bones[1];
    source.Bones[1].Parent = &source.Bones[0];
    source.Bones[1].NextSibling = &source.Bones[2];
    source.Bones[2].Parent = &source.Bones[0];
    GMesh copy;
    copy = source;
    // Copying the links as they are would leave them pointing into the source. Each must lead to
    // the bone of the same index in the copy, and a null link must stay null.
    EXPECT_EQ(copy.Bones[0].FirstChild, &copy.Bones[1]);
    EXPECT_EQ(copy.Bones[1].Parent, &copy.Bones[0]);
    EXPECT_EQ(copy.Bones[1].NextSibling, &copy.Bones[2]);
    EXPECT_EQ(copy.Bones[2].Parent, &copy.Bones[0]);
    EXPECT_EQ(copy.Bones[2].NextSibling, nullptr);
    EXPECT_EQ(GLWindow_BufferSize(copy.Buffers[MESH_SKIN_BUFFER], GL_ARRAY_BUFFER), (GLint)(20 * copy.Vertices.Size()));
}

TEST_F(MeshGL, PartCopiesHoldTheirOwnTextureReferences)
{
    SFolderGuard folder(std::string(SKELVARN_DATA_DIR) + "/..");
    const GString path = "Data/Textures/Trees/PineBark.png";
    u32 texture = Tex_Load(path);
    ASSERT_NE(texture, 0u);
    {
        GMesh source;
        MakeGridMesh(source, 4);
        source.Parts[0].AddTexture("Texture", texture, 1);
        Mesh_AddCopy("[textured]", source);
        // The source part took over the reference from Tex_Load, and the stored copy added one of
        // its own.
        EXPECT_EQ(g_TexByName.Find(path)->value->Refs, 2);
        // This load and release cancel out; the next line drops the storage's reference and with
        // it the copy's hold on the texture.
        Mesh_Release(Mesh_Load("[textured]"));
        Mesh_Release(g_MeshByName.Find("[textured]")->value->Mesh);
        EXPECT_EQ(g_TexByName.Find(path)->value->Refs, 1);
    }
    EXPECT_EQ(g_TexByName.Find(path), nullptr);
}

// The last release forgets the path the mesh was stored under, whatever the mesh is called by
// then, and never the entry of another mesh that now bears that name.
TEST_F(MeshGL, ReleaseForgetsTheStoredPathOfARenamedMesh)
{
    GMesh source;
    MakeGridMesh(source, 4);
    Mesh_AddCopy("[other]", source);
    // No mesh is stored under the first name, and another mesh is stored under the second. Removal
    // by the current name would miss the entry in the first round and drop the wrong one in the
    // second.
    for (const char* rename : {"[nowhere]", "[other]"})
    {
        Mesh_AddCopy("[renamed]", source);
        GMesh* mesh = Mesh_Load("[renamed]");
        mesh->Name = rename;
        Mesh_Release(mesh);
        Mesh_Release(mesh);
        // The next round stores under this path again and Mesh_AddCopy exits on a path in use, so
        // a leftover entry has to end the test here.
        ASSERT_FALSE(Stored("[renamed]")) << rename;
        EXPECT_EQ(g_MeshByPtr.Find(mesh), nullptr) << rename;
        ASSERT_TRUE(Stored("[other]")) << rename;
        EXPECT_EQ(g_MeshByName.Find("[other]")->value->Mesh->Name, GString("[other]")) << rename;
    }
    GMesh* other = Mesh_Load("[other]");
    Mesh_Release(other);
    Mesh_Release(other);
    EXPECT_FALSE(Stored("[other]"));
}

TEST_F(MeshGL, StorageRefusals)
{
    GMesh source;
    MakeGridMesh(source, 4);
    Mesh_AddCopy("[twice]", source);
    // The exit happens in a child process; here the first copy stays stored with its one
    // reference.
    EXPECT_EXIT(Mesh_AddCopy("[twice]", source), ::testing::ExitedWithCode(222), "Mesh already exists at \"\\[twice\\]\"");
    GMesh* mesh = Mesh_Load("[twice]");
    Mesh_Release(mesh);
    Mesh_Release(mesh);
    // The mesh is freed now: the message gives its address and nothing read through it.
    EXPECT_EXIT(Mesh_Release(mesh), ::testing::ExitedWithCode(222), "Mesh 0x[0-9a-f]+ is not found in the storage\\.\n");

    GMesh broken;
    MakeGridMesh(broken, 4);
    // Part 1 moves from index 24 to 27, which leaves a gap after part 0 and lets its 24 indices
    // run to 51, past the list's 48.
    broken.Parts[1].IBOffset[0] += 3;
    EXPECT_EXIT(Mesh_AddCopy("[broken]", broken), ::testing::ExitedWithCode(222),
                "GMesh::BuildBuffers - Parts do not match the index list - \\[broken\\]");
    GMesh swapped;
    MakeGridMesh(swapped, 4);
    // Both ranges still lie inside the list, but part 0 now starts at index 24 and part 1 at 0:
    // the order of the parts must be that of their indices.
    GMeshPart first = swapped.Parts[0];
    swapped.Parts[0] = swapped.Parts[1];
    swapped.Parts[1] = first;
    // BuildBuffers is called directly here, so the message shows the mesh's own name and not a
    // storage path.
    swapped.Name = "swapped.mdd";
    EXPECT_EXIT(swapped.BuildBuffers(), ::testing::ExitedWithCode(222),
                "GMesh::BuildBuffers - Parts do not match the index list - swapped.mdd");
}

TEST_F(MeshGL, StartUpTreeAsTheGameMakesIt)
{
    SFolderGuard folder(std::string(SKELVARN_DATA_DIR) + "/..");
    const char* path = "Data/Generators/PineTree0.mgn";
    // The game generates before anything seeds or draws from the sequence, as here
    // (each test runs in a process of its own).
    STreeMeshGen gen;
    testing::internal::CaptureStdout();
    ASSERT_EQ(gen.Generate(path), 1);
    fflush(stdout);
    std::string outline = testing::internal::GetCapturedStdout();
    const GMesh& tree = gen.Mesh;

    ASSERT_EQ(tree.GetPartCount(), 2u);
    EXPECT_EQ(tree.Parts[0].PS, GString("TreeBark"));
    EXPECT_EQ(tree.Parts[1].PS, GString("TreeNeedles"));
    for (u32 p = 0; p < 2; p++)
    {
        EXPECT_EQ(tree.Parts[p].VS, GString("Tree"));
        ASSERT_EQ(tree.Parts[p].Textures.Size(), 1u);
        EXPECT_STREQ(tree.Parts[p].Textures[0].Name, "Texture");
        EXPECT_NE(tree.Parts[p].Textures[0].Texture, 0u);
        EXPECT_GT(tree.Parts[p].TriangleCount[0], 100u);
    }
    for (u32 i = 0; i < tree.Vertices.Size(); i++)
    {
        const float* f = &tree.Vertices[i].Pos.x;
        for (int k = 0; k < 12; k++)  // the 13th float is the builder's tag
            ASSERT_TRUE(std::isfinite(f[k])) << "vertex " << i << " float " << k;
    }

    // The outline: " TRUNK" first, then one indented line per generated piece.
    ASSERT_EQ(outline.compare(0, 7, " TRUNK\n"), 0) << outline.substr(0, 200);
    u32 leaves = 0, pieces = 0;
    // Starts after the 7 characters of the trunk line. A line "    leaf" gives word 4 and the
    // piece "leaf"; fewer than two spaces would put a piece at the trunk's own depth.
    for (size_t at = 7; at < outline.size();)
    {
        size_t end = outline.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        std::string line = outline.substr(at, end - at);
        size_t word = line.find_first_not_of(' ');
        ASSERT_GE(word, 2u) << line;
        std::string what = line.substr(word);
        ASSERT_TRUE(what == "branch" || what == "subbranch" || what == "leaf") << line;
        leaves += what == "leaf";
        pieces += what != "leaf";
        at = end + 1;
    }
    EXPECT_EQ(4 * leaves, tree.Parts[1].TriangleCount[0]) << "each needle card is four triangles";
    EXPECT_GE(pieces, 30u) << "a trunk with seven whorls of three to five branches, not a stub";

    // The unseeded sequence is the one that starts from state 1.
    C_SRand(1);
    STreeMeshGen again;
    testing::internal::CaptureStdout();
    again.Generate(path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), outline);
    // The sizes must agree before memcmp, which would otherwise read past the shorter array.
    ASSERT_EQ(again.Mesh.Vertices.Size(), tree.Vertices.Size());
    ASSERT_EQ(again.Mesh.Indices.Size(), tree.Indices.Size());
    EXPECT_EQ(memcmp(again.Mesh.Vertices.data, tree.Vertices.data, sizeof(SMeshVertex) * tree.Vertices.Size()), 0);
    EXPECT_EQ(memcmp(again.Mesh.Indices.data, tree.Indices.data, sizeof(u32) * tree.Indices.Size()), 0);

    // Shaped for the game: drawn at scale 2 with its origin 30 below the ground (local z = 15).
    AABB bark, needles;
    ASSERT_TRUE(tree.Parts[0].GetBounds(bark));
    ASSERT_TRUE(tree.Parts[1].GetBounds(needles));
    // In the game a local z ends up 2z - 30 above the ground: bark that starts below 1 is rooted
    // more than 28 deep, a top above 60 rises over 90, and needles above 25 hang over 20 up.
    EXPECT_LT(bark.min.z, 1.0f);
    EXPECT_GT(bark.max.z, 60.0f);
    EXPECT_GT(needles.min.z, 15.0f + 10.0f) << "the lowest needles stand well above the ground";
    // A full crown, not bare sticks: the cards' area (each card two-sided, so half the
    // triangles' area) is at least 70 % of what the description's mean sizes give:
    // 4 x extx x exty per card over the tiers' 5, 5, 4, 4, 4, 3, 3 cards and the two top cards.
    const GMeshPart& cards = tree.Parts[1];
    double area = 0;
    for (u32 t = 0; t < cards.TriangleCount[0]; t++)
    {
        // Two offsets apply: IBOffset finds the part's triangles in the shared index list, and
        // BaseVertex turns their part-local indices into positions in the shared vertex list.
        const u32* i = &tree.Indices[cards.IBOffset[0] + 3 * t];
        Vec3 a = tree.Vertices[cards.BaseVertex + i[0]].Pos, b = tree.Vertices[cards.BaseVertex + i[1]].Pos,
             c = tree.Vertices[cards.BaseVertex + i[2]].Pos;
        area += 0.5 * Vec3_Cross(b - a, c - a).Length();
    }
    EXPECT_GT(area / 2, 0.7 * 2483.0) << "needle cards of the crown, square units";

    Mesh_AddCopy("[tree00]", tree);
    GMesh* stored = Mesh_Load("[tree00]");
    for (u32 i = 0; i < MESH_BUFFER_COUNT; i++)
        EXPECT_NE(stored->Buffers[i], 0u) << i;
    ExpectLevelsTile(*stored);
    // Level 0 was checked on the generated tree above; simplifying must not empty either part.
    for (u32 lod = 1; lod < MESH_LOD_COUNT; lod++)
    {
        EXPECT_GT(stored->Parts[0].TriangleCount[lod], 0u) << "distant trees keep bark, lod " << lod;
        EXPECT_GT(stored->Parts[1].TriangleCount[lod], 0u) << lod;
    }
    Mesh_Release(stored);
    Mesh_Release(stored);
    EXPECT_FALSE(Stored("[tree00]"));
}
