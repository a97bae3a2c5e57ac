#include "game/SkelvarnGame.h"

#include <GL/glew.h>
#include <cstring>

int CreateGame()
{
    strncpy(g_GameName, "SkelvarnGame", sizeof(g_GameName) - 1);
    SkelvarnGame* game = new SkelvarnGame();
    g_Game = game;
    g_GameObject = game;
    return 1;
}

void SkelvarnGame::Init() {}

void SkelvarnGame::Shutdown() {}

void SkelvarnGame::Update(float time, float step) {}

void SkelvarnGame::Render(float alpha)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
