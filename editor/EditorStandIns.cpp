/*
 * The editor's share of the level until the editor itself is built: the menu
 * step runs the top menu, the option list, camera and view do nothing yet.
 */
#include "editor/EditorMenu.h"
#include "world/GameLevel.h"

#include <GL/glew.h>

void CLevel::UpdateMenus(float dt)
{
    PanelRow = 0;
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
    Menus.Top()->Update(dt);
}

void CLevel::DrawMenu()
{
}

void CLevel::UpdateEditorCamera()
{
}

void CLevel::SetupEditorView(float alpha)
{
}
