#include "render/MeshLOD.h"

#include <cfloat>

bool MeshLOD_CheckRuns(const GArray<SLodRun>& runs, const GArray<u32>& indices, u32 vertexCount)
{
    u64 at = 0;
    for (u32 p = 0; p < runs.Size(); p++)
    {
        const SLodRun& run = runs[p];
        if ((u64)run.BaseVertex + run.VertexCount > vertexCount)
            return false;
        for (u32 q = 0; q < p; q++)
        {
            const SLodRun& other = runs[q];
            bool disjoint = run.BaseVertex + run.VertexCount <= other.BaseVertex ||
                            other.BaseVertex + other.VertexCount <= run.BaseVertex;
            if (run.VertexCount && other.VertexCount && !disjoint)
                return false;
        }
        if (run.TriangleCount == 0)
            continue;
        u64 end = at + 3 * (u64)run.TriangleCount;
        if (run.IBOffset != at || end > indices.Size())
            return false;
        for (u64 i = at; i < end; i++)
            if (indices[(u32)i] >= run.VertexCount)
                return false;
        at = end;
    }
    return at == indices.Size();
}

namespace
{

// One edge in the queue: from corner Corner of triangle Tri to the next corner.
struct SLodEdge
{
    float Length;  // weighted length
    u32 Tri;       // triangle, in list order
    u32 Corner;    // 0..2
    u32 Version;   // the triangle's version when the edge was queued
};

// Edge order of the search: shorter first, then earlier in the list.
bool EdgeBefore(const SLodEdge& a, const SLodEdge& b)
{
    if (a.Length != b.Length)
        return a.Length < b.Length;
    if (a.Tri != b.Tri)
        return a.Tri < b.Tri;
    return a.Corner < b.Corner;
}

// Binary min-heap of edges.
struct SLodQueue
{
    GArray<SLodEdge> Heap;  // heap order under EdgeBefore

    void Push(const SLodEdge& edge)
    {
        Heap.Insert(Heap.Size(), edge);
        u32 at = Heap.Size() - 1;
        while (at > 0)
        {
            u32 up = (at - 1) / 2;
            if (!EdgeBefore(Heap[at], Heap[up]))
                break;
            Swap(at, up);
            at = up;
        }
    }

    void Pop()
    {
        u32 last = Heap.Size() - 1;
        Swap(0, last);
        Heap.RemoveRange(last, last);
        u32 at = 0;
        for (;;)
        {
            u32 best = at, left = 2 * at + 1, right = left + 1;
            if (left < Heap.Size() && EdgeBefore(Heap[left], Heap[best]))
                best = left;
            if (right < Heap.Size() && EdgeBefore(Heap[right], Heap[best]))
                best = right;
            if (best == at)
                break;
            Swap(at, best);
            at = best;
        }
    }

    void Swap(u32 a, u32 b)
    {
        SLodEdge saved = Heap[a];
        Heap[a] = Heap[b];
        Heap[b] = saved;
    }
};

// The list being simplified, as triangles in list order with absolute corners.
struct SLodMesh
{
    const GArray<Vec3>& Positions;
    GArray<u32> Corners;       // three absolute vertex indices per triangle
    GArray<u32> TriPart;       // part of each triangle
    GArray<float> PartWeight;  // weight of each part
    GArray<u8> Alive;          // 0 once a triangle is removed
    GArray<u32> Version;       // bumped whenever a triangle's corners change
    GArray<s32> UseHead;       // per vertex: first entry of its use list, -1 for none
    GArray<u32> UseTri;        // use entry: a triangle that held the vertex when the entry was made
    GArray<s32> UseNext;       // use entry: the next entry of the same vertex, -1 at the end
    SLodQueue Queue;           // candidate edges; stale ones are skipped when they surface
    u32 Live;                  // triangles not removed
    u32 FirstLive;             // no triangle before it is alive

    explicit SLodMesh(const GArray<Vec3>& positions) : Positions(positions), Live(0), FirstLive(0) {}

    void AddUse(u32 vertex, u32 tri)
    {
        UseTri.Insert(UseTri.Size(), tri);
        UseNext.Insert(UseNext.Size(), UseHead[vertex]);
        UseHead[vertex] = (s32)UseTri.Size() - 1;
    }

    void QueueEdges(u32 tri)
    {
        for (u32 k = 0; k < 3; k++)
        {
            const Vec3& from = Positions[Corners[3 * tri + k]];
            const Vec3& to = Positions[Corners[3 * tri + (k + 1) % 3]];
            float length = (to - from).Length() / PartWeight[TriPart[tri]];
            // The search starts at the largest float and takes only strictly shorter edges.
            if (length < FLT_MAX)
                Queue.Push({length, tri, k, Version[tri]});
        }
    }

