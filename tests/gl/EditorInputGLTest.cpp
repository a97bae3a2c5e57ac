// The meshes and transform menus driven through the level's step with the
// mouse and keys, as a designer uses them: a press over the panel never acts
// in the scene (select, Delete, the brush, the gizmo), a release acts only
// after the menu's own press, Delete keeps trees, Ctrl+Alt disables clicks,
// the rotation rows turn the selection, and the rows snap to the divider.
#include "core/Events.h"
#include "editor/MeshMenu.h"
#include "editor/TransformMenu.h"
#include "game/SkelvarnGame.h"
#include "render/Camera.h"
#include "render/GLFont.h"
#include "render/GUI.h"
#include "render/GameMesh.h"
#include "tests/gl/LevelFixture.h"
#include "world/GameTerrain.h"
#include "world/MeshEntity.h"

#include <GL/glew.h>
#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const float kStep = 1.0f / 60.0f;

// Panel rows' centres (y) and a point inside their fields (x).
const float kPanelX = 960;
float RowY(int row)
{
    return 110.0f + 20.0f * (float)row;
}

class EditorInputGL : public EditorLevelGLTest
{
protected:
    SMenu_Mesh* menu = nullptr;
    CMeshEntity* rock = nullptr;
    Vec3 ground = {0, 0, 0};  // the terrain under the camera

    void SetUp() override
    {
        EditorLevelGLTest::SetUp();
        Load("KVMF\nterrain file=Data/Terrains/Level1.trn sx=2000 sy=2000 sz=1000\n");
        ASSERT_TRUE(g_Level->Terrain && g_Level->Terrain->heights.Size());
        g_Level->EditMode = 1;
        g_Level->Settings.ClipDist = 5000;
        ground = {0, 0, g_Level->Terrain->GetHeight(0, 0)};
        menu = new SMenu_Mesh(g_Level);
        g_Level->PushMenu(menu);
        g_Level->ChosenMeshPath = "Data/Models/Rock.mdd";
        rock = Paint(ground.x + 150, ground.y + 100);
        g_Level->ModifySelection(&rock->client, 0);
        Step(512, 288, 0);
    }
    void TearDown() override
    {
        memset(g_Keys, 0, sizeof(g_Keys));
        memset(g_PrevKeys, 0, sizeof(g_PrevKeys));
        g_MouseLeft = g_PrevMouseLeft = 0;
        EditorLevelGLTest::TearDown();
    }

    // The live camera 600 units above the ground, looking straight down.
    void LookDown() const
    {
        g_Camera.Position = ground + Vec3{0, 0, 600};
        g_Camera.Target = ground;
        g_Camera.Up = {0, 1, 0};
        g_Camera.Fov = 90;
        g_Camera.Aspect = 1.7777778f;
        g_Camera.Near = 2;
        g_Camera.Far = 5000;
    }
    // One level step with the mouse at (mx, my), the left button as given and the keys down.
    void Step(float mx, float my, int left, const std::vector<int>& keys = {})
    {
        LevelTest_SetKeys(keys);
        LevelTest_SetMouse(mx, my, left);
        LookDown();
        g_Level->Update(kStep);
    }
    // A press at (x0, y0), held while the mouse goes to (x1, y1) in steps, released there.
    void Drag(float x0, float y0, float x1, float y1, int steps = 10, const std::vector<int>& keys = {})
    {
        Step(x0, y0, 0, keys);
        Step(x0, y0, 1, keys);
        for (int i = 1; i <= steps; i++)
            Step(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, 1, keys);
        Step(x1, y1, 0, keys);
    }
    // One press of the brush straight down onto (x, y); the new mesh.
    CMeshEntity* Paint(float x, float y)
    {
        u32 n = g_Level->Entities.Size();
        Ray ray = {{x, y, ground.z + 900}, {0, 0, -1}};
        menu->UpdateBrush(kStep, g_Level->Terrain->RayCast(ray, 5000), ray, 1, 0);
        EXPECT_EQ(g_Level->Entities.Size(), n + 1);
        return (CMeshEntity*)g_Level->Entities[n];
    }
    static u32 Count(const char* type)
    {
        u32 n = 0;
        for (u32 i = 0; i < g_Level->Entities.Size(); i++)
            n += !strcmp(g_Level->Entities[i]->type->name, type);
        return n;
    }
    bool OnlyTheRockSelected() const
    {
        return g_Level->Selection.Size() == 1 && g_Level->Selection[0] == &rock->client;
    }
    // The transform menu on the selection, as option 5 opens it.
    SMenu_Transform* OpenTransform()
    {
        menu->OnOption(5);
        SMenu_Transform* t = (SMenu_Transform*)g_Level->Menus.Top();
        EXPECT_NE((SMenu*)t, (SMenu*)menu);
        return t;
    }
};

