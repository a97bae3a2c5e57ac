// The terrain's leaves, quadtree culling, levels of detail and index patterns.
#include "world/GameTerrain.h"

#include "render/Camera.h"

#include <initializer_list>

// Zero while nothing is loaded, which also avoids a division by zero. A loaded terrain has 16
// leaves per side.
u32 CTerrain::LeavesX() const
{
    return MinPartSize ? (Width - 1) / MinPartSize : 0;
}

u32 CTerrain::LeavesY() const
{
    return MinPartSize ? (Height - 1) / MinPartSize : 0;
}

void CTerrain::BuildLeaves()
{
    u32 nx = LeavesX(), ny = LeavesY(), P = MinPartSize;
    leaves.Resize(nx * ny);
    for (u32 e = 0; e < ny; e++)
        for (u32 a = 0; a < nx; a++)
        {
            STerrainLeaf& leaf = leaves[e * nx + a];
            Vec3 corner = GetVertexPos(a * P, e * P);
            leaf.box = {corner, corner};
            // Both ends are included, so neighbouring leaves share their border vertices: with P =
            // 2, the leaf at a = 1 covers columns 2 to 4.
            for (u32 j = 0; j <= P; j++)
                for (u32 i = 0; i <= P; i++)
                    AABB_AddPoint(leaf.box, GetVertexPos(a * P + i, e * P + j));
            leaf.flags = 0;
        }
}

void CTerrain::BuildQuadTree()
{
    delete root;
    root = nullptr;
    if (leaves.Size() == 0)
        return;
    root = new CTerrainNode({position - extents, position + extents}, MinPartSize, this);
}

// The heights are kept, but the new leaves start with cleared flags, so none counts as visible
// until the next cull.
void CTerrain::RebuildSpatial()
{
    delete root;
    root = nullptr;
    leaves.Free();
    BuildLeaves();
    BuildQuadTree();
}

// Bit 0 of the flags is visibility and bits 1 to 4 hold the level: flags of 7 mean visible at
// level 3.
u32 CTerrain::LeafLevel(u32 leaf) const
{
    return (leaves[leaf].flags >> 1) & 15;
}

// One bit per side whose neighbour is coarser: 1 for the previous column, 2 for the previous row,
// 4 for the next column, 8 for the next row. BuildIndexPatterns reads the bits the same way.
u32 CTerrain::StitchMask(u32 leaf) const
{
    u32 nx = LeavesX(), ny = LeavesY();
    u32 row = leaf / nx, column = leaf % nx, level = LeafLevel(leaf);
    u32 mask = 0;
    // The column test keeps the lookup in the same row: with 16 leaves per row, leaf 16 starts row
    // 1 and leaf 15 ends row 0.
    if (column > 0 && LeafLevel(leaf - 1) > level)
        mask |= 1;
    if (row > 0 && LeafLevel(leaf - nx) > level)
        mask |= 2;
    if (column + 1 < nx && LeafLevel(leaf + 1) > level)
        mask |= 4;
    if (row + 1 < ny && LeafLevel(leaf + nx) > level)
        mask |= 8;
    return mask;
}

void CTerrain::SetLevels(const Vec3& point, float farDistance)
{
    for (u32 i = 0; i < leaves.Size(); i++)
    {
        u32& flags = leaves[i].flags;
        // Leaves that are not visible keep the level they had last.
        if (!(flags & 1))
            continue;
        // Each quarter of the far distance adds a level: 300 of 1000 gives 1.2, so level 1.
        float level = AABB_DistanceVector(point, leaves[i].box).Length() / farDistance * 4.0f;
        // Compared as a float first: a huge or NaN ratio must not reach the integer conversion.
        u32 l = level < (float)LOD_MAX ? (u32)level : LOD_MAX;
        flags = (flags & ~(15u << 1)) | (l << 1);
    }
}

