// The terrain of level 1 (513 x 513 samples) under a real GL context (needs DISPLAY): the whole
// load (heights, leaves, quadtree, body, buffers, normal map) and one frame's PrepareDraw +
// DrawLeaves from the rider's start, with glFinish so the GPU's share is counted.
#include "core/GLState.h"
#include "render/Camera.h"
#include "render/GameShader.h"
#include "world/GameTerrain.h"
#include "world/Physics.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <IL/ilu.h>
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

// Times loading one terrain and drawing it from a fixed view. Both benchmarks go through
// OpenWindow first, which prepares GL, the shaders and physics once and changes the working
// directory so that this relative path resolves. Each then sets the extents on its own CTerrain
// before calling Load.
const char* kLevel = "Data/Terrains/Level1.trn";
const Vec3 kSize = {2000, 2000, 1000};

bool OpenWindow()
{
    static bool open = false;
    // Google Benchmark may call a benchmark function several times, so a successful start is
    // remembered. After a failure the flag stays false and the next call tries again.
    if (open)
        return true;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0 || !SDL_SetVideoMode(1024, 576, 32, SDL_OPENGL) ||
        glewInit() != GLEW_OK || chdir(SKELVARN_DATA_DIR "/..") != 0)
        return false;
    ilInit();
    iluInit();
    C_SetFixedGLState();
    Shader_CreateManager();
    Phy_Init();
    open = true;
    return true;
}

void BM_TerrainLoad(benchmark::State& state)
{
    if (!OpenWindow())
        return state.SkipWithError("no GL window");
    CTerrain terrain;
    terrain.extents = kSize;
    for (auto _ : state)
    {
        terrain.Load(kLevel);
        glFinish();
        state.PauseTiming();
        // Unloads off the clock, so that each timed Load starts from an unloaded terrain.
        terrain.Unload();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TerrainLoad)->Unit(benchmark::kMillisecond);

void BM_TerrainFrame(benchmark::State& state)
{
    if (!OpenWindow())
        return state.SkipWithError("no GL window");
    CTerrain terrain;
    terrain.extents = kSize;
    terrain.Load(kLevel);
    // The ground height can be read only after Load. The eye is 14 units above it and looks at the
    // ground 400 units further on.
    Vec3 eye = {0, 1700, terrain.GetHeight(0, 1700) + 14};
    g_Camera = {eye, {0, 1300, terrain.GetHeight(0, 1300)}, {0, 0, 1}, 60, 1024.0f / 576, 1, 5000};
    Cam_LookAtMatrix(g_ViewMatrix);
    // Repeats the camera's field of view, aspect and planes; change both together.
    g_ProjectionMatrix = Mat4_Perspective(60 * 3.14159265f / 180, 1024.0f / 576, 1, 5000);
    terrain.BindDrawState(false, false);
    u32 visible = 0;
    for (auto _ : state)
    {
        terrain.PrepareDraw(false);
        terrain.DrawLeaves();
        glFinish();
    }
    for (u32 i = 0; i < terrain.leaves.Size(); i++)
        visible += terrain.leaves[i].flags & 1;
    state.counters["visible_leaves"] = visible;
    terrain.Unload();
}
BENCHMARK(BM_TerrainFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
