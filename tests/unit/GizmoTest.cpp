// The transform gizmo's drags without a display: two boxes (one for per-axis
// scaling) at gizmo rotations of 0 and 90 degrees about Z, flat and sizeless
// selections and presses at the centre.
#include "editor/TransformMenu.h"
#include "tests/unit/EditorBoxClient.h"
#include "tests/unit/MathExpect.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct GizmoFixture : ::testing::Test
{
    SSpatialGrid grid;
    std::vector<std::unique_ptr<EditorBoxClient>> boxes;
    STransformSet sets[3] = {{{1, 1, 1}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}};
    SMenu_Transform menu{nullptr, &sets[0], &sets[1], &sets[2]};

    GizmoFixture()
    {
        float dims[3] = {40, 40, 40};
        grid.Init({{-20, -20, -20}, {20, 20, 20}}, dims);
    }
    ~GizmoFixture() override
    {
        for (auto& b : boxes)
            grid.RemoveClient(b.get());
    }
    EditorBoxClient* Add(const Vec3& at, const Vec3& half)
    {
        boxes.emplace_back(new EditorBoxClient(at, half));
        grid.AddClient(boxes.back().get());
        menu.selection.Insert(menu.selection.Size(), boxes.back().get());
        return boxes.back().get();
    }
    // Opens the menu on the boxes and turns the gizmo (and with it the boxes) by degrees about Z.
    void Open(float degrees, int mode)
    {
        menu.InitFromSelection();
        menu.mode = mode;
        menu.gizmoRotation = Quat_FromAxisAngle({0, 0, 1}, degrees * C_PI / 180.0f);
        menu.ApplyToSelection(grid);
    }
    // A point given in the gizmo's frame, about the pivot.
    Vec3 World(const Vec3& local) const { return menu.pivot + Quat_RotateVector(menu.gizmoRotation, local); }
    Vec3 Dir(const Vec3& local) const { return Quat_RotateVector(menu.gizmoRotation, local); }
    // A ray that meets the world point p coming along -n from outside.
    static Ray RayAt(const Vec3& p, const Vec3& n) { return {p + n * 10.0f, -n}; }
    // Press at p along -n, then hold at q along -n.
    void Drag(const Ray& press, const Ray& hold, int shift = 0, int ctrl = 0, int alt = 0)
    {
        menu.StepGizmo({press, 1, 0, 0, shift, ctrl, alt});
        ASSERT_GE(menu.dragFace, 0) << "the press did not start a drag";
        menu.StepGizmo({hold, 0, 1, 0, shift, ctrl, alt});
        menu.ApplyToSelection(grid);
    }
    void ExpectFinite()
    {
        for (auto& b : boxes)
        {
            const float* f[] = {&b->Position.x, &b->Scale.x, &b->Rotation.x};
            for (int k = 0; k < 3; k++)
                for (int i = 0; i < 3; i++)
                    EXPECT_TRUE(std::isfinite(f[k][i])) << "component " << i;
        }
        EXPECT_TRUE(std::isfinite(menu.pivot.x + menu.pivot.y + menu.pivot.z));
        EXPECT_TRUE(std::isfinite(menu.scale.x + menu.scale.y + menu.scale.z));
    }
    // True when a ray pick down onto p finds client.
    bool PickedAt(IRenderable* client, const Vec3& p)
    {
        SPickState pick;
        g_QueryStamp++;
        grid.RayWalk({p + Vec3{0, 0, 15}, {0, 0, -1}}, pick);
        GMapIterator<float, IRenderable*> it(pick.PickMap);
        for (it.Begin(); it.current; it.Next())
            if (it.current->value == client)
                return true;
        return false;
    }
};

class GizmoTwoBoxes : public GizmoFixture, public ::testing::WithParamInterface<float>
{
protected:
    void SetUp() override
    {
        a = Add({-2, 0, 0}, {1, 1, 1});
        b = Add({2, 0, 0}, {1, 1, 1});
    }
    EditorBoxClient* a = nullptr;
    EditorBoxClient* b = nullptr;
    const float m = 5.0f / 3.0f;  // mean half extent of the union (3, 1, 1)
};

