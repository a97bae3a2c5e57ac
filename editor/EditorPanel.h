/*
 * The editor's side panel: value rows stacked down the right edge of the
 * window (x 824..1024, 20 pixels each from y 100), drawn into the level's
 * overlay target during the editor's step. Each row call draws its strip,
 * its right-aligned label and its widget, and counts itself in
 * CLevel::PanelRow, which CLevel::UpdateMenus resets every step.
 *
 * The caller has set pixel-space view and projection matrices (y down).
 */
#pragma once
#include "core/Types.h"

class CLevel;

#define EDITOR_PANEL_LEFT 824.0f
#define EDITOR_PANEL_RIGHT 1024.0f
#define EDITOR_PANEL_TOP 100.0f
#define EDITOR_PANEL_ROW_HEIGHT 20.0f
#define EDITOR_PANEL_FIELD_LEFT 924.0f
#define EDITOR_PANEL_FIELD_WIDTH 100.0f

#define EDITOR_LABEL_SIZE 16.0f      // row labels' text size, shrunk for a label that would not fit
#define EDITOR_LABEL_MARGIN 4.0f     // between a label's right end and its field

// The widest line of text at size in the engine font, pixels; 0 without a font.
float Editor_TextWidth(const char* text, float size);
// size, or the smaller size at which the widest line of text is width wide.
float Editor_FitSize(const char* text, float size, float width);

// One row with a drag field editing *value within [min, max].
void EditorPanel_FloatRow(CLevel* level, int id, const char* label, float* value, float min, float max);
// One row with a check box toggling *value between 0 and 1.
void EditorPanel_ToggleRow(CLevel* level, int id, const char* label, int* value);
// 0 when the mouse lies over the last `rows` rows drawn in this step, 1 otherwise.
int EditorPanel_MouseOutside(CLevel* level, int rows);
// The five brush rows shared by the terrain and meshes menus, drawn without
// depth testing; EditorPanel_MouseOutside over them.
int Editor_DrawBrushPanel(CLevel* level);
