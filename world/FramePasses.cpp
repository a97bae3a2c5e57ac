/*
 * One frame of the level: the shadow pass into the shadow map from the
 * light's orthographic camera, the lit pass into the scene target (terrain,
 * render queue, sky at the far plane, sun and flare), the post-process of the
 * scene's colour and depth into the target bound before the frame, the debug
 * drawings and, in edit mode, the editor's overlay.
 *
 * The frame leaves the live camera as it found it (outside edit mode), the
 * render-target stack as it found it, and depth test, depth mask and blending
 * as the start-up state has them.
 */
#include "world/GameLevel.h"
#include "editor/EditorMenu.h"
#include "render/Camera.h"
#include "render/GameShader.h"
#include "render/Texture.h"
#include "world/GameTerrain.h"
#include "world/Physics.h"
#include "world/PhysicsDebug.h"

#include <GL/glew.h>

int g_DrawPhysicsDebug = 0;
int g_DrawOctreeDebug = 0;

#define SUN_DISTANCE 200.0f  // the sun sprites stand this far from the eye towards the light
#define SUN_SIZE 16.0f
#define SUN_FLARE_SIZE 128.0f

// Makes the program current with the view and projection matrices.
static void UseWithCamera(u32 program)
{
    glUseProgram(program);
    Shader_SetViewMatrix(program);
    Shader_SetProjectionMatrix(program);
}

