#include "meshgen/MeshBuilder.h"
#include "meshgen/CellHash.h"

#include <cmath>
#include <cstring>

static const float kSamePosition = 9.99999905e-9f;  // squared distance
static const float kSameTex = 9.99999944e-11f;      // squared texture-coordinate distance

SMeshBuilder::SMeshBuilder() : Tag(0), BaseVertex(0)
{
}

void SMeshBuilder::AddVertex(const Vec3& pos, float u, float v)
{
    SMeshVertex vertex;
    memset(&vertex, 0, sizeof(vertex));
    vertex.Pos = pos;
    vertex.Tex = {u, v};
    memcpy(&vertex.Tag, &Tag, sizeof(Tag));
    Vertices.Insert(Vertices.Size(), vertex);
}

void SMeshBuilder::AddTriangle(u32 a, u32 b, u32 c)
{
    Indices.Insert(Indices.Size(), a);
    Indices.Insert(Indices.Size(), b);
    Indices.Insert(Indices.Size(), c);
}

static Vec3 Transform(const Mat4& m, float x, float y)
{
    Vec4 p = Mat4_TransformVec4(m, {x, y, 0.0f, 1.0f});
    return {p.x, p.y, p.z};
}

void SMeshBuilder::AddTube(const Vec4& start, const Quat& q0, const Vec4& end, const Quat& q1, u32 xsub, u32 ysub)
{
    C_CHECK(xsub > 1 && ysub > 0);
    BaseVertex = Vertices.Size();
    Mat4 prev = Mat4_ComposeTRS({start.x, start.y, start.z}, {start.w, start.w, start.w}, q0);
    float vprev = 0.0f;
    float step = 2.0f * C_PI / (float)xsub;
    for (u32 k = 1; k <= ysub; k++)
    {
        float t = (float)k / (float)ysub;
        Vec4 ring = Vec4_Lerp(start, end, t);
        Mat4 m = Mat4_ComposeTRS({ring.x, ring.y, ring.z}, {ring.w, ring.w, ring.w}, Quat_Slerp(q0, q1, t));
        float a = 0.0f;
        for (u32 j = 0; j < xsub; j++)
        {
            float u = (float)j / (float)xsub, du = 1.0f / (float)xsub;
            float a2 = a + step;
            u32 b = Vertices.Size();
            AddVertex(Transform(prev, cosf(a), sinf(a)), u, vprev);
            AddVertex(Transform(prev, cosf(a2), sinf(a2)), u + du, vprev);
            AddVertex(Transform(m, cosf(a2), sinf(a2)), u + du, t);
            AddVertex(Transform(m, cosf(a), sinf(a)), u, t);
            AddTriangle(b, b + 2, b + 1);
            AddTriangle(b + 3, b + 2, b);
            a = a2;
        }
        prev = m;
        vprev = t;
    }
}

void SMeshBuilder::AddEndCap(const Vec4& end, const Quat& q, u32 xsub)
{
    C_CHECK(xsub > 1);
    u32 b = Vertices.Size();
    BaseVertex = b;
    Mat4 m = Mat4_ComposeTRS({end.x, end.y, end.z}, {end.w, end.w, end.w}, q);
    AddVertex(Transform(m, 0.0f, 0.0f), 0.5f, 1.0f);
    AddVertex(Transform(m, 1.0f, 0.0f), 1.0f, 0.0f);
    float step = 2.0f * C_PI / (float)xsub;
    float a = 0.0f;
    for (u32 i = 1; i < xsub; i++)
    {
        a += step;
        AddVertex(Transform(m, cosf(a), sinf(a)), (float)(i - 1) / (float)xsub, 0.0f);
        AddTriangle(b + i, b, b + i + 1);
    }
    AddTriangle(b, b + 1, b + xsub);
}

void SMeshBuilder::AddQuad(const Vec3& c0, const Vec3& c1, const Vec3& c2, const Vec3& c3)
{
    u32 b = Vertices.Size();
    BaseVertex = b;
    AddVertex(c0, 0.0f, 1.0f);
    AddVertex(c1, 1.0f, 1.0f);
    AddVertex(c2, 1.0f, 0.0f);
    AddVertex(c2, 1.0f, 0.0f);
    AddVertex(c3, 0.0f, 0.0f);
    AddVertex(c0, 0.0f, 1.0f);
    AddTriangle(b, b + 1, b + 2);
    AddTriangle(b + 3, b + 4, b + 5);
}

