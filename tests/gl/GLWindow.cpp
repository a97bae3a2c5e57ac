#include "tests/gl/GLWindow.h"
#include "core/GLState.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <IL/ilu.h>
#include <SDL/SDL.h>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

void GLWindow_Open()
{
    static bool open = false;
    if (open)
        return;
    setenv("SDL_VIDEODRIVER", "x11", 0);
    // An X server that resets after its last client left refuses connections for a moment.
    int tries = 0;
    while (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0 && ++tries < 50)
        usleep(100000);
    ASSERT_LT(tries, 50) << SDL_GetError();
    ASSERT_NE(SDL_SetVideoMode(1024, 576, 32, SDL_OPENGL), nullptr) << SDL_GetError();
    ASSERT_EQ(glewInit(), (GLenum)GLEW_OK);
    ilInit();
    iluInit();
    C_SetFixedGLState();
    open = true;
}

GLFolderGuard::GLFolderGuard(const std::string& folder)
{
    char* here = getcwd(nullptr, 0);
    previous = here ? here : ".";
    free(here);
    EXPECT_EQ(chdir(folder.c_str()), 0) << folder;
}

GLFolderGuard::~GLFolderGuard()
{
    EXPECT_EQ(chdir(previous.c_str()), 0);
}

std::string GLWindow_TempFolder()
{
    char name[] = "/tmp/skv-gl-XXXXXX";
    const char* made = mkdtemp(name);
    EXPECT_NE(made, nullptr);
    return made ? made : "";
}

GLTempFolder::GLTempFolder() : path(GLWindow_TempFolder()), entered(new GLFolderGuard(path))
{
}

GLTempFolder::~GLTempFolder()
{
    entered.reset();
    if (!path.empty())
        std::filesystem::remove_all(path);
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
