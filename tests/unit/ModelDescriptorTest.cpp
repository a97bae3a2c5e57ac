// Model descriptors: the block grammar, animated and imported parts, without GL buffers.
#include "core/TextReader.h"
#include "render/ModelDescriptor.h"
#include "tests/unit/ModelTestFiles.h"

#include <gtest/gtest.h>

namespace {

// A unit quad of two triangles, counter-clockwise seen from +Z, with texture coordinates and normals.
const char* kQuadObj =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 1\n"
    "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n";

// Two parts of an animated-mesh file: "Body" (3 vertices, 1 triangle) and "Sword" (4, 2).
SBytes TwoPartFile()
{
    // Each vertex's x is its own number, so a position tells which vertex a part took. Sword's
    // indices 0 to 3 count from its base vertex 3.
    std::vector<SFileVertex> v;
    for (int i = 0; i < 7; i++)
        v.push_back(FileVertex((float)i, 0, 0, 0));
    return MeshFileBytes(v, {0, 1, 2, 0, 1, 2, 0, 2, 3}, {{"Body", 0, 0, 3, 1}, {"Sword", 3, 3, 4, 2}},
                         {FileBone("Root", "", 0, 0, 0)});
}

// The mesh lives as long as one test, and several Load calls in a test read into the same object.
// Their results therefore also show that a new load replaces the earlier parts.
class Descriptor : public TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base class has to run first, as it provides the folder the files below are written
        // to.
        TempFolderTest::SetUp();
        TestFolder_WriteFile("quad.obj", kQuadObj);
        TestFolder_WriteFile("empty.obj", "# nothing\n");
        TestFolder_WriteFile("nouv.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
        TestFolder_WriteFile("two.kvam", TwoPartFile().data);
    }
    // Loads text as a descriptor; the console lines go to log.
    bool Load(const std::string& text)
    {
        TestFolder_WriteFile("m.mdd", text);
        // GoogleTest allows one stdout capture at a time, so the capture must be closed before
        // Load returns, whether or not the read succeeded.
        testing::internal::CaptureStdout();
        bool ok = Mesh_ReadDescriptor(mesh, "m.mdd");
        log = testing::internal::GetCapturedStdout();
        return ok;
    }
    std::string Value(u32 part, u32 line, const char* key)
    {
        // The std::string is built before the temporary that Mesh_LineValue returns is destroyed;
        // handing out the bare pointer would leave it dangling.
        return Mesh_LineValue(mesh.Parts[part].Lines[line], key).data;
    }
    GMesh mesh;
    std::string log;
};

TEST_F(Descriptor, AnimatedPartsTakeTheirRanges)
{
    ASSERT_TRUE(Load("animmesh=two.kvam\nmodel file=Sword ps=MeshPS vs=MeshVS\ntexture name=DiffuseMap\n"
                     "model file=Body ps=A vs=B\n"));
    EXPECT_EQ(mesh.Animated, 1u);
    ASSERT_EQ(mesh.Parts.Size(), 2u);
    // Parts follow the order of the descriptor, not of the mesh file: Sword comes second in the
    // file and first here.
    const GMeshPart& sword = mesh.Parts[0];
    // The range is that of the name in the mesh file: 4 vertices from vertex 3 and 2 triangles
    // from index 3.
    EXPECT_EQ(sword.BaseVertex, 3u);
    EXPECT_EQ(sword.VertexCount, 4u);
    EXPECT_EQ(sword.IBOffset[0], 3u);
    EXPECT_EQ(sword.TriangleCount[0], 2u);
    EXPECT_STREQ(sword.PS.data, "MeshPS");
    EXPECT_STREQ(sword.VS.data, "MeshVS");
    ASSERT_EQ(sword.Textures.Size(), 1u);
    EXPECT_STREQ(sword.Textures[0].Name, "DiffuseMap");
    // Reading a descriptor creates no GL texture. The slot keeps the name, while handle and
    // ownership stay 0.
    EXPECT_EQ(sword.Textures[0].Texture, 0u);
    EXPECT_EQ(sword.Textures[0].Owns, 0u);
    ASSERT_EQ(sword.Points.Size(), 4u);
    // Points holds the part's own positions, so its first entry is vertex 3 of the file, at x 3.
    EXPECT_EQ(sword.Points[0].x, 3.0f);
    EXPECT_EQ(sword.Lines.Size(), 2u);
    EXPECT_STREQ(mesh.Name.data, "m.mdd");
    EXPECT_EQ(mesh.Bones.Size(), 1u);
}

