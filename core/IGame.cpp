/*
 * Defines the process-wide game name, object pointers and flags, all initially zero.
 */
#include "core/IGame.h"

char g_GameName[32];
IGame* g_Game = nullptr;
IGame* g_GameObject = nullptr;
int g_QuitRequested = 0;
int g_MouseCaptured = 0;
