// Spatial index: cell linking, octree filing, plane queries and the ray walk
// against brute-force models over small grids, pick rules, churn and the fatal paths.
#include "render/GameRender.h"
#include "render/SpatialIndex.h"
#include "render/Camera.h"
#include "tests/TestFolder.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

// A client with a fixed box that counts its ray casts and hits at a set distance.
struct ProbeClient : IRenderable
{
    // The default of -1 makes a probe miss, so a ray walk is never cut short by it and the cast
    // counts show which cells were visited.
    float hitAt = -1.0f;     // RayCast distance; below 0 a miss
    mutable int casts = 0;   // RayCast calls

    // Sets the public Box directly. A test that moves a probe must take it out of the grid first,
    // since the grid files a client by the box it had when added.
    explicit ProbeClient(const AABB& box, u32 type = CLIENT_TYPE_MESH)
    {
        Type = type;
        Box = box;
    }
    u32 GetPartCount(u32) const override { return 0; }
    bool GetRenderOp(u32, u32, SRenderOp*) const override { return false; }
    void SetShaderParams(u32, u32) const override {}
    AABB GetAABB() const override { return Box; }
    bool RayCast(const Ray&, float* distance) const override
    {
        // Counted before the outcome is known, so misses count too. It is mutable because RayCast
        // is const.
        casts++;
        if (hitAt < 0.0f)
            return false;
        if (distance)
            *distance = hitAt;
        return true;
    }
    u32 GetMatrices(Mat4*) const override { return 0; }
};

// A light whose box reaches 1 unit from its position on each side. Its RayCast reports a miss, so
// a light found by a ray walk was hit by the walk's own sphere test and not through this class.
struct LightProbe : ILightClient
{
    explicit LightProbe(const Vec3& at)
    {
        Box = {at - Vec3{1, 1, 1}, at + Vec3{1, 1, 1}};
        SetPosition(at);
    }
    u32 GetPartCount(u32) const override { return 0; }
    bool GetRenderOp(u32, u32, SRenderOp*) const override { return false; }
    void SetShaderParams(u32, u32) const override {}
    AABB GetAABB() const override { return Box; }
    bool RayCast(const Ray&, float*) const override { return false; }
    u32 GetMatrices(Mat4*) const override { return 0; }
};

// Lets a test write both corners as brace lists where an AABB is expected.
AABB Box(Vec3 lo, Vec3 hi)
{
    return {lo, hi};
}

// The grid of the tests: -10..10 on every axis.
struct GridFixture : ::testing::Test
{
    SSpatialGrid grid;

    // Takes the number of cells per axis, not their size: the side is 20 / cells, so 10 gives 2
    // and 40 gives 0.5. A coordinate v falls in cell (v + 10) / side, rounded down: 0.5 with side
    // 2 gives 5.25, cell 5.
    void Make(float cells)
    {
        float dims[3] = {cells, cells, cells};
        grid.Init(Box({-10, -10, -10}, {10, 10, 10}), dims);
    }

    // Clients listed in the cell at integer coordinates, in list order.
    std::vector<IRenderable*> CellClients(int x, int y, int z)
    {
        // GetCell takes whole cell numbers held in floats. The list it returns is chained by index
        // into Entries, and index 0 ends it, which is why the loop stops at 0.
        float k[3] = {(float)x, (float)y, (float)z};
        std::vector<IRenderable*> out;
        for (u32 at = grid.GetCell(k).First; at; at = grid.Cells->Entries[at].Next)
            out.push_back(grid.Cells->Entries[at].Client);
        return out;
    }

    // Linear indices of the cells that list c.
    std::set<u32> CellsOf(IRenderable* c)
    {
        // Scans the whole grid instead of trusting the client's CellMin and CellMax, so a link
        // left in a wrong cell shows up. As a set, it does not show a client linked twice into one
        // cell.
        std::set<u32> out;
        for (u32 i = 0; i < grid.Cells->Count; i++)
            for (u32 at = grid.Cells->Cells[i].First; at; at = grid.Cells->Entries[at].Next)
                if (grid.Cells->Entries[at].Client == c)
                    out.insert(i);
        return out;
    }

    // x runs fastest, then y, then z: (3, 5, 5) in a grid of 10 is (5 * 10 + 5) * 10 + 3 = 553.
    // Dims[0] stands in for all three axes, so this holds only for the cubic grids that Make
    // builds.
    u32 CellIndex(int x, int y, int z)
    {
        int n = (int)grid.Dims[0];
        return (u32)((z * n + y) * n + x);
    }
};

// ---- cells ----

class SpatialCells : public GridFixture
{
};

// The row runs from (-3.5 + 10) / 2 = 3.25 to (1.5 + 10) / 2 = 5.75, cells 3 to 5 in x. The block
// runs from 4.5 to 5.5 on each axis, two cells each way, so 2 * 2 * 2 = 8.
TEST_F(SpatialCells, BoxesAreLinkedIntoTheirCellRange)
{
    Make(10);  // cells of side 2
    ProbeClient inOne(Box({0.5f, 0.5f, 0.5f}, {1.5f, 1.5f, 1.5f}));
    ProbeClient row(Box({-3.5f, 0.5f, 0.5f}, {1.5f, 1.5f, 1.5f}));  // x cells 3..5
    ProbeClient block(Box({-1, -1, -1}, {1, 1, 1}));                  // cells 4..5 on each axis
    grid.AddClient(&inOne);
    grid.AddClient(&row);
    grid.AddClient(&block);

    EXPECT_EQ(CellsOf(&inOne), std::set<u32>{CellIndex(5, 5, 5)});
    EXPECT_EQ(CellsOf(&row), (std::set<u32>{CellIndex(3, 5, 5), CellIndex(4, 5, 5), CellIndex(5, 5, 5)}));
    EXPECT_EQ(CellsOf(&block).size(), 8u);
    EXPECT_EQ(inOne.InGrid, 1u);
    EXPECT_EQ(row.CellMin[0], 3.0f);
    EXPECT_EQ(row.CellMax[0], 5.0f);
    // Appended in order of addition.
    EXPECT_EQ(CellClients(5, 5, 5), (std::vector<IRenderable*>{&inOne, &row, &block}));
}

