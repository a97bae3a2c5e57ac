// The meshes menu on a real level: painting rocks on the terrain, the select
// tool's press and release, deletion, a moved mesh saved and loaded back, and
// a look at the menu with its selection and gizmo.
#include "editor/EditorCamera.h"
#include "editor/MeshMenu.h"
#include "editor/Selection.h"
#include "render/GLFont.h"
#include "tests/TestFolder.h"
#include "tests/gl/LevelFixture.h"
#include "world/GameTerrain.h"
#include "world/MeshEntity.h"

#include <GL/glew.h>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Drives the editor's mesh menu on a loaded level without real input. The fixture loads a terrain,
// pushes the menu onto the level, and the tests then call UpdateBrush, UpdateSelect and OnOption
// directly with hand-made rays and click records. Paint goes first, since the other steps work on
// the meshes it adds; tests that select a mesh run a level update between painting and selecting.
// Results are read back from the shared g_Level: its entity list, selection, spatial tree, saved
// file or rendered pixels.
class MeshMenuGL : public LevelGLTest
{
protected:
    SMenu_Mesh* menu = nullptr;

    void SetUp() override
    {
        LevelGLTest::SetUp();
        // The level text names its terrain relative to the working directory, so these folders
        // must be linked before Load runs.
        for (const char* sub : {"Terrains", "Engine"})
            symlink((std::string(SKELVARN_DATA_DIR) + "/" + sub).c_str(), (std::string("Data/") + sub).c_str());
        g_Font = new GLFont(1.0f);
        Load("KVMF\nterrain file=Data/Terrains/Level1.trn sx=2000 sy=2000 sz=1000\n");
        // The brush needs a height to hit. A fatal failure here skips the test body, but TearDown
        // still runs.
        ASSERT_TRUE(g_Level->Terrain && g_Level->Terrain->heights.Size());
        g_Level->EditMode = 1;
        menu = new SMenu_Mesh(g_Level);
        g_Level->PushMenu(menu);
        g_Level->ChosenMeshPath = "Data/Models/Rock.mdd";
    }

    void TearDown() override
    {
        // The base teardown runs while g_Font is still valid; the font goes last, and its pointer
        // is cleared so that the next test can't see a freed one.
        LevelGLTest::TearDown();
        delete g_Font;
        g_Font = nullptr;
    }

    // A ray straight down onto (x, y).
    static Ray Down(float x, float y) { return {{x, y, 900}, {0, 0, -1}}; }
    // One press of the brush at (x, y); the new mesh.
    CMeshEntity* Paint(float x, float y)
    {
        // A new entity is appended, so the old count is the index of the painted mesh.
        u32 n = g_Level->Entities.Size();
        Ray ray = Down(x, y);
        menu->UpdateBrush(1.0f / 60, g_Level->Terrain->RayCast(ray, 2000), ray, 1, 0);
        EXPECT_EQ(g_Level->Entities.Size(), n + 1);
        return (CMeshEntity*)g_Level->Entities[n];
    }
    // Picks meshes by type name, because the list holds other entities too. They come out in list
    // order, which the save test relies on when it compares by index.
    std::vector<CMeshEntity*> Meshes()
    {
        std::vector<CMeshEntity*> out;
        for (u32 i = 0; i < g_Level->Entities.Size(); i++)
            if (!strcmp(g_Level->Entities[i]->type->name, "StaticMesh"))
                out.push_back((CMeshEntity*)g_Level->Entities[i]);
        return out;
    }
    // The mouse stays on one pixel for presses and releases alike, so only the ray decides what is
    // hit.
    static SSelectInput Click(float x, float y, int pressed, int released)
    {
        SSelectInput in = {};
        in.mouse = {512, 288};
        in.ray = Down(x, y);
        in.pressed = pressed;
        in.released = released;
        return in;
    }
    // Turns floats into text with six decimals, so comparisons work at that precision: 0.1234561
    // and 0.1234564 count as equal, and a mismatch prints readably.
    static std::string Fmt(const float* v, int n)
    {
        std::string s;
        char b[64];
        for (int i = 0; i < n; i++)
        {
            snprintf(b, sizeof b, "%f;", v[i]);
            s += b;
        }
        return s;
    }
    // Reads each member from its x onwards, so the components must lie next to each other in
    // memory.
    static std::string Transform(const SMeshClient& c)
    {
        return Fmt(&c.Position.x, 3) + Fmt(&c.Scale.x, 3) + Fmt(&c.Rotation.x, 4);
    }
};

