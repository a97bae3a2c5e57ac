/*
 * The terrain menu: sculpts the level's terrain with the brushes under the
 * mouse while sculpting is on and the left button is held, shows the brush
 * rows in the side panel and draws the brush footprint and an axis cross at
 * the terrain point under the mouse. "Update" rebuilds the terrain's drawing
 * data from the sculpted heights. A stroke that starts over the panel does
 * nothing until the button is pressed again outside it.
 *
 * On a level without a loaded terrain the options and the brush do nothing.
 * A stroke that reaches the terrain marks the level's terrain as sculpted, so
 * that saving writes its heights.
 */
#pragma once
#include "core/GMath.h"
#include "editor/EditorMenu.h"

enum ETerrainTool
{
    TerrainTool_RaiseLower = 0,
    TerrainTool_Flatten = 1,
};

struct SMenu_Terrain : SMenu
{
    int sculpting;    // 1 while sculpting is on
    int strokeLatch;  // the panel result at the last press: 1 when it was outside the panel
    int panelResult;  // the brush panel's result in the last update (1: the mouse is outside)
    int tool;         // ETerrainTool

    explicit SMenu_Terrain(CLevel* level) : SMenu(level), sculpting(0), strokeLatch(0), panelResult(0), tool(0) {}
    u32 GetOptionCount() override { return 5; }
    GString& GetOptionName(GString& out, int i) override;
    void OnOption(int i) override;
    void Update(float dt) override;
    void Render3D() override;
};

// 1 when the level has a terrain with heights to sculpt and draw.
int Editor_TerrainLoaded(CLevel* level);
// The mouse ray's hit on the terrain within the clip distance: t >= 0 and point, else t < 0.
float Editor_MouseOnTerrain(CLevel* level, Vec3& point);
// An axis cross of the brush size at the terrain point under the mouse, fading from black at the point.
void Editor_DrawBrushCursor(CLevel* level);
