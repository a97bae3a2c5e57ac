// The level's lifecycle: construction, building, the step's three entity
// lists, menus, edit mode with its debug keys, and saving.
#include "core/Events.h"
#include "editor/EditorMenu.h"
#include "render/GameRT.h"
#include "tests/gl/LevelFixture.h"
#include "world/GameTerrain.h"
#include "world/Physics.h"

#include <GL/glew.h>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using LevelGL = LevelGLTest;

// Counts the SCountedMenu destructors that have run. It belongs to the whole process, so a test
// sets it to 0 before counting.
int g_MenusDeleted = 0;

struct SCountedMenu : SMenu
{
    explicit SCountedMenu(CLevel* level) : SMenu(level) {}
    ~SCountedMenu() override { g_MenusDeleted++; }
};

TEST_F(LevelGL, ConstructionLeavesNoTargetBoundAndTheRootMenuAlone)
{
    // It starts at -1 so that a query that writes nothing cannot pass for framebuffer 0.
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(GLastFBOs.count, 0u);
    ASSERT_EQ(g_Level->Menus.count, 1u);
    EXPECT_NE(dynamic_cast<SMenu_Base*>(g_Level->Menus.first->obj), nullptr);
    EXPECT_EQ(g_Level->EditMode, 0u);

    ASSERT_NE(g_EditorCameraBody, nullptr);
    // Physics positions times 50 give level units, so the expected height of 400 is an origin z of
    // 8 in the physics world.
    const btVector3& o = g_EditorCameraBody->getWorldTransform().getOrigin();
    EXPECT_NEAR(o.x() * 50, 0, 1e-4);
    EXPECT_NEAR(o.y() * 50, 0, 1e-4);
    EXPECT_NEAR(o.z() * 50, 400, 1e-3);
    // Bullet's findLinearSearch returns the array's size when the object is absent, so an index
    // below the object count means the camera body is in the world.
    EXPECT_TRUE(g_PhyWorld->getCollisionObjectArray().findLinearSearch(g_EditorCameraBody) <
                g_PhyWorld->getNumCollisionObjects());

    GLint depthBits = 0;
    glBindTexture(GL_TEXTURE_2D, g_Level->ShadowTarget.DepthTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_SIZE, &depthBits);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(depthBits, 24);
    EXPECT_EQ(g_Level->ShadowTarget.ColorTexture, 0u);
    EXPECT_EQ(g_Level->OverlayTarget.DepthTexture + g_Level->OverlayTarget.DepthBuffer, 0u);

    // Filled with ones so that a read that fails leaves a sum of 4 and not the 0 a cleared target
    // gives.
    unsigned char pixel[4] = {1, 1, 1, 1};
    glBindFramebuffer(GL_FRAMEBUFFER, g_Level->OverlayTarget.FrameBuffer);
    glReadPixels(500, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(pixel[0] + pixel[1] + pixel[2] + pixel[3], 0);
}

// A level that goes leaves its shadow map to the next one (made and freed on every
// load, the software renderer kept old maps alive); the game's end frees it.
TEST_F(LevelGL, TheShadowMapPassesToTheNextLevelUntilTheGameFreesIt)
{
    // The names are copied out first because ShadowTarget goes with the level, and they are
    // compared with the next level's names and looked up after it is gone.
    const u32 frameBuffer = g_Level->ShadowTarget.FrameBuffer;
    const u32 texture = g_Level->ShadowTarget.DepthTexture;
    delete g_Level;
    g_Level = new CLevel();
    EXPECT_EQ(g_Level->ShadowTarget.FrameBuffer, frameBuffer);
    EXPECT_EQ(g_Level->ShadowTarget.DepthTexture, texture);
    EXPECT_EQ(g_Level->ShadowTarget.Width, 2048);
    EXPECT_EQ(g_Level->ShadowTarget.Height, 2048);
    // The target has to be bound here, because glCheckFramebufferStatus looks at the bound
    // framebuffer and would otherwise judge the window's.
    g_Level->ShadowTarget.Begin();
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
    g_Level->ShadowTarget.End();

    delete g_Level;
    g_Level = nullptr;
    // Still a texture with no level alive: the destructor handed the target on instead of freeing
    // it, and only the call below ends it.
    EXPECT_TRUE(glIsTexture(texture));
    Level_FreeSpareShadowTarget();
    EXPECT_FALSE(glIsFramebuffer(frameBuffer));
    EXPECT_FALSE(glIsTexture(texture));
    // With no spare left to take over, the constructor has to make a target of its own.
    g_Level = new CLevel();
    EXPECT_NE(g_Level->ShadowTarget.FrameBuffer, 0u);
}

TEST_F(LevelGL, BuildIndexesTheCubeOfTheLargestExtentAndSkipsUnknownTypes)
{
    Load("KVMF\nterrain sx=2000 sy=1000 sz=300\n"
         "entity LevelProbe Name=a\nentity NoSuchType Name=b\nentity LevelProbe Name=c\n");
    // The index is a cube, not the terrain's box: the largest extent, 2000, is used on all three
    // axes, so z also runs from -2000 to 2000 although sz is 300.
    const AABB& b = g_Level->Spatial->Bounds;
    EXPECT_EQ(b.min.x, -2000);
    EXPECT_EQ(b.min.y, -2000);
    EXPECT_EQ(b.min.z, -2000);
    EXPECT_EQ(b.max.x, 2000);
    EXPECT_EQ(b.max.y, 2000);
    EXPECT_EQ(b.max.z, 2000);
    for (float d : g_Level->Spatial->Dims)
        EXPECT_EQ(d, 200);
    ASSERT_NE(g_Level->Terrain, nullptr);
    EXPECT_EQ(g_Level->Terrain->extents.x, 2000);
    EXPECT_EQ(g_Level->Terrain->extents.z, 300);
    // The entity of unknown type is dropped without ending the load: the one after it is still
    // made, and the order of the file is kept.
    EXPECT_EQ(Names(g_Level->Entities), "a c");
    EXPECT_EQ(Names(g_Level->UpdateList), "a c");
}

TEST_F(LevelGL, RemovedDuringTheWalkIsUpdatedThenDeletedOnce)
{
    Load("KVMF\n");
    AddProbe("e1");
    CLevelProbe* e2 = AddProbe("e2");
    CLevelProbe* e3 = AddProbe("e3");
    // The hook runs in the middle of the step, while e3 is still waiting for its turn. It removes
    // e3 twice to show that a repeated removal does not delete it twice.
    e2->hook = [e3](CLevelProbe*) {
        g_Level->RemoveEntity(e3);
        g_Level->RemoveEntity(e3);
    };
    g_Level->Update(1.0f / 60);
    // e3 still gets its update after being removed, so it must stay alive until the walk is over.
    // Deleting it inside RemoveEntity would leave the walk with a dead pointer.
    EXPECT_EQ(g_ProbeUpdates, (std::vector<std::string>{"e1", "e2", "e3"}));
    EXPECT_EQ(g_ProbeDeletes, std::vector<std::string>{"e3"});
    EXPECT_EQ(Names(g_Level->Entities), "e1 e2");
    EXPECT_EQ(Names(g_Level->UpdateList), "e1 e2");
    // The queue is emptied within the same step, so nothing is left for the next one to delete
    // again.
    EXPECT_EQ(g_Level->PendingDelete.Size(), 0u);
}

TEST_F(LevelGL, RemovalMovesTheLastIntoTheGap)
{
    Load("KVMF\n");
    AddProbe("e1");
    CLevelProbe* e2 = AddProbe("e2");
    AddProbe("e3");
    AddProbe("e4");
    g_Level->RemoveEntity(e2);
    // The last entity fills the freed slot instead of all later ones moving down: e1 e2 e3 e4
    // becomes e1 e4 e3. Entities changes at once, before any step, and order is not kept by a
    // removal.
    EXPECT_EQ(Names(g_Level->Entities), "e1 e4 e3");
    g_Level->Update(1.0f / 60);
    // Only the second step is compared: the first has dealt with the removal by then, and its own
    // updates are thrown away here.
    g_ProbeUpdates.clear();
    g_Level->Update(1.0f / 60);
    EXPECT_EQ(g_ProbeUpdates, (std::vector<std::string>{"e1", "e4", "e3"}));
}

TEST_F(LevelGL, AppendedDuringTheWalkIsUpdatedInThatWalk)
{
    Load("KVMF\n");
    CLevelProbe* e1 = AddProbe("e1");
    e1->hook = [this](CLevelProbe* self) {
        self->hook = nullptr;
        AddProbe("late");
    };
    g_Level->Update(1.0f / 60);
    // The probe added by e1's hook is updated in the same step, so the walk has to notice that the
    // list grew and cannot rely on the length it had at the start.
    EXPECT_EQ(g_ProbeUpdates, (std::vector<std::string>{"e1", "late"}));
    EXPECT_EQ(Names(g_Level->UpdateList), "e1 late");
}

TEST_F(LevelGL, PopMenusToRootKeepsOnlyTheRootAndTheDestructorDeletesEveryMenu)
{
    g_MenusDeleted = 0;
    SMenu* root = g_Level->Menus.first->obj;
    // With nothing above the root the call changes nothing, and the root stays the same object.
    g_Level->PopMenusToRoot();
    ASSERT_EQ(g_Level->Menus.count, 1u);
    EXPECT_EQ(g_Level->Menus.first->obj, root);
    g_Level->PushMenu(new SCountedMenu(g_Level));
    g_Level->PushMenu(new SCountedMenu(g_Level));
    g_Level->PopMenusToRoot();
    // PushMenu hands the menu over: the test never deletes the two it made, and popping them does.
    EXPECT_EQ(g_MenusDeleted, 2);
    EXPECT_EQ(g_Level->Menus.first->obj, root);
    // Left on the stack on purpose, so the level's destructor has to delete it and the count goes
    // from 2 to 3.
    g_Level->PushMenu(new SCountedMenu(g_Level));
    delete g_Level;
    g_Level = nullptr;
    EXPECT_EQ(g_MenusDeleted, 3);
}

TEST_F(LevelGL, DestructorRemovesEntityClientsBeforeTheIndex)
{
    Load("KVMF\nterrain sx=500 sy=500 sz=100\n"
         "entity StaticMesh MeshName=Data/Models/Rock.mdd Position=10;0;0\n"
         "entity StaticMesh MeshName=Data/Models/Rock.mdd Position=-10;0;0\n");
    // Each static mesh has registered one client. The destructor must take both out while the
    // index still exists, or it stops on its check that no renderables are left.
    ASSERT_EQ(g_Level->Renderables.count, 2u);
    delete g_Level;
    g_Level = nullptr;
    EXPECT_EQ(g_EditorCameraBody, nullptr);
}

// A client nobody removes: the index would keep references into it.
struct SLeftClient : SMeshClient
{
    // A small box around the origin, well inside the bounds that the terrain extent of 100 gives
    // the index.
    AABB GetAABB() const override { return {{-1, -1, -1}, {1, 1, 1}}; }
};

TEST_F(LevelGL, ClientStillRegisteredStopsTheDestructor)
{
    Load("KVMF\nterrain sx=100\n");
    SLeftClient client;
    g_Level->AddRenderable(&client);
    // The delete runs in the death test's child process, so in this one the level is still alive
    // and the client still registered.
    EXPECT_DEATH(delete g_Level, "Renderables.count == 0");
    // The client lives on the stack, so it must leave both the index and the list before it goes.
    // The list must also be empty for the level to be destroyed later without stopping.
    g_Level->Spatial->RemoveClient(&client);
    g_Level->Renderables.Clear();
}

struct SEditorCase
{
    const char* value;  // SKELVARN_EDITOR, null for unset
    u32 editMode;
};

TEST_F(LevelGL, OnlyTheEditorVariableSetToOneTurnsEditModeOn)
{
    // "0" and "yes" would pass a test for a variable that is merely set, and "11" one that
    // compares only the first character.
    const SEditorCase cases[] = {{nullptr, 0}, {"1", 1}, {"0", 0}, {"yes", 0}, {"11", 0}};
    for (const SEditorCase& c : cases)
    {
        SCOPED_TRACE(c.value ? c.value : "unset");
        // The level is made anew for each case because the mode is checked straight after
        // construction, with the variable already in place.
        delete g_Level;
        g_Level = nullptr;
        if (c.value)
            setenv("SKELVARN_EDITOR", c.value, 1);
        else
            unsetenv("SKELVARN_EDITOR");
        testing::internal::CaptureStdout();
        g_Level = new CLevel();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(g_Level->EditMode, c.editMode);
        // The notice must be printed exactly when the mode is on, so a missing message and an
        // unwanted one both fail.
        EXPECT_EQ(out.find("Edit mode is on") != std::string::npos, c.editMode == 1) << out;
    }
    // The environment outlives the test body, and a level made later in this process would
    // otherwise depend on the last case.
    unsetenv("SKELVARN_EDITOR");
}

TEST_F(LevelGL, F9AndF10ToggleTheDebugDrawingOnlyInEditMode)
{
    Load("KVMF\n");
    g_DrawPhysicsDebug = g_DrawOctreeDebug = 0;
    // A key that is down now and was up in the previous step counts as a fresh press.
    g_Keys[SDLK_F9] = g_Keys[SDLK_F10] = 1;
    g_Level->Update(1.0f / 60);
    EXPECT_EQ(g_DrawPhysicsDebug + g_DrawOctreeDebug, 0);

    g_Level->EditMode = 1;
    g_Level->Update(1.0f / 60);
    EXPECT_EQ(g_DrawPhysicsDebug, 1);
    EXPECT_EQ(g_DrawOctreeDebug, 1);
    // Now both keys read as held since the step before, so the next update must not toggle them
    // again.
    g_PrevKeys[SDLK_F9] = g_PrevKeys[SDLK_F10] = 1;
    g_Level->Update(1.0f / 60);
    EXPECT_EQ(g_DrawPhysicsDebug, 1);
    // Only F9 becomes a fresh press again: its drawing goes back off, while F10 is still held and
    // its drawing stays on.
    g_PrevKeys[SDLK_F9] = 0;
    g_Level->Update(1.0f / 60);
    EXPECT_EQ(g_DrawPhysicsDebug, 0);
    EXPECT_EQ(g_DrawOctreeDebug, 1);
    EXPECT_EQ(GLastFBOs.count, 0u);
    g_DrawPhysicsDebug = g_DrawOctreeDebug = 0;
    glDisable(GL_BLEND);
}

TEST_F(LevelGL, BuiltLevelSteppedAndDrawnInBothModesLeavesNoTargetBound)
{
    Load("KVMF\nterrain sx=500 sy=500 sz=100\nscene sky=Data/Textures/Sky/WinterClear.png\n"
         "entity StaticMesh MeshName=Data/Models/Rock.mdd Position=0;50;0\n");
    EXPECT_NE(g_Level->Sky.texture, 0u);
    for (u32 mode : {0u, 1u})
    {
        SCOPED_TRACE(mode);
        g_Level->EditMode = mode;
        g_Level->Update(1.0f / 60);
        g_Level->Render(1.0f);
        // A count of 0 after drawing means each target that was begun was also ended, in both
        // modes.
        EXPECT_EQ(GLastFBOs.count, 0u);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
    glDisable(GL_BLEND);
}

// The values are chosen to strain the round trip: empty file and sky names, a size with more
// digits than a float holds, and a probe placed at fractions that a float stores exactly.
const char kLevel[] = "KVMF\n"
                      "terrain file= sx=800 sy=600.1234567 sz=120 random=7\n"
                      "scene sky= fdist=750 fcr=0.25 gravp=3 lda=0.5\n"
                      "entity StaticMesh MeshName=Data/Models/Rock.mdd Position=1;2;3 Scale=2;2;2 "
                      "Rotation=0;0;0.7071068;0.7071068\n"
                      "entity LevelProbe Name=p _POS=10.5;-20;30.25\n";

TEST_F(LevelGL, SavedLevelLoadsBackTheSame)
{
    testing::internal::CaptureStdout();
    Load(kLevel);
    ASSERT_EQ(g_Level->SaveSourceLevel(), 1);
    std::string first = TestFolder_ReadFile(LEVEL_SAVE_PATH);
    // Near 600 floats lie about 0.00006 apart, so 600.1234567 is held as the nearest one, which
    // prints with six decimals as 600.123474.
    EXPECT_NE(first.find("sy=600.123474 "), std::string::npos) << first;
    EXPECT_NE(first.find("_POS=10.500000;-20.000000;30.250000"), std::string::npos) << first;

    delete g_Level;
    g_Level = new CLevel();
    g_Level->LoadSourceLevel(LEVEL_SAVE_PATH);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(g_Level->Settings.TerrainFile.data, "");
    EXPECT_EQ(g_Level->Settings.TerrainSize.x, 800);
    EXPECT_EQ(g_Level->Settings.FogDist, 750);
    // The entities come back in file order, the rock at index 0 and the probe at index 1.
    ASSERT_EQ(g_Level->UpdateList.Size(), 2u);
    const Vec3& p = g_Level->UpdateList[1]->position;
    EXPECT_EQ(p.x, 10.5f);
    EXPECT_EQ(p.y, -20.0f);
    EXPECT_EQ(p.z, 30.25f);
    EXPECT_EQ(g_Level->UpdateList[0]->position.z, 3.0f);

    // Saving the reloaded level must give the same bytes, which also covers the settings that are
    // not compared one by one above.
    ASSERT_EQ(g_Level->SaveSourceLevel(), 1);
    EXPECT_EQ(TestFolder_ReadFile(LEVEL_SAVE_PATH), first);
}

TEST_F(LevelGL, FailedSaveReportsZeroAndKeepsTheOldFile)
{
    Load("KVMF\n");
    TestFolder_WriteFile(LEVEL_SAVE_PATH, "good");
    const std::string temp = std::string(LEVEL_SAVE_PATH) + ".tmp";
    // Linux fails every write to /dev/full for lack of space. With the temporary name linked to
    // it, the save can open its file but not fill it.
    ASSERT_EQ(symlink("/dev/full", temp.c_str()), 0);
    EXPECT_EQ(g_Level->SaveSourceLevel(), 0);
    EXPECT_EQ(TestFolder_ReadFile(LEVEL_SAVE_PATH), "good");
    struct stat st;
    // lstat looks at the link itself and not its target, so this shows that the failed save
    // removed its temporary name. The next save can then write a real file there.
    EXPECT_NE(lstat(temp.c_str(), &st), 0);

    ASSERT_EQ(g_Level->SaveSourceLevel(), 1);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(TestFolder_ReadFile(LEVEL_SAVE_PATH).rfind("KVMF\nterrain file= ", 0), 0u);
    EXPECT_NE(lstat(temp.c_str(), &st), 0);

    // rmdir needs an empty folder, so both files go first. Without the folder the temporary file
    // cannot be created, and the save must report 0 again.
    ASSERT_EQ(remove(LEVEL_SAVE_PATH), 0);
    ASSERT_EQ(remove("Data/Levels/Test.kvm"), 0);
    ASSERT_EQ(rmdir("Data/Levels"), 0);
    EXPECT_EQ(g_Level->SaveSourceLevel(), 0);
}

}  // namespace