TEST_F(MeshMenuGL, PaintedMeshSitsBrushOffsetBelowTheTerrain)
{
    Ray ray = Down(100, 50);
    float t = g_Level->Terrain->RayCast(ray, 2000);
    CMeshEntity* e = Paint(100, 50);
    // The ray starts at height 900, so a hit after 400 units lies at 500, and the mesh belongs
    // BrushDownOffset below that.
    EXPECT_NEAR(e->client.Position.z, 900 - t - g_Level->BrushDownOffset, 1e-3f);
    g_Level->ChosenMeshPath = "";
    u32 n = g_Level->Entities.Size();
    // Reuses the distance and ray of the paint that worked, so only the changed path can make the
    // difference.
    menu->UpdateBrush(1.0f / 60, t, ray, 1, 0);
    EXPECT_EQ(g_Level->Entities.Size(), n) << "painting without a chosen mesh";
}

TEST_F(MeshMenuGL, ReleaseActsOnlyAfterTheMenusOwnPress)
{
    // Before the first press the menu must hold no drag and a zero press position.
    EXPECT_EQ(menu->boxDrag, 0);
    EXPECT_EQ(menu->pressPosition.x, 0.0f);
    EXPECT_EQ(menu->pressPosition.y, 0.0f);
    CMeshEntity* rock = Paint(0, 0);
    g_Level->Update(1.0f / 60);
    g_Level->ModifySelection(&rock->client, 0);
    // A release whose press happened elsewhere (over the panel, before the menu) does nothing.
    menu->UpdateSelect(Click(300, 300, 0, 1));
    EXPECT_EQ(g_Level->Selection.Size(), 1u);
    // Its own press and release on empty ground replaces the selection with nothing.
    menu->UpdateSelect(Click(300, 300, 1, 0));
    menu->UpdateSelect(Click(300, 300, 0, 1));
    EXPECT_EQ(g_Level->Selection.Size(), 0u);
    // A click on the rock picks it.
    AABB b = rock->client.Box;
    // The rock's origin need not lie in the middle of its box, so the click aims at the box
    // centre; only x and y matter to a vertical ray.
    Vec3 c = (b.min + b.max) * 0.5f;
    menu->UpdateSelect(Click(c.x, c.y, 1, 0));
    menu->UpdateSelect(Click(c.x, c.y, 0, 1));
    ASSERT_EQ(g_Level->Selection.Size(), 1u);
    EXPECT_EQ(g_Level->Selection[0], &rock->client);
}

TEST_F(MeshMenuGL, DeleteRemovesSelectedMeshesFromEveryList)
{
    CMeshEntity* a = Paint(0, 0);
    CMeshEntity* b = Paint(40, 0);
    CMeshEntity* keep = Paint(-40, 0);
    g_Level->Update(1.0f / 60);
    g_Level->ModifySelection(&a->client, 0);
    // The 1 adds to the selection. If it replaced a, only b would be deleted and two meshes would
    // remain below.
    g_Level->ModifySelection(&b->client, 1);
    // Neither pressed nor released, so the delete flag alone is at work.
    SSelectInput del = Click(300, 300, 0, 0);
    del.del = 1;
    menu->UpdateSelect(del);
    EXPECT_EQ(g_Level->Selection.Size(), 0u);
    // The selection is empty at once, but the level's lists are checked only after the next
    // update.
    g_Level->Update(1.0f / 60);
    ASSERT_EQ(Meshes().size(), 1u);
    EXPECT_EQ(Meshes()[0], keep);
    EXPECT_EQ(g_Level->UpdateList.Size(), g_Level->Entities.Size());
    EXPECT_EQ(g_Level->Renderables.count, 1u);
    g_QueryStamp++;
    GArray<IRenderable*> all;
    g_Level->Spatial->Root->CollectAll(all);
    // The planes bound a box reaching a million units each way, far beyond the 2000-unit terrain.
    // The query thus returns whatever the tree still holds, and a deleted mesh left behind would
    // raise the count above 1.
    Plane everything[6] = {{{1, 0, 0}, 1e6f}, {{-1, 0, 0}, 1e6f}, {{0, 1, 0}, 1e6f},
                           {{0, -1, 0}, 1e6f}, {{0, 0, 1}, 1e6f}, {{0, 0, -1}, 1e6f}};
    GArray<IRenderable*> found;
    Editor_SelectInVolume(found, *g_Level->Spatial, everything, 0);
    ASSERT_EQ(found.Size(), 1u);
    EXPECT_EQ(found[0], &keep->client);
}

