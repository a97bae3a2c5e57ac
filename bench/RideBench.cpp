// Ride times of the five levels, in game time, with no rendering (needs an X display for the
// GL window the level's textures and meshes load into). Each level file is loaded with
// Game_LoadLevel, its trees spawned with a fixed seed, and the level stepped at 1/60 s with
// scripted keys fed through the input actions, until the rider crosses the finish line or
// 200 s of game time have passed. Riders: "straight" holds Up; "steer" holds Up, steers
// toward the run's trough and around the trees ahead, and pulls sideways when pinned; "cut"
// also aims past trees and presses Space whenever a tree will be in the sword's cone when the
// swing hits. The straight and steering rides are also made without trees, for reference.
// Prints one table row per level, rider and tree seed.
//
//   bench_ride [-g gravr] [-n seeds] [-r riders] [level 1-5 ...]
// -g rides with the given gravity strength in place of the level file's (for tuning);
// -r picks the rides by letter: s straight, t steer, c cut, S and T the same without trees
// (all five when not given); -n rides each with trees on that many tree seeds and prints
// their mean; -v prints the rider's state twice a second; the levels default to all five.
#include "core/Events.h"
#include "core/GLState.h"
#include "core/IGame.h"
#include "core/InputAction.h"
#include "core/Quat.h"
#include "game/Rider.h"
#include "game/SkelvarnGame.h"
#include "game/Tree.h"
#include "render/GameShader.h"
#include "world/GameLevel.h"
#include "world/GameTerrain.h"
#include "world/Physics.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <IL/ilu.h>
#include <SDL/SDL.h>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

const float kDt = 1.0f / 60.0f;
const float kMaxTime = 200.0f;    // game seconds before a ride is given up
const unsigned kTreeSeed = 1234;  // the first tree seed; -n rides the next ones too
const float kLookAhead = 220.0f;  // how far the planner checks its path for trees
const float kClearance = 9.0f;    // closest pass of a trunk the planner accepts
// A body's velocity to render units per game second: 50 render units a physics unit, and the
// level runs four physics steps of dt in each game step.
const float kGroundScale = 200.0f;

enum ERiderKind
{
    Ride_Straight,
    Ride_Steer,
    Ride_Cut
};
const char* const kKindNames[3] = {"straight", "steer", "cut"};

// Keys the script holds in one step.
struct SKeys
{
    bool up, left, right, space;
};

// Feeds one step's key edges through the event path the poll uses.
void FeedKeys(const SKeys& now, SKeys& before)
{
    Input_UpdateActions();
    const struct
    {
        bool SKeys::*key;
        s32 code;
    } map[4] = {{&SKeys::up, SDLK_UP}, {&SKeys::left, SDLK_LEFT}, {&SKeys::right, SDLK_RIGHT}, {&SKeys::space, SDLK_SPACE}};
    for (const auto& m : map)
        if (now.*m.key != before.*m.key)
            Input_OnKey(m.code, now.*m.key ? 1 : 0);
    before = now;
}

float Angle2(const Vec3& v)
{
    return atan2f(v.y, v.x);
}

float WrapAngle(float a)
{
    while (a > (float)C_PI)
        a -= 2.0f * (float)C_PI;
    while (a < -(float)C_PI)
        a += 2.0f * (float)C_PI;
    return a;
}

// x of the lowest ground across the run at y: the trough the run follows.
float TroughX(const CTerrain& terrain, float y)
{
    float bestX = 0, bestZ = 1e30f;
    for (float x = -1400.0f; x <= 1400.0f; x += 25.0f)
    {
        float z = terrain.GetHeight(x, y) + 0.00002f * x * x;  // a slight pull toward the middle
        if (z < bestZ)
        {
            bestZ = z;
            bestX = x;
        }
    }
    return bestX;
}

// The trees' positions, for the planner.
struct STrees
{
    std::vector<CTree*> all;
};

