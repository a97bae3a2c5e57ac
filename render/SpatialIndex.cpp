/*
 * The spatial index: loose octree, grid cells, plane queries and the ray walk.
 *
 * Removal goes by the client's stored node references and cell range, never
 * by a search of the tree. Queries allocate nothing but the growth of the
 * results array.
 */
#include "render/SpatialIndex.h"
#include "core/Error.h"
#include "core/Platform.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

// Finds renderables by planes and by ray, using two structures that SSpatialGrid fills together:
// an octree and a flat array of cells. AddClient enters a client in the nodes and cells its box
// reaches and stores those places in the client for RemoveClient. Plane queries go down the
// octree, while RayWalk steps from cell to cell and hands the clients it meets to RayPickVisitor.
// A client can stand in several nodes, so queries mark it with g_QueryStamp to report it once. The
// caller has to advance the stamp before a query, or clients already marked are passed over.
u64 g_QueryStamp = 0;

static float Box_Volume(const AABB& b)
{
    return (b.max.x - b.min.x) * (b.max.y - b.min.y) * (b.max.z - b.min.z);
}

// The corner of box with the least n.p: per axis the minimum where n >= 0.
static Vec3 Box_NearCorner(const AABB& b, const Vec3& n)
{
    return {n.x >= 0.0f ? b.min.x : b.max.x, n.y >= 0.0f ? b.min.y : b.max.y, n.z >= 0.0f ? b.min.z : b.max.z};
}

// The corner with the greatest n.p; when even this one is behind a plane, the whole box is.
static Vec3 Box_FarCorner(const AABB& b, const Vec3& n)
{
    return {n.x >= 0.0f ? b.max.x : b.min.x, n.y >= 0.0f ? b.max.y : b.min.y, n.z >= 0.0f ? b.max.z : b.min.z};
}

// Positive on the side the normal points to, which the queries treat as outside.
static float Plane_Side(const Plane& p, const Vec3& v)
{
    return Vec3_Dot(p.n, v) - p.d;
}

// ---- octree ----

SSpatialNode::SSpatialNode(const AABB& box, float minSize) : MinSize(minSize), Box(box)
{
    for (SSpatialNode*& child : Children)
        child = nullptr;
}

SSpatialNode::~SSpatialNode()
{
    for (SSpatialNode* child : Children)
        delete child;
}

// Makes all eight children or none, so testing Children[0] is enough to tell a leaf. The node must
// still be a leaf, as existing child pointers would be overwritten. False means the node is
// already too small to divide.
bool SSpatialNode::Split()
{
    if (Box_Volume(Box) <= MinSize * MinSize * MinSize)
        return false;
    Vec3 mid = (Box.min + Box.max) * 0.5f;
    // Bits 0, 1 and 2 of i choose the upper half in x, y and z: child 5 is upper in x, lower in y
    // and upper in z.
    for (int i = 0; i < 8; i++)
    {
        AABB b;
        b.min.x = (i & 1) ? mid.x : Box.min.x;
        b.max.x = (i & 1) ? Box.max.x : mid.x;
        b.min.y = (i & 2) ? mid.y : Box.min.y;
        b.max.y = (i & 2) ? Box.max.y : mid.y;
        b.min.z = (i & 4) ? mid.z : Box.min.z;
        b.max.z = (i & 4) ? Box.max.z : mid.z;
        Children[i] = new SSpatialNode(b, MinSize);
    }
    return true;
}

// box is the part of the client inside this node, cut down again for each child, while fullBox
// stays the client's whole box. A node that passes a client on still adds itself, after its
// children, so its list also covers the clients below it. The queries rely on this when they skip
// a child with an empty list or collect one whole. Entry stays null until AddClient fills it.
void SSpatialNode::Insert(const AABB& box, const AABB& fullBox, GArray<SSpatialNodeRef>& refs)
{
    if (!AABB_Overlaps(box, Box))
        return;
    float piece = Box_Volume(box);
    // A piece filling half the node or more goes no deeper: in a node of volume 512 that is 256
    // and up. Nor does a thin sliver of a large client, which would only spread references: with a
    // full volume of 640, any piece under 10 stays.
    bool stays = Box_Volume(Box) * 0.5f <= piece || Box_Volume(fullBox) / piece > 64.0f;
    if (!stays && !Children[0] && !Split())
        stays = true;
    if (!stays)
    {
        for (SSpatialNode* child : Children)
        {
            AABB part;
            if (AABB_Intersection(child->Box, box, part))
                child->Insert(part, fullBox, refs);
        }
    }
    refs.Insert(refs.Size(), SSpatialNodeRef{this, nullptr});
}

