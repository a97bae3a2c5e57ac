/*
 * Advances the level's row counter for each panel row and tests whether the mouse is over the
 * latest rows.
 */
#include "editor/PanelStubs.h"
#include "core/Events.h"
#include "world/GameLevel.h"

void EditorPanel_FloatRow(CLevel* level, int id, const char* label, float* value, float min, float max)
{
    level->PanelRow++;
}

void EditorPanel_ToggleRow(CLevel* level, int id, const char* label, int* value)
{
    level->PanelRow++;
}

int EditorPanel_MouseOutside(CLevel* level, int rows)
{
    int c = level->PanelRow;
    // With PanelRow 7 and rows 5 the panel spans y 140 to 240, edges included.
    bool over = g_MouseX >= 824 && g_MouseX <= 1024 && g_MouseY >= 100 + 20 * (c - rows) && g_MouseY <= 100 + 20 * c;
    return over ? 0 : 1;
}

int Editor_DrawBrushPanel(CLevel* level)
{
    level->PanelRow += 5;
    return EditorPanel_MouseOutside(level, 5);
}
