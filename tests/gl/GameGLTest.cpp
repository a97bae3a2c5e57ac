// The game's level loading and step on real levels: trees spawned after the level's own
// entities on the inner 80 % of the terrain, none on a terrain that did not load, the
// editor's Ctrl+S with its one-line report, and a whole game step in every screen state
// leaving no render target bound and no GL error.
#include "core/Events.h"
#include "core/InputAction.h"
#include "game/Rider.h"
#include "game/SkelvarnGame.h"
#include "render/Camera.h"
#include "render/Draw2D.h"
#include "render/GameRender.h"
#include "world/MeshEntity.h"
#include "render/GLFont.h"
#include "render/GameMesh.h"
#include "tests/gl/LevelFixture.h"
#include "world/GameTerrain.h"
#include "world/Physics.h"

#include <GL/glew.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    // The level file places the rider's body; without a setting it stays there.
    const CRider* loaded = static_cast<const CRider*>(Game_FindRider(*g_Level));
    ASSERT_EQ(loaded->rigidBody->getWorldTransform().getOrigin().y() / g_PhyScale, 1700.0f);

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
    const CRider* rider = static_cast<const CRider*>(Game_FindRider(*g_Level));
    ASSERT_TRUE(rider);
    btVector3 origin = rider->rigidBody->getWorldTransform().getOrigin() / g_PhyScale;
    EXPECT_NEAR(origin.x(), 0.0f, 0.001f);
    EXPECT_NEAR(origin.y(), -250.0f, 0.001f);
    EXPECT_NEAR(origin.z(), g_Level->Terrain->GetHeight(0.0f, -250.0f) + above, 0.01f);
    // The model is drawn the hull centre below the moved body.
    EXPECT_NEAR(rider->position.y, -250.0f - rider->hullCentre.y, 0.001f);
    EXPECT_NEAR(rider->position.z, origin.z() - rider->hullCentre.z, 0.01f);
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
    LevelTest_SetKeys(std::vector<int>(down));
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

// Loads a shipped level with its trees from seed and rides it holding Up for steps fixed
// steps; where the rider is then.
Vec3 RideHoldingUp(const char* level, unsigned seed, int steps)
{
    std::string path = std::string("Data/Levels/") + level;
    std::ifstream in(std::string(SKELVARN_DATA_DIR) + "/Levels/" + level);
    std::stringstream text;
    text << in.rdbuf();
    TestFolder_WriteFile(path.c_str(), text.str());
    testing::internal::CaptureStdout();
    Game_LoadLevel(path.c_str(), 0);
    testing::internal::GetCapturedStdout();
    Game_SpawnTreesSeeded(4000, seed);
    for (int i = 0; i < steps; i++)
    {
        Input_UpdateActions();
        if (i == 0)
            Input_OnKey(SDLK_UP, 1);
        g_Level->Update(1.0f / 60.0f);
    }
    Input_UpdateActions();
    Input_OnKey(SDLK_UP, 0);
    CEntity* rider = Game_FindRider(*g_Level);
    return rider ? rider->position : Vec3{0, 0, 0};
}

TEST_F(GameGL, ALevelRidesAlikeWhateverRanBeforeIt)
{
    g_GameState = GS_Playing;
    Vec3 first = RideHoldingUp("Level5.kvm", 1234, 6000);
    RideHoldingUp("Level4.kvm", 1234, 12000);
    Vec3 again = RideHoldingUp("Level5.kvm", 1234, 6000);
    EXPECT_GT((first - Vec3{0, 1700, 0}).Length(), 100.0f) << "the rider rode";
    EXPECT_EQ(first.x, again.x);
    EXPECT_EQ(first.y, again.y);
    EXPECT_EQ(first.z, again.z);
}