    // The winning edge: the shortest queued one, or the list's first edge when none is shorter than FLT_MAX.
    void FindShortest(u32& tri, u32& corner)
    {
        while (Queue.Heap.Size())
        {
            SLodEdge top = Queue.Heap[0];
            Queue.Pop();
            if (Alive[top.Tri] && Version[top.Tri] == top.Version)
            {
                tri = top.Tri;
                corner = top.Corner;
                return;
            }
        }
        while (!Alive[FirstLive])
            FirstLive++;
        tri = FirstLive;
        corner = 0;
    }

    // Every position holding gone takes stays; a triangle that would then hold stays twice goes.
    void Collapse(u32 gone, u32 stays)
    {
        for (s32 e = UseHead[gone]; e >= 0; e = UseNext[e])
        {
            u32 tri = UseTri[e];
            if (!Alive[tri])
                continue;
            u32* c = &Corners[3 * tri];
            bool changed = false;
            for (u32 k = 0; k < 3 && Alive[tri]; k++)
            {
                if (c[k] != gone)
                    continue;
                if (c[(k + 1) % 3] == stays || c[(k + 2) % 3] == stays)
                {
                    Alive[tri] = 0;
                    Live--;
                }
                else
                {
                    c[k] = stays;
                    changed = true;
                }
            }
            if (Alive[tri] && changed)
            {
                Version[tri]++;
                QueueEdges(tri);
                AddUse(stays, tri);
            }
        }
        if (gone != stays)
            UseHead[gone] = -1;
    }
};

}  // namespace

void MeshLOD_Simplify(const GArray<Vec3>& positions, const GArray<u32>& indices, GArray<SLodRun>& runs,
                      float ratio, GArray<u32>& out)
{
    G_ASSERT(MeshLOD_CheckRuns(runs, indices, positions.Size()));
    u32 target = (u32)((float)indices.Size() * ratio);
    out = indices;
    if (indices.Size() < MESH_LOD_MIN_INDICES)
        return;

    SLodMesh mesh(positions);
    u32 triangles = indices.Size() / 3;
    mesh.Corners.Resize(indices.Size());
    mesh.TriPart.Resize(triangles);
    mesh.Alive.Resize(triangles);
    mesh.Version.Resize(triangles);
    mesh.UseHead.Resize(positions.Size());
    mesh.PartWeight.Resize(runs.Size());
    for (u32 v = 0; v < positions.Size(); v++)
        mesh.UseHead[v] = -1;
    for (u32 p = 0; p < runs.Size(); p++)
    {
        const SLodRun& run = runs[p];
        mesh.PartWeight[p] = run.Weight;
        for (u32 t = run.IBOffset / 3; t < run.IBOffset / 3 + run.TriangleCount; t++)
        {
            mesh.TriPart[t] = p;
            for (u32 k = 0; k < 3; k++)
                mesh.Corners[3 * t + k] = indices[3 * t + k] + run.BaseVertex;
        }
    }
    for (u32 t = 0; t < triangles; t++)
    {
        mesh.Alive[t] = 1;
        mesh.Version[t] = 0;
        for (u32 k = 0; k < 3; k++)
            mesh.AddUse(mesh.Corners[3 * t + k], t);
        mesh.QueueEdges(t);
    }
    mesh.Live = triangles;

    while (3 * mesh.Live > target)
    {
        u32 tri, corner;
        mesh.FindShortest(tri, corner);
        u32 stays = mesh.Corners[3 * tri + corner];
        u32 gone = mesh.Corners[3 * tri + (corner + 1) % 3];
        mesh.Collapse(gone, stays);
    }

    // Triangles keep their order and their part, so each part's run stays contiguous.
    out.Resize(0);
    for (u32 p = 0; p < runs.Size(); p++)
    {
        SLodRun& run = runs[p];
        u32 first = run.IBOffset / 3, count = run.TriangleCount;
        run.IBOffset = out.Size();
        run.TriangleCount = 0;
        for (u32 t = first; t < first + count; t++)
        {
            if (!mesh.Alive[t])
                continue;
            for (u32 k = 0; k < 3; k++)
                out.Insert(out.Size(), mesh.Corners[3 * t + k] - run.BaseVertex);
            run.TriangleCount++;
        }
    }
}
