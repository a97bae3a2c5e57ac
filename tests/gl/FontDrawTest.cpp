#include "tests/gl/GLWindow.h"
#include "render/GLFont.h"
#include "render/GameShader.h"

#include <GL/glew.h>
#include <vector>

namespace {

// The engine font of the build's data folder, drawn with the "GUI" program in pixel space.
class FontDraw : public GLShaderTest
{
protected:
    void SetUp() override
    {
        GLShaderTest::SetUp();
        folder = new SFolderGuard(SKELVARN_DATA_DIR "/..");
        font = new GLFont(1.0f);
        ASSERT_TRUE(font->loaded);
        program = Shader_GetProgram("GUI", "GUI", GArray<const char*>());
        glUseProgram(program);
        g_ViewMatrix = Mat4_Identity();
        g_ProjectionMatrix = Mat4_Ortho(0, 1024, 0, 576, -1, 1);
        Shader_SetViewMatrix(program);
        Shader_SetProjectionMatrix(program);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override
    {
        glUseProgram(0);
        glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        delete font;
        delete folder;
        GLShaderTest::TearDown();
    }
    // Lit pixels (red above one half) in the overlay rectangle x0..x1, y0..y1 (y down).
    int LitPixels(int x0, int x1, int y0, int y1)
    {
        std::vector<unsigned char> px((size_t)(x1 - x0) * (y1 - y0) * 4);
        glReadPixels(x0, 576 - y1, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int lit = 0;
        for (size_t i = 0; i < px.size(); i += 4)
            lit += px[i] > 128;
        return lit;
    }
    SFolderGuard* folder = nullptr;
    GLFont* font = nullptr;
    u32 program = 0;
};

// "F" at size 160 fills a quad 160 high from (100, 100): its bar runs along the top,
// its stem down the left, and the lower right is empty. A flipped or misplaced atlas
// shows a different picture.
TEST_F(FontDraw, GlyphLandsUprightInItsQuad)
{
    ASSERT_EQ(font->DrawText("F", 0xFFFFFFFFu, 0, 100, 1000, 100, 500, 160), 0);
    int w = (int)(font->advances[(u8)'F'] * 160 / 15);
    ASSERT_GT(w, 60);
    int top = LitPixels(100, 100 + w, 100 + 26, 100 + 36);         // the bar's rows
    int stem = LitPixels(100, 100 + w / 3, 100 + 100, 100 + 120);  // low on the left
    int lowRight = LitPixels(100 + w / 2, 100 + w, 100 + 88, 100 + 160);
    EXPECT_GT(top, w * 10 / 2) << "the bar is not at the top";
    EXPECT_GT(stem, 40) << "the stem is not on the left";
    EXPECT_EQ(lowRight, 0) << "the lower right is not empty";
    EXPECT_EQ(LitPixels(0, 1024, 0, 99), 0) << "drawn above the box";
    EXPECT_EQ(LitPixels(100 + w + 1, 1024, 0, 576), 0) << "drawn right of the glyph";
    GLint unit = 0, bound = -1;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(unit, GL_TEXTURE0);
    EXPECT_EQ(bound, 0);
}

TEST_F(FontDraw, EmptyTextTouchesNothing)
{
    GLuint tex;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    EXPECT_EQ(font->DrawText("", 0xFFFFFFFFu, 0, 0, 1024, 0, 576, 14), 0);
    EXPECT_EQ(font->DrawText("ab", 0xFFFFFFFFu, FONT_STRICT_FIT, 0, 1024, 0, 5, 14), 0);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, (GLint)tex);
    EXPECT_EQ(LitPixels(0, 1024, 0, 576), 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &tex);
}

// The overlay's own call: white text at size 14 from the top-left corner, blending off.
TEST_F(FontDraw, OverlayTextIsWhiteInTheTopLeft)
{
    ASSERT_EQ(font->DrawText("Time: 1.000000\nFPS: 60", 0xFFFFFFFFu, 0, 0, 1024, 0, 576, 14), 0);
    std::vector<unsigned char> px(200 * 28 * 4);
    glReadPixels(0, 576 - 28, 200, 28, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int white = 0, other = 0;
    for (size_t i = 0; i < px.size(); i += 4)
    {
        bool isWhite = px[i] >= 240 && px[i + 1] >= 240 && px[i + 2] >= 240;  // filtering may lose a bit
        bool isBlack = px[i] == 0 && px[i + 1] == 0 && px[i + 2] == 0;
        white += isWhite;
        other += !isWhite && !isBlack;
    }
    EXPECT_GT(white, 150);
    EXPECT_EQ(other, 0) << "dropped or opaque: no fragment in between";
    EXPECT_EQ(LitPixels(0, 1024, 30, 576), 0);
}

}  // namespace