TEST_F(Descriptor, StaticPartsAreImportedOnePerModelLine)
{
    // Naming the same file twice gives two separate parts, each with its own copy of the vertices.
    ASSERT_TRUE(Load("model file=quad.obj ps=P vs=V\nmodel file=quad.obj ps=P vs=V\n"));
    EXPECT_EQ(mesh.Animated, 0u);
    ASSERT_EQ(mesh.Parts.Size(), 2u);
    // Corners are not joined: each triangle brings its own three vertices.
    u32 n = mesh.Parts[0].VertexCount;
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(mesh.Parts[0].TriangleCount[0], 2u);
    EXPECT_EQ(mesh.Parts[1].BaseVertex, n);
    // The first part's two triangles use 2 * 3 = 6 indices, so the second starts at index 6.
    EXPECT_EQ(mesh.Parts[1].IBOffset[0], 6u);
    ASSERT_EQ(mesh.Indices.Size(), 12u);
    // Indices stay relative to the part: the second part's also lie in 0 to 5, and its base vertex
    // 6 is added when drawing.
    for (u32 i = 6; i < 12; i++)
        EXPECT_LT(mesh.Indices[i], n);
    // The winding is flipped to clockwise: seen from +Z the first triangle turns the other way.
    const GArray<SMeshVertex>& v = mesh.Vertices;
    Vec3 a = v[mesh.Indices[0]].Pos, b = v[mesh.Indices[1]].Pos, c = v[mesh.Indices[2]].Pos;
    // In file order the corners (0,0), (1,0), (1,1) give a cross product with z +1, so a negative
    // z shows the order was reversed.
    EXPECT_LT(Vec3_Cross(b - a, c - a).z, 0.0f);
    for (u32 i = 0; i < v.Size(); i++)
    {
        EXPECT_NEAR(v[i].Normal.z, 1.0f, 1e-5f);
        EXPECT_EQ(v[i].TangentW, 1.0f);
    }
    EXPECT_EQ(mesh.Parts[1].Points.Size(), n);
}

// The second direction vector is the bitangent of the imported tangent space:
// the way the texture's v grows across the surface, v being flipped to 1 - v
// on import, so it points where the file's v falls.
TEST_F(Descriptor, TheSecondDirectionIsTheBitangent)
{
    struct Case
    {
        const char* texCoords;  // for the corners (0,0) (1,0) (1,1) (0,1)
        Vec3 bitangent;
    };
    const Case cases[] = {
        {"vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n", {0, -1, 0}},  // u along x, v along y
        {"vt 0 0\nvt 0 1\nvt 1 1\nvt 1 0\n", {-1, 0, 0}},  // u along y, v along x
        {"vt 1 1\nvt 0 1\nvt 0 0\nvt 1 0\n", {0, 1, 0}},   // u against x, v against y
    };
    for (const Case& c : cases)
    {
        TestFolder_WriteFile("uv.obj", std::string("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n") + c.texCoords +
                                           "vn 0 0 1\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n");
        // Each pass loads into the same mesh, and the vertex count must be 6 again rather than
        // grow to 12.
        ASSERT_TRUE(Load("model file=uv.obj ps=P vs=V\n"));
        ASSERT_EQ(mesh.Vertices.Size(), 6u);
        for (u32 i = 0; i < mesh.Vertices.Size(); i++)
        {
            // Despite its name, the field Tangent is expected to hold the bitangent. In the first
            // row the file's v rises with y, so 1 - v falls along it and the vector is (0, -1, 0).
            const Vec3& b = mesh.Vertices[i].Tangent;
            EXPECT_NEAR(b.x, c.bitangent.x, 1e-5f) << c.texCoords << " vertex " << i;
            EXPECT_NEAR(b.y, c.bitangent.y, 1e-5f) << c.texCoords << " vertex " << i;
            EXPECT_NEAR(b.z, c.bitangent.z, 1e-5f) << c.texCoords << " vertex " << i;
        }
    }
}

