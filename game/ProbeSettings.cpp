/*
 * Two settings from the environment that make frame-rate rides repeatable:
 * SKELVARN_TREE_SEED seeds the tree placement instead of the clock, and
 * SKELVARN_RIDER_Y moves the rider of every played level to that y, at the
 * same height above the ground as its level file places it. Values that are
 * not whole numbers are reported in one line and ignored.
 */
#include "game/SkelvarnGame.h"
#include "game/Rider.h"
#include "world/GameLevel.h"
#include "world/GameTerrain.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

bool Game_ParseWholeNumber(const char* value, long* out)
{
    if (!value || !((value[0] >= '0' && value[0] <= '9') || value[0] == '-'))
        return false;
    char* end = nullptr;
    long n = strtol(value, &end, 10);
    if (end == value || *end != 0 || n < -1000000000L || n > 1000000000L)
        return false;
    *out = n;
    return true;
}

// The whole number in the variable name; false when it is not set or not a whole number.
static bool ReadSetting(const char* name, long* out)
{
    const char* value = getenv(name);
    if (!value)
        return false;
    if (Game_ParseWholeNumber(value, out))
        return true;
    printf("%s=%s is not a whole number: ignored\n", name, value);
    return false;
}

unsigned Game_TreeSeed()
{
    long seed = 0;
    if (ReadSetting("SKELVARN_TREE_SEED", &seed))
        return (unsigned)seed;
    return (unsigned)time(nullptr);
}

void Game_PlaceRiderFromSettings()
{
    long y = 0;
    if (!g_Level || !g_Level->Terrain || g_Level->Terrain->heights.Size() == 0 || !ReadSetting("SKELVARN_RIDER_Y", &y))
        return;
    CEntity* entity = Game_FindRider(*g_Level);
    if (!entity)
        return;
    CRider* rider = static_cast<CRider*>(entity);
    const CTerrain& terrain = *g_Level->Terrain;
    // The body's origin is what the level file places; the model is drawn the hull centre below it.
    Vec3 at = rider->position + rider->hullCentre;
    float above = at.z - terrain.GetHeight(at.x, at.y);
    at.y = (float)y;
    at.z = terrain.GetHeight(at.x, at.y) + above;
    Phy_SetBodyPosition(&at, rider->rigidBody);
    rider->position = at - rider->hullCentre;
    rider->client.SetPosition(rider->position);
    rider->client.UpdateBounds(true, false);
    rider->client.Box = rider->client.GetAABB();
    g_Level->Spatial->RemoveClient(&rider->client);
    g_Level->Spatial->AddClient(&rider->client);
}
