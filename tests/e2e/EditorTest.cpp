// The editor in the running game: with SKELVARN_EDITOR=1 the root menu's
// options show, '3' opens the terrain menu and '0' goes back, and a stroke
// with sculpting on changes the terrain under the pointer. Skipped while the
// game loads no level (no "Edit mode is on" line). An edit saved with Ctrl+S
// is found again when the game restarts on the saved level, without the
// trees the game spawned.
#include "tests/e2e/Harness.h"

#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{

const int kW = 1024, kH = 576;

int ReadNumber(const std::string& text, const std::string& label)
{
    size_t at = text.find(label);
    return at == std::string::npos ? -1 : atoi(text.c_str() + at + label.size());
}

struct SWindowShot
{
    unsigned long window = 0;
    int left = 0, top = 0;
    std::string rgb;

    void Take()
    {
        rgb = E2E_Command("import -window root -crop " + std::to_string(kW) + "x" + std::to_string(kH) + "+" +
                          std::to_string(left) + "+" + std::to_string(top) + " +repage -depth 8 rgb:-");
    }
    int Brightness(int x, int y) const
    {
        size_t at = ((size_t)y * kW + x) * 3;
        return (unsigned char)rgb[at] + (unsigned char)rgb[at + 1] + (unsigned char)rgb[at + 2];
    }
    // White text pixels in the box.
    int White(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                n += Brightness(x, y) > 700;
        return n;
    }
};

int Differing(const SWindowShot& a, const SWindowShot& b, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            n += a.Brightness(x, y) != b.Brightness(x, y);
    return n;
}

TEST(Editor, RootMenuTerrainMenuAndAStrokeUnderThePointer)
{
    setenv("SKELVARN_EDITOR", "1", 1);
    SGameRun run = E2E_Start();
    unsetenv("SKELVARN_EDITOR");
    SWindowShot shot;
    shot.window = E2E_WaitWindow();
    ASSERT_NE(shot.window, 0u) << E2E_ReadFile(run.output);
    sleep(4);
    if (E2E_ReadFile(run.output).find("Edit mode is on") == std::string::npos)
    {
        E2E_CloseWindow(shot.window);
        E2E_Wait(run);
        GTEST_SKIP() << "this game build loads no level";
    }
    std::string info = E2E_Command("xwininfo -id " + std::to_string(shot.window));
    shot.left = ReadNumber(info, "Absolute upper-left X:");
    shot.top = ReadNumber(info, "Absolute upper-left Y:");
    ASSERT_GE(shot.left, 0) << info;

    // The root: four option lines, no fifth or sixth.
    shot.Take();
    ASSERT_EQ(shot.rgb.size(), (size_t)kW * kH * 3);
    for (int line = 0; line < 4; line++)
        EXPECT_GT(shot.White(10, 100 + 20 * line, 200, 120 + 20 * line), 10) << line;
    EXPECT_EQ(shot.White(10, 180, 200, 220), 0);

    // '3': five options and "0: go back"; '2': sculpting on.
    E2E_HoldKeys("3");
    E2E_HoldKeys("2");
    usleep(300000);
    shot.Take();
    EXPECT_GT(shot.White(10, 200, 200, 220), 10);
    EXPECT_GT(shot.White(824, 100, 924, 200), 10);  // the brush rows' labels

    // A stroke below the horizon, then "Update" to redraw the terrain.
    std::string w = std::to_string(shot.window);
    E2E_Command("xdotool mousemove --window " + w + " 512 420");
    usleep(400000);
    SWindowShot before = shot;
    before.Take();
    E2E_Command("xdotool mousedown 1");
    usleep(1500000);
    E2E_Command("xdotool mouseup 1");
    usleep(300000);
    E2E_Command("xdotool mousemove --window " + w + " 512 420");
    SWindowShot after = shot;
    after.Take();
    EXPECT_GT(Differing(before, after, 412, 320, 612, 520), 200);

    E2E_HoldKeys("0");
    usleep(300000);
    shot.Take();
    EXPECT_EQ(shot.White(10, 180, 200, 220), 0);
    E2E_CloseWindow(shot.window);
    EXPECT_EQ(E2E_Wait(run), 0);
}