// Score of riding from pos along heading (radians in the ground plane): deviation from the
// wanted heading, a large cost for each trunk closer to the path than the clearance and, for
// the cutting rider, a reward for trunks passing within the sword's reach.
float PathScore(const STrees& trees, const Vec3& pos, float heading, float wanted, bool aim)
{
    float score = fabsf(WrapAngle(heading - wanted)) * 2.0f;
    Vec3 dir = {cosf(heading), sinf(heading), 0};
    for (CTree* t : trees.all)
    {
        if (t->cut)
            continue;
        float dx = t->position.x - pos.x, dy = t->position.y - pos.y;
        if (fabsf(dx) > kLookAhead || fabsf(dy) > kLookAhead)
            continue;
        float along = dx * dir.x + dy * dir.y;
        if (along < 0 || along > kLookAhead)
            continue;
        float lateral = fabsf(dx * dir.y - dy * dir.x);
        if (lateral < kClearance)
            score += 10.0f * (1.0f - along / kLookAhead) + 2.0f;
        else if (aim && lateral < 30.0f && along < 150.0f)
            score -= 0.4f * (1.0f - along / 150.0f);
    }
    return score;
}

// Trees the sword would cut when its hit lands 0.25 s from now.
int TreesInReach(const STrees& trees, const Vec3& pos, const Vec3& vel, const Quat& rot)
{
    Vec3 at = pos + vel * 0.25f;
    Vec3 cutDir = Quat_RotateVector(rot, Vec3_Normalized({0, -1, -0.7f}));
    int n = 0;
    for (CTree* t : trees.all)
    {
        if (t->cut)
            continue;
        Vec3 d = t->position - at;
        float len = d.Length();
        if (len <= 46.0f && len > 0 && Vec3_Dot(d * (1.0f / len), cutDir) >= 0.1f)
            n++;
    }
    return n;
}

// What the steering and cutting riders remember between steps.
struct SBot
{
    float heading;      // the heading chosen last, radians in the ground plane
    bool spaceDown;     // Space went down in the last step
    bool unstickLeft;   // the side of the current pull away from a trunk
    float slowTime;     // seconds under 30 units/s
    float unstickTime;  // seconds left of the pull
};

// The keys of one step of the steering (and, for Ride_Cut, cutting) rider.
SKeys BotKeys(SBot& bot, ERiderKind kind, const CRider& rider, const STrees& trees, const CTerrain& terrain,
              const Vec3& vel)
{
    SKeys keys = {true, false, false, false};
    const Vec3& pos = rider.position;
    float speed = vel.Length();
    Quat rot = rider.client.Rotation;
    Vec3 facing = Quat_RotateVector(rot, {0, -1, 0});
    float aheadY = pos.y - 300.0f;
    Vec3 toLine = {TroughX(terrain, aheadY) - pos.x, aheadY - pos.y, 0};
    float wanted = Angle2(toLine);
    float best = 1e30f;
    for (int k = -8; k <= 8; k++)
    {
        float h = wanted + k * 0.08f;
        float s = PathScore(trees, pos, h, wanted, kind == Ride_Cut);
        if (s < best)
        {
            best = s;
            bot.heading = h;
        }
    }
    float omega = rider.rigidBody->getAngularVelocity().z();
    float error = WrapAngle(bot.heading - Angle2(facing)) - 0.25f * omega;
    keys.left = error > 0.03f;
    keys.right = error < -0.03f;
    // Pinned against a trunk, a player pulls away sideways, alternating sides.
    bot.slowTime = speed < 30.0f ? bot.slowTime + kDt : 0;
    if (bot.slowTime > 0.5f && bot.unstickTime <= 0)
    {
        bot.unstickTime = 0.6f;
        bot.unstickLeft = !bot.unstickLeft;
    }
    if (bot.unstickTime > 0)
    {
        bot.unstickTime -= kDt;
        keys.up = false;
        keys.left = bot.unstickLeft;
        keys.right = !bot.unstickLeft;
    }
    if (kind == Ride_Cut)
    {
        keys.space = !bot.spaceDown && rider.cutTimer <= 0 && TreesInReach(trees, pos, vel, rot) > 0;
        bot.spaceDown = keys.space;
    }
    return keys;
}