TEST_F(Descriptor, OnlyTheFirstMeshOfAFileIsUsed)
{
    // Two materials make the importer split the one file into two meshes: the quad under a and a
    // single triangle under b.
    TestFolder_WriteFile("two.mtl", "newmtl a\nKd 1 0 0\nnewmtl b\nKd 0 1 0\n");
    TestFolder_WriteFile("two.obj", std::string("mtllib two.mtl\nusemtl a\n") + kQuadObj +
                                        "v 5 0 0\nv 6 0 0\nv 6 1 0\nusemtl b\nf 5/1/1 6/2/1 7/3/1\n");
    ASSERT_TRUE(Load("model file=two.obj ps=P vs=V\n"));
    ASSERT_EQ(mesh.Parts.Size(), 1u);
    EXPECT_EQ(mesh.Parts[0].TriangleCount[0], 2u);
    EXPECT_EQ(mesh.Parts[0].VertexCount, 6u);
    // The second mesh lies at x 5 to 6 and the quad ends at x 1, so this shows that no vertex of
    // the second came in.
    for (u32 i = 0; i < mesh.Vertices.Size(); i++)
        EXPECT_LE(mesh.Vertices[i].Pos.x, 1.0f);
}

TEST_F(Descriptor, UnusableModelFilesDropTheirPart)
{
    // A static model file that cannot be used costs its own part and one log line, and the load
    // still succeeds through the last line. The three bad files are one that does not exist, one
    // without geometry and one without texture coordinates.
    ASSERT_TRUE(Load("model file=missing.obj ps=P vs=V\nmodel file=empty.obj\nmodel file=nouv.obj\n"
                     "model file=quad.obj ps=P vs=V\n"));
    ASSERT_EQ(mesh.Parts.Size(), 1u);
    // Dropped parts leave nothing behind in the shared vertex list, so the part that survives
    // starts at 0.
    EXPECT_EQ(mesh.Parts[0].BaseVertex, 0u);
    EXPECT_NE(log.find("Failed to load mesh: missing.obj\n"), std::string::npos);
    EXPECT_NE(log.find("Failed to load mesh: empty.obj\n"), std::string::npos);
    EXPECT_NE(log.find("Failed to load mesh: nouv.obj\n"), std::string::npos);
}

TEST_F(Descriptor, AFailedImportIsRefusedCleanly)
{
    // A file on which the importer fails (and leaks inside itself): its part is dropped, the next one loads.
    TestFolder_WriteFile("obj-failed-import-leak.obj", TestFolder_BadInput("obj-failed-import-leak.obj"));
    ASSERT_TRUE(Load("model file=obj-failed-import-leak.obj ps=P vs=V\nmodel file=quad.obj ps=P vs=V\n"));
    ASSERT_EQ(mesh.Parts.Size(), 1u);
    EXPECT_EQ(mesh.Parts[0].TriangleCount[0], 2u);
    EXPECT_EQ(mesh.Parts[0].VertexCount, 6u);
    EXPECT_NE(log.find("Failed to load mesh: obj-failed-import-leak.obj\n"), std::string::npos);
}

struct SDescriptorCase
{
    const char* what;
    const char* text;
    bool loads;
    u32 parts;
    // Checked after failed loads as well: once an animmesh line has been read the mesh counts as
    // animated, even if its file is missing.
    u32 animated;
};