// Nearest texels for the shadow pass's alpha test: the map has no colour and
// its texels are half a unit wide, so filtering the cut-out cards buys nothing.
// Made once and kept for the whole run; 0 (the texture's own filters) on a GL
// without sampler objects.
static u32 ShadowSampler()
{
    static GLuint s_Sampler = 0;
    if (!s_Sampler && GLEW_ARB_sampler_objects)
    {
        glGenSamplers(1, &s_Sampler);
        glSamplerParameteri(s_Sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        glSamplerParameteri(s_Sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    return s_Sampler;
}

static void DrawShadowPass(CLevel* level, float alpha)
{
    u32 sampler = ShadowSampler();
    if (sampler)
        glBindSampler(0, sampler);
    level->ShadowTarget.Begin();
    glClear(GL_DEPTH_BUFFER_BIT);
    CLevel::SetupShadowCamera(level);
    Cam_LookAtMatrix(g_ViewMatrix);
    Cam_OrthoProjection(g_ProjectionMatrix);
    UseWithCamera(level->ShadowProgram);
    CLevel::CollectRenderOps(level, 1, alpha, 0, 1);
    CLevel::RenderScene(level, alpha, 1);
    level->ShadowTarget.End();
    if (sampler)
        glBindSampler(0, 0);
}

static void DrawPostProcess(CLevel* level)
{
    static const GString s_FSTex("FSTex");
    static const GString s_DTex("DTex");
    glBindTexture(GL_TEXTURE_2D, level->SceneTarget.ColorTexture);
    glEnable(GL_TEXTURE_2D);
    glGenerateMipmap(GL_TEXTURE_2D);
    u32 program = level->PostProcessProgram;
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, level->SceneTarget.ColorTexture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, level->SceneTarget.DepthTexture);
    Shader_SetUniform1i(program, s_FSTex, 0);
    Shader_SetUniform1i(program, s_DTex, 1);
    // Every pixel takes the scene and its depth, whatever depth the target held before.
    glDepthFunc(GL_ALWAYS);
    Draw_TexturedQuad(-1.0f, 1.0f, 1.0f, -1.0f, 0.0f);
    glDepthFunc(GL_LEQUAL);
    glActiveTexture(GL_TEXTURE0);
}

// Blends its layers over the finished picture, so the order of the calls is the order on screen:
// the top menu's 3-D part, the overlay texture that CLevel::Update filled, the shadow map as an
// inset, then the menus. Render3D must come first, while the matrices are still those of the
// scene.
static void DrawEditorOverlay(CLevel* level)
{
    static const GString s_FSTex("FSTex");
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (level->Menus.last && level->Menus.Top())
        level->Menus.Top()->Render3D();
    glDepthMask(GL_FALSE);
    u32 quad = Shader_UseNamedProgram("FSQuad");
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, level->OverlayTarget.ColorTexture);
    Shader_SetUniform1i(quad, s_FSTex, 0);
    Draw_TexturedQuad(-1.0f, 1.0f, 1.0f, -1.0f, 0.0f);
    glBindTexture(GL_TEXTURE_2D, level->ShadowTarget.DepthTexture);
    Draw_TexturedQuad(0.25f, 0.5f, 1.0f, 0.75f, 0.0f);
    glDepthMask(GL_TRUE);
    Tex_DisableUnits();
    g_ViewMatrix = Mat4_Identity();
    // From here one unit is one pixel of the window. The scene's matrices are lost, which is
    // harmless because Render builds them again in every frame.
    g_ProjectionMatrix = Mat4_Ortho(0.0f, (float)C_WINDOW_WIDTH, 0.0f, (float)C_WINDOW_HEIGHT, -1.0f, 1.0f);
    Shader_UseNamedProgram("GUI");
    level->DrawMenu();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

void CLevel::Render(float alpha)
{
    SceneTarget.Begin();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g_FogColor = Settings.FogColor;
    // The fog globals hold the sky's values just long enough to be loaded into the sky program.
    // They are then switched to the scene's distance fog for everything else.
    g_FogData = {Settings.SkyFog, Settings.SkyFogExp};
    if (Sky.program)
    {
        glUseProgram(Sky.program);
        Shader_SetFogParams(Sky.program);
    }
    g_FogData = {Settings.FogDist, Settings.FogExp};
    if (EditMode)
        SetupEditorView(alpha);
    // Saved after SetupEditorView, so in edit mode the passes return to the editor's view and not
    // to the game camera.
    SCameraState saved;
    Cam_GetState(saved);
    g_ViewOrigin = saved.Position;

    DrawShadowPass(this, alpha);
    Cam_SetState(saved);
    g_ViewOrigin = saved.Position;

    // The frustum is built from the live camera, so the viewer's state has to be back in place
    // before this call.
    CollectVisibleLights();
    RenderSpotShadowMaps(alpha);
    Cam_SetState(saved);

    // Restoring the camera state does not bring back the matrices, which still hold the light's
    // view from the shadow pass.
    Cam_LookAtMatrix(g_ViewMatrix);
    g_ProjectionMatrix = Mat4_Perspective(g_Camera.Fov / 180.0f * 3.1415927f, g_Camera.Aspect, g_Camera.Near,
                                          g_Camera.Far);
    RenderScene(this, alpha, 0);
    if (g_DrawPhysicsDebug && g_PhyWorld)
        Phy_DrawDebugWorld();
    // The target must be unbound before the post-process, since GL leaves sampling a texture that
    // is being rendered to undefined.
    SceneTarget.End();

    DrawPostProcess(this);
    if (g_DrawOctreeDebug && Spatial)
    {
        Shader_UseNamedProgram("ColorOnly");
        DrawOctreeNode(Spatial->Root);
    }
    if (EditMode)
        DrawEditorOverlay(this);
}

static void DrawShadowCasters(CLevel* level)
{
    static const GString s_Texture("Texture");
    Shader_SetUniform1i(level->ShadowProgram, s_Texture, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    CTerrain* terrain = level->Terrain;
    if (terrain && terrain->PrepareDraw(true))
    {
        terrain->UpdateLod(g_ViewOrigin, level->Settings.ClipDist);
        terrain->BindDrawState(true, true);
        // The ground covers the whole map: with a normal map that no alpha test can cut
        // (the usual case), its shadow needs depth only.
        u32 program = level->ShadowProgram;
        if (Tex_IsSolid(terrain->DetailMapN))
        {
            static const GString s_Shadow("RenderShadow");
            GArray<const char*> defines;
            defines.Insert(0, "SOLID");
            program = Shader_GetProgram(s_Shadow, s_Shadow, defines);
            UseWithCamera(program);
        }
        Shader_SetWorldMatrix(program);
        terrain->DrawLeaves();
        glClientActiveTexture(GL_TEXTURE0);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    level->DrawRenderOps(0, nullptr, 1, 0);
}

// The light values of the lit pass and the shadow map's projection x view.
static void SetLightValues(CLevel* level)
{
    const SLevelSettings& s = level->Settings;
    GCurLight = LIGHT_AMBDIR;
    Vec3 r = level->LightDirection();
    g_ProjMapTex = 0;
    g_LightDir = {-r.x, -r.y, -r.z, s.CloudAmount};
    g_LightColor = s.LightColor;
    g_AmbientColor = s.AmbientColor;
    g_ShadowMapTex = level->ShadowTarget.DepthTexture;

    g_ShadowMatrix = CLevel::ShadowMatrix(level);
}

Mat4 CLevel::ShadowMatrix(CLevel* level)
{
    SCameraState saved;
    Cam_GetState(saved);
    CLevel::SetupShadowCamera(level);
    Mat4 projection, view;
    Cam_OrthoProjection(projection);
    Cam_LookAtMatrix(view);
    Cam_SetState(saved);
    return Mat4_Multiply(projection, view);
}

static void DrawSun(CLevel* level)
{
    static const GString s_Texture("Texture");
    u32 program = Shader_UseNamedProgram("Sprite");
    Shader_SetUniform1i(program, s_Texture, 0);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Additive blending brightens the sky behind, and the result does not depend on which of the
    // two sprites is drawn first.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glActiveTexture(GL_TEXTURE0);
    // Measured from the eye, so the sun shows no parallax when the camera moves.
    Vec3 at = g_Camera.Position + level->LightDirection() * SUN_DISTANCE;
    Vec4 c = Level_SunColor(level->Settings.LightColor);
    // The camera's Up need not be a unit vector; the FPS camera leaves it longer while Shift is
    // held.
    Vec3 up = Vec3_Normalized(g_Camera.Up);
    glBindTexture(GL_TEXTURE_2D, level->SunTexture);
    Draw_Billboard(at, SUN_SIZE, 0.0f, 0.0f, up, c.x, c.y, c.z, c.w);
    glBindTexture(GL_TEXTURE_2D, level->SunFlareTexture);
    Draw_Billboard(at, SUN_FLARE_SIZE, 0.0f, 0.0f, up, c.x, c.y, c.z, c.w);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

// The shadow branch needs a queue its caller has filled, while the lit branch sets the light
// values and collects for itself. In the lit branch the opaque scene must come before the sky,
// which relies on the depth already written.
void CLevel::RenderScene(CLevel* level, float alpha, int shadowPass)
{
    G_ASSERT(level);
    if (shadowPass)
    {
        DrawShadowCasters(level);
        return;
    }
    SetLightValues(level);
    CollectRenderOps(level, 0, alpha, 0, 0);
    if (level->Terrain)
    {
        level->Terrain->LightMap = 0;  // no light map is rendered
        level->Terrain->Draw();
    }
    level->DrawRenderOps(0, nullptr, 0, 0);
    // Every fragment now gets depth 1, so the scene hides the sky and the sun even where it is
    // farther away than the sprites' 200 units.
    glDepthRange(1.0, 1.0);
    level->Sky.Draw(level->GravityFrame());
    DrawSun(level);
    glDepthRange(0.0, 1.0);
    level->RenderSpotLights(alpha, 0);
}

void CLevel::DrawOctreeNode(SSpatialNode* node)
{
    if (!node)
        return;
    Draw_BoxLines(node->Box, Vec4_ToRGBA8({1.0f, 0.0f, 0.0f, 1.0f}));
    // A node whose first child is null is a leaf.
    if (!node->Children[0])
        return;
    for (SSpatialNode* child : node->Children)
        DrawOctreeNode(child);
}

void CLevel::CollectVisibleLights()
{
    g_QueryStamp++;
    Plane planes[6];
    Cam_BuildFrustum(planes);
    QueryResults.Resize(0);
    VisibleLights.Resize(0);
    if (Spatial && Spatial->Root)
        Spatial->Root->QueryPlanesLights(QueryResults, planes, 6);
    for (u32 i = 0; i < QueryResults.Size(); i++)
        VisibleLights.Insert(VisibleLights.Size(), QueryResults[i]);
}

// No light client carries a shadow map of its own, so there is nothing to render.
void CLevel::RenderSpotShadowMaps(float alpha) {}

// Adds one blended pass per light on top of the lit scene. Queue 1 is filled anew for each light,
// and depth writes stay off because the lit pass has already laid down the depth. GCurLight goes
// back to the ambient and directional light after each one.
void CLevel::RenderSpotLights(float alpha, int clipPass)
{
    for (u32 i = 0; i < VisibleLights.Size(); i++)
    {
        GCurLight = LIGHT_SPOT;
        g_LightPos = {VisibleLights[i]->Position.x, VisibleLights[i]->Position.y, VisibleLights[i]->Position.z, 1.0f};
        CollectRenderOps(this, 0, alpha, 1, 0);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        DrawRenderOps(clipPass, VisibleLights[i], 0, 1);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        GCurLight = LIGHT_AMBDIR;
    }
}
