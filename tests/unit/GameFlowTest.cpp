// The game's flow rules, through the game's own functions and without a window: the
// finish line and the countdown, the end screen, the HUD's numbers and colours, the
// intro clock, the pause key, the start level and where trees stand.
#include "core/Events.h"
#include "core/Platform.h"
#include "game/SkelvarnGame.h"
#include "world/GameTerrain.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Expected times are computed with this same float so that they can be compared with EXPECT_EQ,
// without a tolerance.
const float kStep = 1.0f / 60.0f;

// Every test starts from the game's initial state and leaves it there.
class GameFlow : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // The flow state is global and outlives a test, so Reset runs both before and after each one.
    // It doesn't cover the start level or environment variables; tests that set those restore them
    // themselves.
    static void Reset()
    {
        g_GameState = GS_Intro;
        g_IntroTimer = -2.0f;
        g_LastDt = 0;
        g_TreesCut = 0;
        g_TimeLeft = 0;
        g_LevelIndex = 0;
        g_Paused = 0;
        memset(g_Keys, 0, sizeof(g_Keys));
        memset(g_PrevKeys, 0, sizeof(g_PrevKeys));
    }
    // One fixed step of the keyboard: the previous copy, then the keys down now.
    static void Keys(std::initializer_list<int> down)
    {
        // The copy has to come before the clear, or the previous step's keys would be lost.
        // Passing the same key in two calls in a row therefore reads as held, and leaving it out
        // of the second reads as released.
        memcpy(g_PrevKeys, g_Keys, sizeof(g_Keys));
        memset(g_Keys, 0, sizeof(g_Keys));
        for (int k : down)
            g_Keys[k] = 1;
    }
};

struct SClockRow
{
    const char* name;
    // The line lies at 80 percent of the half size on the negative side: -0.8 * 2000 = -1600.
    // Smaller y is further past it.
    float riderY;         // with a terrain half size of 2000 in y: the line is at -1600
    float timeBefore;
    EGameState before;
    EGameState after;
    float timeAfter;
};

TEST_F(GameFlow, FinishLineAndCountdown)
{
    // The nearest float below -1600, so together with the row at exactly -1600 it pins the
    // comparison as strict.
    const float past = nextafterf(-1600.0f, -INFINITY);
    // In the row where both happen, 0.01 s is less than one step, so counting down first would
    // give about -0.007 and a timeout. The finish is decided first and the time stays at 0.01,
    // which Game_LevelEndOutcome still counts as in time.
    const SClockRow rows[] = {
        {"on the line: not finished, time runs", -1600.0f, 50.0f, GS_Playing, GS_Playing, 50.0f - kStep},
        {"just past the line: finished, clock stopped", past, 50.0f, GS_Playing, GS_LevelEnd, 50.0f},
        {"one step of riding past the line", -1600.0f - 20.0f * kStep, 50.0f, GS_Playing, GS_LevelEnd, 50.0f},
        {"time reaches exactly 0: goes on", 0.0f, 0.25f, GS_Playing, GS_Playing, 0.25f - 0.25f},
        {"finish and timeout in one step: the finish wins", past, 0.01f, GS_Playing, GS_LevelEnd, 0.01f},
        {"ended already: the clock stays", 0.0f, 3.0f, GS_LevelEnd, GS_LevelEnd, 3.0f},
    };
    for (const SClockRow& row : rows)
    {
        g_GameState = row.before;
        g_TimeLeft = row.timeBefore;
        // The step length is picked by the row's name: the one containing "exactly" gets 0.25,
        // which binary floats hold without error, so 0.25 - 0.25 is a true zero. Renaming that
        // row, or using the word in another, changes what is tested.
        float dt = strstr(row.name, "exactly") ? 0.25f : kStep;
        Game_StepLevelClock(row.riderY, 2000.0f, dt);
        EXPECT_EQ(g_GameState, row.after) << row.name;
        EXPECT_EQ(g_TimeLeft, row.timeAfter) << row.name;
    }
}

// Complements the table's row that reaches 0 and goes on: starting from 0, the next step gives
// -1/60 and ends the level.
TEST_F(GameFlow, TimeAtZeroEndsOnlyInTheStepBelowIt)
{
    g_GameState = GS_Playing;
    g_TimeLeft = 0.0f;
    Game_StepLevelClock(0.0f, 2000.0f, kStep);
    EXPECT_EQ(g_GameState, GS_LevelEnd);
    EXPECT_LT(g_TimeLeft, 0.0f);
}

