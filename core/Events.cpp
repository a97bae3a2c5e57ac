/*
 * Turns SDL events into global key and mouse state and, in parallel, into Input_OnKey and
 * Input_OnAxis calls. C_BeginInputStep has to run before C_PollEvents in a step, since it saves
 * the state the poll is about to change and empties the text the poll appends to.
 */
#include "core/Events.h"
#include "core/IGame.h"
#include "core/InputAction.h"

#include <cstring>

u8 g_Keys[C_KEY_COUNT];
u8 g_PrevKeys[C_KEY_COUNT];
u8 g_MouseLeft, g_PrevMouseLeft;
u8 g_MouseRight, g_PrevMouseRight;
float g_MouseX, g_MouseY;
float g_PrevMouseX, g_PrevMouseY;
GString g_TypedText;

static const int kKeyF4 = 285;
static const int kAltMods = 0x300;

static void SetButton(u8 button, u8 down)
{
    // Buttons share one code range with keys, so the left button (SDL number 1) arrives as
    // 0x10001. Buttons other than left and right are forwarded too, but have no global.
    Input_OnKey(C_INPUT_MOUSE + button, down);
    if (button == SDL_BUTTON_LEFT)
        g_MouseLeft = down;
    else if (button == SDL_BUTTON_RIGHT)
        g_MouseRight = down;
}

bool C_IsQuitKey(const SDL_KeyboardEvent& key)
{
    return key.keysym.sym == kKeyF4 && (key.keysym.mod & kAltMods);
}

bool C_HandleEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_QUIT:
        g_QuitRequested = 1;
        return true;
    case SDL_KEYDOWN:
    {
        int key = event.key.keysym.sym;
        // Tested first, so the quitting key press reaches neither g_Keys nor Input_OnKey.
        if (C_IsQuitKey(event.key))
        {
            g_QuitRequested = 1;
            return true;
        }
        // The range test protects the array only; Input_OnKey receives codes outside it as well.
        if (key >= 0 && key < C_KEY_COUNT)
            g_Keys[key] = 1;
        g_TypedText.Insert(g_TypedText.Size(), (char)(event.key.keysym.unicode & 0x7F));
        Input_OnKey(key, 1);
        break;
    }
    case SDL_KEYUP:
    {
        int key = event.key.keysym.sym;
        if (key >= 0 && key < C_KEY_COUNT)
            g_Keys[key] = 0;
        Input_OnKey(key, 0);
        break;
    }
    case SDL_MOUSEMOTION:
        g_MouseX = event.motion.x;
        g_MouseY = event.motion.y;
        // Axes are sent as fractions of the window: the middle column gives 0.5.
        Input_OnAxis(C_INPUT_MOUSE_X, event.motion.x * (1.0f / C_WINDOW_WIDTH));
        Input_OnAxis(C_INPUT_MOUSE_Y, event.motion.y / (float)C_WINDOW_HEIGHT);
        break;
    case SDL_MOUSEBUTTONDOWN:
        SetButton(event.button.button, 1);
        break;
    case SDL_MOUSEBUTTONUP:
        SetButton(event.button.button, 0);
        break;
    default:
        break;
    }
    return false;
}

void C_PollEvents()
{
    Input_UpdateActions();
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (C_HandleEvent(event))
            return;
}

void C_BeginInputStep()
{
    memcpy(g_PrevKeys, g_Keys, sizeof(g_Keys));
    g_PrevMouseLeft = g_MouseLeft;
    g_PrevMouseRight = g_MouseRight;
    g_TypedText = "";
    g_PrevMouseX = g_MouseX;
    g_PrevMouseY = g_MouseY;
}
