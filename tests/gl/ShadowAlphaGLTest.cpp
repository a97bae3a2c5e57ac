// The shadow program casts no shadow where the caster's texture is transparent.
#include "render/GameShader.h"
#include "tests/gl/LevelFixture.h"

#include <GL/glew.h>

namespace
{

using ShadowAlphaGL = LevelGLTest;

// Reads back what the shadow program leaves in the depth buffer, to show which texels of a caster
// block light. DrawCard clears depth to 1 and draws a card at z 0, which identity matrices and the
// default depth range turn into 0.5. DepthAt then samples one pixel per texel, so 1 means the
// fragment was dropped and 0.5 means it was written. The two tests differ only in the defines they
// compile the program with.
float DepthAt(int x, int y)
{
    float depth = 0;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

// Draws a full-window card with four texels across (alpha 0, 0.45, 0.55, 1) through the
// shadow program with the defines and returns the depth written under each texel.
void DrawCard(const GArray<const char*>& defines, float depth[4])
{
    // Four texels across: alpha 0, 0.45, 0.55, 1.
    const unsigned char texels[16] = {255, 255, 255, 0, 255, 255, 255, 115, 255, 255, 255, 140, 255, 255, 255, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter needs mipmaps, and only level 0 is uploaded. Nearest sampling
    // also keeps the four alphas from blending at their borders.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);

    u32 program = Shader_GetProgram("RenderShadow", "RenderShadow", defines);
    ASSERT_NE(program, 0u);
    glUseProgram(program);
    Mat4 identity = Mat4_Identity();
    g_ViewMatrix = identity;
    g_ProjectionMatrix = identity;
    Shader_SetViewMatrix(program);
    Shader_SetProjectionMatrix(program);
    Shader_SetUniformMatrix4fv(program, "WorldMatrix", identity.m, 1);
    Shader_SetUniform1i(program, "Texture", 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, C_WINDOW_WIDTH, C_WINDOW_HEIGHT);
    glDisable(GL_CULL_FACE);
    // Depth writes must be on before glClear, because the mask also stops the clear.
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(-1, -1, 0);
    glTexCoord2f(1, 0);
    glVertex3f(1, -1, 0);
    glTexCoord2f(1, 1);
    glVertex3f(1, 1, 0);
    glTexCoord2f(0, 1);
    glVertex3f(-1, 1, 0);
    glEnd();
    glUseProgram(0);

    // Samples the middle of each quarter of the window: at a width of 800 that is x = 100, 300,
    // 500 and 700.
    for (int i = 0; i < 4; i++)
        depth[i] = DepthAt(C_WINDOW_WIDTH * (2 * i + 1) / 8, C_WINDOW_HEIGHT / 2);
    glDisable(GL_DEPTH_TEST);
    glDeleteTextures(1, &texture);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ShadowAlphaGL, TexelsBelowHalfAlphaWriteNoDepth)
{
    float depth[4];
    DrawCard(GArray<const char*>(), depth);
    // 115 / 255 is about 0.45 and 140 / 255 about 0.55, so the cut lies between the second and
    // third texel.
    const float want[4] = {1.0f, 1.0f, 0.5f, 0.5f};
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(depth[i], want[i], 1e-3f) << "texel " << i;
}

TEST_F(ShadowAlphaGL, SolidCastersWriteDepthEverywhere)
{
    GArray<const char*> defines;
    defines.Insert(0, "SOLID");
    float depth[4];
    DrawCard(defines, depth);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(depth[i], 0.5f, 1e-3f) << "texel " << i;
}

}  // namespace
