#include "meshgen/MeshBuilder.h"

#include <cmath>
#include <cstdlib>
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
    GArray<u32> NearStart;   // per vertex (and one more): first entry in Near
    GArray<u32> Near;        // per vertex, ascending: every vertex at its position, itself included

    explicit STriangleInfo(const SMeshBuilder& builder);

    bool BackToBack(u32 a, u32 b) const
    {
        if (Degenerate[a] || Degenerate[b])
            return false;
        return Vec4_NearlyEqual(Planes[a], -Planes[b]);
    }

    // Whether some triangle of vertex a is back to back with some triangle of vertex b.
    bool AnyBackToBack(u32 a, u32 b) const
    {
        for (u32 i = UseStart[a]; i < UseStart[a + 1]; i++)
            for (u32 j = UseStart[b]; j < UseStart[b + 1]; j++)
                if (BackToBack(UseTri[i], UseTri[j]))
                    return true;
        return false;
    }

    // The same for two lists of triangle starts.
    bool AnyBackToBack(const GArray<u32>& a, const GArray<u32>& b) const
    {
        for (u32 i = 0; i < a.Size(); i++)
            for (u32 j = 0; j < b.Size(); j++)
                if (BackToBack(a[i] / 3, b[j] / 3))
                    return true;
        return false;
    }
};

bool SamePosition(const Vec3& a, const Vec3& b)
{
    Vec3 d = a - b;
    return Vec3_Dot(d, d) < kSamePosition;
}

// Vertex order along x (NaN last), for finding vertices at one position.
struct SAxisKey
{
    float X;    // the vertex's x
    u32 Vertex; // its index
};

int CompareAxisKeys(const void* pa, const void* pb)
{
    const SAxisKey& a = *(const SAxisKey*)pa;
    const SAxisKey& b = *(const SAxisKey*)pb;
    bool nanA = std::isnan(a.X), nanB = std::isnan(b.X);
    if (nanA != nanB)
        return nanA ? 1 : -1;
    if (!nanA && a.X != b.X)
        return a.X < b.X ? -1 : 1;
    return a.Vertex < b.Vertex ? -1 : (a.Vertex > b.Vertex ? 1 : 0);
}

int CompareVertices(const void* pa, const void* pb)
{
    u32 a = *(const u32*)pa, b = *(const u32*)pb;
    return a < b ? -1 : (a > b ? 1 : 0);
}

STriangleInfo::STriangleInfo(const SMeshBuilder& builder)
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

    GArray<SAxisKey> keys;
    keys.Resize(vertexCount);
    for (u32 v = 0; v < vertexCount; v++)
        keys[v] = {vertices[v].Pos.x, v};
    if (vertexCount)
        qsort(keys.data, vertexCount, sizeof(SAxisKey), CompareAxisKeys);
    NearStart.Resize(vertexCount + 1);
    GArray<u32> rankOf;
    rankOf.Resize(vertexCount);
    for (u32 r = 0; r < vertexCount; r++)
        rankOf[keys[r].Vertex] = r;
    for (u32 v = 0; v < vertexCount; v++)
    {
        NearStart[v] = Near.Size();
        u32 first = Near.Size();
        const Vec3& p = vertices[v].Pos;
        u32 rank = rankOf[v];
        // Along the sorted x, |dx| only grows: stop where dx alone is too far.
        for (u32 r = rank; r-- > 0;)
        {
            float dx = p.x - keys[r].X;
            if (!(dx * dx < kSamePosition))
                break;
            if (SamePosition(p, vertices[keys[r].Vertex].Pos))
                Near.Insert(Near.Size(), keys[r].Vertex);
        }
        for (u32 r = rank; r < vertexCount; r++)
        {
            float dx = keys[r].X - p.x;
            if (!(dx * dx < kSamePosition))
                break;
            if (SamePosition(p, vertices[keys[r].Vertex].Pos))
                Near.Insert(Near.Size(), keys[r].Vertex);
        }
        if (Near.Size() > first)
            qsort(&Near[first], Near.Size() - first, sizeof(u32), CompareVertices);
    }
    NearStart[vertexCount] = Near.Size();
}

}  // namespace

void SMeshBuilder::Weld(bool checkTex)
{
    STriangleInfo info(*this);
    u32 vertexCount = Vertices.Size();
    // keep[v]: the vertex v merges into (itself while it survives).
    GArray<u32> keep;
    keep.Resize(vertexCount);
    for (u32 v = 0; v < vertexCount; v++)
        keep[v] = v;

    // The triangles of a survivor and of everything merged into it so far, and of a candidate.
    GArray<u32> survivorUses, uses;
    for (u32 i = 0; i < vertexCount; i++)
    {
        if (keep[i] != i)
            continue;
        bool usesFound = false;
        for (u32 n = info.NearStart[i]; n < info.NearStart[i + 1]; n++)
        {
            u32 j = info.Near[n];
            if (j <= i || keep[j] != j)
                continue;
            if (checkTex)
            {
                Vec2 d = Vertices[i].Tex - Vertices[j].Tex;
                if (d.x * d.x + d.y * d.y > kSameTex)
                    continue;
            }
            if (!usesFound)
            {
                FindIndexUses(i, survivorUses);
                usesFound = true;
            }
            FindIndexUses(j, uses);
            if (info.AnyBackToBack(survivorUses, uses))
                continue;
            keep[j] = i;
            for (u32 k = 0; k < uses.Size(); k++)
                survivorUses.Insert(survivorUses.Size(), uses[k]);
        }
    }

    // From the last vertex down, so that every removal leaves the vertices below it, and with
    // them every survivor still to be named, at their numbers.
    for (u32 j = vertexCount; j-- > 0;)
        if (keep[j] != j)
            RemoveVertex(keep[j], j);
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
    out.Resize(vertexCount);
    for (u32 v = 0; v < vertexCount; v++)
    {
        GArray<u32>& group = out[v];
        group.Resize(0);
        for (u32 n = info.NearStart[v]; n < info.NearStart[v + 1]; n++)
            if (!info.AnyBackToBack(v, info.Near[n]))
                group.Insert(group.Size(), info.Near[n]);
    }
}

void SMeshBuilder::BuildPositionGroups(GArray<GArray<u32>>& out) const
{
    STriangleInfo info(*this);
    CollectGroups(info, Vertices.Size(), out);
}

void SMeshBuilder::ComputeNormals()
{
    STriangleInfo info(*this);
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
