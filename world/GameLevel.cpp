/*
 * The level's lifecycle: construction with its targets, programs, root menu
 * and editor camera body; building from the settings and definitions; the
 * fixed step with its three entity lists; render clients, menus and the pick.
 *
 * The destructor deletes the entities first: their render clients leave the
 * spatial index and Renderables before the index itself is destroyed.
 */
#include "world/GameLevel.h"
#include "core/Error.h"
#include "core/Events.h"
#include "editor/EditorMenu.h"
#include "render/GameShader.h"
#include "render/Texture.h"
#include "world/GameTerrain.h"
#include "world/Physics.h"

#include <GL/glew.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

CLevel* g_Level = nullptr;
btRigidBody* g_EditorCameraBody = nullptr;

// SKELVARN_EDITOR=1 in the environment: every level is made in edit mode.
static u32 Level_EditModeRequested()
{
    // getenv gives null for an unset variable, so that is tested before strcmp. Values such as
    // "true" or "01" do not count.
    const char* value = getenv("SKELVARN_EDITOR");
    return value && strcmp(value, "1") == 0;
}

// Binds target and clears its colour to (0, 0, 0, 0), keeping the clear colour.
static void Level_BeginCleared(GRenderTarget& target)
{
    GLfloat previous[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
    target.Begin();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(previous[0], previous[1], previous[2], previous[3]);
}

// The 1024 x 576 colour-only overlay, made by hand; left cleared and unbound.
static void Level_MakeOverlayTarget(GRenderTarget& rt)
{
    rt.Width = C_WINDOW_WIDTH;
    rt.Height = C_WINDOW_HEIGHT;
    glGenTextures(1, &rt.ColorTexture);
    glBindTexture(GL_TEXTURE_2D, rt.ColorTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The default minifying filter expects mipmaps, and with level 0 alone the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // No pixels are passed, so the contents are undefined until the clear at the end.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rt.Width, rt.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &rt.FrameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, rt.FrameBuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rt.ColorTexture, 0);
    RT_CheckComplete(rt.Width, rt.Height, 0, 0, 11, 1, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Level_BeginCleared(rt);
    rt.End();
}

// The shadow map is the same for every level: a level that goes leaves its
// framebuffer and depth texture here for the next one. Freed and made again on
// every load, the software renderer kept old maps (16 MB each) alive.
static u32 s_SpareShadowFrameBuffer = 0;
static u32 s_SpareShadowTexture = 0;

// The 2048 x 2048 shadow map: a 24-bit float depth texture, no colour, sampled with depth comparison.
static void Level_MakeShadowTarget(GRenderTarget& rt)
{
    rt.Width = 2048;
    rt.Height = 2048;
    if (s_SpareShadowFrameBuffer)
    {
        rt.FrameBuffer = s_SpareShadowFrameBuffer;
        rt.DepthTexture = s_SpareShadowTexture;
        s_SpareShadowFrameBuffer = 0;
        s_SpareShadowTexture = 0;
        return;
    }
    RT_MakeDepthTexture(rt, GL_DEPTH_COMPONENT24, GL_FLOAT);
    // Lookups compare with the depth: one filtered fetch weighs the comparisons of the four
    // texels round the point bilinearly.
    glBindTexture(GL_TEXTURE_2D, rt.DepthTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &rt.FrameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, rt.FrameBuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, rt.DepthTexture, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    RT_CheckComplete(rt.Width, rt.Height, 1, 1, RT_DEPTH_FLOAT, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
}

// Keeps at most one spare. Once the names are handed over the target's fields are zero, so Destroy
// has nothing of the shadow map left to delete; if a spare already exists, Destroy frees this one.
static void Level_LeaveShadowTarget(GRenderTarget& rt)
{
    if (!s_SpareShadowFrameBuffer && rt.FrameBuffer && rt.DepthTexture)
    {
        s_SpareShadowFrameBuffer = rt.FrameBuffer;
        s_SpareShadowTexture = rt.DepthTexture;
        rt.FrameBuffer = 0;
        rt.DepthTexture = 0;
    }
    rt.Destroy();
}

// Does nothing without a spare, so it can be called twice. A level made afterwards simply builds a
// new map.
void Level_FreeSpareShadowTarget()
{
    if (!s_SpareShadowFrameBuffer)
        return;
    glDeleteFramebuffers(1, &s_SpareShadowFrameBuffer);
    glDeleteTextures(1, &s_SpareShadowTexture);
    s_SpareShadowFrameBuffer = 0;
    s_SpareShadowTexture = 0;
}

CLevel::CLevel()
    : EditMode(0), Terrain(nullptr), PostProcessProgram(0), SunTexture(0), SunFlareTexture(0), ShadowProgram(0),
      Spatial(nullptr), EditorCamPos{0, 0, 200}, EditorCamPrevPos{0, 0, 200}, EditorCamYaw(0),
      EditorCamPitch(C_PI / 2), PanelRow(0), BrushSize(50), BrushCurve(1), BrushStrength(20), BrushDownOffset(5),
      BrushUse3D(1), TerrainSculpted(0)
{
    Spatial = new SSpatialGrid();
    SunTexture = Tex_Load("Data/Textures/FX/Sun.png");
    SunFlareTexture = Tex_Load("Data/Textures/FX/SunFlare.png");
    Level_MakeOverlayTarget(OverlayTarget);
    SceneTarget.Create(C_WINDOW_WIDTH, C_WINDOW_HEIGHT, 1, 1, 11, 1, 1);
    // The post-process reads the scene's colour at level 0 and its glow at level 3: the
    // chain it makes every frame stops there (each level costs the renderer a full wait).
    glBindTexture(GL_TEXTURE_2D, SceneTarget.ColorTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, LEVEL_SCENE_GLOW_MIP);
    glBindTexture(GL_TEXTURE_2D, 0);
    GArray<const char*> noDefines;
    PostProcessProgram = Shader_GetProgram("FSQuad", "PostProcess", noDefines);
    ShadowProgram = Shader_GetProgram("RenderShadow", "RenderShadow", noDefines);
    Level_MakeShadowTarget(ShadowTarget);
    PushMenu(new SMenu_Base(this));
    g_EditorCameraBody = Phy_CreateCapsuleBody(4, 0, 0, 0, 400, 1);
    if (Level_EditModeRequested())
    {
        EditMode = 1;
        printf("Edit mode is on (SKELVARN_EDITOR=1)\n");
    }
}

CLevel::~CLevel()
{
    DestroyEntities(true);
    Phy_DestroyBody(g_EditorCameraBody);
    g_EditorCameraBody = nullptr;
    Tex_Release(SunTexture);
    Tex_Release(SunFlareTexture);
    if (Terrain)
    {
        Terrain->Unload();
        delete Terrain;
        Terrain = nullptr;
    }
    while (Menus.last)
    {
        delete Menus.last->obj;
        Menus.Remove(Menus.last);
    }
    // The index keeps references into its clients: every client must have left it.
    G_ASSERT(Renderables.count == 0);
    Spatial->Destroy();
    delete Spatial;
    Spatial = nullptr;
    Selection.Free();
    ChosenMeshPath = "";
    OverlayTarget.Destroy();
    for (SRenderQueue& queue : Queues)
    {
        queue.Entries.Free();
        queue.Ops.Free();
    }
    VisibleLights.Free();
    QueryResults.Free();
    Pick.PickMap.Clear();
    Renderables.Clear();
    Level_LeaveShadowTarget(ShadowTarget);
    SceneTarget.Destroy();
    PendingDelete.Free();
    Entities.Free();
    UpdateList.Free();
    Sky.Free();
    ClearEntityDefs();
    Settings.TerrainFile = "";
    Settings.SkyTexture = "";
}

void CLevel::BuildLevel()
{
    PopMenusToRoot();
    const Vec3& size = Settings.TerrainSize;
    float m = size.x > size.y ? size.x : size.y;
    m = m > size.z ? m : size.z;
    const float dims[3] = {200, 200, 200};
    Spatial->Init(AABB{{-m, -m, -m}, {m, m, m}}, dims);
    Sky.Load(Settings.SkyTexture);
    if (!Terrain)
        Terrain = new CTerrain();
    Terrain->extents = Settings.TerrainSize;
    Terrain->Load(Settings.TerrainFile.data);
    for (u32 i = 0; i < EntityDefs.Size(); i++)
    {
        SEntityDef& def = EntityDefs[i];
        CEntity* e = CreateEntity(def.TypeName.data, def.Properties);
        if (!e)
            continue;
        AddEntity(e);
    }
}

// F9 and F10, pressed in this step: the physics lines and the index boxes.
static void Level_ToggleDebugSwitches()
{
    // Down now but not in the previous step, so holding the key switches once.
    if (g_Keys[SDLK_F9] && !g_PrevKeys[SDLK_F9])
        g_DrawPhysicsDebug = !g_DrawPhysicsDebug;
    if (g_Keys[SDLK_F10] && !g_PrevKeys[SDLK_F10])
        g_DrawOctreeDebug = !g_DrawOctreeDebug;
}

void CLevel::Update(float dt)
{
    if (EditMode)
    {
        Level_BeginCleared(OverlayTarget);
        // Colour is blended by alpha, but alpha itself is added up. A half-transparent pixel on
        // the cleared overlay keeps alpha 0.5, where the usual factors would leave 0.25 and make
        // it too faint when the overlay is drawn over the scene.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
        UpdateMenus(dt);
        OverlayTarget.End();
        Phy_Step(dt);
        UpdateEditorCamera();
        Level_ToggleDebugSwitches();
    }
    else
        Phy_Step(dt);
    // RemoveEntity does not touch UpdateList, so nothing shifts or dies during the walk; an entity
    // removed in this step may still be updated. The size is read again each time, so entities
    // appended on the way get their first update now.
    for (u32 i = 0; i < UpdateList.Size(); i++)
        UpdateList[i]->Update(dt);
    DestroyEntities(false);
}

// Fills the gap with the last entity, so the order changes: removing B from A, B, C, D leaves A,
// D, C. A second call for the same entity no longer finds it, which keeps it from being deleted
// twice.
void CLevel::RemoveEntity(CEntity* entity)
{
    u32 n = Entities.Size();
    for (u32 i = 0; i < n; i++)
    {
        if (Entities[i] != entity)
            continue;
        if (i != n - 1)
            Entities[i] = Entities[n - 1];
        Entities.RemoveRange(n - 1, n - 1);
        PendingDelete.Insert(PendingDelete.Size(), entity);
        return;
    }
}

void CLevel::DestroyEntities(bool all)
{
    if (all)
    {
        // UpdateList still holds the entities removed since it was last rebuilt, so replacing
        // PendingDelete loses none of them.
        PendingDelete = UpdateList;
        // The bounds of RemoveRange are inclusive, and on an empty array the unsigned size minus
        // one would wrap round.
        if (Entities.Size())
            Entities.RemoveRange(0, Entities.Size() - 1);
    }
    // The size is read on every turn, so an entity that gets removed by another's destructor is
    // deleted in the same pass.
    for (u32 i = 0; i < PendingDelete.Size(); i++)
        delete PendingDelete[i];
    // Drops the deleted pointers before the next walk.
    UpdateList = Entities;
    if (PendingDelete.Size())
        PendingDelete.RemoveRange(0, PendingDelete.Size() - 1);
}

void CLevel::AddEntity(CEntity* entity)
{
    G_ASSERT(entity);
    UpdateList.Insert(UpdateList.Size(), entity);
    Entities.Insert(Entities.Size(), entity);
}

void CLevel::AddRenderable(IRenderable* client)
{
    G_ASSERT(client);
    // The box must be current before the index files the client by it. The client stays the
    // caller's and has to be unregistered before it is deleted.
    client->Box = client->GetAABB();
    Spatial->AddClient(client);
    Renderables.PushBack(client);
}

void CLevel::RemoveRenderable(IRenderable* client)
{
    Spatial->RemoveClient(client);
    for (GListNode<IRenderable*>* node = Renderables.first; node; node = node->next)
    {
        if (node->obj == client)
        {
            Renderables.Remove(node);
            // Leaves at once, because the loop would otherwise step on from a node that has just
            // been removed.
            return;
        }
    }
}

void CLevel::PushMenu(SMenu* menu)
{
    Menus.PushBack(menu);
}

void CLevel::PopMenusToRoot()
{
    // Stops at one menu, and an empty stack passes through untouched.
    while (Menus.count >= 2)
    {
        delete Menus.last->obj;
        Menus.Remove(Menus.last);
    }
}

int CLevel::RayPick(const Ray& ray)
{
    Pick.PickStepLimit = 0;
    // Hits of the previous pick are dropped first, so Pick describes this ray alone until the next
    // call.
    Pick.PickMap.Clear();
    g_QueryStamp++;
    return Spatial->RayWalk(ray, Pick);
}
