// One frame of a level with 300 rocks in view: the shadow pass, the lit pass and
// the whole frame, each finished with glFinish, in milliseconds per frame. Needs
// an X server (DISPLAY).
#include "core/GLState.h"
#include "render/Camera.h"
#include "render/GameMesh.h"
#include "render/GameShader.h"
#include "world/GameLevel.h"
#include "world/Physics.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <unistd.h>

namespace {

// Builds one level scene on first use and times drawing it in three ways. The benchmarks share
// that scene, the render queue in Queues[0] and the global camera and matrices, so each sets the
// view state it needs before drawing. BM_ShadowPass fills the queue with CollectRenderOps before
// it draws; BM_LitPass goes straight to RenderScene.
struct SBenchScene
{
    CLevel* level = nullptr;
    GMesh* rock = nullptr;
    std::deque<SMeshClient> rocks;

    SBenchScene()
    {
        // The chain stops at the first failure, and its order counts: glewInit needs the GL
        // context that SDL_SetVideoMode creates. The chdir lets the relative "Data/..." paths
        // below resolve.
        if (chdir(SKELVARN_DATA_DIR "/..") != 0 || SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0 ||
            !SDL_SetVideoMode(C_WINDOW_WIDTH, C_WINDOW_HEIGHT, 32, SDL_OPENGL) || glewInit() != GLEW_OK)
        {
            fprintf(stderr, "no GL window\n");
            exit(1);
        }
        ilInit();
        C_SetFixedGLState();
        Shader_CreateManager();
        Phy_Init();
        level = new CLevel();
        g_Level = level;
        level->Settings.TerrainSize = {1000, 1000, 300};
        level->Settings.SkyTexture = "Data/Textures/Sky/WinterClear.png";
        level->BuildLevel();
        rock = Mesh_Load("Data/Models/Rock.mdd");
        // 20 x 15 rocks ahead of the eye, all within the draw distance.
        for (int i = 0; i < 300; i++)
        {
            // The level is handed pointers to these elements. A deque keeps them valid as it grows
            // at the end, where a vector would move them.
            rocks.emplace_back();
            SMeshClient& c = rocks.back();
            c.Mesh = rock;
            // i = 0 stands at (-190, 20), i = 20 starts the second row at (-190, 42) and i = 299
            // ends at (190, 328).
            c.SetPosition({-190.0f + 20.0f * (i % 20), 20.0f + 22.0f * (i / 20), 0});
            c.UpdateBounds(false, true);
            level->AddRenderable(&c);
        }
        g_Camera = {{0, -40, 60}, {0, 150, 0}, {0, 0, 1}, 60, (float)C_WINDOW_WIDTH / C_WINDOW_HEIGHT, 1, 3000};
    }
};

SBenchScene& Scene()
{
    // Built in the first call and kept for later ones. Benchmarks call this before their loops, so
    // set-up is not timed.
    static SBenchScene scene;
    return scene;
}

void BM_ShadowPass(benchmark::State& state)
{
    CLevel* level = Scene().level;
    SCameraState saved = g_Camera;
    for (auto _ : state)
    {
        g_ViewOrigin = saved.Position;
        level->ShadowTarget.Begin();
        glClear(GL_DEPTH_BUFFER_BIT);
        CLevel::SetupShadowCamera(level);
        Cam_LookAtMatrix(g_ViewMatrix);
        Cam_OrthoProjection(g_ProjectionMatrix);
        glUseProgram(level->ShadowProgram);
        CLevel::CollectRenderOps(level, 1, 1.0f, 0, 1);
        CLevel::RenderScene(level, 1.0f, 1);
        level->ShadowTarget.End();
        // Puts the player's view back, so the next iteration and the later benchmarks don't start
        // from the shadow camera.
        g_Camera = saved;
        glFinish();
    }
    state.counters["ops"] = level->Queues[0].Entries.Size();
}

void BM_LitPass(benchmark::State& state)
{
    CLevel* level = Scene().level;
    for (auto _ : state)
    {
        g_ViewOrigin = g_Camera.Position;
        level->SceneTarget.Begin();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Cam_LookAtMatrix(g_ViewMatrix);
        // Fov is in degrees and the matrix takes radians: 60 becomes about 1.047.
        g_ProjectionMatrix = Mat4_Perspective(g_Camera.Fov / 180.0f * 3.1415927f, g_Camera.Aspect, g_Camera.Near,
                                              g_Camera.Far);
        CLevel::RenderScene(level, 1.0f, 0);
        level->SceneTarget.End();
        glFinish();
    }
    state.counters["ops"] = level->Queues[0].Entries.Size();
}

void BM_WholeFrame(benchmark::State& state)
{
    CLevel* level = Scene().level;
    for (auto _ : state)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        level->Render(1.0f);
        glFinish();
    }
}

// Benchmarks run in the order registered here, so by default the shadow pass comes before the lit
// pass.
BENCHMARK(BM_ShadowPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LitPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
