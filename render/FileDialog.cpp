/*
 * Runs a modal file choice inside the game's own window: C_ChooseModelFile names the folder,
 * C_SysFileOpen lists it, and RunPicker alternates between drawing the list and feeding SDL events
 * to Picker_HandleEvent until a result other than PICKER_OPEN comes back. The event handlers
 * change Selected and First, and DrawPicker only reads them. DrawPicker overwrites GL state, the
 * global matrices and the font's scale, so it must run between SaveState and RestoreState.
 * ResyncInput then brings the global key and mouse variables up to date.
 */
#include "render/FileDialog.h"
#include "core/Events.h"
#include "core/IGame.h"
#include "core/InputAction.h"
#include "core/Platform.h"
#include "core/Vector.h"
#include "render/GLFont.h"
#include "render/GameShader.h"

#include <GL/glew.h>
#include <climits>
#include <cstring>

static const char* const kFailure = "C_SysFileOpen error\n";

// Keeps the highlighted row inside the visible rows.
static void Scroll(SFilePicker& picker)
{
    // With 18 rows and First at 0, moving to file 18 sets First to 1, so files 1 to 18 show and
    // the highlight sits on the last row.
    if (picker.Selected < picker.First)
        picker.First = picker.Selected;
    if (picker.Selected >= picker.First + PICKER_ROWS)
        picker.First = picker.Selected - PICKER_ROWS + 1;
}

static int HandleKey(SFilePicker& picker, SDLKey key)
{
    s32 count = (s32)picker.Files.Size();
    switch (key)
    {
    case SDLK_UP:
        if (picker.Selected > 0)
            picker.Selected--;
        break;
    case SDLK_DOWN:
        if (picker.Selected + 1 < count)
            picker.Selected++;
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        // With no files there is nothing for Selected to point at, so Enter leaves the picker
        // open; C_SysFileOpen relies on this when it indexes Files.
        return count > 0 ? PICKER_CHOSEN : PICKER_OPEN;
    case SDLK_ESCAPE:
        return PICKER_CANCELLED;
    default:
        break;
    }
    Scroll(picker);
    return PICKER_OPEN;
}

static int HandleClick(SFilePicker& picker, float x, float y)
{
    // The top edge has to be tested here because the cast below truncates toward zero: y = 90
    // would give -0.4 and count as row 0.
    if (x < PICKER_LIST_LEFT || x > PICKER_LIST_RIGHT || y < PICKER_LIST_TOP)
        return PICKER_OPEN;
    s32 row = (s32)((y - PICKER_LIST_TOP) / PICKER_ROW_HEIGHT);
    s32 index = picker.First + row;
    if (row >= PICKER_ROWS || index >= (s32)picker.Files.Size())
        return PICKER_OPEN;
    picker.Selected = index;
    return PICKER_CHOSEN;
}

int Picker_HandleEvent(SFilePicker& picker, const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_QUIT:
        g_QuitRequested = 1;
        return PICKER_CANCELLED;
    case SDL_KEYDOWN:
        if (C_IsQuitKey(event.key))
        {
            g_QuitRequested = 1;
            return PICKER_CANCELLED;
        }
        return HandleKey(picker, event.key.keysym.sym);
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT)
            return HandleClick(picker, (float)event.button.x, (float)event.button.y);
        return PICKER_OPEN;
    default:
        return PICKER_OPEN;
    }
}

// The GL state and shared values the picker changes, taken when it opens.
struct SPickerSaved
{
    GLint program;      // the current program
    GLint framebuffer;  // the bound framebuffer
    Mat4 view, projection;
    float fontScale;
};

// The attribute stacks do not hold the program, the framebuffer binding, the matrices or the font
// scale, so these are copied into saved by hand.
static void SaveState(SPickerSaved& saved)
{
    glGetIntegerv(GL_CURRENT_PROGRAM, &saved.program);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved.framebuffer);
    saved.view = g_ViewMatrix;
    saved.projection = g_ProjectionMatrix;
    saved.fontScale = g_Font->scale;
    // The window's own framebuffer first, so the attributes saved are its own.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
}

static void RestoreState(const SPickerSaved& saved)
{
    // The attributes were pushed with framebuffer 0 bound, so they are popped while it is still
    // bound: the draw buffer setting belongs to the bound framebuffer, and rebinding the saved one
    // first would apply the window's setting to it.
    glPopClientAttrib();
    glPopAttrib();
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)saved.framebuffer);
    glUseProgram((GLuint)saved.program);
    g_ViewMatrix = saved.view;
    g_ProjectionMatrix = saved.projection;
    g_Font->scale = saved.fontScale;
}

