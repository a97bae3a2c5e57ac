/*
 * Draws the menu's panel rows each step, gathers mouse and key state into one record and, while
 * the mouse is outside the panel, passes control to the select or the brush tool. The select tool
 * turns a press and its release into a click or rectangle pick that changes the level's selection.
 * The brush turns terrain hits into new entities whose transforms are drawn at random from three
 * sets, which the transform menu edits through pointers. The drawing pass repeats the ray pick and
 * queries the spatial index for the boxes in view, so it shares the level's pick state and the
 * global query stamp with the select tool.
 */
#include "editor/MeshMenu.h"
#include "core/Events.h"
#include "core/Platform.h"
#include "editor/EditorPanel.h"
#include "editor/Selection.h"
#include "render/Camera.h"
#include "render/Draw2D.h"
#include "render/FileDialog.h"
#include "render/GameShader.h"
#include "world/GameLevel.h"
#include "world/GameTerrain.h"

#include <GL/glew.h>
#include <cmath>
#include <cstring>

SMenu_Mesh::SMenu_Mesh(CLevel* level)
    : SMenu(level), tool(MeshTool_Select), drawBoxes(0), placeRate(1.0f), placeDepth(0.0f), speedDistLabel(1),
      scaleSet{{1, 1, 1}, {0, 0, 0}}, rotationSet{{0, 0, 0}, {0, 0, 0}}, moveSet{{0, 0, 0}, {0, 0, 0}},
      placeAccumulator(0.0f), boxDrag(0), pressPosition{0, 0}, pressedHere(0), strokeLatch(0)
{
}

SMenu_Mesh::~SMenu_Mesh()
{
    visibleClients.Free();
}

u32 SMenu_Mesh::GetOptionCount()
{
    return 5;
}

GString& SMenu_Mesh::GetOptionName(GString& out, int i)
{
    switch (i)
    {
    case 1: out = "Choose mesh"; break;
    case 2: out = GetMeshNameLabel(); break;
    case 3:
        out = tool == MeshTool_Select ? "[1/2] Tool: Select"
              : tool == MeshTool_Brush ? "[2/2] Tool: Brush"
                                       : "[-/2] Tool: UNKNOWN";
        break;
    case 4: out = drawBoxes ? "DrawAABB: ON" : "DrawAABB: OFF"; break;
    case 5: out = tool == MeshTool_Select ? "Transform selection" : "Change transform"; break;
    default: out = EDITOR_OP_UNDEFINED; break;
    }
    return out;
}

void SMenu_Mesh::OnOption(int i)
{
    switch (i)
    {
    case 1:
    {
        // A cancelled dialog keeps the mesh chosen before.
        GString chosen;
        if (C_ChooseModelFile(chosen))
            level->ChosenMeshPath = chosen;
        break;
    }
    case 3: tool = tool + 1 > MeshTool_Brush ? MeshTool_Select : tool + 1; break;
    case 4: drawBoxes = !drawBoxes; break;
    case 5:
    {
        bool selecting = tool == MeshTool_Select;
        // The brush can open the transform menu at any time; the select tool needs at least one
        // selected client.
        if (!(tool == MeshTool_Brush || (selecting && level->Selection.Size())))
            break;
        // The new menu receives the addresses of this menu's sets, so this menu has to outlive it.
        // The 0 key keeps to that by removing only the top of the stack.
        SMenu_Transform* menu = new SMenu_Transform(level, &scaleSet, &rotationSet, &moveSet);
        if (selecting)
        {
            // Assigned first, because InitFromSelection builds the gizmo and its items from this
            // list.
            menu->selection = level->Selection;
            menu->InitFromSelection();
        }
        level->PushMenu(menu);
        break;
    }
    default: break;
    }
}

// Cuts after whichever separator comes last, so "a/b\c.obj" gives "c.obj".
GString SMenu_Mesh::GetMeshNameLabel() const
{
    const char* path = level->ChosenMeshPath.data;
    const char* slash = strrchr(path, '/');
    const char* back = strrchr(path, '\\');
    const char* cut = slash > back ? slash : back;
    return GString(cut ? cut + 1 : path);
}

