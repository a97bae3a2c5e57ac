/*
 * A level for the frame tests, inside the built data folder (shaders, sky and
 * sun textures, the rock model): the physics world, a fresh shader registry, a
 * built CLevel in g_Level and rock mesh clients registered with it. The camera
 * looks along +y at the origin from below the rocks' height.
 */
#pragma once
#include "render/GameRender.h"
#include "tests/gl/GLWindow.h"
#include "world/GameLevel.h"

#include <deque>
#include <memory>
#include <vector>

class LevelSceneTest : public GLShaderTest
{
protected:
    std::unique_ptr<SFolderGuard> folder;  // inside the built data folder's parent
    CLevel* level = nullptr;               // g_Level
    GMesh* rock = nullptr;                 // Data/Models/Rock.mdd
    std::vector<SMeshClient*> clients;     // every rock in order
    std::deque<SMeshClient> owned;         // the ones AddRock made

    void SetUp() override;
    void TearDown() override;

    // Takes every rock out of the index and Renderables, as their entities would.
    void RemoveClients();
    // Builds the level with the sky texture (no terrain, no entities).
    void Build(const char* sky);
    // A rock client at position with scale, registered with the level; a given client stays the caller's.
    SMeshClient* AddRock(const Vec3& position, const Vec3& scale, SMeshClient* client = nullptr);
};

// The live camera at eye looking at target, 60 degrees, window aspect, near 1, far 3000.
void LevelScene_LookAt(const Vec3& eye, const Vec3& target);
// The window's colour as RGB bytes, bottom row first.
std::vector<u8> LevelScene_ReadWindow();
// Writes RGB bytes of the window (bottom row first) as a PNG through DevIL.
void LevelScene_SavePng(const std::vector<u8>& rgb, const char* path);
