/*
 * What the mesh storage does with a mesh once its files are read, without GL:
 * the part-run check that BuildBuffers makes first, the three levels of
 * detail, the bounds and the skinning matrices of the bind pose.
 */
#pragma once
#include "tests/fuzz/FuzzHarness.h"
#include "core/Matrix.h"
#include "render/GameMesh.h"
#include "render/MeshLOD.h"

#define FUZZ_LOD_MAX_INDICES 6000  // the simplifier is quadratic: larger lists only get the check

inline void Fuzz_BuildLevels(GMesh& mesh)
{
    Mesh_CheckPartRuns(mesh, mesh.Name);
    AABB box;
    mesh.GetBounds(box);
    if (mesh.Bones.Size() > 0)
    {
        Mat4 matrices[MESH_MAX_BONES];
        Quat pose[MESH_MAX_BONES];
        for (u32 i = 0; i < MESH_MAX_BONES; i++)
            pose[i] = {0, 0, 0, 1};
        G_ASSERT(mesh.Bones.Size() <= MESH_MAX_BONES);
        mesh.Bones[0].ComputeSkinMatrices(matrices, Mat4_Identity(), pose);
    }
    if (mesh.Indices.Size() > FUZZ_LOD_MAX_INDICES)
        return;
    GArray<Vec3> positions;
    positions.Resize(mesh.Vertices.Size());
    for (u32 i = 0; i < mesh.Vertices.Size(); i++)
        positions[i] = mesh.Vertices[i].Pos;
    static const float kRatios[] = {0.8f, 0.6f, 0.4f};
    for (float ratio : kRatios)
    {
        GArray<SLodRun> runs;
        runs.Resize(mesh.Parts.Size());
        for (u32 p = 0; p < mesh.Parts.Size(); p++)
        {
            const GMeshPart& part = mesh.Parts[p];
            runs[p] = {part.BaseVertex, part.VertexCount, part.IBOffset[0], part.TriangleCount[0], part.LODWeight};
        }
        GArray<u32> level;
        MeshLOD_Simplify(positions, mesh.Indices, runs, ratio, level);
        G_ASSERT(MeshLOD_CheckRuns(runs, level, mesh.Vertices.Size()));
    }
}
