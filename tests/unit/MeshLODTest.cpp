// Levels of detail: the shortest-edge simplification over index lists and part runs.
#include "render/MeshLOD.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <random>
#include <vector>

namespace
{

// Builds small indexed meshes from parts, simplifies them with MeshLOD_Simplify, and compares the
// outcome with known numbers or with ReferenceLod, a slow version that rescans the edges after
// each collapse. LodMesh holds the shared positions, the part-relative indices and one run per
// part. The simplifier rewrites the runs it is given and puts the indices in a separate list, so
// the tests copy mesh.runs before a call and can use one mesh for several ratios. ExpectRunsTile
// then checks that the new runs still cover the new list without gaps.
struct LodMesh
{
    GArray<Vec3> positions;
    GArray<u32> indices;  // relative to each part's base vertex
    GArray<SLodRun> runs;

    // Appends a part whose triangles (relative corners) follow the current list.
    void AddPart(const std::vector<Vec3>& points, const std::vector<u32>& tris, float weight = 1.0f)
    {
        // Must be built before the appends, since the current sizes are the new part's offsets.
        // After a part of 3 points and 6 indices, the next one gets base vertex 3 and first index
        // 6.
        SLodRun run = {positions.Size(), (u32)points.size(), indices.Size(), (u32)tris.size() / 3, weight};
        for (const Vec3& p : points)
            positions.Insert(positions.Size(), p);
        for (u32 i : tris)
            indices.Insert(indices.Size(), i);
        runs.Insert(runs.Size(), run);
    }
};

std::vector<u32> ToVector(const GArray<u32>& a)
{
    // As a std::vector the list compares element by element in EXPECT_EQ, and a mismatch is
    // printed.
    return std::vector<u32>(a.data, a.data + a.Size());
}

// A strip of triangles (t, t + 1, t + 2) over a zigzag row of points with uneven spacing.
void AddStrip(LodMesh& mesh, u32 triangles, float weight = 1.0f)
{
    std::vector<Vec3> points;
    std::vector<u32> tris;
    // A strip of n triangles needs n + 2 points. The small extra term varies the spacing: point 3
    // lies at 4.5 + (9 % 7) * 0.1 = 4.7, so the shortest edge is not simply the first.
    for (u32 i = 0; i < triangles + 2; i++)
        points.push_back({(float)i * 1.5f + (float)(i * i % 7) * 0.1f, (float)(i % 2), 0.0f});
    for (u32 t = 0; t < triangles; t++)
    {
        tris.push_back(t);
        tris.push_back(t + 1);
        tris.push_back(t + 2);
    }
    mesh.AddPart(points, tris, weight);
}

// The simplification exactly as described: full rescans and list rewrites per collapse.
struct ReferenceLod
{
    // Holds part-relative indices on entry and exit, but absolute vertex numbers while edges
    // collapse.
    std::vector<u32> list;
    std::vector<SLodRun> runs;
    // Borrowed from the mesh, which must outlive the run. A collapse relinks indices and never
    // moves a point.
    const GArray<Vec3>* positions;

    // Recovers each run's offset and triangle count from the absolute list alone. It works because
    // triangles stay in part order and vertex ranges do not overlap: the next run begins where an
    // index leaves the current range. With ranges 0 to 2 and 3 to 5, the list 0 1 2 3 4 5 splits
    // at offset 3. A part that lost its triangles gets count 0.
    void Walk(bool makeRelative)
    {
        size_t at = 0;
        for (SLodRun& run : runs)
        {
            run.IBOffset = (u32)at;
            while (at < list.size() && list[at] >= run.BaseVertex && list[at] < run.BaseVertex + run.VertexCount)
            {
                if (makeRelative)
                    list[at] -= run.BaseVertex;
                at++;
            }
            run.TriangleCount = (u32)(at - run.IBOffset) / 3;
        }
    }

