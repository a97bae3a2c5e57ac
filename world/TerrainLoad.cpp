// Loading the terrain from its description file, and releasing it.
#include "world/GameTerrain.h"

#include "render/Texture.h"
#include "world/Physics.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <cstdio>
#include <initializer_list>

namespace
{

// Reads five paths from a text file, turns the first image into height samples and builds the
// leaves, quadtree, physics body and GPU buffers from them. Load calls Unload first, so a failed
// load leaves an empty terrain rather than the previous one. The grid size and the samples must be
// set before the build steps, which read them. Unload zeroes the handles and sizes it releases, so
// a second call finds nothing left to release.
const int kWords = 5;       // heightmap, DetailMap, DetailMapN, DetailMap2, DetailMap2N
const int kWordMax = 255;   // characters a word may hold

// Reads the five words of the description file; false when one is missing or too long.
bool ReadWords(FILE* file, char words[kWords][kWordMax + 1])
{
    for (int i = 0; i < kWords; i++)
    {
        if (fscanf(file, "%255s", words[i]) != 1)
            return false;
        // The read stops after 255 characters, so the next one tells whether the word ended there.
        // For a path of 300 characters it is the 256th, no white space, and the file is refused
        // instead of the path being cut.
        int next = fgetc(file);
        if (next != EOF && next != ' ' && next != '\t' && next != '\n' && next != '\r' && next != '\v' &&
            next != '\f')
            return false;
    }
    return true;
}

// True for a side of 16 x 2^n + 1 samples that the leaf layout can cut.
bool GoodSide(s32 side)
{
    for (s32 s = 17; s <= (s32)CTerrain::MAX_SIZE; s = (s - 1) * 2 + 1)
        if (side == s)
            return true;
    return false;
}

}  // namespace

void CTerrain::Load(const char* path)
{
    Unload();
    FILE* file = fopen(path, "r");
    if (!file)
    {
        printf("Terrain \"%s\" cannot be opened\n", path);
        return;
    }
    char words[kWords][kWordMax + 1];
    bool read = ReadWords(file, words);
    fclose(file);
    if (!read)
    {
        printf("Terrain \"%s\" needs five paths of at most %d characters\n", path, kWordMax);
        return;
    }

    ILuint image;
    ilGenImages(1, &image);
    ilBindImage(image);
    if (!ilLoadImage(words[0]))
    {
        ilDeleteImages(1, &image);
        printf("Texture \"%s\" loading failed..\n", words[0]);
        return;
    }
    s32 w = 0, h = 0;
    u8* pixels = nullptr;
    u32 imageName = image;
    if (!Tex_CopyImagePixels(w, h, pixels, &imageName))
        return;
    if (w != h || !GoodSide(w))
    {
        delete[] pixels;
        printf("Terrain \"%s\": heightmap \"%s\" is %d x %d, not square with 16 x 2^n + 1 (17 to %u) samples\n",
               path, words[0], w, h, MAX_SIZE);
        return;
    }
    Width = (u32)w;
    Height = (u32)h;
    heights.Resize(Width * Height);
    // Each pixel takes four bytes and the first one gives the height: 0 becomes 0.0, 51 becomes
    // 0.2 and 255 becomes 1.0.
    for (u32 k = 0; k < Width * Height; k++)
        heights[k] = (float)pixels[k * 4] / 255.0f;
    delete[] pixels;

    DetailMap = Tex_Load(words[1]);
    DetailMapN = Tex_Load(words[2]);
    DetailMap2 = Tex_Load(words[3]);
    DetailMap2N = Tex_Load(words[4]);

    // Cuts each side into 16 leaves: 129 samples give leaves of 128 / 16 = 8 cells.
    MinPartSize = (Width - 1) >> 4;
    BuildLeaves();
    BuildQuadTree();
    name = path;
    body = Phy_CreateTerrainBody(heights.data, (int)Width, (int)Height, &position, &extents);
    BuildBuffers();
}

void CTerrain::Unload()
{
    // The body's shape reads the samples in place, so the body has to go before heights is freed.
    if (body)
        Phy_DestroyBody(body);
    body = nullptr;
    if (NormalMap)
        glDeleteTextures(1, &NormalMap);
    NormalMap = 0;
    for (u32* detail : {&DetailMap, &DetailMapN, &DetailMap2, &DetailMap2N})
    {
        if (*detail)
            Tex_Release(*detail);
        *detail = 0;
    }
    if (VertexBuffer)
        glDeleteBuffers(1, &VertexBuffer);
    if (IndexBuffer)
        glDeleteBuffers(1, &IndexBuffer);
    VertexBuffer = IndexBuffer = 0;
    heights.Free();
    leaves.Free();
    delete root;
    root = nullptr;
    Width = Height = MinPartSize = 0;
    for (u32 i = 0; i < LOD_ENTRIES; i++)
        LodStart[i] = LodCount[i] = 0;
    name = "";
}
