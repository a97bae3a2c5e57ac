/*
 * Turns text into textured, coloured quads using glyph widths from the metrics file. Layout works
 * in two passes: BreakLines copies the text into work with line breaks inserted, then BuildQuads
 * measures each line, aligns it and fills batch, which DrawText sends to GL in one draw. Both
 * passes read the scale that Layout sets for the call, and both buffers are emptied by the next
 * layout, so a font handles one text at a time.
 */
#include "render/GLFont.h"
#include "render/Texture.h"

#include <GL/glew.h>
#include <cmath>
#include <cstring>
#include <fstream>

GLFont* g_Font = nullptr;

static const u32 kMaxLines = 1u << 30;  // bound for boxes of absurd height

static s32 ReadS32(const u8* p)
{
    // Each byte is widened to u32 before the shift, so a top byte of 0x80 or more never shifts
    // into the sign bit of an int.
    return (s32)((u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24);
}

bool Font_ParseMetrics(const u8* bytes, u32 size, SFontMetrics& out)
{
    if (size < FONT_METRICS_SIZE)
        return false;
    SFontMetrics m;
    m.texWidth = ReadS32(bytes);
    m.texHeight = ReadS32(bytes + 4);
    m.cellWidth = ReadS32(bytes + 8);
    m.cellHeight = ReadS32(bytes + 12);
    m.firstChar = (s8)bytes[16];
    for (int i = 0; i < 256; i++)
        m.widths[i] = (s8)bytes[17 + i];
    // The sizes serve as divisors later, in SetMetrics and BuildQuads, so zero must not get
    // through.
    if (m.texWidth <= 0 || m.texHeight <= 0 || m.cellWidth <= 0 || m.cellHeight <= 0)
        return false;
    // out is written only on success; a failed parse leaves it untouched.
    out = m;
    return true;
}

static void ZeroFields(GLFont& font, float baseScale)
{
    font.texWidth = font.texHeight = 0.0f;
    font.cellWidth = font.cellHeight = 0.0f;
    font.firstChar = 0;
    memset(font.advances, 0, sizeof(font.advances));
    font.scale = baseScale;
    font.texture = 0;
    font.loaded = false;
}

GLFont::GLFont(float baseScale)
{
    // Runs before the first early return, so a font without its metrics file still has defined
    // fields and loaded false.
    ZeroFields(*this, baseScale);
    std::ifstream file(FONT_METRICS_PATH, std::ios::binary);
    if (!file)
        return;
    u8 bytes[FONT_METRICS_SIZE];
    file.read((char*)bytes, sizeof(bytes));
    SFontMetrics metrics;
    // gcount is the number of bytes really read, which is how a short file is caught; bytes past
    // FONT_METRICS_SIZE are ignored.
    if (!Font_ParseMetrics(bytes, (u32)file.gcount(), metrics))
        C_FatalError("GLFont: \"%s\" is damaged: %d bytes with positive sizes expected\n", FONT_METRICS_PATH,
                     FONT_METRICS_SIZE);
    file.close();
    SetMetrics(metrics);
    u32 FontTex = Tex_LoadFile(FONT_ATLAS_PATH);
    G_ASSERT(FontTex);
    texture = FontTex;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glBindTexture(GL_TEXTURE_2D, 0);
    loaded = true;
}

GLFont::GLFont(float baseScale, const SFontMetrics& metrics)
{
    ZeroFields(*this, baseScale);
    SetMetrics(metrics);
}

GLFont::~GLFont()
{
    // Only the constructor that loads the atlas sets loaded, so a font built from given metrics
    // makes no texture call here.
    if (loaded)
        Tex_DeleteUnstored(texture);
}

void GLFont::SetMetrics(const SFontMetrics& metrics)
{
    texWidth = (float)metrics.texWidth;
    texHeight = (float)metrics.texHeight;
    cellWidth = (float)metrics.cellWidth;
    cellHeight = (float)metrics.cellHeight;
    firstChar = metrics.firstChar;
    // Scales atlas pixels so that a full cell is 15 units wide: a 16 pixel glyph in a 32 pixel
    // cell advances 7.5.
    for (int i = 0; i < 256; i++)
        advances[i] = (float)metrics.widths[i] * 15.0f / cellWidth;
}

void GLFont::AddQuad(u32 colour, float xa, float ya, float xb, float yb, float ua, float va, float ub, float vb)
{
    batch.Insert(batch.Size(), GFontVertex{xa, ya, 0.0f, ua, va, colour});
    batch.Insert(batch.Size(), GFontVertex{xb, ya, 0.0f, ub, va, colour});
    batch.Insert(batch.Size(), GFontVertex{xb, yb, 0.0f, ub, vb, colour});
    batch.Insert(batch.Size(), GFontVertex{xa, yb, 0.0f, ua, vb, colour});
}

// Walks the text into work, breaking lines; returns the line count (one more than the breaks).
u32 GLFont::BreakLines(const char* text, int flags, float width, u32 maxLines)
{
    u32 lines = 1;
    float lineWidth = 0.0f, wordWidth = 0.0f;
    for (u32 i = 0; text[i] && lines <= maxLines; i++)
    {
        char ch = text[i];
        // At a word's first character the previous word joins lineWidth and the new word is
        // measured ahead to the next space, so lineWidth excludes the current word.
        if (ch != ' ' && (i == 0 || text[i - 1] == ' '))
        {
            lineWidth += wordWidth;
            wordWidth = 0.0f;
            for (u32 k = i; text[k] && text[k] != ' '; k++)
                wordWidth += advances[(u8)text[k]] * scale;
        }
        else if (ch == ' ')
        {
            lineWidth += advances[(u8)' '] * scale;
        }
        // With width 100, words of 60 and spaces of 10, the second word gives 70 + 60 > 100 and
        // moves down under FONT_STRICT_FIT; otherwise it stays and the third breaks, at lineWidth
        // 140. A word as wide as the box or wider is not moved by this test.
        bool crossesEdge = (flags & FONT_STRICT_FIT) && wordWidth < width && lineWidth + wordWidth > width;
        if (ch == '\n' || crossesEdge || lineWidth > width)
        {
            work.Insert(work.Size(), '\n');
            // The blank or newline at a break is swallowed. A break on the last permitted line
            // also drops the character, and the count passing maxLines ends the loop.
            if (ch != ' ' && ch != '\n' && lines != maxLines)
                work.Insert(work.Size(), ch);
            lines++;
            lineWidth = 0.0f;
        }
        else
        {
            work.Insert(work.Size(), ch);
        }
    }
    return lines;
}

// Turns the lines of work into quads placed in the box.
void GLFont::BuildQuads(u32 colour, int flags, float left, float right, float top, float bottom, u32 lines)
{
    float h = 15.0f * scale;
    float width = right - left, height = bottom - top;
    float block = (float)lines * h;
    const char* line = work.data;
    for (u32 l = 0; l < lines; l++)
    {
        const char* end = strchr(line, '\n');
        if (!end)
            end = line + strlen(line);
        float lineWidth = 0.0f;
        for (const char* p = line; p < end; p++)
            lineWidth += advances[(u8)*p] * scale;
        // The alignment offsets below add up, so opposing flags are not exclusive; they turn
        // negative when the text is larger than the box.
        float x = left, y = top + (float)l * h;
        if (flags & FONT_ALIGN_RIGHT)
            x += width - lineWidth;
        if (flags & FONT_CENTER_H)
            x += (width - lineWidth) * 0.5f;
        if (flags & FONT_ALIGN_BOTTOM)
            y += height - block;
        if (flags & FONT_CENTER_V)
            y += (height - block) * 0.5f;
        for (const char* p = line; p < end; p++)
        {
            u8 ch = (u8)*p;
            float a = advances[ch] * scale;
            // With firstChar 32, 'A' (65) is cell 33: column 1, row 2, so ua = 0.0625 and va =
            // 0.875. Row 0 lies at v = 1.
            int cell = (int)ch - firstChar;
            float ua = (float)(cell % 16) * 0.0625f;
            float va = 1.0f - (float)(cell / 16) * 0.0625f;
            // Undoes the scaling of SetMetrics to get the glyph's width in atlas pixels, so the
            // quad covers the glyph and not its whole cell.
            float ub = ua + advances[ch] / 15.0f * cellWidth / texWidth;
            float vb = va - cellHeight / texHeight;
            AddQuad(colour, x, y, x + a, y + h, ua, va, ub, vb);
            x += a;
        }
        if (!*end)
            break;
        line = end + 1;
    }
}

u32 GLFont::Layout(const char* text, u32 colour, int flags, float left, float right, float top, float bottom,
                   float size)
{
    G_ASSERT(text);
    work.Resize(0);
    batch.Resize(0);
    if (!text[0])
        return 0;
    float base = scale;
    // Both passes read the member scale, so it is replaced for this call and put back before the
    // return below; a return in between would leave it changed.
    scale = base * size / 15.0f;
    float fit = floorf((bottom - top) / (15.0f * scale));
    // FONT_SINGLE_LINE fixes the limit at 1 whatever the box's height. The bound is tested as a
    // float first, because converting a float too large for u32 is undefined.
    u32 maxLines = (flags & FONT_SINGLE_LINE) ? 1 : fit >= (float)kMaxLines ? kMaxLines : fit >= 1.0f ? (u32)fit : 0;
    // A box lower than one line still takes one unless the fit is strict; one whose bottom
    // lies above its top takes none.
    bool inverted = !(flags & FONT_SINGLE_LINE) && fit < 0.0f;
    u32 lines = 0;
    if (!inverted && (maxLines > 0 || !(flags & FONT_STRICT_FIT)))
    {
        lines = BreakLines(text, flags, right - left, maxLines > 0 ? maxLines : 1);
        BuildQuads(colour, flags, left, right, top, bottom, lines);
    }
    scale = base;
    return lines;
}

int GLFont::DrawText(const char* text, u32 colour, int flags, float left, float right, float top, float bottom,
                     float size)
{
    if (!loaded)
        return -1;
    if (Layout(text, colour, flags, left, right, top, bottom, size) == 0)
        return 0;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Text of nothing but newlines counts lines yet yields no quads, so batch can be empty here.
    if (batch.Size() > 3)
        Draw_ColoredTexturedQuads(batch.data, batch.Size());
    batch.Resize(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return 0;
}
