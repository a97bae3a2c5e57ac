/*
 * Meshes: vertices, one level-0 index list, parts that each draw one run of
 * that list with their own shaders and textures, four levels of detail per
 * part, and for animated meshes one skin record per vertex and a skeleton.
 *
 * Indices of every level are relative to their part's base vertex. The parts'
 * level-0 runs, taken in part order, tile the index list; BuildBuffers refuses
 * a mesh that breaks this (fatal, naming the mesh) before it simplifies or
 * uploads anything. The process-wide storage shares one GMesh per path with
 * reference counts; whoever takes a mesh from it releases it by pointer.
 */
#pragma once
#include "core/GArchive.h"
#include "core/GMath.h"
#include "core/GTemplate.h"

#define MESH_LOD_COUNT 4   // levels of detail 0 to 3
#define MESH_MAX_BONES 64  // size of the skinning-matrix array a draw hands to the shaders

// ---- records and meshes, defined in render/GameMesh.cpp unless marked ----

// One vertex, also the vertex buffer's layout (stride 52).
struct SMeshVertex
{
    Vec3 Pos;       // position
    Vec2 Tex;       // first texture-coordinate set
    Vec3 Normal;    // normal
    Vec3 Tangent;   // second direction, the shaders' three-component second texture-coordinate set
    float TangentW; // the tree builder's tangent handedness; 1.0 from model import
    float Tag;      // read by nothing: the tree builder stores its tag's bit pattern here

    // The 13 floats in field order, each big-endian: 52 bytes in a stream, read or written.
    static void Serialize(FArchive& a, SMeshVertex& v)
    {
        float* fields[13] = {&v.Pos.x, &v.Pos.y, &v.Pos.z, &v.Tex.x, &v.Tex.y, &v.Normal.x, &v.Normal.y,
                             &v.Normal.z, &v.Tangent.x, &v.Tangent.y, &v.Tangent.z, &v.TangentW, &v.Tag};
        for (float* f : fields)
            FArchive::SerializeBE32(a, *f);
    }
};
static_assert(sizeof(SMeshVertex) == 52, "vertex buffer stride");

// Skin record of one vertex of an animated mesh (skin buffer stride 20).
struct GSkinVertex
{
    float Weights[4];  // bone weights
    u8 Bones[4];       // positions in the mesh's bone array

    // The four weights big-endian, then the four bone bytes in order: 20 bytes in a stream.
    static void Serialize(FArchive& a, GSkinVertex& s)
    {
        for (float& w : s.Weights)
            FArchive::SerializeBE32(a, w);
        FArchive::SerializeBytes(a, s.Bones, 4);
    }
};
static_assert(sizeof(GSkinVertex) == 20, "skin buffer stride");

// One texture of a part.
struct GTextureSlot
{
    char Name[64];  // sampler uniform it is bound to, NUL-terminated
    u32 Texture;    // GL texture name from the texture storage, 0 for none
    u32 Owns;       // 1 when the slot holds one reference in the texture storage
};

// One line of a model descriptor: its word and its key=value pairs.
struct GKeyValue
{
    GString Word;                    // the line's first word
    GMap<GString, GString> Pairs;    // key -> value, not validated
};

struct GMeshPart
{
    GString PS;                          // pixel shader name
    GString VS;                          // vertex shader name
    GArray<GTextureSlot> Textures;       // slot 0 binds to texture unit 0, slot 1 to unit 1
    u32 BaseVertex;                      // first vertex of the part in the mesh's vertex array
    u32 VertexCount;                     // vertices of the part
    u32 IBOffset[MESH_LOD_COUNT];        // per level: first index of the part in that level's list
    u32 TriangleCount[MESH_LOD_COUNT];   // per level: triangles of the part
    float LODWeight;                     // edge lengths are divided by it when levels are built
    GArray<GKeyValue> Lines;             // the descriptor block that made the part
    GArray<Vec3> Points;                 // positions of the part's vertices, for bounding boxes

    GMeshPart();
    GMeshPart(const GMeshPart& other);
    ~GMeshPart();
    GMeshPart& operator=(const GMeshPart& other);

    // Appends a slot; owns must be set exactly when texture is not 0. Names are cut to 63 characters.
    void AddTexture(const char* name, u32 texture, u32 owns);
    // False (out untouched) when the part has no points.
    bool GetBounds(AABB& out) const;
    // The box of the points transformed by m as (x, y, z, 1); false when there are none.
    bool GetTransformedBounds(const Mat4& m, AABB& out) const;

private:
    void AddTextureRefs();
    void ReleaseTextures();
};

struct GMeshBone
{
    GMeshBone* Parent;       // parent bone in the same mesh, null for a root
    GMeshBone* NextSibling;  // next child of the parent, null at the end
    GMeshBone* FirstChild;   // null for a leaf
    u32 Index;               // position in the mesh's bone array
    GString Name;            // bone name
    Mat4 Local;              // transform relative to the parent
    Mat4 Bind;               // bind matrix in model space, as stored in the file
    Mat4 InvBind;            // inverse of Bind