TEST_F(GameFlow, TheCountdownRunsWhilePausedAndThePauseCarriesIntoTheNextLevel)
{
    Game_BeginLevel(2);
    g_Paused = 1;
    // Two and a half steps leave 1.5, 0.5 and then -0.5 steps, so the third call ends the level.
    // The half keeps rounding from deciding which call it is.
    g_TimeLeft = 2.5f * kStep;
    for (int i = 0; i < 3; i++)
        Game_StepLevelClock(0.0f, 2000.0f, kStep);
    EXPECT_EQ(g_GameState, GS_LevelEnd);
    EXPECT_EQ(g_Paused, 1);
    SLevelEndOutcome outcome = Game_LevelEndOutcome(g_TimeLeft, g_TreesCut, g_LevelIndex);
    EXPECT_STREQ(outcome.button, "Retry level");
    // The negative time gives a retry, so nextLevel is again index 2, whose limit of 90 replaces
    // the spent time.
    Game_BeginLevel(outcome.nextLevel);
    EXPECT_EQ(g_GameState, GS_Playing);
    EXPECT_EQ(g_LevelIndex, 2);
    EXPECT_EQ(g_TimeLeft, 90.0f);
    EXPECT_EQ(g_Paused, 1) << "only the pause panel's buttons clear the pause";
}

// One end screen: the time, trees and zero-based level index passed in, then the expected message,
// its colour, the button and the level that button starts.
struct SEndRow
{
    float timeLeft;
    u32 treesCut;
    s32 index;
    const char* message;
    bool green;
    const char* button;
    s32 next;
};

TEST_F(GameFlow, EndScreenTable)
{
    // Time is judged before trees: 50 trees at index 3 beat the quota of 35, yet -0.01 s still
    // fails. Exactly 0 s fails too, while exactly the quota passes. Success leads to index + 1,
    // except at index 4, where it wraps to 0.
    const SEndRow rows[] = {
        {0.0f, 20, 0, "You failed to get to the end on time!", false, "Retry level", 0},
        {-0.01f, 50, 3, "You failed to get to the end on time!", false, "Retry level", 3},
        {12.0f, 19, 0, "You didn't cut enough trees!", false, "Retry level", 0},
        {12.0f, 20, 0, "You completed the level!", true, "Continue", 1},
        {0.5f, 35, 3, "You completed the level!", true, "Continue", 4},
        {30.0f, 39, 4, "You didn't cut enough trees!", false, "Retry level", 4},
        {-1.0f, 40, 4, "You failed to get to the end on time!", false, "Retry level", 4},
        {30.0f, 40, 4, "You finished the game!", true, "Restart game", 0},
    };
    const Vec4 red = {0.9f, 0.1f, 0.1f, 1.0f}, green = {0.1f, 0.9f, 0.1f, 1.0f};
    for (const SEndRow& row : rows)
    {
        SLevelEndOutcome o = Game_LevelEndOutcome(row.timeLeft, row.treesCut, row.index);
        std::string name = std::to_string(row.index) + " " + row.message;
        EXPECT_STREQ(o.message, row.message) << name;
        EXPECT_STREQ(o.button, row.button) << name;
        EXPECT_EQ(o.nextLevel, row.next) << name;
        const Vec4& c = row.green ? green : red;
        EXPECT_TRUE(o.colour.x == c.x && o.colour.y == c.y && o.colour.z == c.z && o.colour.w == c.w) << name;
    }
}

// Uses the last level because its limit of 80 differs from the first level's 100, so a limit or
// tree count carried over would show.
TEST_F(GameFlow, RestartingTheGameStartsTheFirstLevelWithItsOwnLimit)
{
    Game_BeginLevel(4);
    g_TreesCut = 40;
    g_TimeLeft = 3.0f;
    SLevelEndOutcome o = Game_LevelEndOutcome(g_TimeLeft, g_TreesCut, g_LevelIndex);
    Game_BeginLevel(o.nextLevel);
    EXPECT_EQ(g_LevelIndex, 0);
    EXPECT_EQ(g_TimeLeft, 100.0f);
    EXPECT_EQ(g_TreesCut, 0u);
}

