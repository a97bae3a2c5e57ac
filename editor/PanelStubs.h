/*
 * Stand-ins for the panel rows and the brush panel until the menu stack's
 * branch is merged; they only count rows.
 */
#pragma once

class CLevel;

void EditorPanel_FloatRow(CLevel* level, int id, const char* label, float* value, float min, float max);
void EditorPanel_ToggleRow(CLevel* level, int id, const char* label, int* value);
int EditorPanel_MouseOutside(CLevel* level, int rows);
int Editor_DrawBrushPanel(CLevel* level);