// The minimum face belongs to the grid and the maximum face does not. GetCellCoords still writes
// coordinates clamped to the grid when it returns false, and a client with one corner inside uses
// them for its range. With both corners outside, a client gets no cells, even if its box crosses
// the grid.
TEST_F(SpatialCells, CornersOnTheMaximumFaceOrBeyondAreOutside)
{
    Make(10);
    float k[3];
    EXPECT_TRUE(grid.GetCellCoords({-10, -10, -10}, k));
    EXPECT_FALSE(grid.GetCellCoords({10, 0, 0}, k));
    EXPECT_EQ(k[0], 9.0f);
    EXPECT_FALSE(grid.GetCellCoords({-10.5f, 0, 0}, k));
    EXPECT_EQ(k[0], 0.0f);

    // The minimum corner gives (7 + 10) / 2 = 8.5, cell 8; the maximum corner is outside and is
    // clamped to 9. Hence two cells per axis.
    ProbeClient toFace(Box({7, 7, 7}, {10, 10, 10}));      // max corner on the maximum face
    ProbeClient onFace(Box({10, 0, 0}, {12, 1, 1}));       // min on the face, max beyond
    ProbeClient enclosing(Box({-11, -11, -11}, {11, 11, 11}));
    ProbeClient across(Box({-12, 0, 0}, {12, 1, 1}));      // both corners outside, crossing the grid
    grid.AddClient(&toFace);
    grid.AddClient(&onFace);
    grid.AddClient(&enclosing);
    grid.AddClient(&across);

    EXPECT_EQ(toFace.InGrid, 1u);
    EXPECT_EQ(CellsOf(&toFace).size(), 8u);  // cells 8..9 on each axis
    EXPECT_EQ(onFace.InGrid, 0u);
    EXPECT_EQ(enclosing.InGrid, 0u);
    EXPECT_EQ(across.InGrid, 0u);
    EXPECT_TRUE(CellsOf(&onFace).empty());
    EXPECT_TRUE(CellsOf(&enclosing).empty());
    EXPECT_TRUE(CellsOf(&across).empty());
}

// A client without cells is still filed in the octree. Plane queries read the octree and the ray
// walk reads the cells, so the two can disagree about such a client.
TEST_F(SpatialCells, EnclosingClientIsFoundByPlanesButNeverByRays)
{
    Make(10);
    ProbeClient enclosing(Box({-11, -11, -11}, {11, 11, 11}));
    enclosing.hitAt = 1.0f;
    grid.AddClient(&enclosing);

    // Queries skip clients that already carry the current stamp, so the stamp has to move on
    // before a query that should see them again.
    g_QueryStamp++;
    GArray<IRenderable*> found;
    // The plane cuts through the root, so the root is not taken whole. The client is found because
    // nothing has split the root: as a leaf it tests its clients one by one.
    Plane cut = {{1, 0, 0}, 0};  // x <= 0
    grid.Root->QueryPlanes(found, &cut, 1);
    ASSERT_EQ(found.Size(), 1u);
    EXPECT_EQ(found[0], &enclosing);

    SPickState pick;
    g_QueryStamp++;
    EXPECT_EQ(grid.RayWalk({{0, 0, 0}, {1, 0, 0}}, pick), 1);
    EXPECT_EQ(enclosing.casts, 0);
    EXPECT_EQ(pick.PickMap.root, nullptr);
}

// The new dimensions give 2 * 3 * 4 = 24 cells. Zero dimensions drop the cells but leave Dims at
// its last values, so Dims alone does not tell whether cells exist.
TEST_F(SpatialCells, SetDimensionsReplacesTheCells)
{
    Make(10);
    EXPECT_EQ(grid.Cells->Count, 1000u);
    float other[3] = {2, 3, 4};
    grid.SetDimensions(other);
    EXPECT_EQ(grid.Cells->Count, 24u);
    EXPECT_EQ(grid.Dims[2], 4.0f);
    float none[3] = {0, 0, 0};
    grid.SetDimensions(none);
    EXPECT_EQ(grid.Cells->Count, 0u);
    EXPECT_EQ(grid.Dims[0], 2.0f);
}

// A level of size 0 asks for a box of no size: the grid keeps a half size of 1.
TEST_F(SpatialCells, ZeroSizeBoundsGetHalfSizeOne)
{
    // With the box widened to -1..1, 200 cells per axis have a side of 0.01 and the origin falls
    // in cell 100. The total is 200 * 200 * 200 = 8000000.
    float dims[3] = {200, 200, 200};
    grid.Init(Box({0, 0, 0}, {0, 0, 0}), dims);
    EXPECT_EQ(grid.Bounds.min.x, -1.0f);
    EXPECT_EQ(grid.Bounds.max.z, 1.0f);
    EXPECT_EQ(grid.Cells->Count, 8000000u);
    float k[3];
    EXPECT_TRUE(grid.GetCellCoords({0, 0, 0}, k));
    EXPECT_EQ(k[0], 100.0f);
    EXPECT_TRUE(std::isfinite(grid.Root->MinSize));

    // Reaches from cell 99 to cell 100 on each axis, so it is listed in the cell where the ray
    // below starts and is tested without a step.
    ProbeClient c(Box({-0.001f, -0.001f, -0.001f}, {0.001f, 0.001f, 0.001f}));
    c.hitAt = 0.5f;
    grid.AddClient(&c);
    EXPECT_EQ(c.InGrid, 1u);
    SPickState pick;
    EXPECT_EQ(grid.RayWalk({{0.0005f, 0, 0}, {0, 0, 1}}, pick), 1);
    ASSERT_NE(pick.PickMap.root, nullptr);
    EXPECT_EQ(pick.PickMap.root->value, &c);
    grid.RemoveClient(&c);
}

// ---- octree filing ----

class SpatialOctree : public GridFixture
{
};