TEST_P(GizmoTwoBoxes, OpeningWritesBackTheSameTransforms)
{
    menu.InitFromSelection();
    ExpectNear(menu.pivot, {0, 0, 0});
    ExpectNear(menu.scale, {m, m, m});
    menu.ApplyToSelection(grid);
    ExpectNear(a->Position, {-2, 0, 0});
    ExpectNear(b->Scale, {1, 1, 1});
}

TEST_P(GizmoTwoBoxes, MoveInTheFacePlaneAndAlongTheAxis)
{
    Open(GetParam(), Transform_Move);
    Vec3 a0 = a->Position, b0 = b->Position;
    Vec3 n = Dir({1, 0, 0});
    Drag(RayAt(World({m, 0.2f, 0.3f}), n), RayAt(World({m, 1.2f, 0.3f}), n));
    ExpectNear(a->Position, a0 + Dir({0, 1, 0}), 1e-4f);
    ExpectNear(b->Position, b0 + Dir({0, 1, 0}), 1e-4f);
    EXPECT_TRUE(PickedAt(a, a->Position));
    EXPECT_FALSE(PickedAt(a, a0 - Dir({0, 0.5f, 0})));

    // With Shift the drag follows only the face's axis (+X of the gizmo).
    menu.StepGizmo({RayAt(World({0, 0, 0}), n), 0, 0, 1, 0, 0, 0});
    Vec3 a1 = a->Position;
    Vec3 eye = World({m + 8, 4, 0.3f});
    Ray press{eye, Vec3_Normalized(World({m, 0.2f, 0.3f}) - eye)};
    Vec3 yAxis = Dir({0, 1, 0});
    // The Shift drag cuts the ray with the +Y face's plane; the hold meets that plane 1 along X and 0.5 along Z.
    menu.StepGizmo({press, 1, 0, 0, 1, 0, 0});
    ASSERT_EQ(menu.dragFace, 0);
    Vec3 held = menu.pressPoint + Dir({1, 0, 0.5f});
    menu.StepGizmo({RayAt(held, yAxis), 0, 1, 0, 1, 0, 0});
    menu.ApplyToSelection(grid);
    ExpectNear(a->Position, a1 + Dir({1, 0, 0}), 1e-4f);
}

TEST_P(GizmoTwoBoxes, RotateTurnsTheGrabbedPointToThePointer)
{
    Open(GetParam(), Transform_Rotate);
    Quat start = menu.gizmoRotation;
    Vec3 n = Dir({0, 0, 1});
    Drag(RayAt(World({1, 0, m}), n), RayAt(World({0, 1, m}), n));
    // A quarter turn about the gizmo's Z: its X axis now points along its old Y.
    ExpectNear(Quat_RotateVector(menu.gizmoRotation, {1, 0, 0}), Quat_RotateVector(start, {0, 1, 0}), 1e-4f);
    ExpectNear(a->Position, menu.pivot + Quat_RotateVector(start, {0, -2, 0}), 1e-4f);
    ExpectFinite();
}

TEST_P(GizmoTwoBoxes, TwoClientsScaleUniformlyAboutThePivot)
{
    Open(GetParam(), Transform_Scale);
    Vec3 a0 = a->Position;
    Vec3 n = Dir({1, 0, 0});
    // Q is the face centre: 0.5 from it at the press, 1.0 at the hold.
    Drag(RayAt(World({m, 0.5f, 0}), n), RayAt(World({m, 1.0f, 0}), n), 1, 0, 0);
    ExpectNear(menu.scale, {2 * m, 2 * m, 2 * m}, 1e-4f);
    ExpectNear(menu.pivot, {0, 0, 0}, 1e-4f);
    ExpectNear(a->Position, a0 * 2.0f, 1e-4f);
    ExpectNear(a->Scale, {2, 2, 2}, 1e-4f);
}