void SMeshBuilder::AddLeaf(const Vec3& p, const Vec3& N, const Vec3& Y, float ex, float ey)
{
    u32 first = Vertices.Size();
    Vec3 X = Vec3_Cross(N, Y);
    Vec3 k0 = (p - X * ex) + N * ey;
    Vec3 k1 = (p + X * ex) + N * ey;
    Vec3 k2 = (p + X * ex) - N * ey;
    Vec3 k3 = (p - X * ex) - N * ey;
    AddQuad(k0, k1, k2, k3);
    AddQuad(k1, k0, k3, k2);
    BaseVertex = first;
}

bool SMeshBuilder::GetTriangle(u32 start, GArray<Vec3>& out) const
{
    out.Resize(3);
    for (u32 k = 0; k < 3; k++)
        out[k] = Vertices[Indices[start + k]].Pos;
    return Poly_Clean(out);
}

void SMeshBuilder::FindIndexUses(u32 vertex, GArray<u32>& out) const
{
    C_CHECK(Indices.Size() % 3 == 0);
    out.Resize(0);
    const u32* index = Indices.data;
    for (u32 i = 0, n = Indices.Size(); i < n; i++)
        if (index[i] == vertex)
            out.Insert(out.Size(), i - i % 3);
}

void SMeshBuilder::RemoveVertex(u32 keep, u32 remove)
{
    G_ASSERT(keep < Vertices.Size() && remove < Vertices.Size() && keep != remove);
    // Vertices are plain floats: the tail moves down in one block.
    memmove(&Vertices.data[remove], &Vertices.data[remove + 1], sizeof(SMeshVertex) * (Vertices.Size() - remove - 1));
    Vertices.Resize(Vertices.Size() - 1);
    u32 target = keep < remove ? keep : keep - 1;  // keep's number once remove is gone
    u32* index = Indices.data;
    for (u32 i = 0, n = Indices.Size(); i < n; i++)
        index[i] = index[i] == remove ? target : index[i] - (index[i] > remove ? 1 : 0);
}

namespace
{

// What welding and grouping need to know of the builder's triangles.
struct STriangleInfo
{
    GArray<Vec4> Planes;     // per triangle: (normal, d) of its cleaned corners
    GArray<u8> Degenerate;   // per triangle: 1 when its corners do not survive Poly_Clean
    GArray<u32> UseStart;    // per vertex (and one more): first entry of its triangles in UseTri
    GArray<u32> UseTri;      // triangles of each vertex, in index order, once per use
    GArray<u32> NearStart;   // with near: per vertex (and one more), first entry in Near
    GArray<u32> Near;        // with near: per vertex, ascending, every vertex at its position, itself included

    // With near, also the vertices at each vertex's position (which welding does without).
    STriangleInfo(const SMeshBuilder& builder, bool near);

