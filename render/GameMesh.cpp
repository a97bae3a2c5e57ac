/*
 * Keeps a mesh's geometry in memory, answers box and ray queries from it, and derives the GL
 * buffers and coarser index lists. Queries read only the arrays, never the buffers, and the boxes
 * come from each part's own Points, which RebuildPartPoints must refresh after vertices move.
 * BuildBuffers checks the part runs, uploads the full-detail data and calls BuildLOD for each
 * coarser level, which also writes that level's offsets and counts into the parts. Copying a mesh
 * ends in the same build, so two meshes never share buffer names, while copied parts share
 * textures by reference count.
 */
#include "render/GameMesh.h"
#include "render/MeshLOD.h"
#include "render/Texture.h"

#include <GL/glew.h>
#include <cfloat>
#include <cstring>

// Share of the level-0 indices kept by levels 1, 2 and 3.
static const float kLodRatios[MESH_LOD_COUNT - 1] = {0.8f, 0.6f, 0.4f};

// ---- parts ----

GMeshPart::GMeshPart() : BaseVertex(0), VertexCount(0), LODWeight(1.0f)
{
    for (u32 lod = 0; lod < MESH_LOD_COUNT; lod++)
    {
        IBOffset[lod] = 0;
        TriangleCount[lod] = 0;
    }
}

// Delegating to the default constructor first gives the assignment an initialised part whose
// texture list is empty, so there is nothing to release.
GMeshPart::GMeshPart(const GMeshPart& other) : GMeshPart()
{
    *this = other;
}

GMeshPart::~GMeshPart()
{
    ReleaseTextures();
}

// The old references are dropped while the old slots still exist, and new ones are taken once the
// slots are copied. A texture used by both parts survives the release because other still holds
// its own reference. Without the self-assignment test the part would empty its own texture list
// before copying it.
GMeshPart& GMeshPart::operator=(const GMeshPart& other)
{
    if (this == &other)
        return *this;
    ReleaseTextures();
    PS = other.PS;
    VS = other.VS;
    BaseVertex = other.BaseVertex;
    VertexCount = other.VertexCount;
    for (u32 lod = 0; lod < MESH_LOD_COUNT; lod++)
    {
        IBOffset[lod] = other.IBOffset[lod];
        TriangleCount[lod] = other.TriangleCount[lod];
    }
    LODWeight = other.LODWeight;
    Textures = other.Textures;
    Lines = other.Lines;
    Points = other.Points;
    AddTextureRefs();
    return *this;
}

void GMeshPart::AddTextureRefs()
{
    for (u32 i = 0; i < Textures.Size(); i++)
        if (Textures[i].Owns)
            Tex_AddRef(Textures[i].Texture);
}

void GMeshPart::ReleaseTextures()
{
    for (u32 i = 0; i < Textures.Size(); i++)
        if (Textures[i].Owns)
            Tex_Release(Textures[i].Texture);
    Textures.Resize(0);
}

void GMeshPart::AddTexture(const char* name, u32 texture, u32 owns)
{
    G_ASSERT((owns != 0) == (texture != 0));
    GTextureSlot slot;
    // strncpy writes no terminator when the name fills the space, hence the explicit one after it.
    strncpy(slot.Name, name, sizeof(slot.Name) - 1);
    slot.Name[sizeof(slot.Name) - 1] = 0;
    slot.Texture = texture;
    slot.Owns = owns;
    Textures.Insert(Textures.Size(), slot);
}

// The points themselves, without a matrix: what the identity transform gives, at a
// fraction of the cost (every tree of a level asks for it when it is made).
bool GMeshPart::GetBounds(AABB& out) const
{
    if (Points.Size() == 0)
        return false;
    out = {Points[0], Points[0]};
    for (u32 i = 1; i < Points.Size(); i++)
        AABB_AddPoint(out, Points[i]);
    return true;
}

bool GMeshPart::GetTransformedBounds(const Mat4& m, AABB& out) const
{
    if (Points.Size() == 0)
        return false;
    // Every point is transformed, not the corners of the stored box, so the result stays tight
    // under rotation. The resulting w is dropped without a divide, so m should be affine.
    for (u32 i = 0; i < Points.Size(); i++)
    {
        const Vec3& p = Points[i];
        Vec4 q = Mat4_TransformVec4(m, {p.x, p.y, p.z, 1.0f});
        Vec3 point = {q.x, q.y, q.z};
        if (i == 0)
            out = {point, point};
        else
            AABB_AddPoint(out, point);
    }
    return true;
}

// ---- bones ----

GMeshBone::GMeshBone()
    : Parent(nullptr), NextSibling(nullptr), FirstChild(nullptr), Index(0),
      Local(Mat4_Identity()), Bind(Mat4_Identity()), InvBind(Mat4_Identity())
{
}

