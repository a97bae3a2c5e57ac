// Image files: the check, DevIL's decode and the conversion of a texture
// (BGRA) and of a heightmap (the terrain's load of its heights). An input with
// the PNG signature is read as input.png, any other as input.tga; a PNG whose
// chunk checksums do not match is read a second time with them mended, so
// that mutations reach past the checksum test into the chunks and DevIL. Every
// input also becomes a well framed PNG of its own (header fields, ancillary
// chunks and the rows taken from its bytes, deflated here), so that DevIL
// decodes every pixel format, interlace and palette that the check lets by.
#include "tests/fuzz/FuzzHarness.h"
#include "render/ImageFile.h"
#include "world/GameTerrain.h"

#include <IL/il.h>
#include <IL/ilu.h>
#include <algorithm>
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

static std::string Fuzz_Be32(u32 v)
{
    std::string s;
    for (int i = 0; i < 4; i++)
        s += (char)(v >> (24 - 8 * i));
    return s;
}

static std::string Fuzz_Chunk(const char* type, const std::string& data)
{
    std::string body = std::string(type, 4) + data;
    return Fuzz_Be32((u32)data.size()) + body + Fuzz_Be32((u32)crc32(0, (const Bytef*)body.data(), (uInt)body.size()));
}

// A PNG whose header, palette, transparency, gamma and rows come from the bytes.
static std::string Fuzz_SynthPng(const std::string& in)
{
    auto at = [&](size_t i) { return in.empty() ? (u8)0 : (u8)in[i % in.size()]; };
    static const u8 colours[5] = {0, 2, 3, 4, 6}, channels[7] = {1, 0, 3, 1, 2, 0, 4};
    static const u8 depths[5][5] = {{1, 2, 4, 8, 16}, {8, 16, 8, 16, 8}, {1, 2, 4, 8, 8}, {8, 16, 8, 16, 8}, {8, 16, 8, 16, 8}};
    u32 c = at(0) % 5, colour = colours[c], depth = depths[c][at(1) % 5];
    u32 w = 1 + at(2) % 64, h = 1 + at(3) % 64, interlace = at(4) & 1, flags = at(5);
    std::string ihdr = Fuzz_Be32(w) + Fuzz_Be32(h) + std::string{(char)depth, (char)colour, 0, 0, (char)interlace};
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + Fuzz_Chunk("IHDR", ihdr);
    u32 entries = colour == 3 && !(flags & 16) ? (1u << depth) : 1 + at(6) % 256;
    if (colour == 3 || (flags & 1))
    {
        std::string plte;
        for (u32 i = 0; i < entries * 3; i++)
            plte += (char)at(7 + i);
        png += Fuzz_Chunk("PLTE", plte);
    }
    if (flags & 2)
        png += Fuzz_Chunk("tRNS", in.substr(0, std::min<size_t>(in.size(), at(8) % 12)));
    if (flags & 4)
        png += Fuzz_Chunk("gAMA", std::string{0, 0, (char)at(9), (char)at(10)});
    u32 bits = channels[colour] * depth;
    std::string rows;
    size_t k = 11;
    static const u32 x0[7] = {0, 4, 0, 2, 0, 1, 0}, dx[7] = {8, 8, 4, 4, 2, 2, 1};
    static const u32 y0[7] = {0, 0, 4, 0, 2, 0, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    for (u32 p = 0; p < (interlace ? 7u : 1u); p++)
    {
        u32 pw = interlace ? (w > x0[p] ? (w - x0[p] + dx[p] - 1) / dx[p] : 0) : w;
        u32 ph = interlace ? (h > y0[p] ? (h - y0[p] + dy[p] - 1) / dy[p] : 0) : h;
        for (u32 j = 0; pw && j < ph; j++)
        {
            rows += (char)(at(k++) % 5);
            for (u32 b = 0; b < (pw * bits + 7) / 8; b++)
                rows += (char)at(k++);
        }
    }
    uLongf n = compressBound((uLong)rows.size());
    std::string z(n, '\0');
    compress((Bytef*)&z[0], &n, (const Bytef*)rows.data(), (uLong)rows.size());
    z.resize(n);
    return png + Fuzz_Chunk("IDAT", z) + Fuzz_Chunk("IEND", "");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes((const char*)data, size);
    bool png = bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) == 0;
    // Named by process: the parallel jobs of one campaign share a folder.
    static const std::string stem = "input-" + std::to_string(getpid());
    static const std::string pngPath = stem + ".png", tgaPath = stem + ".tga";
    Fuzz_Load(bytes, png ? pngPath.c_str() : tgaPath.c_str());
    Fuzz_Load(Fuzz_SynthPng(bytes), pngPath.c_str());
    if (!png)
        return 0;
    std::string mended = bytes;
    Fuzz_MendChecksums(mended);
    if (mended != bytes)
        Fuzz_Load(mended, pngPath.c_str());
    return 0;
}
