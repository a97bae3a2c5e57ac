/*
 * Gives the shared game state its start values, with the intro as the first screen.
 */
#include "game/GameState.h"

EGameState g_GameState = GS_Intro;
// Starts below zero and ends past 4, so an intro that is not skipped lasts about six seconds.
float g_IntroTimer = -2.0f;
float g_LastDt = 0.0f;
u32 g_TreesCut = 0;
float g_TimeLeft = 0.0f;
s32 g_LevelIndex = 0;
s32 g_Paused = 0;
