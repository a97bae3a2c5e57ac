/*
 * The game's screens: the intro with its falling logo, the title menu, the
 * play screen's HUD and pause panel, the end-of-level screen and the loading
 * text. Every screen but the logo is drawn during the fixed step with the
 * immediate-mode widgets into the level's overlay target, which is bound when
 * they run; a button that starts a level or goes back to the menu runs the
 * flow once the screen has drawn its widgets and restored the font scale.
 */
#include "game/SkelvarnGame.h"
#include "core/Events.h"
#include "render/Camera.h"
#include "render/Draw2D.h"
#include "render/GLFont.h"
#include "render/GUI.h"
#include "render/GameShader.h"
#include "world/GameLevel.h"

#include <GL/glew.h>
#include <SDL/SDL.h>
#include <cmath>

// Widget ids.
enum
{
    ID_START = 0xC5BE,
    ID_QUIT = 0xC5C9,
    ID_CONTINUE = 0xC5F8,
    ID_PAUSE_MENU = 0xC5FC,
    ID_END_NEXT = 0xC631,
    ID_END_MENU = 0xC63D,
};

// Every button is 341 x 72; the upper one of a screen at (341, 324), the lower one at (341, 432).
static const float kButtonX = 341, kButtonW = 341, kButtonH = 72;
static const float kUpperY = 324, kLowerY = 432;

static const Vec4 kRed = {0.9f, 0.15f, 0.1f, 1.0f};
static const Vec4 kBlack = {0.0f, 0.0f, 0.0f, 1.0f};

static int UpperButton(int id, const char* label)
{
    return GUI_Button(id, kButtonX, kUpperY, kButtonW, kButtonH, label);
}

static int LowerButton(int id, const char* label)
{
    return GUI_Button(id, kButtonX, kLowerY, kButtonW, kButtonH, label);
}

// Blending on (the overlay's alpha gathered as coverage, so panels keep their
// translucency when the overlay is laid over the window), the "GUI" program with an identity view and the 1024 x 576 pixel projection.
static void Begin2D()
{
    static const GString s_Texture("Texture");
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    u32 program = Shader_GetProgram("GUI", "GUI", GArray<const char*>());
    glUseProgram(program);
    Shader_SetUniform1i(program, s_Texture, 0);
    g_ViewMatrix = Mat4_Identity();
    g_ProjectionMatrix = Mat4_Ortho(0, (float)C_WINDOW_WIDTH, 0, (float)C_WINDOW_HEIGHT, -1, 1);
    Shader_SetViewMatrix(program);
    Shader_SetProjectionMatrix(program);
}

