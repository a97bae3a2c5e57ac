// Terrain descriptions (.trn): the five-word reader, then, when the first word
// names one of the heightmaps this harness writes into its folder (17 x 17,
// 33 x 33, and the refused 16 x 16 and 33 x 17), the heights, leaves,
// quadtree, vertices, index patterns, normal map, height query and ray cast
// that a load builds before it reaches GL and physics.
#include "tests/fuzz/FuzzHarness.h"
#include "world/GameTerrain.h"

#include <IL/il.h>
#include <vector>

static void Fuzz_WriteHeightmap(const char* path, int w, int h)
{
    std::vector<u8> pixels((size_t)w * h * 4);
    for (size_t k = 0; k < pixels.size(); k++)
        pixels[k] = (u8)(k * 37 + (k >> 5) * 11);
    ILuint image;
    ilGenImages(1, &image);
    ilBindImage(image);
    G_ASSERT(ilTexImage(w, h, 1, 4, IL_RGBA, IL_UNSIGNED_BYTE, pixels.data()));
    ilEnable(IL_FILE_OVERWRITE);
    G_ASSERT(ilSaveImage(path));
    ilDeleteImages(1, &image);
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ilInit();
    Fuzz_WriteHeightmap("h17.png", 17, 17);
    Fuzz_WriteHeightmap("h33.png", 33, 33);
    Fuzz_WriteHeightmap("h16.png", 16, 16);
    Fuzz_WriteHeightmap("h33x17.png", 33, 17);
    return 0;
}

static void Fuzz_Build(CTerrain& t)
{
    t.BuildLeaves();
    t.BuildQuadTree();
    G_ASSERT(t.LeavesX() * t.LeavesY() == t.leaves.Size());
    GArray<float> vertices;
    t.BuildVertices(vertices);
    G_ASSERT(vertices.Size() == t.Width * t.Height * CTerrain::VERTEX_FLOATS);
    GArray<u32> indices;
    t.BuildIndexPatterns(indices);
    for (u32 i = 0; i < indices.Size(); i++)
        G_ASSERT(indices[i] < t.Width * t.Height);
    GArray<u32> normals;
    t.BuildNormalPixels(normals);
    for (float x : {-1500.0f, 0.0f, 1999.0f})
        t.GetHeight(x, -x * 0.5f);
    t.RayCast(Ray{{-2500, 100, 500}, {1, 0.02f, -0.1f}}, 10000);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_WriteFile("input.trn", data, size);
    Fuzz_Read([&] {
        char words[TERRAIN_WORDS][TERRAIN_WORD_MAX + 1];
        if (!Terrain_ReadDescription("input.trn", words))
            return;
        GString heightmap(words[0]);
        if (heightmap != GString("h17.png") && heightmap != GString("h33.png") && heightmap != GString("h16.png") &&
            heightmap != GString("h33x17.png"))
            return;  // DevIL's own decoding is not ours to fuzz
        CTerrain t;
        if (t.LoadHeights("input.trn", words[0]))
            Fuzz_Build(t);
        t.Unload();
    });
    return 0;
}