    bool BackToBack(u32 a, u32 b) const
    {
        if (Degenerate[a] || Degenerate[b])
            return false;
        return Vec4_NearlyEqual(Planes[a], -Planes[b]);
    }
};

bool SamePosition(const Vec3& a, const Vec3& b)
{
    Vec3 d = a - b;
    return Vec3_Dot(d, d) < kSamePosition;
}

const float kPositionTolerance = 1e-4f;  // per coordinate, the square root of kSamePosition
const float kTexTolerance = 1e-5f;       // per coordinate, the square root of kSameTex
const float kPlaneTolerance = 1e-4f;     // per component, as Vec4_NearlyEqual

// The position and then the texture coordinates, as the coordinates of a cell hash
// (a hash of three coordinates reads the position only).
void HashPoint(const SMeshVertex& v, float* out)
{
    out[0] = v.Pos.x;
    out[1] = v.Pos.y;
    out[2] = v.Pos.z;
    out[3] = v.Tex.x;
    out[4] = v.Tex.y;
}

SCellHash PointHash(bool tex, u32 expected)
{
    const float tolerance[] = {kPositionTolerance, kPositionTolerance, kPositionTolerance, kTexTolerance,
                               kTexTolerance};
    return SCellHash(tex ? 5 : 3, tolerance, expected);
}

STriangleInfo::STriangleInfo(const SMeshBuilder& builder, bool near)
{
    const GArray<u32>& Indices = builder.Indices;
    C_CHECK(Indices.Size() % 3 == 0);
    const GArray<SMeshVertex>& vertices = builder.Vertices;
    u32 vertexCount = vertices.Size(), triangles = Indices.Size() / 3;

    Planes.Resize(triangles);
    Degenerate.Resize(triangles);
    GArray<Vec3> corners;
    for (u32 t = 0; t < triangles; t++)
    {
        Plane plane = {{0.0f, 0.0f, 0.0f}, 0.0f};
        Degenerate[t] = !(builder.GetTriangle(3 * t, corners) && Poly_GetPlane(corners, plane));
        Planes[t] = {plane.n.x, plane.n.y, plane.n.z, plane.d};
    }

    UseStart.Resize(vertexCount + 1);
    for (u32 v = 0; v <= vertexCount; v++)
        UseStart[v] = 0;
    for (u32 i = 0; i < builder.Indices.Size(); i++)
        UseStart[builder.Indices[i] + 1]++;
    for (u32 v = 0; v < vertexCount; v++)
        UseStart[v + 1] += UseStart[v];
    UseTri.Resize(builder.Indices.Size());
    GArray<u32> fill;
    fill.Resize(vertexCount);
    for (u32 v = 0; v < vertexCount; v++)
        fill[v] = UseStart[v];
    for (u32 i = 0; i < builder.Indices.Size(); i++)
        UseTri[fill[builder.Indices[i]]++] = i / 3;

    if (!near)
        return;
    SCellHash hash = PointHash(false, vertexCount);
    float point[SCellHash::kMaxDims];
    for (u32 v = 0; v < vertexCount; v++)
    {
        HashPoint(vertices[v], point);
        hash.Add(point, v);
    }
    NearStart.Resize(vertexCount + 1);
    GArray<u32> proposed;
    for (u32 v = 0; v < vertexCount; v++)
    {
        NearStart[v] = Near.Size();
        HashPoint(vertices[v], point);
        hash.Near(point, proposed);
        for (u32 k = 0; k < proposed.Size(); k++)
            if (SamePosition(vertices[v].Pos, vertices[proposed[k]].Pos))
                Near.Insert(Near.Size(), proposed[k]);
    }
    NearStart[vertexCount] = Near.Size();
}

}  // namespace

namespace
{

// Sets of triangle planes, one per owner (a vertex), each plane once per owner, filed by
// plane so that a back-to-back test looks only at the few planes near one.
struct SPlaneSets
{
    const STriangleInfo& info;
    SCellHash planes;  // triangles by plane, filed under their owner

    explicit SPlaneSets(const STriangleInfo& info) : info(info), planes(4, Tolerances(), info.UseTri.Size()) {}

    static const float* Tolerances()
    {
        static const float tolerance[] = {kPlaneTolerance, kPlaneTolerance, kPlaneTolerance, kPlaneTolerance};
        return tolerance;
    }

    // Files the plane of triangle t under owner; false when it is degenerate or owner has that plane.
    bool Add(u32 owner, u32 t)
    {
        if (info.Degenerate[t])
            return false;
        const Vec4& plane = info.Planes[t];
        bool known = !planes.Probe(&plane.x, owner, [&](u32 other) {
            return memcmp(&info.Planes[other], &plane, sizeof(Vec4)) != 0;
        });
        return !known && planes.Add(&plane.x, t, owner);
    }

    // Files the triangles of vertex under owner.
    void AddUses(u32 owner, u32 vertex)
    {
        for (u32 u = info.UseStart[vertex]; u < info.UseStart[vertex + 1]; u++)
            Add(owner, info.UseTri[u]);
    }

    // Whether triangle t is back to back with one filed under owner.
    bool BackToBack(u32 owner, u32 t) const
    {
        if (info.Degenerate[t])
            return false;
        Vec4 flipped = -info.Planes[t];
        return !planes.Probe(&flipped.x, owner, [&](u32 other) { return !info.BackToBack(other, t); });
    }

    // Whether a triangle of vertex is back to back with one filed under owner.
    bool AnyBackToBack(u32 owner, u32 vertex) const
    {
        for (u32 u = info.UseStart[vertex]; u < info.UseStart[vertex + 1]; u++)
            if (BackToBack(owner, info.UseTri[u]))
                return true;
        return false;
    }
};

}  // namespace

