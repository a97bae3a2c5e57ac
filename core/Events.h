/*
 * The event poll and the process-wide keyboard and mouse state.
 *
 * Only the poll writes the current state and only main's per-step copy writes
 * the previous-step copies; readers form presses and releases from the two.
 * Keys are indexed by SDL 1.2 key code.
 */
#pragma once
#include "core/GString.h"
#include "core/Types.h"

#include <SDL/SDL.h>

#define C_KEY_COUNT 323
#define C_INPUT_MOUSE 0x10000   // input code of mouse button b: C_INPUT_MOUSE + b
#define C_INPUT_MOUSE_X 0x1000A
#define C_INPUT_MOUSE_Y 0x1000B

extern u8 g_Keys[C_KEY_COUNT];      // 1 while the key is down
extern u8 g_PrevKeys[C_KEY_COUNT];  // g_Keys at the start of the current step
extern u8 g_MouseLeft, g_PrevMouseLeft;
extern u8 g_MouseRight, g_PrevMouseRight;
extern float g_MouseX, g_MouseY;          // window pixels, y down from the top
extern float g_PrevMouseX, g_PrevMouseY;  // at the start of the step, or the re-centring point
extern GString g_TypedText;               // characters typed during the current step

// Drains SDL's event queue once; called by main once per fixed step.
void C_PollEvents();
// Applies one event to the state; true when it requested quit (the poll stops there).
bool C_HandleEvent(const SDL_Event& event);
// Alt+F4: the key press that asks to quit.
bool C_IsQuitKey(const SDL_KeyboardEvent& key);
// Main's per-step preparation: previous-step copies and an empty typed-text buffer.
void C_BeginInputStep();
