// The terrain's grid mapping, height query and quadtree nodes.
#include "world/GameTerrain.h"

#include "core/Error.h"

#include <cmath>

// Turns grid samples into world positions and heights, and culls the terrain's leaves through a
// quadtree. Building a node splits its box downwards to single leaves, then fits the boxes upwards
// from the terrain's leaf records, so those records must be filled first. Culling walks the same
// tree and leaves its result in the records' visible bits, not in the nodes. Height queries read
// the samples directly and need no tree.
typedef u32 UINT32;

bool Terrain_CellSplitsFromOrigin(int x, int y, int width)
{
    // A leaf of one cell draws its finest level as the two triangles of the whole leaf;
    // larger leaves draw fans of 2 x 2 cells round each block's centre, whose diagonals
    // alternate from cell to cell.
    if (((width - 1) >> 4) == 1)
        return true;
    return ((x + y) & 1) == 0;
}

CTerrain::~CTerrain()
{
    // Frees the quadtree alone; GL objects and the body need Unload first, as the level's
    // destructor does.
    delete root;
}

Vec3 CTerrain::GetVertexPos(u32 x, u32 y) const
{
    G_ASSERT(x < Width && y < Height);
    return {position.x + extents.x * (2.0f * (float)x / (float)Width - 1.0f),
            position.y + extents.y * (2.0f * (float)y / (float)Height - 1.0f),
            position.z + extents.z * heights[y * Width + x]};
}

float CTerrain::GetHeight(float x, float y) const
{
    if (heights.Size() == 0)
        return 0;
    float last = (float)(Width - 1);
    // Points off the box are read at the nearest edge instead of past the samples.
    float u = fminf(fmaxf(((x - position.x) / extents.x * 0.5f + 0.5f) * last, 0.0f), last);
    float v = fminf(fmaxf(((y - position.y) / extents.y * 0.5f + 0.5f) * last, 0.0f), last);
    if (!(u == u) || !(v == v))
        return position.z;
    // On a whole sample both indices agree and the fraction is 0, so the last row and column never
    // read past the grid: Width 17 at the centre gives u = 8, i0 = i1 = 8.
    u32 i0 = (u32)floorf(u), i1 = (u32)ceilf(u), j0 = (u32)floorf(v), j1 = (u32)ceilf(v);
    float fu = u - floorf(u), fv = v - floorf(v);
    auto H = [&](u32 i, u32 j) { return heights[j * Width + i] * extents.z + position.z; };
    float a = H(i0, j0) + (H(i1, j0) - H(i0, j0)) * fu;
    float b = H(i0, j1) + (H(i1, j1) - H(i0, j1)) * fu;
    return a + (b - a) * fv;
}

CTerrainNode::CTerrainNode(const AABB& nodeBox, u32 MinPartSize, CTerrain* terrain) : box(nodeBox), Terrain(terrain)
{
    const Vec3& e = Terrain->extents;
    const Vec3& p = Terrain->position;
    u32 n = (u32)floorf((box.max.x - box.min.x) * (float)(Terrain->Width - 1) / (2.0f * e.x));
    if (n <= MinPartSize)
    {
        // The centre lies half a leaf from each edge, so truncation cannot slip into a neighbour.
        // With Width 33 and MinPartSize 2, a centre 7 cells along gives 7 / 2 = 3.5, column 3; in
        // row 1 the LeafID is 1 * 32 / 2 + 3 = 19.
        float cx = (box.min.x + box.max.x) * 0.5f - p.x, cy = (box.min.y + box.max.y) * 0.5f - p.y;
        u32 row = (u32)(((cy / (2.0f * e.y) + 0.5f) * (float)(Terrain->Height - 1)) / (float)MinPartSize);
        u32 column = (u32)(((cx / (2.0f * e.x) + 0.5f) * (float)(Terrain->Width - 1)) / (float)MinPartSize);
        LeafID = (row * (Terrain->Width - 1)) / MinPartSize + column;
        G_ASSERT(LeafID < ( Terrain->Width - 1 ) / MinPartSize * ( Terrain->Height - 1 ) / MinPartSize);
        box = Terrain->leaves[LeafID].box;
        return;
    }
    LeafID = 0xFFFFFFFF;
    Vec3 c = (box.min + box.max) * 0.5f;
    const AABB quarters[4] = {
        {{box.min.x, box.min.y, box.min.z}, {c.x, c.y, box.max.z}},
        {{box.min.x, c.y, box.min.z}, {c.x, box.max.y, box.max.z}},
        {{c.x, box.min.y, box.min.z}, {box.max.x, c.y, box.max.z}},
        {{c.x, c.y, box.min.z}, {box.max.x, box.max.y, box.max.z}},
    };
    for (int i = 0; i < 4; i++)
        children[i] = new CTerrainNode(quarters[i], MinPartSize, Terrain);
    // The children now hold boxes fitted to their samples, so the parent's bounds shrink to the
    // real heights.
    box = children[0]->box;
    for (int i = 1; i < 4; i++)
    {
        AABB_AddPoint(box, children[i]->box.min);
        AABB_AddPoint(box, children[i]->box.max);
    }
}

CTerrainNode::~CTerrainNode()
{
    for (CTerrainNode* child : children)
        delete child;
}

void CTerrainNode::SetVisible(bool visible)
{
    if (children[0])
    {
        for (CTerrainNode* child : children)
            child->SetVisible(visible);
        return;
    }
    G_ASSERT(LeafID != (UINT32)-1);
    u32& flags = Terrain->leaves[LeafID].flags;
    // The level of detail in the higher bits survives.
    flags = visible ? (flags | 1u) : (flags & ~1u);
}

void CTerrainNode::Cull(const Plane planes[6])
{
    for (int i = 0; i < 6; i++)
    {
        const Vec3& n = planes[i].n;
        // The box corner least far along the normal: if even that is beyond the plane, the whole
        // subtree is outside. For n = (1, 0, 0), d = 10 and x from 12 to 20, 12 - 10 > 0 hides it.
        Vec3 corner = {n.x >= 0 ? box.min.x : box.max.x, n.y >= 0 ? box.min.y : box.max.y,
                       n.z >= 0 ? box.min.z : box.max.z};
        if (n.x * corner.x + n.y * corner.y + n.z * corner.z - planes[i].d > 0)
        {
            SetVisible(false);
            return;
        }
    }
    if (!children[0])
    {
        SetVisible(true);
        return;
    }
    for (CTerrainNode* child : children)
        child->Cull(planes);
}