    void Run(const LodMesh& mesh, float ratio)
    {
        positions = &mesh.positions;
        list = ToVector(mesh.indices);
        runs.assign(mesh.runs.data, mesh.runs.data + mesh.runs.Size());
        u32 target = (u32)((float)list.size() * ratio);
        // Returns before the indices are made absolute, so a short list and its runs come back as
        // they went in.
        if (list.size() < MESH_LOD_MIN_INDICES)
            return;
        // Absolute numbers keep the parts apart: otherwise vertex 0 of one part would match vertex
        // 0 of another when a vertex is replaced.
        for (const SLodRun& run : runs)
            for (u32 i = run.IBOffset; i < run.IBOffset + 3 * run.TriangleCount; i++)
                list[i] += run.BaseVertex;
        // Ends for certain, because the chosen edge lies in a triangle and that triangle goes with
        // the collapse. The list may drop below the target, as an edge shared by two triangles
        // takes six indices at once.
        while (list.size() > target)
        {
            float best = FLT_MAX;
            size_t bi = 0, bj = 1;
            for (size_t i = 0; i < list.size(); i++)
            {
                // The next corner of the same triangle, wrapping at the third: 3 goes to 4, 4 to
                // 5, and 5 back to 3.
                size_t j = i % 3 == 2 ? i - 2 : i + 1;
                float weight = 1.0f;
                // Finds the weight by list position, so it needs the offsets that Walk(false)
                // refreshes after each collapse.
                for (const SLodRun& run : runs)
                    if (i >= run.IBOffset && i < run.IBOffset + 3 * run.TriangleCount)
                        weight = run.Weight;
                // A larger weight makes a part's edges count as shorter, so they collapse sooner:
                // length 2 at weight 2 competes as 1.
                float length = ((*positions)[list[j]] - (*positions)[list[i]]).Length() / weight;
                // The strict comparison gives a tie to the edge that comes first in the list.
                if (length < best)
                {
                    best = length;
                    bi = i;
                    bj = j;
                }
            }
            // Both vertex numbers are read before the list changes, because erasing a triangle
            // shifts the positions bi and bj refer to.
            u32 gone = list[bj], stays = list[bi];
            size_t at = 0;
            while (at < list.size())
            {
                if (list[at] != gone)
                {
                    at++;
                    continue;
                }
                size_t tri = at / 3 * 3;
                bool holdsStays = false;
                // The corner itself is skipped for the case where both ends are the same vertex: a
                // triangle with a repeated corner must then be removed through its other copy.
                for (size_t k = tri; k < tri + 3; k++)
                    if (k != at && list[k] == stays)
                        holdsStays = true;
                if (holdsStays)
                {
                    // The triangle would have two equal corners, so it goes whole and the scan
                    // resumes at the one that slid into its place. With 1 merging into 0, the list
                    // 0 1 2 1 3 2 becomes 0 3 2.
                    list.erase(list.begin() + tri, list.begin() + tri + 3);
                    at = tri;
                }
                else
                {
                    list[at] = stays;
                    at++;
                }
            }
            Walk(false);
        }
        Walk(true);
    }
};

void ExpectRunsTile(const GArray<SLodRun>& runs, const GArray<u32>& list)
{
    u32 at = 0;
    for (u32 p = 0; p < runs.Size(); p++)
    {
        EXPECT_EQ(runs[p].IBOffset, at) << "part " << p;
        // Indices are relative again at this point, so the bound is the part's vertex count
        // without its base.
        for (u32 i = at; i < at + 3 * runs[p].TriangleCount; i++)
            EXPECT_LT(list[i], runs[p].VertexCount) << "part " << p << " index " << i;
        at += 3 * runs[p].TriangleCount;
    }
    EXPECT_EQ(at, list.Size());
}

}  // namespace

TEST(MeshLOD, FewerThanHundredIndicesStayWhole)
{
    LodMesh mesh;
    AddStrip(mesh, 33);  // 99 indices
    ASSERT_EQ(mesh.indices.Size(), 99u);
    for (float ratio : {0.8f, 0.6f, 0.4f})
    {
        GArray<SLodRun> runs = mesh.runs;
        GArray<u32> out;
        MeshLOD_Simplify(mesh.positions, mesh.indices, runs, ratio, out);
        EXPECT_EQ(ToVector(out), ToVector(mesh.indices));
        EXPECT_EQ(runs[0].IBOffset, 0u);
        EXPECT_EQ(runs[0].TriangleCount, 33u);
    }
}