// Bit 0 of the index selects the upper half in x, bit 1 in y and bit 2 in z. Child 5 (bits 0 and
// 2) therefore starts at (2, 0, 2). A node splits only while its volume exceeds the cube of
// MinSize, which the children inherit.
TEST_F(SpatialOctree, ChildrenCoverTheOctantsByIndexBits)
{
    SSpatialNode node(Box({0, 0, 0}, {4, 4, 4}), 1.0f);
    ASSERT_TRUE(node.Split());
    for (int i = 0; i < 8; i++)
    {
        const AABB& b = node.Children[i]->Box;
        EXPECT_EQ(b.min.x, (i & 1) ? 2.0f : 0.0f) << i;
        EXPECT_EQ(b.min.y, (i & 2) ? 2.0f : 0.0f) << i;
        EXPECT_EQ(b.min.z, (i & 4) ? 2.0f : 0.0f) << i;
        EXPECT_EQ(b.max.x - b.min.x, 2.0f);
        EXPECT_EQ(node.Children[i]->MinSize, 1.0f);
    }
    SSpatialNode small(Box({0, 0, 0}, {1, 1, 1}), 1.0f);  // volume equals the cube of the minimum size
    EXPECT_FALSE(small.Split());
    EXPECT_EQ(small.Children[0], nullptr);
}

// The two boxes meet the other octants only in faces, edges or the origin, and contact without
// overlap does not file a client there. NodeRefs lists the deepest node first and the root last,
// and the root's list also holds clients filed further down.
TEST_F(SpatialOctree, TouchingBoxesAreNotFiledUnderTheNode)
{
    Make(10);  // the root splits once, at the origin
    ProbeClient a(Box({0, 0, 0}, {1, 1, 1}));
    ProbeClient b(Box({-1, -1, -1}, {0, 0, 0}));
    grid.AddClient(&a);
    grid.AddClient(&b);
    ASSERT_EQ(a.NodeRefs.Size(), 2u);
    EXPECT_EQ(a.NodeRefs[0].Node, grid.Root->Children[7]);
    EXPECT_EQ(a.NodeRefs[1].Node, grid.Root);
    ASSERT_EQ(b.NodeRefs.Size(), 2u);
    EXPECT_EQ(b.NodeRefs[0].Node, grid.Root->Children[0]);
    for (int i = 1; i < 7; i++)
        EXPECT_EQ(grid.Root->Children[i]->Clients.count, 0u) << i;
    EXPECT_EQ(grid.Root->Clients.count, 2u);
}

// A node of side 5 still splits, since 125 is above 4.5 cubed (91.125); one of side 2.5 has a
// volume of 15.625 and does not. That makes four levels and four references. The flat box has no
// volume, so it never fills enough of a node to stop early.
TEST_F(SpatialOctree, FlatBoxDescendsUntilNodesCannotSplit)
{
    Make(40);  // minimum size 4.5: nodes of side 20, 10, 5, then 2.5 leaves
    ProbeClient flat(Box({1, 1, 3}, {2, 2, 3}));
    grid.AddClient(&flat);
    ASSERT_EQ(flat.NodeRefs.Size(), 4u);
    const AABB& leaf = flat.NodeRefs[0].Node->Box;
    EXPECT_EQ(leaf.max.x - leaf.min.x, 2.5f);
    EXPECT_EQ(flat.NodeRefs[0].Node->Children[0], nullptr);
    EXPECT_EQ(flat.NodeRefs[3].Node, grid.Root);
    for (u32 i = 0; i < flat.NodeRefs.Size(); i++)
        EXPECT_EQ(flat.NodeRefs[i].Entry->obj, &flat);
}

// Whole-box subtrees come from their top node's list; a client that stopped at
// a node that later split is seen only when that node is taken whole.
TEST_F(SpatialOctree, ClientsThatStoppedAboveTheLeavesNeedTheirNodeTakenWhole)
{
    // The upper box fills 8 * 8 * 8 = 512 of the 1000 units of child 7, just over half, so it
    // stops there. The small box is added last on purpose: it splits child 7 after the upper box
    // has settled in it.
    Make(40);
    ProbeClient big(Box({-11, -11, -11}, {11, 11, 11}));  // stays at the root
    ProbeClient upper(Box({0, 0, 0}, {8, 8, 8}));         // stays at child 7 (more than half of it)
    ProbeClient small(Box({1, 1, 1}, {2, 2, 2}));         // descends through child 7 and splits it
    grid.AddClient(&big);
    grid.AddClient(&upper);
    grid.AddClient(&small);
    EXPECT_EQ(upper.NodeRefs[0].Node, grid.Root->Children[7]);
    ASSERT_NE(grid.Root->Children[7]->Children[0], nullptr);

    // Asks for the cube lo..hi on every axis. The normals point outward and a point is inside
    // while dot(n, v) <= d, so the lower bound x >= lo becomes -x <= -lo.
    auto query = [&](float lo, float hi) {
        Plane p[6] = {{{1, 0, 0}, hi}, {{-1, 0, 0}, -lo}, {{0, 1, 0}, hi},
                      {{0, -1, 0}, -lo}, {{0, 0, 1}, hi}, {{0, 0, -1}, -lo}};
        g_QueryStamp++;
        GArray<IRenderable*> found;
        grid.Root->QueryPlanes(found, p, 6);
        std::set<IRenderable*> out;
        for (u32 i = 0; i < found.Size(); i++)
            out.insert(found[i]);
        // The set drops repeats, so equal sizes mean that no client was reported twice.
        EXPECT_EQ(out.size(), found.Size());
        return out;
    };
    // Child 7 spans 0..10. The cube 0.5..9.5 does not contain it, so the query goes down to the
    // leaves and misses the upper box. The cube -1..11 contains it and takes its whole list. The
    // big box is missing even from -20..20, because the root itself is never taken whole.
    EXPECT_EQ(query(0.5f, 9.5f), std::set<IRenderable*>{&small});
    EXPECT_EQ(query(-1, 11), (std::set<IRenderable*>{&upper, &small}));
    EXPECT_EQ(query(-20, 20), (std::set<IRenderable*>{&upper, &small}));

    // Without planes every child of the root is taken whole.
    g_QueryStamp++;
    GArray<IRenderable*> all;
    grid.Root->QueryPlanes(all, nullptr, 0);
    EXPECT_EQ(all.Size(), 2u);
    grid.RemoveClient(&small);
    grid.RemoveClient(&upper);
    grid.RemoveClient(&big);
}

