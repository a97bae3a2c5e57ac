// Saving in the editor on real levels: the spawned trees stay out of a save,
// moved trees and riders are saved (and collide) where they were moved, the
// free-fly camera keeps its view, and a save lands whole or not at all,
// naming the file that failed and leaving nothing of itself behind.
#include "core/Events.h"
#include "editor/TransformMenu.h"
#include "game/Rider.h"
#include "game/SkelvarnGame.h"
#include "game/Tree.h"
#include "render/Camera.h"
#include "render/GLFont.h"
#include "render/GUI.h"
#include "render/GameMesh.h"
#include "tests/gl/LevelFixture.h"
#include "world/FPSCameraEntity.h"
#include "world/GameTerrain.h"
#include "world/Physics.h"

#include <btBulletDynamicsCommon.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kTerrain = "KVMF\nterrain file=Data/Terrains/Level1.trn sx=2000 sy=2000 sz=1000\n";

class EditorSaveGL : public EditorLevelGLTest
{
protected:
    void SetUp() override
    {
        EditorLevelGLTest::SetUp();
        setenv("SKELVARN_EDITOR", "1", 1);
    }
    void TearDown() override
    {
        unsetenv("SKELVARN_EDITOR");
        EditorLevelGLTest::TearDown();
    }
    // The level of text, loaded by the game in edit mode with count trees spawned.
    static void LoadLevel(const std::string& text, u32 count = 0)
    {
        TestFolder_WriteFile("Data/Levels/Edit.kvm", text);
        testing::internal::CaptureStdout();
        Game_LoadLevel("Data/Levels/Edit.kvm", count);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(g_Level->EditMode);
    }
    // The saved level, loaded by the game in edit mode with count trees spawned.
    static void LoadSaved(u32 count = 0)
    {
        testing::internal::CaptureStdout();
        Game_LoadLevel(LEVEL_SAVE_PATH, count);
        testing::internal::GetCapturedStdout();
    }
    static std::string Saved() { return TestFolder_ReadFile(LEVEL_SAVE_PATH); }
    static int Count(const std::string& text, const std::string& word)
    {
        int n = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            n++;
        return n;
    }
    static std::vector<CEntity*> OfType(const char* type)
    {
        std::vector<CEntity*> out;
        for (u32 i = 0; i < g_Level->UpdateList.Size(); i++)
            if (!strcmp(g_Level->UpdateList[i]->type->name, type))
                out.push_back(g_Level->UpdateList[i]);
        return out;
    }
    // Opens the transform menu on client, moves the gizmo's pivot by d and runs one level step.
    static void MoveWithGizmo(IRenderable* client, const Vec3& d)
    {
        static STransformSet sets[3];
        SMenu_Transform* t = new SMenu_Transform(g_Level, &sets[0], &sets[1], &sets[2]);
        t->selection.Insert(0, client);
        t->InitFromSelection();
        g_Level->PushMenu(t);
        g_Level->Update(1.0f / 60);
        t->pivot = t->pivot + d;
        g_Level->Update(1.0f / 60);
    }
    static Vec3 BodyOrigin(btRigidBody* body)
    {
        const btVector3& o = body->getWorldTransform().getOrigin();
        return Vec3{o.x(), o.y(), o.z()} * 50.0f;
    }
    static bool Near(const Vec3& a, const Vec3& b, float tolerance)
    {
        return fabsf(a.x - b.x) <= tolerance && fabsf(a.y - b.y) <= tolerance && fabsf(a.z - b.z) <= tolerance;
    }
};

TEST_F(EditorSaveGL, SpawnedTreesStayOutAndTheLevelsOwnTreeStays)
{
    LoadLevel(std::string(kTerrain) + "entity Tree _POS=100.000000;200.000000;300.000000\n", 40);
    ASSERT_EQ(OfType("Tree").size(), 41u);
    ASSERT_EQ(g_Level->SaveSourceLevel(), 1);
    std::string first = Saved();
    EXPECT_EQ(Count(first, "entity Tree"), 1) << first.size() << " bytes";
    EXPECT_NE(first.find("_POS=100.000000;200.000000;300.000000"), std::string::npos);

    // Loaded as a level, the save spawns its own trees; saved again, it has not grown.
    LoadSaved(40);
    ASSERT_EQ(OfType("Tree").size(), 41u);
    ASSERT_EQ(g_Level->SaveSourceLevel(), 1);
    EXPECT_EQ(Saved(), first);
}

