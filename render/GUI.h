/*
 * Immediate-mode widgets: one call per fixed step hit-tests the mouse against
 * the widget's box, steps the widget's state, draws its text with g_Font and
 * reports what happened. Widgets draw no background.
 *
 * The only state between calls is one SWidgetState per integer id, chosen by
 * the caller, in the process-wide validated map g_WidgetStates; calls with the
 * same id share it whatever widget makes them. The map is made by the first
 * call and freed by GUI_DestroyWidgetStates. A widget fires when the left
 * button, pressed while over it, is released over it; a release elsewhere
 * cancels. Inputs are the mouse state of the current and previous fixed step.
 */
#pragma once
#include "core/GTemplate.h"

struct SWidgetState
{
    s32 Hot;      // 1 when the mouse was inside the box at the last call
    s32 Active;   // 1 while the left button, pressed on the widget, is held
    GString Text; // the drag field's value as text when its last drag ended

    SWidgetState() : Hot(0), Active(0) {}
};

extern GMap<s32, SWidgetState>* g_WidgetStates;  // id -> state, null until the first widget call

#define GUI_STATE_NORMAL 0
#define GUI_STATE_HOT 1
#define GUI_STATE_PRESSED 2

// 1 on a click, else 0.
int GUI_Button(int id, float x, float y, float w, float h, const char* label);
// Toggles *value between 0 and 1 on a click; 1 when it toggled.
int GUI_Checkbox(int* value, int id, float x, float y, float w, float h);
// Drags *value with the left button, clamped to [min, max] (min wins when
// min > max); 1 in the step in which a drag ends, else 0.
int GUI_DragFloat(float* value, int id, float x, float y, float w, float h, float min, float max);

// The state of id, made on first use.
SWidgetState& GUI_GetWidgetState(int id);
// Draws text centred in the box in the colour of the state (GUI_STATE_...).
void GUI_DrawWidgetText(int colourState, float x, float y, float w, float h, const char* text);
// Draws "X" centred in the box when value is non-zero, grey while pressed.
void GUI_DrawCheckbox(bool pressed, float x, float y, float w, float h, int value);
// Frees every state and the map.
void GUI_DestroyWidgetStates();

// The interaction step shared by every widget: updates Hot and Active; true
// when the widget fires; colourState gets the drawing state.
bool GUI_Interact(SWidgetState& state, float x, float y, float w, float h, int& colourState);