TEST_F(GameFlow, LevelTable)
{
    // The loop below indexes this array up to GAME_LEVEL_COUNT, so it needs one row for each
    // level. Other tests here rely on the same quotas and limits, for example 20 trees and 100 s
    // at index 0.
    const SLevelInfo expected[5] = {{"Data/Levels/Level1.kvm", 3000, 20, 100},
                                    {"Data/Levels/Level2.kvm", 4000, 25, 100},
                                    {"Data/Levels/Level3.kvm", 4000, 30, 90},
                                    {"Data/Levels/Level4.kvm", 4000, 35, 90},
                                    {"Data/Levels/Level5.kvm", 4000, 40, 80}};
    for (int i = 0; i < GAME_LEVEL_COUNT; i++)
    {
        EXPECT_STREQ(g_LevelTable[i].file, expected[i].file);
        EXPECT_EQ(g_LevelTable[i].treesSpawned, expected[i].treesSpawned) << i;
        EXPECT_EQ(g_LevelTable[i].treesRequired, expected[i].treesRequired) << i;
        EXPECT_EQ(g_LevelTable[i].timeLimit, expected[i].timeLimit) << i;
    }
}

TEST_F(GameFlow, TimeLeftRoundsHalvesToEvenAndTurnsRedBelowTen)
{
    // The .5 values are exact in binary and so are real ties: 9.5 and 10.5 both show 10, 0.5 shows
    // 0 and 1.5 shows 2. The colour follows the unrounded time, so 9.5 and 9.6 are red although
    // they show 10, and 10.0 is not.
    const struct
    {
        float time;
        int shown;
        bool red;
    } rows[] = {{9.5f, 10, true}, {10.5f, 10, false}, {9.6f, 10, true}, {10.0f, 10, false},
                {0.5f, 0, true},  {1.5f, 2, true},    {99.6f, 100, false}, {-0.4f, 0, true}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(Game_TimeShown(row.time), row.shown) << row.time;
        Vec4 c = Game_TimeColour(row.time);
        EXPECT_EQ(c.x == 0.9f && c.y == 0.15f && c.z == 0.1f, row.red) << row.time;
        // Not being red isn't enough; the colour has to be the normal pale one, so a third colour
        // would fail.
        if (!row.red)
        {
            EXPECT_TRUE(c.x == 0.9f && c.y == 0.85f && c.z == 0.8f) << row.time;
        }
    }
}

TEST_F(GameFlow, TreesTextTurnsGreenAtTheQuota)
{
    Vec4 below = Game_TreesColour(19, 20), at = Game_TreesColour(20, 20), above = Game_TreesColour(21, 20);
    EXPECT_TRUE(below.x == 0.9f && below.y == 0.15f && below.z == 0.1f);
    EXPECT_TRUE(at.x == 0.2f && at.y == 0.85f && at.z == 0.1f);
    EXPECT_TRUE(above.x == 0.2f && above.y == 0.85f && above.z == 0.1f);
}

// Relative luminances by hand: "PAUSE" blue (0.1, 0.2, 0.4) 0.035 and the red messages 0.175
// read best on a pale backing (ratios 11 and 4.2 against 1.7 and 4.1 on the dark one); the
// green messages (0.57) read best on the dark one (ratio 11 against 1.6).
TEST_F(GameFlow, HeadlinesGetTheBackingThatSetsThemOff)
{
    const struct
    {
        Vec4 text;
        bool pale;
    } rows[] = {{{0.1f, 0.2f, 0.4f, 1}, true}, {{0.9f, 0.1f, 0.1f, 1}, true}, {{0.1f, 0.9f, 0.1f, 1}, false}};
    for (const auto& row : rows)
    {
        Vec4 b = Game_HeadlineBacking(row.text);
        // The luminance weights are applied to the raw components without linearising them, so
        // this number only separates pale from dark and can't be compared with the ratios above.
        float l = 0.2126f * b.x + 0.7152f * b.y + 0.0722f * b.z;
        EXPECT_EQ(l > 0.5f, row.pale) << row.text.x << " " << row.text.y << " " << row.text.z;
        EXPECT_GE(b.w, 0.75f) << "a backing that lets the scene through does not set the text off";
    }
}

TEST_F(GameFlow, SpaceHeldFromTheStartSkipsTheIntroInTheFirstStep)
{
    // After Reset the previous copy is empty, so this single call makes Space a new press, with
    // the timer still at -2.
    Keys({SDLK_SPACE});
    Game_UpdateIntro(kStep);
    EXPECT_EQ(g_GameState, GS_TitleMenu);
}

