// The game played as a player would, under the test X server: the intro skipped with
// Space, "Start" clicked, the loading text, the HUD's tree count and falling time, the
// view moving while Up is held, the pause panel and "Continue", a ride to the finish
// line with its end-screen message, "Back to menu" and "Quit". Level 1 is replaced by a
// short fall to the finish line so that the ride ends within seconds.
#include "render/GLFont.h"
#include "tests/e2e/Harness.h"
#include "tests/e2e/Screen.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

const char* const kStartText = "Use arrow keys to move and Space to cut.\nLoading...";

// The built Level 1 with its sky and light, but a terrain file that is missing (so no tree
// is spawned) and gravity tilted strongly towards -Y: the rider falls 2600 units to the
// finish line in some ten seconds, with nothing in its way; long enough to pause first.
std::string ShortLevel1()
{
    std::ifstream f(SKELVARN_DATA_DIR "/Levels/Level1.kvm");
    std::stringstream in;
    in << f.rdbuf();
    std::string text = in.str();
    size_t scene = text.find("scene "), rider = text.find("entity Rider ");
    size_t gravity = text.find("grava=0.000000 gravp=3.141593 gravr=10.000000");
    if (scene == std::string::npos || rider == std::string::npos || gravity == std::string::npos)
        return text;
    text.replace(gravity, 45, "grava=-1.570796 gravp=2.641593 gravr=100.000000");
    rider = text.find("entity Rider ");
    return "KVMF\nterrain file=Data/Terrains/Missing.trn sx=2000.000000 sy=2000.000000 sz=1000.000000\n" +
           text.substr(scene, rider - scene) + "entity Rider Position=0.000000;1000.000000;500.000000\n";
}

// With SKV_E2E_SHOTS naming a folder, the shots the checks looked at are kept there.
void Keep(const SShot& shot, const char* name)
{
    if (const char* folder = getenv("SKV_E2E_SHOTS"))
        Screen_Save(shot, std::string(folder) + "/" + name + ".ppm");
}