// Which clients a query takes and which stamp marks them examined.
struct SAnyClient
{
    static bool Takes(const IRenderable*) { return true; }
    static u64& Stamp(IRenderable* c) { return c->QueryStamp; }
};

struct SMeshClients
{
    static bool Takes(const IRenderable* c) { return c->Type == CLIENT_TYPE_MESH; }
    static u64& Stamp(IRenderable* c) { return c->MeshQueryStamp; }
};

// The cast to ILightClient is valid only for lights, so callers must ask Takes before Stamp. Each
// filter has its own stamp, which keeps a mesh query from hiding clients from a light query under
// the same g_QueryStamp.
struct SLightClients
{
    static bool Takes(const IRenderable* c) { return c->Type == CLIENT_TYPE_LIGHT; }
    static u64& Stamp(IRenderable* c) { return static_cast<ILightClient*>(c)->LightQueryStamp; }
};

template <class Filter>
static void Spatial_Collect(SSpatialNode* node, GArray<IRenderable*>& results)
{
    for (GListNode<IRenderable*>* e = node->Clients.first; e; e = e->next)
    {
        IRenderable* c = e->obj;
        if (!Filter::Takes(c) || Filter::Stamp(c) == g_QueryStamp)
            continue;
        Filter::Stamp(c) = g_QueryStamp;
        results.Insert(results.Size(), c);
    }
}

// A leaf: each client not yet examined is reported unless its box lies outside a plane.
template <class Filter>
static void Spatial_QueryLeaf(SSpatialNode* node, GArray<IRenderable*>& results, const Plane* planes, u32 count)
{
    for (GListNode<IRenderable*>* e = node->Clients.first; e; e = e->next)
    {
        IRenderable* c = e->obj;
        if (!Filter::Takes(c) || Filter::Stamp(c) == g_QueryStamp)
            continue;
        // Marked before the test, so a rejected client is not tested again in other leaves. That
        // loses nothing, because a box outside one plane is outside the query wherever it is met.
        Filter::Stamp(c) = g_QueryStamp;
        bool inside = true;
        for (u32 i = 0; i < count && inside; i++)
            inside = Plane_Side(planes[i], Box_NearCorner(c->Box, planes[i].n)) <= 0.0f;
        if (inside)
            results.Insert(results.Size(), c);
    }
}

// Children outside a plane are skipped; planes a child lies wholly inside are
// dropped for it; a child inside every plane is collected whole.
template <class Filter>
static void Spatial_Query(SSpatialNode* node, GArray<IRenderable*>& results, const Plane* planes, u32 count)
{
    G_ASSERT(count <= SPATIAL_MAX_PLANES);
    if (!node->Children[0])
    {
        Spatial_QueryLeaf<Filter>(node, results, planes, count);
        return;
    }
    for (SSpatialNode* child : node->Children)
    {
        if (!child->Clients.first)
            continue;
        Plane kept[SPATIAL_MAX_PLANES];
        u32 keptCount = 0;
        bool outside = false;
        for (u32 i = 0; i < count && !outside; i++)
        {
            outside = Plane_Side(planes[i], Box_NearCorner(child->Box, planes[i].n)) > 0.0f;
            // A far corner exactly on the plane gives 0 and keeps the plane; only a child strictly
            // behind it can drop the test for everything below.
            if (!outside && !(Plane_Side(planes[i], Box_FarCorner(child->Box, planes[i].n)) < 0.0f))
                kept[keptCount++] = planes[i];
        }
        if (outside)
            continue;
        if (keptCount == 0)
            Spatial_Collect<Filter>(child, results);
        else
            Spatial_Query<Filter>(child, results, kept, keptCount);
    }
}

void SSpatialNode::QueryPlanes(GArray<IRenderable*>& results, const Plane* planes, u32 count)
{
    Spatial_Query<SAnyClient>(this, results, planes, count);
}

void SSpatialNode::QueryPlanesMeshes(GArray<IRenderable*>& results, const Plane* planes, u32 count)
{
    Spatial_Query<SMeshClients>(this, results, planes, count);
}

void SSpatialNode::QueryPlanesLights(GArray<IRenderable*>& results, const Plane* planes, u32 count)
{
    Spatial_Query<SLightClients>(this, results, planes, count);
}

void SSpatialNode::CollectAll(GArray<IRenderable*>& results)
{
    Spatial_Collect<SAnyClient>(this, results);
}

