/*
 * The level table and the level flow: loading a level with its trees, starting
 * a level and going back to the menu, the finish line and the countdown, the
 * editor's save key and the start level chosen from the environment.
 *
 * Trees are placed with the process-wide 15-bit sequence, seeded with the time
 * in seconds (or SKELVARN_TREE_SEED), on the inner 80 % of the terrain; a terrain without heights gets
 * none. The flow operations run inside the overlay pass of a fixed step.
 */
#include "game/SkelvarnGame.h"
#include "core/Events.h"
#include "core/Platform.h"
#include "world/GameLevel.h"
#include "world/GameTerrain.h"
#include "world/Physics.h"

#include <GL/glew.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const SLevelInfo g_LevelTable[GAME_LEVEL_COUNT] = {
    {"Data/Levels/Level1.kvm", 3000, 20, 100.0f},
    {"Data/Levels/Level2.kvm", 4000, 25, 100.0f},
    {"Data/Levels/Level3.kvm", 4000, 30, 90.0f},
    {"Data/Levels/Level4.kvm", 4000, 35, 90.0f},
    {"Data/Levels/Level5.kvm", 4000, 40, 80.0f},
};

static GString s_LevelFile;   // the file the current level came from
static s32 s_StartLevel = 0;  // the level "Start" opens

// What the level before freed, the load's own scratch (decoded images, terrain
// and tree building) and the last frames of the old level go back to the system
// this many frames after a load: the allocator would keep them resident, piling
// up with every load, and the renderer frees a frame's memory only once it is
// drawn, so a hand-back at the load itself left the old level's frames resident.
#define GAME_RELEASE_FRAMES 60
static u32 s_FramesToRelease = 0;

void Game_LoadLevel(const char* file, u32 treeCount)
{
    G_ASSERT(file);
    delete g_Level;
    // Each level rides on a physics world of its own: one level's simulation state would
    // change how the next one plays.
    Phy_ResetWorld();
    g_Level = new CLevel();
    s_LevelFile = file;
    g_Level->LoadSourceLevel(file);
    if (treeCount)
    {
        Game_SpawnTrees(treeCount);
        Game_PlaceRiderFromSettings();
    }
    s_FramesToRelease = GAME_RELEASE_FRAMES;
}

void Game_FrameDrawn()
{
    if (s_FramesToRelease == 0 || --s_FramesToRelease > 0)
        return;
    glFinish();  // the frames in flight free the renderer's memory for them once drawn
    C_ReleaseFreeMemory();
}

Vec3 Game_TreeSpot(const CTerrain& terrain, int randU, int randV)
{
    float u = (float)randU / (float)C_RAND_MAX;
    u = u * 0.8f + 0.1f;
    float v = (float)randV / (float)C_RAND_MAX;
    v = v * 0.8f + 0.1f;
    float ex = terrain.extents.x, ey = terrain.extents.y;
    float x = ex * u * 2.0f - ex + terrain.position.x;
    float y = ey * v * 2.0f - ey + terrain.position.y;
    return {x, y, terrain.GetHeight(x, y) - 30.0f};
}

void Game_SpawnTrees(u32 count)
{
    Game_SpawnTreesSeeded(count, Game_TreeSeed());
}

void Game_SpawnTreesSeeded(u32 count, unsigned seed)
{
    G_ASSERT(g_Level);
    const CTerrain* terrain = g_Level->Terrain;
    if (!terrain || terrain->Width == 0 || terrain->heights.Size() == 0)
    {
        printf("Game_SpawnTrees - %s: its terrain \"%s\" did not load, no trees spawned\n", s_LevelFile.data,
               g_Level->Settings.TerrainFile.data);
        return;
    }
    GPropertyMap props;
    props[GString("MeshName")] = GAME_TREE_MESH;
    C_SRand(seed);
    for (u32 i = 0; i < count; i++)
    {
        int ru = C_Rand();
        int rv = C_Rand();
        Vec3 spot = Game_TreeSpot(*terrain, ru, rv);
        GString pos;
        pos.Format(128, "%f;%f;%f", (double)spot.x, (double)spot.y, (double)spot.z);
        props[GString("_POS")] = pos;
        CEntity* tree = CreateEntity("Tree", props);
        G_ASSERT(tree);
        tree->spawned = 1;  // the game's, not the designer's: a saved level leaves it out
        g_Level->AddEntity(tree);
    }
}

