/*
 * Checks text layout without drawing: Layout breaks the text into font.work and fills font.batch
 * with four vertices per glyph, and the tests read both. The metrics are synthetic, with every
 * printable glyph as wide as its cell, so expected positions are multiples of 15 at size 15. A
 * table drives the wrapping and alignment cases, while separate tests cover quad corners, scaling
 * and the parsing of the metrics file. The last tests construct the font from disk in a temporary
 * folder, once with no file and once with a short one.
 */
#include "render/GLFont.h"
#include "tests/TestFolder.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// 512 x 512 atlas of 32-pixel cells from code 32; every printable glyph as wide
// as its cell, so at size 15 each character advances 15 units.
SFontMetrics EvenMetrics()
{
    SFontMetrics m = {};
    m.texWidth = m.texHeight = 512;
    m.cellWidth = m.cellHeight = 32;
    m.firstChar = 32;
    // Codes outside 32 to 126 keep width 0 from the zeroed struct.
    for (int c = 32; c < 127; c++)
        m.widths[c] = 32;
    return m;
}

// Builds the byte image that Font_ParseMetrics reads: four 32-bit values, one byte for the first
// character and 256 width bytes, 16 + 1 + 256 = 273 in all.
std::vector<u8> MetricsFile(const SFontMetrics& m)
{
    std::vector<u8> out;
    // The low byte goes first, so 0x01020304 is stored as 04 03 02 01. The cast to u32 keeps the
    // shifts free of sign bits.
    for (s32 v : {m.texWidth, m.texHeight, m.cellWidth, m.cellHeight})
        for (int i = 0; i < 4; i++)
            out.push_back((u8)((u32)v >> (8 * i)));
    out.push_back((u8)m.firstChar);
    for (int c = 0; c < 256; c++)
        out.push_back((u8)m.widths[c]);
    return out;
}

// One row of the layout table: the input text, flags and box, then the expected text, line count
// and first glyph corner.
struct SLayoutCase
{
    const char* name;
    const char* text;
    int flags;
    float right, bottom;  // box from (0, 0)
    const char* work;     // expected laid-out text
    // In these rows this is the number of breaks in work plus one, or 0 when nothing is laid out.
    // A text cut after a break therefore counts one line more than it shows: "ab\n" gives 2.
    u32 lines;            // expected line count for vertical placement
    // Bottom alignment gives bottom - lines * 15, so three counted lines in a box of 35 start at
    // 35 - 45 = -10, and centring halves that to -5. Right alignment of "aaa " in a width of 70
    // starts at 70 - 60 = 10. The corner is not checked when no glyph is drawn.
    float firstX, firstY; // top-left corner of the first glyph
};

// Glyphs are 15 wide and lines 15 high; "aaa " is 60 wide and "aaa  " 75.
const SLayoutCase kLayoutCases[] = {
    {"OneGlyph", "a", 0, 1024, 576, "a", 1, 0, 0},
    {"LineFeed", "ab\ncd", 0, 1024, 576, "ab\ncd", 2, 0, 0},
    {"SingleLineStopsAtBreak", "ab\ncd", FONT_SINGLE_LINE, 1024, 576, "ab\n", 2, 0, 0},
    {"WrapAfterCrossingEdge", "aaa bbb ccc", 0, 70, 576, "aaa bbb\nccc", 2, 0, 0},
    {"StrictWrapKeepsBlanks", "aaa bbb ccc", FONT_STRICT_FIT, 70, 576, "aaa \nbbb \nccc", 3, 0, 0},
    {"WordWiderThanBoxStays", "abcdefgh x", 0, 50, 576, "abcdefgh \nx", 2, 0, 0},
    {"LowBoxDrawsOneLine", "ab\ncd", 0, 1024, 10, "ab\n", 2, 0, 0},
    {"LowBoxStrictDrawsNothing", "ab", FONT_STRICT_FIT, 1024, 10, "", 0, 0, 0},
    {"FlatBoxDrawsOneLine", "ab\ncd", 0, 1024, 0, "ab\n", 2, 0, 0},
    {"InvertedBoxDrawsNothing", "ab\ncd", 0, 1024, -10, "", 0, 0, 0},
    {"InvertedBoxCentredDrawsNothing", "ab", FONT_CENTER_H | FONT_CENTER_V, 1024, -100, "", 0, 0, 0},
    {"InvertedBoxSingleLineDrawsIt", "ab\ncd", FONT_SINGLE_LINE, 1024, -10, "ab\n", 2, 0, 0},
    {"RightAlignCountsTrailingBlank", "aaa bbb ccc", FONT_STRICT_FIT | FONT_ALIGN_RIGHT, 70, 576,
     "aaa \nbbb \nccc", 3, 10, 0},
    {"CentreAcross", "ab", FONT_CENTER_H, 100, 576, "ab", 1, 35, 0},
    {"BottomAligned", "ab", FONT_ALIGN_BOTTOM, 100, 100, "ab", 1, 0, 85},
    {"CentredBlock", "ab\ncd", FONT_CENTER_H | FONT_CENTER_V, 100, 100, "ab\ncd", 2, 35, 35},
    // Two lines fit; the cut counts a third, moving the block up a whole line or half of one.
    {"CutCountsExtraLineBottom", "aaa bbb ccc", FONT_STRICT_FIT | FONT_ALIGN_BOTTOM, 70, 35, "aaa \nbbb \n", 3,
     0, -10},
    {"CutCountsExtraLineCentre", "aaa bbb ccc", FONT_STRICT_FIT | FONT_CENTER_V, 70, 35, "aaa \nbbb \n", 3, 0,
     -5},
};

