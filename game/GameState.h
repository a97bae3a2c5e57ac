/*
 * The game's module-wide state: the current screen, the intro clock, the
 * level being played, its tree count and time left, and the pause flag.
 * The game object owns the flow that changes it; the game's entities read
 * it (the rider reads the screen state) and the tree adds to the count.
 */
#pragma once
#include "core/Types.h"

enum EGameState
{
    GS_Intro = 0,     // falling logo
    GS_TitleMenu = 1, // "Start" / "Quit"
    GS_Playing = 2,   // a level in play, HUD shown
    GS_LevelEnd = 3,  // end-of-level screen
};

extern EGameState g_GameState; // current screen
extern float g_IntroTimer;     // intro clock, seconds
extern float g_LastDt;         // step length of the last intro update
extern u32 g_TreesCut;         // trees cut in the current level
extern float g_TimeLeft;       // time left in the current level, seconds
extern s32 g_LevelIndex;       // index into the level table, 0 to 4
extern s32 g_Paused;           // pause flag of the play screen
