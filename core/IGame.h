/*
 * The one interface through which main drives a game, the factory hook the
 * game module supplies, and the process-wide values main owns.
 */
#pragma once

struct IGame
{
    virtual ~IGame() {}
    virtual void Init() = 0;                          // once, after every engine module exists
    virtual void Shutdown() = 0;                      // once, before any engine module is torn down
    virtual void Update(float time, float step) = 0;  // once per fixed step
    virtual void Render(float alpha) = 0;             // once per frame, after its steps
};

// Supplied by the game module: writes g_GameName, creates the game object,
// stores it in g_Game and g_GameObject; returns 0 on failure.
int CreateGame();

extern char g_GameName[32];      // the game's name; names the data folder
extern IGame* g_Game;            // the game object main calls through
extern IGame* g_GameObject;      // the same object; main deletes the game through it
extern int g_QuitRequested;      // non-zero ends the loop
extern int g_MouseCaptured;      // while non-zero, main re-centres the mouse after every poll

#define C_GAME_FACTORY_FAILED 0xB17E