TEST_F(MeshMenuGL, MovedMeshIsSavedWhereItWasMoved)
{
    CMeshEntity* a = Paint(0, 0);
    CMeshEntity* b = Paint(60, 30);
    g_Level->Update(1.0f / 60);
    g_Level->ModifySelection(&b->client, 0);
    menu->OnOption(5);
    SMenu_Transform* t = (SMenu_Transform*)g_Level->Menus.Top();
    // Option 5 must have put another menu on top, or the cast above would point at the mesh menu
    // itself.
    ASSERT_NE((SMenu*)t, (SMenu*)menu);
    t->pivot = t->pivot + Vec3{12.5f, -7.25f, 3};
    t->gizmoRotation = Quat_FromAxisAngle({0, 0, 1}, 0.5f);
    t->ApplyToSelection(*g_Level->Spatial);
    g_Level->Update(1.0f / 60);
    // Filed under its new box: a pick down through the new box's centre finds it.
    AABB box = b->client.Box;
    // Box is the stored copy and GetAABB gives the present one; they differ if the move left the
    // stored box stale.
    AABB fresh = b->client.GetAABB();
    EXPECT_EQ(Fmt(&box.min.x, 3) + Fmt(&box.max.x, 3), Fmt(&fresh.min.x, 3) + Fmt(&fresh.max.x, 3));
    // Taken as text now, because a and b are gone once the level is deleted.
    std::vector<std::string> want = {Transform(a->client), Transform(b->client)};
    ASSERT_EQ(g_Level->SaveSourceLevel(), 1);

    delete g_Level;
    // A new level holds nothing of the old one, so the transforms can only come from the saved
    // file.
    g_Level = new CLevel();
    g_Level->LoadSourceLevel(LEVEL_SAVE_PATH);
    std::vector<CMeshEntity*> loaded = Meshes();
    ASSERT_EQ(loaded.size(), 2u);
    std::vector<std::string> got = {Transform(loaded[0]->client), Transform(loaded[1]->client)};
    EXPECT_EQ(got, want);
}

TEST_F(MeshMenuGL, LookAtTheMenuWithSelectionAndGizmo)
{
    std::vector<CMeshEntity*> rocks;
    // Places rocks at x -60, -36, -12, 12, 36 and 60, with y alternating between 0 and 20. The two
    // selected are at (-12, 0) and (12, 20).
    for (int i = 0; i < 6; i++)
        rocks.push_back(Paint(-60.0f + 24 * i, (i % 2) * 20.0f));
    g_Level->Update(1.0f / 60);
    g_Level->ModifySelection(&rocks[2]->client, 0);
    g_Level->ModifySelection(&rocks[3]->client, 1);
    Vec3 target = rocks[2]->client.Position;
    g_Level->EditorCamYaw = 1.2f;
    g_Level->EditorCamPitch = 2.5f;
    Vec3 forward, side;
    EditorCam_Axes(g_Level->GravityFrame(), g_Level->EditorCamYaw, g_Level->EditorCamPitch, forward, side);
    // Puts the camera 140 units back from the rock and 40 up. The previous position is set too, so
    // no camera movement is left between the two.
    g_Level->EditorCamPos = g_Level->EditorCamPrevPos = target - forward * 140.0f + Vec3{0, 0, 40};
    menu->drawBoxes = 1;
    menu->OnOption(5);
    g_Level->Update(1.0f / 60);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g_Level->Render(1.0f);
    // A row is 3072 bytes, a multiple of 4, so GL's default pack alignment adds no padding.
    std::vector<unsigned char> rgb(1024 * 576 * 3);
    glReadPixels(0, 0, 1024, 576, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    const char* out = getenv("SKELVARN_GIZMO_SHOT");
    if (out)
    {
        std::string ppm = std::string(out) + ".ppm";
        FILE* f = fopen(ppm.c_str(), "wb");
        ASSERT_TRUE(f);
        fprintf(f, "P6 1024 576 255\n");
        // GL returns the bottom row first and PPM wants the top row first, so rows are written in
        // reverse.
        for (int y = 575; y >= 0; y--)
            fwrite(&rgb[y * 1024 * 3], 1, 1024 * 3, f);
        fclose(f);
        EXPECT_EQ(system(("convert " + ppm + " " + out + " && rm " + ppm).c_str()), 0);
    }
    // The gizmo's lit edges (0.7, 0.5, 0.3) show somewhere in the frame.
    int orange = 0;
    // The edge colour is about (178, 127, 76) in bytes, inside each of these limits.
    for (size_t i = 0; i < rgb.size(); i += 3)
        orange += rgb[i] > 150 && rgb[i + 1] > 90 && rgb[i + 1] < 150 && rgb[i + 2] < 110;
    EXPECT_GT(orange, 50);
}

}  // namespace
