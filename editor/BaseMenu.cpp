// The root menu: opens the scene, terrain and meshes menus.
#include "editor/EditorMenu.h"
#include "editor/MeshMenu.h"
#include "editor/SceneMenu.h"
#include "editor/TerrainMenu.h"
#include "world/GameLevel.h"

// Names the root's options and, when one is chosen, pushes a newly allocated submenu, which the
// level's stack then owns.
GString& SMenu_Base::GetOptionName(GString& out, int i)
{
    static const char* const kNames[] = {"File", "Scene", "Terrain", "Meshes"};
    // Options count from 1, so 1 reads kNames[0] and 0 or 5 gives the undefined text.
    out = i >= 1 && i <= 4 ? kNames[i - 1] : EDITOR_OP_UNDEFINED;
    return out;
}

void SMenu_Base::OnOption(int i)
{
    if (i == 2)
        level->PushMenu(new SMenu_Scene(level));
    else if (i == 3)
        level->PushMenu(new SMenu_Terrain(level));
    else if (i == 4)
        level->PushMenu(new SMenu_Mesh(level));
}