// Local is chosen so that the parent's Bind times Local gives Bind again: with a parent moved by 5
// and this bone by 7 along one axis, Local moves by 2. Parents must therefore be processed before
// their children.
void GMeshBone::ComputeBindPose()
{
    Local = Parent ? Mat4_Multiply(Parent->InvBind, Bind) : Bind;
    Mat4_Inverse(Bind, InvBind);
}

void GMeshBone::ComputeSkinMatrices(Mat4* out, const Mat4& parentMatrix, const Quat* pose) const
{
    G_ASSERT(Index < MESH_MAX_BONES);
    Mat4 rotation = Mat4_FromQuat(pose[Index]);
    Mat4 animated = Mat4_Multiply(parentMatrix, Mat4_Multiply(Local, rotation));
    // InvBind takes a vertex from model space into the bone's space and animated takes it back out
    // posed. With identity rotations and an identity matrix above the root, animated equals Bind
    // and the result is the identity, leaving the mesh in its bind pose.
    out[Index] = Mat4_Multiply(animated, InvBind);
    if (NextSibling)
        NextSibling->ComputeSkinMatrices(out, parentMatrix, pose);
    if (FirstChild)
        FirstChild->ComputeSkinMatrices(out, animated, pose);
}

// ---- mesh ----

GMesh::GMesh() : Animated(0)
{
    for (u32 i = 0; i < MESH_BUFFER_COUNT; i++)
        Buffers[i] = 0;
}

GMesh::~GMesh()
{
    Clear();
    Parts.Free();
    Vertices.Free();
    Indices.Free();
    Skin.Free();
    Bones.Free();
}

void GMesh::Clear()
{
    Parts.Resize(0);
    Vertices.Resize(0);
    Indices.Resize(0);
    Skin.Resize(0);
    Bones.Resize(0);
    DeleteBuffers();
    Name = "";
    Animated = 0;
}

void GMesh::DeleteBuffers()
{
    for (u32 i = 0; i < MESH_BUFFER_COUNT; i++)
        if (Buffers[i])
        {
            glDeleteBuffers(1, &Buffers[i]);
            // Zero marks the buffer as gone, so a later Clear or the destructor does not delete
            // the same name again.
            Buffers[i] = 0;
        }
}

// The copied link, moved from src's bone array to the same place in bones.
static GMeshBone* RelinkBone(GMeshBone* link, const GArray<GMeshBone>& src, GArray<GMeshBone>& bones)
{
    if (!link)
        return nullptr;
    // Turns the pointer into an index: a link to the third bone of src gives 2 and becomes the
    // address of bones[2]. src must still own the array the link points into.
    uintptr_t at = ((uintptr_t)link - (uintptr_t)src.data) / sizeof(GMeshBone);
    G_ASSERT(at < bones.Size());
    return &bones[(u32)at];
}

GMesh& GMesh::operator=(const GMesh& src)
{
    if (this == &src)
        return *this;
    Name = src.Name;
    Parts = src.Parts;
    Vertices = src.Vertices;
    Indices = src.Indices;
    Skin = src.Skin;
    Bones = src.Bones;
    Animated = src.Animated;
    // After the array copy the links still point at the bones of src and would dangle once src is
    // cleared or destroyed.
    for (u32 i = 0; i < Bones.Size(); i++)
    {
        GMeshBone& bone = Bones[i];
        bone.Parent = RelinkBone(bone.Parent, src.Bones, Bones);
        bone.NextSibling = RelinkBone(bone.NextSibling, src.Bones, Bones);
        bone.FirstChild = RelinkBone(bone.FirstChild, src.Bones, Bones);
    }
    BuildBuffers();
    return *this;
}

void GMesh::RebuildPartPoints()
{
    for (u32 p = 0; p < Parts.Size(); p++)
    {
        GMeshPart& part = Parts[p];
        part.Points.Resize(part.VertexCount);
        for (u32 i = 0; i < part.VertexCount; i++)
            part.Points[i] = Vertices[part.BaseVertex + i].Pos;
    }
}

// The union of the parts' boxes, each under m, or as stored without m.
static bool UnionOfParts(const GMesh& mesh, const Mat4* m, AABB& out)
{
    bool any = false;
    AABB total;
    for (u32 p = 0; p < mesh.Parts.Size(); p++)
    {
        AABB box;
        if (!(m ? mesh.Parts[p].GetTransformedBounds(*m, box) : mesh.Parts[p].GetBounds(box)))
            continue;
        // total has no value until the first part with points seeds it. Later boxes are joined by
        // adding their two extreme corners, which is enough for axis-aligned boxes.
        if (!any)
            total = box;
        AABB_AddPoint(total, box.min);
        AABB_AddPoint(total, box.max);
        any = true;
    }
    if (any)
        out = total;
    return any;
}

bool GMesh::GetBounds(AABB& out) const
{
    return UnionOfParts(*this, nullptr, out);
}

bool GMesh::GetTransformedBounds(const Mat4& m, AABB& out) const
{
    return UnionOfParts(*this, &m, out);
}

