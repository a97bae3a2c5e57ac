/*
 * Input actions: named, rebindable controls with per-step edge states.
 *
 * The process-wide key map sends each input code (an SDL 1.2 key code,
 * C_INPUT_MOUSE + button, or a mouse axis code) to the action bound to it last.
 * The event poll steps every bound action first (pressed becomes held, released
 * becomes up), then feeds the step's events in; owners read the states after
 * the poll, so pressed and released last exactly one step. An action follows
 * the last event of any of its codes. Entries are never erased before exit:
 * unbinding leaves them with no action, and events on them are ignored.
 */
#pragma once
#include "core/GTemplate.h"

// SInputAction::state
enum EInputState
{
    INPUT_STATE_UP = 0,
    INPUT_STATE_PRESSED = 1,   // went down in this step
    INPUT_STATE_HELD = 2,
    INPUT_STATE_RELEASED = 3,  // went up in this step
};

#define INPUT_ACTION_SLOTS 3
#define INPUT_ACTION_COUNT 5

struct SInputAction
{
    GString name;                     // the action's name
    s32 keys[INPUT_ACTION_SLOTS][2];  // per slot: the bound input code, then a copy of it
    u8 state;                         // EInputState
    u8 down;                          // 1 while the last event on one of its codes was a press
    u8 prevDown;                      // down at the start of the step
    float value;                      // 1 or 0 for keys and buttons, the axis value for axes
};

// The value of a key-map entry.
struct SKeyBinding
{
    SInputAction* action;  // the action bound to the code, null after unbinding
    GString name;          // the action's name when it was bound
};

// Input code to binding, validated around every access.
extern GMap<s32, SKeyBinding> g_KeyMap;
// The actions their owners registered.
extern GArray<SInputAction*> g_RegisteredActions;
// MOVE_LEFT, MOVE_RIGHT, MOVE_FWD, MOVE_SLDN (the arrow keys) and CUT (Space, 'a').
extern SInputAction g_InputActions[INPUT_ACTION_COUNT];

// bind non-zero: enters the three slot codes (code 0 too) for the action;
// bind 0: every entry carrying the action's name loses its action.
void Input_BindAction(SInputAction* action, int bind);
// Unbinds the action and removes its first entry from g_RegisteredActions.
void Input_UnregisterAction(SInputAction* action);
// Steps every bound action into a new fixed step.
void Input_UpdateActions();
// A key or button event on code.
void Input_OnKey(s32 code, int down);
// An axis event on code.
void Input_OnAxis(s32 code, float value);
// Frees g_RegisteredActions and the key map; runs at exit.
void Input_Destroy();