TEST_F(EditorSaveGL, AMovedTreeIsSavedAndCollidesWhereItWasMoved)
{
    LoadLevel(std::string(kTerrain) + "entity Tree _POS=100.000000;200.000000;300.000000\n");
    CTree* tree = (CTree*)OfType("Tree")[0];
    g_Camera.Position = {100, 200, 320};  // near enough for the tree to have its body
    g_Level->Update(1.0f / 60);
    ASSERT_TRUE(tree->body);
    MoveWithGizmo(&tree->client, {40, -25, 10});
    const Vec3 moved = {140, 175, 310};
    ASSERT_TRUE(Near(tree->client.Position, moved, 1e-3f));
    EXPECT_TRUE(Near(tree->position, moved, 1e-3f));
    ASSERT_TRUE(tree->body);
    EXPECT_TRUE(Near(BodyOrigin(tree->body), moved, 1e-2f));

    ASSERT_EQ(g_Level->SaveSourceLevel(), 1);
    EXPECT_EQ(Saved().find("Rotation="), std::string::npos) << "an unturned tree saves no rotation";
    // Turned and scaled too: the saved level keeps that.
    SMenu_Transform* t = (SMenu_Transform*)g_Level->Menus.Top();
    t->gizmoRotation = Quat_FromAxisAngle({0, 0, 1}, 0.6f);
    t->scale = t->scale * 1.5f;
    g_Level->Update(1.0f / 60);
    const Vec3 scale = tree->client.Scale, at = tree->client.Position;
    const Quat turn = tree->client.Rotation;
    ASSERT_TRUE(Near(scale, {3, 3, 3}, 1e-4f));
    ASSERT_EQ(g_Level->SaveSourceLevel(), 1);
    LoadSaved();
    std::vector<CEntity*> trees = OfType("Tree");
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_TRUE(Near(trees[0]->position, at, 1e-3f));
    const SMeshClient& loaded = ((CTree*)trees[0])->client;
    EXPECT_TRUE(Near(loaded.Scale, scale, 1e-5f));
    EXPECT_NEAR(loaded.Rotation.z, turn.z, 1e-5f);
    EXPECT_NEAR(loaded.Rotation.w, turn.w, 1e-5f);
}

TEST_F(EditorSaveGL, TheRiderLoadsBackWhereItWasSavedAndMoved)
{
    LoadLevel(std::string(kTerrain) + "entity Rider Position=0.000000;1700.000000;571.000000\n");
    CRider* rider = (CRider*)OfType("Rider")[0];
    const Vec3 start = {0, 1700, 571};
    EXPECT_TRUE(Near(BodyOrigin(rider->rigidBody), start, 1e-2f));
    // The model is drawn where a ride draws it: the body's origin less the hull centre.
    EXPECT_TRUE(Near(rider->client.Position, start - rider->hullCentre, 1e-3f));

    // Save and load, twice over: the rider stays put.
    for (int round = 0; round < 2; round++)
    {
        g_Level->Update(1.0f / 60);
        ASSERT_EQ(g_Level->SaveSourceLevel(), 1);
        LoadSaved();
        rider = (CRider*)OfType("Rider")[0];
        Vec3 o = BodyOrigin(rider->rigidBody);
        EXPECT_TRUE(Near(o, start, 1e-2f)) << round << " " << o.x << " " << o.y << " " << o.z << "\n" << Saved();
    }

    // Moved with the gizmo: the body goes with the model, and the save keeps both.
    MoveWithGizmo(&rider->client, {30, -20, 5});
    const Vec3 moved = start + Vec3{30, -20, 5};
    EXPECT_TRUE(Near(BodyOrigin(rider->rigidBody), moved, 1e-2f));
    EXPECT_TRUE(Near(rider->position, moved - rider->hullCentre, 1e-3f));
    ASSERT_EQ(g_Level->SaveSourceLevel(), 1);
    LoadSaved();
    rider = (CRider*)OfType("Rider")[0];
    EXPECT_TRUE(Near(BodyOrigin(rider->rigidBody), moved, 1e-2f));
    EXPECT_TRUE(Near(rider->client.Position, moved - rider->hullCentre, 1e-2f));
}

