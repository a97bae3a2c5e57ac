/*
 * The program's main function: creates the game, makes its data folder the
 * working directory, starts SDL, the window, GLEW and DevIL, runs the fixed
 * 1/60 s loop and tears everything down in a fixed order.
 *
 * The executable's entry, built into skelvarn and into no library: the one
 * core file that may include render, sound and world.
 */
#include "core/Error.h"
#include "core/Events.h"
#include "core/FixedStep.h"
#include "core/GLState.h"
#include "core/IGame.h"
#include "core/MemPool.h"
#include "core/Platform.h"
#include "render/GLFont.h"
#include "render/GUI.h"
#include "render/GameShader.h"
#include "sound/Sound.h"
#include "world/Entity.h"
#include "world/Physics.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <IL/ilu.h>
#include <SDL/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A missing data folder stops the game at once; error.log is not written, since
// it would land in whatever folder the game was started from.
static void EnterDataFolder(const char* argv0)
{
    GString exe = C_ExecutablePath();
    GString folder = C_GameFolder(argv0, exe.data, g_GameName);
    if (C_SetWorkingDir(folder.data))
        return;
    GString text;
    text.Format(1024, "! Data folder missing !\nThe folder \"%s\" cannot be entered\n", folder.data);
    C_ShowErrorAndExit(text.data);
}

static void StartVideo()
{
    setenv("SDL_VIDEODRIVER", "x11", 0);  // no fallback to a terminal driver without X
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_NOPARACHUTE) < 0)
        C_FatalError("! SDL Initialization error !\nSDL says: %s\n", SDL_GetError());
    printf("SDL successfully initialized\n");
    SDL_EnableUNICODE(1);
    if (!SDL_SetVideoMode(C_WINDOW_WIDTH, C_WINDOW_HEIGHT, 32, SDL_OPENGL))
    {
        printf("! Video mode error !\n");
        C_FatalError("! SDL Video mode error !\nSDL says: %s\n", SDL_GetError());
    }
    SDL_WM_SetCaption(g_GameName, g_GameName);  // the window and its icon bear the game's name
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (glewInit() != GLEW_OK)
    {
        printf("! OpenGL Extension error !\n");
        C_FatalError("! OpenGL Extension error !\n");
    }
    ilInit();
    iluInit();
}

static void RunStep(float time)
{
    C_BeginInputStep();
    C_PollEvents();
    if (g_MouseCaptured)
    {
        SDL_WarpMouse(512, 288);
        g_PrevMouseX = 512.0f;
        g_PrevMouseY = 288.0f;
    }
    g_Game->Update(time, (float)C_STEP);
    g_SoundSystem.Update((float)C_STEP);
}

// The always-on diagnostics text over the whole window, in pixel space.
static void DrawDiagnostics(double now, double frameTime, float alpha, int frameRate)
{
    u32 program = Shader_GetProgram("GUI", "GUI", GArray<const char*>());
    glUseProgram(program);
    g_ViewMatrix = Mat4_Identity();
    g_ProjectionMatrix = Mat4_Ortho(0, (float)C_WINDOW_WIDTH, 0, (float)C_WINDOW_HEIGHT, -1, 1);
    Shader_SetViewMatrix(program);
    Shader_SetProjectionMatrix(program);
    GString text;
    text.Format(512, "Time: %f\nDelta: %f\nBlendDelta: %f\nFPS: %d", (double)(float)now, (double)(float)frameTime,
                (double)alpha, frameRate);
    g_Font->DrawText(text.data, 0xFFFFFFFFu, 0, 0, C_WINDOW_WIDTH, 0, C_WINDOW_HEIGHT, 14);
}

static void RunLoop()
{
    SFrameClock clock;
    SFrameRate rate;
    Clock_Start(&clock, C_GetTime());
    g_Game->Init();
    FrameRate_Start(&rate, clock.last);
    while (!g_QuitRequested)
    {
        double now = (u32)SDL_GetTicks() / 1000.0;
        Clock_BeginFrame(&clock, now);
        float time;
        while (Clock_NextStep(&clock, &time))
            RunStep(time);
        float alpha = Clock_Alpha(&clock);
        g_Game->Render(alpha);
        FrameRate_Count(&rate, now);
        Clock_EndFrame(&clock, now);
        DrawDiagnostics(now, clock.frameTime, alpha, rate.rate);
        SDL_GL_SwapBuffers();
    }
}

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    memset(g_GameName, 0, sizeof(g_GameName));
    if (!CreateGame())
        return C_GAME_FACTORY_FAILED;
    Entity_RegisterTypes();
    EnterDataFolder(argc > 0 ? argv[0] : "");
    g_MemPool = C_CreateMemPool();
    printf("Starting the game...\n");
    StartVideo();
    Shader_CreateManager();
    g_SoundSystem.Init();  // without sound the game goes on silent
    Phy_Init();
    C_SetFixedGLState();
    g_Font = new GLFont(1.0f);
    RunLoop();

    g_Game->Shutdown();
    delete g_Font;
    g_Font = nullptr;
    GUI_DestroyWidgetStates();
    Phy_Shutdown();
    g_SoundSystem.Shutdown();
    Shader_ReleaseAll();
    Shader_DestroyManager();
    C_ShutdownMemPool();
    SDL_Quit();
    printf("It ends here...\n");
    delete g_GameObject;
    g_GameObject = nullptr;
    g_Game = nullptr;
    return 0;
}
