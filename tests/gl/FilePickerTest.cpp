/*
 * Feeds queued SDL key and mouse events to the model file picker and checks the path it returns
 * and the state it leaves behind. A test usually puts empty files into Data/Models of a temporary
 * folder, queues its input, and only then calls C_ChooseModelFile, which takes events from the
 * queue until one of them chooses or cancels. Events behind that one must survive the call.
 */
#include "tests/gl/GLWindow.h"
#include "core/Events.h"
#include "render/FileDialog.h"
#include "render/GLFont.h"
#include "render/GameRT.h"
#include "render/GameShader.h"

#include <GL/glew.h>
#include <SDL/SDL.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The picker's window, font and "GUI" program come from the build's data folder;
// the test then works in a temporary folder with its own Data/Models.
class FilePicker : public GLShaderTest
{
protected:
    void SetUp() override
    {
        GLShaderTest::SetUp();
        {
            // The inner scope ends the visit to the data folder before the temporary one is made.
            // The program is fetched now because its files are out of reach later; the call for
            // the same program in the temporary folder relies on this one.
            SFolderGuard data(SKELVARN_DATA_DIR "/..");
            g_Font = new GLFont(1.0f);
            Shader_GetProgram("GUI", "GUI", GArray<const char*>());
        }
        folder = new STempFolder();
        SDL_Event e;
        // Making the window may have queued events of its own. They are dropped so that the
        // picker, and the count of leftover events, see only what a test pushes.
        while (SDL_PollEvent(&e))
        {
        }
    }
    void TearDown() override
    {
        delete folder;
        delete g_Font;
        g_Font = nullptr;
        GLShaderTest::TearDown();
    }
    void MakeModels(std::initializer_list<const char*> names)
    {
        // mkdir makes one level at a time and fails on a folder that exists, so a test can call
        // this only once.
        ASSERT_EQ(mkdir("Data", 0755), 0);
        ASSERT_EQ(mkdir("Data/Models", 0755), 0);
        for (const char* name : names)
            TestFolder_WriteFile(std::string("Data/Models/") + name, "");
    }
    static void PushKey(SDLKey key)
    {
        SDL_Event e = {};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&e), 0);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&e), 0);
    }
    static std::string WorkingDir()
    {
        // With a null buffer glibc allocates the string itself, which is why it is freed here.
        char* cwd = getcwd(nullptr, 0);
        std::string s = cwd ? cwd : "";
        free(cwd);
        return s;
    }
    STempFolder* folder = nullptr;
};

TEST_F(FilePicker, KeysMoveAndEnterChoosesARelativePath)
{
    MakeModels({"b.mdd", "a.mdd", "Z.mdd", "no model.mdd", "notes.txt"});
    // The selection starts on row 0 and capitals sort before small letters: down, down, up, down
    // goes through rows 1, 2, 1, 2, and row 2 is b.mdd.
    for (SDLKey key : {SDLK_DOWN, SDLK_DOWN, SDLK_UP, SDLK_DOWN, SDLK_RETURN, SDLK_ESCAPE})
        PushKey(key);
    std::string before = WorkingDir();
    GString out("stale");
    EXPECT_EQ(C_ChooseModelFile(out), 1);
    EXPECT_STREQ(out.data, "Data/Models/b.mdd");  // Z.mdd, a.mdd, b.mdd
    EXPECT_EQ(WorkingDir(), before);
    // The events behind the choice stay queued for the game.
    SDL_Event e;
    int left = 0;
    while (SDL_PollEvent(&e))
        left += e.type == SDL_KEYUP || e.type == SDL_KEYDOWN;
    // The release of Return and both halves of Escape make three.
    EXPECT_EQ(left, 3);
}

TEST_F(FilePicker, EscapeGivesAnEmptyPath)
{
    MakeModels({"a.mdd"});
    PushKey(SDLK_DOWN);
    PushKey(SDLK_ESCAPE);
    GString out("stale");
    EXPECT_EQ(C_ChooseModelFile(out), 0);
    EXPECT_STREQ(out.data, "");
}

TEST_F(FilePicker, ClickChoosesARow)
{
    MakeModels({"a.mdd", "b.mdd", "c.mdd"});
    SDL_Event e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = 100;
    // Half way down the third row, index 2.
    e.button.y = (Uint16)(PICKER_LIST_TOP + 2.5f * PICKER_ROW_HEIGHT);
    ASSERT_EQ(SDL_PushEvent(&e), 0);
    GString out;
    EXPECT_EQ(C_ChooseModelFile(out), 1);
    EXPECT_STREQ(out.data, "Data/Models/c.mdd");
}

TEST_F(FilePicker, MissingModelsFolderListsNothing)
{
    PushKey(SDLK_RETURN);  // nothing to choose
    PushKey(SDLK_ESCAPE);
    GString out("stale");
    EXPECT_EQ(C_ChooseModelFile(out), 0);
    EXPECT_STREQ(out.data, "");
}

// Opened from inside a render target with the game's state set, the picker hands
// everything back: framebuffer, its draw buffer, viewport, enables, program, and
// keys and buttons re-read from SDL (whose releases it ate).
TEST_F(FilePicker, RestoresGLStateAndResyncsInput)
{
    MakeModels({"a.mdd"});
    GRenderTarget target;
    target.Create(256, 128, 0, 0, 0, 1, 0);
    target.Begin();
    glViewport(3, 4, 50, 60);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glActiveTexture(GL_TEXTURE3);
    u32 program = Shader_GetProgram("GUI", "GUI", GArray<const char*>());
    glUseProgram(program);
    // SDL itself has seen no such press, so a re-read must turn both to 0. The viewport, blending
    // and texture unit set above likewise differ from GL's defaults, so a picker that merely reset
    // them would fail here.
    g_Keys[SDLK_1] = 1;
    g_MouseLeft = 1;
    g_PrevMouseLeft = 0;
    PushKey(SDLK_RETURN);
    GString out;
    EXPECT_EQ(C_ChooseModelFile(out), 1);

    GLint fbo = 0, drawBuffer = 0, viewport[4] = {}, active = 0, current = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ((u32)fbo, target.FrameBuffer);
    EXPECT_EQ(drawBuffer, GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[3], 60);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(active, GL_TEXTURE3);
    EXPECT_EQ((u32)current, program);
    EXPECT_EQ(g_Keys[SDLK_1], 0);
    EXPECT_EQ(g_MouseLeft, 0);
    EXPECT_EQ(g_PrevMouseLeft, 0);

    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    target.End();
}

}  // namespace