TEST_F(EditorSaveGL, TheFreeFlyCameraKeepsItsView)
{
    LoadLevel(std::string(kTerrain) + "entity FPSCamera _POS=10.000000;20.000000;800.000000 ZAngle=1.2\n");
    CFPSCameraEntity* camera = (CFPSCameraEntity*)OfType("FPSCamera")[0];
    EXPECT_FLOAT_EQ(camera->pitch, 1.2f);
    camera->pitch = 1.3f;
    camera->yaw = -0.7f;
    ASSERT_EQ(g_Level->SaveSourceLevel(), 1);
    LoadSaved();
    camera = (CFPSCameraEntity*)OfType("FPSCamera")[0];
    EXPECT_NEAR(camera->pitch, 1.3f, 1e-6f);
    EXPECT_NEAR(camera->yaw, -0.7f, 1e-6f);
}

// One file of a sculpted save is taken by a folder: the save fails, names that
// file, and every file is as it was before, with nothing of the save beside it.
struct SBlockedSave
{
    const char* blocked;  // the file whose path is a folder
};

class EditorSaveBlocked : public EditorSaveGL, public testing::WithParamInterface<SBlockedSave>
{
};

TEST_P(EditorSaveBlocked, AllOfTheSaveLandsOrNoneOfIt)
{
    LoadLevel(kTerrain);
    g_Level->TerrainSculpted = 1;
    const char* const paths[3] = {LEVEL_SAVE_HEIGHTMAP, LEVEL_SAVE_TERRAIN, LEVEL_SAVE_PATH};
    for (const char* path : paths)
    {
        if (!strcmp(path, GetParam().blocked))
        {
            ASSERT_EQ(mkdir(path, 0755), 0);
            TestFolder_WriteFile(std::string(path) + "/inside", "x");
        }
        else
            TestFolder_WriteFile(path, std::string("old ") + path);
    }
    g_Keys[SDLK_LCTRL] = g_Keys[SDLK_s] = 1;
    g_PrevKeys[SDLK_s] = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Game_HandleSaveKey(*g_Level), 1);
    std::string line = testing::internal::GetCapturedStdout();
    g_Keys[SDLK_LCTRL] = g_Keys[SDLK_s] = 0;
    EXPECT_EQ(line, std::string("Level not saved: ") + GetParam().blocked + " cannot be written\n");
    for (const char* path : paths)
    {
        if (strcmp(path, GetParam().blocked))
        {
            EXPECT_EQ(TestFolder_ReadFile(path), std::string("old ") + path);
        }
        struct stat st;
        EXPECT_NE(lstat((std::string(path) + ".tmp").c_str(), &st), 0) << path;
        EXPECT_NE(lstat((std::string(path) + ".old").c_str(), &st), 0) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Editor, EditorSaveBlocked,
                         testing::Values(SBlockedSave{LEVEL_SAVE_HEIGHTMAP}, SBlockedSave{LEVEL_SAVE_TERRAIN},
                                         SBlockedSave{LEVEL_SAVE_PATH}));

TEST_F(EditorSaveGL, AnUnreadableTerrainDescriptionIsNamed)
{
    TestFolder_WriteFile("Data/Levels/Gone.trn", TestFolder_ReadFile("Data/Terrains/Level1.trn"));
    LoadLevel("KVMF\nterrain file=Data/Levels/Gone.trn sx=2000 sy=2000 sz=1000\n");
    ASSERT_EQ(remove("Data/Levels/Gone.trn"), 0);
    g_Level->TerrainSculpted = 1;
    EXPECT_EQ(g_Level->SaveSourceLevel(), 0);
    EXPECT_EQ(std::string(g_Level->SaveFailure.data), "terrain description Data/Levels/Gone.trn cannot be read");
}

TEST_F(EditorSaveGL, WhatAKilledSaveLeftIsRemovedByTheNext)
{
    LoadLevel(kTerrain);
    std::vector<std::string> stale;
    for (const char* path : {LEVEL_SAVE_HEIGHTMAP, LEVEL_SAVE_TERRAIN, LEVEL_SAVE_PATH})
        for (const char* suffix : {".tmp", ".old"})
            stale.push_back(TestFolder_WriteFile(std::string(path) + suffix, "half a save"));
    // The second save replaces a level file that exists: nothing is left beside it either.
    for (int save = 0; save < 2; save++)
    {
        ASSERT_EQ(g_Level->SaveSourceLevel(), 1);
        for (const std::string& path : stale)
        {
            struct stat st;
            EXPECT_NE(lstat(path.c_str(), &st), 0) << path << " after save " << save;
        }
    }
    EXPECT_EQ(Saved().rfind("KVMF\nterrain file=Data/Terrains/Level1.trn ", 0), 0u);
}

}  // namespace
