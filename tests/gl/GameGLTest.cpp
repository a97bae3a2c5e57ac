// The game's level loading and step on real levels: trees spawned after the level's own
// entities on the inner 80 % of the terrain, none on a terrain that did not load, the
// editor's Ctrl+S with its one-line report, and a whole game step in every screen state
// leaving no render target bound and no GL error.
#include "core/Events.h"
#include "game/SkelvarnGame.h"
#include "render/GLFont.h"
#include "render/GameMesh.h"
#include "tests/gl/LevelFixture.h"
#include "world/GameTerrain.h"

#include <GL/glew.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class GameGL : public LevelGLTest
{
protected:
    void SetUp() override
    {
        LevelGLTest::SetUp();
        for (const char* sub : {"Terrains", "Engine"})
        {
            if (symlink((std::string(SKELVARN_DATA_DIR) + "/" + sub).c_str(), (std::string("Data/") + sub).c_str()))
            {
                ASSERT_EQ(errno, EEXIST) << sub;
            }
        }
        GMesh* rock = Mesh_Load(GString("Data/Models/Rock.mdd"));
        Mesh_AddCopy(GString(GAME_TREE_MESH), *rock);
        Mesh_Release(rock);
    }
    void TearDown() override
    {
        delete g_Level;
        g_Level = nullptr;
        GMesh* tree = Mesh_Load(GString(GAME_TREE_MESH));
        Mesh_Release(tree);
        Mesh_Release(tree);
        g_GameState = GS_Intro;
        g_TimeLeft = 0;
        g_Paused = 0;
        g_LevelIndex = 0;
        LevelGLTest::TearDown();
    }
    // Writes a level file of text and loads it through the game with count trees.
    std::string LoadWithTrees(const std::string& text, u32 count)
    {
        TestFolder_WriteFile("Data/Levels/Game.kvm", text);
        testing::internal::CaptureStdout();
        Game_LoadLevel("Data/Levels/Game.kvm", count);
        return testing::internal::GetCapturedStdout();
    }
    static u32 CountType(const char* type)
    {
        u32 n = 0;
        for (u32 i = 0; i < g_Level->UpdateList.Size(); i++)
            n += strcmp(g_Level->UpdateList[i]->type->name, type) == 0;
        return n;
    }
};

const char* const kLevel1 =
    "KVMF\nterrain file=Data/Terrains/Level1.trn sx=2000.000000 sy=2000.000000 sz=1000.000000\n"
    "entity LevelProbe Name=first\nentity LevelProbe Name=second\n";

TEST_F(GameGL, TreesComeAfterTheLevelsEntitiesOnTheInnerEightyPercent)
{
    time_t before = time(nullptr);
    LoadWithTrees(kLevel1, 300);
    ASSERT_EQ(g_Level->UpdateList.Size(), 302u);
    EXPECT_EQ(g_Level->Entities.Size(), 302u);
    EXPECT_STREQ(g_Level->UpdateList[0]->type->name, "LevelProbe");
    EXPECT_STREQ(g_Level->UpdateList[1]->type->name, "LevelProbe");
    EXPECT_EQ(CountType("Tree"), 300u);
    std::vector<Vec3> spots;
    for (u32 i = 2; i < 302; i++)
    {
        Vec3 p = g_Level->UpdateList[i]->position;
        spots.push_back(p);
        ASSERT_LE(fabsf(p.x), 1600.01f) << i;
        ASSERT_LE(fabsf(p.y), 1600.01f) << i;
        ASSERT_NEAR(p.z, g_Level->Terrain->GetHeight(p.x, p.y) - 30.0f, 0.01f) << i;
    }
    // The same second seeds the same sequence: a second spawn repeats the spots.
    Game_SpawnTrees(300);
    if (time(nullptr) == before)
    {
        for (u32 i = 0; i < 300; i++)
        {
            Vec3 p = g_Level->UpdateList[302 + i]->position;
            ASSERT_TRUE(p.x == spots[i].x && p.y == spots[i].y && p.z == spots[i].z) << i;
        }
    }
}

// The probe's settings: a seeded load places the same trees every time, and the rider moves to
// the y asked for at the height above the ground its level file gives it.
TEST_F(GameGL, ProbeSettingsFixTheTreesAndPlaceTheRider)
{
    const std::string level = std::string(kLevel1) + "entity Rider Position=0.000000;1700.000000;571.000000\n";
    setenv("SKELVARN_TREE_SEED", "77", 1);
    LoadWithTrees(level, 20);
    const CTerrain& first = *g_Level->Terrain;
    float above = 571.0f - first.GetHeight(0.0f, 1700.0f);
    std::vector<Vec3> spots;
    for (u32 i = 0; i < g_Level->UpdateList.Size(); i++)
        if (strcmp(g_Level->UpdateList[i]->type->name, "Tree") == 0)
            spots.push_back(g_Level->UpdateList[i]->position);
    ASSERT_EQ(spots.size(), 20u);
    ASSERT_EQ(Game_FindRider(*g_Level)->position.y, 1700.0f);

    setenv("SKELVARN_RIDER_Y", "-250", 1);
    LoadWithTrees(level, 20);
    unsetenv("SKELVARN_RIDER_Y");
    unsetenv("SKELVARN_TREE_SEED");
    u32 tree = 0;
    for (u32 i = 0; i < g_Level->UpdateList.Size(); i++)
        if (strcmp(g_Level->UpdateList[i]->type->name, "Tree") == 0)
        {
            Vec3 p = g_Level->UpdateList[i]->position;
            ASSERT_TRUE(p.x == spots[tree].x && p.y == spots[tree].y && p.z == spots[tree].z) << tree;
            tree++;
        }
    CEntity* rider = Game_FindRider(*g_Level);
    ASSERT_TRUE(rider);
    EXPECT_EQ(rider->position.x, 0.0f);
    EXPECT_EQ(rider->position.y, -250.0f);
    EXPECT_NEAR(rider->position.z, g_Level->Terrain->GetHeight(0.0f, -250.0f) + above, 0.01f);
}