void SSpatialNode::CollectAllMeshes(GArray<IRenderable*>& results)
{
    Spatial_Collect<SMeshClients>(this, results);
}

void SSpatialNode::CollectAllLights(GArray<IRenderable*>& results)
{
    Spatial_Collect<SLightClients>(this, results);
}

// ---- cells ----

SSpatialCells::SSpatialCells() : Cells(nullptr), Count(0), FreeEntry(0) {}

SSpatialCells::~SSpatialCells()
{
    Free();
}

// Zeroed cells are valid empty lists, since index 0 means no entry. The dummy put into slot 0
// keeps a real entry from getting that index, and Free has to run first so that the dummy lands in
// an empty array.
void SSpatialCells::Allocate(u32 count)
{
    Free();
    // Zero pages: an empty cell costs nothing until it is written.
    Cells = (SSpatialCell*)C_AllocPages((size_t)count * sizeof(SSpatialCell));
    if (!Cells && count)
        C_FatalError("SSpatialCells: no memory for %u cells\n", count);
    Count = count;
    Entries.Insert(0, SSpatialCellEntry{nullptr, 0});
}

void SSpatialCells::Free()
{
    C_FreePages(Cells, (size_t)Count * sizeof(SSpatialCell));
    Cells = nullptr;
    Count = 0;
    Entries.Free();
    FreeEntry = 0;
}

// Reuses a freed entry if there is one, else grows Entries. The link pointer is taken only after
// that, because growth may move the array. The new entry goes to the tail, so a cell lists its
// clients in the order they were added.
void SSpatialCells::Append(SSpatialCell& cell, IRenderable* client)
{
    u32 at = FreeEntry;
    if (at)
    {
        FreeEntry = Entries[at].Next;
        Entries[at] = SSpatialCellEntry{client, 0};
    }
    else
    {
        at = Entries.Size();
        Entries.Insert(at, SSpatialCellEntry{client, 0});
    }
    u32* link = &cell.First;
    while (*link)
        link = &Entries[*link].Next;
    *link = at;
}

bool SSpatialCells::Unlink(SSpatialCell& cell, IRenderable* client)
{
    u32 prev = 0;
    for (u32 at = cell.First; at; prev = at, at = Entries[at].Next)
    {
        SSpatialCellEntry& e = Entries[at];
        if (e.Client != client)
            continue;
        if (prev)
            Entries[prev].Next = e.Next;
        else
            cell.First = e.Next;
        // The entry goes to the head of the free list, with Next now leading to the previous free
        // entry. The cell's chain must be joined before this, as e.Next is overwritten.
        e = SSpatialCellEntry{nullptr, FreeEntry};
        FreeEntry = at;
        return true;
    }
    return false;
}

// ---- grid ----

SSpatialGrid::SSpatialGrid() : Cells(new SSpatialCells), Bounds{{0, 0, 0}, {0, 0, 0}}, Dims{0, 0, 0}, Root(nullptr) {}

SSpatialGrid::~SSpatialGrid()
{
    Destroy();
    delete Cells;
}

// Widens an axis narrower than 2 to 2 around its centre: a level of size 0
// would otherwise make a grid of no size and cell coordinates of 0 / 0.
static void Spatial_WidenAxis(float& lo, float& hi)
{
    if (hi - lo >= 2.0f)
        return;
    float mid = (lo + hi) * 0.5f;
    lo = mid - 1.0f;
    hi = mid + 1.0f;
}

void SSpatialGrid::Init(const AABB& bounds, const float dims[3])
{
    Destroy();
    Bounds = bounds;
    Spatial_WidenAxis(Bounds.min.x, Bounds.max.x);
    Spatial_WidenAxis(Bounds.min.y, Bounds.max.y);
    Spatial_WidenAxis(Bounds.min.z, Bounds.max.z);
    SetDimensions(dims);
    // Needs Dims, so SetDimensions comes first. With cells of side 2 this is 3 * (2 + 2 + 2) = 18,
    // and nodes of volume 18 * 18 * 18 = 5832 or less are not split.
    float minSize = 3.0f * ((Bounds.max.x - Bounds.min.x) / Dims[0] + (Bounds.max.y - Bounds.min.y) / Dims[1] +
                            (Bounds.max.z - Bounds.min.z) / Dims[2]);
    Root = new SSpatialNode(Bounds, minSize);
}

