/*
 * The transform menu. In the Brush role (nothing selected) its panel rows edit
 * the meshes menu's three randomised transform sets in place. In the Select
 * role it works on a copy of the selection: the selected clients follow a
 * gizmo (an oriented box with a pivot, a rotation and half extents) whose faces
 * the left button drags to move, rotate or scale them. Every update writes the
 * clients' transforms and refiles them in the level's spatial index.
 *
 * The gizmo's drags read their input from an SGizmoInput, so they run without
 * a display; Update fills it from the mouse and keys.
 */
#pragma once
#include "core/GMath.h"
#include "core/GTemplate.h"
#include "editor/EditorMenu.h"

struct IRenderable;
class CEntity;
struct SSpatialGrid;

// A randomised transform value: base + extent x u per component, u in [-1, 1].
struct STransformSet
{
    Vec3 base;    // the value without randomness
    Vec3 extent;  // the largest random change of each component
};

// A selected client's transform relative to the gizmo, captured at initialisation.
struct STransformItem
{
    Quat rotation;  // the client's rotation
    Vec3 offset;    // offset from the pivot over the gizmo scale
    Vec3 scale;     // the client's scale over the gizmo scale
};

// What one update of the gizmo sees.
struct SGizmoInput
{
    Ray ray;       // the mouse ray
    int pressed;   // the left button went down in this step
    int held;      // the left button is down now and was before
    int released;  // the left button went up in this step
    int shift;     // Left Shift down
    int ctrl;      // Left Ctrl down
    int alt;       // Left Alt down
};

enum ETransformMode
{
    Transform_Move = 0,
    Transform_Rotate = 1,
    Transform_Scale = 2,
};

// The rotation whose Quat_ToEuler angles (radians) are angles: the inverse the
// rotation rows need (Quat_FromEuler turns its x angle about Z).
Quat Gizmo_FromAngles(const Vec3& angles);

#define GIZMO_MIN_DIVISOR 0.0001f  // smaller divisors keep the component at its start value

struct SMenu_Transform : SMenu
{
    STransformSet* scaleSet;           // edited by the scale rows
    STransformSet* rotationSet;        // edited by the rotation rows, degrees
    STransformSet* moveSet;            // edited by the move rows
    int uniformScale;                  // 1: one scale row for all three axes
    float snapDivider;                 // rows snap to 1/n units when above 0; whole
    int mode;                          // ETransformMode
    GArray<IRenderable*> selection;    // copy of the level's selection (Select role)
    Quat gizmoRotation;                // the gizmo's orientation
    Vec3 pivot;                        // the gizmo's centre
    Vec3 rotationDegrees;              // gizmoRotation as angles, for the rotation rows
    Vec3 scale;                        // the gizmo's half extents along its axes
    GArray<STransformItem> items;      // one per selected client
    int dragFace;                      // face being dragged, -1 when none
    int dragFlags;                     // bit 0 Left Shift, bit 1 Left Ctrl at the press
    Plane dragPlane;                   // the plane the mouse ray is cut with
    Plane pressPlanes[6];              // the gizmo's planes at the press
    Vec3 pressPoint;                   // the mouse ray's hit on the drag plane at the press
    Vec3 dragAxis;                     // axis of an axis-locked drag
    Vec3 startPivot;                   // pivot at the press
    Vec3 startScale;                   // scale at the press
    Quat startRotation;                // gizmo rotation at the press
    Vec3 initPivot;                    // pivot and scale as InitFromSelection set them, for Reset
    Vec3 initScale;

    SMenu_Transform(CLevel* level, STransformSet* scaleSet, STransformSet* rotationSet, STransformSet* moveSet);
    ~SMenu_Transform() override;

    u32 GetOptionCount() override;
    GString& GetOptionName(GString& out, int i) override;
    void OnOption(int i) override;
    void Update(float dt) override;
    void Render3D() override;

    // Select role: points the sets at the gizmo and captures the items of selection.
    void InitFromSelection();
    // The gizmo's six face planes, outward normals: +X, -X, +Y, -Y, +Z, -Z.
    void BuildPlanes(Plane out[6]) const;
    // The nearest face the ray enters, or -1.
    int PickGizmoFace(const Plane planes[6], const Ray& ray) const;
    // One update of the drags for the current mode.
    void StepGizmo(const SGizmoInput& in);
    void DragMove(const SGizmoInput& in, int face, const Plane planes[6]);
    void DragRotate(const SGizmoInput& in, int face, const Plane planes[6]);
    void DragScale(const SGizmoInput& in, int face, const Plane planes[6]);
    // Writes each selected client's transform from the gizmo; a changed client is
    // refiled in index, and the entity of entities that owns it follows it.
    void ApplyToSelection(SSpatialGrid& index, const GArray<CEntity*>* entities = nullptr);
    // Mode change: a drag under way ends first.
    void SetMode(int newMode);
    // What the rows edit: the sets' bases, or in the Select role the gizmo's scale, angles and pivot.
    Vec3& RowScale();
    Vec3& RowRotation();
    Vec3& RowMove();
    // Snaps the row values that differ from before (bases, then extents) to 1/snapDivider.
    void SnapChanged(const Vec3 before[3], const Vec3 beforeExtent[3]);
};
