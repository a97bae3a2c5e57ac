// The start-up tree: generating "Data/Generators/PineTree0.mgn" and storing its copy,
// which builds the four levels of detail and the GPU buffers. Needs an X display.
#include "meshgen/MeshGen.h"
#include "core/Platform.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <IL/ilu.h>
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>
#include <iostream>
#include <string>
#include <unistd.h>

static bool OpenWindow()
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0 ||
        !SDL_SetVideoMode(C_WINDOW_WIDTH, C_WINDOW_HEIGHT, 32, SDL_OPENGL))
        return false;
    if (glewInit() != GLEW_OK)
        return false;
    ilInit();
    iluInit();
    return chdir((std::string(SKELVARN_DATA_DIR) + "/..").c_str()) == 0;
}

static void BM_StartUpTree(benchmark::State& state)
{
    static bool open = OpenWindow();
    if (!open)
    {
        state.SkipWithError("no GL window (DISPLAY unset?) or no game folder");
        return;
    }
    for (auto _ : state)
    {
        C_SRand(1);
        STreeMeshGen gen;
        gen.Generate("Data/Generators/PineTree0.mgn");
        Mesh_AddCopy("[tree00]", gen.Mesh);
        glFinish();
        GMesh* mesh = Mesh_Load("[tree00]");
        state.PauseTiming();
        Mesh_Release(mesh);
        Mesh_Release(mesh);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpTree)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    // The generator prints its outline on every run: the report goes to stderr, stdout nowhere.
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    if (!freopen("/dev/null", "w", stdout))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
