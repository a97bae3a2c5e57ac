// Image files: the check, DevIL's decode and the conversion of a texture
// (BGRA) and of a heightmap (the terrain's load of its heights). An input with
// the PNG signature is read as input.png, any other as input.tga; a PNG whose
// chunk checksums do not match is read a second time with them mended, so
// that mutations reach past the checksum test into the chunks and DevIL.
#include "tests/fuzz/FuzzHarness.h"
#include "render/ImageFile.h"
#include "world/GameTerrain.h"

#include <IL/il.h>
#include <IL/ilu.h>
#include <string>
#include <unistd.h>
#include <zlib.h>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fuzz_Setup();
    iluInit();
    return 0;
}

// Rewrites each whole chunk's checksum.
static void Fuzz_MendChecksums(std::string& png)
{
    for (size_t at = 8; at + 12 <= png.size();)
    {
        u32 len = (u32)(u8)png[at] << 24 | (u32)(u8)png[at + 1] << 16 | (u32)(u8)png[at + 2] << 8 | (u8)png[at + 3];
        if (len > png.size() - at - 12)
            return;
        u32 crc = (u32)crc32(0, (const Bytef*)png.data() + at + 4, len + 4);
        for (int i = 0; i < 4; i++)
            png[at + 8 + len + i] = (char)(crc >> (24 - 8 * i));
        at += 12 + len;
    }
}

// The texture storage's read of the file, short of GL (a side limit of 4096 stands in for the GL's).
static void Fuzz_Texture(const char* path)
{
    SImageFile file;
    if (Image_ReadChecked(path, 4096, file))
        return;
    ILuint image = Image_Decode(file);
    if (!image)
        return;
    const u8* pixels = Image_ConvertTo32(IL_BGRA, file.width, file.height);
    if (pixels)
    {
        u32 sum = 0;  // reads every byte the conversion claims
        for (u32 i = 0; i < file.width * file.height * 4; i++)
            sum += pixels[i];
        G_ASSERT(sum != 0xFFFFFFFFu);
    }
    ilDeleteImages(1, &image);
}

static void Fuzz_Load(const std::string& bytes, const char* path)
{
    Fuzz_WriteFile(path, bytes.data(), bytes.size());
    Fuzz_Read([&] {
        Fuzz_Texture(path);
        CTerrain t;
        if (t.LoadHeights("input.trn", path))
            G_ASSERT(t.heights.Size() == t.Width * t.Height && Terrain_GoodHeightmapSize((s32)t.Width, (s32)t.Height));
        t.Unload();
    });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes((const char*)data, size);
    bool png = bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) == 0;
    // Named by process: the parallel jobs of one campaign share a folder.
    static const std::string stem = "input-" + std::to_string(getpid());
    static const std::string pngPath = stem + ".png", tgaPath = stem + ".tga";
    Fuzz_Load(bytes, png ? pngPath.c_str() : tgaPath.c_str());
    if (!png)
        return 0;
    std::string mended = bytes;
    Fuzz_MendChecksums(mended);
    if (mended != bytes)
        Fuzz_Load(mended, pngPath.c_str());
    return 0;
}