    GMeshBone();

    // Local and InvBind from Bind; the parent's InvBind must be ready.
    void ComputeBindPose();
    // out[Index] for this bone, then its later siblings under parentMatrix and its
    // children under this bone's animated matrix; pose holds one rotation per bone index.
    void ComputeSkinMatrices(Mat4* out, const Mat4& parentMatrix, const Quat* pose) const;
};

struct SMeshPartRange;  // a named part range of an animated-mesh file (render/MeshFile.h)

// Indices of GMesh::Buffers.
enum
{
    MESH_VERTEX_BUFFER = 0,  // vertices, 52 bytes each
    MESH_SKIN_BUFFER = 1,    // skin records, 20 bytes each (animated meshes only)
    MESH_INDEX_BUFFER = 2,   // first of the four index buffers, levels 0 to 3
    MESH_BUFFER_COUNT = 6
};

struct GMesh
{
    GString Name;                    // the path it was loaded from, or its storage name
    GArray<GMeshPart> Parts;         // drawn in this order
    u32 Buffers[MESH_BUFFER_COUNT];  // GL buffer names, 0 while not created
    GArray<SMeshVertex> Vertices;    // all parts' vertices
    GArray<u32> Indices;             // level-0 list: three per triangle, one run per part
    u32 Animated;                    // 1 for meshes from an animated-mesh file
    GArray<GSkinVertex> Skin;        // one per vertex when animated, else empty
    GArray<GMeshBone> Bones;         // skeleton of animated meshes; bone 0 is the root

    // -- defined in render/GameMesh.cpp --
    GMesh();
    GMesh(const GMesh&) = delete;
    ~GMesh();
    // Copies everything, moves the copied bone links into this mesh's array, then BuildBuffers.
    GMesh& operator=(const GMesh& src);
    u32 GetPartCount() const { return Parts.Size(); }
    // Empties parts, geometry, skeleton and name (keeping the blocks) and deletes the buffers.
    void Clear();
    // Every part's points become the positions of its vertices.
    void RebuildPartPoints();
    // Union of the boxes of the parts that have points; false (out untouched) when none has.
    bool GetBounds(AABB& out) const;
    bool GetTransformedBounds(const Mat4& m, AABB& out) const;
    // Distance along the world ray to the nearest triangle hit under world, or -1.0.
    float RayIntersect(const Ray& worldRay, const Mat4& world) const;
    // (Re)creates the six buffers and uploads vertices, skin and all four levels.
    void BuildBuffers();
    // Simplifies the level-0 list to ratio of its indices into level lod (1..3) and uploads it.
    void BuildLOD(u32 lod, u32 buffer, float ratio);

    // -- defined in render/ModelDescriptor.cpp --
    // Loads the model descriptor at path (levels and buffers built); false when it
    // cannot be read, its animated-mesh file fails or no part is made.
    bool LoadFromFile(const char* path);
    // One descriptor block at pos into block; false at the end or when it does not
    // start with a "model" line. pos then stands at the next block or the end.
    bool ReadModelBlock(const GString& text, s32& pos, GArray<GKeyValue>& block);
    // Appends the part that block describes, from parts when animated (else imported
    // from its model file); false when the import fails.
    bool AddPartFromModel(const GArray<GKeyValue>& block, const GMap<GString, SMeshPartRange>* parts);

    // -- defined in render/MeshFile.cpp --
    // Reads the animated-mesh file at path into mesh and its part ranges into parts;
    // false when it cannot be read, its magic differs or a count is 0; damage is fatal.
    static bool LoadAnimatedBinary(GMap<GString, SMeshPartRange>& parts, GMesh& mesh, const char* path);

private:
    void DeleteBuffers();
};

// Fatal, naming the mesh as name, unless its level-0 part runs tile its index list
// and every part's indices stay inside its own vertices (MeshLOD_CheckRuns).
void Mesh_CheckPartRuns(const GMesh& mesh, const GString& name);

// ---- storage, defined in render/MeshStorage.cpp ----

struct GMeshRef;

// The stored mesh of path with one more reference, loaded from its descriptor on
// first use; a failed load is fatal ("Mesh failed to load: %s\n").
GMesh* Mesh_Load(const GString& path);
// Drops one reference; the last one destroys the mesh. A mesh not stored is fatal.
void Mesh_Release(GMesh* mesh);
// Stores a copy of src (levels and buffers built) under name with one reference.
GMeshRef* Mesh_AddCopy(const GString& name, const GMesh& src);
// Frees both maps at exit; meshes still referenced stay.
void Mesh_DestroyStorage();

// Storage internals: the record behind each stored mesh, with its reference count.
struct GMeshRef
{
    GMesh* Mesh;  // owned
    s32 Refs;     // at least 1 while stored
};

extern GMap<GString, GMeshRef*> g_MeshByName;  // path -> record, validated
extern GMap<GMesh*, GMeshRef*> g_MeshByPtr;    // mesh -> the same record, validated