// A seeded spawn draws its spots from the classic 15-bit sequence started at that seed.
TEST_F(GameGL, SeededTreesFollowTheSequenceOfTheirSeed)
{
    LoadWithTrees(kLevel1, 0);
    Game_SpawnTreesSeeded(3, 1234);
    Game_SpawnTreesSeeded(3, 1235);
    ASSERT_EQ(g_Level->UpdateList.Size(), 8u);
    for (unsigned seed : {1234u, 1235u})
    {
        u32 state = seed;
        auto next = [&state]() {
            state = state * 214013u + 2531011u;
            return (int)((state >> 16) & 0x7FFF);
        };
        for (u32 i = 0; i < 3; i++)
        {
            int u = next(), v = next();
            Vec3 want = Game_TreeSpot(*g_Level->Terrain, u, v);
            Vec3 got = g_Level->UpdateList[2 + (seed - 1234u) * 3 + i]->position;
            EXPECT_NEAR(got.x, want.x, 0.001f) << seed << " " << i;
            EXPECT_NEAR(got.y, want.y, 0.001f) << seed << " " << i;
            EXPECT_NEAR(got.z, want.z, 0.001f) << seed << " " << i;
        }
    }
}

TEST_F(GameGL, ATerrainThatDidNotLoadGetsNoTreesAndOneLine)
{
    std::string out = LoadWithTrees("KVMF\nterrain file=Data/Terrains/Missing.trn sx=2000 sy=2000 sz=1000\n"
                                    "entity LevelProbe Name=only\n",
                                    500);
    EXPECT_EQ(g_Level->UpdateList.Size(), 1u);
    EXPECT_EQ(g_Level->Entities.Size(), 1u);
    size_t at = out.find("Game_SpawnTrees - Data/Levels/Game.kvm");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find('\n', at), out.size() - 1) << out;
    EXPECT_NE(out.find("Missing.trn", at), std::string::npos) << out;
}

// The keys of one fixed step: the previous copy, then the keys down now.
void Keys(std::initializer_list<int> down)
{
    memcpy(g_PrevKeys, g_Keys, sizeof(g_Keys));
    memset(g_Keys, 0, sizeof(g_Keys));
    for (int k : down)
        g_Keys[k] = 1;
}

TEST_F(GameGL, CtrlSSavesAndSaysSoInOneLine)
{
    LoadWithTrees(kLevel1, 0);
    Keys({SDLK_LCTRL});
    Keys({SDLK_s});  // Ctrl let go in the very step 's' goes down still counts
    testing::internal::CaptureStdout();
    EXPECT_EQ(Game_HandleSaveKey(*g_Level), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Level saved: Data/Levels/_TmpSkelvarn.kvm\n");
    EXPECT_EQ(TestFolder_ReadFile("Data/Levels/_TmpSkelvarn.kvm").rfind("KVMF\nterrain file=Data/Terrains/Level1.trn", 0),
              0u);

    Keys({SDLK_LCTRL, SDLK_s});  // 's' held: no second save
    EXPECT_EQ(Game_HandleSaveKey(*g_Level), 0);
    Keys({SDLK_s});
    Keys({SDLK_s});
    EXPECT_EQ(Game_HandleSaveKey(*g_Level), 0) << "without Ctrl";

    g_Level->TerrainSculpted = 1;  // a sculpted terrain is saved too, and the line names every file
    Keys({SDLK_LCTRL});
    Keys({SDLK_LCTRL, SDLK_s});
    testing::internal::CaptureStdout();
    EXPECT_EQ(Game_HandleSaveKey(*g_Level), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Level saved: Data/Levels/_TmpSkelvarn.png, Data/Levels/_TmpSkelvarn.trn, Data/Levels/_TmpSkelvarn.kvm\n");

    ASSERT_EQ(remove("Data/Levels/_TmpSkelvarn.kvm"), 0);
    ASSERT_EQ(mkdir("Data/Levels/_TmpSkelvarn.kvm", 0755), 0);  // a folder in its place cannot be written
    Keys({SDLK_LCTRL});
    Keys({SDLK_LCTRL, SDLK_s});
    testing::internal::CaptureStdout();
    EXPECT_EQ(Game_HandleSaveKey(*g_Level), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Level not saved: Data/Levels/_TmpSkelvarn.kvm", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    rmdir("Data/Levels/_TmpSkelvarn.kvm");
}

TEST_F(GameGL, AStepInEveryScreenLeavesNoTargetBound)
{
    LoadWithTrees(kLevel1, 0);
    g_Font = new GLFont(1.0f);
    SkelvarnGame game;
    for (EGameState state : {GS_Intro, GS_TitleMenu, GS_Playing, GS_LevelEnd})
    {
        g_GameState = state;
        g_TimeLeft = 50;
        for (int paused : {0, 1})
        {
            g_Paused = paused;
            game.Update(0, 1.0f / 60.0f);
            EXPECT_EQ(GLastFBOs.count, 0u) << state;
            game.Render(0.5f);
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << state;
        }
    }
    EXPECT_EQ(g_TimeLeft, 50.0f) << "a level without a rider keeps its time";
    g_Level->EditMode = 1;
    g_GameState = GS_Playing;
    game.Update(0, 1.0f / 60.0f);
    EXPECT_EQ(GLastFBOs.count, 0u);
    delete g_Font;
    g_Font = nullptr;
}

}  // namespace