TEST_F(Descriptor, GrammarTable)
{
    // A model line opens a block, and other lines join the block before them, across blank lines
    // too. Text before the first model line makes the load fail, except an animmesh line that
    // comes first. Further down, the word animmesh is an ordinary line of the current block.
    SDescriptorCase cases[] = {
        {"blanks only", " \n\t\n", false, 0, 0},
        {"empty", "", false, 0, 0},
        {"texture before the first model", "texture name=A file=\nmodel file=quad.obj\n", false, 0, 0},
        {"texture line ends the blocks", "model file=quad.obj\n\ntexture name=A\nmodel file=quad.obj\n", true, 2, 0},
        {"animmesh first", "animmesh=two.kvam\nmodel file=Body\n", true, 1, 1},
        {"animmesh after blanks", "\n  animmesh=two.kvam trailing words\nmodel file=Body\n", true, 1, 1},
        {"animmesh not first is a line word", "model file=quad.obj\nanimmesh file=two.kvam\n", true, 1, 0},
        {"animmesh with a texture line first", "animmesh=two.kvam\ntexture name=A\nmodel file=Body\n", false, 0, 1},
        {"missing animated file", "animmesh=none.kvam\nmodel file=Body\n", false, 0, 1},
        {"CR LF", "animmesh=two.kvam\r\nmodel file=Body ps=P\r\ntexture name=A\r\nmodel file=Sword\r\n", true, 2, 1},
        {"no final line feed", "model file=quad.obj", true, 1, 0},
        {"a blank after \"=\"", "model file= quad.obj\n", true, 1, 0},
    };
    // One mesh serves all rows, so a row that expects 0 parts after one that loaded also shows
    // that the old state is cleared.
    for (const SDescriptorCase& c : cases)
    {
        EXPECT_EQ(Load(c.text), c.loads) << c.what;
        EXPECT_EQ(mesh.Parts.Size(), c.parts) << c.what;
        EXPECT_EQ(mesh.Animated, c.animated) << c.what;
    }
}

TEST_F(Descriptor, PairsOfALine)
{
    ASSERT_TRUE(Load("animmesh=two.kvam\r\nmodel file=Body ps=First ps=Last\tvs=V\r\n"
                     "texture name=DiffuseMap type=2d file=\r\nshadow cast=yes file=\r\nmodel file=Sword\r\n"));
    ASSERT_EQ(mesh.Parts.Size(), 2u);
    const GMeshPart& p = mesh.Parts[0];
    // When a key is repeated in a line, the last value wins.
    EXPECT_STREQ(p.PS.data, "Last");
    // This value is followed by CR LF; the CR must not become part of it, or the names of parts
    // and shaders would not match.
    EXPECT_STREQ(p.VS.data, "V");
    ASSERT_EQ(p.Lines.Size(), 3u);
    // A word the loader has no field for is kept as a line of its part, and its pairs can be
    // looked up later.
    EXPECT_STREQ(p.Lines[2].Word.data, "shadow");
    EXPECT_EQ(Value(0, 2, "cast"), "yes");
    EXPECT_EQ(Value(0, 1, "type"), "2d");
    EXPECT_EQ(Value(0, 1, "file"), "");
    EXPECT_EQ(Value(0, 2, "file"), "");
    ASSERT_EQ(p.Textures.Size(), 1u);
    EXPECT_EQ(p.Textures[0].Texture, 0u);
}

struct SValueCase
{
    const char* what;
    const char* text;    // one block; the value looked up is that of "file" in line 0
    const char* file;    // expected value
    u32 lines;           // expected lines of the block
    const char* second;  // expected word of line 1, or null
};