TEST(MeshLOD, HundredAndTwoIndicesShrinkToTheTarget)
{
    LodMesh mesh;
    AddStrip(mesh, 34);  // 102 indices
    // Targets are cut to whole numbers: 102 * 0.8 = 81.6 gives 81, 61.2 gives 61 and 40.8 gives
    // 40.
    const struct { float ratio; u32 target; } cases[] = {{0.8f, 81}, {0.6f, 61}, {0.4f, 40}};
    for (const auto& c : cases)
    {
        GArray<SLodRun> runs = mesh.runs;
        GArray<u32> out;
        MeshLOD_Simplify(mesh.positions, mesh.indices, runs, c.ratio, out);
        EXPECT_LE(out.Size(), c.target) << c.ratio;
        // One collapse can overshoot the target, so the size is not exact; the lower bound catches
        // a simplifier that runs far past it.
        EXPECT_GT(out.Size(), c.target / 2) << c.ratio;
        EXPECT_EQ(out.Size() % 3, 0u);
        ExpectRunsTile(runs, out);
    }
}

TEST(MeshLOD, TwoPartsKeepContiguousRelativeRuns)
{
    LodMesh mesh;
    AddStrip(mesh, 30);
    AddStrip(mesh, 40);
    GArray<SLodRun> runs = mesh.runs;
    GArray<u32> out;
    MeshLOD_Simplify(mesh.positions, mesh.indices, runs, 0.6f, out);
    ExpectRunsTile(runs, out);
    EXPECT_GT(runs[0].TriangleCount, 0u);
    EXPECT_GT(runs[1].TriangleCount, 0u);
    EXPECT_LT(runs[0].TriangleCount + runs[1].TriangleCount, 70u);
    // The 30 triangles of the first strip use 32 points. Simplifying leaves the vertices in place,
    // so the base stays valid.
    EXPECT_EQ(runs[1].BaseVertex, 32u);
}

TEST(MeshLOD, EqualEdgesCollapseTheFirstInListOrder)
{
    // A ladder of unit squares: every side has length exactly 1, the diagonals sqrt(2).
    // The first edge of the list (vertex 0 to vertex 1) wins the tie: vertex 1 moves
    // onto vertex 0, triangle 0 goes and triangle 1 becomes (0, 3, 2).
    LodMesh mesh;
    std::vector<Vec3> points;
    std::vector<u32> tris;
    for (u32 i = 0; i <= 34; i++)
    {
        points.push_back({(float)i, 0.0f, 0.0f});
        points.push_back({(float)i, 1.0f, 0.0f});
    }
    // Square i becomes two triangles over vertices 2i to 2i + 3, which makes 34 * 6 = 204 indices.
    for (u32 i = 0; i < 34; i++)
        for (u32 c : {2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 1, 2 * i + 3, 2 * i + 2})
            tris.push_back(c);
    mesh.AddPart(points, tris);
    ASSERT_EQ(mesh.indices.Size(), 204u);
    GArray<SLodRun> runs = mesh.runs;
    GArray<u32> out;
    // The target is 201.96 cut to 201, so one triangle has to go. The edge from 0 to 1 is on the
    // border and belongs to one triangle, which hits 201 exactly.
    MeshLOD_Simplify(mesh.positions, mesh.indices, runs, 0.99f, out);
    ASSERT_EQ(out.Size(), 201u);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 3u);
    EXPECT_EQ(out[2], 2u);
    EXPECT_EQ(out[3], 2u);
    EXPECT_EQ(out[4], 3u);
}

TEST(MeshLOD, ZeroLengthEdgesCollapseFirst)
{
    LodMesh mesh;
    AddStrip(mesh, 40);
    // Vertex 30 sits on vertex 31: their shared edges are the shortest of all.
    mesh.positions[30] = mesh.positions[31];
    GArray<SLodRun> runs = mesh.runs;
    GArray<u32> out;
    // The edge is first met as 30 to 31 in triangle 29, so 30 is the end that stays. Triangles 29
    // and 30 share it, and both go.
    MeshLOD_Simplify(mesh.positions, mesh.indices, runs, 0.95f, out);
    ASSERT_EQ(out.Size(), 114u);  // target 114: one collapse of two triangles
    for (u32 i = 0; i < out.Size(); i++)
        EXPECT_NE(out[i], 31u) << "vertex 31 merged into vertex 30";
}