TEST_P(GizmoTwoBoxes, PressAtTheFaceCentreKeepsScaleAndRotation)
{
    Open(GetParam(), Transform_Scale);
    Vec3 n = Dir({1, 0, 0});
    Drag(RayAt(World({m, 0, 0}), n), RayAt(World({m, 1, 0}), n));
    ExpectNear(menu.scale, {m, m, m});
    ExpectFinite();
    menu.StepGizmo({RayAt(World({0, 0, 0}), n), 0, 0, 1, 0, 0, 0});
    menu.mode = Transform_Rotate;
    Quat q = menu.gizmoRotation;
    Vec3 z = Dir({0, 0, 1});
    Drag(RayAt(World({0, 0, m}), z), RayAt(World({1, 0, m}), z));
    ExpectNear(menu.gizmoRotation, q);
    ExpectFinite();
}

INSTANTIATE_TEST_SUITE_P(Rotations, GizmoTwoBoxes, ::testing::Values(0.0f, 90.0f));

// One box: per-axis scaling. Grabbed face, press and hold in the gizmo's frame
// (half extent 1), keys, the expected scale, and the faces that must stay.
struct SAxisScaleCase
{
    const char* name;
    int face;
    Vec3 press, hold;
    int shift, ctrl;
    Vec3 scale;
    std::vector<int> fixedFaces;
};

class GizmoAxisScale : public GizmoFixture, public ::testing::WithParamInterface<std::tuple<SAxisScaleCase, float>>
{
};

TEST_P(GizmoAxisScale, OppositeSideStaysWhereItWas)
{
    const SAxisScaleCase& c = std::get<0>(GetParam());
    Add({3, 1, 0}, {1, 1, 1});
    Open(std::get<1>(GetParam()), Transform_Scale);
    Plane before[6];
    menu.BuildPlanes(before);
    Vec3 n = before[c.face].n;
    Drag(RayAt(World(c.press), n), RayAt(World(c.hold), n), c.shift, c.ctrl);
    ExpectNear(menu.scale, c.scale, 1e-4f);
    Plane after[6];
    menu.BuildPlanes(after);
    for (int f : c.fixedFaces)
        EXPECT_NEAR(after[f].d, before[f].d, 1e-4f) << "face " << f;
    if (c.ctrl)
        ExpectNear(menu.pivot, menu.startPivot);
    ExpectNear(boxes[0]->Scale, c.scale, 1e-4f);
    ExpectFinite();
}

const SAxisScaleCase kAxisCases[] = {
    // In the +X face's plane: Y and Z grow by (1.0 - 0) / 0.5; the -Y and -Z sides and -X stay.
    {"FacePlane", 0, {1, 0.5f, 0.5f}, {1, 1.0f, 1.0f}, 0, 0, {1, 2, 2}, {1, 3, 5}},
    // Shift: along X, r = 0.5 x 3 + 0.5; the -X side stays.
    {"AlongAxis", 0, {1, 0.5f, 0}, {1, 1.5f, 0}, 1, 0, {2, 1, 1}, {1, 2, 3, 4, 5}},
    // Shift on the -Y face: the +Y side stays.
    {"AlongMinusY", 3, {0.5f, -1, 0}, {1.5f, -1, 0}, 1, 0, {1, 2, 1}, {0, 1, 2, 4, 5}},
    // Ctrl keeps the pivot: X grows by the full ratio 3 on both sides.
    {"CtrlKeepsPivot", 0, {1, 0.5f, 0}, {1, 1.5f, 0}, 1, 1, {3, 1, 1}, {2, 3, 4, 5}},
};

INSTANTIATE_TEST_SUITE_P(Cases, GizmoAxisScale,
                         ::testing::Combine(::testing::ValuesIn(kAxisCases), ::testing::Values(0.0f, 90.0f)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == 0.0f ? "_0" : "_90");
                         });

TEST_F(GizmoFixture, FlatSelectionScalesWithoutNaN)
{
    // A box without height: the press lies at the pivot's level along Z.
    Add({0, 0, 0}, {1, 1, 0});
    Open(0.0f, Transform_Scale);
    float m = 2.0f / 3.0f;
    Drag(RayAt(World({m, 0.2f, 0}), {1, 0, 0}), RayAt(World({m, 0.4f, 0}), {1, 0, 0}));
    EXPECT_NEAR(menu.scale.y, 2 * m, 1e-4f);
    EXPECT_EQ(menu.scale.z, m);
    ExpectFinite();
}