float GMesh::RayIntersect(const Ray& worldRay, const Mat4& world) const
{
    Ray ray = worldRay;
    // Moving the ray into mesh space once avoids transforming every vertex. Hits are compared by t
    // along this local ray.
    Ray_ToLocal(ray, world);
    float best = FLT_MAX;
    for (u32 p = 0; p < Parts.Size(); p++)
    {
        const GMeshPart& part = Parts[p];
        // A part with offset 30 and 4 triangles covers indices 30 to 41, so end is 42. The indices
        // are relative to the part, hence BaseVertex in each lookup.
        u32 end = part.IBOffset[0] + 3 * part.TriangleCount[0];
        for (u32 i = part.IBOffset[0]; i < end; i += 3)
        {
            const Vec3& a = Vertices[part.BaseVertex + Indices[i]].Pos;
            const Vec3& b = Vertices[part.BaseVertex + Indices[i + 1]].Pos;
            const Vec3& c = Vertices[part.BaseVertex + Indices[i + 2]].Pos;
            float t;
            if (Ray_Triangle(a, b, c, ray, &t) && t >= 0.0f && t < best)
                best = t;
        }
    }
    if (best == FLT_MAX)
        return -1.0f;
    // The distance is measured in world space because world may scale: 3 units inside the mesh are
    // 6 in a world scaled by 2.
    Vec3 hit = ray.origin + ray.dir * best;
    Vec4 w = Mat4_TransformVec4(world, {hit.x, hit.y, hit.z, 1.0f});
    return (Vec3{w.x, w.y, w.z} - worldRay.origin).Length();
}

// ---- levels of detail and buffers ----

// The parts' level-0 runs as the simplifier takes them.
static void CollectRuns(const GMesh& mesh, GArray<SLodRun>& runs)
{
    // Run p belongs to part p; BuildLOD relies on this order when it writes the results back.
    runs.Resize(mesh.Parts.Size());
    for (u32 p = 0; p < mesh.Parts.Size(); p++)
    {
        const GMeshPart& part = mesh.Parts[p];
        runs[p] = {part.BaseVertex, part.VertexCount, part.IBOffset[0], part.TriangleCount[0], part.LODWeight};
    }
}

void Mesh_CheckPartRuns(const GMesh& mesh, const GString& name)
{
    GArray<SLodRun> runs;
    CollectRuns(mesh, runs);
    if (!MeshLOD_CheckRuns(runs, mesh.Indices, mesh.Vertices.Size()))
        C_FatalError("GMesh::BuildBuffers - Parts do not match the index list - %s\n", name.data);
}

void GMesh::BuildBuffers()
{
    // Comes before any GL call, so a rejected mesh has not yet lost its old buffers.
    Mesh_CheckPartRuns(*this, Name);

    // All six names are generated together, so the vertex buffer's name stands for the whole set.
    if (Buffers[MESH_VERTEX_BUFFER])
        DeleteBuffers();
    glGenBuffers(MESH_BUFFER_COUNT, Buffers);
    glBindBuffer(GL_ARRAY_BUFFER, Buffers[MESH_VERTEX_BUFFER]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, Buffers[MESH_INDEX_BUFFER]);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)Vertices.Size() * sizeof(SMeshVertex), Vertices.data, GL_STATIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)Indices.Size() * sizeof(u32), Indices.data, GL_STATIC_DRAW);
    if (Animated)
    {
        glBindBuffer(GL_ARRAY_BUFFER, Buffers[MESH_SKIN_BUFFER]);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)Skin.Size() * sizeof(GSkinVertex), Skin.data, GL_STATIC_DRAW);
    }
    // Level 1 goes to Buffers[3] with ratio 0.8, level 3 to Buffers[5] with 0.4. BuildLOD rebinds
    // the element array buffer, so the level-0 upload has to be finished before this loop.
    for (u32 lod = 1; lod < MESH_LOD_COUNT; lod++)
        BuildLOD(lod, Buffers[MESH_INDEX_BUFFER + lod], kLodRatios[lod - 1]);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void GMesh::BuildLOD(u32 lod, u32 buffer, float ratio)
{
    G_ASSERT(lod >= 1 && lod < MESH_LOD_COUNT);
    GArray<SLodRun> runs;
    CollectRuns(*this, runs);
    GArray<Vec3> positions;
    positions.Resize(Vertices.Size());
    for (u32 i = 0; i < Vertices.Size(); i++)
        positions[i] = Vertices[i].Pos;
    GArray<u32> level;
    // Each level starts from the level-0 indices, not from the level before it, so levels can be
    // built in any order. runs goes in with the level-0 ranges and comes back with those of the
    // new list.
    MeshLOD_Simplify(positions, Indices, runs, ratio, level);
    for (u32 p = 0; p < Parts.Size(); p++)
    {
        Parts[p].IBOffset[lod] = runs[p].IBOffset;
        Parts[p].TriangleCount[lod] = runs[p].TriangleCount;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)level.Size() * sizeof(u32), level.data, GL_STATIC_DRAW);
}
