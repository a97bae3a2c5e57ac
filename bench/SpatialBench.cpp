// The level's spatial index at its real size: 200 cells per axis (8 000 000
// cells) over a cube of half size 1000. Creation, destruction, 3000 tree-sized
// inserts, a camera frustum query and a pick ray's walk to the far side; and,
// for comparison, creating and freeing 8 000 000 empty GList cell lists.
// Counters: grid_rss_MB is the resident memory the created index adds,
// peak_rss_MB the process's peak so far (run one benchmark per process with
// --benchmark_filter to read it per case).
#include "render/GameRender.h"
#include "render/Camera.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

const float kHalf = 1000.0f;
const float kCells = 200.0f;
const int kClients = 3000;

double ResidentMB()
{
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (f)
    {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(f);
    }
    return resident * (double)sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

double PeakMB()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

void InitLevelGrid(SSpatialGrid& grid)
{
    float dims[3] = {kCells, kCells, kCells};
    grid.Init({{-kHalf, -kHalf, -kHalf}, {kHalf, kHalf, kHalf}}, dims);
}

// Trees over the inner 80 % of the terrain: 4 x 4 x 12 boxes standing on z = 0..60.
std::vector<std::unique_ptr<SMeshClient>> MakeTrees()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> xy(-0.8f * kHalf, 0.8f * kHalf), z(0.0f, 60.0f);
    std::vector<std::unique_ptr<SMeshClient>> trees;
    for (int i = 0; i < kClients; i++)
    {
        auto c = std::make_unique<SMeshClient>();
        Vec3 p = {xy(rng), xy(rng), z(rng)};
        c->Box = {p - Vec3{2, 2, 0}, p + Vec3{2, 2, 12}};
        trees.push_back(std::move(c));
    }
    return trees;
}

void BM_IndexCreate(benchmark::State& state)
{
    double before = ResidentMB(), added = 0;
    for (auto _ : state)
    {
        SSpatialGrid grid;
        InitLevelGrid(grid);
        state.PauseTiming();
        added = ResidentMB() - before;
        grid.Destroy();
        state.ResumeTiming();
    }
    state.counters["grid_rss_MB"] = added;
    state.counters["peak_rss_MB"] = PeakMB();
}

void BM_IndexDestroy(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        SSpatialGrid grid;
        InitLevelGrid(grid);
        state.ResumeTiming();
        grid.Destroy();
    }
    state.counters["peak_rss_MB"] = PeakMB();
}

void BM_Insert3000(benchmark::State& state)
{
    auto trees = MakeTrees();
    SSpatialGrid grid;
    InitLevelGrid(grid);
    double before = ResidentMB(), added = 0;
    for (auto _ : state)
    {
        for (auto& c : trees)
            grid.AddClient(c.get());
        state.PauseTiming();
        added = ResidentMB() - before;
        for (auto& c : trees)
            grid.RemoveClient(c.get());
        state.ResumeTiming();
    }
    state.counters["inserts_rss_MB"] = added;
    state.counters["peak_rss_MB"] = PeakMB();
}

void BM_Remove3000(benchmark::State& state)
{
    auto trees = MakeTrees();
    SSpatialGrid grid;
    InitLevelGrid(grid);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (auto& c : trees)
            grid.AddClient(c.get());
        state.ResumeTiming();
        for (auto& c : trees)
            grid.RemoveClient(c.get());
    }
}

// The game's camera: a few units above the slope, looking down it, far plane 2000.
void BM_FrustumQuery(benchmark::State& state)
{
    auto trees = MakeTrees();
    SSpatialGrid grid;
    InitLevelGrid(grid);
    for (auto& c : trees)
        grid.AddClient(c.get());
    g_Camera = {{0, 700, 40}, {0, 600, 20}, {0, 0, 1}, 60, (float)C_WINDOW_WIDTH / C_WINDOW_HEIGHT, 1, 2000};
    Plane planes[6];
    Cam_BuildFrustum(planes);
    GArray<IRenderable*> results;
    for (auto _ : state)
    {
        g_QueryStamp++;
        results.Resize(0);
        grid.Root->QueryPlanesMeshes(results, planes, 6);
        benchmark::DoNotOptimize(results.data);
    }
    state.counters["found"] = results.Size();
    for (auto& c : trees)
        grid.RemoveClient(c.get());
}

// A pick ray from one corner of the cube to the other that hits nothing: the
// walk crosses about 400 cells and ray-casts every tree in them.
void BM_RayWalk(benchmark::State& state)
{
    auto trees = MakeTrees();
    SSpatialGrid grid;
    InitLevelGrid(grid);
    for (auto& c : trees)
        grid.AddClient(c.get());
    Ray ray = {{-999, -999, 1}, {1, 1, 0.001f}};
    ray.dir.Normalize();
    SPickState pick;
    for (auto _ : state)
    {
        g_QueryStamp++;
        benchmark::DoNotOptimize(grid.RayWalk(ray, pick));
    }
    for (auto& c : trees)
        grid.RemoveClient(c.get());
}

// The cells as a plain array of empty GList cell lists (24 bytes each).
void BM_ListArrayCreateBaseline(benchmark::State& state)
{
    double before = ResidentMB(), added = 0;
    for (auto _ : state)
    {
        auto cells = std::make_unique<GArray<GList<IRenderable*>>>();
        cells->Resize((u32)(kCells * kCells * kCells));
        state.PauseTiming();
        added = ResidentMB() - before;
        cells.reset();
        state.ResumeTiming();
    }
    state.counters["grid_rss_MB"] = added;
    state.counters["peak_rss_MB"] = PeakMB();
}

void BM_ListArrayDestroyBaseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto cells = std::make_unique<GArray<GList<IRenderable*>>>();
        cells->Resize((u32)(kCells * kCells * kCells));
        state.ResumeTiming();
        cells.reset();
    }
    state.counters["peak_rss_MB"] = PeakMB();
}

}  // namespace

BENCHMARK(BM_IndexCreate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexDestroy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Remove3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrustumQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RayWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListArrayCreateBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListArrayDestroyBaseline)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