TEST(MeshLOD, RandomMeshesMatchTheDescribedSimplification)
{
    // A fixed seed gives the same meshes on each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 40; round++)
    {
        LodMesh mesh;
        u32 parts = 1 + rng() % 3;
        for (u32 p = 0; p < parts; p++)
        {
            // The triangle count may be 0, so parts without triangles and lists under the size
            // limit can turn up.
            u32 vertices = 6 + rng() % 30, triangles = rng() % 60;
            std::vector<Vec3> points;
            std::vector<u32> tris;
            // Points on a coarse grid so that ties and zero-length edges occur.
            for (u32 v = 0; v < vertices; v++)
                points.push_back({(float)(rng() % 5), (float)(rng() % 4), (float)(rng() % 3)});
            // Corners are drawn independently, so a triangle may name one vertex twice.
            for (u32 i = 0; i < 3 * triangles; i++)
                tris.push_back(rng() % vertices);
            mesh.AddPart(points, tris, 0.5f + (float)(rng() % 4) * 0.5f);
        }
        // The simplifier relies on runs that tile the list, so the generated input is checked
        // first.
        ASSERT_TRUE(MeshLOD_CheckRuns(mesh.runs, mesh.indices, mesh.positions.Size()));
        for (float ratio : {0.8f, 0.6f, 0.4f})
        {
            ReferenceLod reference;
            reference.Run(mesh, ratio);
            GArray<SLodRun> runs = mesh.runs;
            GArray<u32> out;
            MeshLOD_Simplify(mesh.positions, mesh.indices, runs, ratio, out);
            ASSERT_EQ(ToVector(out), reference.list) << "round " << round << " ratio " << ratio;
            for (u32 p = 0; p < runs.Size(); p++)
            {
                EXPECT_EQ(runs[p].IBOffset, reference.runs[p].IBOffset);
                EXPECT_EQ(runs[p].TriangleCount, reference.runs[p].TriangleCount);
            }
            ExpectRunsTile(runs, out);
            // Below the limit the list is returned whole and may exceed the ratio.
            if (mesh.indices.Size() >= MESH_LOD_MIN_INDICES)
            {
                EXPECT_LE(out.Size(), (u32)((float)mesh.indices.Size() * ratio));
            }
        }
    }
}

TEST(MeshLOD, CheckRunsAcceptsOnlyTilingRunsInsideTheirParts)
{
    // Nine indices over six vertices. Each row gives base vertex, vertex count, first index,
    // triangle count and weight. In the gap row the first run ends at index 3 but the next starts
    // at 6; in the last row 3 + 4 = 7 passes the six vertices. A run without triangles is accepted
    // whatever its offset.
    const std::vector<u32> indices = {0, 1, 2, 0, 2, 1, 0, 1, 2};
    const struct
    {
        const char* what;
        std::vector<SLodRun> runs;
        bool ok;
    } cases[] = {
        {"two parts tile", {{0, 3, 0, 2, 1}, {3, 3, 6, 1, 1}}, true},
        {"an empty part anywhere", {{0, 3, 0, 2, 1}, {6, 0, 0, 0, 1}, {3, 3, 6, 1, 1}}, true},
        {"runs out of part order", {{3, 3, 6, 1, 1}, {0, 3, 0, 2, 1}}, false},
        {"a gap", {{0, 3, 0, 1, 1}, {3, 3, 6, 1, 1}}, false},
        {"the list not covered", {{0, 3, 0, 2, 1}}, false},
        {"a run past the list", {{0, 3, 0, 4, 1}}, false},
        {"an index past its part", {{0, 2, 0, 2, 1}, {3, 3, 6, 1, 1}}, false},
        {"overlapping vertex ranges", {{0, 3, 0, 2, 1}, {2, 3, 6, 1, 1}}, false},
        {"a part past the vertices", {{0, 3, 0, 2, 1}, {3, 4, 6, 1, 1}}, false},
    };
    GArray<u32> list;
    for (u32 i : indices)
        list.Insert(list.Size(), i);
    for (const auto& c : cases)
    {
        GArray<SLodRun> runs;
        for (const SLodRun& r : c.runs)
            runs.Insert(runs.Size(), r);
        EXPECT_EQ(MeshLOD_CheckRuns(runs, list, 6), c.ok) << c.what;
    }
}
