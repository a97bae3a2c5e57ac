// Loading the terrain from its description file, and releasing it.
#include "world/GameTerrain.h"

#include "render/ImageFile.h"
#include "render/Texture.h"
#include "world/Physics.h"

#include <GL/glew.h>
#include <cstdio>
#include <initializer_list>

namespace
{

// Reads the five words; false when one is missing or too long.
bool ReadWords(FILE* file, char words[TERRAIN_WORDS][TERRAIN_WORD_MAX + 1])
{
    // fscanf skips the white space before a word, so the paths may stand on one line or on
    // several. Text after the last word is not looked at.
    for (int i = 0; i < TERRAIN_WORDS; i++)
    {
        if (fscanf(file, "%255s", words[i]) != 1)
            return false;
        // A word of 256 characters would stop at 255 and leave its last character to be read as
        // the next word. The character after each word must therefore be white space or the end of
        // the file.
        int next = fgetc(file);
        if (next != EOF && next != ' ' && next != '\t' && next != '\n' && next != '\r' && next != '\v' &&
            next != '\f')
            return false;
    }
    return true;
}

}  // namespace

// The width inside the scan format is a literal, so changing the constant alone would break the
// match with the buffers.
static_assert(TERRAIN_WORD_MAX == 255, "the word format's width");

bool Terrain_ReadDescription(const char* path, char words[TERRAIN_WORDS][TERRAIN_WORD_MAX + 1])
{
    FILE* file = fopen(path, "r");
    if (!file)
    {
        printf("Terrain \"%s\" cannot be opened\n", path);
        return false;
    }
    bool read = ReadWords(file, words);
    fclose(file);
    if (!read)
        printf("Terrain \"%s\" needs five paths of at most %d characters\n", path, TERRAIN_WORD_MAX);
    return read;
}

// A height of zero is a flat terrain, but x and y must be positive because RayCast divides by
// them. A NaN fails its comparison and is refused.
bool Terrain_GoodExtents(const Vec3& e)
{
    return e.x > 0 && e.y > 0 && e.z >= 0 && e.x <= TERRAIN_MAX_EXTENT && e.y <= TERRAIN_MAX_EXTENT &&
           e.z <= TERRAIN_MAX_EXTENT;
}

bool Terrain_GoodHeightmapSize(s32 width, s32 height)
{
    if (width != height)
        return false;
    // Each size doubles the cells of the one before: 17, 33, 65, 129 samples hold 16, 32, 64, 128
    // cells.
    for (s32 s = 17; s <= (s32)CTerrain::MAX_SIZE; s = (s - 1) * 2 + 1)
        if (width == s)
            return true;
    return false;
}

// Width, Height, heights and MinPartSize are written only after every check has passed, so a
// refused image leaves them as Unload set them.
bool CTerrain::LoadHeights(const char* path, const char* heightmap)
{
    // The size comes from the file's header, before anything is decoded.
    SImageFile file;
    const char* why = Image_ReadChecked(heightmap, MAX_SIZE, file);
    if (why == g_ImageNotOpened)
    {
        printf("Texture \"%s\" loading failed..\n", heightmap);
        return false;
    }
    // The upper limit is tested even when the reader gave a reason, so an oversized image gets the
    // message about size. The exact size is judged only when there was no other reason.
    if (file.width > MAX_SIZE || file.height > MAX_SIZE || (!why && !Terrain_GoodHeightmapSize((s32)file.width, (s32)file.height)))
    {
        printf("Terrain \"%s\": heightmap \"%s\" is %u x %u, not square with 16 x 2^n + 1 (17 to %u) samples\n",
               path, heightmap, file.width, file.height, MAX_SIZE);
        return false;
    }
    if (why)
    {
        printf("Terrain \"%s\": heightmap \"%s\" is refused: %s\n", path, heightmap, why);
        return false;
    }
    u32 image = Image_Decode(file);
    file.bytes.Free();
    s32 w = 0, h = 0;
    u8* pixels = nullptr;
    if (!image || !Tex_CopyImagePixels(w, h, pixels, &image) || (u32)w != file.width || (u32)h != file.height)
    {
        delete[] pixels;
        printf("Terrain \"%s\": heightmap \"%s\" cannot be decoded\n", path, heightmap);
        return false;
    }
    Width = (u32)w;
    Height = (u32)h;
    heights.Resize(Width * Height);
    // Pixels are four bytes apart and only the first byte counts: 51 becomes a height of 0.2.
    for (u32 k = 0; k < Width * Height; k++)
        heights[k] = (float)pixels[k * 4] / 255.0f;
    delete[] pixels;
    // A sixteenth of the cells per side: 257 samples give leaves of 16 cells, 17 samples give
    // leaves of 1.
    MinPartSize = (Width - 1) >> 4;
    return true;
}

// The extents must be set before this call. After any early return the terrain is empty, since the
// old one is released first.
void CTerrain::Load(const char* path)
{
    Unload();
    if (!Terrain_GoodExtents(extents))
    {
        printf("Terrain \"%s\": size %g x %g x %g is not within 0 to %g\n", path, (double)extents.x,
               (double)extents.y, (double)extents.z, (double)TERRAIN_MAX_EXTENT);
        return;
    }
    char words[TERRAIN_WORDS][TERRAIN_WORD_MAX + 1];
    if (!Terrain_ReadDescription(path, words) || !LoadHeights(path, words[0]))
        return;

    DetailMap = Tex_Load(words[1]);
    DetailMapN = Tex_Load(words[2]);
    DetailMap2 = Tex_Load(words[3]);
    DetailMap2N = Tex_Load(words[4]);

    // The quadtree is built only if leaves exist, so they come first. The body is given the
    // address of the height samples, which must not be resized while it lives.
    BuildLeaves();
    BuildQuadTree();
    name = path;
    body = Phy_CreateTerrainBody(heights.data, (int)Width, (int)Height, &position, &extents);
    BuildBuffers();
}

// Each handle is cleared after its release, so a second call does nothing more. Position and
// extents stay for the next Load.
void CTerrain::Unload()
{
    // The body goes before heights.Free() because the collision shape reads those samples in
    // place.
    if (body)
        Phy_DestroyBody(body);
    body = nullptr;
    if (NormalMap)
        Tex_DeleteUnstored(NormalMap);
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
