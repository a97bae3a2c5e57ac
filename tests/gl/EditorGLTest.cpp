// The editor on a real level: the root menu's options through the keys, the
// panel's mouse test, scene rows, the editor camera on its body, terrain
// strokes, and saving sculpted heights.
#include "core/Events.h"
#include "editor/EditorMenu.h"
#include "editor/EditorPanel.h"
#include "editor/MeshMenu.h"
#include "editor/SceneMenu.h"
#include "editor/TerrainMenu.h"
#include "render/Camera.h"
#include "render/GLFont.h"
#include "render/GUI.h"
#include "tests/gl/LevelFixture.h"
#include "world/GameTerrain.h"
#include "world/Physics.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <cmath>
#include <cstring>
#include <string>
#include <typeinfo>
#include <unistd.h>
#include <vector>

namespace
{

const float kStep = 1.0f / 60.0f;
// Samples per side of the heightmap. Heights lie row by row, so sample (x, y) is at y * 33 + x and
// the middle one, (16, 16), is at 544.
const int kSide = 33;

// The fixture heightmap: a gentle slope along x with one raised row near the top, so layout errors show.
float FixtureHeight(int x, int y)
{
    // Runs from 0.25 to 0.5 along x, and up to 0.75 on row 3, which leaves room to raise or lower
    // it inside 0..1. The slope tells x from y, and the single raised row tells top from bottom.
    return 0.25f + 0.25f * (float)x / (kSide - 1) + (y == 3 ? 0.25f : 0.0f);
}

class EditorGL : public LevelGLTest
{
protected:
    void SetUp() override
    {
        LevelGLTest::SetUp();
        ASSERT_EQ(symlink(SKELVARN_DATA_DIR "/Engine", "Data/Engine"), 0);
        g_Font = new GLFont(1.0f);
        g_Level->EditMode = 1;
    }
    void TearDown() override
    {
        // The widget states and mouse buttons are globals that outlive the test: a button left
        // down would reach the next test's first step.
        GUI_DestroyWidgetStates();
        delete g_Font;
        g_Font = nullptr;
        g_MouseLeft = g_PrevMouseLeft = 0;
        g_MouseRight = g_PrevMouseRight = 0;
        LevelGLTest::TearDown();
    }

