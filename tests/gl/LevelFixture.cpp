/*
 * Builds and tears down the world that each level test runs in, and supplies probe entities that
 * record what the level does to them. Probes push their names into two global logs as they are
 * updated and deleted, so a test can compare the order with what it expects. The input helpers
 * shift the current state into the previous one, so each call stands for one step. The editor
 * fixture adds its resources after the base setup and gives them back before the base teardown.
 */
#include "tests/gl/LevelFixture.h"
#include "core/Events.h"
#include "core/IGame.h"
#include "game/SkelvarnGame.h"
#include "render/GLFont.h"
#include "render/GUI.h"
#include "render/GameMesh.h"
#include "world/Physics.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

std::vector<std::string> g_ProbeUpdates;
std::vector<std::string> g_ProbeDeletes;

static SEntityType s_ProbeType;

CLevelProbe::CLevelProbe(GPropertyMap& props) : CEntity(props)
{
    GMapNode<GString, GString>* n = props.Find(GString("Name"));
    // A probe without a "Name" property gets an empty name and still logs it.
    name = n ? n->value.data : "";
}

CLevelProbe::~CLevelProbe()
{
    g_ProbeDeletes.push_back(name);
}

void CLevelProbe::Update(float dt)
{
    g_ProbeUpdates.push_back(name);
    if (hook)
        hook(this);
}

static CEntity* Probe_Create(GPropertyMap& props)
{
    CEntity* e = new CLevelProbe(props);
    e->type = &s_ProbeType;
    return e;
}

void LevelTest_SetKeys(const std::vector<int>& keys)
{
    // The copy has to come before the clear, or the previous step's keys would be lost. With {4}
    // and then {5}, key 4 is down only in g_PrevKeys and key 5 only in g_Keys.
    memcpy(g_PrevKeys, g_Keys, sizeof(g_Keys));
    memset(g_Keys, 0, sizeof(g_Keys));
    for (int k : keys)
        g_Keys[k] = 1;
}

void LevelTest_SetMouse(float x, float y, int left)
{
    g_PrevMouseX = g_MouseX;
    g_PrevMouseY = g_MouseY;
    g_PrevMouseLeft = g_MouseLeft;
    g_MouseX = x;
    g_MouseY = y;
    g_MouseLeft = (u8)left;
}

void LevelGLTest::SetUp()
{
    GLShaderTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    folder.reset(new STempFolder());
    mkdir("Data", 0755);
    mkdir("Data/Levels", 0755);
    // A death test child enters its parent's folder, where the links exist already.
    for (const char* sub : {"Models", "Textures", "Shaders"})
    {
        if (symlink((std::string(SKELVARN_DATA_DIR) + "/" + sub).c_str(), (std::string("Data/") + sub).c_str()))
        {
            ASSERT_EQ(errno, EEXIST) << sub;
        }
    }
    // The type registry outlives a single test, so registration runs only for the first one in a
    // process.
    if (!g_EntityTypes)
    {
        Entity_RegisterType(&s_ProbeType, "LevelProbe", Probe_Create);
        Entity_RegisterTypes();
    }
    g_ProbeUpdates.clear();
    g_ProbeDeletes.clear();
    Phy_Init();
    unsetenv("SKELVARN_EDITOR");
    g_Level = new CLevel();
}

void LevelGLTest::TearDown()
{
    delete g_Level;
    // Nulling the pointer makes a later delete harmless; EditorLevelGLTest relies on this, as its
    // own teardown deletes the level before this one runs.
    g_Level = nullptr;
    Phy_Shutdown();
    memset(g_Keys, 0, sizeof(g_Keys));
    memset(g_PrevKeys, 0, sizeof(g_PrevKeys));
    g_MouseX = g_PrevMouseX = 512;
    g_MouseY = g_PrevMouseY = 288;
    folder.reset();
    GLShaderTest::TearDown();
}

CLevelProbe* LevelGLTest::AddProbe(const char* name)
{
    GPropertyMap props;
    props[GString("Name")] = name;
    CLevelProbe* e = (CLevelProbe*)CreateEntity("LevelProbe", props);
    g_Level->AddEntity(e);
    return e;
}

std::string LevelGLTest::Names(const GArray<CEntity*>& list)
{
    std::string out;
    for (u32 i = 0; i < list.Size(); i++)
        out += (i ? " " : "") + ((CLevelProbe*)list[i])->name;
    return out;
}

void LevelGLTest::Load(const std::string& text)
{
    TestFolder_WriteFile("Data/Levels/Test.kvm", text);
    g_Level->LoadSourceLevel("Data/Levels/Test.kvm");
}

void EditorLevelGLTest::SetUp()
{
    LevelGLTest::SetUp();
    ASSERT_EQ(symlink(SKELVARN_DATA_DIR "/Terrains", "Data/Terrains"), 0);
    ASSERT_EQ(symlink(SKELVARN_DATA_DIR "/Engine", "Data/Engine"), 0);
    g_Font = new GLFont(1.0f);  // the menus' panel rows
    GMesh* rock = Mesh_Load(GString("Data/Models/Rock.mdd"));
    Mesh_AddCopy(GString(GAME_TREE_MESH), *rock);
    Mesh_Release(rock);
}

void EditorLevelGLTest::TearDown()
{
    delete g_Level;
    g_Level = nullptr;
    GMesh* tree = Mesh_Load(GString(GAME_TREE_MESH));
    // Two releases: one for the load just above, one for the reference held since Mesh_AddCopy in
    // SetUp.
    Mesh_Release(tree);
    Mesh_Release(tree);
    GUI_DestroyWidgetStates();
    delete g_Font;
    g_Font = nullptr;
    LevelGLTest::TearDown();
}
