// Animated-mesh files (KVAM): the parser, then every part range the file
// names as a part, checked and simplified as the mesh storage would.
#include "tests/fuzz/FuzzMesh.h"
#include "render/MeshFile.h"

#include <cstring>

// Parses the bytes in memory, turns the named ranges into mesh parts and hands the mesh to
// Fuzz_BuildLevels. A file the parser rejects ends after its status text is fetched.
static void Fuzz_Kvam(const uint8_t* data, size_t size)
{
    GArray<u8> bytes;
    bytes.Resize((u32)size);
    if (size)
        memcpy(bytes.data, data, size);
    GMap<GString, SMeshPartRange> ranges;
    GMesh mesh;
    mesh.Animated = 1;
    mesh.Name = "input.kvam";
    EMeshFileStatus status = Mesh_ParseAnimatedFile(bytes, ranges, mesh);
    if (status != MESHFILE_OK)
    {
        Mesh_FileStatusText(status);
        return;
    }
    G_ASSERT(mesh.Skin.Size() == mesh.Vertices.Size());
    // Fuzz_BuildLevels starts from Bones[0] and sizes its pose and matrix arrays by
    // MESH_MAX_BONES, so both limits matter.
    G_ASSERT(mesh.Bones.Size() >= 1 && mesh.Bones.Size() <= MESH_MAX_BONES);
    GMapIterator<GString, SMeshPartRange> it(ranges);
    for (it.Begin(); it.current; it.Next())
    {
        const SMeshPartRange& r = it.current->value;
        GMeshPart part;
        part.BaseVertex = r.BaseVertex;
        part.VertexCount = r.VertexCount;
        // Only slot 0, the full-detail level, is filled; Fuzz_BuildLevels takes its runs from
        // there.
        part.IBOffset[0] = r.FirstIndex;
        part.TriangleCount[0] = r.TriangleCount;
        mesh.Parts.Insert(mesh.Parts.Size(), part);
    }
    // Comes after the loop because it works on the finished part list.
    mesh.RebuildPartPoints();
    Fuzz_BuildLevels(mesh);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_Read([&] { Fuzz_Kvam(data, size); });
    return 0;
}