void SSpatialGrid::SetDimensions(const float dims[3])
{
    Cells->Free();
    if (dims[0] == 0.0f && dims[1] == 0.0f && dims[2] == 0.0f)
        return;
    double count = trunc((double)(dims[0] * dims[1] * dims[2]));
    G_ASSERT(count >= 0.0 && count <= (double)UINT32_MAX);
    Cells->Allocate((u32)count);
    for (int a = 0; a < 3; a++)
        Dims[a] = dims[a];
}

// Clients still added would keep references to the deleted nodes, so they have to go through
// RemoveClient before this or a new Init.
void SSpatialGrid::Destroy()
{
    Cells->Free();
    delete Root;
    Root = nullptr;
}

// Gives the cell holding p, clamped to the grid, and returns whether no clamping was needed. With
// 10 cells over 0 to 100, p = 37 gives 3, while p = 100 gives 10, is clamped to 9 and counts as
// outside. The negated comparison also catches NaN, which becomes 0.
bool SSpatialGrid::GetCellCoords(const Vec3& p, float out[3]) const
{
    const float* pv = &p.x;
    const float* lo = &Bounds.min.x;
    const float* hi = &Bounds.max.x;
    bool inside = true;
    for (int a = 0; a < 3; a++)
    {
        float c = floorf(Dims[a] * (pv[a] - lo[a]) / (hi[a] - lo[a]));
        if (!(c >= 0.0f))
        {
            c = 0.0f;
            inside = false;
        }
        if (c > Dims[a] - 1.0f)
        {
            c = Dims[a] - 1.0f;
            inside = false;
        }
        out[a] = c;
    }
    return inside;
}

SSpatialCell& SSpatialGrid::GetCell(const float k[3])
{
    // x runs fastest, then y, then z: in a 4 x 3 x 2 grid, cell (1, 2, 1) is 1 * 12 + 2 * 4 + 1 =
    // 21. A negative index becomes huge as u64, so one assert covers both ends.
    s64 index = (s64)k[2] * (s64)(Dims[0] * Dims[1]) + (s64)k[1] * (s64)Dims[0] + (s64)k[0];
    u64 at = (u64)index;
    u64 count = Cells->Count;
    G_ASSERT(at < count);
    return Cells->Cells[at];
}

// The client must not be in the index already, since its old node references would be entered a
// second time. CellMin and CellMax are kept so that RemoveClient finds the same cells even after
// Box has changed.
void SSpatialGrid::AddClient(IRenderable* client)
{
    G_ASSERT(client && Root);
    IRenderable* c = client;
    Root->Insert(c->Box, c->Box, c->NodeRefs);
    for (u32 i = 0; i < c->NodeRefs.Size(); i++)
    {
        SSpatialNodeRef& ocp = c->NodeRefs[i];
        G_ASSERT(!ocp.Node->Clients.last || ocp.Node->Clients.last->obj != c);
        ocp.Entry = ocp.Node->Clients.PushBack(c);
    }
    bool minInside = GetCellCoords(c->Box.min, c->CellMin);
    bool maxInside = GetCellCoords(c->Box.max, c->CellMax);
    if (!minInside && !maxInside)
        return;
    c->InGrid = 1;
    float k[3];
    for (k[2] = c->CellMin[2]; k[2] <= c->CellMax[2]; k[2] += 1.0f)
        for (k[1] = c->CellMin[1]; k[1] <= c->CellMax[1]; k[1] += 1.0f)
            for (k[0] = c->CellMin[0]; k[0] <= c->CellMax[0]; k[0] += 1.0f)
                Cells->Append(GetCell(k), c);
}

void SSpatialGrid::RemoveClient(IRenderable* client)
{
    G_ASSERT(client);
    IRenderable* c = client;
    for (u32 i = 0; i < c->NodeRefs.Size(); i++)
        c->NodeRefs[i].Node->Clients.Remove(c->NodeRefs[i].Entry);
    // The test keeps Size() - 1 from wrapping on an empty list.
    if (c->NodeRefs.Size())
        c->NodeRefs.RemoveRange(0, c->NodeRefs.Size() - 1);
    if (c->InGrid)
    {
        float k[3];
        for (k[2] = c->CellMin[2]; k[2] <= c->CellMax[2]; k[2] += 1.0f)
            for (k[1] = c->CellMin[1]; k[1] <= c->CellMax[1]; k[1] += 1.0f)
                for (k[0] = c->CellMin[0]; k[0] <= c->CellMax[0]; k[0] += 1.0f)
                    if (!Cells->Unlink(GetCell(k), c))
                        C_FatalError("RemoveClient: Spatial client not found in grid node list!\n");
    }
    c->InGrid = 0;
}