// ---- plane queries against brute force ----

std::mt19937& Rng()
{
    // The seed is fixed but the generator is shared, so a test draws on from where the tests
    // before it stopped. A failure may need the same tests in the same order to show again.
    static std::mt19937 rng(20240607);
    return rng;
}

float Uniform(float lo, float hi)
{
    return std::uniform_real_distribution<float>(lo, hi)(Rng());
}

// Random boxes: small, large, flat, snapped onto the cell lattice, partly outside.
AABB RandomBox(float cellSide)
{
    // The elements of a brace list are evaluated from left to right, which keeps the sequence of
    // draws fixed. Centres reach 12, past the grid's faces at 10, so some boxes lie partly or
    // wholly outside.
    Vec3 c = {Uniform(-12, 12), Uniform(-12, 12), Uniform(-12, 12)};
    float scale = std::array<float, 4>{0.3f, 1.5f, 5.0f, 12.0f}[Rng()() % 4];
    Vec3 h = {Uniform(0, scale), Uniform(0, scale), Uniform(0, scale)};
    // About one box in six gets no thickness along one random axis.
    if (Rng()() % 6 == 0)
        (&h.x)[Rng()() % 3] = 0.0f;
    AABB b = {c - h, c + h};
    // Puts about one box in five onto the cell faces, where rounding and touching matter. The
    // faces are multiples of the side, as -10 is one for both sides in use. A small box can
    // collapse: with side 2, -0.9..0.9 becomes 0..0.
    if (Rng()() % 5 == 0)
    {
        for (float* v : {&b.min.x, &b.min.y, &b.min.z, &b.max.x, &b.max.y, &b.max.z})
            *v = std::round(*v / cellSide) * cellSide;
    }
    return b;
}

