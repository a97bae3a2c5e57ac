/*
 * Edits either three shared randomised sets or, with clients selected, an oriented box gizmo that
 * those clients follow. RowScale, RowRotation and RowMove choose between the two by whether the
 * selection is empty, so one set of row code serves both. Each update copies the old values, draws
 * the rows, steps the gizmo, snaps what changed and writes the clients last, so typed and dragged
 * values go through the same snapping.
 */
#include "editor/TransformMenu.h"
#include "core/Events.h"
#include "editor/EditorPanel.h"
#include "render/Camera.h"
#include "render/Draw2D.h"
#include "render/GameShader.h"
#include "world/GameLevel.h"

#include <GL/glew.h>
#include <cfloat>
#include <cmath>

SMenu_Transform::SMenu_Transform(CLevel* level, STransformSet* scaleSet, STransformSet* rotationSet,
                                 STransformSet* moveSet)
    : SMenu(level), scaleSet(scaleSet), rotationSet(rotationSet), moveSet(moveSet), uniformScale(0),
      snapDivider(0.0f), mode(Transform_Move), gizmoRotation{0, 0, 0, 1}, pivot{0, 0, 0}, rotationDegrees{0, 0, 0},
      scale{1, 1, 1}, dragFace(-1), dragFlags(0), dragPlane{{0, 0, 1}, 0}, pressPoint{0, 0, 0}, dragAxis{0, 0, 0},
      startPivot{0, 0, 0}, startScale{1, 1, 1}, startRotation{0, 0, 0, 1}, initPivot{0, 0, 0}, initScale{1, 1, 1}
{
    for (Plane& p : pressPlanes)
        p = dragPlane;
}

SMenu_Transform::~SMenu_Transform()
{
    selection.Free();
    items.Free();
}

u32 SMenu_Transform::GetOptionCount()
{
    // Options count from 1. Without a selection there is no gizmo to drag, so the three modes, 3
    // to 5, are left out.
    return selection.Size() ? 5 : 2;
}

GString& SMenu_Transform::GetOptionName(GString& out, int i)
{
    switch (i)
    {
    case 1: out = "Reset"; break;
    case 2: out = uniformScale ? "UForm Scale: ON" : "UForm Scale: OFF"; break;
    case 3: out = mode == Transform_Move ? "> Move" : "Move"; break;
    case 4: out = mode == Transform_Rotate ? "> Rotate" : "Rotate"; break;
    case 5: out = mode == Transform_Scale ? "> Scale" : "Scale"; break;
    default: out = EDITOR_OP_UNDEFINED; break;
    }
    return out;
}

static float Transform_Mean(const Vec3& v)
{
    return (v.x + v.y + v.z) / 3.0f;
}

void SMenu_Transform::OnOption(int i)
{
    switch (i)
    {
    case 1:
        if (selection.Size())
        {
            // With a selection: back to the transforms the menu opened with.
            gizmoRotation = {0, 0, 0, 1};
            pivot = initPivot;
            scale = initScale;
            break;
        }
        *scaleSet = {{1, 1, 1}, {0, 0, 0}};
        *rotationSet = {{0, 0, 0}, {0, 0, 0}};
        *moveSet = {{0, 0, 0}, {0, 0, 0}};
        break;
    case 2:
        // With two or more clients Update shows the uniform row whatever the flag says, so the
        // switch is ignored.
        if (selection.Size() >= 2)
            break;
        uniformScale = !uniformScale;
        if (uniformScale)
        {
            // The mean becomes the common value: a scale of (1, 2, 6) turns into (3, 3, 3).
            // Without a selection the extents are levelled the same way.
            float m = Transform_Mean(RowScale());
            RowScale() = {m, m, m};
            if (!selection.Size())
            {
                m = Transform_Mean(scaleSet->extent);
                scaleSet->extent = {m, m, m};
            }
        }
        break;
    case 3: SetMode(Transform_Move); break;
    case 4: SetMode(Transform_Rotate); break;
    case 5: SetMode(Transform_Scale); break;
    default: break;
    }
}

void SMenu_Transform::SetMode(int newMode)
{
    // A drag started in one mode holds that mode's start values only.
    if (newMode != mode)
        dragFace = -1;
    mode = newMode;
}

