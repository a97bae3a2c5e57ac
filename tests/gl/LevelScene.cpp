/*
 * Gives frame tests a level to draw, a camera to see it with and the window's pixels to compare or
 * keep. SetUp enters the data folder and starts physics before it makes the level, then loads the
 * one rock mesh that the clients share. Build and AddRock fill the level, and TearDown takes it
 * apart in the opposite direction, clients before level and level before physics.
 */
#include "tests/gl/LevelScene.h"
#include "render/Camera.h"
#include "render/GameMesh.h"
#include "world/Physics.h"

#include <GL/glew.h>
#include <IL/il.h>

void LevelSceneTest::SetUp()
{
    GLShaderTest::SetUp();
    folder.reset(new SFolderGuard(SKELVARN_DATA_DIR "/.."));
    Phy_Init();
    level = new CLevel();
    g_Level = level;
    rock = Mesh_Load("Data/Models/Rock.mdd");
    ASSERT_NE(rock, nullptr);
}

void LevelSceneTest::TearDown()
{
    // The level's destructor stops if renderables are still registered, so the clients come out
    // first.
    if (level)
        RemoveClients();
    delete level;  // null when a test destroyed it already
    g_Level = nullptr;
    owned.clear();
    clients.clear();
    if (rock)
        Mesh_Release(rock);
    Phy_Shutdown();
    folder.reset();
    GLShaderTest::TearDown();
}

void LevelSceneTest::RemoveClients()
{
    for (SMeshClient* c : clients)
    {
        level->Spatial->RemoveClient(c);
        for (GListNode<IRenderable*>* node = level->Renderables.first; node; node = node->next)
        {
            if (node->obj == c)
            {
                // The node is gone after this, so the walk must stop instead of reading its next
                // pointer.
                level->Renderables.Remove(node);
                break;
            }
        }
    }
    clients.clear();
}

void LevelSceneTest::Build(const char* sky)
{
    level->Settings.TerrainSize = {1000, 1000, 300};
    level->Settings.SkyTexture = sky;
    level->BuildLevel();
}

SMeshClient* LevelSceneTest::AddRock(const Vec3& position, const Vec3& scale, SMeshClient* client)
{
    if (!client)
    {
        // A deque does not move its elements when it grows at the end, so the pointers held by the
        // level and by clients stay valid.
        owned.emplace_back();
        client = &owned.back();
    }
    client->Mesh = rock;
    client->SetPosition(position);
    client->SetScale(scale);
    client->SetRotation({0, 0, 0, 1});
    // The bounds depend on the mesh and transform set above, and must be ready before the client
    // is registered.
    client->UpdateBounds(false, true);
    level->AddRenderable(client);
    clients.push_back(client);
    return client;
}

void LevelScene_LookAt(const Vec3& eye, const Vec3& target)
{
    g_Camera.Position = eye;
    g_Camera.Target = target;
    g_Camera.Up = {0, 0, 1};
    g_Camera.Fov = 60;
    g_Camera.Aspect = (float)C_WINDOW_WIDTH / C_WINDOW_HEIGHT;
    g_Camera.Near = 1;
    g_Camera.Far = 3000;
}

std::vector<u8> LevelScene_ReadWindow()
{
    std::vector<u8> rgb((size_t)C_WINDOW_WIDTH * C_WINDOW_HEIGHT * 3);
    // Rows are packed without padding to match the buffer's size of width times height times 3.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, C_WINDOW_WIDTH, C_WINDOW_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

void LevelScene_SavePng(const std::vector<u8>& rgb, const char* path)
{
    ILuint image;
    ilGenImages(1, &image);
    ilBindImage(image);
    ilTexImage(C_WINDOW_WIDTH, C_WINDOW_HEIGHT, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, (void*)rgb.data());
    ilRegisterOrigin(IL_ORIGIN_LOWER_LEFT);
    ilEnable(IL_FILE_OVERWRITE);
    ilSave(IL_PNG, path);
    ilDeleteImages(1, &image);
}