void Game_BeginLevel(s32 index)
{
    G_ASSERT(index >= 0 && index < GAME_LEVEL_COUNT);
    g_LevelIndex = index;
    g_TimeLeft = g_LevelTable[index].timeLimit;
    g_TreesCut = 0;
    g_GameState = GS_Playing;
}

void Game_StartLevel(s32 index)
{
    Game_BeginLevel(index);
    g_Level->OverlayTarget.End();  // its level is about to go
    Game_DrawLoadingScreen();
    Game_LoadLevel(g_LevelTable[index].file, g_LevelTable[index].treesSpawned);
}

void Game_BackToMenu()
{
    g_GameState = GS_TitleMenu;
    g_Level->OverlayTarget.End();
    Game_LoadLevel(GAME_MENU_LEVEL, 0);
}

s32 Game_ParseStartLevel(const char* value)
{
    if (value && value[0] >= '1' && value[0] <= '0' + GAME_LEVEL_COUNT && value[1] == 0)
        return value[0] - '1';
    return -1;
}

void Game_ReadStartLevel()
{
    s_StartLevel = 0;
    const char* value = getenv("SKELVARN_START_LEVEL");
    if (!value)
        return;
    s32 index = Game_ParseStartLevel(value);
    if (index < 0)
    {
        printf("SKELVARN_START_LEVEL=%s is not a level from 1 to %d: ignored, \"Start\" opens level 1\n", value,
               GAME_LEVEL_COUNT);
        return;
    }
    s_StartLevel = index;
    printf("SKELVARN_START_LEVEL=%s: \"Start\" opens level %d\n", value, index + 1);
}

s32 Game_StartLevelIndex()
{
    return s_StartLevel;
}

CEntity* Game_FindRider(const CLevel& level)
{
    for (u32 i = 0; i < level.UpdateList.Size(); i++)
    {
        CEntity* entity = level.UpdateList[i];
        if (entity->type && strcmp(entity->type->name, "Rider") == 0)
            return entity;
    }
    return nullptr;
}

void Game_StepLevelClock(float riderY, float halfSizeY, float dt)
{
    if (riderY < -0.8f * halfSizeY)
    {
        g_GameState = GS_LevelEnd;
        return;
    }
    if (g_GameState == GS_LevelEnd)
        return;
    g_TimeLeft -= dt;
    if (g_TimeLeft < 0)
        g_GameState = GS_LevelEnd;
}

bool Game_RiderFellOff(const CLevel& level, float riderZ)
{
    const CTerrain* terrain = level.Terrain;
    if (!terrain || terrain->heights.Size() == 0)
        return false;
    return riderZ < terrain->position.z - GAME_FALL_DEPTH;
}

void Game_FailLevel()
{
    g_TimeLeft = 0;
    g_GameState = GS_LevelEnd;
}

int Game_HandleSaveKey(CLevel& level)
{
    bool ctrl = g_Keys[SDLK_LCTRL] || g_PrevKeys[SDLK_LCTRL];
    bool s = g_Keys[SDLK_s] && !g_PrevKeys[SDLK_s];
    if (!ctrl || !s)
        return 0;
    if (level.SaveSourceLevel())
        printf("Level saved: %s\n", level.SavedFiles.data);  // every file the save wrote
    else
        printf("Level not saved: %s\n", level.SaveFailure.data);  // names the file that failed
    return 1;
}