void SMeshBuilder::Weld(bool checkTex)
{
    // Each vertex in turn merges into the first earlier survivor at its position (with
    // its texture coordinates) whose triangles, its own and those merged into it so
    // far, are not back to back with the vertex's; otherwise it survives. Then every
    // index names its survivor, renumbered in one pass.
    STriangleInfo info(*this, false);
    u32 vertexCount = Vertices.Size();
    GArray<u32> keep;
    keep.Resize(vertexCount);
    SCellHash survivors = PointHash(checkTex, vertexCount);
    SPlaneSets planes(info);  // under each survivor: its triangles and those merged into it
    float point[SCellHash::kMaxDims];
    GArray<u32> proposed;
    for (u32 j = 0; j < vertexCount; j++)
    {
        const SMeshVertex& v = Vertices[j];
        HashPoint(v, point);
        survivors.Near(point, proposed);
        keep[j] = j;
        for (u32 k = 0; k < proposed.Size() && keep[j] == j; k++)
        {
            u32 i = proposed[k];
            if (!SamePosition(Vertices[i].Pos, v.Pos))
                continue;
            if (checkTex)
            {
                Vec2 d = Vertices[i].Tex - v.Tex;
                if (d.x * d.x + d.y * d.y > kSameTex)
                    continue;
            }
            if (!planes.AnyBackToBack(i, j))
                keep[j] = i;
        }
        if (keep[j] == j)
            survivors.Add(point, j);
        planes.AddUses(keep[j], j);
    }

    GArray<u32> renumber;
    renumber.Resize(vertexCount);
    u32 kept = 0;
    for (u32 j = 0; j < vertexCount; j++)
    {
        if (keep[j] != j)
            continue;
        renumber[j] = kept;
        Vertices[kept++] = Vertices[j];
    }
    Vertices.Resize(kept);
    for (u32 i = 0; i < Indices.Size(); i++)
        Indices[i] = renumber[keep[Indices[i]]];
}

void SMeshBuilder::Unweld()
{
    GArray<SMeshVertex> flat;
    flat.Resize(Indices.Size());
    for (u32 i = 0; i < Indices.Size(); i++)
    {
        flat[i] = Vertices[Indices[i]];
        Indices[i] = i;
    }
    Vertices = flat;
}

// Groups from the triangle info: the vertices near v whose triangles are not back to back with v's.
static void CollectGroups(const STriangleInfo& info, u32 vertexCount, GArray<GArray<u32>>& out)
{
    // Each vertex's planes, and the triangles of its distinct planes (a welded vertex may
    // carry thousands of triangles in a handful of planes).
    SPlaneSets planes(info);
    GArray<u32> distinctStart, distinct;
    distinctStart.Resize(vertexCount + 1);
    for (u32 v = 0; v < vertexCount; v++)
    {
        distinctStart[v] = distinct.Size();
        for (u32 u = info.UseStart[v]; u < info.UseStart[v + 1]; u++)
            if (planes.Add(v, info.UseTri[u]))
                distinct.Insert(distinct.Size(), info.UseTri[u]);
    }
    distinctStart[vertexCount] = distinct.Size();

    out.Resize(vertexCount);
    for (u32 v = 0; v < vertexCount; v++)
    {
        GArray<u32>& group = out[v];
        group.Resize(0);
        for (u32 n = info.NearStart[v]; n < info.NearStart[v + 1]; n++)
        {
            u32 w = info.Near[n];
            bool apart = false;
            for (u32 d = distinctStart[w]; d < distinctStart[w + 1] && !apart; d++)
                apart = planes.BackToBack(v, distinct[d]);
            if (!apart)
                group.Insert(group.Size(), w);
        }
    }
}

u64 SMeshBuilder::CountPositionPairs(u64 limit) const
{
    SCellHash hash = PointHash(false, Vertices.Size());
    float point[SCellHash::kMaxDims];
    for (u32 v = 0; v < Vertices.Size(); v++)
    {
        HashPoint(Vertices[v], point);
        hash.Add(point, v);
    }
    u64 pairs = 0;
    for (u32 v = 0; v < Vertices.Size() && pairs <= limit; v++)
    {
        HashPoint(Vertices[v], point);
        hash.Probe(point, 0, [&](u32 w) {
            pairs += SamePosition(Vertices[v].Pos, Vertices[w].Pos) ? 1 : 0;
            return pairs <= limit;
        });
    }
    return pairs;
}

void SMeshBuilder::BuildPositionGroups(GArray<GArray<u32>>& out) const
{
    STriangleInfo info(*this, true);
    CollectGroups(info, Vertices.Size(), out);
}