// Blending off and its function back to the fixed state's.
static void End2D()
{
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// A flat panel in the given colour under the 2D program, which samples a texture and so
// cannot draw untextured colour itself.
static void FillPanel(float x0, float x1, float y0, float y1, const Vec4& colour)
{
    u32 flat = Shader_GetProgram("ColorOnly", "ColorOnly", GArray<const char*>());
    glUseProgram(flat);
    Shader_SetViewMatrix(flat);
    Shader_SetProjectionMatrix(flat);
    Draw_ColourQuad(x0, x1, y0, y1, 0, Vec4_ToRGBA8(colour));
    glUseProgram(Shader_GetProgram("GUI", "GUI", GArray<const char*>()));
}

// A dark panel behind a screen's two buttons, so that their light labels read over bright snow.
static void ButtonPanel()
{
    FillPanel(kButtonX - 12, kButtonX + kButtonW + 12, kUpperY - 8, kLowerY + kButtonH + 8, {0.03f, 0.06f, 0.12f, 0.6f});
}

static const Vec4 kPaleBacking = {0.95f, 0.97f, 1.0f, 0.9f};
static const Vec4 kDarkBacking = {0.03f, 0.06f, 0.12f, 0.75f};

static float Linear(float c)
{
    return c <= 0.04045f ? c / 12.92f : powf((c + 0.055f) / 1.055f, 2.4f);
}

static float Luminance(const Vec4& c)
{
    return 0.2126f * Linear(c.x) + 0.7152f * Linear(c.y) + 0.0722f * Linear(c.z);
}

static float Contrast(float a, float b)
{
    return a > b ? (a + 0.05f) / (b + 0.05f) : (b + 0.05f) / (a + 0.05f);
}

Vec4 Game_HeadlineBacking(const Vec4& text)
{
    float l = Luminance(text);
    return Contrast(l, Luminance(kPaleBacking)) >= Contrast(l, Luminance(kDarkBacking)) ? kPaleBacking : kDarkBacking;
}

// A screen's big line, centred across the buttons' box, on a backing that holds every line
// the layout makes (a long message runs past the box before it breaks).
static void Headline(const char* text, const Vec4& colour)
{
    const float left = 341, right = 682, top = 216, bottom = 288, size = 10;
    g_Font->Layout(text, 0, FONT_CENTER_H, left, right, top, bottom, size);
    float x0 = left, x1 = right, y0 = top, y1 = top;
    for (u32 i = 0; i < g_Font->batch.Size(); i++)
    {
        const GFontVertex& v = g_Font->batch[i];
        x0 = fminf(x0, v.x);
        x1 = fmaxf(x1, v.x);
        y1 = fmaxf(y1, v.y);
    }
    FillPanel(x0 - 12, x1 + 12, y0 - 6, y1 + 6, Game_HeadlineBacking(colour));
    g_Font->DrawText(text, Vec4_ToRGBA8(colour), FONT_CENTER_H, left, right, top, bottom, size);
}

// Multiplies the engine font's scale by 3; returns the scale to restore.
static float BigFont()
{
    float saved = g_Font->scale;
    g_Font->scale = saved * 3.0f;
    return saved;
}

// ---- intro ----

void Game_UpdateIntro(float dt)
{
    g_LastDt = dt;
    g_IntroTimer += dt;
    if (g_IntroTimer > 4.0f)
        g_GameState = GS_TitleMenu;
    if (g_Keys[SDLK_SPACE] || g_PrevKeys[SDLK_SPACE])
        g_GameState = GS_TitleMenu;
}

float Game_IntroLogoTime(float alpha)
{
    float t = g_LastDt * alpha + g_IntroTimer;
    if (t > 0)
        t = t - 2.0f > 0 ? t - 2.0f : 0.0f;
    return t;
}

void Game_DrawIntro(float alpha)
{
    static const GString s_Texture("Texture");
    float t = Game_IntroLogoTime(alpha);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    u32 program = Shader_GetProgram("ParticleSprite", "ParticleSprite", GArray<const char*>());
    glUseProgram(program);
    Shader_SetUniform1i(program, s_Texture, 0);
    Cam_LookAtMatrix(g_ViewMatrix);
    g_ProjectionMatrix =
        Mat4_Perspective(g_Camera.Fov / 180.0f * C_PI, g_Camera.Aspect, g_Camera.Near, g_Camera.Far);
    g_WorldMatrix = Mat4_Identity();
    Shader_SetViewMatrix(program);
    Shader_SetProjectionMatrix(program);
    Shader_SetWorldMatrix(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, g_LogoTexture);
    GFontVertex quad[4];
    Draw_BuildBillboard(quad, Vec3{-300.0f, -600.0f, 320.0f - 800.0f * t}, 350.0f, 0.0f, 2.0f);
    Draw_ColoredTexturedQuads(quad, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    End2D();
}

// ---- title menu ----

void Game_TitleMenu()
{
    Begin2D();
    float scale = BigFont();
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, g_TitleTexture);
    const STexVertex title[4] = {
        {800, 288, 0, 1, 1}, {224, 288, 0, 0, 1}, {224, 0, 0, 0, 0}, {800, 0, 0, 1, 0}};
    Draw_TexturedArray(title, 4, GL_TRIANGLE_FAN);
    glBindTexture(GL_TEXTURE_2D, 0);
    ButtonPanel();
    int start = UpperButton(ID_START, "Start");
    if (LowerButton(ID_QUIT, "Quit"))
        g_QuitRequested = 1;
    End2D();
    g_Font->scale = scale;
    if (start)
        Game_StartLevel(Game_StartLevelIndex());
}

// ---- play screen ----

int Game_TimeShown(float timeLeft)
{
    return (int)nearbyintf(timeLeft);
}

Vec4 Game_TimeColour(float timeLeft)
{
    return timeLeft < 10.0f ? kRed : Vec4{0.9f, 0.85f, 0.8f, 1.0f};
}

Vec4 Game_TreesColour(u32 treesCut, u32 treesRequired)
{
    return treesCut < treesRequired ? kRed : Vec4{0.2f, 0.85f, 0.1f, 1.0f};
}

void Game_HandlePauseKey()
{
    if (g_Keys[SDLK_ESCAPE] && !g_PrevKeys[SDLK_ESCAPE])
        g_Paused = !g_Paused;
}

static void DrawPausePanel()
{
    float scale = BigFont();
    Headline("PAUSE", {0.1f, 0.2f, 0.4f, 1.0f});
    ButtonPanel();
    if (UpperButton(ID_CONTINUE, "Continue"))
        g_Paused = 0;
    int menu = LowerButton(ID_PAUSE_MENU, "Back to menu");
    g_Font->scale = scale;
    if (menu)
    {
        g_Paused = 0;
        Game_BackToMenu();
    }
}

void Game_PlayHUD()
{
    Begin2D();
    u32 required = g_LevelTable[g_LevelIndex].treesRequired;
    GString trees, time;
    trees.Format(128, "Trees cut: %d/%d", (int)g_TreesCut, (int)required);
    time.Format(64, "Time left: %d", Game_TimeShown(g_TimeLeft));
    u32 black = Vec4_ToRGBA8(kBlack);
    g_Font->DrawText(trees.data, black, 0, 51, 500, 51, 500, 24);
    g_Font->DrawText(trees.data, Vec4_ToRGBA8(Game_TreesColour(g_TreesCut, required)), 0, 50, 500, 50, 500, 24);
    g_Font->DrawText(time.data, black, 0, 51, 500, 75, 500, 24);
    g_Font->DrawText(time.data, Vec4_ToRGBA8(Game_TimeColour(g_TimeLeft)), 0, 50, 500, 74, 500, 24);
    End2D();
    Game_HandlePauseKey();
    if (g_Paused)
        DrawPausePanel();
}

// ---- end of a level ----

SLevelEndOutcome Game_LevelEndOutcome(float timeLeft, u32 treesCut, s32 index)
{
    G_ASSERT(index >= 0 && index < GAME_LEVEL_COUNT);
    const Vec4 red = {0.9f, 0.1f, 0.1f, 1.0f}, green = {0.1f, 0.9f, 0.1f, 1.0f};
    bool inTime = timeLeft > 0;
    bool failed = !inTime || treesCut < g_LevelTable[index].treesRequired;
    if (failed && !inTime)
        return {"You failed to get to the end on time!", red, "Retry level", index};
    if (failed)
        return {"You didn't cut enough trees!", red, "Retry level", index};
    if (index == GAME_LEVEL_COUNT - 1)
        return {"You finished the game!", green, "Restart game", 0};
    return {"You completed the level!", green, "Continue", index + 1};
}

void Game_LevelEndScreen()
{
    Begin2D();
    float scale = BigFont();
    SLevelEndOutcome outcome = Game_LevelEndOutcome(g_TimeLeft, g_TreesCut, g_LevelIndex);
    Headline(outcome.message, outcome.colour);
    ButtonPanel();
    int next = UpperButton(ID_END_NEXT, outcome.button);
    int menu = LowerButton(ID_END_MENU, "Back to menu");
    End2D();
    g_Font->scale = scale;
    if (next)
        Game_StartLevel(outcome.nextLevel);
    else if (menu)
        Game_BackToMenu();
}

// ---- loading ----

void Game_DrawLoadingScreen()
{
    static const char* const kText = "Use arrow keys to move and Space to cut.\nLoading...";
    if (!g_Level)
        return;
    g_Level->Render(0);
    glDisable(GL_DEPTH_TEST);  // over the whole frame, whatever lies near the eye
    Begin2D();
    const int flags = FONT_CENTER_H | FONT_CENTER_V;
    g_Font->DrawText(kText, Vec4_ToRGBA8(kBlack), flags, 2, C_WINDOW_WIDTH, 2, C_WINDOW_HEIGHT, 16);
    g_Font->DrawText(kText, Vec4_ToRGBA8({0.9f, 0.9f, 0.9f, 1.0f}), flags, 0, C_WINDOW_WIDTH, 0, C_WINDOW_HEIGHT,
                     16);
    End2D();
    glEnable(GL_DEPTH_TEST);
    SDL_GL_SwapBuffers();
}