Vec3& SMenu_Transform::RowScale()
{
    return selection.Size() ? scale : scaleSet->base;
}

Vec3& SMenu_Transform::RowRotation()
{
    return selection.Size() ? rotationDegrees : rotationSet->base;
}

Vec3& SMenu_Transform::RowMove()
{
    return selection.Size() ? pivot : moveSet->base;
}

static bool Transform_Differs(const Vec3& a, const Vec3& b)
{
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

static void Transform_Rows(CLevel* level, int firstId, const char* const labels[3], float* const values[3])
{
    for (int k = 0; k < 3; k++)
        EditorPanel_FloatRow(level, firstId + k, labels[k], values[k], -FLT_MAX, FLT_MAX);
}

// One row editing x that y and z then follow.
static void Transform_UniformRow(CLevel* level, int id, const char* label, Vec3& v)
{
    EditorPanel_FloatRow(level, id, label, &v.x, -FLT_MAX, FLT_MAX);
    v.y = v.z = v.x;
}

void SMenu_Transform::Update(float dt)
{
    const bool none = selection.Size() == 0;
    const int firstRow = level->PanelRow;
    // Copies, not references: the rows below write in place, and SnapChanged needs the values from
    // before any edit.
    Vec3 before[3] = {RowScale(), RowRotation(), RowMove()};
    Vec3 beforeExtent[3] = {scaleSet->extent, rotationSet->extent, moveSet->extent};

    Vec3& s = RowScale();
    // Per-axis rows need the switch off and at most one client. The uniform row sets y and z to x
    // in every update, even when nobody touches it.
    if (!uniformScale && selection.Size() <= 1)
    {
        static const char* const base[3] = {"SCALE-BASE-X", "SCALE-BASE-Y", "SCALE-BASE-Z"};
        static const char* const ext[3] = {"SCALE-EXT-X", "SCALE-EXT-Y", "SCALE-EXT-Z"};
        float* const b[3] = {&s.x, &s.y, &s.z};
        Transform_Rows(level, 1234, base, b);
        if (none)
        {
            Vec3& e = scaleSet->extent;
            float* const x[3] = {&e.x, &e.y, &e.z};
            Transform_Rows(level, 1239, ext, x);
        }
    }
    else
    {
        Transform_UniformRow(level, 1226, "SCALE-BASE", s);
        if (none)
            Transform_UniformRow(level, 1227, "SCALE-EXT", scaleSet->extent);
    }

    // The rows show the quaternion's current angles; 57.295776 is 180 / pi. Comparing with
    // shownDegrees later keeps an untouched row from sending the quaternion through angles and
    // back in each update.
    rotationDegrees = Quat_ToEuler(gizmoRotation) * 57.295776f;
    const Vec3 shownDegrees = rotationDegrees;
    {
        static const char* const base[3] = {"ROTATE-BASE-P", "ROTATE-BASE-Y", "ROTATE-BASE-R"};
        static const char* const ext[3] = {"ROTATE-EXT-P", "ROTATE-EXT-Y", "ROTATE-EXT-R"};
        Vec3& r = RowRotation();
        // The P row edits y and the Y row edits x, because the x angle is the turn about Z.
        float* const b[3] = {&r.y, &r.x, &r.z};
        Transform_Rows(level, 1246, base, b);
        if (none)
        {
            Vec3& e = rotationSet->extent;
            float* const x[3] = {&e.y, &e.x, &e.z};
            Transform_Rows(level, 1251, ext, x);
        }
    }
    // A rotation row dragged in the Select role turns the gizmo.
    if (!none && Transform_Differs(rotationDegrees, shownDegrees))
        gizmoRotation = Gizmo_FromAngles(rotationDegrees * 0.017453294f);
    {
        static const char* const base[3] = {"MOVE-BASE-X", "MOVE-BASE-Y", "MOVE-BASE-Z"};
        static const char* const ext[3] = {"MOVE-EXT-X", "MOVE-EXT-Y", "MOVE-EXT-Z"};
        Vec3& m = RowMove();
        float* const b[3] = {&m.x, &m.y, &m.z};
        Transform_Rows(level, 1256, base, b);
        if (none)
        {
            Vec3& e = moveSet->extent;
            float* const x[3] = {&e.x, &e.y, &e.z};
            Transform_Rows(level, 1261, ext, x);
        }
    }

    EditorPanel_FloatRow(level, 1272, "Snap divider", &snapDivider, 0.0f, 100.0f);
    // Only whole dividers are kept: 2.6 becomes 3, and 0.4 becomes 0, which switches snapping off.
    snapDivider = nearbyintf(snapDivider);
    // A click on the panel never grabs the gizmo behind it.
    const int outside = EditorPanel_MouseOutside(level, level->PanelRow - firstRow);

    if (!none)
    {
        SGizmoInput in;
        Cam_MouseRay(in.ray);
        // Only the press asks for the mouse to be outside the panel. Held and released do not, so
        // a drag under way goes on when the mouse crosses the rows.
        in.pressed = g_MouseLeft && !g_PrevMouseLeft && outside;
        in.held = g_MouseLeft && g_PrevMouseLeft;
        in.released = !g_MouseLeft && g_PrevMouseLeft;
        in.shift = g_Keys[SDLK_LSHIFT];
        in.ctrl = g_Keys[SDLK_LCTRL];
        in.alt = g_Keys[SDLK_LALT];
        StepGizmo(in);
    }
    // StepGizmo may have turned the gizmo, so the angles are read again before snapping. The
    // quaternion is rebuilt below only if snapping changed them.
    rotationDegrees = Quat_ToEuler(gizmoRotation) * 57.295776f;

    const Vec3 dragDegrees = rotationDegrees;
    SnapChanged(before, beforeExtent);
    if (!none && Transform_Differs(rotationDegrees, dragDegrees))
        gizmoRotation = Gizmo_FromAngles(rotationDegrees * 0.017453294f);
    ApplyToSelection(*level->Spatial, &level->UpdateList);
}

// v, when it differs from was, on the grid of 1/divider (halves to even).
static void Transform_Snap(float& v, float was, float divider)
{
    // With a divider of 4, 1.3 becomes 5.2, then 5, then 1.25; 1.125 gives 4.5, which goes to the
    // even 4 and ends as 1.0.
    if (v != was)
        v = nearbyintf(v * divider) / divider;
}

static void Transform_SnapVec(Vec3& v, const Vec3& was, float divider)
{
    Transform_Snap(v.x, was.x, divider);
    Transform_Snap(v.y, was.y, divider);
    Transform_Snap(v.z, was.z, divider);
}

void SMenu_Transform::SnapChanged(const Vec3 before[3], const Vec3 beforeExtent[3])
{
    // Zero means no snapping, and returning here also keeps it from being used as a divisor.
    if (snapDivider <= 0.0f)
        return;
    const bool none = selection.Size() == 0;
    const float s = snapDivider;
    Transform_SnapVec(RowScale(), before[0], s);
    if (none)
        Transform_SnapVec(scaleSet->extent, beforeExtent[0], s);
    Transform_SnapVec(RowRotation(), before[1], s);
    if (none)
        Transform_SnapVec(rotationSet->extent, beforeExtent[1], s);
    Transform_SnapVec(RowMove(), before[2], s);
    if (none)
        Transform_SnapVec(moveSet->extent, beforeExtent[2], s);
}

void SMenu_Transform::Render3D()
{
    if (!selection.Size())
        return;
    Shader_UseNamedProgram("ColorOnly");
    // scale holds half extents: pivot (10, 0, 0) with scale (1, 2, 3) gives a box from (9, -2, -3)
    // to (11, 2, 3), which is then drawn turned by gizmoRotation.
    AABB box{pivot - scale, pivot + scale};
    Draw_OrientedBoxLines(box, gizmoRotation, Vec4_ToRGBA8({0.3f, 0.5f, 0.7f, 0.5f}));
    // If the depth test is off on entry, the first pass shows every edge; this one recolours just
    // the edges that nothing hides, so hidden ones keep the first colour.
    glEnable(GL_DEPTH_TEST);
    Draw_OrientedBoxLines(box, gizmoRotation, Vec4_ToRGBA8({0.7f, 0.5f, 0.3f, 1.0f}));
    glDisable(GL_DEPTH_TEST);
}