Vec3 RandomUnit()
{
    // Draws from a cube and keeps only points inside the unit ball, so that no direction is
    // favoured toward the cube's corners. The lower limit keeps the division away from tiny
    // lengths.
    for (;;)
    {
        Vec3 v = {Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
        float l = v.Length();
        if (l > 0.1f && l <= 1.0f)
            return v * (1.0f / l);
    }
}

// Above 0 is outside the plane, below 0 inside. For the plane x <= 0 the point (3, 0, 0) gives 3.
float Side(const Plane& p, const Vec3& v)
{
    return Vec3_Dot(p.n, v) - p.d;
}

// Every point of b lies outside p.
bool WhollyOutside(const AABB& b, const Plane& p)
{
    // The least value over the eight corners decides. A box that only touches the plane gives 0
    // and does not count as outside.
    float least = 1e30f;
    for (int i = 0; i < 8; i++)
    {
        Vec3 v = {(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
        least = std::min(least, Side(p, v));
    }
    return least > 0.0f;
}

// The counterpart of WhollyOutside, using the greatest corner value. A box 0..1 against x <= 1
// gives 0: neither wholly outside nor strictly inside, so a node in that state has to be examined
// further.
bool StrictlyInside(const AABB& b, const Plane& p)
{
    float most = -1e30f;
    for (int i = 0; i < 8; i++)
    {
        Vec3 v = {(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
        most = std::max(most, Side(p, v));
    }
    return most < 0.0f;
}

// Brute force: a client is reported when one of the nodes listing it is a leaf
// that no plane culls while the client's own box lies outside no plane, or a
// node below the root that lies strictly inside every plane.
bool Reportable(SSpatialGrid& grid, IRenderable* c, const std::vector<Plane>& planes)
{
    // Asks whether some single plane has the whole box outside. A box beyond a corner of the
    // volume may pass this test, and the queries are expected to report it too.
    bool boxInside = std::none_of(planes.begin(), planes.end(), [&](const Plane& p) { return WhollyOutside(c->Box, p); });
    for (u32 i = 0; i < c->NodeRefs.Size(); i++)
    {
        SSpatialNode* n = c->NodeRefs[i].Node;
        bool culled = std::any_of(planes.begin(), planes.end(), [&](const Plane& p) { return WhollyOutside(n->Box, p); });
        bool inside = std::all_of(planes.begin(), planes.end(), [&](const Plane& p) { return StrictlyInside(n->Box, p); });
        // A root that is still a leaf is never culled by its own box, so clients lying beyond the
        // grid can be reported from it.
        if (!n->Children[0] && boxInside && (n == grid.Root || !culled))
            return true;
        // The client's own box needs no test here: it overlaps a node that is inside every plane.
        // Without planes this holds for every node below the root.
        if (n != grid.Root && inside)
            return true;
    }
    return false;
}

// Half of the calls return the six planes of a camera frustum, perspective or orthographic. The
// other half return loose planes, which may enclose nothing, leave the volume open or be none at
// all.
std::vector<Plane> RandomPlanes()
{
    std::vector<Plane> planes;
    switch (Rng()() % 4)
    {
    case 0:
    case 1:
    {
        // The frustum functions take no camera argument and work from the global one, so its state
        // is saved here and put back once the planes are built.
        SCameraState saved;
        Cam_GetState(saved);
        SCameraState cam = {{Uniform(-15, 15), Uniform(-15, 15), Uniform(-15, 15)},
                            {Uniform(-5, 5), Uniform(-5, 5), Uniform(-5, 5)},
                            {0, 0, 1}, Uniform(20, 120), 1.333f, Uniform(0.1f, 2), Uniform(5, 40)};
        Cam_SetState(cam);
        Plane out[6];
        if (Rng()() % 3 == 0)
        {
            // Written straight into the global camera after Cam_SetState, which would otherwise
            // overwrite them. Near is zero or negative here, unlike in the perspective case.
            g_Camera.Fov = Uniform(2, 20);
            g_Camera.Aspect = Uniform(2, 20);
            g_Camera.Near = -Uniform(0, 10);
            Cam_BuildOrthoFrustum(out);
        }
        else
        {
            Cam_BuildFrustum(out);
        }
        Cam_SetState(saved);
        planes.assign(out, out + 6);
        break;
    }
    default:
    {
        // Gives 0 to 8 planes, and about one time in eight the largest number a query accepts, to
        // exercise that limit. The range of d leans to the positive side, so more planes keep the
        // middle of the grid inside.
        u32 n = Rng()() % 9;
        if (Rng()() % 8 == 0)
            n = SPATIAL_MAX_PLANES;
        for (u32 i = 0; i < n; i++)
            planes.push_back({RandomUnit(), Uniform(-8, 12)});
    }
    }
    return planes;
}

// One grid and its load: cells per axis, and the number of probes. Lights come on top of that
// number.
struct SQueryCase
{
    float cells;
    int clients;
};

class SpatialQueries : public GridFixture, public ::testing::WithParamInterface<SQueryCase>
{
};

// Runs 300 random plane sets through the generic, mesh and light queries and compares the results
// with Reportable. That model reads NodeRefs, so it checks the walk over the tree and relies on
// the filing being right.
TEST_P(SpatialQueries, ReportEachBruteForceClientOnce)
{
    Make(GetParam().cells);
    float side = 20.0f / GetParam().cells;
    // The grid hands back the pointers it was given, so each client is allocated on its own and
    // keeps its address while the vector grows.
    std::vector<std::unique_ptr<ProbeClient>> clients;
    std::vector<std::unique_ptr<LightProbe>> lights;
    for (int i = 0; i < GetParam().clients; i++)
    {
        // About one probe in seven has type 0, which only the generic query may return. Every
        // ninth step adds a light, 14 of them for 120 probes.
        u32 type = (i % 7 == 3) ? 0u : CLIENT_TYPE_MESH;
        clients.push_back(std::make_unique<ProbeClient>(RandomBox(side), type));
        grid.AddClient(clients.back().get());
        if (i % 9 == 0)
        {
            lights.push_back(std::make_unique<LightProbe>(Vec3{Uniform(-9, 9), Uniform(-9, 9), Uniform(-9, 9)}));
            grid.AddClient(lights.back().get());
        }
    }
    std::vector<IRenderable*> all;
    for (auto& c : clients)
        all.push_back(c.get());
    for (auto& l : lights)
        all.push_back(l.get());

    int reported = 0;
    for (int q = 0; q < 300; q++)
    {
        std::vector<Plane> planes = RandomPlanes();
        for (int kind = 0; kind < 3; kind++)
        {
            g_QueryStamp++;
            GArray<IRenderable*> found;
            if (kind == 0)
                grid.Root->QueryPlanes(found, planes.data(), (u32)planes.size());
            else if (kind == 1)
                grid.Root->QueryPlanesMeshes(found, planes.data(), (u32)planes.size());
            else
                grid.Root->QueryPlanesLights(found, planes.data(), (u32)planes.size());
            // A multiset keeps repeats. The expected one holds a client at most once, so a double
            // report fails the comparison.
            std::multiset<IRenderable*> got;
            for (u32 i = 0; i < found.Size(); i++)
                got.insert(found[i]);
            std::multiset<IRenderable*> want;
            for (IRenderable* c : all)
            {
                bool takes = kind == 0 || (kind == 1 && c->Type == CLIENT_TYPE_MESH) ||
                             (kind == 2 && c->Type == CLIENT_TYPE_LIGHT);
                if (takes && Reportable(grid, c, planes))
                    want.insert(c);
            }
            ASSERT_EQ(got, want) << "query " << q << " kind " << kind << " planes " << planes.size();
            // Holds also for clients taken with a whole node, whose own boxes the query did not
            // have to test.
            for (IRenderable* c : got)
                ASSERT_TRUE(std::none_of(planes.begin(), planes.end(), [&](const Plane& p) { return WhollyOutside(c->Box, p); }));
            reported += (int)got.size();

            // The same stamp again: everything was examined already.
            GArray<IRenderable*> again;
            if (kind == 1)
                grid.Root->QueryPlanesMeshes(again, planes.data(), (u32)planes.size());
            else
                grid.Root->QueryPlanes(again, planes.data(), (u32)planes.size());
            // After a light query the repeat above was a generic one. The generic stamps were not
            // yet set for this round, so it may find clients and its result is not checked.
            if (kind != 2)
            {
                ASSERT_EQ(again.Size(), 0u);
            }
        }
    }
    EXPECT_GT(reported, 300);  // the queries were not all empty
    for (IRenderable* c : all)
        grid.RemoveClient(c);
}

INSTANTIATE_TEST_SUITE_P(Grids, SpatialQueries,
                         ::testing::Values(SQueryCase{10, 120}, SQueryCase{40, 200}),
                         [](const ::testing::TestParamInfo<SQueryCase>& info) {
                             // The name must be unique within the suite, so two cases with the
                             // same number of cells would clash.
                             return "Cells" + std::to_string((int)info.param.cells);
                         });

// The three queries share one global stamp, but a client records it in three separate fields. One
// increment therefore serves one query of each kind, and none hides clients from the others.
TEST_F(SpatialOctree, StampsOfTheThreeKindsAreKeptApart)
{
    Make(10);
    ProbeClient mesh(Box({1, 1, 1}, {2, 2, 2}));
    LightProbe light({-3, -3, -3});
    grid.AddClient(&mesh);
    grid.AddClient(&light);
    g_QueryStamp++;
    GArray<IRenderable*> generic, meshes, lights;
    grid.Root->QueryPlanes(generic, nullptr, 0);
    grid.Root->QueryPlanesMeshes(meshes, nullptr, 0);
    grid.Root->QueryPlanesLights(lights, nullptr, 0);
    EXPECT_EQ(generic.Size(), 2u);
    ASSERT_EQ(meshes.Size(), 1u);
    EXPECT_EQ(meshes[0], &mesh);
    ASSERT_EQ(lights.Size(), 1u);
    EXPECT_EQ(lights[0], &light);
    EXPECT_EQ(mesh.QueryStamp, g_QueryStamp);
    EXPECT_EQ(mesh.MeshQueryStamp, g_QueryStamp);
    EXPECT_EQ(light.LightQueryStamp, g_QueryStamp);

    GArray<IRenderable*> collected;
    g_QueryStamp++;
    // The four calls add the mesh, nothing (child 0 holds only the light), the light, and then
    // both through the root: 1 + 0 + 1 + 2 = 4.
    grid.Root->Children[7]->CollectAllMeshes(collected);
    grid.Root->Children[0]->CollectAllMeshes(collected);
    grid.Root->Children[0]->CollectAllLights(collected);
    grid.Root->CollectAll(collected);
    ASSERT_EQ(collected.Size(), 4u);
    EXPECT_EQ(collected[0], &mesh);
    EXPECT_EQ(collected[1], &light);
}

// ---- ray walk against brute force ----

// Whether the ray (t >= 0) crosses the box: 1 yes, 0 no, -1 too close to call.
int Crosses(const Ray& ray, const AABB& b)
{
    // Cuts the ray against the pair of faces on each axis and keeps the stretch common to all
    // three. The vector members are read as arrays of three floats.
    const float* o = &ray.origin.x;
    const float* d = &ray.dir.x;
    const float* lo = &b.min.x;
    const float* hi = &b.max.x;
    double enter = -1e30, leave = 1e30;
    for (int a = 0; a < 3; a++)
    {
        // A ray parallel to this pair of faces lies between them or misses the box. Handling it
        // here avoids a division by zero.
        if (d[a] == 0.0f)
        {
            double m = std::min(o[a] - lo[a], hi[a] - o[a]);
            if (std::fabs(m) < 1e-4)
                return -1;
            if (m < 0)
                return 0;
            continue;
        }
        // A negative direction swaps the two distances, hence the min and max below. Doubles keep
        // the model finer than the float values it is given.
        double t1 = (lo[a] - o[a]) / (double)d[a], t2 = (hi[a] - o[a]) / (double)d[a];
        enter = std::max(enter, std::min(t1, t2));
        leave = std::min(leave, std::max(t1, t2));
    }
    if (std::fabs(enter) < 1e-4)  // the origin on a cell face
        return -1;
    // Clips the stretch to t >= 0. From x = 1 along +x, a box at 2..4 has enter 1 and leave 3, a
    // gap of 2; a box at -4..-2 has leave -3, a negative gap, so it lies behind the ray.
    double gap = leave - std::max(enter, 0.0);
    if (std::fabs(gap) < 1e-4)
        return -1;
    return gap > 0 ? 1 : 0;
}

class SpatialRays : public GridFixture
{
};

// The probes keep hitAt at -1, so no hit ends the walk and it must run to the edge of the grid. A
// client listed in several crossed cells is expected to be cast once per cell.
TEST_F(SpatialRays, WalkVisitsExactlyTheCellsTheRayCrosses)
{
    Make(10);
    const float side = 2.0f;
    std::vector<std::unique_ptr<ProbeClient>> clients;
    for (int i = 0; i < 150; i++)
    {
        clients.push_back(std::make_unique<ProbeClient>(RandomBox(side)));
        grid.AddClient(clients.back().get());
    }
    int rays = 0, visits = 0;
    // Ambiguous rays are thrown away and drawn again. The limit on tries ends the loop if too many
    // are, and the check for exactly 400 rays then fails.
    for (int tries = 0; tries < 4000 && rays < 400; tries++)
    {
        Ray ray = {{Uniform(-9.99f, 9.99f), Uniform(-9.99f, 9.99f), Uniform(-9.99f, 9.99f)}, RandomUnit()};
        // The choice depends on the accepted rays, so a rejected axis ray is followed by another
        // of the same kind. Dividing by 10 steps through +x, -y and +z in turn.
        if (rays % 10 == 0)  // along an axis
            ray.dir = std::array<Vec3, 3>{Vec3{1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1}}[rays / 10 % 3];
        if (rays % 10 == 5)  // in a coordinate plane
            ray.dir = Vec3{ray.dir.x, ray.dir.y, 0} * (1.0f / Vec3{ray.dir.x, ray.dir.y, 0}.Length());

        std::map<IRenderable*, int> want;
        bool ambiguous = false;
        for (int z = 0; z < 10 && !ambiguous; z++)
            for (int y = 0; y < 10 && !ambiguous; y++)
                for (int x = 0; x < 10 && !ambiguous; x++)
                {
                    AABB cell = Box({-10 + x * side, -10 + y * side, -10 + z * side},
                                    {-8 + x * side, -8 + y * side, -8 + z * side});
                    int k = Crosses(ray, cell);
                    ambiguous = k < 0;
                    if (k == 1)
                        for (IRenderable* c : CellClients(x, y, z))
                            want[c]++;
                }
        if (ambiguous)
            continue;
        // The probes are reused for every ray, so the counts of the previous one must go first.
        for (auto& c : clients)
            c->casts = 0;
        SPickState pick;
        g_QueryStamp++;
        ASSERT_EQ(grid.RayWalk(ray, pick), 1);
        std::map<IRenderable*, int> got;
        // Probes without a cast are left out, because the expected map has no zero entries.
        for (auto& c : clients)
            if (c->casts)
                got[c.get()] = c->casts;
        ASSERT_EQ(got, want) << "ray " << rays;
        for (auto& w : want)
            visits += w.second;
        rays++;
    }
    EXPECT_EQ(rays, 400);
    EXPECT_GT(visits, 400);
    for (auto& c : clients)
        grid.RemoveClient(c.get());
}

// RayWalk returns 0 when it cannot start. The probe covers cells 0 to 9 on each axis, so a visit
// to any cell would show in its count.
TEST_F(SpatialRays, OriginOutsideOrZeroDirectionWalksNothing)
{
    Make(10);
    ProbeClient c(Box({-9, -9, -9}, {9, 9, 9}));
    grid.AddClient(&c);
    SPickState pick;
    EXPECT_EQ(grid.RayWalk({{-11, 0, 0}, {1, 0, 0}}, pick), 0);
    EXPECT_EQ(grid.RayWalk({{10, 0, 0}, {-1, 0, 0}}, pick), 0);  // on the maximum face
    EXPECT_EQ(grid.RayWalk({{0, 0, 0}, {0, 0, 0}}, pick), 0);
    EXPECT_EQ(grid.RayWalk({{NAN, 0, 0}, {1, 0, 0}}, pick), 0);
    EXPECT_EQ(c.casts, 0);
    // A direction too small to reach the next cell visits the origin's cell and ends.
    EXPECT_EQ(grid.RayWalk({{0.5f, 0.5f, 0.5f}, {1e-40f, 0, 0}}, pick), 1);
    // The next face in x is 1.5 away, which at this speed means t = 1.5e40, more than a float can
    // hold. The other axes do not move, so one cell is visited.
    EXPECT_EQ(c.casts, 1);
    grid.RemoveClient(&c);
}

TEST_F(SpatialRays, AxisRayNeverStepsAlongOtherAxes)
{
    Make(10);
    std::vector<std::unique_ptr<ProbeClient>> cells;
    for (int x = 0; x < 10; x++)
        for (int y = 3; y <= 5; y++)
        {
            // Puts one box inside each cell of three neighbouring rows, at 0.5 from the cell's
            // lower faces. For y = 4 that is -1.5, the value the check below compares exactly.
            float lo = -10 + 2 * x + 0.5f, ly = -10 + 2 * y + 0.5f;
            cells.push_back(std::make_unique<ProbeClient>(Box({lo, ly, 0.5f}, {lo + 1, ly + 1, 1.5f})));
            grid.AddClient(cells.back().get());
        }
    SPickState pick;
    EXPECT_EQ(grid.RayWalk({{-9.5f, -1.5f, 1}, {1, 0, 0}}, pick), 1);  // row y = 4
    for (auto& c : cells)
        EXPECT_EQ(c->casts, c->Box.min.y == -1.5f ? 1 : 0);
    for (auto& c : cells)
        grid.RemoveClient(c.get());
}

// ---- pick rules ----

class SpatialPick : public GridFixture
{
};

// The order of adding matters: 10 is stored first, 5 is smaller and is stored too, and 7 is tested
// but not stored, since 5 is already known. The map iterates in rising order of distance.
TEST_F(SpatialPick, OriginCellClientsAreAllTestedAndTheSmallestKeyKept)
{
    Make(10);
    AABB originCell = Box({0.2f, 0.2f, 0.2f}, {1.8f, 1.8f, 1.8f});
    ProbeClient at10(originCell), at5(originCell), at7(originCell);
    at10.hitAt = 10;
    at5.hitAt = 5;
    at7.hitAt = 7;
    grid.AddClient(&at10);
    grid.AddClient(&at5);
    grid.AddClient(&at7);
    SPickState pick;
    EXPECT_EQ(grid.RayWalk({{1, 1, 1}, {1, 0, 0}}, pick), 1);
    EXPECT_EQ(at7.casts, 1);
    std::vector<std::pair<float, IRenderable*>> entries;
    GMapIterator<float, IRenderable*> it(pick.PickMap);
    for (it.Begin(); it.current; it.Next())
        entries.push_back({it.current->key, it.current->value});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (std::pair<float, IRenderable*>{5.0f, &at5}));
    EXPECT_EQ(entries[1], (std::pair<float, IRenderable*>{10.0f, &at10}));
    grid.RemoveClient(&at10);
    grid.RemoveClient(&at5);
    grid.RemoveClient(&at7);
}

// The origin is in cell 5, so the three clients are met at steps 1, 2 and 3. Each hit distance is
// smaller than the one before, which makes a client that was passed over show up in the result.
TEST_F(SpatialPick, AHitBeyondTheOriginCellStopsAtTheNextClientUnlessTheStepLimitAllows)
{
    Make(10);
    // Along +x from cell 5: the far client in cell 6, the near one in cell 7.
    ProbeClient first(Box({2.2f, 0.2f, 0.2f}, {3.8f, 1.8f, 1.8f}));
    ProbeClient nearer(Box({4.2f, 0.2f, 0.2f}, {5.8f, 1.8f, 1.8f}));
    ProbeClient beyond(Box({6.2f, 0.2f, 0.2f}, {7.8f, 1.8f, 1.8f}));
    first.hitAt = 9;
    nearer.hitAt = 4;
    beyond.hitAt = 2;
    grid.AddClient(&first);
    grid.AddClient(&nearer);
    grid.AddClient(&beyond);
    Ray ray = {{1, 1, 1}, {1, 0, 0}};

    SPickState pick;
    EXPECT_EQ(grid.RayWalk(ray, pick), 1);
    EXPECT_EQ(first.casts, 1);
    EXPECT_EQ(nearer.casts, 0);  // stopped there: not found though nearer
    ASSERT_NE(pick.PickMap.root, nullptr);
    EXPECT_EQ(pick.PickMap.root->value, &first);

    SPickState limited;
    limited.PickStepLimit = 2;  // steps 1 and 2 are still walked
    EXPECT_EQ(grid.RayWalk(ray, limited), 1);
    EXPECT_EQ(nearer.casts, 1);
    EXPECT_EQ(beyond.casts, 0);
    // The map now holds 9 and 4, so the nearest hit is read through the iterator, which starts at
    // the smallest key, and not from the root.
    GMapIterator<float, IRenderable*> it(limited.PickMap);
    it.Begin();
    ASSERT_NE(it.current, nullptr);
    EXPECT_EQ(it.current->key, 4.0f);
    EXPECT_EQ(it.current->value, &nearer);
    grid.RemoveClient(&first);
    grid.RemoveClient(&nearer);
    grid.RemoveClient(&beyond);
}

// The ray meets the sphere at x = 5 - 2 = 3, which is 2 from its start at x = 1. The light's box
// spans x cells 7 and 8, so the walk must get there from cell 5. The type 0 probe sits in the
// origin cell and would report a hit at 1 if it were cast.
TEST_F(SpatialPick, LightsHitTheirSphereAndOtherTypesAreNotTested)
{
    Make(10);
    LightProbe light({5, 1, 1});
    ProbeClient plain(Box({0.2f, 0.2f, 0.2f}, {1.8f, 1.8f, 1.8f}), 0);
    plain.hitAt = 1;
    grid.AddClient(&plain);
    grid.AddClient(&light);
    SPickState pick;
    pick.PickLightRadius = 2.0f;
    pick.PickStepLimit = 10;
    EXPECT_EQ(grid.RayWalk({{1, 1, 1}, {1, 0, 0}}, pick), 1);
    EXPECT_EQ(plain.casts, 0);
    ASSERT_NE(pick.PickMap.root, nullptr);
    EXPECT_FLOAT_EQ(pick.PickMap.root->key, 2.0f);
    EXPECT_EQ(pick.PickMap.root->value, &light);

    // From inside the sphere the distance is to its centre, above 0: a hit.
    SPickState inside;
    inside.PickLightRadius = 2.0f;
    EXPECT_EQ(grid.RayWalk({{4.5f, 1, 1}, {1, 0, 0}}, inside), 1);
    ASSERT_NE(inside.PickMap.root, nullptr);
    EXPECT_FLOAT_EQ(inside.PickMap.root->key, 0.5f);
    // At the centre the distance is 0: no hit.
    SPickState centre;
    EXPECT_EQ(grid.RayWalk({{5, 1, 1}, {1, 0, 0}}, centre), 1);
    EXPECT_EQ(centre.PickMap.root, nullptr);
    grid.RemoveClient(&plain);
    grid.RemoveClient(&light);
}

// ---- churn ----

void ExpectTreeEmpty(const SSpatialNode* n)
{
    // The children of a leaf are null, which ends the recursion.
    if (!n)
        return;
    EXPECT_EQ(n->Clients.count, 0u);
    EXPECT_EQ(n->Clients.first, nullptr);
    for (const SSpatialNode* c : n->Children)
        ExpectTreeEmpty(c);
}

class SpatialChurn : public GridFixture
{
};

TEST_F(SpatialChurn, AddRemoveAndMovesLeaveEveryListEmpty)
{
    Make(10);
    std::vector<std::unique_ptr<ProbeClient>> clients;
    for (int i = 0; i < 60; i++)
        clients.push_back(std::make_unique<ProbeClient>(RandomBox(2.0f)));
    // Tracks registration apart from InGrid: a client with both corners outside the grid is
    // registered in the octree and still has InGrid 0.
    std::vector<bool> in(clients.size(), false);
    // Cell entries in use now and at most: each registered client holds one per cell of its range.
    auto cellCount = [](const ProbeClient* c) {
        // The range includes both ends: x cells 3..5 with one cell in y and z give 3 * 1 * 1 = 3
        // entries. Without InGrid the client holds none, whatever its range says.
        return c->InGrid ? (size_t)((c->CellMax[0] - c->CellMin[0] + 1) * (c->CellMax[1] - c->CellMin[1] + 1) *
                                    (c->CellMax[2] - c->CellMin[2] + 1))
                         : 0;
    };
    size_t inUse = 0, peak = 0;
    for (int step = 0; step < 3000; step++)
    {
        size_t i = Rng()() % clients.size();
        ProbeClient* c = clients[i].get();
        if (!in[i])
        {
            grid.AddClient(c);
            inUse += cellCount(c);
            peak = std::max(peak, inUse);
            in[i] = true;
            continue;
        }
        // Must come before RemoveClient, which clears InGrid and would make the count 0.
        inUse -= cellCount(c);
        grid.RemoveClient(c);
        EXPECT_EQ(c->NodeRefs.Size(), 0u);
        EXPECT_EQ(c->InGrid, 0u);
        if (Rng()() % 2)
        {
            // The box changes only while the client is out. The old entries are freed first, so
            // the new ones can reuse them and the peak does not count both.
            c->Box = RandomBox(2.0f);  // a move: out, new box, in again
            grid.AddClient(c);
            inUse += cellCount(c);
            peak = std::max(peak, inUse);
        }
        else
        {
            in[i] = false;
        }
    }
    // Every registered client is in each node of its references and in exactly its cell range.
    for (size_t i = 0; i < clients.size(); i++)
    {
        if (!in[i])
            continue;
        ProbeClient* c = clients[i].get();
        for (u32 r = 0; r < c->NodeRefs.Size(); r++)
            ASSERT_EQ(c->NodeRefs[r].Entry->obj, c);
        // Each cell of the range must list the client, so the number of distinct cells equals the
        // size of the range.
        ASSERT_EQ(CellsOf(c).size(), cellCount(c));
    }
    for (size_t i = 0; i < clients.size(); i++)
        if (in[i])
            grid.RemoveClient(clients[i].get());
    ExpectTreeEmpty(grid.Root);
    for (u32 i = 0; i < grid.Cells->Count; i++)
        ASSERT_EQ(grid.Cells->Cells[i].First, 0u) << i;
    // Freed entries are reused before the pool grows: it holds the peak in use
    // and its unused entry 0, the end of every list.
    EXPECT_GT(peak, 0u);
    EXPECT_EQ(grid.Cells->Entries.Size(), 1 + peak);
}

// ---- fatal paths ----

class SpatialChecks : public GridFixture
{
protected:
    STempFolder folder;  // error.log lands here
};

// In the threadsafe style each death check runs the test again in a child process up to that
// statement. What the child changes, such as CellMax, does not reach this process, so the client
// is still intact for the final RemoveClient.
TEST_F(SpatialChecks, MissingCellEntryAddedTwiceAndCellsBeyondTheGridStopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Make(10);
    ProbeClient c(Box({0.5f, 0.5f, 0.5f}, {1.5f, 1.5f, 1.5f}));
    grid.AddClient(&c);
    EXPECT_EXIT(
        {
            c.CellMax[0] = 6;  // a range wider than the cells that list it
            grid.RemoveClient(&c);
        },
        ::testing::ExitedWithCode(222), "RemoveClient: Spatial client not found in grid node list!");
    // The check looks at the last entry of a node's list. It fires here because this client is the
    // only one added and so is last. The message is matched as a regular expression, hence the
    // escaped bars.
    EXPECT_DEATH(grid.AddClient(&c), "!ocp.Node->Clients.last \\|\\| ocp.Node->Clients.last->obj != c");
    // z = 10 gives index 10 * 100 = 1000, the first one past the 1000 cells.
    float beyond[3] = {0, 0, 10};
    EXPECT_DEATH(grid.GetCell(beyond), "at < count");
    grid.RemoveClient(&c);
}

}  // namespace