// ---- ray walk ----

bool SSpatialGrid::VisitCell(const int c[3], u32 step, const Ray& ray, SPickState& pick)
{
    float k[3] = {(float)c[0], (float)c[1], (float)c[2]};
    const SSpatialCell& cell = GetCell(k);
    for (u32 at = cell.First; at; at = Cells->Entries[at].Next)
        if (!RayPickVisitor(step, ray, pick, Cells->Entries[at].Client))
            return false;
    return true;
}

// Returns 0 when the origin is outside the grid or the direction is zero, else 1, whether or not
// anything was hit; hits are found in pick. Cells are visited in the order the ray enters them,
// until it leaves the grid or the visitor stops it.
int SSpatialGrid::RayWalk(const Ray& ray, SPickState& pick)
{
    const float* o = &ray.origin.x;
    const float* d = &ray.dir.x;
    const float* lo = &Bounds.min.x;
    const float* hi = &Bounds.max.x;
    float s[3], tMax[3], tDelta[3];
    int c[3], g[3], last[3];
    for (int a = 0; a < 3; a++)
    {
        float r = (o[a] - lo[a]) / (hi[a] - lo[a]);
        if (!(r >= 0.0f && r < 1.0f))
            return 0;
        s[a] = r * Dims[a];
        last[a] = (int)Dims[a] - 1;
        // r * dims may round up to dims for an origin just below the maximum face.
        c[a] = (int)floorf(s[a]);
        if (c[a] > last[a])
            c[a] = last[a];
        g[a] = d[a] > 0.0f ? 1 : (d[a] < 0.0f ? -1 : 0);
    }
    // A zero direction never leaves its cell.
    if (!g[0] && !g[1] && !g[2])
        return 0;
    if (!VisitCell(c, 0, ray, pick))
        return 1;
    for (int a = 0; a < 3; a++)
    {
        // From s = 2.25 in cell 2, d = 0.5 gives (2 + 0.5 + 0.5 - 2.25) / 0.5 = 1.5 to the next
        // border, and d = -0.5 gives -0.25 / -0.5 = 0.5. These values only order the crossings and
        // are not the t of a hit. An axis without motion gets FLT_MAX, so that moving axes go
        // first.
        tMax[a] = g[a] ? (c[a] + 0.5f + 0.5f * g[a] - s[a]) / d[a] : FLT_MAX;
        tDelta[a] = g[a] ? g[a] / d[a] : 0.0f;
    }
    for (u32 n = 1;; n++)
    {
        int a;
        // On equal values the later axis wins, z before y before x, so a ray through an edge takes
        // two steps rather than one diagonal step.
        if (tMax[0] < tMax[1])
            a = tMax[0] < tMax[2] ? 0 : 2;
        else
            a = tMax[1] < tMax[2] ? 1 : 2;
        // The next crossing lies beyond every float (a direction component too
        // small to reach the next cell): the walk cannot advance.
        if (!g[a])
            return 1;
        c[a] += g[a];
        if (c[a] < 0 || c[a] > last[a])
            return 1;
        tMax[a] += tDelta[a];
        if (!VisitCell(c, n, ray, pick))
            return 1;
    }
}

// Tests one client and returns false to end the walk. A hit does not end it at once, because a
// client spans several cells and a nearer hit may turn up in a later one; the walk ends at the
// first client met beyond PickStepLimit once something is picked. PickMap must be empty when a
// pick starts, as an old entry would hide farther hits.
bool SSpatialGrid::RayPickVisitor(u32 step, const Ray& ray, SPickState& pick, IRenderable* client)
{
    if (pick.PickMap.root && step > pick.PickStepLimit)
        return false;
    float t = 0.0f;
    bool hit = false;
    if (client->Type == CLIENT_TYPE_MESH)
        hit = client->RayCast(ray, &t);
    else if (client->Type == CLIENT_TYPE_LIGHT)
        hit = Ray_Sphere(ray, client->GetPosition(), pick.PickLightRadius, &t) && t > 0.0f;
    if (!hit)
        return true;
    // The leftmost node has the smallest key. Only a strictly nearer hit is inserted, so a client
    // met again in its next cell with the same t is not entered twice, and the nearest hit ends up
    // leftmost.
    const GMapNode<float, IRenderable*>* nearest = pick.PickMap.root;
    while (nearest && nearest->left)
        nearest = nearest->left;
    if (!nearest || t < nearest->key)
        pick.PickMap.Insert(t, client);
    return true;
}