void SMeshBuilder::ComputeNormals()
{
    STriangleInfo info(*this, true);
    GArray<GArray<u32>> groups;
    u32 vertexCount = Vertices.Size(), triangles = Indices.Size() / 3;
    CollectGroups(info, vertexCount, groups);

    GArray<Vec3> normals, tangents, bitangents;
    normals.Resize(vertexCount);
    tangents.Resize(vertexCount);
    bitangents.Resize(vertexCount);
    for (u32 v = 0; v < vertexCount; v++)
    {
        normals[v] = {0.0f, 0.0f, 0.0f};
        tangents[v] = {0.0f, 0.0f, 0.0f};
        bitangents[v] = {0.0f, 0.0f, 0.0f};
    }

    for (u32 t = 0; t < triangles; t++)
    {
        if (info.Degenerate[t])
            continue;
        const Vec4& plane = info.Planes[t];
        Vec3 n = {plane.x, plane.y, plane.z};
        for (u32 k = 0; k < 3; k++)
        {
            const GArray<u32>& group = groups[Indices[3 * t + k]];
            for (u32 g = 0; g < group.Size(); g++)
                normals[group[g]] += n;
        }
    }
    for (u32 v = 0; v < vertexCount; v++)
    {
        Vec3 sum = normals[v];
        float length = sum.Length();
        Vertices[v].Normal = length == 0.0f ? Vec3{0.0f, 0.0f, 0.0f}
                                            : Vec3{-(sum.x / length), -(sum.y / length), -(sum.z / length)};
    }

    for (u32 t = 0; t < triangles; t++)
    {
        if (info.Degenerate[t])
            continue;
        const SMeshVertex& v0 = Vertices[Indices[3 * t]];
        const SMeshVertex& v1 = Vertices[Indices[3 * t + 1]];
        const SMeshVertex& v2 = Vertices[Indices[3 * t + 2]];
        Vec3 e1 = v1.Pos - v0.Pos, e2 = v2.Pos - v0.Pos;
        float s1 = v1.Tex.x - v0.Tex.x, s2 = v2.Tex.x - v0.Tex.x;
        float t1 = v1.Tex.y - v0.Tex.y, t2 = v2.Tex.y - v0.Tex.y;
        float r = 1.0f / (s1 * t2 - s2 * t1);
        Vec3 sdir = (e1 * t2 - e2 * t1) * r;
        Vec3 tdir = (e2 * s1 - e1 * s2) * r;
        for (u32 k = 0; k < 3; k++)
        {
            const GArray<u32>& group = groups[Indices[3 * t + k]];
            for (u32 g = 0; g < group.Size(); g++)
                tangents[group[g]] += sdir;
        }
        for (u32 k = 0; k < 3; k++)
        {
            const GArray<u32>& group = groups[Indices[3 * t + k]];
            for (u32 g = 0; g < group.Size(); g++)
                bitangents[group[g]] += tdir;
        }
    }
    for (u32 v = 0; v < vertexCount; v++)
    {
        SMeshVertex& vertex = Vertices[v];
        const Vec3& n = vertex.Normal;
        const Vec3& t = tangents[v];
        Vec3 tangent = t - n * Vec3_Dot(n, t);
        tangent.Normalize();
        vertex.Tangent = tangent;
        vertex.TangentW = Vec3_Dot(Vec3_Cross(n, t), bitangents[v]) >= 0.0f ? -1.0f : 1.0f;
    }
}

void SMeshBuilder::AppendToMesh(GMesh& mesh, u32 part) const
{
    C_CHECK(Indices.Size() > 0 && Vertices.Size() > 0);
    if (part >= mesh.Parts.Size())
    {
        part = mesh.Parts.Size();
        mesh.Parts.Insert(part, GMeshPart());
    }
    GMeshPart& target = mesh.Parts[part];
    target.BaseVertex = mesh.Vertices.Size();
    target.VertexCount = Vertices.Size();
    target.IBOffset[0] = mesh.Indices.Size();
    target.TriangleCount[0] = Indices.Size() / 3;
    mesh.Vertices.Reserve(mesh.Vertices.Size() + Vertices.Size());
    for (u32 i = 0; i < Vertices.Size(); i++)
        mesh.Vertices.Insert(mesh.Vertices.Size(), Vertices[i]);
    mesh.Indices.Reserve(mesh.Indices.Size() + Indices.Size());
    for (u32 i = 0; i < Indices.Size(); i++)
        mesh.Indices.Insert(mesh.Indices.Size(), Indices[i]);
    mesh.RebuildPartPoints();
}
