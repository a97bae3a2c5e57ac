/*
 * The editor's option menus. The level keeps them on a stack (top = last) and
 * owns them; the root SMenu_Base is pushed by the level's constructor.
 */
#pragma once
#include "core/GString.h"

class CLevel;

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

// The root menu.
struct SMenu_Base : SMenu
{
    explicit SMenu_Base(CLevel* level) : SMenu(level) {}
};