bool CTerrain::PrepareDraw(bool orthographic)
{
    if (!root)
        return false;
    Plane planes[6];
    if (orthographic)
        Cam_BuildOrthoFrustum(planes);
    else
        Cam_BuildFrustum(planes);
    // Culling comes before the levels, because SetLevels skips leaves without the visible bit.
    root->Cull(planes);
    SetLevels(g_Camera.Position, g_Camera.Far);
    for (u32 i = 0; i < leaves.Size(); i++)
        if (leaves[i].flags & 1)
            return true;
    return false;
}

// Visibility stays as the last cull left it; only the levels are measured again from the given
// point.
void CTerrain::UpdateLod(const Vec3& point, float farDistance)
{
    SetLevels(point, farDistance);
}

// Indices count from a leaf's first vertex but step rows by the full grid width, so one set of
// patterns fits every leaf. LodStart and LodCount are indexed by level * 16 + stitch mask.
void CTerrain::BuildIndexPatterns(GArray<u32>& out)
{
    out.Resize(0);
    for (u32 i = 0; i < LOD_ENTRIES; i++)
        LodStart[i] = LodCount[i] = 0;
    u32 P = MinPartSize, W = Width;
    auto at = [W](u32 x, u32 y) { return y * W + x; };
    auto push = [&out](u32 index) { out.Insert(out.Size(), index); };
    u32 l = 0;
    for (u32 s = P; s > 1; s /= 2, l++)
    {
        // A leaf has b x b fans, each spanning 2k cells per side. With P = 16, level 0 has 8 x 8
        // fans with k = 1, and level 1 has 4 x 4 with k = 2.
        u32 b = s / 2, k = P / s;
        for (u32 m = 0; m < 16; m++)
        {
            LodStart[l * 16 + m] = out.Size();
            for (u32 q = 0; q < b; q++)
                for (u32 p = 0; p < b; p++)
                {
                    u32 X0 = 2 * p * k, X1 = (2 * p + 1) * k, X2 = (2 * p + 2) * k;
                    u32 Y0 = 2 * q * k, Y1 = (2 * q + 1) * k, Y2 = (2 * q + 2) * k;
                    u32 fan[10];
                    u32 z = 0;
                    fan[z++] = at(X1, Y1);
                    fan[z++] = at(X0, Y0);
                    // On a side with a coarser neighbour the middle vertex is left out, so the
                    // fan's edge runs straight between its corners as the neighbour's does and no
                    // crack opens.
                    if (!((m & 2) && q == 0))
                        fan[z++] = at(X1, Y0);
                    fan[z++] = at(X2, Y0);
                    if (!((m & 4) && p == b - 1))
                        fan[z++] = at(X2, Y1);
                    fan[z++] = at(X2, Y2);
                    if (!((m & 8) && q == b - 1))
                        fan[z++] = at(X1, Y2);
                    fan[z++] = at(X0, Y2);
                    if (!((m & 1) && p == 0))
                        fan[z++] = at(X0, Y1);
                    // The first corner is repeated to close the ring. A fan with all its vertices
                    // has 10 entries and gives 8 triangles.
                    fan[z++] = at(X0, Y0);
                    for (u32 i = 1; i + 1 < z; i++)
                    {
                        push(fan[0]);
                        push(fan[i + 1]);
                        push(fan[i]);
                    }
                }
            LodCount[l * 16 + m] = out.Size() - LodStart[l * 16 + m];
        }
    }
    // The whole leaf as two triangles. A leaf of fewer than 16 cells gets there before level 4:
    // the levels after it, up to LOD_MAX - 1, draw it too, so no leaf within 1.25 x far is a hole.
    for (u32 level = l; level < LOD_MAX; level++)
        for (u32 m = 0; m < 16; m++)
        {
            LodStart[level * 16 + m] = out.Size();
            LodCount[level * 16 + m] = 6;
        }
    // These six indices must directly follow the loop above, whose entries all start at the
    // current end of the array. Their winding matches that of the fans.
    for (u32 index : {0u, (W + 1) * P, P, (W + 1) * P, 0u, W * P})
        push(index);
}
