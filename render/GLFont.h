/*
 * The engine's bitmap font: a 16 x 16 grid of glyph cells in one atlas texture
 * plus the width of every glyph, read from "Data/Engine/Font.dat" and
 * "Data/Engine/Font.tga".
 *
 * DrawText lays a text out in a box (word wrap, cutting to the lines that
 * fit, alignment) and draws all its glyphs as one batch of coloured quads with
 * the GL state the caller has set up; it binds the atlas on texture unit 0 and
 * leaves texture 0 bound there. Layout is a separate step that makes no GL
 * call. One layout unit is one pixel of the 1024 x 576 overlay; a line is
 * 15 x scale units high. A missing metrics file leaves the font unloaded
 * (it then draws nothing); a damaged one is fatal.
 */
#pragma once
#include "core/GTemplate.h"
#include "render/Draw2D.h"

#define FONT_SINGLE_LINE 0x01    // lay out at most one line
#define FONT_ALIGN_RIGHT 0x02    // right-align each line in the box
#define FONT_ALIGN_BOTTOM 0x04   // align the block of lines to the box's bottom
#define FONT_CENTER_H 0x08       // centre each line horizontally
#define FONT_CENTER_V 0x10       // centre the block of lines vertically
#define FONT_STRICT_FIT 0x40     // break before a word that would cross the right edge; draw
                                 // nothing when not one line fits the box's height

#define FONT_METRICS_PATH "Data/Engine/Font.dat"
#define FONT_ATLAS_PATH "Data/Engine/Font.tga"
#define FONT_METRICS_SIZE 273    // bytes of the metrics file

// The metrics file's content (integers little-endian in the file).
struct SFontMetrics
{
    s32 texWidth, texHeight;    // atlas size in pixels
    s32 cellWidth, cellHeight;  // glyph cell size in pixels
    s8 firstChar;               // code of the character in cell 0
    s8 widths[256];             // glyph widths in atlas pixels, by character code
};

// Reads the metrics from a file image; false when it is shorter than
// FONT_METRICS_SIZE or gives a size that is not positive.
bool Font_ParseMetrics(const u8* bytes, u32 size, SFontMetrics& out);

struct GLFont
{
    float texWidth, texHeight;    // atlas size in pixels
    float cellWidth, cellHeight;  // cell size in pixels
    s8 firstChar;                 // code of the glyph in cell 0
    float advances[256];          // per code: glyph width in layout units at scale 1
    float scale;                  // base scale; callers may change and restore it around their calls
    u32 texture;                  // GL name of the atlas
    bool loaded;                  // metrics and atlas are in place
    GString work;                 // the current call's laid-out text, lines separated by "\n"
    GArray<GFontVertex> batch;    // the current call's quads

    // Loads the metrics and the atlas.
    explicit GLFont(float baseScale);
    // Takes the metrics as given and loads no atlas: lays text out, draws nothing.
    GLFont(float baseScale, const SFontMetrics& metrics);
    // Deletes the atlas when loaded.
    ~GLFont();
    GLFont(const GLFont&) = delete;
    GLFont& operator=(const GLFont&) = delete;

    // Lays text out and draws it in the box (overlay pixels, y down) at line
    // height size; -1 when the font is not loaded, else 0.
    int DrawText(const char* text, u32 colour, int flags, float left, float right, float top, float bottom,
                 float size);
    // DrawText's layout without GL: fills work and batch; returns the line
    // count used for vertical placement, 0 when nothing is to be drawn.
    u32 Layout(const char* text, u32 colour, int flags, float left, float right, float top, float bottom,
               float size);
    // Appends the quad's four vertices: (xa, ya), (xb, ya), (xb, yb), (xa, yb).
    void AddQuad(u32 colour, float xa, float ya, float xb, float yb, float ua, float va, float ub, float vb);

private:
    void SetMetrics(const SFontMetrics& metrics);
    u32 BreakLines(const char* text, int flags, float width, u32 maxLines);
    void BuildQuads(u32 colour, int flags, float left, float right, float top, float bottom, u32 lines);
};

extern GLFont* g_Font;  // the engine font, made at start-up with base scale 1.0
