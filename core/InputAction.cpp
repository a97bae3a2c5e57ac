/*
 * Turns input events into action states through a map from code to action. Each step,
 * Input_UpdateActions must run before that step's events: it saves down into prevDown, and
 * Input_OnKey compares the two to find presses and releases. Binding and unbinding change only the
 * map's entries, not the action's own state.
 */
#include "core/InputAction.h"

#include <cmath>

GMap<s32, SKeyBinding> g_KeyMap(1);
GArray<SInputAction*> g_RegisteredActions;

SInputAction g_InputActions[INPUT_ACTION_COUNT] = {
    {"MOVE_LEFT", {{276, 276}, {0, 0}, {0, 0}}, INPUT_STATE_UP, 0, 0, 0.0f},
    {"MOVE_RIGHT", {{275, 275}, {0, 0}, {0, 0}}, INPUT_STATE_UP, 0, 0, 0.0f},
    {"MOVE_FWD", {{273, 273}, {0, 0}, {0, 0}}, INPUT_STATE_UP, 0, 0, 0.0f},
    {"MOVE_SLDN", {{274, 274}, {0, 0}, {0, 0}}, INPUT_STATE_UP, 0, 0, 0.0f},
    {"CUT", {{32, 32}, {97, 97}, {0, 0}}, INPUT_STATE_UP, 0, 0, 0.0f},
};

// Runs Input_Destroy at exit, before the map and the array themselves go.
static struct SInputExit
{
    // Statics in one file are destroyed in reverse order of construction, so this object must stay
    // declared below the map and the array.
    ~SInputExit() { Input_Destroy(); }
} s_InputExit;

static const float kAxisDeadZone = 0.0001f;

void Input_BindAction(SInputAction* action, int bind)
{
    G_ASSERT(action);
    if (bind)
    {
        for (int slot = 0; slot < INPUT_ACTION_SLOTS; slot++)
        {
            // Unused slots hold code 0, so entry 0 belongs to whichever action was bound last.
            SKeyBinding& binding = g_KeyMap[action->keys[slot][0]];
            binding.action = action;
            binding.name = action->name;
        }
        return;
    }
    GMapIterator<s32, SKeyBinding> it(g_KeyMap);
    for (it.Begin(); it.current; it.Next())
        if (it.current->value.name == action->name)
            it.current->value.action = nullptr;
}

void Input_UnregisterAction(SInputAction* action)
{
    Input_BindAction(action, 0);
    for (u32 i = 0; i < g_RegisteredActions.Size(); i++)
    {
        if (g_RegisteredActions[i] == action)
        {
            g_RegisteredActions.RemoveRange(i, i);
            return;
        }
    }
}

void Input_UpdateActions()
{
    GMapIterator<s32, SKeyBinding> it(g_KeyMap);
    for (it.Begin(); it.current; it.Next())
    {
        SInputAction* action = it.current->value.action;
        if (!action)
            continue;
        // An action with several codes is reached once per entry. Repeating this is harmless,
        // since down does not change during the loop.
        action->prevDown = action->down;
        action->state = action->down ? INPUT_STATE_HELD : INPUT_STATE_UP;
    }
}

// The action bound to code, or null.
static SInputAction* BoundAction(s32 code)
{
    GMapNode<s32, SKeyBinding>* node = g_KeyMap.Find(code);
    return node ? node->value.action : nullptr;
}

void Input_OnKey(s32 code, int down)
{
    SInputAction* action = BoundAction(code);
    if (!action)
        return;
    action->value = down ? 1.0f : 0.0f;
    action->down = down != 0;
    // A press with prevDown 0 gives PRESSED, and the next step makes it HELD. A repeated press
    // then stays HELD, and a release gives RELEASED.
    if (down)
        action->state = action->prevDown ? INPUT_STATE_HELD : INPUT_STATE_PRESSED;
    else
        action->state = action->prevDown ? INPUT_STATE_RELEASED : INPUT_STATE_UP;
}

void Input_OnAxis(s32 code, float value)
{
    SInputAction* action = BoundAction(code);
    if (!action)
        return;
    action->value = value;
    // down is left alone, so with no key down the next step returns the state to UP, while value
    // keeps the last axis reading.
    action->state = fabsf(value) > kAxisDeadZone ? INPUT_STATE_PRESSED : INPUT_STATE_UP;
}

void Input_Destroy()
{
    g_RegisteredActions.Free();
    g_KeyMap.Clear();
}
