/*
 * The engine font: Data/Engine/Font.tga, a 512 x 512 atlas of 16 x 16 cells of
 * 32 x 32 pixels, and Data/Engine/Font.dat, its metrics (sizes, the first
 * character, the width of every glyph). Glyphs of DejaVu Sans are rasterised
 * with FreeType for the codes 32 to 126 and 160 to 255 (Latin-1), each at the
 * left edge of its cell, white with the coverage in alpha; every other code
 * keeps an empty cell and width 0. Cell row 0 is the top row of the picture;
 * the file stores its rows bottom to top, so row 0 ends up at texture v = 1.
 */
#include "tools/makedata/MakeData.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>

static const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
static const int kCell = 32;            // cell width and height in pixels
static const int kAtlas = 16 * kCell;   // atlas width and height in pixels
static const int kFirstChar = 32;       // code of the glyph in cell 0
static const int kPixelSize = 26;       // em size; ascent plus descent fit one cell

struct SFontAtlas
{
    std::vector<unsigned char> alpha = std::vector<unsigned char>(kAtlas * kAtlas, 0);  // top row first
    signed char widths[256] = {};                                                       // per code, pixels
};

[[noreturn]] static void Fail(const char* what)
{
    fprintf(stderr, "makedata: font: %s (%s)\n", what, kFontFile);
    exit(1);
}

static bool HasGlyph(int code)
{
    return (code >= 32 && code <= 126) || (code >= 160 && code <= 255);
}

// Copies the rendered glyph into its cell with the baseline at `baseline` pixels from the cell top.
static void PlaceGlyph(SFontAtlas& atlas, int cell, const FT_GlyphSlot slot, int baseline)
{
    int cellX = (cell % 16) * kCell, cellY = (cell / 16) * kCell;
    const FT_Bitmap& bm = slot->bitmap;
    for (unsigned row = 0; row < bm.rows; row++)
    {
        int y = baseline - slot->bitmap_top + (int)row;
        if (y < 0 || y >= kCell)
            continue;
        for (unsigned col = 0; col < bm.width; col++)
        {
            int x = slot->bitmap_left + (int)col;
            if (x < 0 || x >= kCell)
                continue;
            atlas.alpha[(cellY + y) * kAtlas + cellX + x] = bm.buffer[row * bm.pitch + col];
        }
    }
}

static void Rasterise(SFontAtlas& atlas)
{
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib))
        Fail("FreeType does not start");
    if (FT_New_Face(lib, kFontFile, 0, &face))
        Fail("the font cannot be opened");
    if (FT_Set_Pixel_Sizes(face, 0, kPixelSize))
        Fail("the pixel size cannot be set");
    int ascent = (int)(face->size->metrics.ascender >> 6);
    int descent = (int)(-face->size->metrics.descender >> 6);
    int baseline = ascent + (kCell - ascent - descent) / 2;
    for (int code = kFirstChar; code < 256; code++)
    {
        if (!HasGlyph(code))
            continue;
        if (FT_Load_Char(face, (FT_ULong)code, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT))
            Fail("a glyph cannot be rendered");
        long advance = (face->glyph->advance.x + 32) >> 6;
        atlas.widths[code] = (signed char)(advance < kCell ? advance : kCell);
        PlaceGlyph(atlas, code - kFirstChar, face->glyph, baseline);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

static void PutU16(std::vector<unsigned char>& out, int v)
{
    out.push_back((unsigned char)(v & 0xFF));
    out.push_back((unsigned char)((v >> 8) & 0xFF));
}

static void PutS32(std::vector<unsigned char>& out, int v)
{
    for (int i = 0; i < 4; i++)
        out.push_back((unsigned char)(((unsigned)v >> (8 * i)) & 0xFF));
}

// Uncompressed 32-bit true-colour TGA, rows bottom to top (origin bit clear), 8 alpha bits.
static std::vector<unsigned char> AtlasTga(const SFontAtlas& atlas)
{
    std::vector<unsigned char> out = {0, 0, 2, 0, 0, 0, 0, 0};
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, kAtlas);
    PutU16(out, kAtlas);
    out.push_back(32);
    out.push_back(0x08);
    out.reserve(out.size() + (size_t)kAtlas * kAtlas * 4);
    for (int y = kAtlas - 1; y >= 0; y--)
    {
        for (int x = 0; x < kAtlas; x++)
        {
            out.insert(out.end(), {255, 255, 255});
            out.push_back(atlas.alpha[y * kAtlas + x]);
        }
    }
    return out;
}

static std::vector<unsigned char> Metrics(const SFontAtlas& atlas)
{
    std::vector<unsigned char> out;
    PutS32(out, kAtlas);
    PutS32(out, kAtlas);
    PutS32(out, kCell);
    PutS32(out, kCell);
    out.push_back((unsigned char)kFirstChar);
    for (int code = 0; code < 256; code++)
        out.push_back((unsigned char)atlas.widths[code]);
    return out;
}

void MD_WriteFont(const std::string& dataDir)
{
    SFontAtlas atlas;
    Rasterise(atlas);
    MD_WriteFile(dataDir, "Engine/Font.tga", AtlasTga(atlas));
    MD_WriteFile(dataDir, "Engine/Font.dat", Metrics(atlas));
}