void SMenu_Mesh::Update(float dt)
{
    int a = Editor_DrawBrushPanel(level);
    EditorPanel_FloatRow(level, 1692, speedDistLabel ? "Place dist." : "Place speed", &placeRate, 0.0f, 10.0f);
    EditorPanel_ToggleRow(level, 1693, "Speed / dist", &speedDistLabel);
    EditorPanel_FloatRow(level, 1694, "Place depth", &placeDepth, 0.0f, 1000.0f);
    // Has to follow the three rows directly, because it tests the rows drawn last. Both results
    // are taken before they are combined.
    int b = EditorPanel_MouseOutside(level, 3);
    bool outside = a && b;

    SSelectInput in;
    in.mouse = {g_MouseX, g_MouseY};
    Cam_MouseRay(in.ray);
    in.pressed = g_MouseLeft && !g_PrevMouseLeft;
    in.released = !g_MouseLeft && g_PrevMouseLeft;
    in.shift = g_Keys[SDLK_LSHIFT];
    in.ctrl = g_Keys[SDLK_LCTRL];
    in.alt = g_Keys[SDLK_LALT];
    in.del = g_Keys[SDLK_DELETE] && !g_PrevKeys[SDLK_DELETE];

    // A stroke paints only when its press was outside the panel.
    if (in.pressed)
        strokeLatch = outside;
    if (tool == MeshTool_Select && outside)
        UpdateSelect(in);
    else if (tool == MeshTool_Brush && outside)
    {
        CTerrain* terrain = level->Terrain;
        // Without a terrain or its heights t is -1, which UpdateBrush takes as no hit.
        float t = terrain && terrain->heights.Size() ? terrain->RayCast(in.ray, level->Settings.ClipDist) : -1.0f;
        // The held argument also needs the button down in the previous step, so a press and a hold
        // do not fall in the same step.
        UpdateBrush(dt, t, in.ray, in.pressed, g_MouseLeft && g_PrevMouseLeft && strokeLatch);
    }
    // With the button up the press is over, wherever it was released: a later
    // release acts only after a new press of the select tool.
    if (!g_MouseLeft)
        pressedHere = 0;
}

// Every selected "StaticMesh" of the update list is removed; the selection empties.
static void Mesh_DeleteSelected(CLevel* level)
{
    for (u32 i = 0; i < level->UpdateList.Size(); i++)
    {
        CEntity* e = level->UpdateList[i];
        // Selected clients of other entity types stay in the level, though they too leave the
        // selection.
        if (!e->type || strcmp(e->type->name, "StaticMesh") != 0)
            continue;
        if (Editor_IsSelected(level->Selection, e->RenderClient()))
            level->RemoveEntity(e);
    }
    level->Selection.Resize(0);
    // The pick may name a client that is deleted at the end of the step.
    level->Pick.PickMap.Clear();
}

void SMenu_Mesh::UpdateSelect(const SSelectInput& in)
{
    // With Ctrl and Alt both down, presses and releases are ignored; Delete still works.
    if (!(in.ctrl && in.alt))
    {
        if (in.pressed)
        {
            // Shift counts at the press and Ctrl and Alt at the release, so a rectangle stays one
            // even if Shift is let go early.
            boxDrag = in.shift;
            pressPosition = in.mouse;
            pressedHere = 1;
        }
        else if (in.released && pressedHere)
        {
            pressedHere = 0;
            // Ctrl gives 1 (add), Alt gives -1 (remove) and neither gives 0 (replace).
            int mode = in.ctrl - in.alt;
            // A Shift press released on the same pixel spans no rectangle and is treated as a
            // click.
            if (boxDrag && (in.mouse.x != pressPosition.x || in.mouse.y != pressPosition.y))
            {
                Plane planes[6];
                Cam_BoxSelectFrustum(pressPosition, planes);
                level->SelectInVolume(planes, mode);
            }
            else
            {
                level->RayPick(in.ray);
                level->SelectPicked(mode);
            }
        }
    }
    if (in.del)
        Mesh_DeleteSelected(level);
}

void SMenu_Mesh::UpdateBrush(float dt, float t, const Ray& ray, int pressed, int held)
{
    if (t < 0.0f)
        return;
    placeAccumulator += placeRate * dt;
    if (pressed)
    {
        // Also drops what built up while the button was up, so the second mesh waits a full
        // interval.
        placeAccumulator = 0.0f;
        PlaceMesh(t, ray);
    }
    else if (held && placeAccumulator > 1.0f)
    {
        placeAccumulator = fmodf(placeAccumulator, 1.0f);
        PlaceMesh(t, ray);
    }
}

