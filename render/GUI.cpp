/*
 * Immediate-mode widgets: a call such as GUI_Button tests the mouse, draws and reports a click in
 * one go, so it is repeated each frame with the same id. State that must last between calls, such
 * as Active and Text, is kept per id in g_WidgetStates, which GUI_GetWidgetState creates on first
 * use. GUI_Interact finds clicks by comparing the current mouse button with the previous one, so
 * both must be up to date before the widgets run.
 */
#include "render/GUI.h"
#include "core/Events.h"
#include "core/Vector.h"
#include "render/GLFont.h"

#include <cmath>
#include <cstdlib>

GMap<s32, SWidgetState>* g_WidgetStates = nullptr;

static const int kTextFlags = FONT_CENTER_H | FONT_CENTER_V;
static const float kTextSize = 14.0f;

static u32 StateColour(int colourState)
{
    static const Vec4 colours[3] = {
        {0.9f, 0.9f, 0.9f, 1.0f},  // normal
        {0.8f, 0.9f, 1.0f, 1.0f},  // hot
        {0.5f, 0.4f, 0.3f, 1.0f},  // pressed
    };
    G_ASSERT(colourState >= GUI_STATE_NORMAL && colourState <= GUI_STATE_PRESSED);
    return Vec4_ToRGBA8(colours[colourState]);
}

static bool Inside(float x, float y, float w, float h)
{
    return x <= g_MouseX && g_MouseX <= x + w && y <= g_MouseY && g_MouseY <= y + h;
}

SWidgetState& GUI_GetWidgetState(int id)
{
    if (!g_WidgetStates)
        g_WidgetStates = new GMap<s32, SWidgetState>(1);
    return (*g_WidgetStates)[id];
}

// A click needs both the press and the release over the widget. Active is set by the press and
// outlasts the cursor leaving with the button held; a release elsewhere clears it without firing.
bool GUI_Interact(SWidgetState& state, float x, float y, float w, float h, int& colourState)
{
    state.Hot = Inside(x, y, w, h) ? 1 : 0;
    bool release = !g_MouseLeft && g_PrevMouseLeft;
    bool press = g_MouseLeft && !g_PrevMouseLeft;
    if (state.Active && state.Hot && release)
    {
        state.Active = 0;
        colourState = GUI_STATE_NORMAL;
        return true;
    }
    if (press && state.Hot)
        state.Active = 1;
    else if (release)
        state.Active = 0;
    colourState = state.Hot && state.Active ? GUI_STATE_PRESSED : state.Hot ? GUI_STATE_HOT : GUI_STATE_NORMAL;
    return false;
}

void GUI_DrawWidgetText(int colourState, float x, float y, float w, float h, const char* text)
{
    G_ASSERT(g_Font);
    g_Font->DrawText(text, StateColour(colourState), kTextFlags, x, x + w, y, y + h, kTextSize);
}

void GUI_DrawCheckbox(bool pressed, float x, float y, float w, float h, int value)
{
    G_ASSERT(g_Font);
    if (!value)
        return;
    Vec4 colour = pressed ? Vec4{0.6f, 0.6f, 0.6f, 1.0f} : Vec4{0.9f, 0.9f, 0.9f, 1.0f};
    g_Font->DrawText("X", Vec4_ToRGBA8(colour), kTextFlags, x, x + w, y, y + h, kTextSize);
}

int GUI_Button(int id, float x, float y, float w, float h, const char* label)
{
    int colourState;
    bool fired = GUI_Interact(GUI_GetWidgetState(id), x, y, w, h, colourState);
    GUI_DrawWidgetText(colourState, x, y, w, h, label);
    return fired ? 1 : 0;
}

int GUI_Checkbox(int* value, int id, float x, float y, float w, float h)
{
    G_ASSERT(value);
    SWidgetState& state = GUI_GetWidgetState(id);
    int colourState;
    if (GUI_Interact(state, x, y, w, h, colourState))
    {
        *value = *value == 0 ? 1 : 0;
        GUI_DrawCheckbox(false, x, y, w, h, *value);
        return 1;
    }
    GUI_DrawCheckbox(state.Active != 0, x, y, w, h, *value);
    return 0;
}

// While active: the value moves by 10 x sign(d) x d^2 x step for d = mouse dx / 10,
// step being a tenth of the value when the last drag ended (1 before any), then is clamped.
static void DragValue(const SWidgetState& state, float* value, float min, float max)
{
    if (!state.Active)
        return;
    // With 250 stored the step is 25; a mouse move of 5 gives d = 0.5 and adds 10 x 0.25 x 25 =
    // 62.5. fabsf keeps a negative value from reversing the direction.
    float step = fabsf((float)atof(state.Text.data)) / 10.0f;
    // A stored value of zero would otherwise give a zero step, and dragging could not move the
    // value.
    if (step == 0.0f)
        step = 1.0f;
    float d = (g_MouseX - g_PrevMouseX) / 10.0f;
    float sign = d > 0.0f ? 1.0f : d < 0.0f ? -1.0f : 0.0f;
    *value += 10.0f * sign * d * d * step;
    // max is applied before min, so min wins if the two are crossed.
    float c = *value < max ? *value : max;
    *value = c < min ? min : c;
}

int GUI_DragFloat(float* value, int id, float x, float y, float w, float h, float min, float max)
{
    G_ASSERT(value);
    SWidgetState& state = GUI_GetWidgetState(id);
    state.Hot = Inside(x, y, w, h) ? 1 : 0;
    // Runs before GUI_Interact and so uses Active from the last call: the frame of the press moves
    // nothing, the frame of the release still does.
    DragValue(state, value, min, max);
    GString display;
    display.Format(64, "%f", *value);
    int colourState;
    if (GUI_Interact(state, x, y, w, h, colourState))
    {
        state.Text.Format(32, "%f", *value);
        GUI_DrawWidgetText(GUI_STATE_NORMAL, x, y, w, h, display.data);
        return 1;
    }
    GUI_DrawWidgetText(colourState, x, y, w, h, display.data);
    return 0;
}

void GUI_DestroyWidgetStates()
{
    delete g_WidgetStates;
    // Null makes the next GUI_GetWidgetState start a fresh map.
    g_WidgetStates = nullptr;
}