// Counts of word in text.
int Occurrences(const std::string& text, const std::string& word)
{
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        n++;
    return n;
}

// Waits until the run's output holds word count times; false after seconds.
bool WaitOutput(const SGameRun& run, const std::string& word, int count, double seconds)
{
    for (int i = 0; i < (int)(seconds * 10); i++)
    {
        if (Occurrences(E2E_ReadFile(run.output), word) >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// From the intro through "Start" into Level 1 with the editor on, then an optional edit, Ctrl+S,
// and the window closed: the saved level file's text, "" when the save did not happen.
std::string EditAndSave(SGameRun& run, bool edit)
{
    SRunGuard guard(run);
    unsigned long window = E2E_WaitWindow();
    EXPECT_NE(window, 0u) << E2E_ReadFile(run.output);
    if (!window || !WaitOutput(run, "Edit mode is on", 1, 20))
        return "";
    std::string w = std::to_string(window);
    sleep(2);
    E2E_HoldKeys("space");
    sleep(3);
    E2E_Command("xdotool mousemove --window " + w + " 511 360");
    usleep(300000);
    E2E_Command("xdotool mousedown 1");
    usleep(400000);
    E2E_Command("xdotool mouseup 1");
    // The second level loaded with the editor on is Level 1.
    EXPECT_TRUE(WaitOutput(run, "Edit mode is on", 2, 60)) << E2E_ReadFile(run.output);
    sleep(3);
    if (edit)
    {
        // The scene menu's "FogDist" row (row 13) dragged to the right.
        E2E_Command("xdotool mousemove --window " + w + " 1000 500");
        E2E_HoldKeys("2");
        usleep(500000);
        E2E_Command("xdotool mousemove --window " + w + " 974 370");
        usleep(400000);
        E2E_Command("xdotool mousedown 1");
        usleep(400000);
        for (int i = 0; i < 6; i++)
        {
            E2E_Command("xdotool mousemove_relative 5 0");
            usleep(200000);
        }
        E2E_Command("xdotool mouseup 1");
        usleep(500000);
    }
    E2E_Command("xdotool mousemove --window " + w + " 512 450");
    E2E_HoldKeys("ctrl+s");
    bool saved = WaitOutput(run, "Level saved: ", 1, 20);
    EXPECT_TRUE(saved) << E2E_ReadFile(run.output);
    E2E_CloseWindow(window);
    EXPECT_EQ(E2E_Wait(run, 30), 0) << E2E_ReadFile(run.output);
    return saved ? E2E_ReadFile(run.folder + "/SkelvarnGame/Data/Levels/_TmpSkelvarn.kvm") : "";
}

TEST(Editor, AnEditSavedWithCtrlSIsThereWhenTheGameStartsOnTheSavedLevel)
{
    SGameRun first = E2E_StartWithLevels({}, {"SKELVARN_EDITOR=1"});
    std::string saved = EditAndSave(first, true);
    ASSERT_NE(saved, "");
    // Level 1 holds the rider only: the 3000 trees the game spawned are not saved.
    EXPECT_EQ(Occurrences(saved, "\nentity "), 1) << saved.size() << " bytes";
    EXPECT_EQ(Occurrences(saved, "entity Rider "), 1);
    EXPECT_EQ(Occurrences(saved, "entity Tree"), 0);
    EXPECT_EQ(saved.find("fdist=2400.000000"), std::string::npos) << "the fog row was not edited";

    // The game restarted on the saved level as Level 1, saved again without an edit: the same level.
    SGameRun second = E2E_StartWithLevels({{"Level1.kvm", saved}}, {"SKELVARN_EDITOR=1"});
    EXPECT_EQ(EditAndSave(second, false), saved);
}

}  // namespace
