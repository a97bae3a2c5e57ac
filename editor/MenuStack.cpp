/*
 * The editor's menu stack: the step that runs the top menu and its digit
 * keys, and the option list drawn every frame.
 */
#include "editor/EditorMenu.h"
#include "core/Events.h"
#include "editor/EditorPanel.h"
#include "render/Draw2D.h"
#include "render/GLFont.h"
#include "render/GameShader.h"
#include "world/GameLevel.h"

#include <GL/glew.h>

#define OPTION_PANEL_LEFT 10.0f
#define OPTION_PANEL_RIGHT 200.0f
#define OPTION_PANEL_TOP 100.0f
#define OPTION_LINE_HEIGHT 20.0f
#define OPTION_TEXT_SIZE 20.0f
// Limits both the text and the shade behind it.
#define OPTION_TEXT_RIGHT 500.0f
#define OPTION_PANEL_MARGIN 8.0f  // shade beyond the widest line

static bool Menu_KeyWentDown(int key)
{
    return g_Keys[key] && !g_PrevKeys[key];
}

// Lets digits 1 to 9 trigger the top menu's options; options past the ninth have no key. Top() is
// read again at each use because an option may push another menu.
void Editor_RunOptionKeys(GList<SMenu*>& menus)
{
    G_ASSERT(menus.last && menus.last->obj);
    u32 n = menus.Top()->GetOptionCount();
    for (u32 i = 1; i <= n && i <= 9; i++)
        if (Menu_KeyWentDown('0' + (int)i))
            menus.Top()->OnOption((int)i);
    // The bottom menu cannot be closed, so the callers that use Top() without a check still find
    // one.
    if (Menu_KeyWentDown('0') && menus.count > 1)
    {
        // The stack owns its menus: the object is deleted before its entry is unlinked.
        delete menus.last->obj;
        menus.Remove(menus.last);
    }
}

void Editor_OptionListText(GList<SMenu*>& menus, GString& out)
{
    G_ASSERT(menus.last && menus.last->obj);
    SMenu* top = menus.Top();
    u32 n = top->GetOptionCount();
    out = "";
    GString number, name;
    for (u32 i = 1; i <= n; i++)
    {
        out += number.Format(32, "%d: ", (int)i);
        out += top->GetOptionName(name, (int)i);
        out += "\n";
    }
    if (menus.count > 1)
        out += "0: go back";
}

// The extra line leaves room for "0: go back": five options give six lines, so the shade runs from
// y 100 to 220.
void Editor_BuildOptionPanel(SColorVertex out[4], u32 n, float right)
{
    Draw_BuildShadeQuad(out, OPTION_PANEL_LEFT, right, OPTION_PANEL_TOP,
                        OPTION_PANEL_TOP + OPTION_LINE_HEIGHT * (float)(n + 1), 0.0f);
}

float Editor_OptionPanelRight(const char* text)
{
    float right = OPTION_PANEL_LEFT + Editor_TextWidth(text, OPTION_TEXT_SIZE) + OPTION_PANEL_MARGIN;
    // Text 100 wide would end at 118 and is widened to 200, 300 wide gives 318, and 600 wide is
    // cut to 500.
    return right < OPTION_PANEL_RIGHT ? OPTION_PANEL_RIGHT : right > OPTION_TEXT_RIGHT ? OPTION_TEXT_RIGHT : right;
}


void CLevel::UpdateMenus(float dt)
{
    PanelRow = 0;
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
    // Panel rows are drawn in window pixels, y down.
    g_ViewMatrix = Mat4_Identity();
    g_ProjectionMatrix = Mat4_Ortho(0.0f, (float)C_WINDOW_WIDTH, 0.0f, (float)C_WINDOW_HEIGHT, -1.0f, 1.0f);
    Menus.Top()->Update(dt);
    // Runs after Update, so the top menu is not deleted in the middle of its own step.
    Editor_RunOptionKeys(Menus);
}

void CLevel::DrawMenu()
{
    u32 n = Menus.Top()->GetOptionCount();
    GString text;
    Editor_OptionListText(Menus, text);
    Shader_UseNamedProgram("ColorOnly");
    SColorVertex panel[4];
    Editor_BuildOptionPanel(panel, n, Editor_OptionPanelRight(text.data));
    Draw_ShadeQuad(panel[0].x, panel[1].x, panel[0].y, panel[2].y, 0.0f);
    Shader_UseNamedProgram("GUI");
    // Without a font only the shade is drawn.
    if (g_Font)
        g_Font->DrawText(text.data, 0xFFFFFFFFu, 0, OPTION_PANEL_LEFT, OPTION_TEXT_RIGHT, OPTION_PANEL_TOP, 400.0f,
                         OPTION_TEXT_SIZE);
}
