// Model descriptors (.mdd): the grammar, the animated-mesh link and static
// import of the files they name, then the checks and levels the mesh storage
// builds. The folder holds a small animated-mesh file "a.kvam" (part "Body")
// and a one-triangle model "t.obj" for descriptors to name.
#include "tests/fuzz/FuzzMesh.h"
#include "core/GArchive.h"
#include "render/ModelDescriptor.h"

static void Fuzz_WriteArray(const char* path, const GArray<u8>& bytes)
{
    Fuzz_WriteFile(path, bytes.data, bytes.Size());
}

// Three vertices, one triangle, the part "Body" and a root bone.
static void Fuzz_WriteAnimatedMesh()
{
    GArray<u8> bytes;
    FByteWriter w(bytes);
    u8 magic[4] = {'K', 'V', 'A', 'M'};
    FArchive::SerializeBytes(w, magic, 4);
    u32 count = 3;
    FArchive::SerializeBE32(w, count);
    for (u32 i = 0; i < 3; i++)
    {
        SMeshVertex v = {};
        v.Pos = {(float)(i == 1), (float)(i == 2), 0};
        v.Normal = {0, 0, 1};
        GSkinVertex s = {};
        s.Weights[0] = 1;
        SMeshVertex::Serialize(w, v);
        GSkinVertex::Serialize(w, s);
    }
    FArchive::SerializeBE32(w, count);
    for (u32 i = 0; i < 3; i++)
        FArchive::SerializeBE32(w, i);
    u32 one = 1, zero = 0;
    FArchive::SerializeBE32(w, one);
    GString body("Body");
    FArchive::SerializeString(w, body);
    u32 range[4] = {0, 0, 3, 1};
    for (u32& r : range)
        FArchive::SerializeBE32(w, r);
    FArchive::SerializeBE32(w, one);
    GString root("root"), none;
    FArchive::SerializeString(w, root);
    FArchive::SerializeString(w, none);
    for (u32 k = 0; k < 16; k++)
    {
        float m = (k % 5 == 0) ? 1.0f : 0.0f;
        FArchive::SerializeBE32(w, m);
    }
    FArchive::SerializeBE32(w, zero);
    Fuzz_WriteArray("a.kvam", bytes);
}

static void Fuzz_WriteModel()
{
    static const char kObj[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\n"
                               "f 1/1/1 2/2/1 3/3/1\n";
    Fuzz_WriteFile("t.obj", kObj, sizeof(kObj) - 1);
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fuzz_WriteAnimatedMesh();
    Fuzz_WriteModel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_WriteFile("input.mdd", data, size);
    Fuzz_Read([&] {
        GMesh mesh;
        if (Mesh_ReadDescriptor(mesh, "input.mdd"))
            Fuzz_BuildLevels(mesh);
    });
    Tex_ForgetFailedLoads();
    return 0;
}