// base + extent x u per component, u from rand() in [-1, 1], drawn for z, then y, then x.
static Vec3 Mesh_DrawFromSet(const STransformSet& set)
{
    Vec3 v;
    float* out[3] = {&v.z, &v.y, &v.x};
    const float* base[3] = {&set.base.z, &set.base.y, &set.base.x};
    const float* extent[3] = {&set.extent.z, &set.extent.y, &set.extent.x};
    // Maps 0..32767 to -1..1: base 1 with extent 0.5 gives values from 0.5 to 1.5, and extent 0
    // gives exactly the base.
    for (int k = 0; k < 3; k++)
        *out[k] = *base[k] + *extent[k] * (2.0f * (float)C_Rand() / 32767.0f - 1.0f);
    return v;
}

void SMenu_Mesh::PlaceMesh(float t, const Ray& ray)
{
    if (!level->ChosenMeshPath.Size())
        return;
    float len = ray.dir.Length();
    // t and placeDepth are multiples of ray.dir, whose length need not be 1. The downward offset
    // is multiplied by that length to stay in the same measure.
    Vec3 p = ray.origin + ray.dir * (t + placeDepth) - Vec3{0.0f, 0.0f, level->BrushDownOffset * len};
    Vec3 s = Mesh_DrawFromSet(scaleSet);
    Vec3 r = Mesh_DrawFromSet(rotationSet);
    Vec3 offset = Mesh_DrawFromSet(moveSet);
    p = p + offset;
    // The set holds degrees, and the factor converts them to radians: 90 becomes about 1.5708.
    Quat q = Quat_FromEuler(r * 0.017453294f);
    GPropertyMap props;
    props[GString("MeshName")] = level->ChosenMeshPath;
    props[GString("Position")].Format(128, "%f;%f;%f", p.x, p.y, p.z);
    props[GString("Scale")].Format(128, "%f;%f;%f", s.x, s.y, s.z);
    props[GString("Rotation")].Format(192, "%f;%f;%f;%f", q.x, q.y, q.z, q.w);
    CEntity* e = CreateEntity("StaticMesh", props);
    // When no entity could be created, the level is left unchanged.
    if (!e)
        return;
    level->AddEntity(e);
}

// Box colour by client kind, RGBA floats.
static Vec4 Mesh_BoxColour(const IRenderable* client)
{
    if (client->Type == CLIENT_TYPE_LIGHT)
        return {0.9f, 0.8f, 0.3f, 0.5f};
    return {0.4f, 0.5f, 0.6f, 0.5f};
}

void SMenu_Mesh::Render3D()
{
    Ray ray;
    Cam_MouseRay(ray);
    // Refreshes level->Pick for this frame, which the highlight below reads.
    int w = level->RayPick(ray);
    Shader_UseNamedProgram("ColorOnly");
    visibleClients.Resize(0);
    // The stamp advances before the query, as it does in Editor_SelectInVolume.
    g_QueryStamp++;
    Plane frustum[6];
    Cam_BuildFrustum(frustum);
    if (level->Spatial->Root)
        level->Spatial->Root->QueryPlanes(visibleClients, frustum, 6);
    // The nearest hit is highlighted only while the left button is down with the select tool.
    IRenderable* picked = w && tool == MeshTool_Select && g_MouseLeft ? Editor_NearestPicked(level->Pick) : nullptr;
    for (u32 i = 0; i < visibleClients.Size(); i++)
    {
        IRenderable* c = visibleClients[i];
        Vec4 colour = Mesh_BoxColour(c);
        // Selected clients are drawn even with drawBoxes off. For a client that is not a light the
        // sum is {0.9, 0.7, 0.6, 1}, so its box turns opaque.
        if (Editor_IsSelected(level->Selection, c))
            colour = colour + Vec4{0.5f, 0.2f, 0.0f, 0.5f};
        else if (!drawBoxes)
            continue;
        if (picked == c)
            colour = colour + Vec4{0.0f, 0.2f, 0.5f, 0.0f};
        Draw_BoxLines(c->Box, Vec4_ToRGBA8(colour));
    }
}