struct SRideResult
{
    float time;     // game seconds to the finish line, or the time given up
    bool finished;  // crossed the finish line
    u32 cut;        // trees cut
    int knocks;     // steps in which the speed fell by more than 40 units/s
    float stallY;   // y of the first stall (under 60 units/s after the first 4 s), 1e30 when none
    float endY;     // y where the ride ended
    float topSpeed; // render units per game second
};

bool s_Verbose = false;       // -v: the rider's state twice a second

void PrintState(float t, const CRider& rider, const STrees& trees, float speed, const SKeys& keys)
{
    const Vec3& p = rider.position;
    float nearest = 1e30f;
    for (CTree* tree : trees.all)
        if (!tree->cut)
            nearest = fminf(nearest, Vec3{tree->position.x - p.x, tree->position.y - p.y, 0}.Length());
    Vec3 f = Quat_RotateVector(rider.client.Rotation, {0, -1, 0});
    float ground = g_Level->Terrain->GetHeight(p.x, p.y);
    printf("  t %5.1f  pos %7.1f %7.1f  above ground %5.1f  speed %5.0f  facing %5.2f %5.2f %5.2f  nearest trunk %5.1f  keys %c%c%c%c\n",
           t, p.x, p.y, p.z - ground, speed, f.x, f.y, f.z, nearest, keys.up ? 'U' : '-', keys.left ? 'L' : '-',
           keys.right ? 'R' : '-', keys.space ? 'S' : '-');
}

float s_GravityOverride = 0;  // -g: the gravity strength to ride with, 0 for the file's

SRideResult Ride(int levelIndex, ERiderKind kind, bool withTrees, unsigned seed)
{
    const SLevelInfo& info = g_LevelTable[levelIndex];
    Game_LoadLevel(info.file, 0);
    if (s_GravityOverride > 0)
        g_Level->Settings.Gravity_Strength = s_GravityOverride;
    if (withTrees)
        Game_SpawnTreesSeeded(info.treesSpawned, seed);
    Game_BeginLevel(levelIndex);
    CRider* rider = (CRider*)Game_FindRider(*g_Level);
    G_ASSERT(rider);
    STrees trees;
    for (u32 i = 0; i < g_Level->UpdateList.Size(); i++)
        if (strcmp(g_Level->UpdateList[i]->type->name, "Tree") == 0)
            trees.all.push_back((CTree*)g_Level->UpdateList[i]);
    const CTerrain& terrain = *g_Level->Terrain;
    float finishY = -0.8f * g_Level->Settings.TerrainSize.y;

    SRideResult r = {0, false, 0, 0, 1e30f, 0, 0};
    SKeys before = {false, false, false, false};
    float prevSpeed = 0;
    SBot bot = {-0.5f * (float)C_PI, false, false, 0, 0};
    int steps = 0;
    for (; steps * kDt < kMaxTime; steps++)
    {
        Vec3 pos = rider->position;
        if (pos.y < finishY)
        {
            r.finished = true;
            break;
        }
        Vec3 vel = {rider->rigidBody->getLinearVelocity().x(), rider->rigidBody->getLinearVelocity().y(),
                    rider->rigidBody->getLinearVelocity().z()};
        vel = vel * kGroundScale;
        float speed = vel.Length();
        r.topSpeed = fmaxf(r.topSpeed, speed);
        if (prevSpeed - speed > 40.0f)
            r.knocks++;
        if (steps * kDt > 4.0f && speed < 60.0f && r.stallY > 1e29f)
            r.stallY = pos.y;
        prevSpeed = speed;

        SKeys keys = {true, false, false, false};
        if (kind != Ride_Straight)
            keys = BotKeys(bot, kind, *rider, trees, terrain, vel);
        if (s_Verbose && steps % 30 == 0)
            PrintState(steps * kDt, *rider, trees, speed, keys);
        FeedKeys(keys, before);
        g_Level->Update(kDt);
    }
    r.time = steps * kDt;
    r.cut = g_TreesCut;
    r.endY = rider->position.y;
    SKeys none = {false, false, false, false};
    FeedKeys(none, before);
    return r;
}