TEST_F(GameFlow, SpaceReleasedDuringTheStepStillSkips)
{
    Keys({SDLK_SPACE});
    // This second call moves Space into g_PrevKeys and leaves g_Keys empty, so the skip has to
    // look at the previous copy as well as the current one.
    Keys({});
    Game_UpdateIntro(kStep);
    EXPECT_EQ(g_GameState, GS_TitleMenu);
}

TEST_F(GameFlow, TheIntroEndsStrictlyAboveFourSeconds)
{
    // 3.5 + 0.5 is exactly 4.0 in binary, so the first update lands on the limit and must stay in
    // the intro; the next step passes it.
    g_IntroTimer = 3.5f;
    Game_UpdateIntro(0.5f);
    EXPECT_EQ(g_IntroTimer, 4.0f);
    EXPECT_EQ(g_GameState, GS_Intro);
    Game_UpdateIntro(kStep);
    EXPECT_EQ(g_GameState, GS_TitleMenu);
    EXPECT_EQ(g_LastDt, kStep);
}

TEST_F(GameFlow, TheLogoFallsRestsAndSinks)
{
    // Up to 0 the logo time follows the timer, from 0 to 2 it rests at 0, and after that it is the
    // timer minus 2, so 3 gives 1. Alpha adds a fraction of the last step: -1 with alpha 0.5 gives
    // -1 + 0.5/60, but at timer 1 it changes nothing.
    const struct
    {
        float timer, alpha, t;
    } rows[] = {{-2.0f, 0, -2.0f}, {-1.0f, 0.5f, -1.0f + 0.5f * kStep}, {0.0f, 0, 0.0f}, {1.0f, 0.5f, 0.0f},
                {2.0f, 0, 0.0f},   {3.0f, 0, 1.0f},                      {4.0f, 0, 2.0f}};
    // Set by hand because Game_UpdateIntro, which records the step length, isn't called here.
    g_LastDt = kStep;
    for (const auto& row : rows)
    {
        g_IntroTimer = row.timer;
        EXPECT_FLOAT_EQ(Game_IntroLogoTime(row.alpha), row.t) << row.timer;
    }
}

TEST_F(GameFlow, EscHeldTogglesThePauseOnceAndEachNewPressAgain)
{
    const struct
    {
        bool down;
        // The pause state expected after the step. It changes only where down goes from false to
        // true; holding and releasing leave it alone.
        int paused;
    } steps[] = {{true, 1}, {true, 1}, {true, 1}, {false, 1}, {true, 0}, {false, 0}, {true, 1}};
    for (const auto& s : steps)
    {
        if (s.down)
            Keys({SDLK_ESCAPE});
        else
            Keys({});
        Game_HandlePauseKey();
        EXPECT_EQ(g_Paused, s.paused);
    }
}

TEST_F(GameFlow, ProbeSettingsFromTheEnvironment)
{
    const struct
    {
        const char* value;
        bool ok;
        long number;
    } rows[] = {{"0", true, 0},       {"1700", true, 1700},     {"-250", true, -250},   {"1000000000", true, 1000000000},
                {"", false, 0},       {" 5", false, 0},         {"5 ", false, 0},       {"+5", false, 0},
                {"-", false, 0},      {"1.5", false, 0},        {"x", false, 0},        {"1000000001", false, 0}};
    for (const auto& row : rows)
    {
        // A marker value that no row uses, to show that a refused string leaves the output
        // untouched.
        long n = 7;
        EXPECT_EQ(Game_ParseWholeNumber(row.value, &n), row.ok) << "'" << row.value << "'";
        EXPECT_EQ(n, row.ok ? row.number : 7) << "'" << row.value << "'";
    }
    // Null is what getenv returns for an unset variable.
    long n = 0;
    EXPECT_FALSE(Game_ParseWholeNumber(nullptr, &n));

    setenv("SKELVARN_TREE_SEED", "42", 1);
    EXPECT_EQ(Game_TreeSeed(), 42u);
    setenv("SKELVARN_TREE_SEED", "seven", 1);
    // A bad value is reported on stdout, so the capture must start before the call. The seed then
    // comes from the clock.
    testing::internal::CaptureStdout();
    unsigned clock = Game_TreeSeed();
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("SKELVARN_TREE_SEED=seven is not a whole number"), std::string::npos) << said;
    EXPECT_GE(clock, 1700000000u);  // the time in seconds
    // The environment belongs to the whole process, so a value left here would reach later tests.
    unsetenv("SKELVARN_TREE_SEED");
}

