/*
 * The editor's option menus. The level keeps them on a stack (top = last) and
 * owns them; the root SMenu_Base is pushed by the level's constructor and only
 * the level's destructor removes it.
 *
 * Once per fixed step in edit mode CLevel::UpdateMenus runs the top menu's
 * Update (its panel rows and tool) and then its options for the digit keys
 * that went down; '0' deletes the top menu unless it is the root. Once per
 * frame the top menu's Render3D draws its scene overlay and CLevel::DrawMenu
 * the option list at the upper left. A menu is not told when it becomes or
 * stops being the top; it keeps its fields while below.
 */
#pragma once
#include "core/GList.h"
#include "core/GString.h"

class CLevel;
struct SColorVertex;

#define EDITOR_OP_UNDEFINED "<OP NAME NOT DEFINED>"

struct SMenu
{
    CLevel* level;  // the level the menu works on, not owned

    explicit SMenu(CLevel* level) : level(level) {}
    virtual ~SMenu() {}
    virtual u32 GetOptionCount() { return 0; }
    // Text of option i (1-based), written into out, which is returned.
    virtual GString& GetOptionName(GString& out, int i) { out = "<undefined>"; return out; }
    // Runs option i (1-based).
    virtual void OnOption(int i) {}
    // Once per fixed step while on top: panel rows and the menu's tool.
    virtual void Update(float dt) {}
    // Once per frame while on top: the menu's 3-D overlay.
    virtual void Render3D() {}
};

// The root menu: "File", "Scene", "Terrain", "Meshes".
struct SMenu_Base : SMenu
{
    explicit SMenu_Base(CLevel* level) : SMenu(level) {}
    u32 GetOptionCount() override { return 4; }
    GString& GetOptionName(GString& out, int i) override;
    void OnOption(int i) override;
};

// The option keys of one step on the stack: the top menu's option i for each
// key '0' + i (i from 1 to its option count) that went down, each run on the
// menu on top at that moment; then '0' deletes the top unless it is the root.
void Editor_RunOptionKeys(GList<SMenu*>& menus);
// The option list of the top menu: "%d: " name "\n" per option, then
// "0: go back" when the stack holds more than the root.
void Editor_OptionListText(GList<SMenu*>& menus, GString& out);
// The option list's shade behind n options: x 10..right, y 100..120 + 20n.
void Editor_BuildOptionPanel(SColorVertex out[4], u32 n, float right = 200.0f);
// The shade's right edge for the option list text: 200, or further so that its
// widest line fits with a margin (at most the text box's 500).
float Editor_OptionPanelRight(const char* text);