TEST_F(GameGL, ARiderBelowTheTerrainsBoxFailsTheLevelAtOnce)
{
    g_Font = new GLFont(1.0f);
    SkelvarnGame game;
    const struct { const char* name; float z; bool fails; } cases[] = {
        {"on the slope", 575, false},  // the level's own start, on the ground
        {"just below the box", -GAME_FALL_DEPTH + 20, false},  // the drawn rider sits a little below its body
        {"fallen off", -GAME_FALL_DEPTH - 400, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string level = std::string(kLevel1) + "entity Rider Position=0.000000;1700.000000;" + std::to_string(c.z) + "\n";
        LoadWithTrees(level, 0);
        g_GameState = GS_Playing;
        g_TimeLeft = 50;
        g_TreesCut = 100;  // the quota is met: only the fall can fail the level
        game.Update(0, 1.0f / 60.0f);
        EXPECT_EQ(g_GameState, c.fails ? GS_LevelEnd : GS_Playing);
        if (c.fails)
            EXPECT_STREQ(Game_LevelEndOutcome(g_TimeLeft, g_TreesCut, g_LevelIndex).button, "Retry level");
        else
            EXPECT_LT(g_TimeLeft, 50.0f);
    }
    g_TreesCut = 0;
    delete g_Font;
    g_Font = nullptr;
}

// The eye a little over the drawn snow of the loaded level, looking down at it from
// closer than two units.
void LookAtTheSnowUpClose()
{
    float ground = 2000 - g_Level->Terrain->RayCast({{0, 0, 2000}, {0, 0, -1}}, 5000);
    g_Camera.Position = {0, 0, ground + 1.5f};
    g_Camera.Target = {0, 0.4f, ground};
    g_Camera.Up = {0, 0, 1};
    g_Camera.Fov = 60;
    g_Camera.Aspect = (float)C_WINDOW_WIDTH / C_WINDOW_HEIGHT;
    g_Camera.Near = 1;  // the ground within two units lies in the nearer half of the depth range
    g_Camera.Far = 3000;
    Cam_GetState(g_CamPrevState);
    Cam_GetState(g_CamCurState);
}

TEST_F(GameGL, TheLoadingTextShowsOverGroundRightInFrontOfTheEye)
{
    LoadWithTrees(kLevel1, 0);
    LookAtTheSnowUpClose();
    g_Font = new GLFont(1.0f);
    Game_DrawLoadingScreen();  // the test's window is not SDL's: the swap leaves the picture drawn
    std::vector<u8> rgb((size_t)C_WINDOW_WIDTH * C_WINDOW_HEIGHT * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, C_WINDOW_WIDTH, C_WINDOW_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // The text's black shadow: nothing else of the white snow up close is that dark.
    size_t dark = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
        dark += rgb[i] < 150 && rgb[i + 1] < 150 && rgb[i + 2] < 150;
    EXPECT_GT(dark, 300u) << "the loading text is hidden";
    delete g_Font;
    g_Font = nullptr;
}

TEST_F(GameGL, TheOverlayLiesOverGroundRightInFrontOfTheEye)
{
    LoadWithTrees(kLevel1, 0);
    LookAtTheSnowUpClose();
    // An overlay of opaque green over the whole window.
    g_Level->OverlayTarget.Begin();
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.2f, 0.3f, 0.4f, 1);
    g_Level->OverlayTarget.End();
    g_GameState = GS_Playing;
    SkelvarnGame game;
    game.Render(0);
    std::vector<u8> rgb((size_t)C_WINDOW_WIDTH * C_WINDOW_HEIGHT * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, C_WINDOW_WIDTH, C_WINDOW_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    size_t other = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
        other += !(rgb[i] == 0 && rgb[i + 1] == 255 && rgb[i + 2] == 0);
    EXPECT_EQ(other, 0u) << "pixels where the scene hides the overlay";
}

// Inside all six planes of a frustum.
bool InFrustum(const Plane planes[6], const Vec3& p)
{
    for (int i = 0; i < 6; i++)
        if (Vec3_Dot(planes[i].n, p) >= planes[i].d)
            return false;
    return true;
}

TEST_F(GameGL, TheTitleShowsTreesOfTheValleyAndTheWholeIntroLogo)
{
    std::ifstream in(std::string(SKELVARN_DATA_DIR) + "/Levels/Menu.kvm");
    std::stringstream text;
    text << in.rdbuf();
    LoadWithTrees(text.str(), 0);
    g_Level->Update(1.0f / 60.0f);  // the menu camera takes the view
    Plane planes[6];
    Cam_BuildFrustum(planes);
    int shown = 0;
    for (u32 i = 0; i < g_Level->UpdateList.Size(); i++)
    {
        CEntity* e = g_Level->UpdateList[i];
        if (strcmp(e->type->name, "StaticMesh") != 0)
            continue;
        const AABB& box = ((CMeshEntity*)e)->client.WorldBox;
        bool near = AABB_DistanceVector(g_Camera.Position, box).Length() < CLIENT_DRAW_DISTANCE;
        shown += near && InFrustum(planes, (box.min + box.max) * 0.5f);
    }
    EXPECT_GE(shown, 3) << "trees drawn in the title's view";
    // The intro logo at rest, as the intro draws it.
    GFontVertex logo[4];
    Draw_BuildBillboard(logo, {-300, -600, 320}, 350, 0, 2.0f);
    for (const GFontVertex& v : logo)
        EXPECT_TRUE(InFrustum(planes, {v.x, v.y, v.z})) << v.x << " " << v.y << " " << v.z;
}

// One game step with the mouse at (x, y) and the left button as given.
void StepWithMouse(SkelvarnGame& game, float x, float y, int left)
{
    LevelTest_SetMouse(x, y, left);
    game.Update(0, 1.0f / 60.0f);
}

TEST_F(GameGL, PauseFreezesTheRideAndItsBlendButNotTheClock)
{
    std::string level = std::string(kLevel1) + "entity Rider Position=0.000000;1700.000000;600.000000\n";
    LoadWithTrees(level, 0);
    g_Font = new GLFont(1.0f);
    SkelvarnGame game;
    g_GameState = GS_Playing;
    g_TimeLeft = 50;
    for (int i = 0; i < 5; i++)
        game.Update(0, 1.0f / 60.0f);
    CEntity* rider = Game_FindRider(*g_Level);
    ASSERT_NE(rider, nullptr);
    g_Paused = 1;
    Vec3 at = rider->position;
    SCameraState prev = g_CamPrevState, cur = g_CamCurState;
    for (int i = 0; i < 30; i++)
        game.Update(0, 1.0f / 60.0f);
    EXPECT_EQ(rider->position.x, at.x);
    EXPECT_EQ(rider->position.y, at.y);
    EXPECT_EQ(rider->position.z, at.z) << "the rider falls while paused";
    EXPECT_NEAR(g_TimeLeft, 50 - 35 / 60.0f, 1e-3f) << "the clock runs on";
    // The paused frame shows the last step unblended: the camera at the previous state.
    ASSERT_NE(prev.Position.z, cur.Position.z);
    g_CamPrevState = prev;
    g_CamCurState = cur;
    game.Render(0.7f);
    EXPECT_EQ(g_Camera.Position.z, prev.Position.z);
    g_Paused = 0;
    game.Render(0.7f);
    EXPECT_NEAR(g_Camera.Position.z, prev.Position.z + (cur.Position.z - prev.Position.z) * 0.7f, 1e-3f);
    // Unpaused, the ride goes on.
    for (int i = 0; i < 5; i++)
        game.Update(0, 1.0f / 60.0f);
    EXPECT_NE(rider->position.z, at.z);
    delete g_Font;
    g_Font = nullptr;
}

TEST_F(GameGL, BackToMenuFromThePauseEndsThePause)
{
    TestFolder_WriteFile("Data/Levels/Menu.kvm", kLevel1);  // the menu level it goes back to
    std::string level = std::string(kLevel1) + "entity Rider Position=0.000000;1700.000000;600.000000\n";
    LoadWithTrees(level, 0);
    g_Font = new GLFont(1.0f);
    SkelvarnGame game;
    g_GameState = GS_Playing;
    g_TimeLeft = 50;
    g_Paused = 1;
    // "Back to menu": the lower button, 341 x 72 at (341, 432).
    StepWithMouse(game, 500, 470, 0);
    StepWithMouse(game, 500, 470, 1);
    StepWithMouse(game, 500, 470, 0);
    EXPECT_EQ(g_GameState, GS_TitleMenu);
    EXPECT_EQ(g_Paused, 0);
    EXPECT_EQ(Game_FindRider(*g_Level), nullptr) << "the menu level is loaded";
    StepWithMouse(game, 0, 0, 0);
    delete g_Font;
    g_Font = nullptr;
}

TEST_F(GameGL, TheOverlayHoldsPremultipliedColourAndIsLaidOverAsSuch)
{
    LoadWithTrees(kLevel1, 0);
    LookAtTheSnowUpClose();
    g_GameState = GS_Playing;
    SkelvarnGame game;
    // The frame under an overlay of colour c (premultiplied, as the screens leave it).
    auto frame = [&](float r, float a) {
        g_Level->OverlayTarget.Begin();
        glClearColor(r, 0, 0, a);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.2f, 0.3f, 0.4f, 1);
        g_Level->OverlayTarget.End();
        game.Render(0);
        std::vector<u8> rgb((size_t)C_WINDOW_WIDTH * C_WINDOW_HEIGHT * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, C_WINDOW_WIDTH, C_WINDOW_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    };
    std::vector<u8> scene = frame(0, 0);
    std::vector<u8> half = frame(0.5f, 0.5f);  // red at half coverage
    int worst = 0;
    for (size_t i = 0; i < scene.size(); i += 3 * 97)
    {
        int want = std::min(255, (int)lroundf(127.5f + scene[i] * 0.5f));  // c + (1 - a) x scene
        worst = std::max(worst, abs(half[i] - want));
        worst = std::max(worst, abs(half[i + 1] - (int)lroundf(scene[i + 1] * 0.5f)));
    }
    EXPECT_LE(worst, 3);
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