TEST_F(GizmoFixture, SizelessSelectionKeepsItsTransform)
{
    EditorBoxClient* c = Add({1, 2, 3}, {0, 0, 0});
    c->SetScale({2, 2, 2});
    grid.RemoveClient(c);
    c->Box = c->GetAABB();
    grid.AddClient(c);
    menu.InitFromSelection();
    EXPECT_EQ(menu.scale.x, 1.0f);
    menu.ApplyToSelection(grid);
    ExpectNear(c->Position, {1, 2, 3});
    ExpectNear(c->Scale, {2, 2, 2});
    ExpectFinite();
}

}  // namespace

namespace {

// '3', '4' or '5' during a held drag end it: the drag does not go on in the
// new mode from the old mode's start values.
TEST_F(GizmoFixture, AModeChangeEndsTheDragUnderWay)
{
    EditorBoxClient* box = Add({0, 0, 0}, {1, 1, 1});
    Open(0, Transform_Move);
    const Vec3 n = {1, 0, 0};
    menu.StepGizmo({RayAt(World({1, 0.2f, 0.3f}), n), 1, 0, 0, 0, 0, 0});
    ASSERT_GE(menu.dragFace, 0);
    const Vec3 pivot = menu.pivot, scale = menu.scale;
    menu.OnOption(5);
    EXPECT_EQ(menu.mode, Transform_Scale);
    EXPECT_EQ(menu.dragFace, -1);
    menu.StepGizmo({RayAt(World({1, 1.5f, 0.3f}), n), 0, 1, 0, 0, 0, 0});
    menu.ApplyToSelection(grid);
    ExpectNear(menu.scale, scale);
    ExpectNear(menu.pivot, pivot);
    ExpectNear(box->Scale, {1, 1, 1});
    // Choosing the mode it is in already leaves a drag alone.
    menu.StepGizmo({RayAt(World({1, 0.2f, 0.3f}), n), 1, 0, 0, 0, 0, 0});
    ASSERT_GE(menu.dragFace, 0);
    menu.OnOption(5);
    EXPECT_GE(menu.dragFace, 0);
}

// The rotation rows show Quat_ToEuler's angles; Gizmo_FromAngles turns them back.
TEST(GizmoAngles, FromAnglesInvertsToEuler)
{
    const Vec3 cases[] = {{0, 0, 0}, {0.3f, 0, 0}, {0, -0.5f, 0}, {0, 0, 1.1f}, {0.3f, -0.5f, 1.1f}, {-2.0f, 1.2f, 3.0f}};
    for (const Vec3& a : cases)
    {
        Vec3 back = Quat_ToEuler(Gizmo_FromAngles(a));
        ExpectNear(back, a, 1e-5f);
    }
}

}  // namespace

namespace {

// Option 2 turns uniform scale on with the mean of the three scales; with two
// or more clients selected the scaling is uniform anyway and it does nothing.
TEST_F(GizmoFixture, UniformScaleStartsFromTheMean)
{
    sets[0] = {{1, 2, 6}, {0, 3, 0}};
    menu.OnOption(2);
    EXPECT_EQ(menu.uniformScale, 1);
    ExpectNear(sets[0].base, {3, 3, 3});
    ExpectNear(sets[0].extent, {1, 1, 1});
    menu.OnOption(2);
    EXPECT_EQ(menu.uniformScale, 0);

    Add({0, 0, 0}, {1, 1, 1});
    Open(0, Transform_Scale);
    menu.scale = {1, 2, 6};
    menu.OnOption(2);
    ExpectNear(menu.scale, {3, 3, 3});
    ExpectNear(sets[0].extent, {1, 1, 1});  // the brush's extent stays as it was
    menu.OnOption(2);

    Add({4, 0, 0}, {1, 1, 1});
    Open(0, Transform_Scale);
    menu.OnOption(2);
    EXPECT_EQ(menu.uniformScale, 0);
}

}  // namespace
