// Tree descriptions (.mgn): the generator from a fixed random state, then the
// checks and levels of detail the mesh storage builds for the tree mesh.
#include "tests/fuzz/FuzzMesh.h"
#include "core/Platform.h"
#include "meshgen/MeshGen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_WriteFile("input.mgn", data, size);
    C_SRand(1);
    Fuzz_Read([&] {
        STreeMeshGen gen;
        G_ASSERT(gen.Generate("input.mgn") == 1);
        G_ASSERT(gen.Mesh.Parts.Size() == 2);
        Fuzz_BuildLevels(gen.Mesh);
    });
    Tex_ForgetFailedLoads();
    return 0;
}
