/*
 * Mesh simplification for the levels of detail, as pure functions over vertex
 * positions, a level-0 index list and the parts' runs; no GL here.
 *
 * A level is made from the level-0 list by collapsing, again and again, the
 * shortest edge (length divided by its part's weight; on equal lengths the
 * edge found first in list order) until no more than ratio of the indices
 * remain. Collapsing an edge moves its second vertex onto its first and drops
 * every triangle that then holds the first vertex twice. Lists of fewer than
 * 100 indices stay whole. The runs must pass MeshLOD_CheckRuns.
 */
#pragma once
#include "core/GMath.h"
#include "core/GTemplate.h"

#define MESH_LOD_MIN_INDICES 100  // smaller meshes are not simplified

// One part's share of the vertex array and of one level's index list.
struct SLodRun
{
    u32 BaseVertex;     // first vertex of the part
    u32 VertexCount;    // vertices of the part
    u32 IBOffset;       // first index of the part's run
    u32 TriangleCount;  // triangles of the part's run
    float Weight;       // edge lengths are divided by it
};

// True when the runs, in order, tile the index list exactly (runs without
// triangles may stand anywhere), every index of a run names one of its part's
// vertices, and the parts' vertex ranges lie inside vertexCount without overlapping.
bool MeshLOD_CheckRuns(const GArray<SLodRun>& runs, const GArray<u32>& indices, u32 vertexCount);

// out = the level of ratio made from indices (relative, level 0); runs come in
// with the level-0 runs and leave with that level's runs.
void MeshLOD_Simplify(const GArray<Vec3>& positions, const GArray<u32>& indices, GArray<SLodRun>& runs,
                      float ratio, GArray<u32>& out);