static void DrawPicker(const SFilePicker& picker, u32 program)
{
    glViewport(0, 0, C_WINDOW_WIDTH, C_WINDOW_HEIGHT);
    glDrawBuffer(GL_BACK);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glClearColor(0.08f, 0.09f, 0.11f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(program);
    Shader_SetUniform1i(program, "Texture", 0);
    g_ViewMatrix = Mat4_Identity();
    g_ProjectionMatrix = Mat4_Ortho(0, (float)C_WINDOW_WIDTH, 0, (float)C_WINDOW_HEIGHT, -1, 1);
    Shader_SetViewMatrix(program);
    Shader_SetProjectionMatrix(program);
    // DrawText multiplies its size argument by this scale, so at 1 the sizes 24, 14 and 18 below
    // are line heights in pixels.
    g_Font->scale = 1.0f;

    u32 white = 0xFFFFFFFFu;
    u32 grey = Vec4_ToRGBA8({0.7f, 0.7f, 0.7f, 1.0f});
    u32 hot = Vec4_ToRGBA8({1.0f, 0.85f, 0.3f, 1.0f});
    float left = PICKER_LIST_LEFT, right = PICKER_LIST_RIGHT;
    g_Font->DrawText("Choose a model file", white, 0, left, right, 24, 50, 24);
    g_Font->DrawText("Up, Down: move    Enter or click: open    Esc: cancel", grey, 0, left, right, 60, 80, 14);
    if (picker.Files.Size() == 0)
        g_Font->DrawText("No model files in Data/Models/", grey, 0, left, right, PICKER_LIST_TOP,
                         PICKER_LIST_TOP + PICKER_ROW_HEIGHT, 18);
    for (s32 row = 0; row < PICKER_ROWS; row++)
    {
        s32 index = picker.First + row;
        if (index >= (s32)picker.Files.Size())
            break;
        // Uses the same origin and row height as HandleClick, so a click picks the row drawn under
        // it: row 3 covers y from 172 to 196.
        float top = PICKER_LIST_TOP + (float)row * PICKER_ROW_HEIGHT;
        bool highlighted = index == picker.Selected;
        GString line;
        line.Format(300, "%s%s", highlighted ? "> " : "  ", picker.Files[(u32)index].data);
        g_Font->DrawText(line.data, highlighted ? hot : white, FONT_SINGLE_LINE, left, right, top,
                         top + PICKER_ROW_HEIGHT, 18);
    }
}

// Takes the keys and buttons as SDL holds them now; the picker ate their events.
static void ResyncInput()
{
    int count = 0;
    const Uint8* keys = SDL_GetKeyState(&count);
    for (int k = 0; k < C_KEY_COUNT; k++)
    {
        // SDL may report fewer keys than C_KEY_COUNT; codes past count are taken as up rather than
        // read beyond its array.
        u8 down = k < count && keys[k] ? 1 : 0;
        if (down != g_Keys[k])
            Input_OnKey(k, down);
        g_Keys[k] = down;
        // Current and previous get the same value, so a comparison of the two finds no press or
        // release left over from the picker.
        g_PrevKeys[k] = down;
    }
    int x = 0, y = 0;
    Uint8 buttons = SDL_GetMouseState(&x, &y);
    u8 left = (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) ? 1 : 0;
    u8 right = (buttons & SDL_BUTTON(SDL_BUTTON_RIGHT)) ? 1 : 0;
    if (left != g_MouseLeft)
        Input_OnKey(C_INPUT_MOUSE + SDL_BUTTON_LEFT, left);
    if (right != g_MouseRight)
        Input_OnKey(C_INPUT_MOUSE + SDL_BUTTON_RIGHT, right);
    g_MouseLeft = g_PrevMouseLeft = left;
    g_MouseRight = g_PrevMouseRight = right;
    g_MouseX = g_PrevMouseX = (float)x;
    g_MouseY = g_PrevMouseY = (float)y;
}

static int RunPicker(SFilePicker& picker)
{
    u32 program = Shader_GetProgram("GUI", "GUI", GArray<const char*>());
    for (;;)
    {
        DrawPicker(picker, program);
        SDL_GL_SwapBuffers();
        SDL_Event event;
        // Returning at the first result leaves any later events in SDL's queue for whoever polls
        // next.
        while (SDL_PollEvent(&event))
        {
            int result = Picker_HandleEvent(picker, event);
            if (result != PICKER_OPEN)
                return result;
        }
        SDL_Delay(10);
    }
}

int C_SysFileOpen(const char* initialDir, char* buffer, u32 bufferSize)
{
    G_ASSERT(initialDir && buffer && bufferSize > 0);
    SFilePicker picker;
    if (!C_ListModelFiles(initialDir, picker.Files) || !SDL_GetVideoSurface() || !g_Font || !g_Font->loaded ||
        !g_ShaderManager)
        C_ShowErrorAndExit(kFailure);
    SPickerSaved saved;
    SaveState(saved);
    int result = RunPicker(picker);
    RestoreState(saved);
    ResyncInput();
    buffer[0] = 0;
    if (result != PICKER_CHOSEN)
        return 0;
    GString path(initialDir);
    if (path.Size() == 0 || path[path.Size() - 1] != '/')
        path += GString("/");
    path += picker.Files[(u32)picker.Selected];
    // Size leaves out the terminating zero, so a path of bufferSize - 1 characters is the longest
    // that fits; the copy below takes the zero along.
    if (path.Size() >= bufferSize)
        C_ShowErrorAndExit(kFailure);
    memcpy(buffer, path.data, path.Size() + 1);
    return 1;
}

int C_ChooseModelFile(GString& out)
{
    out = "";
    GString cwd;
    if (!C_GetWorkingDir(cwd))
        C_ShowErrorAndExit(kFailure);
    GString folder(cwd);
    folder += GString("/Data/Models/");
    char selection[PATH_MAX + 1];
    if (!C_SysFileOpen(folder.data, selection, sizeof(selection)))
        return 0;
    GString rel;
    // A file whose path cannot be made relative or stored counts as no choice: out still holds the
    // empty string set at the start.
    if (!C_RelativePath(cwd.data, selection, rel) || !C_IsStorablePath(rel.data))
        return 0;
    out = rel;
    return 1;
}
