/*
 * The game as main sees it: SkelvarnGame behind IGame, the table of the five
 * levels, level loading with tree spawning, the per-step flow (level update,
 * finish line, countdown, the screen of the current state drawn into the
 * level's overlay target) and the per-frame render.
 *
 * All game state is module-wide (game/GameState.h); the game owns g_Level from
 * the end of Init to Shutdown and replaces it on every load. Loads happen only
 * in Init and in the flow operations that buttons run, inside a fixed step.
 * The rules of the flow (finish line, countdown, end-screen outcome, HUD
 * rounding, intro clock, pause key, start level) are plain functions that make
 * no GL call, so they can be checked without a window.
 */
#pragma once
#include "core/IGame.h"
#include "core/Vector.h"
#include "game/GameState.h"

class CLevel;
class CEntity;
class CTerrain;

class SkelvarnGame : public IGame
{
public:
    void Init() override;
    void Shutdown() override;
    void Update(float time, float dt) override;
    void Render(float alpha) override;
};

// One row of the level table.
struct SLevelInfo
{
    const char* file;    // level file
    u32 treesSpawned;    // trees placed on the terrain when it loads
    u32 treesRequired;   // trees to cut for a win
    float timeLimit;     // seconds
};

#define GAME_LEVEL_COUNT 5
#define GAME_MENU_LEVEL "Data/Levels/Menu.kvm"
#define GAME_TREE_MESH "[tree00]"
#define GAME_LOGO_TEXTURE "Data/Textures/Title/tavek_logo.png"
#define GAME_TITLE_TEXTURE "Data/Textures/Title/title.png"

extern const SLevelInfo g_LevelTable[GAME_LEVEL_COUNT];
extern u32 g_LogoTexture;   // the studio logo of the intro
extern u32 g_TitleTexture;  // the title lettering of the menu

// ---- level flow (LevelFlow.cpp) ----
// Replaces the current level by the level in file and, when treeCount is not 0, spawns that many trees.
void Game_LoadLevel(const char* file, u32 treeCount);
// Called after each frame drawn: hands freed memory back to the system once,
// a fixed number of frames after a level load.
void Game_FrameDrawn();
// Places count trees on the inner 80 % of the current level's terrain; nothing (and one
// console line naming the level) when the terrain holds no heights.
void Game_SpawnTrees(u32 count);
// Game_SpawnTrees with the sequence seeded by seed instead of the time: the same trees every time.
void Game_SpawnTreesSeeded(u32 count, unsigned seed);
// The tree seed: SKELVARN_TREE_SEED when it holds a whole number, else the time in seconds.
unsigned Game_TreeSeed();
// Moves the current level's rider to the y of SKELVARN_RIDER_Y, keeping its height above the
// ground; nothing when the variable is not set or the level has no rider or no heights.
void Game_PlaceRiderFromSettings();
// A whole number from -1e9 to 1e9 written in decimal without blanks; false for anything else.
bool Game_ParseWholeNumber(const char* value, long* out);
// The spot of a tree drawn from two values of the 15-bit sequence, 30 units under the ground.
Vec3 Game_TreeSpot(const CTerrain& terrain, int randU, int randV);
// The state of a started level: its time limit, no tree cut, Playing; g_Paused untouched.
void Game_BeginLevel(s32 index);
// A button's "start level index": state, loading screen, load (the overlay target is ended first).
void Game_StartLevel(s32 index);
// A button's "back to the menu": TitleMenu, overlay ended, the menu level without trees.
void Game_BackToMenu();
// The level index "Start" opens: 0, or SKELVARN_START_LEVEL - 1 (read by Game_ReadStartLevel).
s32 Game_StartLevelIndex();
// Reads SKELVARN_START_LEVEL once; a value other than 1 to 5 is reported in one line and ignored.
void Game_ReadStartLevel();
// The index a SKELVARN_START_LEVEL value asks for, or -1 when it is not one of "1" to "5".
s32 Game_ParseStartLevel(const char* value);
// The first entity of the level's update list whose type is "Rider", or null.
CEntity* Game_FindRider(const CLevel& level);
// The finish line and the countdown of one step, for a level with a rider at height riderY on
// a terrain of half size halfSizeY: past -0.8 x halfSizeY the level ends and the clock stops
// for the step; otherwise, unless it has ended, time runs and the level ends below 0.
void Game_StepLevelClock(float riderY, float halfSizeY, float dt);
// How far below the bottom of the terrain's box a rider has fallen off the mountain.
#define GAME_FALL_DEPTH 100.0f
// True when a rider at height riderZ has fallen off the level's terrain: below the bottom of
// its box by more than GAME_FALL_DEPTH (it would fall for ever). False without a terrain.
bool Game_RiderFellOff(const CLevel& level, float riderZ);
// Ends the level in play as a failure at once: no time is left, the end screen offers a retry.
void Game_FailLevel();
// Ctrl+S pressed in this step (Ctrl down now or at the start of the step): saves the level and
// reports the result in one line; 1 when it tried to save.
int Game_HandleSaveKey(CLevel& level);

// ---- screens (Screens.cpp) ----
// What the end screen says and where its upper button leads.
struct SLevelEndOutcome
{
    const char* message;  // the big line
    Vec4 colour;          // its colour
    const char* button;   // the upper button's label
    s32 nextLevel;        // the level the upper button starts
};
// The end screen of level index with the given time left and trees cut.
SLevelEndOutcome Game_LevelEndOutcome(float timeLeft, u32 treesCut, s32 index);
// The whole seconds the HUD shows: time left rounded to nearest, halves to even.
int Game_TimeShown(float timeLeft);
// The HUD's colour of the time text and of the trees text.
Vec4 Game_TimeColour(float timeLeft);
Vec4 Game_TreesColour(u32 treesCut, u32 treesRequired);
// The backing of a screen's headline in the given colour: a pale or a dark panel, whichever
// sets the lettering off more (the higher contrast ratio of relative luminances).
Vec4 Game_HeadlineBacking(const Vec4& text);
// The logo's clock in a frame: g_LastDt x alpha + g_IntroTimer, less the two seconds of rest when above 0.
float Game_IntroLogoTime(float alpha);
// Esc pressed in this step toggles g_Paused.
void Game_HandlePauseKey();

void Game_UpdateIntro(float dt);
void Game_DrawIntro(float alpha);
void Game_TitleMenu();
void Game_PlayHUD();
void Game_LevelEndScreen();
void Game_DrawLoadingScreen();
