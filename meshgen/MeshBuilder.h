/*
 * SMeshBuilder: collects the geometry of one mesh part while a tree is
 * generated: tubes, end caps and two-sided leaf cards, each primitive with
 * vertices of its own; welding merges coincident vertices, normals and tangents
 * are summed over vertices that share a position, and AppendToMesh hands the
 * result to a GMesh part. Indices point into the builder's own vertices.
 *
 * Primitives are wound so that (p1 - p0) x (p2 - p0) points to their back (the
 * front faces are the clockwise ones); computed normals point to the front.
 * Two vertices share a position when their squared distance is below 1e-8;
 * two triangles are back to back when one's plane is the other's negated
 * within 0.0001; a triangle whose corners do not survive Poly_Clean is
 * degenerate and takes part in neither test nor in any normal or tangent.
 * Welding and grouping find the vertices at a position, and the planes that
 * might be back to back with a triangle's, through hashes of grid cells, so
 * their cost grows with the vertex count and the pairs found, not its square.
 */
#pragma once
#include "render/GameMesh.h"

struct SMeshBuilder
{
    s32 Tag;                       // copied bit for bit into the last float of every new vertex
    u32 BaseVertex;                // vertex count when the current primitive started
    GArray<SMeshVertex> Vertices;  // the builder's vertices
    GArray<u32> Indices;           // triangle list into Vertices

    // -- defined in meshgen/MeshBuilder.cpp --
    SMeshBuilder();

    // A tube of xsub points per ring and ysub ring steps from start (centre, radius) to end.
    void AddTube(const Vec4& start, const Quat& q0, const Vec4& end, const Quat& q1, u32 xsub, u32 ysub);
    // A flat disc of xsub rim points closing a tube end.
    void AddEndCap(const Vec4& end, const Quat& q, u32 xsub);
    void AddQuad(const Vec3& c0, const Vec3& c1, const Vec3& c2, const Vec3& c3);
    // A card at p spanning ex along N x Y and ey along N, seen from both sides.
    void AddLeaf(const Vec3& p, const Vec3& N, const Vec3& Y, float ex, float ey);

    // Merges each vertex into the first earlier one at its position (and, with
    // checkTex, with its texture coordinates) unless their triangles are back to back.
    void Weld(bool checkTex);
    // Every index gets a vertex of its own.
    void Unweld();
    // Normals, tangents and tangent handedness from the triangles of each position group.
    void ComputeNormals();
    // Appends the geometry to mesh as part (a new part at the end when part is past the last).
    void AppendToMesh(GMesh& mesh, u32 part) const;

    // The corners of the triangle at start after Poly_Clean; true when three remain.
    bool GetTriangle(u32 start, GArray<Vec3>& out) const;
    // The start positions (multiples of 3) of the triangles that use vertex, in index
    // order, a triangle once per use.
    void FindIndexUses(u32 vertex, GArray<u32>& out) const;
    // Deletes vertex remove: indices that named it name keep, indices above it drop by one.
    void RemoveVertex(u32 keep, u32 remove);
    // For every vertex, the vertices (itself included, ascending) at its position
    // whose triangles are not back to back with its own.
    void BuildPositionGroups(GArray<GArray<u32>>& out) const;
    // The pairs (v, w) of vertices at one position, v = w included, counted up to just past
    // limit: what grouping has to look at, checked before it runs.
    u64 CountPositionPairs(u64 limit) const;

    // -- defined in meshgen/Noise.cpp --
    // Moves the vertices by lattice noise: push = (base, amount) of the displacement,
    // pushed along dir, or away from centre when dir is zero, fading out at ext.
    void ApplyNoise(const Vec3& centre, const Vec3& ext, const Vec2& push, const Vec3& dir, float nsScale);

private:
    void AddVertex(const Vec3& pos, float u, float v);
    void AddTriangle(u32 a, u32 b, u32 c);
};