TEST_F(EditorInputGL, AReleaseActsOnlyAfterThisMenusOwnPress)
{
    // A press in the scene released over the panel does nothing, and leaves nothing behind:
    Drag(512, 288, kPanelX, RowY(7));
    EXPECT_TRUE(OnlyTheRockSelected());
    // a row drag that ends in the scene then picks nothing.
    Drag(kPanelX, RowY(7), 512, 288);
    EXPECT_TRUE(OnlyTheRockSelected());
    // The menu's own click on empty ground replaces the selection with nothing.
    Drag(512, 288, 512, 288, 1);
    EXPECT_EQ(g_Level->Selection.Size(), 0u);
}

// Over every row of the panel, brush rows and placement rows alike, neither a
// click nor Delete acts in the scene.
class EditorInputPanelRow : public EditorInputGL, public testing::WithParamInterface<int>
{
};

TEST_P(EditorInputPanelRow, NeitherClickNorDeleteActsInTheScene)
{
    float y = RowY(GetParam());
    Drag(kPanelX, y, kPanelX, y, 1);
    EXPECT_TRUE(OnlyTheRockSelected());
    Step(kPanelX, y, 0, {SDLK_DELETE});
    Step(kPanelX, y, 0);
    EXPECT_TRUE(OnlyTheRockSelected());
    EXPECT_EQ(Count("StaticMesh"), 1u);
    // Out in the scene the same keys act.
    Step(512, 288, 0, {SDLK_DELETE});
    Step(512, 288, 0);
    EXPECT_EQ(Count("StaticMesh"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Editor, EditorInputPanelRow, testing::Values(0, 4, 5, 7));

TEST_F(EditorInputGL, DeleteRemovesTheSelectedMeshAndKeepsTheSelectedTree)
{
    GPropertyMap props;
    props[GString("_POS")] = "-150.000000;100.000000;0.000000";
    CEntity* tree = CreateEntity("Tree", props);
    g_Level->AddEntity(tree);
    g_Level->ModifySelection(tree->RenderClient(), 1);
    Step(512, 288, 0, {SDLK_DELETE});
    Step(512, 288, 0);
    EXPECT_EQ(Count("StaticMesh"), 0u);
    EXPECT_EQ(Count("Tree"), 1u);
    EXPECT_EQ(g_Level->Selection.Size(), 0u);
}

TEST_F(EditorInputGL, CtrlAndAltTogetherDisableClicksButNotDelete)
{
    const std::vector<int> both = {SDLK_LCTRL, SDLK_LALT};
    Drag(512, 288, 512, 288, 1, both);
    EXPECT_TRUE(OnlyTheRockSelected());
    Drag(400, 200, 600, 400, 5, {SDLK_LCTRL, SDLK_LALT, SDLK_LSHIFT});
    EXPECT_TRUE(OnlyTheRockSelected());
    Step(512, 288, 0, {SDLK_LCTRL, SDLK_LALT, SDLK_DELETE});
    Step(512, 288, 0);
    EXPECT_EQ(Count("StaticMesh"), 0u);
}

TEST_F(EditorInputGL, ABrushStrokeThatStartsOnThePanelPaintsNothing)
{
    menu->tool = MeshTool_Brush;
    menu->placeRate = 4;
    u32 before = Count("StaticMesh");
    // A drag of the "Brush size" row out into the scene, held there for 2.5 s.
    Step(kPanelX, RowY(0), 0);
    Step(kPanelX, RowY(0), 1);
    for (int i = 0; i < 150; i++)
        Step(512, 288, 1);
    Step(512, 288, 0);
    EXPECT_EQ(Count("StaticMesh"), before);
    // A stroke that starts in the scene paints at once and then at the rate.
    Step(512, 288, 1);
    EXPECT_EQ(Count("StaticMesh"), before + 1);
    for (int i = 0; i < 40; i++)  // 2 / 3 s at 4 a second: two more
        Step(512, 288, 1);
    Step(512, 288, 0);
    EXPECT_EQ(Count("StaticMesh"), before + 3);
}

TEST_F(EditorInputGL, APressOnAPanelRowNeverGrabsTheGizmoBehindIt)
{
    SMenu_Transform* t = OpenTransform();
    // A gizmo so large that every ray from the camera meets its top face.
    t->scale = {500, 500, 500};
    t->pivot = ground;
    Step(512, 288, 0);
    const Vec3 pivot = t->pivot;
    // The rows of the Select role: scale x, y, z, then rotate P (row 3), Y, R, then move.
    for (int row : {0, 3, 9})
        Drag(kPanelX, RowY(row), kPanelX - 26, RowY(row) + 40);
    EXPECT_EQ(t->pivot.x, pivot.x);
    EXPECT_EQ(t->pivot.y, pivot.y);
    EXPECT_EQ(t->pivot.z, pivot.z);
    // A drag in the scene moves it (about 0.35 units a pixel on its top face).
    Drag(512, 288, 412, 368);
    EXPECT_GT((t->pivot - pivot).Length(), 30.0f);
}

TEST_F(EditorInputGL, ARotationRowTurnsTheSelection)
{
    SMenu_Transform* t = OpenTransform();
    Step(512, 288, 0);
    // "ROTATE-BASE-R" (row 5): the roll about Z, dragged 20 pixels right in two steps.
    Drag(kPanelX, RowY(5), kPanelX + 20, RowY(5), 2);
    EXPECT_NEAR(t->rotationDegrees.z, 20.0f, 0.01f);
    Vec3 turned = Quat_ToEuler(rock->client.Rotation) * 57.295776f;
    EXPECT_NEAR(turned.z, 20.0f, 0.01f);
    // "ROTATE-BASE-P" (row 3): the pitch, dragged 10 pixels left; the roll stays.
    Drag(kPanelX, RowY(3), kPanelX - 10, RowY(3), 1);
    EXPECT_NEAR(t->rotationDegrees.y, -10.0f, 0.01f);
    EXPECT_NEAR(t->rotationDegrees.z, 20.0f, 0.01f);
}

TEST_F(EditorInputGL, RowsSnapToTheWholeDivider)
{
    SMenu_Transform* t = OpenTransform();
    t->snapDivider = 2.6f;
    Step(512, 288, 0);
    EXPECT_EQ(t->snapDivider, 3.0f);
    // "MOVE-BASE-X" (row 6) dragged 13 pixels: 16.9 units, snapped to thirds.
    t->snapDivider = 3;
    float x0 = t->pivot.x;
    Drag(kPanelX, RowY(6), kPanelX + 13, RowY(6), 1);
    float moved = t->pivot.x;
    EXPECT_NE(moved, x0);
    EXPECT_NEAR(moved * 3.0f, nearbyintf(moved * 3.0f), 1e-3f) << moved;
    EXPECT_NEAR(moved, nearbyintf((x0 + 16.9f) * 3.0f) / 3.0f, 1e-3f);
}

}  // namespace

namespace {

// "Transform selection" needs a selection; "Change transform" (the brush) never does.
TEST_F(EditorInputGL, TransformSelectionOpensOnlyOnASelection)
{
    g_Level->Selection.Resize(0);
    menu->OnOption(5);
    EXPECT_EQ(g_Level->Menus.Top(), (SMenu*)menu);
    g_Level->ModifySelection(&rock->client, 0);
    menu->OnOption(5);
    ASSERT_NE(g_Level->Menus.Top(), (SMenu*)menu);
    EXPECT_EQ(((SMenu_Transform*)g_Level->Menus.Top())->selection.Size(), 1u);
    Step(512, 288, 0, {'0'});
    ASSERT_EQ(g_Level->Menus.Top(), (SMenu*)menu);
    g_Level->Selection.Resize(0);
    menu->tool = MeshTool_Brush;
    menu->OnOption(5);
    EXPECT_NE(g_Level->Menus.Top(), (SMenu*)menu);
}

}  // namespace

namespace {

// A selected mesh's box is drawn in the selection's warm colour, even with the boxes off.
TEST_F(EditorInputGL, TheSelectedMeshsBoxIsDrawnWarm)
{
    g_Level->EditorCamPos = g_Level->EditorCamPrevPos = rock->client.Position + Vec3{0, 0, 150};
    g_Level->EditorCamYaw = C_PI / 2;
    g_Level->EditorCamPitch = C_PI;  // straight down
    auto warm = [&]() {
        Step(512, 288, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        g_Level->Render(1.0f);
        std::vector<unsigned char> rgb(1024 * 576 * 3);
        glReadPixels(0, 0, 1024, 576, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        int n = 0;  // near (0.9, 0.7, 0.6): the mesh colour plus the selection's increment
        for (size_t i = 0; i < rgb.size(); i += 3)
            n += rgb[i] > 200 && rgb[i + 1] > 150 && rgb[i + 1] < 200 && rgb[i + 2] > 120 && rgb[i + 2] < 175;
        return n;
    };
    EXPECT_GT(warm(), 100);
    g_Level->Selection.Resize(0);
    EXPECT_LT(warm(), 10);
}

}  // namespace

namespace {

// Option 2 shows the chosen model's file name, after the last '/' or '\'.
TEST_F(EditorInputGL, TheMeshLineShowsTheFileNameOnly)
{
    const char* const cases[][2] = {{"Data/Models/Rock.mdd", "Rock.mdd"},
                                    {"Data\\Models\\Tree.mdd", "Tree.mdd"},
                                    {"Data/Models\\Mixed/Last.mdd", "Last.mdd"},
                                    {"Rock.mdd", "Rock.mdd"},
                                    {"", ""}};
    for (const auto& c : cases)
    {
        g_Level->ChosenMeshPath = c[0];
        GString name;
        EXPECT_STREQ(menu->GetOptionName(name, 2).data, c[1]) << c[0];
    }
}

}  // namespace