bool StartWindow()
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_NOPARACHUTE) != 0 ||
        !SDL_SetVideoMode(C_WINDOW_WIDTH, C_WINDOW_HEIGHT, 32, SDL_OPENGL) || glewInit() != GLEW_OK)
        return false;
    ilInit();
    iluInit();
    if (chdir((std::string(SKELVARN_DATA_DIR) + "/..").c_str()) != 0)
        return false;
    Entity_RegisterTypes();
    Shader_CreateManager();
    Phy_Init();
    C_SetFixedGLState();
    return true;
}

void PrintRow(int level, const char* rider, bool trees, unsigned seed, const SRideResult& r)
{
    const SLevelInfo& info = g_LevelTable[level];
    char when[64];
    if (r.finished)
        snprintf(when, sizeof when, "%6.1f s %s", r.time, r.time <= info.timeLimit ? "in time" : "TOO LATE");
    else
        snprintf(when, sizeof when, "no finish, y %.0f", r.endY);
    char stall[32] = "-";
    if (r.stallY < 1e29f)
        snprintf(stall, sizeof stall, "y %.0f", r.stallY);
    printf("%d  %-8s %-5s %5u %3.0f  %-22s %3u/%-3u %6d  %6.0f  %s\n", level + 1, rider, trees ? "yes" : "no",
           seed, info.timeLimit, when, r.cut, info.treesRequired, r.knocks, r.topSpeed, stall);
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!StartWindow())
    {
        fprintf(stderr, "bench_ride: no GL window (DISPLAY unset?) or no game folder\n");
        return 1;
    }
    SkelvarnGame game;
    game.Init();
    std::vector<int> levels;
    std::string rides = "stcST";
    int seeds = 1;
    for (int i = 1; i < argc; i++)
    {
        if (strcmp(argv[i], "-g") == 0 && i + 1 < argc)
            s_GravityOverride = (float)atof(argv[++i]);
        else if (strcmp(argv[i], "-n") == 0 && i + 1 < argc)
            seeds = atoi(argv[++i]) > 1 ? atoi(argv[i]) : 1;
        else if (strcmp(argv[i], "-v") == 0)
            s_Verbose = true;
        else if (strcmp(argv[i], "-r") == 0 && i + 1 < argc)
            rides = argv[++i];
        else if (atoi(argv[i]) >= 1 && atoi(argv[i]) <= GAME_LEVEL_COUNT)
            levels.push_back(atoi(argv[i]) - 1);
    }
    if (levels.empty())
        levels = {0, 1, 2, 3, 4};
    printf("L  rider    trees  seed limit result                 cut     knocks  top u/s  first stall\n");
    for (int level : levels)
    {
        for (char c : rides)
        {
            const char* letters = "stc";
            const char* at = strchr(letters, tolower(c));
            if (!at || (c == 'C'))
                continue;
            ERiderKind kind = (ERiderKind)(at - letters);
            float sumTime = 0, sumCut = 0;
            int finishedInTime = 0, quota = 0, n = islower(c) ? seeds : 1;
            for (int k = 0; k < n; k++)
            {
                unsigned seed = kTreeSeed + 7919u * (unsigned)k;
                SRideResult r = Ride(level, kind, islower(c), seed);
                PrintRow(level, kKindNames[kind], islower(c), seed, r);
                sumTime += r.time;
                sumCut += (float)r.cut;
                finishedInTime += r.finished && r.time <= g_LevelTable[level].timeLimit;
                quota += r.cut >= g_LevelTable[level].treesRequired;
            }
            if (n > 1)
                printf("%d  %-8s mean of %d: %.1f s, in time %d/%d, %.1f trees cut, quota %d/%d\n", level + 1,
                       kKindNames[kind], n, sumTime / n, finishedInTime, n, sumCut / n, quota, n);
        }
    }
    game.Shutdown();
    return 0;
}