// Blanks after "=" are skipped like the tokenizer's, but a line end is never crossed.
TEST_F(Descriptor, ValueAfterEquals)
{
    const SValueCase cases[] = {
        {"right after", "model file=x.obj ps=P\n", "x.obj", 1, nullptr},
        {"after a blank", "model file= x.obj ps=P\n", "x.obj", 1, nullptr},
        {"after blanks and a TAB", "model file= \t x.obj\n", "x.obj", 1, nullptr},
        {"at the line end", "model file=\ntexture name=A\n", "", 2, "texture"},
        {"blanks then the line end", "model file=  \t\ntexture name=A\n", "", 2, "texture"},
        {"at the end of the text", "model file=", "", 1, nullptr},
        {"blanks then the end of the text", "model file=  ", "", 1, nullptr},
    };
    for (const SValueCase& c : cases)
    {
        GString text(c.text);
        // The position starts at 0 for each text; ReadModelBlock reads from it and moves it on.
        s32 pos = 0;
        GArray<GKeyValue> block;
        // Keeps the reader's console lines out of the test output; the captured text is dropped.
        testing::internal::CaptureStdout();
        bool read = mesh.ReadModelBlock(text, pos, block);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(read) << c.what;
        // Guards the lookups below, and shows where lines were split. If the search for a value
        // crossed the line end, "texture" would become the value of file and the block would have
        // 1 line instead of 2.
        ASSERT_EQ(block.Size(), c.lines) << c.what;
        EXPECT_STREQ(Mesh_LineValue(block[0], "file").data, c.file) << c.what;
        // Rows with a single line have no second word to compare, and reading block[1] there would
        // go past the end.
        if (c.second)
        {
            EXPECT_STREQ(block[1].Word.data, c.second) << c.what;
        }
        // Each text is one block, so the reader must have used it up, also when the value is cut
        // off by the end of the text.
        EXPECT_EQ(pos, (s32)text.Size()) << c.what;
    }
}

TEST_F(Descriptor, KeysWithDigitsDoNotSpoilTheLine)
{
    ASSERT_TRUE(Load("animmesh=two.kvam\nmodel file=Body ps2=X vs=V\nmodel file=Sword\n"));
    ASSERT_EQ(mesh.Parts.Size(), 2u);
    // The pair after the odd key is still read: ps2 is reported through the log, but vs on the
    // same line keeps its value.
    EXPECT_STREQ(mesh.Parts[0].VS.data, "V");
    EXPECT_EQ(Value(0, 0, "file"), "Body");
    EXPECT_NE(log.find("F_CheckChar"), std::string::npos);
}

TEST_F(Descriptor, ReadModelBlockStopsAtTheNextModel)
{
    GString text("model file=a\ntexture name=b\n  model file=c\nx y=z");
    s32 pos = 0;
    GArray<GKeyValue> block;
    ASSERT_TRUE(mesh.ReadModelBlock(text, pos, block));
    EXPECT_EQ(block.Size(), 2u);
    // The position stops at the word model itself, past the two blanks that indent it, so the next
    // call starts on the line that opens its block.
    EXPECT_EQ(text.data + pos, std::string("model file=c\nx y=z"));
    ASSERT_TRUE(mesh.ReadModelBlock(text, pos, block));
    // The second block has two lines of its own. The same array is passed again, so a count of 2
    // instead of 4 shows it is emptied first.
    EXPECT_EQ(block.Size(), 2u);
    EXPECT_EQ(pos, (s32)text.Size());
    // At the end of the text the call returns false and leaves the block empty, which lets a
    // caller loop until it fails.
    EXPECT_FALSE(mesh.ReadModelBlock(text, pos, block));
    EXPECT_EQ(block.Size(), 0u);
}

TEST_F(Descriptor, UnknownAnimatedPartIsFatal)
{
    // The child process starts the test binary afresh, so it runs SetUp and the write below for
    // itself before reaching the exit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestFolder_WriteFile("bad.mdd", "animmesh=two.kvam\nmodel file=Cape\n");
    // Unlike a static model file that is missing, a part name the animated file does not hold ends
    // the process. The message is matched as a regular expression, hence the escaped dots.
    EXPECT_EXIT(Mesh_ReadDescriptor(mesh, "bad.mdd"), ::testing::ExitedWithCode(222),
                "Animated Mesh Loader: Could not link parts by names\\.\\.\\.");
}

}  // namespace
