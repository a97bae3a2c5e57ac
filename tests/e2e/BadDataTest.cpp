// Damaged data met by the real game: images refused within bounded time and memory, a fatal
// refusal's exit, a failed model import, a terrain size out of range, and a missing data folder.
#include "tests/e2e/Harness.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

const std::string kBad = std::string(SKELVARN_SOURCE_DIR) + "/tests/data/bad-inputs/";

// A menu level whose sky and terrain name the given files of the bad inputs, its terrain
// description in folder; an empty name stands for the shipped menu's file.
std::string MenuNaming(const std::string& folder, const std::string& sky, const std::string& heightmap,
                       const std::vector<std::string>& details)
{
    const char* const shipped[4] = {"Data/Textures/Terrain/Snow.png", "Data/Textures/Terrain/SnowN.png",
                                    "Data/Textures/Terrain/Rock.png", "Data/Textures/Terrain/RockN.png"};
    std::string trn = folder + "/T.trn";
    std::string words = heightmap.empty() ? "Data/Terrains/Menu.png" : kBad + heightmap;
    for (size_t i = 0; i < 4; i++)
        words += " " + (i < details.size() ? kBad + details[i] : std::string(shipped[i]));
    E2E_Command("printf '%s\\n' '" + words + "' > " + trn);
    return "KVMF\nterrain file=" + trn + " sx=2000.000000 sy=2000.000000 sz=1400.000000 random=1\nscene sky=" +
           (sky.empty() ? std::string("Data/Textures/Sky/WinterClear.png") : kBad + sky) + "\n";
}

long PeakMB(pid_t pid)
{
    std::string status = E2E_ReadFile("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : strtol(status.c_str() + at + 6, nullptr, 10) / 1024;
}

struct SStarted
{
    double seconds;  // from the start to the running loop
    long peakMB;     // resident peak by then
    std::string output;
};

// No refusal peaks above this, or, where a normal start alone needs more (the sanitized game,
// whose quarantine keeps up to 256 MB of freed memory), above a normal start and the spread
// between two of its runs (seen up to 36 MB apart on a loaded machine).
const long kPeakLimitMB = 500;
const long kSanitizedSpreadMB = 50;

// Starts the game on menu as its menu level, waits for its loop, reads its peak and closes it.
SStarted StartOn(const std::string& menu)
{
    auto start = std::chrono::steady_clock::now();
    SGameRun run = E2E_StartWithLevels({{"Menu.kvm", menu}});
    SRunGuard guard(run);
    unsigned long window = E2E_WaitWindow();
    SStarted s = {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), PeakMB(run.pid), ""};
    EXPECT_NE(window, 0u) << E2E_ReadFile(run.output);
    E2E_CloseWindow(window);
    EXPECT_EQ(E2E_Wait(run), 0);
    s.output = E2E_ReadFile(run.output);
    return s;
}

TEST(BadData, DamagedImagesAreRefusedInBoundedTimeAndMemory)
{
    char tmpl[] = "/tmp/skv-bad-XXXXXX";
    std::string folder = mkdtemp(tmpl);
    // The shipped menu's terrain and sky with nothing else: the time and memory of a normal load.
    SStarted normal = StartOn(MenuNaming(folder, "", "", {}));
    // A refused heightmap leaves the terrain empty before its detail textures are read.
    struct SRun { std::string sky, heightmap; std::vector<std::string> details; };
    const SRun runs[] = {
        {"tga16-4000x4000.tga", "",
         {"hm-truncated-text-chunk.png", "Level1-60.png", "Level1-100.png",
          "fz-timeout-9f0a26cb114c5f2451bfed07c7eb712afacd110b.png"}},
        {"fz-oom-4fb307de9f47382d72b05814e18c01257faaf710.tga", "",
         {"fz-timeout-c5cb2192b4bf7aead9d07f381fcd457c96d1cf6e.png", "hm-overread.tga", "hm-tga-65535-grey.tga",
          "hm-oom.tga"}},
        {"", "hm-tga-65535-grey.tga", {}},
        {"", "hm-oom.tga", {}},
        {"", "hm-8193-grey.png", {}},
    };
    for (const SRun& r : runs)
    {
        SStarted s = StartOn(MenuNaming(folder, r.sky, r.heightmap, r.details));
        std::string what = r.sky + r.heightmap;
        if (!r.heightmap.empty())
        {
            EXPECT_NE(s.output.find("Terrain \"" + folder + "/T.trn\": heightmap \"" + kBad + r.heightmap + "\" is "),
                      std::string::npos) << s.output;
        }
        std::vector<std::string> textures = r.details;
        if (!r.sky.empty())
            textures.push_back(r.sky);
        for (const std::string& t : textures)
            EXPECT_NE(s.output.find("Texture \"" + kBad + t + "\" loading failed..\n"), std::string::npos)
                << t << "\n" << s.output;
        EXPECT_LT(s.seconds - normal.seconds, 5.0) << what;
        EXPECT_LT(s.peakMB - normal.peakMB, 100) << what << ": " << s.peakMB << " MB against " << normal.peakMB;
        EXPECT_LT(s.peakMB, std::max(kPeakLimitMB, normal.peakMB + kSanitizedSpreadMB)) << what;
        printf("%s: started in %.2f s (normal %.2f s), peak %ld MB (normal %ld MB)\n", what.c_str(), s.seconds,
               normal.seconds, s.peakMB, normal.peakMB);
    }
    E2E_Command("rm -rf '" + folder + "'");
}

