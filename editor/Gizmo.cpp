/*
 * The transform gizmo: its face planes, the face pick, the move, rotate and
 * scale drags and the write-back to the selected clients. No GL and no input
 * reads: everything comes in through SGizmoInput.
 */
#include "editor/Selection.h"
#include "editor/TransformMenu.h"
#include "render/GameRender.h"

#include <cmath>

// Component by component: {2, 3, 4} and {5, 6, 7} give {10, 18, 28}. ApplyToSelection uses it to
// put the gizmo's scale back into an item's offset and scale.
static Vec3 Gizmo_Mul(const Vec3& a, const Vec3& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

// Returns a reference, so DragScale can assign to one axis by index. A k other than 0 or 1 selects
// z, so callers keep k within 0..2.
static float& Gizmo_Axis(Vec3& v, int k)
{
    return k == 0 ? v.x : k == 1 ? v.y : v.z;
}

// a / b, or fallback when b is below the smallest divisor in size.
static float Gizmo_SafeRatio(float a, float b, float fallback)
{
    // The test is on the divisor's magnitude, so a negative divisor of usable size still divides
    // and keeps its sign.
    return fabsf(b) < GIZMO_MIN_DIVISOR ? fallback : a / b;
}

static Vec3 Gizmo_Hit(const Ray& ray, float t)
{
    return ray.origin + ray.dir * t;
}

Quat Gizmo_FromAngles(const Vec3& angles)
{
    Quat qx = Quat_FromAxisAngle({1, 0, 0}, angles.x);
    Quat qy = Quat_FromAxisAngle({0, 1, 0}, angles.y);
    Quat qz = Quat_FromAxisAngle({0, 0, 1}, angles.z);
    // Hamilton qz qy qx: x first, then y, then z.
    return Quat_Multiply(qx, Quat_Multiply(qy, qz));
}

// Centres the gizmo on the union of the selected boxes and stores each client relative to it, so
// ApplyToSelection can rebuild every transform from pivot, rotation and scale alone. The selection
// must be assigned before this call. An empty one leaves items empty and the pivot and scale as
// they were.
void SMenu_Transform::InitFromSelection()
{
    dragFace = -1;
    items.Resize(0);
    if (!selection.Size())
        return;
    AABB u = selection[0]->Box;
    for (u32 i = 1; i < selection.Size(); i++)
    {
        AABB_AddPoint(u, selection[i]->Box.min);
        AABB_AddPoint(u, selection[i]->Box.max);
    }
    pivot = (u.min + u.max) * 0.5f;
    gizmoRotation = {0, 0, 0, 1};
    Vec3 half = u.max - pivot;
    // One mean half extent serves all three axes: a union with half extents 2, 4 and 6 gets scale
    // 4. A client 8 units from the pivot is then stored at offset 2, and a gizmo scaled to 5 puts
    // it 10 units away.
    float m = (half.x + half.y + half.z) / 3.0f;
    // A selection without size gets a unit gizmo: the items keep the clients' own offsets and scales.
    if (m < GIZMO_MIN_DIVISOR)
        m = 1.0f;
    scale = {m, m, m};
    initPivot = pivot;
    initScale = scale;
    for (u32 i = 0; i < selection.Size(); i++)
    {
        IRenderable* c = selection[i];
        STransformItem item;
        // Stored as it is, because the gizmo starts at the identity rotation.
        item.rotation = c->GetRotation();
        Vec3 offset = c->GetPosition() - pivot;
        Vec3 s = c->GetScale();
        item.offset = {offset.x / scale.x, offset.y / scale.y, offset.z / scale.z};
        item.scale = {s.x / scale.x, s.y / scale.y, s.z / scale.z};
        items.Insert(items.Size(), item);
    }
}

// Faces come in pairs: 2k looks along +axis k and 2k + 1 along -axis k, with n pointing outward
// and n·p = d on the face. The drags rely on this numbering when they use face / 2 as the axis and
// (face + 2) % 6 as a neighbouring face.
void SMenu_Transform::BuildPlanes(Plane out[6]) const
{
    Mat4 m = Mat4_FromQuat(gizmoRotation);
    Vec3 axes[3] = {Mat4_TransformDirection(m, {scale.x, 0, 0}), Mat4_TransformDirection(m, {0, scale.y, 0}),
                    Mat4_TransformDirection(m, {0, 0, scale.z})};
    Vec3 units[3] = {Mat4_TransformDirection(m, {1, 0, 0}), Mat4_TransformDirection(m, {0, 1, 0}),
                     Mat4_TransformDirection(m, {0, 0, 1})};
    for (int k = 0; k < 3; k++)
    {
        // The unit axes come from the rotation alone, so a zero or negative scale keeps them.
        const Vec3& u = units[k];
        // With no rotation, pivot x 10 and scale x 3, face 0 is {+x, 13} and face 1 is {-x, -7},
        // which bound x to 7..13.
        out[2 * k] = {u, Vec3_Dot(u, pivot + axes[k])};
        out[2 * k + 1] = {-u, -Vec3_Dot(u, pivot - axes[k])};
    }
}

// Intersects the ray with the six planes and keeps the nearest hit that lies within all of them;
// -1 means the ray misses. A ray that starts inside the box gets a negative t for the faces it is
// tested against, so it picks nothing.
int SMenu_Transform::PickGizmoFace(const Plane planes[6], const Ray& ray) const
{
    int best = -1;
    float bestT = 0.0f;
    for (int i = 0; i < 6; i++)
    {
        // Positive only when the ray runs against the outward normal, so back faces and planes
        // nearly parallel to the ray are skipped before the division.
        float denom = -Vec3_Dot(planes[i].n, ray.dir);
        if (denom < 0.0001f)
            continue;
        float t = (Vec3_Dot(planes[i].n, ray.origin) - planes[i].d) / denom;
        if (t < 0.0f)
            continue;
        Vec3 h = Gizmo_Hit(ray, t);
        bool inside = true;
        // The hit is also tested against its own plane, where rounding may leave it slightly
        // outside; the tolerance absorbs that.
        for (int j = 0; j < 6 && inside; j++)
            inside = Vec3_Dot(planes[j].n, h) - planes[j].d <= 0.0001f;
        if (inside && (best < 0 || t < bestT))
        {
            best = i;
            bestT = t;
        }
    }
    return best;
}

// A drag begins on a press over a face and lasts until release. Its first step only records the
// start state; later steps compute the result afresh from that record, so errors do not build up
// over the drag. Once dragging, f may be -1 or another face, because the drag functions then go by
// dragFace and dragPlane.
void SMenu_Transform::StepGizmo(const SGizmoInput& in)
{
    Plane planes[6];
    BuildPlanes(planes);
    int f = PickGizmoFace(planes, in.ray);
    // Release is handled before any drag, so the last result stays and the pointer's position in
    // this step has no effect.
    if (in.released)
    {
        dragFace = -1;
        return;
    }
    if (dragFace < 0 && !(f >= 0 && in.pressed))
        return;
    if (dragFace >= 0 && !in.held)
        return;
    if (mode == Transform_Move)
        DragMove(in, f, planes);
    else if (mode == Transform_Rotate)
        DragRotate(in, f, planes);
    else if (mode == Transform_Scale)
        DragScale(in, f, planes);
}

// Slides the pivot within the grabbed face's plane, or with Shift along that face's normal only.
// Shift is read at the start and kept in dragFlags, so changing it later does not alter a running
// drag.
void SMenu_Transform::DragMove(const SGizmoInput& in, int face, const Plane planes[6])
{
    float t;
    if (dragFace < 0)
    {
        int axisMode = in.shift ? 1 : 0;
        // A face's own plane holds no movement along its normal, so the axis drag uses a neighbour
        // that contains it: grabbing face 0 (+x) drags on face 2 (+y).
        const Plane& plane = axisMode ? planes[(face + 2) % 6] : planes[face];
        if (!Ray_Plane(plane, in.ray, 0, axisMode, &t))
            return;
        dragFace = face;
        dragFlags = axisMode;
        startPivot = pivot;
        dragPlane = plane;
        dragAxis = planes[face].n;
        pressPoint = Gizmo_Hit(in.ray, t);
        return;
    }
    if (!Ray_Plane(dragPlane, in.ray, 0, 1, &t))
        return;
    Vec3 delta = Gizmo_Hit(in.ray, t) - pressPoint;
    // With dragAxis +x, a delta of {3, 5, 0} moves the pivot by 3 in x under Shift and by the
    // whole delta otherwise.
    pivot = (dragFlags & 1) ? startPivot + dragAxis * Vec3_Dot(dragAxis, delta) : startPivot + delta;
}

// The pivot projected onto the drag plane.
static Vec3 Gizmo_PivotOnPlane(const Vec3& pivot, const Plane& plane)
{
    return pivot + plane.n * (plane.d - Vec3_Dot(plane.n, pivot));
}

// Turns the gizmo about the grabbed face's normal by the angle between the pressed point and the
// pointer, both seen from the pivot projected onto that plane.
void SMenu_Transform::DragRotate(const SGizmoInput& in, int face, const Plane planes[6])
{
    float t;
    if (dragFace < 0)
    {
        if (!Ray_Plane(planes[face], in.ray, 0, 0, &t))
            return;
        dragFace = face;
        dragPlane = planes[face];
        startRotation = gizmoRotation;
        pressPoint = Gizmo_Hit(in.ray, t);
        return;
    }
    if (!Ray_Plane(dragPlane, in.ray, 0, 1, &t))
        return;
    GArray<Vec3> points;
    points.Insert(0, Gizmo_PivotOnPlane(pivot, dragPlane));
    points.Insert(1, pressPoint);
    points.Insert(2, Gizmo_Hit(in.ray, t));
    GArray<Vec2> flat;
    // The order of the points matters: 0 is the centre, 1 the press and 2 the pointer. Flattened
    // to 2D, the angle reduces to two atan2 calls.
    Poly_ProjectTo2D(flat, points, Mat4_RotateZToDir(dragPlane.n));
    Vec2 u = flat[1] - flat[0];
    Vec2 w = flat[2] - flat[0];
    // At the centre the angle has no direction: the rotation stays at its start.
    if (sqrtf(u.x * u.x + u.y * u.y) < GIZMO_MIN_DIVISOR || sqrtf(w.x * w.x + w.y * w.y) < GIZMO_MIN_DIVISOR)
    {
        gizmoRotation = startRotation;
        return;
    }
    // The difference may pass half a turn without harm: from 170 to -170 degrees it gives -340,
    // which is the same rotation as 20.
    float angle = atan2f(w.y, w.x) - atan2f(u.y, u.x);
    // Mat4_FromQuat turns by the conjugate: the negated angle turns the grabbed point to the pointer.
    gizmoRotation = Quat_Multiply(Quat_FromAxisAngle(dragPlane.n, -angle), startRotation);
}

// The uniform regime scales all axes by one ratio and leaves the pivot alone. Otherwise Shift
// scales the axis along the grabbed face's normal, and no Shift scales the two axes within the
// face. Ctrl keeps the pivot fixed; without it the side opposite the press stays in place.
void SMenu_Transform::DragScale(const SGizmoInput& in, int face, const Plane planes[6])
{
    const bool uniform = uniformScale || selection.Size() >= 2 || in.alt;
    float t;
    if (dragFace < 0)
    {
        bool is = Ray_Plane(planes[face], in.ray, 0, 0, &t);
        if (uniform)
            G_ASSERT(is);
        else if (!is)
            return;
        // Every field of both regimes is set: the regime may change during the drag.
        dragFace = face;
        dragPlane = planes[face];
        dragFlags = (in.shift ? 1 : 0) | (in.ctrl ? 2 : 0);
        startScale = scale;
        startPivot = pivot;
        dragAxis = planes[face].n;
        for (int i = 0; i < 6; i++)
            pressPlanes[i] = planes[i];
        pressPoint = Gizmo_Hit(in.ray, t);
        return;
    }
    bool hit = Ray_Plane(dragPlane, in.ray, 0, 1, &t);
    Vec3 p = hit ? Gizmo_Hit(in.ray, t) : pressPoint;
    Vec3 q = Gizmo_PivotOnPlane(pivot, dragPlane);
    // Distances are measured from the pivot's projection on the drag plane, so a pointer twice as
    // far from it as the press gives ratio 2.
    float pressDist = (pressPoint - q).Length();
    if (uniform)
    {
        if (hit)
        {
            float r = Gizmo_SafeRatio((p - q).Length(), pressDist, 1.0f);
            scale = startScale * r;
        }
        return;
    }
    // Side of the press along each axis: -1, 0 or 1.
    float side[3];
    for (int k = 0; k < 3; k++)
    {
        const Plane& a = pressPlanes[2 * k];
        const Plane& b = pressPlanes[2 * k + 1];
        // (a.d - b.d) / 2 is the box centre along this axis: planes at 13 and -7 give 10, so a
        // press at 12 is on the positive side.
        float e = Vec3_Dot(a.n, pressPoint) - (a.d - b.d) * 0.5f;
        side[k] = e < -0.00001f ? -1.0f : e <= 0.00001f ? 0.0f : 1.0f;
    }
    const bool shift = dragFlags & 1;
    const bool ctrl = dragFlags & 2;
    if (hit && shift)
    {
        int a = dragFace / 2;
        float r = Gizmo_SafeRatio((p - q).Length(), pressDist, 1.0f);
        // Half the growth goes into the scale, and the pivot shift below supplies the other half.
        // From half extent 4 at ratio 2, the scale becomes 6 and the pivot moves by 2, so the
        // grabbed side goes from 4 to 8 and the opposite one stays at -4.
        if (!ctrl)
            r = 0.5f * r + 0.5f;
        Gizmo_Axis(scale, a) = Gizmo_Axis(startScale, a) * r;
    }
    else if (hit)
    {
        // For face 0 these are faces 2 and 4, the y and z axes. The current planes serve here
        // because their normals depend on the rotation alone and not on the scale being changed.
        const int faces[2] = {(dragFace + 2) % 6, (dragFace + 4) % 6};
        for (int i : faces)
        {
            const Vec3& n = planes[i].n;
            float from = Vec3_Dot(n, startPivot);
            float r = Gizmo_SafeRatio(Vec3_Dot(n, p) - from, Vec3_Dot(n, pressPoint) - from, 1.0f);
            Gizmo_Axis(scale, i / 2) = Gizmo_Axis(startScale, i / 2) * r;
        }
    }
    if (!ctrl)
    {
        // The growth per axis, signed by the grabbed side, in the gizmo's frame, then turned.
        Vec3 grow = scale - startScale;
        Vec3 local = {grow.x * side[0], grow.y * side[1], grow.z * side[2]};
        pivot = startPivot + Quat_RotateVector(gizmoRotation, local);
    }
}

// Writes the gizmo's state to the clients by index, so items must still match the selection's
// order. Every transform is computed from the stored item and not from the client's present one,
// which makes repeated calls harmless.
void SMenu_Transform::ApplyToSelection(SSpatialGrid& index, const GArray<CEntity*>* entities)
{
    for (u32 i = 0; i < selection.Size() && i < items.Size(); i++)
    {
        IRenderable* c = selection[i];
        const STransformItem& item = items[i];
        Vec3 p = pivot + Quat_RotateVector(gizmoRotation, Gizmo_Mul(scale, item.offset));
        Quat r = Quat_Multiply(gizmoRotation, item.rotation);
        Vec3 s = Gizmo_Mul(scale, item.scale);
        Vec3 p0 = c->GetPosition(), s0 = c->GetScale();
        Quat r0 = c->GetRotation();
        // Clients whose transform is exactly the same are skipped, which saves taking them out of
        // the index and filing them again.
        if (p.x == p0.x && p.y == p0.y && p.z == p0.z && s.x == s0.x && s.y == s0.y && s.z == s0.z &&
            r.x == r0.x && r.y == r0.y && r.z == r0.z && r.w == r0.w)
            continue;
        c->SetPosition(p);
        c->SetRotation(r);
        c->SetScale(s);
        // Comes after the three setters, because the new index box is computed from the transform
        // they set.
        Editor_RefileClient(index, c);
        if (entities)
            Editor_EntityFollows(*entities, c);
    }
}
