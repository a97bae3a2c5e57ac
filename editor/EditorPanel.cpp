/*
 * Panel rows of the editor's side panel and the shared brush panel.
 */
#include "editor/EditorPanel.h"
#include "core/Events.h"
#include "render/Draw2D.h"
#include "render/GLFont.h"
#include "render/GUI.h"
#include "render/GameShader.h"
#include "world/GameLevel.h"

#include <GL/glew.h>
#include <cfloat>

// Adds up the advances of each line byte by byte and keeps the widest sum. The terminating zero
// closes the last line as a line feed would, so it is measured too. Advances apply to size 15:
// with scale 1, a sum of 150 at size 30 gives 300.
float Editor_TextWidth(const char* text, float size)
{
    G_ASSERT(text);
    if (!g_Font)
        return 0.0f;
    float widest = 0.0f, line = 0.0f;
    for (const char* c = text;; c++)
    {
        if (*c == '\n' || *c == 0)
        {
            widest = line > widest ? line : widest;
            line = 0.0f;
            if (*c == 0)
                break;
            continue;
        }
        line += g_Font->advances[(u8)*c];
    }
    return widest * g_Font->scale * size / 15.0f;
}

float Editor_FitSize(const char* text, float size, float width)
{
    // Width grows linearly with size, so one division is enough: text 200 wide at size 14 gets
    // size 7 for a width of 100. Without a font the measured width is 0 and size comes back
    // unchanged.
    float w = Editor_TextWidth(text, size);
    return w > width ? size * width / w : size;
}


// Strip and label of row r; returns the row's top.
static float Panel_BeginRow(CLevel* level, const char* label)
{
    // PanelRow is only read here; the row functions advance it once their widget is drawn, so
    // strip, label and widget share one top.
    G_ASSERT(level);
    float top = EDITOR_PANEL_TOP + EDITOR_PANEL_ROW_HEIGHT * (float)level->PanelRow;
    float bottom = top + EDITOR_PANEL_ROW_HEIGHT;
    Shader_UseNamedProgram("ColorOnly");
    Draw_ShadeQuad(EDITOR_PANEL_LEFT, EDITOR_PANEL_RIGHT, top, bottom, 1.0f);
    Shader_UseNamedProgram("GUI");
    // A label that would run past the panel's left edge is drawn smaller.
    const float room = EDITOR_PANEL_FIELD_LEFT - EDITOR_PANEL_LEFT - EDITOR_LABEL_MARGIN;
    if (g_Font)
        g_Font->DrawText(label, 0xFFFFFFFFu, FONT_ALIGN_RIGHT, EDITOR_PANEL_LEFT, EDITOR_PANEL_FIELD_LEFT - EDITOR_LABEL_MARGIN,
                         top, bottom, Editor_FitSize(label, EDITOR_LABEL_SIZE, room));
    return top;
}

void EditorPanel_FloatRow(CLevel* level, int id, const char* label, float* value, float min, float max)
{
    float top = Panel_BeginRow(level, label);
    GUI_DragFloat(value, id, EDITOR_PANEL_FIELD_LEFT, top, EDITOR_PANEL_FIELD_WIDTH, EDITOR_PANEL_ROW_HEIGHT, min,
                  max);
    level->PanelRow++;
}

void EditorPanel_ToggleRow(CLevel* level, int id, const char* label, int* value)
{
    float top = Panel_BeginRow(level, label);
    GUI_Checkbox(value, id, EDITOR_PANEL_FIELD_LEFT, top, EDITOR_PANEL_FIELD_WIDTH, EDITOR_PANEL_ROW_HEIGHT);
    level->PanelRow++;
}

// Call this after the rows are drawn, because the tested area reaches upward from the current
// PanelRow: with PanelRow 7 and rows 5 it covers rows 2 to 6. The borders count as inside.
int EditorPanel_MouseOutside(CLevel* level, int rows)
{
    G_ASSERT(level);
    float c = (float)level->PanelRow;
    float top = EDITOR_PANEL_TOP + EDITOR_PANEL_ROW_HEIGHT * (c - (float)rows);
    float bottom = EDITOR_PANEL_TOP + EDITOR_PANEL_ROW_HEIGHT * c;
    bool over = g_MouseX >= EDITOR_PANEL_LEFT && g_MouseX <= EDITOR_PANEL_RIGHT && g_MouseY >= top &&
                g_MouseY <= bottom;
    return over ? 0 : 1;
}

int Editor_DrawBrushPanel(CLevel* level)
{
    G_ASSERT(level);
    // Depth testing is off so that scene depth cannot hide the panel; afterwards it is switched on
    // whatever its earlier state.
    glDisable(GL_DEPTH_TEST);
    EditorPanel_FloatRow(level, 3412, "Brush size", &level->BrushSize, 0.01f, 100.0f);
    EditorPanel_FloatRow(level, 3413, "Brush curve", &level->BrushCurve, 0.01f, 10.0f);
    EditorPanel_FloatRow(level, 3414, "Brush strength", &level->BrushStrength, -100.0f, 100.0f);
    EditorPanel_FloatRow(level, 3415, "Brush down off.", &level->BrushDownOffset, -FLT_MAX, FLT_MAX);
    EditorPanel_ToggleRow(level, 3416, "Use 3D dist.", &level->BrushUse3D);
    glEnable(GL_DEPTH_TEST);
    // The 5 must match the number of rows drawn above, or the tested area no longer fits the
    // panel.
    return EditorPanel_MouseOutside(level, 5);
}
