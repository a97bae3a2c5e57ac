// The start-up state every GL test begins from: whatever a test changed, the
// fixture's reset gives the next test the state the program starts with.
#include "core/Events.h"
#include "core/Platform.h"
#include "game/GameState.h"
#include "render/Camera.h"
#include "render/GUI.h"
#include "render/GameRT.h"
#include "render/GameRender.h"
#include "render/GameShader.h"
#include "render/Texture.h"
#include "tests/gl/GLStartState.h"
#include "tests/gl/GLWindow.h"
#include "tests/unit/MathExpect.h"
#include "world/GameLevel.h"

#include <GL/glew.h>

namespace
{

using GLStartState = GLWindowTest;

GLint Integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// What a test of the frame, the level or the editor may leave behind.
void LeaveEverythingChanged(GRenderTarget& target, u32 texture)
{
    glClearColor(0, 0, 0, 0);
    glEnable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    target.Create(64, 32, 0, 0, 0, 1, 0);
    target.Begin();
    glActiveTexture(GL_TEXTURE6);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnableClientState(GL_NORMAL_ARRAY);
    g_FogColor = {0, 0, 0};
    g_FogData = {10, 1};
    GCurLight = LIGHT_SPOT;
    g_LightDir = {0, 0, -1, 0};
    g_AmbientColor = {1, 1, 1};
    g_ViewMatrix = Mat4_Identity();
    g_Camera.Position = {5, 6, 7};
    g_CamCurState = g_Camera;
    g_ViewOrigin = {5, 6, 7};
    g_DrawPhysicsDebug = 1;
    g_GameState = GS_Playing;
    g_TimeLeft = 12;
    g_Keys[SDLK_a] = 1;
    g_MouseLeft = 1;
    g_MouseX = 300;
    g_TypedText = "typed";
    GUI_GetWidgetState(7).Active = 1;
    C_Rand();
    testing::internal::CaptureStdout();
    Tex_Load("no such texture.png");
    testing::internal::GetCapturedStdout();
}

}  // namespace

TEST_F(GLStartState, RestoreGivesTheStartUpStateWhateverATestLeft)
{
    GRenderTarget target;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    LeaveEverythingChanged(target, texture);

    GLStartState_Restore();

    // GL: the fixed state on a fresh context, the window bound with its whole viewport.
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.2f);
    EXPECT_FLOAT_EQ(clear[1], 0.3f);
    EXPECT_FLOAT_EQ(clear[2], 0.4f);
    EXPECT_FLOAT_EQ(clear[3], 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    glActiveTexture(GL_TEXTURE6);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1024);
    EXPECT_EQ(viewport[3], 576);
    EXPECT_EQ(GLastFBOs.count, 0u);

    // The shared shader values as the program starts with them.
    ExpectNear(g_FogColor, {0.2f, 0.3f, 0.4f});
    ExpectNear(g_FogData, {2000, 0.5f});
    EXPECT_EQ(GCurLight, LIGHT_AMBDIR);
    EXPECT_FLOAT_EQ(g_LightDir.x, -0.5f);
    EXPECT_FLOAT_EQ(g_LightDir.z, 0.5f);
    EXPECT_FLOAT_EQ(g_LightDir.w, 1.0f);
    ExpectNear(g_AmbientColor, {0.2f, 0.25f, 0.3f});
    ExpectNear(g_ViewMatrix, Mat4{});

    // The cameras, the view origin, the switches, the game's state, the input and the random sequence.
    ExpectNear(g_Camera.Position, {0, 0, 0});
    ExpectNear(g_Camera.Target, {0, 1, 0});
    EXPECT_FLOAT_EQ(g_Camera.Far, 2000.0f);
    ExpectNear(g_CamCurState.Position, {0, 0, 0});
    ExpectNear(g_ViewOrigin, {0, 0, 0});
    EXPECT_EQ(g_DrawPhysicsDebug, 0);
    EXPECT_EQ(g_GameState, GS_Intro);
    EXPECT_EQ(g_TimeLeft, 0.0f);
    EXPECT_EQ(g_Keys[SDLK_a], 0);
    EXPECT_EQ(g_MouseLeft, 0);
    EXPECT_EQ(g_MouseX, 0.0f);
    EXPECT_EQ(g_TypedText.Size(), 0u);
    EXPECT_EQ(g_WidgetStates, nullptr);
    EXPECT_EQ(g_TexByName.Find(GString("no such texture.png")), nullptr);
    EXPECT_EQ(C_Rand(), 41);  // (1 * 214013 + 2531011) >> 16, the first of the unseeded sequence

    glDeleteTextures(1, &texture);
}