TEST(BadData, AFatalRefusalExitsWithTheGamesCodeAndNoReport)
{
    // Nothing is shut down on a fatal error, so the sanitized game must not count what it holds as leaks.
    SGameRun run = E2E_StartWithLevels({{"Menu.kvm", "KVMX\n"}});
    SRunGuard guard(run);
    EXPECT_EQ(E2E_Wait(run, 30), 222);
    EXPECT_EQ(E2E_ReadFile(run.folder + "/SkelvarnGame/error.log"),
              "CLevel::LoadSourceLevel - Wrong file type - Data/Levels/Menu.kvm\n");
}

TEST(BadData, AFailedModelImportEndsCleanly)
{
    // The importer leaks inside itself when it gives up on this file; that is not the game's leak.
    char tmpl[] = "/tmp/skv-bad-XXXXXX";
    std::string folder = mkdtemp(tmpl);
    E2E_Command("printf 'model file=" + kBad + "obj-failed-import-leak.obj ps=Mesh vs=Mesh\\nmodel file=Data/Models/Rock.ply ps=Mesh vs=Mesh\\n' > " +
                folder + "/Bad.mdd");
    SGameRun run = E2E_StartWithLevels(
        {{"Menu.kvm", "KVMF\nentity StaticMesh MeshName=" + folder + "/Bad.mdd Position=0;0;0 Rotation=0;0;0;1 Scale=1;1;1\n"}});
    SRunGuard guard(run);
    unsigned long window = E2E_WaitWindow();
    ASSERT_NE(window, 0u) << E2E_ReadFile(run.output);
    E2E_CloseWindow(window);
    EXPECT_EQ(E2E_Wait(run), 0);
    EXPECT_NE(E2E_ReadFile(run.output).find("Failed to load mesh: " + kBad + "obj-failed-import-leak.obj\n"),
              std::string::npos);
    E2E_Command("rm -rf '" + folder + "'");
}

TEST(BadData, ATerrainSizeOutOfRangeLeavesTheTerrainEmpty)
{
    SStarted s = StartOn(E2E_ReadFile(kBad + "level1-sx-1e39.kvm"));
    EXPECT_NE(s.output.find("Terrain \"Data/Terrains/Level1.trn\": size 3.40282e+38 x 2000 x 1000 is not within 0 to 1e+06\n"),
              std::string::npos) << s.output;
}

TEST(BadData, AMissingDataFolderIsNamedAndStops)
{
    char tmpl[] = "/tmp/skv-bad-XXXXXX";
    std::string folder = mkdtemp(tmpl);
    E2E_Command("mkdir " + folder + "/bin " + folder + "/caller && cp " SKELVARN_EXE " " + folder + "/bin/skelvarn");
    std::string out = E2E_Command("cd " + folder + "/caller && ../bin/skelvarn 2>&1; echo \"exit $?\"");
    EXPECT_NE(out.find("The folder \"../bin/SkelvarnGame/\" cannot be entered\n"), std::string::npos) << out;
    EXPECT_NE(out.find("exit 222"), std::string::npos) << out;
    EXPECT_EQ(out.find("Starting the game"), std::string::npos) << out;
    EXPECT_EQ(E2E_Command("ls " + folder + "/caller"), "") << "error.log written into the caller's folder";
    EXPECT_EQ(E2E_SanitizerReport(out), "");
    E2E_Command("rm -rf '" + folder + "'");
}

}  // namespace
