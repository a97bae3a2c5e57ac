// The free-fly camera and the static mesh entities in a level.
#include "core/Events.h"
#include "core/IGame.h"
#include "render/Camera.h"
#include "render/GameMesh.h"
#include "tests/gl/LevelFixture.h"
#include "world/FPSCameraEntity.h"
#include "world/MeshEntity.h"
#include "world/Physics.h"

#include <GL/glew.h>
#include <cmath>
#include <string>

namespace
{

using WorldEntityGL = LevelGLTest;

TEST_F(WorldEntityGL, RegistryListsTheStaticMeshFirst)
{
    // The types are linked through next, so each pointer is asserted before it is followed.
    ASSERT_NE(g_EntityTypes, nullptr);
    EXPECT_STREQ(g_EntityTypes->name, "StaticMesh");
    ASSERT_NE(g_EntityTypes->next, nullptr);
    EXPECT_STREQ(g_EntityTypes->next->name, "FPSCamera");
}

class FPSCameraGL : public LevelGLTest
{
protected:
    CFPSCameraEntity* camera = nullptr;

    // A null zAngle leaves the property out. The camera is built by its type name and cast without
    // a check, so the name must match the class.
    void Make(const char* zAngle)
    {
        Load("KVMF\nterrain sx=1000\n");
        GPropertyMap props;
        props[GString("_POS")] = "0;0;100";
        if (zAngle)
            props[GString("ZAngle")] = zAngle;
        camera = (CFPSCameraEntity*)CreateEntity("FPSCamera", props);
        ASSERT_NE(camera, nullptr);
        // The camera goes into both level lists by hand here, ahead of the test that takes it out
        // again through RemoveEntity and Update.
        g_Level->UpdateList.Insert(0, camera);
        g_Level->Entities.Insert(0, camera);
    }
    // Sets the previous and current positions together, so a call describes one movement and does
    // not add to the one before: dy = 50 gives y 288, then 338.
    void MoveMouse(float dx, float dy)
    {
        g_PrevMouseX = 512;
        g_PrevMouseY = 288;
        g_MouseX = 512 + dx;
        g_MouseY = 288 + dy;
    }
};

// Pitch is measured from straight up: the view direction is (sin pitch, 0, cos pitch), so half pi
// looks level along +x.
TEST_F(FPSCameraGL, LevelPitchLooksLevelAndTheMouseTurnsIt)
{
    Make("1.5707963");
    EXPECT_EQ(g_MouseCaptured, 1);
    MoveMouse(0, 0);
    camera->Update(1.0f / 60);
    EXPECT_NEAR(g_Camera.Target.z - g_Camera.Position.z, 0, 1e-6);
    EXPECT_NEAR(g_Camera.Target.x - g_Camera.Position.x, 1, 1e-6);
    EXPECT_NEAR(g_Camera.Position.z, 100, 1e-3);

    MoveMouse(0, 50);
    camera->Update(1.0f / 60);
    // 50 pixels add 0.5 rad, so one pixel is 0.01 rad and a positive dy raises the pitch.
    EXPECT_NEAR(camera->pitch, 1.5707963f + 0.5f, 1e-6);
    // -10000 pixels would be -100 rad, and 20000 pixels +200 rad. Pitch stops at 0 and C_PI, and
    // the comparisons are exact because the limit itself is stored.
    MoveMouse(0, -10000);
    camera->Update(1.0f / 60);
    EXPECT_EQ(camera->pitch, 0.0f);
    MoveMouse(0, 20000);
    camera->Update(1.0f / 60);
    EXPECT_EQ(camera->pitch, C_PI);

    g_Level->RemoveEntity(camera);
    // The mouse capture is checked after this Update, which follows the removal. The camera
    // pointer is not used again.
    g_Level->Update(1.0f / 60);
    EXPECT_EQ(g_MouseCaptured, 0);
}

TEST_F(FPSCameraGL, ShiftWSetsTheVelocityAndReleasedKeysLetItCoast)
{
    Make("1");
    MoveMouse(0, 0);
    // W is set in g_Keys but Shift in g_PrevKeys, and the same two entries are cleared below.
    g_Keys[SDLK_w] = 1;
    g_PrevKeys[SDLK_LSHIFT] = 1;
    camera->Update(1.0f / 60);
    btVector3 v = camera->body->getLinearVelocity();
    // Speed 2.4 along the view direction at pitch 1 gives about (2.02, 0, 1.30).
    EXPECT_NEAR(v.x(), 2.4 * sin(1.0), 1e-5);
    EXPECT_NEAR(v.y(), 0, 1e-5);
    EXPECT_NEAR(v.z(), 2.4 * cos(1.0), 1e-5);
    EXPECT_FLOAT_EQ(camera->body->getLinearDamping(), 0.8f);
    EXPECT_EQ(camera->body->getGravity(), btVector3(0, 0, 0));

    g_Keys[SDLK_w] = 0;
    g_PrevKeys[SDLK_LSHIFT] = 0;
    // A velocity that no key would give. Finding it unchanged shows that Update does not write the
    // velocity while the keys are up, so slowing down is left to the body's damping.
    camera->body->setLinearVelocity(btVector3(0.5f, 0, 0));
    camera->Update(1.0f / 60);
    EXPECT_EQ(camera->body->getLinearVelocity(), btVector3(0.5f, 0, 0));
}

class MeshEntityGL : public LevelGLTest
{
protected:
    CMeshEntity* mesh = nullptr;

