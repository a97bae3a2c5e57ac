// The game's own costs, in one process with a real GL window (needs an X display):
// start-up to the first intro frame (window, shaders, font, the game's Init, one step
// and one frame), loading Level 1 with its 3,000 trees, and one CLevel::Update step of
// Level 5 with its 4,000 trees while the rider rides.
#include "core/GLState.h"
#include "core/IGame.h"
#include "core/InputAction.h"
#include "game/SkelvarnGame.h"
#include "render/GLFont.h"
#include "render/GameShader.h"
#include "world/GameLevel.h"
#include "world/Physics.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <IL/ilu.h>
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

static SkelvarnGame s_Game;
static bool s_Started = false;

// Everything main does before its loop, then the game's Init, one step and one frame: the
// first intro frame. Seconds.
static double StartGame()
{
    auto t0 = std::chrono::steady_clock::now();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_NOPARACHUTE) != 0 ||
        !SDL_SetVideoMode(C_WINDOW_WIDTH, C_WINDOW_HEIGHT, 32, SDL_OPENGL) || glewInit() != GLEW_OK)
        return -1;
    ilInit();
    iluInit();
    if (chdir((std::string(SKELVARN_DATA_DIR) + "/..").c_str()) != 0)
        return -1;
    Entity_RegisterTypes();
    Shader_CreateManager();
    Phy_Init();
    C_SetFixedGLState();
    g_Font = new GLFont(1.0f);
    s_Game.Init();
    s_Game.Update(0, 1.0f / 60.0f);
    s_Game.Render(0);
    SDL_GL_SwapBuffers();
    glFinish();
    s_Started = true;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

static void BM_StartToFirstIntroFrame(benchmark::State& state)
{
    for (auto _ : state)
    {
        if (s_Started)
        {
            state.SkipWithError("start-up runs once per process");
            return;
        }
        double seconds = StartGame();
        if (seconds < 0)
        {
            state.SkipWithError("no GL window (DISPLAY unset?) or no game folder");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_StartToFirstIntroFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

static bool Ready(benchmark::State& state)
{
    if (!s_Started && StartGame() < 0)
    {
        state.SkipWithError("no GL window (DISPLAY unset?) or no game folder");
        return false;
    }
    return true;
}

static void BM_LoadLevel1(benchmark::State& state)
{
    if (!Ready(state))
        return;
    for (auto _ : state)
    {
        Game_LoadLevel(g_LevelTable[0].file, g_LevelTable[0].treesSpawned);
        glFinish();
    }
}
BENCHMARK(BM_LoadLevel1)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_Level5Step(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Game_BeginLevel(4);
    Game_LoadLevel(g_LevelTable[4].file, g_LevelTable[4].treesSpawned);
    g_InputActions[2].state = INPUT_STATE_HELD;  // MOVE_FWD: the rider pushes down the slope
    for (int i = 0; i < 60; i++)
        g_Level->Update(1.0f / 60.0f);
    for (auto _ : state)
        g_Level->Update(1.0f / 60.0f);
    g_InputActions[2].state = INPUT_STATE_UP;
    state.counters["entities"] = (double)g_Level->UpdateList.Size();
}
BENCHMARK(BM_Level5Step)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

BENCHMARK_MAIN();
