// The tree description language: statements, loops, outline, part contents and fatal errors.
#include "core/Platform.h"
#include "meshgen/MeshGen.h"
#include "tests/unit/MeshGenTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

// The fatal cases show that shading must come first and only once, so valid descriptions open with
// this line. It fills both parts: 0 for bark and 1 for leaves.
const std::string kShade = "shade part=0 ps=TreeBark vs=Tree part=1 ps=TreeNeedles vs=Tree\n";
// Each pair is a base and a variance. With a variance of 0 the value is fixed, though reading it
// still takes one random value. Four sides by two steps give (4+1)*(2+1) = 15 vertices and 4*2*6 =
// 48 indices.
const std::string kTrunk = "trunk subw=4;0 subh=2;0\n";

std::string CrLf(const std::string& text)
{
    // Working through the bytes one at a time keeps the text otherwise unchanged, so the CR LF
    // case can expect the same outline and counts as the plain chain of three.
    std::string out;
    for (char c : text)
    {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

struct TreeCase
{
    const char* what;
    std::string text;
    const char* outline;
    // Index counts are stored here, while a part keeps triangles, so the test multiplies by 3
    // before comparing. Zeros mean the part exists but holds nothing.
    u32 barkVertices, barkIndices, leafVertices, leafIndices;
};

// Tube 4 x 2 welded with texture coordinates: 15 vertices, 48 indices; an end cap: 5 and 12;
// a leaf card: 8 and 12.
const TreeCase kCases[] = {
    {"shade and trunk", kShade + kTrunk, " TRUNK\n", 15, 48, 0, 0},
    {"a chain of three", kShade + kTrunk + "branch repeat=3;0\nbranch_end\n",
     " TRUNK\n  branch\n  branch\n  branch\n", 4 * 15 + 5, 4 * 48 + 12, 0, 0},
    {"a capped side branch on a chain's last pass",
     kShade + kTrunk + "branch repeat=2;0\nbranch_repend\nbranch sub=1;0\nbranch_end\nbranch_end\n",
     " TRUNK\n  branch\n  branch\n   subbranch\n", 4 * 15 + 2 * 5, 4 * 48 + 2 * 12, 0, 0},
    {"leaf repeat", kShade + kTrunk + "leaf repeat=4;0 heightq=0.5;0.4\n", " TRUNK\n leaf\n leaf\n leaf\n leaf\n",
     15, 48, 4 * 8, 4 * 12},
    {"a repeat block", kShade + kTrunk + "repeat count=2;0\nleaf heightq=0.5;0.4\nrepeat_end\n",
     " TRUNK\n  leaf\n  leaf\n", 15, 48, 2 * 8, 2 * 12},
    {"comments and near keywords", "# pine\n\n" + kShade + "// the trunk\n" + kTrunk + "trunk, again\nleafy\n",
     " TRUNK\n", 15, 48, 0, 0},
    {"CR LF lines", CrLf(kShade + kTrunk + "branch repeat=3;0\nbranch_end\n"),
     " TRUNK\n  branch\n  branch\n  branch\n", 4 * 15 + 5, 4 * 48 + 12, 0, 0},
    // Both passes start their chain on the trunk's top with the same ring, which welds into one.
    {"a repeat line ending in a blank before a chain",
     kShade + kTrunk + "repeat count=2;0 \nbranch repeat=2;0 height=10;5\nbranch_end\nrepeat_end\n",
     " TRUNK\n   branch\n   branch\n   branch\n   branch\n", 15 + 4 * 15 - 5 + 2 * 5, 48 + 4 * 48 + 2 * 12, 0, 0},
};

class TreeGen : public MeshGenFolderTest
{
protected:
    // Generates text from a file after seeding the sequence; returns the outline.
    std::string Generate(const std::string& text, STreeMeshGen& gen)
    {
        // Every text goes to the same name, replacing the previous one. The Path check and the
        // fatal messages rely on that name.
        TestFolder_WriteFile("tree.mgn", text);
        // Seeding here, on every call, makes each result independent of earlier cases and matches
        // the starting state of SSequence.
        C_SRand(1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(gen.Generate("tree.mgn"), 1);
        // The outline may still sit in the stdio buffer. Without the flush, the capture could end
        // before the text reaches it.
        fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
};

}  // namespace

TEST_F(TreeGen, DescriptionsGiveTheirOutlineAndParts)
{
    for (const TreeCase& c : kCases)
    {
        STreeMeshGen gen;
        EXPECT_EQ(Generate(c.text, gen), c.outline) << c.what;
        const GMesh& mesh = gen.Mesh;
        // This must stop the test on failure, since Parts[0] and Parts[1] are indexed right after
        // it. Two parts are expected even where no leaf is made.
        ASSERT_EQ(mesh.GetPartCount(), 2u) << c.what;
        const GMeshPart& bark = mesh.Parts[0];
        const GMeshPart& leaves = mesh.Parts[1];
        EXPECT_EQ(bark.PS, GString("TreeBark")) << c.what;
        EXPECT_EQ(leaves.VS, GString("Tree")) << c.what;
        // For the chain of three, the trunk and three tubes give 4*15 vertices and the end cap
        // adds 5, so 65 are expected, with 4*48 + 12 = 204 indices.
        EXPECT_EQ(bark.VertexCount, c.barkVertices) << c.what;
        EXPECT_EQ(3 * bark.TriangleCount[0], c.barkIndices) << c.what;
        EXPECT_EQ(leaves.VertexCount, c.leafVertices) << c.what;
        EXPECT_EQ(3 * leaves.TriangleCount[0], c.leafIndices) << c.what;
        // The totals must equal the sum of the two parts, so no vertex or index may be left in the
        // mesh that neither part counts.
        EXPECT_EQ(mesh.Vertices.Size(), c.barkVertices + c.leafVertices) << c.what;
        EXPECT_EQ(mesh.Indices.Size(), c.barkIndices + c.leafIndices) << c.what;
        EXPECT_EQ(gen.Path, GString("tree.mgn"));
    }
}

// The run-time sequence from seed 1 (x = x * 214013 + 2531011, bits 16 to 30),
// and one drawn parameter value: base + variance * (2u - 1), u = rand / 32767.
struct SSequence
{
    unsigned state = 1;
    int Next()
    {
        // Unsigned arithmetic wraps at 32 bits, which the sequence depends on. From state 1 the
        // first step gives 2745024, whose bits 16 to 30 hold 41.
        state = state * 214013u + 2531011u;
        return (int)((state >> 16) & 0x7FFF);
    }
    float Draw(float base, float variance)
    {
        // Dividing by 32767 makes both 0 and 1 reachable, so a draw spans base - variance to base
        // + variance inclusive. A first value of 41 turns Draw(10, 6) into about 4.015.
        float u = (float)(Next() / 32767.0);
        return (float)(base + variance * (2.0 * u - 1.0));
    }
    void Skip(int n)
    {
        for (int i = 0; i < n; i++)
            Next();
    }
};

// Each numeric pair read draws one value, each re-read of a line draws again,
// defaults draw nothing, and the trunk's noise draws 256. The value that
// follows the generator's draws tells how many it took.
TEST_F(TreeGen, EveryReadingOfALineDrawsItsPairsAnew)
{
    // The trunk takes these values even when its line has no pairs, so they are part of every
    // count below.
    const int noise = 256;
    struct Case
    {
        const char* what;
        std::string text;
        int draws;
    };
    // The counts add up per reading. The chain line has three pairs and is read three times, so 2
    // + 256 + 9 = 267. A leaf repeat of 0 still costs one reading, giving 260. The block's count
    // is drawn once but its leaf line twice, giving 261.
    const Case cases[] = {
        {"trunk defaults", kShade + "trunk\n", noise},
        {"trunk pairs, then the noise", kShade + kTrunk, 2 + noise},
        {"a chain line read three times", kShade + kTrunk + "branch repeat=3;0 height=10;6 htlerp=0;0\nbranch_end\n",
         2 + noise + 3 * 3},
        {"a leaf line read per leaf", kShade + kTrunk + "leaf repeat=4;0 heightq=0.5;0.4\n", 2 + noise + 4 * 2},
        {"a leaf line with no leaf", kShade + kTrunk + "leaf repeat=0;0 heightq=0.5;0.4\n", 2 + noise + 2},
        {"a repeat block runs its line twice", kShade + kTrunk + "repeat count=2;0\nleaf heightq=0.5;0.4\nrepeat_end\n",
         2 + noise + 1 + 2},
    };
    for (const Case& c : cases)
    {
        STreeMeshGen gen;
        Generate(c.text, gen);
        SSequence seq;
        seq.Skip(c.draws);
        // The real sequence and the model both started at 1, so their next values agree when the
        // generator took exactly the stated number of draws. One draw more or less shifts the
        // comparison to a different position.
        EXPECT_EQ(C_Rand(), seq.Next()) << c.what;
    }
}

TEST_F(TreeGen, ChainPassesTakeTheirOwnDrawnLengths)
{
    STreeMeshGen gen;
    Generate(kShade + kTrunk + "branch repeat=3;0 height=10;6 htlerp=0;0\nbranch_end\n", gen);
    // Straight up: the cap's centre is the trunk's 10 plus the three lengths,
    // each the second value drawn by its pass (repeat, height, htlerp).
    SSequence seq;
    // Passes over the trunk's two pairs and its noise, leaving the model at the first pair of the
    // chain's first reading.
    seq.Skip(2 + 256);
    // The trunk line sets no height, so this is the default. It has to change here if the default
    // does.
    float top = 10.0f;
    for (int pass = 0; pass < 3; pass++)
    {
        // Draws follow the order of the pairs on the line: repeat is passed over, height is used,
        // htlerp is passed over. Reordering the pairs in the description would mean reordering
        // these three steps.
        seq.Skip(1);
        top += seq.Draw(10.0f, 6.0f);
        seq.Skip(1);
    }
    float highest = -1e30f;
    const GMesh& mesh = gen.Mesh;
    for (u32 i = 0; i < mesh.Vertices.Size(); i++)
        highest = fmaxf(highest, mesh.Vertices[i].Pos.z);
    // Each length lies between 4 and 16, so the top lies between 22 and 58. The tolerance allows
    // for float rounding in the summed heights.
    EXPECT_NEAR(highest, top, 1e-3f);
}

TEST_F(TreeGen, UnreadableFileLeavesTheMeshUntouched)
{
    STreeMeshGen gen;
    Generate(kShade + kTrunk, gen);
    u32 vertices = gen.Mesh.Vertices.Size();
    // A file that can't be read is reported by a return of 0, unlike a bad description, which ends
    // the process. The earlier tree must survive the call.
    EXPECT_EQ(gen.Generate("missing.mgn"), 0);
    EXPECT_EQ(gen.Mesh.Vertices.Size(), vertices);
    // Path takes the new name even though the call failed, so it tells which file was last asked
    // for, not which one the mesh came from.
    EXPECT_EQ(gen.Path, GString("missing.mgn"));
}

TEST_F(TreeGen, SameSequenceGivesTheSameTree)
{
    // Most pairs have a non-zero variance, so sizes, rotations and counts all depend on the draws,
    // and a value not taken from the seeded sequence could show up as a difference.
    const std::string text = kShade + "trunk subw=6;1 subh=3;1 height=30;10 rad=3;1 basepush=0;1.5\n" +
                             "branch repeat=3;1 rotrelx=20;40 rotqy=0.5;0.5\nleaf repeat=3;1 heightq=0.5;0.5\n"
                             "branch_end\n";
    STreeMeshGen a, b;
    Generate(text, a);
    Generate(text, b);
    // Equal sizes are required before the byte comparisons, whose lengths come from the first mesh
    // only. With a smaller second mesh they would read past its end.
    ASSERT_EQ(a.Mesh.Vertices.Size(), b.Mesh.Vertices.Size());
    ASSERT_EQ(a.Mesh.Indices.Size(), b.Mesh.Indices.Size());
    EXPECT_EQ(memcmp(a.Mesh.Vertices.data, b.Mesh.Vertices.data, a.Mesh.Vertices.Size() * sizeof(SMeshVertex)), 0);
    EXPECT_EQ(memcmp(a.Mesh.Indices.data, b.Mesh.Indices.data, a.Mesh.Indices.Size() * sizeof(u32)), 0);
}

namespace
{

struct FatalCase
{
    const char* what;
    std::string text;
    // Parentheses in an expected expression need escaping, as in Top\\(\\), because they would
    // otherwise form a group. An unescaped dot matches any character, including the dot itself.
    const char* message;  // regular expression
};

// The loop rules differ by statement: a repeat block needs a count of at least 1, while a leaf
// repeat of 0 is accepted, as the draw counts above show. Unreadable numbers end in the same range
// messages as bad ones.
const FatalCase kFatal[] = {
    {"two shades", kShade + kShade, "Tree generator: shading is defined more than once, file: tree.mgn"},
    {"trunk first", kTrunk, "Tree generator: shading is not defined at beginning, file: tree.mgn"},
    {"two trunks", kShade + kTrunk + kTrunk, "Tree generator: trunk is defined more than once, file: tree.mgn"},
    {"branch first", kShade + "branch\n", "Tree generator: branch defined before trunk, file: tree.mgn"},
    {"leaf first", kShade + "leaf\n", "Tree generator: branch defined before trunk, file: tree.mgn"},
    {"repeat first", kShade + "repeat count=2;0\n", "Tree generator: 'repeat' used before 'trunk', file tree.mgn"},
    {"trunk parameter", kShade + "trunk heigth=3;0\n",
     "Tree generator: unknown 'trunk' parameter 'heigth', file tree.mgn"},
    {"branch parameter", kShade + kTrunk + "branch rotx=3;0\n",
     "Tree generator: unknown 'branch' parameter 'rotx', file tree.mgn"},
    {"leaf parameter", kShade + kTrunk + "leaf sub=1;0\n",
     "Tree generator: unknown 'leaf' parameter 'sub', file tree.mgn"},
    {"repeat parameter", kShade + kTrunk + "repeat times=2;0\n",
     "Rock generator: unknown 'repeat' parameter, file tree.mgn"},
    {"repeat_end alone", kShade + kTrunk + "repeat_end\n",
     "Tree generator: more repeat/branch ends than repeats/branches, file tree.mgn"},
    {"branch_end alone", kShade + kTrunk + "branch_end\n",
     "Tree generator: more repeat/branch ends than repeats/branches, file tree.mgn"},
    {"branch_repend alone", kShade + kTrunk + "branch_repend\n",
     "Tree generator: more repeat/branch ends than repeats/branches, file tree.mgn"},
    {"a second branch_repend after the last pass", kShade + kTrunk + "branch repeat=2;0\nbranch_repend\nbranch_repend\nbranch_end\n",
     "Tree generator: more repeat/branch ends than repeats/branches, file tree.mgn"},
    {"branch_end on a repeat block", kShade + kTrunk + "repeat count=2;0\nbranch_end\n",
     "repeat.Top\\(\\).BranchRep == TRUE"},
    {"branch_repend on a repeat block", kShade + kTrunk + "repeat count=2;0\nbranch_repend\n",
     "repeat.Top\\(\\).BranchRep == TRUE"},
    {"repeat_end on a chain", kShade + kTrunk + "branch repeat=2;0\nrepeat_end\n",
     "repeat.Top\\(\\).BranchRep == FALSE"},
    {"shade part past the two", "shade part=2 ps=TreeBark\n",
     "Tree generator: shade part index out of range, file tree.mgn"},
    {"shade without part", "shade ps=TreeBark part=0\n",
     "Tree generator: shade part index out of range, file tree.mgn"},
    {"shade part past the two, addressing nothing", "shade part=0 ps=TreeBark part=2\n" + kTrunk,
     "Tree generator: shade part index out of range, file tree.mgn"},
    {"repeat count 0", kShade + kTrunk + "repeat count=0;0\nrepeat_end\n",
     "Tree generator: loop count out of range, file tree.mgn"},
    {"branch repeat below 0", kShade + kTrunk + "branch repeat=-1;0\nbranch_end\n",
     "Tree generator: loop count out of range, file tree.mgn"},
    {"leaf repeat below 0", kShade + kTrunk + "leaf repeat=-2;0\n",
     "Tree generator: loop count out of range, file tree.mgn"},
    {"tube of one side", kShade + "trunk subw=1;0\n", "xsub > 1 && ysub > 0"},
    {"unreadable repeat count", kShade + kTrunk + "repeat count=x\nrepeat_end\n",
     "Tree generator: loop count out of range, file tree.mgn"},
    {"unreadable leaf repeat", kShade + kTrunk + "leaf repeat=many\n",
     "Tree generator: loop count out of range, file tree.mgn"},
    {"unreadable trunk sides", kShade + "trunk subw=;0\n",
     "Tree generator: subdivision count out of range, file tree.mgn"},
    {"absurd branch steps", kShade + kTrunk + "branch subh=5000;0\nbranch_end\n",
     "Tree generator: subdivision count out of range, file tree.mgn"},
};

}  // namespace

TEST_F(TreeGen, BadDescriptionsAreFatalAndNameTheFile)
{
    for (const FatalCase& c : kFatal)
    {
        TestFolder_WriteFile("tree.mgn", c.text);
        STreeMeshGen gen;
        // The statement runs in a child process, so the exit ends only the child and the loop goes
        // on. Both the exit code 222 and the text on stderr must match.
        EXPECT_EXIT(gen.Generate("tree.mgn"), ::testing::ExitedWithCode(222), c.message) << c.what;
    }
}

TEST_F(TreeGen, ChainPassWithoutSegmentIsFatal)
{
    // repeat=1;1 rounds to 0, 1 or 2: find a start of the sequence where the chain opens
    // with 2 passes and its second pass draws 0 (the trunk takes one value and 256 noise values).
    unsigned seed = 1;
    // The search has no upper limit and ends at the first seed that meets both conditions.
    for (;; seed++)
    {
        C_SRand(seed);
        for (int i = 0; i < 257; i++)
            C_Rand();
        float first = (float)C_Rand() / 32767.0f, second = (float)C_Rand() / 32767.0f;
        // Above 0.8 the first pass gets more than 1 + (1.6 - 1) = 1.6, which rounds to 2. Below
        // 0.2 the second gets less than 1 + (0.4 - 1) = 0.4, which rounds to 0.
        if (first > 0.8f && second < 0.2f)
            break;
    }
    // The trunk must keep exactly one pair here, since the search passed over 1 + 256 = 257 values
    // before testing the chain's two.
    TestFolder_WriteFile("tree.mgn", kShade + "trunk subw=4;0\nbranch repeat=1;1\nbranch_end\n");
    STreeMeshGen gen;
    // The search has moved the sequence on, so it is seeded again just before generation. The
    // outer parentheses keep the comma expression a single macro argument.
    EXPECT_EXIT((C_SRand(seed), gen.Generate("tree.mgn")), ::testing::ExitedWithCode(222),
                "Tree generator: loop count out of range, file tree.mgn");
}

TEST_F(TreeGen, DescriptionsPastTheWorkOfOneGenerationAreRefused)
{
    struct Case { const char* file; std::string text; const char* message; };
    // Each row breaks a different bound: statements run, total vertices or indices, or vertices
    // sharing a position. The point trunk reaches (100+1)*(20+1) = 2121 corners without being
    // large overall.
    const Case cases[] = {
        {"tree-nested-repeats.mgn", TestFolder_BadInput("tree-nested-repeats.mgn"),
         "Tree generator: too many statements run, file tree-nested-repeats.mgn"},
        {"tree-trunk-at-limits.mgn", TestFolder_BadInput("tree-trunk-at-limits.mgn"),
         "Tree generator: too many vertices or indices, file tree-trunk-at-limits.mgn"},
        // 80,000 leaves of 12 vertices each.
        {"storm.mgn", kShade + kTrunk + "repeat count=8;0\nleaf repeat=10000;0 rotrelx=0;180 rotrely=0;180\nrepeat_end\n",
         "Tree generator: too many vertices or indices, file storm.mgn"},
        // A trunk of no size: 2,121 welded corners at one point, their texture coordinates all apart.
        {"point.mgn", kShade + "trunk subw=100;0 subh=20;0 rad=0;0 height=0;0\n",
         "Tree generator: too many vertices at one position, file point.mgn"},
    };
    for (const Case& c : cases)
    {
        TestFolder_WriteFile(c.file, c.text);
        STreeMeshGen gen;
        EXPECT_EXIT(gen.Generate(c.file), ::testing::ExitedWithCode(222), c.message) << c.file;
    }
}

TEST_F(TreeGen, HeavyDescriptionsWithinTheBoundsAreBuilt)
{
    // Identical cards weld into the 8 vertices of one; cards of no size into the 4 texture
    // corners of one point; a chain of 1,000 four-sided single-step tubes on an 8-step trunk.
    struct Case { const char* file; u32 part, vertices, indices; };
    // The chain's indices are 192 for the trunk, 24000 for the thousand tubes and 12 for the cap,
    // 24204 in all.
    const Case cases[] = {
        {"tree-3000-leaves.mgn", 1, 8, 3000 * 12},
        {"tree-1000-point-leaves.mgn", 1, 4, 1000 * 12},
        {"tree-chain-of-1000.mgn", 0, 0, 4 * 8 * 6 + 1000 * 4 * 6 + 4 * 3},
    };
    for (const Case& c : cases)
    {
        STreeMeshGen gen;
        // The row's file name only selects the input text; Generate writes it out as tree.mgn.
        std::string outline = Generate(TestFolder_BadInput(c.file), gen);
        ASSERT_EQ(gen.Mesh.Parts.Size(), 2u) << c.file;
        const GMeshPart& part = gen.Mesh.Parts[c.part];
        // A vertex count of 0 in the table means it is not checked, as for the long chain.
        if (c.vertices)
        {
            EXPECT_EQ(part.VertexCount, c.vertices) << c.file;
        }
        EXPECT_EQ(part.TriangleCount[0] * 3, c.indices) << c.file;
        // At least a thousand leaves or tubes each print a line of several characters, so a
        // shorter outline would mean that some were not listed.
        EXPECT_GT(outline.size(), 1000u) << c.file;
    }
}