// GoogleTest finds this overload by argument type and prints the row's name instead of its raw
// bytes.
void PrintTo(const SLayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class FontLayout : public ::testing::TestWithParam<SLayoutCase>
{
protected:
    GLFont font{1.0f, EvenMetrics()};
};

TEST_P(FontLayout, LaysOutAndPlaces)
{
    const SLayoutCase& c = GetParam();
    // The box is passed as left, right, top, bottom, not as two corner points.
    EXPECT_EQ(font.Layout(c.text, 0xFFFFFFFFu, c.flags, 0, c.right, 0, c.bottom, 15), c.lines);
    EXPECT_STREQ(font.work.data, c.work);
    u32 glyphs = 0;
    // Blanks count as glyphs and get a quad too; only line breaks produce no vertices.
    for (const char* p = c.work; *p; p++)
        glyphs += *p != '\n';
    ASSERT_EQ(font.batch.Size(), 4 * glyphs);
    if (glyphs > 0)
    {
        EXPECT_FLOAT_EQ(font.batch[0].x, c.firstX);
        EXPECT_FLOAT_EQ(font.batch[0].y, c.firstY);
    }
    // The size passed to Layout must not remain in the font's base scale.
    EXPECT_FLOAT_EQ(font.scale, 1.0f);
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FontLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<SLayoutCase>& info) { return info.param.name; });

TEST(FontQuads, GlyphQuadAndAtlasCell)
{
    GLFont font(1.0f, EvenMetrics());
    font.Layout("xA", 0x11223344u, 0, 100, 1000, 50, 500, 15);
    ASSERT_EQ(font.batch.Size(), 8u);
    // 'A' is cell 33: column 1, row 2, counted from v = 1 downwards.
    const GFontVertex* q = &font.batch[4];
    // Corners run top left, top right, bottom right, bottom left. The 'x' before it takes 15
    // units, so the quad starts at 100 + 15 = 115.
    float xs[4] = {115, 130, 130, 115}, ys[4] = {50, 50, 65, 65};
    // A cell is 32 / 512 = 0.0625 of the atlas, so column 1 starts at u = 0.0625 and row 2 at v =
    // 1 - 2 * 0.0625 = 0.875.
    float us[4] = {0.0625f, 0.125f, 0.125f, 0.0625f}, vs[4] = {0.875f, 0.875f, 0.8125f, 0.8125f};
    for (int i = 0; i < 4; i++)
    {
        EXPECT_FLOAT_EQ(q[i].x, xs[i]) << i;
        EXPECT_FLOAT_EQ(q[i].y, ys[i]) << i;
        EXPECT_EQ(q[i].z, 0.0f);
        EXPECT_FLOAT_EQ(q[i].u, us[i]) << i;
        EXPECT_FLOAT_EQ(q[i].v, vs[i]) << i;
        EXPECT_EQ(q[i].colour, 0x11223344u);
    }
}

