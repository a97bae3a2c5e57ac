/*
 * Animated-mesh files ("KVAM", big-endian): vertices with skin records, one
 * index list, named part ranges and a skeleton, parsed from memory into a
 * mesh's CPU arrays and a part-range table; nothing here touches GL.
 *
 * Every count is checked against the bytes that remain before anything is
 * sized; at most MESH_MAX_BONES bones; part ranges must lie inside the vertex
 * and index arrays, every index of a part must name one of the part's
 * vertices, every skin index one of the bones, and every bone's parent an
 * earlier bone. A wrong magic or a count of 0 is a plain failure; anything
 * else that is wrong marks the file damaged.
 */
#pragma once
#include "render/GameMesh.h"

// One named part range of an animated-mesh file.
struct SMeshPartRange
{
    u32 BaseVertex;     // first vertex of the part
    u32 FirstIndex;     // position of the part's first index (its IBOffset[0])
    u32 VertexCount;    // vertices of the part
    u32 TriangleCount;  // triangles of the part (its TriangleCount[0])
};

// Outcome of Mesh_ParseAnimatedFile.
enum EMeshFileStatus
{
    MESHFILE_OK,
    MESHFILE_BAD_MAGIC,       // the first four bytes are not "KVAM"
    MESHFILE_ZERO_COUNT,      // a vertex, index, part or bone count of 0
    MESHFILE_TRUNCATED,       // the file ends before what its counts announce
    MESHFILE_TOO_MANY_BONES,  // more bones than a draw can skin
    MESHFILE_BAD_PART,        // a part range outside the arrays, or an index outside its part
    MESHFILE_BAD_SKIN,        // a skin index at or past the bone count
    MESHFILE_BAD_PARENT,      // a parent name that names no earlier bone
};

// Fills mesh's vertices, skin, indices and bones and the part table (emptied first) from bytes.
EMeshFileStatus Mesh_ParseAnimatedFile(GArray<u8>& bytes, GMap<GString, SMeshPartRange>& parts, GMesh& mesh);
// The start of the damaged-file message for a status.
const char* Mesh_FileStatusText(EMeshFileStatus status);