    // Data/Levels/Hill.png and Hill.trn, and a level using them, loaded.
    void LoadHill()
    {
        std::vector<unsigned char> rgba(kSide * kSide * 4);
        for (int y = 0; y < kSide; y++)
            for (int x = 0; x < kSide; x++)
            {
                // Rounding to 8 bits moves a height by up to half a step: 0.5 * 255 = 127.5
                // becomes 128, which reads back as 0.50196.
                unsigned char v = (unsigned char)lroundf(FixtureHeight(x, y) * 255.0f);
                unsigned char* p = &rgba[(y * kSide + x) * 4];
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
        ILuint image;
        ilGenImages(1, &image);
        ilBindImage(image);
        ilTexImage(kSide, kSide, 1, 4, IL_RGBA, IL_UNSIGNED_BYTE, rgba.data());
        // ilTexImage takes the first row as the bottom one. Marking the origin as upper left keeps
        // row 3 near the top of the PNG; without it the raised row would be saved as row 29.
        ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
        ilEnable(IL_FILE_OVERWRITE);
        ASSERT_TRUE(ilSave(IL_PNG, "Data/Levels/Hill.png"));
        ilDeleteImages(1, &image);
        TestFolder_WriteFile("Data/Levels/Hill.trn", "Data/Levels/Hill.png\nData/Textures/Terrain/Snow.png\n"
                                                     "Data/Textures/Terrain/SnowN.png\n"
                                                     "Data/Textures/Terrain/Rock.png\n"
                                                     "Data/Textures/Terrain/RockN.png\n");
        Load("KVMF\nterrain file=Data/Levels/Hill.trn sx=100 sy=100 sz=100\n");
        ASSERT_TRUE(Editor_TerrainLoaded(g_Level));
        g_Level->EditMode = 1;
    }

    // The live camera 300 units above the origin, looking straight down.
    static void LookDown()
    {
        // Up is +Y because the view runs along Z, and an up vector parallel to the view would
        // leave no sideways axis. The window's middle, (512, 288), looks at the origin.
        g_Camera.Position = {0, 0, 300};
        g_Camera.Target = {0, 0, 0};
        g_Camera.Up = {0, 1, 0};
        g_Camera.Fov = 90;
        g_Camera.Aspect = 1.7777778f;
        g_Camera.Near = 2;
        g_Camera.Far = 1000;
    }

    // One editor step with the keys down and the mouse state given; the camera is put back.
    static void Step(const char* keys, float mx = 512, float my = 288, int left = 0)
    {
        std::vector<int> down;
        for (const char* c = keys; *c; c++)
            down.push_back((unsigned char)*c);
        LevelTest_SetKeys(down);
        LevelTest_SetMouse(mx, my, left);
        SCameraState camera;
        Cam_GetState(camera);
        g_Level->Update(kStep);
        Cam_SetState(camera);
    }

    static SMenu* Top() { return g_Level->Menus.Top(); }
};

TEST_F(EditorGL, DigitKeysOpenMenusAndZeroGoesBack)
{
    LoadHill();
    Step("2");
    EXPECT_NE(dynamic_cast<SMenu_Scene*>(Top()), nullptr);
    Step("3");  // the scene menu has one option: nothing
    EXPECT_EQ(g_Level->Menus.count, 2u);
    Step("0");
    Step("4");
    EXPECT_NE(dynamic_cast<SMenu_Mesh*>(Top()), nullptr);
    Step("0");
    Step("3");
    SMenu_Terrain* terrain = dynamic_cast<SMenu_Terrain*>(Top());
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->sculpting, 0);
    EXPECT_EQ(terrain->tool, 0);
    Step("3");  // held: the new top's option 3 does not run
    EXPECT_EQ(terrain->tool, 0);
    Step("");
    Step("3");
    EXPECT_EQ(terrain->tool, 1);
    Step("");
    Step("3");
    EXPECT_EQ(terrain->tool, 0);
    Step("2");
    EXPECT_EQ(terrain->sculpting, 1);
    Step("6");
    EXPECT_EQ(g_Level->Menus.count, 2u);
    Step("0");
    EXPECT_EQ(g_Level->Menus.count, 1u);
    // Releases 0 so that the next one is a new press and not a hold: the root menu must stay even
    // then.
    Step("");
    Step("0");
    EXPECT_EQ(g_Level->Menus.count, 1u);
}

struct SMouseCase
{
    float x, y;
    int outside;
};

TEST_F(EditorGL, MouseOutsideTellsTheLastRowsOfTheStep)
{
    // Five rows of 20 units from y = 100 end at 200, and the panel spans x 824 to 1024. The edges
    // count as inside, so 824, 1024 and 200 give 0 while 823, 1025 and 201 give 1.
    const SMouseCase cases[] = {
        {824, 150, 0}, {823, 150, 1}, {1024, 100, 0}, {1025, 100, 1},
        {900, 200, 0}, {900, 201, 1}, {900, 99, 1},
    };
    g_Level->PanelRow = 5;
    for (const SMouseCase& c : cases)
    {
        g_MouseX = c.x;
        g_MouseY = c.y;
        EXPECT_EQ(EditorPanel_MouseOutside(g_Level, 5), c.outside) << c.x << ", " << c.y;
    }
    // The bottom is 100 + 7 * 20 = 240 and the top of the last five rows is 240 - 5 * 20 = 140, so
    // 130 is outside, though the panel covers it, and 235 is inside.
    g_Level->PanelRow = 7;  // two more rows below: the five end at 240
    g_MouseX = 900;
    g_MouseY = 130;
    EXPECT_EQ(EditorPanel_MouseOutside(g_Level, 5), 1);
    g_MouseY = 235;
    EXPECT_EQ(EditorPanel_MouseOutside(g_Level, 5), 0);
}

struct SRowDrag
{
    int row;       // scene row index (panel row)
    float dx;      // pixels dragged in one step
    float* field;  // the setting
    float expect;  // the value after the drag, or NAN for "grew"
};

TEST_F(EditorGL, SceneRowsDragTheSettingsWithinTheirRanges)
{
    SLevelSettings& s = g_Level->Settings;
    g_Level->PushMenu(new SMenu_Scene(g_Level));
    const SRowDrag drags[] = {
        {13, -1000, &s.FogDist, 10.0f},      // "FogDist" stops at 10
        {2, 1000, &s.LightColor.x, 10.0f},   // "LightColor_R" stops at 10
        {17, 30, &s.ClipDist, NAN},          // "ClipDist" grows
        {22, -30, &s.Gravity_Pitch, NAN},    // whole range: moves down
    };
    for (const SRowDrag& d : drags)
    {
        float before = *d.field;
        // Rows are 20 high from y = 100, so this is the middle of the row: row 13 gives 370. x =
        // 974 is in the right half of the panel, where the value is; the label takes the left
        // half.
        float y = 110 + 20 * (float)d.row;
        Step("", 974, y, 0);
        Step("", 974, y, 1);  // press on the field
        Step("", 974 + d.dx, y, 1);
        Step("", 974 + d.dx, y, 0);
        // NAN never equals itself, so isnan picks this case. A value that did not move would pass
        // the downward check, as false equals false; the EXPECT_NE below catches that.
        if (std::isnan(d.expect))
            EXPECT_EQ(*d.field > before, d.dx > 0) << d.row;
        else
            EXPECT_EQ(*d.field, d.expect) << d.row;
        EXPECT_NE(*d.field, before) << d.row;
    }
    // A step with the scene menu open lays out 24 rows. A row added or moved shifts the indices in
    // the table above.
    EXPECT_EQ(g_Level->PanelRow, 24);
}

TEST_F(EditorGL, CameraFliesOnItsBodyAndSetsTheView)
{
    Step("w");
    for (int i = 0; i < 59; i++)
        Step("w");
    Vec3 p = g_Level->EditorCamPos;
    // 100 units per second of physics time, which runs four substeps of each
    // step: about 400 units in a second of steps, less the damping's share.
    EXPECT_GT(p.x, 330.0f);
    EXPECT_LT(p.x, 400.0f);
    EXPECT_NEAR(p.y, 0.0f, 2.0f);  // the first step's fall before the body's gravity is zeroed
    EXPECT_NEAR(p.z, 400.0f, 1e-2f);  // no gravity on the body
    float x = p.x;
    for (int i = 0; i < 30; i++)
        Step("");
    EXPECT_GT(g_Level->EditorCamPos.x, x + 1.0f);  // it slides on

    g_Level->Settings.ClipDist = 1234;
    // The view is drawn between two steps, so at 0.5 the camera must be midway between the
    // previous and current positions, not at the body's latest place.
    g_Level->SetupEditorView(0.5f);
    Vec3 mid = g_Level->EditorCamPrevPos + (g_Level->EditorCamPos - g_Level->EditorCamPrevPos) * 0.5f;
    EXPECT_EQ(g_Camera.Far, 1234.0f);
    EXPECT_EQ(g_Camera.Fov, 90.0f);
    EXPECT_EQ(g_Camera.Near, 2.0f);
    EXPECT_NEAR(g_Camera.Position.x, mid.x, 1e-4f);
    EXPECT_NEAR(g_Camera.Target.x - g_Camera.Position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(g_Camera.Up.z, 1.0f, 1e-5f);
}

struct SStrokeCase
{
    const char* name;
    float pressX, pressY;  // where the left button goes down
    int sculpting;
    float strength;
    int change;  // sign of the height change at the centre
};

class EditorStroke : public EditorGL, public ::testing::WithParamInterface<SStrokeCase>
{
};

TEST_P(EditorStroke, ChangesTheHeightsUnderTheMouseOnly)
{
    LoadHill();
    LookDown();
    const SStrokeCase& c = GetParam();
    SMenu_Terrain* menu = new SMenu_Terrain(g_Level);
    menu->sculpting = c.sculpting;
    g_Level->PushMenu(menu);
    g_Level->BrushStrength = c.strength;
    g_Level->BrushSize = 20;
    CTerrain* t = g_Level->Terrain;
    GArray<float> before = t->heights;
    u32 centre = 16 * kSide + 16, corner = 0;
    // Button up, then down at the press point, then held while the mouse goes to the centre. Where
    // the press lands decides the stroke: after one at (900, 150), on the panel, ten held steps
    // over the terrain change nothing.
    Step("", c.pressX, c.pressY, 0);
    Step("", c.pressX, c.pressY, 1);
    for (int i = 0; i < 10; i++)
        Step("", 512, 288, 1);  // drag to the centre
    float d = t->heights[centre] - before[centre];
    EXPECT_EQ(d > 0 ? 1 : d < 0 ? -1 : 0, c.change) << d;
    EXPECT_EQ(t->heights[corner], before[corner]);
    // The flag follows real changes of height, not mere presses, and a save writes a new heightmap
    // only after such a change.
    EXPECT_EQ(g_Level->TerrainSculpted, c.change != 0 ? 1 : 0);
}

const SStrokeCase kStrokes[] = {
    {"RaisesAtTheCentre", 512, 288, 1, 20, 1},
    {"NegativeStrengthLowers", 512, 288, 1, -20, -1},
    {"SculptingOffDoesNothing", 512, 288, 0, 20, 0},
    {"PressOverThePanelDoesNothing", 900, 150, 1, 20, 0},
    {"PressBesideThePanelSculpts", 800, 150, 1, 20, 1},
};

// GoogleTest needs unique names of letters, digits and underscores here, so a case name cannot
// hold spaces.
INSTANTIATE_TEST_SUITE_P(Editor, EditorStroke, ::testing::ValuesIn(kStrokes),
                         [](const ::testing::TestParamInfo<SStrokeCase>& info) { return std::string(info.param.name); });

TEST_F(EditorGL, TerrainMenuOnAMissingTerrainDoesNothing)
{
    Load("KVMF\nterrain file=Data/Levels/Missing.trn sx=100 sy=100 sz=100\n");
    g_Level->EditMode = 1;
    LookDown();
    ASSERT_FALSE(Editor_TerrainLoaded(g_Level));
    Step("3");
    SMenu_Terrain* menu = dynamic_cast<SMenu_Terrain*>(Top());
    ASSERT_NE(menu, nullptr);
    for (const char* key : {"2", "", "3", "", "4", ""})
        Step(key);
    EXPECT_EQ(menu->sculpting, 0);
    EXPECT_EQ(menu->tool, 0);
    // Set by hand, past the option that refuses it, so that the press, the held step and the draw
    // each meet sculpting switched on with no heights to work on.
    menu->sculpting = 1;
    Step("", 512, 288, 1);
    Step("", 512, 288, 1);
    menu->Render3D();
    EXPECT_EQ(g_Level->TerrainSculpted, 0);
}

TEST_F(EditorGL, SavedSculptedHeightsLoadBackWithinOneStep)
{
    LoadHill();
    // The fixture reads back in its own layout.
    CTerrain* t = g_Level->Terrain;
    // Both samples are 0.5, stored as 128, so they come back 0.5 / 255 off, the whole tolerance
    // but for float error. Swapped axes would give about 0.27 at the first one, and flipped rows
    // 0.25.
    EXPECT_NEAR(t->heights[3 * kSide + 0], FixtureHeight(0, 3), 0.5f / 255 + 1e-6f);
    EXPECT_NEAR(t->heights[5 * kSide + 32], FixtureHeight(32, 5), 0.5f / 255 + 1e-6f);
    LookDown();
    SMenu_Terrain* menu = new SMenu_Terrain(g_Level);
    menu->sculpting = 1;
    g_Level->PushMenu(menu);
    g_Level->BrushSize = 30;
    for (int i = 0; i < 20; i++)
        Step("", 512, 288, 1);
    GArray<float> sculpted = t->heights;
    ASSERT_EQ(g_Level->SaveSourceLevel(), 1);
    EXPECT_STREQ(g_Level->SavedFiles.data,
                 "Data/Levels/_TmpSkelvarn.png, Data/Levels/_TmpSkelvarn.trn, Data/Levels/_TmpSkelvarn.kvm");
    EXPECT_EQ(TestFolder_ReadFile("Data/Levels/_TmpSkelvarn.trn"),
              "Data/Levels/_TmpSkelvarn.png\nData/Textures/Terrain/Snow.png\nData/Textures/Terrain/SnowN.png\n"
              "Data/Textures/Terrain/Rock.png\nData/Textures/Terrain/RockN.png\n");
    EXPECT_EQ(TestFolder_ReadFile(LEVEL_SAVE_PATH).rfind("KVMF\nterrain file=Data/Levels/_TmpSkelvarn.trn ", 0), 0u);
    EXPECT_NE(access("Data/Levels/_TmpSkelvarn.png.tmp", F_OK), 0);

    // t and menu came from the level deleted here, so the code below uses only the copy in
    // sculpted and the newly loaded terrain.
    delete g_Level;
    g_Level = new CLevel();
    g_Level->LoadSourceLevel(LEVEL_SAVE_PATH);
    CTerrain* loaded = g_Level->Terrain;
    ASSERT_TRUE(Editor_TerrainLoaded(g_Level));
    ASSERT_EQ(loaded->heights.Size(), sculpted.Size());
    float worst = 0;
    for (u32 k = 0; k < sculpted.Size(); k++)
        worst = fmaxf(worst, fabsf(loaded->heights[k] - sculpted[k]));
    EXPECT_LE(worst, 0.5f / 255 + 1e-6f);
    // Without this the test could pass on heights that never moved. The centre began near 0.375
    // and has to gain about 2 / 255, four times the loss allowed above.
    EXPECT_GT(sculpted[16 * kSide + 16], FixtureHeight(16, 16) + 2.0f / 255);  // the stroke is in the file
}

TEST_F(EditorGL, UnsculptedSaveWritesTheLevelFileOnly)
{
    LoadHill();
    ASSERT_EQ(g_Level->SaveSourceLevel(), 1);
    EXPECT_STREQ(g_Level->SavedFiles.data, "Data/Levels/_TmpSkelvarn.kvm");
    EXPECT_NE(access("Data/Levels/_TmpSkelvarn.png", F_OK), 0);
    EXPECT_EQ(TestFolder_ReadFile(LEVEL_SAVE_PATH).rfind("KVMF\nterrain file=Data/Levels/Hill.trn ", 0), 0u);
}

// The window's pixels, top row first.
std::vector<unsigned char> ReadWindow()
{
    std::vector<unsigned char> rows(1024 * 576 * 4), flipped(rows.size());
    glReadPixels(0, 0, 1024, 576, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL returns the bottom row first, so row y is taken from row 575 - y. A row is 1024 * 4 =
    // 4096 bytes.
    for (int y = 0; y < 576; y++)
        memcpy(&flipped[y * 4096], &rows[(575 - y) * 4096], 4096);
    return flipped;
}

int Brightness(const std::vector<unsigned char>& image, int x, int y)
{
    const unsigned char* p = &image[(y * 1024 + x) * 4];
    return p[0] + p[1] + p[2];
}

TEST_F(EditorGL, FrameShowsTheOptionListThePanelAndTheBrushFootprint)
{
    LoadHill();
    Vec3 above = {0, 0, 250};
    Phy_SetBodyPosition(&above, g_EditorCameraBody);
    g_Level->EditorCamYaw = C_PI / 2;
    g_Level->EditorCamPitch = C_PI;  // straight down, +Y up on screen
    Step("3");
    Step("");
    SMenu_Terrain* menu = dynamic_cast<SMenu_Terrain*>(Top());
    ASSERT_NE(menu, nullptr);
    auto frame = [&](float mx = 600, float my = 300) {
        Step("", mx, my, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        g_Level->Render(1.0f);
        return ReadWindow();
    };
    std::vector<unsigned char> off = frame();
    std::vector<unsigned char> offAway = frame(300, 500);
    menu->sculpting = 1;
    std::vector<unsigned char> on = frame();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    if (const char* shot = getenv("SKELVARN_EDITOR_SHOT"))
    {
        ILuint image;
        ilGenImages(1, &image);
        ilBindImage(image);
        ilTexImage(1024, 576, 1, 4, IL_RGBA, IL_UNSIGNED_BYTE, on.data());
        ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
        ilEnable(IL_FILE_OVERWRITE);
        ilSave(IL_PNG, shot);
        ilDeleteImages(1, &image);
    }
    // The footprint and cursor appear around the mouse only with sculpting on.
    int changed = 0;
    for (int y = 250; y < 350; y++)
        for (int x = 550; x < 650; x++)
            changed += Brightness(on, x, y) != Brightness(off, x, y);
    EXPECT_GT(changed, 100);
    // With sculpting off no footprint or cursor follows the mouse.
    int offChanged = 0;
    for (int y = 250; y < 350; y++)
        for (int x = 550; x < 650; x++)
            offChanged += Brightness(offAway, x, y) != Brightness(off, x, y);
    EXPECT_LT(offChanged, 10);
    EXPECT_EQ(Brightness(on, 20, 560), Brightness(off, 20, 560));  // far from the brush
    // Option text is white on the shade; the panel rows' labels likewise.
    int white = 0, rowWhite = 0;
    for (int y = 100; y < 220; y++)
        for (int x = 10; x < 200; x++)
            white += Brightness(on, x, y) > 700;
    for (int y = 100; y < 200; y++)
        for (int x = 824; x < 924; x++)
            rowWhite += Brightness(on, x, y) > 700;
    EXPECT_GT(white, 50);
    EXPECT_GT(rowWhite, 50);
}

}  // namespace
