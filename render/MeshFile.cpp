/*
 * Parses an animated mesh from a byte buffer in one forward pass: magic, geometry, parts, then
 * bones. All steps share one reader, and the first status other than MESHFILE_OK ends the parse,
 * leaving the mesh partly filled. The order matters because part ranges are checked against the
 * vertices and indices already read, and skin records can be checked only once the bone count is
 * known. The file loader on top turns a status into success, a plain failure or a fatal error.
 */
#include "render/MeshFile.h"
#include "core/GArchive.h"
#include "core/TextReader.h"

#include <cstring>

static const u32 kVertexBytes = 72;     // a vertex (52 bytes) and its skin record (20)
// An empty name takes 4 bytes, so a part needs at least 4 + 16 and a bone 8 + 64. Real names make
// records longer, so passing ReadCount does not prove that they all fit.
static const u32 kPartMinBytes = 20;    // empty name and four numbers
static const u32 kBoneMinBytes = 72;    // two empty names and 16 floats

static void ReadFloats(FByteReader& reader, float* out, u32 n)
{
    for (u32 i = 0; i < n; i++)
    {
        out[i] = 0.0f;
        FArchive::SerializeBE32(reader, out[i]);
    }
}

// A count that must be at least 1 and fit, with recordBytes per record, in what remains.
static EMeshFileStatus ReadCount(FByteReader& reader, u32 recordBytes, u32& count)
{
    count = F_ReadBE32(reader);
    // Tested before the zero check, so a count cut off by the end of the file is reported as
    // truncated, not as an empty section.
    if (reader.Overrun())
        return MESHFILE_TRUNCATED;
    if (count == 0)
        return MESHFILE_ZERO_COUNT;
    // Dividing avoids the overflow a product could have: 60,000,000 vertices times 72 wraps in 32
    // bits to about 25 million. With 720 bytes left, 10 vertices are the limit.
    if (count > reader.Remaining() / recordBytes)
        return MESHFILE_TRUNCATED;
    return MESHFILE_OK;
}

// Vertices and indices have fixed sizes, so the check in ReadCount covers the loops and no overrun
// test follows them.
static EMeshFileStatus ReadGeometry(FByteReader& reader, GMesh& mesh)
{
    u32 nV = 0;
    EMeshFileStatus status = ReadCount(reader, kVertexBytes, nV);
    if (status != MESHFILE_OK)
        return status;
    mesh.Vertices.Resize(nV);
    mesh.Skin.Resize(nV);
    for (u32 i = 0; i < nV; i++)
    {
        SMeshVertex::Serialize(reader, mesh.Vertices[i]);
        GSkinVertex::Serialize(reader, mesh.Skin[i]);
    }
    u32 nI = 0;
    status = ReadCount(reader, 4, nI);
    if (status != MESHFILE_OK)
        return status;
    mesh.Indices.Resize(nI);
    for (u32 i = 0; i < nI; i++)
        mesh.Indices[i] = F_ReadBE32(reader);
    return MESHFILE_OK;
}

// The range lies inside both arrays and every index of its run names one of its vertices.
static bool PartRangeFits(const SMeshPartRange& r, const GMesh& mesh)
{
    if ((u64)r.BaseVertex + r.VertexCount > mesh.Vertices.Size())
        return false;
    // Summed in 64 bits because 1,431,655,766 triangles times 3 would wrap to 2 and pass. Once end
    // is within the index array, the narrowing cast in the loop loses nothing.
    u64 end = (u64)r.FirstIndex + 3 * (u64)r.TriangleCount;
    if (end > mesh.Indices.Size())
        return false;
    for (u32 i = r.FirstIndex; i < (u32)end; i++)
        if (mesh.Indices[i] >= r.VertexCount)
            return false;
    return true;
}

static EMeshFileStatus ReadParts(FByteReader& reader, const GMesh& mesh, GMap<GString, SMeshPartRange>& parts)
{
    // Cleared only after the geometry was read, so an earlier failure leaves the caller's table as
    // it was.
    parts.Clear();
    u32 nP = 0;
    EMeshFileStatus status = ReadCount(reader, kPartMinBytes, nP);
    if (status != MESHFILE_OK)
        return status;
    for (u32 p = 0; p < nP; p++)
    {
        GString name;
        FArchive::SerializeString(reader, name);
        SMeshPartRange r;
        r.BaseVertex = F_ReadBE32(reader);
        r.FirstIndex = F_ReadBE32(reader);
        r.VertexCount = F_ReadBE32(reader);
        r.TriangleCount = F_ReadBE32(reader);
        // Names vary in length, so each record needs its own overrun test, made before its numbers
        // are judged as a range.
        if (reader.Overrun())
            return MESHFILE_TRUNCATED;
        if (!PartRangeFits(r, mesh))
            return MESHFILE_BAD_PART;
        // A name given twice keeps the later record.
        parts[name] = r;
    }
    return MESHFILE_OK;
}