    void SetUp() override
    {
        LevelGLTest::SetUp();
        Load("KVMF\nterrain sx=1000 sy=1000 sz=200\n"
             "entity StaticMesh MeshName=Data/Models/Rock.mdd Position=1;2;3\n");
        // The terrain line adds no entity, so the mesh is the one at index 0.
        ASSERT_EQ(g_Level->Entities.Size(), 1u);
        mesh = (CMeshEntity*)g_Level->Entities[0];
    }

    // Client found by a ray straight down through the middle of box.
    bool Picked(const AABB& box)
    {
        // The ray starts 20 above the top of the box, so it begins outside the mesh.
        Ray ray = {{(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, box.max.z + 20}, {0, 0, -1}};
        g_Level->RayPick(ray);
        // Looks at the root of the pick map alone; an empty map counts as not found.
        GMapNode<float, IRenderable*>* hit = g_Level->Pick.PickMap.root;
        return hit && hit->value == &mesh->client;
    }
    // Client found by a plane query of box.
    bool Queried(const AABB& box)
    {
        // A point is inside where normal * point <= distance for all six planes. The lower sides
        // are negated: for x from 1 to 3 the distances are 3 and -1, and x = 2 passes as 2 <= 3
        // and -2 <= -1.
        Plane planes[6] = {{{1, 0, 0}, box.max.x},  {{-1, 0, 0}, -box.min.x}, {{0, 1, 0}, box.max.y},
                           {{0, -1, 0}, -box.min.y}, {{0, 0, 1}, box.max.z},  {{0, 0, -1}, -box.min.z}};
        GArray<IRenderable*> found;
        // Moves the stamp on, so this query does not share one with an earlier query.
        g_QueryStamp++;
        g_Level->Spatial->Root->QueryPlanes(found, planes, 6);
        for (u32 i = 0; i < found.Size(); i++)
            if (found[i] == &mesh->client)
                return true;
        return false;
    }
};

TEST_F(MeshEntityGL, WritesItsTransformAsText)
{
    GPropertyMap props;
    // The position is written three ways: as Position, as x, y and z, and as _POS. Scale and
    // rotation were not in the level, so they show the defaults, with the identity rotation's w
    // last.
    mesh->WriteProperties(props);
    const char* expected[][2] = {{"MeshName", "Data/Models/Rock.mdd"},
                                 {"Position", "1.000000;2.000000;3.000000"},
                                 {"Scale", "1.000000;1.000000;1.000000"},
                                 {"Rotation", "0.000000;0.000000;0.000000;1.000000"},
                                 {"x", "1.000000"},
                                 {"y", "2.000000"},
                                 {"z", "3.000000"},
                                 {"_POS", "1.000000;2.000000;3.000000"}};
    for (const auto& kv : expected)
    {
        GMapNode<GString, GString>* node = props.Find(GString(kv[0]));
        ASSERT_NE(node, nullptr) << kv[0];
        EXPECT_STREQ(node->value.data, kv[1]) << kv[0];
    }
}

TEST_F(MeshEntityGL, OutsideEditModeAMovedClientStaysAsItWas)
{
    AABB before = mesh->client.Box;
    // Moves the client without the entity. Outside edit mode Update must not take the move over,
    // so the old x of 1 remains in both the entity and PrevPosition.
    mesh->client.Position = {300, 0, 0};
    g_Level->Update(1.0f / 60);
    EXPECT_EQ(mesh->client.PrevPosition.x, 1.0f);
    EXPECT_EQ(mesh->position.x, 1.0f);
    EXPECT_EQ(mesh->client.Box.min.x, before.min.x);
    EXPECT_EQ(mesh->client.Box.max.x, before.max.x);
}

TEST_F(MeshEntityGL, InEditModeAMovedMeshIsFoundAtItsNewPlaceOnly)
{
    // A copy, because WorldBox itself changes with the move.
    AABB old = mesh->client.WorldBox;
    // Finding the mesh here first gives meaning to the failed searches of the same box at the end.
    ASSERT_TRUE(Picked(old));
    ASSERT_TRUE(Queried(old));
    g_Level->EditMode = 1;
    mesh->client.Position = {300, -200, 50};
    g_Level->Update(1.0f / 60);
    glDisable(GL_BLEND);
    EXPECT_EQ(mesh->position.x, 300.0f);
    EXPECT_EQ(mesh->client.PrevPosition.y, -200.0f);
    AABB moved = mesh->client.WorldBox;
    // The boxes must be apart in x, or a search of the old box could still meet the moved mesh.
    EXPECT_GT(moved.min.x, old.max.x);
    EXPECT_TRUE(Picked(moved));
    EXPECT_TRUE(Queried(moved));
    EXPECT_FALSE(Picked(old));
    EXPECT_FALSE(Queried(old));
}

TEST_F(MeshEntityGL, WithoutAMeshNameItIsRefused)
{
    GPropertyMap props;
    props[GString("Position")] = "0;0;0";
    // A position alone is not enough: creation ends the process with code 222 and a message that
    // names the absent property.
    EXPECT_EXIT(CreateEntity("StaticMesh", props), testing::ExitedWithCode(222), "MeshName");
}

}  // namespace