void Click(int x, int y)
{
    E2E_Command("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
    usleep(200000);
    E2E_Command("xdotool mousedown 1");
    usleep(400000);
    E2E_Command("xdotool mouseup 1");
}

bool TitleShown(const SShot& shot)
{
    // The lettering's dark blue ring fills a good part of the title rectangle.
    return shot.Count(224, 800, 0, 288, [](const u8* p) { return Screen_IsNear(p, 13, 31, 77, 24); }) > 3000;
}

bool Light(const u8* p)
{
    return Screen_IsNear(p, 230, 230, 230, 22);
}

bool HudRed(const u8* p)
{
    return p[0] > 170 && p[1] < 100 && p[2] < 90;
}

// The time text's warm light grey, told from the bluish sky and snow.
bool HudTime(const u8* p)
{
    return p[0] > 140 && p[0] >= p[2] && p[1] > 110;
}

bool Dark(const u8* p)
{
    return p[0] < 70 && p[1] < 70 && p[2] < 70;
}

bool Good(const STextMatch& m)
{
    return m.recall > 0.5 && m.precision > 0.3;
}

// The number the HUD's time line shows, or -1 when none reads well.
int ReadTimeLeft(const SShot& shot)
{
    int best = -1;
    double bestScore = 0;
    for (int n = 0; n <= 100; n++)
    {
        STextMatch m = Screen_MatchText(shot, "Time left: " + std::to_string(n), 1, 0, 50, 500, 74, 500, 24,
                                        [](const u8* p) { return HudTime(p) || HudRed(p); }, 45);
        double score = m.recall * m.precision;
        if (Good(m) && score > bestScore)
            bestScore = score, best = n;
    }
    return best;
}

// Screenshots until test holds for one, for at most seconds; the last shot.
SShot WaitFor(unsigned long window, double seconds, const std::function<bool(const SShot&)>& test)
{
    SShot shot;
    for (double t = 0; t < seconds; t += 0.5)
    {
        shot = Screen_Capture(window);
        if (test(shot))
            return shot;
        usleep(200000);
    }
    return shot;
}

double Luminance(double r, double g, double b)
{
    auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

// The share of the pixels in a ring round a headline's glyphs (4 pixels above and below, 8
// to the sides) against which its colour stands out with at least the given contrast ratio:
// the headline lies inside a backing that sets it off. This level's pale sky is the kindest
// ground a translucent panel can have, so the dark "PAUSE" is held to the enhanced ratio 7,
// which only a backing of its own reaches, and the red messages to the large-text ratio 3.
double HeadlineBacked(const SShot& shot, const char* text, double r, double g, double b, double least)
{
    STextBox t = Screen_TextBox(text, 3, FONT_CENTER_H, 341, 682, 216, 288, 10);
    double ink = Luminance(r, g, b);
    int ring = 0, good = 0;
    for (int y = (int)t.y0 - 4; y < (int)t.y1 + 4; y++)
        for (int x = (int)t.x0 - 8; x < (int)t.x1 + 8; x++)
        {
            bool inside = x >= (int)t.x0 && x < (int)t.x1 && y >= (int)t.y0 && y < (int)t.y1;
            if (inside || x < 0 || y < 0 || x >= 1024 || y >= 576)
                continue;
            const u8* p = shot.At(x, y);
            double l = Luminance(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0);
            double ratio = (std::max(l, ink) + 0.05) / (std::min(l, ink) + 0.05);
            ring++;
            good += ratio >= least;
        }
    return ring ? (double)good / ring : 0;
}

const char* const kEndMessages[] = {"You didn't cut enough trees!", "You failed to get to the end on time!",
                                    "You completed the level!"};

bool EndMessageShown(const SShot& shot)
{
    for (const char* m : kEndMessages)
        if (Good(Screen_MatchText(shot, m, 3, FONT_CENTER_H, 341, 682, 216, 288, 10, [](const u8* p) {
                return p[0] > 170 && p[1] < 90 && p[2] < 90;
            })))
            return true;
    return false;
}

TEST(Game, PlayedFromTheIntroToQuit)
{
    SGameRun run = E2E_StartWithLevels({{"Level1.kvm", ShortLevel1()}});
    SRunGuard guard(run);
    unsigned long window = E2E_WaitWindow();
    ASSERT_NE(window, 0u) << E2E_ReadFile(run.output);

    SShot intro = Screen_Capture(window);
    EXPECT_FALSE(TitleShown(intro)) << "the title came before the intro was skipped";
    E2E_HoldKeys("space");
    SShot menu = WaitFor(window, 6, TitleShown);
    ASSERT_TRUE(TitleShown(menu)) << "Space did not skip the intro";
    EXPECT_TRUE(Good(Screen_MatchText(menu, "Start", 3, FONT_CENTER_H | FONT_CENTER_V, 341, 682, 324, 396, 14, Light)));

    // The loading text shows only while the level loads: a burst of screenshots from the release on.
    E2E_Command("xdotool mousemove 511 360 mousedown 1");
    usleep(400000);
    Screen_StartBurst(window, run.folder + "/burst", 16);
    E2E_Command("xdotool mouseup 1");

    SShot hud = WaitFor(window, 20, [](const SShot& s) {
        return Good(Screen_MatchText(s, "Trees cut: 0/20", 1, 0, 50, 500, 50, 500, 24, HudRed));
    });
    bool loadingShown = false;
    int n = 0;
    for (const SShot& s : Screen_EndBurst(run.folder + "/burst", 16))
    {
        // The light text and its black copy 2 pixels down and right.
        Keep(s, ("burst" + std::to_string(n++)).c_str());
        const int centred = FONT_CENTER_H | FONT_CENTER_V;
        loadingShown = loadingShown || (Screen_MatchText(s, kStartText, 1, centred, 0, 1024, 0, 576, 16, Light).recall > 0.6 &&
                                        Screen_MatchText(s, kStartText, 1, centred, 2, 1024, 2, 576, 16, Dark).recall > 0.12);
    }
    EXPECT_TRUE(loadingShown) << "no loading text";
    ASSERT_TRUE(Good(Screen_MatchText(hud, "Trees cut: 0/20", 1, 0, 50, 500, 50, 500, 24, HudRed)))
        << "no \"Trees cut: 0/20\"";
    Keep(hud, "hud");
    int first = ReadTimeLeft(hud);
    EXPECT_GE(first, 90);
    EXPECT_LE(first, 100);

    // Esc: the pause panel, while the time still runs; "Continue" closes it.
    E2E_HoldKeys("Escape");
    auto pauseShown = [](const SShot& s) {
        return Good(Screen_MatchText(s, "PAUSE", 3, FONT_CENTER_H, 341, 682, 216, 288, 10,
                                     [](const u8* p) { return Screen_IsNear(p, 26, 51, 102, 24); }));
    };
    SShot paused = WaitFor(window, 5, pauseShown);
    Keep(paused, "paused");
    ASSERT_TRUE(pauseShown(paused)) << "no pause panel";
    EXPECT_GT(HeadlineBacked(paused, "PAUSE", 0.1, 0.2, 0.4, 7.0), 0.95) << "\"PAUSE\" does not stand out from its panel";
    EXPECT_TRUE(
        Good(Screen_MatchText(paused, "Continue", 3, FONT_CENTER_H | FONT_CENTER_V, 341, 682, 324, 396, 14, Light)));
    SShot later = WaitFor(window, 20, [&](const SShot& s) {
        int t = ReadTimeLeft(s);
        return t >= 0 && t < first;
    });
    Keep(later, "later");
    int second = ReadTimeLeft(later);
    EXPECT_GE(second, 0);
    EXPECT_LT(second, first) << "the time left did not fall";
    Click(511, 360);
    SShot resumed = WaitFor(window, 5, [&](const SShot& s) { return !pauseShown(s); });
    EXPECT_FALSE(pauseShown(resumed)) << "\"Continue\" left the panel up";

    // Up held moves the view, and the ride reaches the finish line.
    E2E_Command("xdotool mousemove 512 288 keydown Up");
    sleep(1);
    SShot riding = Screen_Capture(window);
    // Below the HUD a paused frame stands still; a ride changes it.
    double still = later.Difference(paused, 0, 1024, 120, 576);
    EXPECT_GT(riding.Difference(resumed, 0, 1024, 120, 576), std::max(0.3, 4 * still)) << "the view did not move";
    SShot end = WaitFor(window, 60, EndMessageShown);
    Keep(end, "end");
    E2E_Command("xdotool keyup Up");
    ASSERT_TRUE(EndMessageShown(end)) << "no end-screen message";
    for (const char* m : kEndMessages)
    {
        if (Good(Screen_MatchText(end, m, 3, FONT_CENTER_H, 341, 682, 216, 288, 10,
                                  [](const u8* p) { return p[0] > 170 && p[1] < 90 && p[2] < 90; })))
        {
            EXPECT_GT(HeadlineBacked(end, m, 0.9, 0.1, 0.1, 3.0), 0.95) << m << " does not lie inside a panel that sets it off";
        }
    }
    EXPECT_TRUE(Good(
        Screen_MatchText(end, "Back to menu", 3, FONT_CENTER_H | FONT_CENTER_V, 341, 682, 432, 504, 14, Light)));

    Click(511, 468);
    SShot back = WaitFor(window, 15, TitleShown);
    EXPECT_TRUE(TitleShown(back)) << "\"Back to menu\" did not return to the title";
    Click(511, 468);
    EXPECT_EQ(E2E_Wait(run, 20), 0) << E2E_ReadFile(run.output);
    EXPECT_NE(E2E_ReadFile(run.output).find("Game_SpawnTrees - Data/Levels/Level1.kvm"), std::string::npos)
        << "the level without its terrain spawned trees silently";
}

TEST(Game, AStartLevelOfThreeOpensLevelThreeWithItsQuota)
{
    SGameRun run = E2E_Start(false, true, {"SKELVARN_START_LEVEL=3"});
    SRunGuard guard(run);
    unsigned long window = E2E_WaitWindow();
    ASSERT_NE(window, 0u) << E2E_ReadFile(run.output);
    E2E_HoldKeys("space");
    ASSERT_TRUE(TitleShown(WaitFor(window, 6, TitleShown))) << "Space did not skip the intro";
    Click(511, 360);
    // The quota the HUD reads best among the five levels' quotas; Level 3 asks for 30.
    auto quota = [](const SShot& s) {
        int best = -1;
        double bestScore = 0;
        for (int q : {20, 25, 30, 35, 40})
        {
            STextMatch m = Screen_MatchText(s, "Trees cut: 0/" + std::to_string(q), 1, 0, 50, 500, 50, 500, 24, HudRed);
            if (Good(m) && m.recall * m.precision > bestScore)
                bestScore = m.recall * m.precision, best = q;
        }
        return best;
    };
    SShot hud = WaitFor(window, 30, [&](const SShot& s) { return quota(s) > 0; });
    Keep(hud, "level3");
    EXPECT_EQ(quota(hud), 30);
    E2E_CloseWindow(window);
    EXPECT_EQ(E2E_Wait(run, 20), 0) << E2E_ReadFile(run.output);
}

TEST(Game, AStartLevelOutsideOneToFiveIsReportedAndIgnored)
{
    SGameRun run = E2E_Start(false, true, {"SKELVARN_START_LEVEL=7"});
    SRunGuard guard(run);
    unsigned long window = E2E_WaitWindow();
    ASSERT_NE(window, 0u) << E2E_ReadFile(run.output);
    E2E_CloseWindow(window);
    EXPECT_EQ(E2E_Wait(run), 0);
    std::string out = E2E_ReadFile(run.output);
    EXPECT_NE(out.find("SKELVARN_START_LEVEL=7 is not a level from 1 to 5"), std::string::npos) << out;
}

}  // namespace