TEST(FontQuads, SizeAndBaseScaleMultiply)
{
    GLFont font(2.0f, EvenMetrics());
    // Scale 2 x 30 / 15 = 4: glyphs 60 wide, lines 60 high; a narrow glyph advances by its own width.
    SFontMetrics m = EvenMetrics();
    m.widths['i'] = 8;
    GLFont narrow(1.0f, m);
    EXPECT_EQ(font.Layout("a\nb", 0, 0, 0, 1024, 0, 576, 30), 2u);
    EXPECT_FLOAT_EQ(font.batch[2].x, 60.0f);
    // Vertex 4 is the first corner of 'b', because the line break between the letters adds no
    // vertices.
    EXPECT_FLOAT_EQ(font.batch[4].y, 60.0f);
    EXPECT_FLOAT_EQ(font.scale, 2.0f);
    narrow.Layout("ia", 0, 0, 0, 1024, 0, 576, 15);
    // The 'i' advances 8 * 15 / 32 = 3.75 units, and its quad samples just 8 texels of the
    // 32-pixel cell.
    EXPECT_FLOAT_EQ(narrow.batch[4].x, 8 * 15.0f / 32);
    EXPECT_FLOAT_EQ(narrow.batch[1].u - narrow.batch[0].u, 8.0f / 512);
}

TEST(FontQuads, EmptyTextLaysOutNothing)
{
    GLFont font(1.0f, EvenMetrics());
    EXPECT_EQ(font.Layout("", 0, 0, 0, 1024, 0, 576, 15), 0u);
    EXPECT_EQ(font.batch.Size(), 0u);
    EXPECT_EQ(font.DrawText("ab", 0, 0, 0, 1024, 0, 576, 15), -1);  // metrics only: not loaded
}

TEST(FontMetrics, ParsesLittleEndianWithSignedWidths)
{
    SFontMetrics m = EvenMetrics();
    // Four different bytes reveal a wrong byte order, and the negative values below are stored as
    // bytes above 127, so they come back right only if read as signed.
    m.texWidth = 0x01020304;
    m.firstChar = -3;
    m.widths['A'] = -16;
    m.widths[200] = 127;
    std::vector<u8> bytes = MetricsFile(m);
    ASSERT_EQ(bytes.size(), (size_t)FONT_METRICS_SIZE);
    SFontMetrics read;
    ASSERT_TRUE(Font_ParseMetrics(bytes.data(), (u32)bytes.size(), read));
    EXPECT_EQ(read.texWidth, 0x01020304);
    EXPECT_EQ(read.firstChar, -3);
    EXPECT_EQ(read.widths['A'], -16);
    EXPECT_EQ(read.widths[200], 127);
    GLFont font(1.0f, read);
    EXPECT_FLOAT_EQ(font.advances['A'], -16 * 15.0f / 32);
    EXPECT_FLOAT_EQ(font.advances[200], 127 * 15.0f / 32);
    EXPECT_FLOAT_EQ(font.advances['a'], 15.0f);
}

TEST(FontMetrics, RefusesShortOrSizeless)
{
    std::vector<u8> bytes = MetricsFile(EvenMetrics());
    SFontMetrics read;
    EXPECT_FALSE(Font_ParseMetrics(bytes.data(), FONT_METRICS_SIZE - 1, read));
    bytes[8] = bytes[9] = bytes[10] = bytes[11] = 0;  // cell width 0
    EXPECT_FALSE(Font_ParseMetrics(bytes.data(), (u32)bytes.size(), read));
}

// Runs in a fresh temporary folder so the data paths and error.log stay there.
class FontFile : public TempFolderTest
{
};

TEST_F(FontFile, MissingMetricsLeaveFontUnloaded)
{
    GLFont font(1.0f);
    // A missing file is tolerated and DrawText then returns -1, whereas a file that is present but
    // too short ends the process.
    EXPECT_FALSE(font.loaded);
    EXPECT_EQ(font.DrawText("ab", 0xFFFFFFFFu, 0, 0, 1024, 0, 576, 14), -1);
}

TEST_F(FontFile, ShortMetricsAreFatal)
{
    // The file has 100 of the 273 bytes needed. The relative path resolves inside the test's
    // temporary folder.
    ASSERT_EQ(system("mkdir -p Data/Engine && head -c 100 /dev/zero > Data/Engine/Font.dat"), 0);
    EXPECT_EXIT(GLFont font(1.0f), ::testing::ExitedWithCode(222), "Data/Engine/Font.dat");
}

}  // namespace
