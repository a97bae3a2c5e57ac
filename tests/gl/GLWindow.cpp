/*
 * Opens the one SDL window with its GL context and gives the fixtures their per-test checks.
 * GLShaderTest wraps GLWindowTest: its registry is made after the window exists and destroyed
 * before the final error check, which thus covers the cleanup too.
 */
#include "tests/gl/GLWindow.h"
#include "core/GLState.h"
#include "render/GameShader.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <IL/ilu.h>
#include <SDL/SDL.h>
#include <cstdlib>
#include <unistd.h>

void GLWindow_Open()
{
    static bool open = false;
    if (open)
        return;
    setenv("SDL_VIDEODRIVER", "x11", 0);
    // An X server that resets after its last client left refuses connections for a moment.
    int tries = 0;
    // Sleeps 0.1 s after each failure but the last, so 50 failures take about 4.9 s and leave
    // tries at 50.
    while (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0 && ++tries < 50)
        usleep(100000);
    ASSERT_LT(tries, 50) << SDL_GetError();
    ASSERT_NE(SDL_SetVideoMode(C_WINDOW_WIDTH, C_WINDOW_HEIGHT, 32, SDL_OPENGL), nullptr) << SDL_GetError();
    ASSERT_EQ(glewInit(), (GLenum)GLEW_OK);
    ilInit();
    iluInit();
    C_SetFixedGLState();
    open = true;
}

s32 GLWindow_BufferSize(u32 buffer, u32 target)
{
    GLint size = -1;
    glBindBuffer(target, buffer);
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    glBindBuffer(target, 0);
    return size;
}

GArray<const char*> GLWindow_Defines(std::initializer_list<const char*> names)
{
    // Holds the pointers, not copies, so the strings must outlive the array.
    GArray<const char*> out;
    for (const char* n : names)
        out.Insert(out.Size(), n);
    return out;
}

void GLWindowTest::SetUp()
{
    GLWindow_Open();
    while (glGetError() != GL_NO_ERROR)
    {
    }
}

void GLWindowTest::TearDown()
{
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

void GLShaderTest::SetUp()
{
    GLWindowTest::SetUp();
    Shader_CreateManager();
}

void GLShaderTest::TearDown()
{
    // A program still in use is only marked for deletion, so it is unbound first.
    glUseProgram(0);
    Shader_ReleaseAll();
    Shader_DestroyManager();
    GLWindowTest::TearDown();
}