TEST_F(GameFlow, StartLevelFromTheEnvironment)
{
    // Levels are numbered from 1 in the variable and from 0 in the code, so "3" gives 2. "12" is
    // refused rather than read as its first digit.
    const struct
    {
        const char* value;
        s32 index;
    } rows[] = {{"1", 0}, {"3", 2}, {"5", 4}, {"0", -1}, {"6", -1}, {"12", -1}, {"", -1}, {"a", -1}, {" 2", -1},
                {"2 ", -1}};
    for (const auto& row : rows)
        EXPECT_EQ(Game_ParseStartLevel(row.value), row.index) << "'" << row.value << "'";
    EXPECT_EQ(Game_ParseStartLevel(nullptr), -1);

    setenv("SKELVARN_START_LEVEL", "4", 1);
    testing::internal::CaptureStdout();
    Game_ReadStartLevel();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Game_StartLevelIndex(), 3);

    // Index 3 is still set from the valid value, so this also shows that a refused one puts the
    // start level back to 0, with exactly one line printed.
    setenv("SKELVARN_START_LEVEL", "9", 1);
    testing::internal::CaptureStdout();
    Game_ReadStartLevel();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Game_StartLevelIndex(), 0);
    EXPECT_NE(out.find("SKELVARN_START_LEVEL=9"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;

    // An unset variable is the normal case and prints nothing. This also leaves the start level at
    // 0, which Reset doesn't do.
    unsetenv("SKELVARN_START_LEVEL");
    testing::internal::CaptureStdout();
    Game_ReadStartLevel();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Game_StartLevelIndex(), 0);
}

// A flat terrain of half size 2000 around (100, -50), ground 250 high, with no GL behind it.
struct SFlatTerrain
{
    CTerrain terrain;
    SFlatTerrain()
    {
        terrain.position = {100, -50, 0};
        terrain.extents = {2000, 2000, 1000};
        // The grid size has to match the 17 * 17 heights appended below. Each is a fraction of the
        // z extent: 0.25 * 1000 = 250.
        terrain.Width = terrain.Height = 17;
        for (u32 i = 0; i < 17 * 17; i++)
            terrain.heights.Insert(terrain.heights.Size(), 0.25f);
    }
    ~SFlatTerrain() { terrain.heights.Free(); }
};

TEST_F(GameFlow, TreesStandOnTheInnerEightyPercent30UnitsUnderTheGround)
{
    SFlatTerrain flat;
    const struct
    {
        // Raw random numbers from 0 to C_RAND_MAX, which map to the two edges of the planting
        // area: x from -1500 to 1700 and y from -1650 to 1550. The third row mixes the ends, so
        // swapped axes would fail.
        int u, v;
        float x, y;
    } rows[] = {{0, 0, 100 - 1600, -50 - 1600}, {C_RAND_MAX, C_RAND_MAX, 100 + 1600, -50 + 1600},
                {0, C_RAND_MAX, 100 - 1600, -50 + 1600}};
    for (const auto& row : rows)
    {
        Vec3 p = Game_TreeSpot(flat.terrain, row.u, row.v);
        EXPECT_NEAR(p.x, row.x, 0.01f) << row.u;
        EXPECT_NEAR(p.y, row.y, 0.01f) << row.v;
        EXPECT_NEAR(p.z, 250.0f - 30.0f, 0.001f);
    }
    // Whatever the sequence gives stays inside: it never goes past 15 bits.
    C_SRand(12345);
    for (int i = 0; i < 2000; i++)
    {
        // Declarators are evaluated left to right, so u is drawn before v and the fixed seed gives
        // the same pairs on each run.
        int u = C_Rand(), v = C_Rand();
        Vec3 p = Game_TreeSpot(flat.terrain, u, v);
        // Distances are taken from the terrain's centre (100, -50), hence the + 50 for y. The
        // extra 0.01 allows for float rounding at the edge.
        ASSERT_LE(fabsf(p.x - 100), 1600.01f) << u;
        ASSERT_LE(fabsf(p.y + 50), 1600.01f) << v;
    }
}

}  // namespace
