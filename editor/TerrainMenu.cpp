// The terrain menu's options, brush stroke and cursor.
#include "editor/TerrainMenu.h"
#include "core/Error.h"
#include "core/Events.h"
#include "editor/EditorPanel.h"
#include "render/Camera.h"
#include "render/Draw2D.h"
#include "render/GameShader.h"
#include "world/GameLevel.h"
#include "world/GameTerrain.h"

#include <GL/glew.h>

int Editor_TerrainLoaded(CLevel* level)
{
    CTerrain* terrain = level->Terrain;
    // The width test matters for an empty terrain, where no heights would match a size of 0 and
    // pass as loaded.
    return terrain && terrain->Width > 0 && terrain->heights.Size() == terrain->Width * terrain->Height;
}

float Editor_MouseOnTerrain(CLevel* level, Vec3& point)
{
    // No terrain gives the same negative result as a ray that misses, so callers need one test. In
    // both cases point is left unwritten and must not be used.
    if (!Editor_TerrainLoaded(level))
        return -1.0f;
    Ray ray;
    Cam_MouseRay(ray);
    float t = level->Terrain->RayCast(ray, level->Settings.ClipDist);
    if (t >= 0.0f)
        point = ray.origin + ray.dir * t;
    return t;
}

GString& SMenu_Terrain::GetOptionName(GString& out, int i)
{
    switch (i)
    {
    case 1: out = "Change terrain"; break;
    case 2: out = sculpting ? "Sculpt - ON" : "Sculpt - OFF"; break;
    case 3:
        out = tool == TerrainTool_RaiseLower ? "[chg] Tool: Raise/Lower"
              : tool == TerrainTool_Flatten  ? "[chg] Tool: Flatten"
                                             : "[chg] Tool: UNKNOWN";
        break;
    case 4: out = "Update"; break;
    case 5: out = "Change size"; break;
    default: out = EDITOR_OP_UNDEFINED; break;
    }
    return out;
}

void SMenu_Terrain::OnOption(int i)
{
    if (!Editor_TerrainLoaded(level))
        return;
    // Options count from 1, as in GetOptionName. The tool option flips between the two tools: 0
    // becomes -1 & 1 = 1, and 1 becomes 0.
    if (i == 2)
        sculpting = !sculpting;
    else if (i == 3)
        tool = (tool - 1) & 1;
    else if (i == 4)
    {
        level->Terrain->BuildVertexBuffer();
        level->Terrain->RebuildSpatial();
    }
}

void SMenu_Terrain::Update(float dt)
{
    // Drawn before the early returns, so the rows appear with sculpting off too and Render3D finds
    // a current panelResult.
    panelResult = Editor_DrawBrushPanel(level);
    if (!sculpting || !g_MouseLeft)
        return;
    // The latch is set only in the first update of a press. A stroke begun outside the panel
    // therefore goes on when the mouse crosses it.
    if (!g_PrevMouseLeft)
        strokeLatch = panelResult;
    if (strokeLatch != 1)
        return;
    Vec3 p;
    if (Editor_MouseOnTerrain(level, p) < 0.0f)
        return;
    CTerrain* terrain = level->Terrain;
    // Both brushes scale with dt, so the change per second does not depend on the frame rate. With
    // strength 50 and dt 0.02, raising gets 1.0 and flattening, with its extra factor, gets 0.01.
    if (tool == TerrainTool_RaiseLower)
        terrain->BrushRaiseLower(p, level->BrushSize, level->BrushCurve, level->BrushStrength * dt, level->BrushUse3D);
    else if (tool == TerrainTool_Flatten)
        terrain->BrushFlatten(p, level->BrushSize, level->BrushCurve, level->BrushStrength * 0.01f * dt,
                              level->BrushUse3D);
    else
        C_FatalError("Unknown terrain tool activated - %d!", tool);
    level->TerrainSculpted = 1;
}

void SMenu_Terrain::Render3D()
{
    // Nothing is drawn while the mouse is over the panel, where a new press would not sculpt.
    if (panelResult != 1 || !sculpting)
        return;
    Vec3 p;
    if (Editor_MouseOnTerrain(level, p) >= 0.0f)
        level->Terrain->DrawBrushFootprint(p, level->BrushSize, level->BrushCurve, level->BrushUse3D);
    Editor_DrawBrushCursor(level);
}

void Editor_DrawBrushCursor(CLevel* level)
{
    Vec3 p;
    if (Editor_MouseOnTerrain(level, p) < 0.0f)
        return;
    float size = level->BrushSize;
    const Vec3 axes[3] = {{size, 0, 0}, {0, size, 0}, {0, 0, size}};
    const u32 ends[3] = {0x000000FFu, 0x0000FF00u, 0x00FF0000u};  // bytes R, G, B, alpha 0
    const u32 centre = 0xFF000000u;                               // opaque black
    // Three axes with two lines each, from the centre to either end, make 12 vertices. Axis 1
    // fills entries 4 to 7.
    SColorVertex lines[12];
    for (int a = 0; a < 3; a++)
    {
        Vec3 lo = p - axes[a];
        Vec3 hi = p + axes[a];
        lines[a * 4 + 0] = {p.x, p.y, p.z, centre};
        lines[a * 4 + 1] = {lo.x, lo.y, lo.z, ends[a]};
        lines[a * 4 + 2] = {p.x, p.y, p.z, centre};
        lines[a * 4 + 3] = {hi.x, hi.y, hi.z, ends[a]};
    }
    u32 program = Shader_GetProgram("ColorOnly", "ColorOnly", GArray<const char*>());
    glUseProgram(program);
    Shader_SetViewMatrix(program);
    Shader_SetProjectionMatrix(program);
    // With no buffer bound, the pointers below are read as addresses in client memory; with one
    // bound they would be offsets into it. The local array is enough because glDrawArrays reads it
    // before returning.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(SColorVertex), &lines[0].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(SColorVertex), &lines[0].colour);
    glDrawArrays(GL_LINES, 0, 12);
    glDisableClientState(GL_COLOR_ARRAY);
}