// The first of bones 0 .. count - 1 named name, or null.
static GMeshBone* FindBone(GArray<GMeshBone>& bones, u32 count, const GString& name)
{
    for (u32 i = 0; i < count; i++)
        if (bones[i].Name == name)
            return &bones[i];
    return nullptr;
}

static void LinkToParent(GMeshBone& bone, GMeshBone& parent)
{
    bone.Parent = &parent;
    if (!parent.FirstChild)
    {
        parent.FirstChild = &bone;
        return;
    }
    // Appending at the tail keeps siblings in file order.
    GMeshBone* last = parent.FirstChild;
    while (last->NextSibling)
        last = last->NextSibling;
    last->NextSibling = &bone;
}

static EMeshFileStatus ReadBones(FByteReader& reader, GMesh& mesh)
{
    u32 nB = 0;
    EMeshFileStatus status = ReadCount(reader, kBoneMinBytes, nB);
    if (status != MESHFILE_OK)
        return status;
    // The rest pose of the mesh client holds MESH_MAX_BONES rotations, so a larger skeleton would
    // be read past its end.
    if (nB > MESH_MAX_BONES)
        return MESHFILE_TOO_MANY_BONES;
    // All four indices of a vertex must be valid, even those with zero weight: with 40 bones, 39
    // passes and 40 fails.
    for (u32 i = 0; i < mesh.Skin.Size(); i++)
        for (u32 k = 0; k < 4; k++)
            if (mesh.Skin[i].Bones[k] >= nB)
                return MESHFILE_BAD_SKIN;
    // Sized once, so the links into the array stay valid.
    mesh.Bones.Resize(nB);
    for (u32 b = 0; b < nB; b++)
    {
        GMeshBone& bone = mesh.Bones[b];
        GString parentName;
        FArchive::SerializeString(reader, bone.Name);
        FArchive::SerializeString(reader, parentName);
        ReadFloats(reader, bone.Bind.m, 16);
        if (reader.Overrun())
            return MESHFILE_TRUNCATED;
        bone.Index = b;
        if (parentName.Size() > 0)
        {
            // Searching only the bones before b rules out cycles and a bone being its own parent.
            // When names repeat, the first match becomes the parent.
            GMeshBone* parent = FindBone(mesh.Bones, b, parentName);
            if (!parent)
                return MESHFILE_BAD_PARENT;
            LinkToParent(bone, *parent);
        }
        // Runs after the link and in file order, so a parent has been through it before its
        // children.
        bone.ComputeBindPose();
    }
    return MESHFILE_OK;
}

EMeshFileStatus Mesh_ParseAnimatedFile(GArray<u8>& bytes, GMap<GString, SMeshPartRange>& parts, GMesh& mesh)
{
    FByteReader reader(bytes);
    char magic[4] = {0, 0, 0, 0};
    FArchive::SerializeBytes(reader, magic, 4);
    // A file shorter than four bytes also counts as a bad magic, not as truncated.
    if (reader.Overrun() || memcmp(magic, "KVAM", 4) != 0)
        return MESHFILE_BAD_MAGIC;
    EMeshFileStatus status = ReadGeometry(reader, mesh);
    if (status == MESHFILE_OK)
        status = ReadParts(reader, mesh, parts);
    if (status == MESHFILE_OK)
        status = ReadBones(reader, mesh);
    return status;
}

const char* Mesh_FileStatusText(EMeshFileStatus status)
{
    switch (status)
    {
    case MESHFILE_OK: return "No error";
    case MESHFILE_BAD_MAGIC: return "Not an animated mesh";
    case MESHFILE_ZERO_COUNT: return "Empty section";
    case MESHFILE_TRUNCATED: return "File ends early";
    case MESHFILE_TOO_MANY_BONES: return "Too many bones";
    case MESHFILE_BAD_PART: return "Could not fit parts";
    case MESHFILE_BAD_SKIN: return "Could not skin vertices";
    case MESHFILE_BAD_PARENT: return "Could not link bones";
    }
    return "Unknown error";
}

// An unreadable file, a wrong magic or a zero count returns false and leaves the decision to the
// caller. The other failures end in C_FatalError, which must not return, since no return value
// follows it.
bool GMesh::LoadAnimatedBinary(GMap<GString, SMeshPartRange>& parts, GMesh& mesh, const char* path)
{
    GArray<u8> bytes;
    if (!F_ReadBinaryFile(path, bytes))
        return false;
    EMeshFileStatus status = Mesh_ParseAnimatedFile(bytes, parts, mesh);
    if (status == MESHFILE_OK)
        return true;
    if (status == MESHFILE_BAD_MAGIC || status == MESHFILE_ZERO_COUNT)
        return false;
    C_FatalError("Mesh Loader: %s, file %s is probably damaged\n", Mesh_FileStatusText(status), path);
}
