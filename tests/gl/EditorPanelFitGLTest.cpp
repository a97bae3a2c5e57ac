// Every text of the editor fits its panel: in every menu and state, the option
// list stays inside its shade and the row labels inside the side panel, read
// from the drawn frame. SKELVARN_PANEL_SHOT=prefix saves each state's frame.
#include "core/Events.h"
#include "editor/EditorMenu.h"
#include "editor/EditorPanel.h"
#include "editor/MeshMenu.h"
#include "editor/SceneMenu.h"
#include "editor/TerrainMenu.h"
#include "editor/TransformMenu.h"
#include "render/GLFont.h"
#include "render/GUI.h"
#include "tests/gl/LevelFixture.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class EditorPanelFitGL : public EditorLevelGLTest
{
protected:
    void SetUp() override
    {
        EditorLevelGLTest::SetUp();
        Load("KVMF\n");
        g_Level->EditMode = 1;
        g_Level->Settings.LightColor = {0, 0, 0};  // no bright sun or flare in the frame: white is text
        g_Level->ChosenMeshPath = "Data/Models/Rock.mdd";
        GPropertyMap props;
        props[GString("MeshName")] = "Data/Models/Rock.mdd";
        CEntity* rock = CreateEntity("StaticMesh", props);
        g_Level->AddEntity(rock);
        g_Level->ModifySelection(rock->RenderClient(), 0);
    }
    // One step and one frame of the level as it stands; the window's RGBA, top row first.
    static std::vector<unsigned char> Frame()
    {
        g_MouseX = g_PrevMouseX = 300;
        g_MouseY = g_PrevMouseY = 500;
        g_Level->Update(1.0f / 60);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        g_Level->Render(1.0f);
        std::vector<unsigned char> rgba(1024 * 576 * 4), flipped(rgba.size());
        glReadPixels(0, 0, 1024, 576, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (int y = 0; y < 576; y++)
            memcpy(&flipped[y * 1024 * 4], &rgba[(575 - y) * 1024 * 4], 1024 * 4);
        return flipped;
    }
    // Text pixels (near white) in the box x0..x1, y0..y1.
    static int White(const std::vector<unsigned char>& image, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        y1 = y1 < 576 ? y1 : 576;  // the scene menu's last row ends at 580
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
            {
                const unsigned char* p = &image[(y * 1024 + x) * 4];
                n += p[0] + p[1] + p[2] > 600;
            }
        return n;
    }
    static void Save(const std::vector<unsigned char>& image, const std::string& name)
    {
        const char* prefix = getenv("SKELVARN_PANEL_SHOT");
        if (!prefix)
            return;
        ILuint id;
        ilGenImages(1, &id);
        ilBindImage(id);
        ilTexImage(1024, 576, 1, 4, IL_RGBA, IL_UNSIGNED_BYTE, (void*)image.data());
        ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
        ilEnable(IL_FILE_OVERWRITE);
        ilSave(IL_PNG, (std::string(prefix) + name + ".png").c_str());
        ilDeleteImages(1, &id);
    }
};

struct SFitCase
{
    const char* name;
    std::function<void(CLevel*)> open;  // pushes and sets up the menus of the state
};

void PrintTo(const SFitCase& c, std::ostream* os)
{
    *os << c.name;
}

STransformSet s_Sets[3] = {{{1, 1, 1}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}};

SMenu_Transform* Transform(CLevel* level, bool selecting, int mode)
{
    SMenu_Transform* t = new SMenu_Transform(level, &s_Sets[0], &s_Sets[1], &s_Sets[2]);
    if (selecting)
    {
        t->selection = level->Selection;
        t->InitFromSelection();
    }
    t->mode = mode;
    level->PushMenu(t);
    return t;
}

const SFitCase kFitCases[] = {
    {"root", [](CLevel*) {}},
    {"scene", [](CLevel* l) { l->PushMenu(new SMenu_Scene(l)); }},
    {"terrain_raise",
     [](CLevel* l) {
         SMenu_Terrain* m = new SMenu_Terrain(l);
         m->sculpting = 1;
         l->PushMenu(m);
     }},
    {"terrain_flatten",
     [](CLevel* l) {
         SMenu_Terrain* m = new SMenu_Terrain(l);
         m->tool = TerrainTool_Flatten;
         l->PushMenu(m);
     }},
    {"meshes_select", [](CLevel* l) { l->PushMenu(new SMenu_Mesh(l)); }},
    {"meshes_brush",
     [](CLevel* l) {
         SMenu_Mesh* m = new SMenu_Mesh(l);
         m->tool = MeshTool_Brush;
         m->drawBoxes = 1;
         m->speedDistLabel = 0;
         l->PushMenu(m);
     }},
    {"transform_brush", [](CLevel* l) { Transform(l, false, Transform_Move); }},
    {"transform_select_rotate", [](CLevel* l) { Transform(l, true, Transform_Rotate); }},
    {"transform_select_uniform",
     [](CLevel* l) {
         SMenu_Transform* t = Transform(l, true, Transform_Scale);
         t->uniformScale = 1;
     }},
};

class EditorPanelFit : public EditorPanelFitGL, public testing::WithParamInterface<SFitCase>
{
};

TEST_P(EditorPanelFit, EveryTextFitsItsPanel)
{
    GetParam().open(g_Level);
    std::vector<unsigned char> image = Frame();
    Save(image, GetParam().name);
    int rows = g_Level->PanelRow;
    GString text;
    Editor_OptionListText(g_Level->Menus, text);
    int lines = (int)g_Level->Menus.Top()->GetOptionCount() + (g_Level->Menus.count > 1 ? 1 : 0);
    int right = (int)Editor_OptionPanelRight(text.data);
    int bottom = 100 + 20 * lines + 4;

    // The option list: text inside the shade, none beyond its right edge.
    EXPECT_GT(White(image, 10, 100, right, bottom), 20 * lines);
    EXPECT_EQ(White(image, right, 96, 620, bottom), 0) << "the option panel ends at " << right;
    // The row labels: inside x 824..924, none past the panel's left edge.
    if (rows > 0)
    {
        EXPECT_GT(White(image, 824, 100, 924, 100 + 20 * rows), 20 * rows);
        EXPECT_EQ(White(image, 620, 100, 824, 100 + 20 * rows), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Editor, EditorPanelFit, testing::ValuesIn(kFitCases),
                         [](const testing::TestParamInfo<SFitCase>& info) { return std::string(info.param.name); });

}  // namespace
