/*
 * The game object: the factory hook, start-up and shutdown of the game's own
 * resources, the fixed step (level, save key, finish line and countdown, the
 * screen into the overlay target) and the frame (camera blend, level, intro
 * logo, overlay laid over the window).
 */
#include "game/SkelvarnGame.h"
#include "core/Error.h"
#include "meshgen/MeshGen.h"
#include "render/Camera.h"
#include "render/Draw2D.h"
#include "render/GameRT.h"
#include "render/GameShader.h"
#include "render/Texture.h"
#include "world/GameLevel.h"

#include <GL/glew.h>
#include <cstring>

u32 g_LogoTexture = 0;
u32 g_TitleTexture = 0;

int CreateGame()
{
    strncpy(g_GameName, "SkelvarnGame", sizeof(g_GameName) - 1);
    SkelvarnGame* game = new SkelvarnGame();
    g_Game = game;
    g_GameObject = game;
    return 1;
}

void SkelvarnGame::Init()
{
    g_LogoTexture = Tex_Load(GAME_LOGO_TEXTURE);
    g_TitleTexture = Tex_Load(GAME_TITLE_TEXTURE);
    {
        STreeMeshGen generator;
        generator.Generate("Data/Generators/PineTree0.mgn");
        Mesh_AddCopy(GAME_TREE_MESH, generator.Mesh);
    }
    Game_ReadStartLevel();
    Game_LoadLevel(GAME_MENU_LEVEL, 0);
    // The first frame may come before any step: blend from the live camera, not from zeros.
    Cam_GetState(g_CamPrevState);
    Cam_GetState(g_CamCurState);
}

void SkelvarnGame::Shutdown()
{
    delete g_Level;
    g_Level = nullptr;
    Level_FreeSpareShadowTarget();
    GMesh* tree = Mesh_Load(GAME_TREE_MESH);
    Mesh_Release(tree);
    Mesh_Release(tree);
    Tex_Release(g_TitleTexture);
    Tex_Release(g_LogoTexture);
    g_TitleTexture = 0;
    g_LogoTexture = 0;
}

// Binds the overlay; outside edit mode it is cleared to (0, 0, 0, 0) first, while in edit
// mode it keeps the panel rows the editor drew in this step.
static void BeginOverlay(CLevel& level)
{
    level.OverlayTarget.Begin();
    if (level.EditMode)
        return;
    GLfloat previous[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(previous[0], previous[1], previous[2], previous[3]);
}

static void RunScreen(float dt)
{
    switch (g_GameState)
    {
    case GS_Intro:
        Game_UpdateIntro(dt);
        break;
    case GS_TitleMenu:
        Game_TitleMenu();
        break;
    case GS_Playing:
        Game_PlayHUD();
        break;
    case GS_LevelEnd:
        Game_LevelEndScreen();
        break;
    }
}

void SkelvarnGame::Update(float time, float dt)
{
    G_ASSERT(g_Level);
    if (!g_Paused)
        g_Level->Update(dt);
    if (g_Level->EditMode)
        Game_HandleSaveKey(*g_Level);
    else if (CEntity* rider = Game_FindRider(*g_Level))
    {
        if (g_GameState == GS_Playing && Game_RiderFellOff(*g_Level, rider->position.z))
            Game_FailLevel();
        else
            Game_StepLevelClock(rider->position.y, g_Level->Settings.TerrainSize.y, dt);
    }
    BeginOverlay(*g_Level);
    RunScreen(dt);
    // A screen that loaded another level has ended the old target itself.
    if (GLastFBOs.last && GLastFBOs.last->obj == &g_Level->OverlayTarget)
        g_Level->OverlayTarget.End();
}

// The overlay target laid over the window as a blended full-screen quad. The screens
// blend their colour by its alpha into the target and gather the alpha as coverage, so
// the target holds premultiplied colour: it is laid over with ONE, not its alpha again,
// which would darken every soft edge of the lettering.
static void CompositeOverlay(const CLevel& level)
{
    static const GString s_FSTex("FSTex");
    glDisable(GL_DEPTH_TEST);  // the frame's depth is the scene's: the overlay lies over all of it
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    u32 program = Shader_GetProgram("FSQuad", "FSQuad", GArray<const char*>());
    glUseProgram(program);
    Shader_SetUniform1i(program, s_FSTex, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, level.OverlayTarget.ColorTexture);
    Draw_TexturedQuad(-1, 1, 1, -1, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

void SkelvarnGame::Render(float alpha)
{
    if (g_Paused)
        alpha = 0;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Cam_Interpolate(alpha);
    if (!g_Level)
        return;
    g_Level->Render(alpha);
    if (g_GameState == GS_Intro)
        Game_DrawIntro(alpha);
    CompositeOverlay(*g_Level);
    Game_FrameDrawn();
}
