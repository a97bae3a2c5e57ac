#include "render/GLFont.h"
#include "render/GUI.h"
#include "core/Events.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// One fixed step of input: the mouse position and the left button.
struct SInputStep
{
    float x, y;
    u8 left;
    int result;  // the widget's result in this step
    s32 active;  // its Active afterwards
};

// Widgets draw through g_Font; a font without an atlas draws nothing and needs no GL.
class Widgets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SFontMetrics m = {};
        m.texWidth = m.texHeight = 512;
        m.cellWidth = m.cellHeight = 32;
        m.firstChar = 32;
        g_Font = new GLFont(1.0f, m);
        g_MouseX = g_MouseY = g_PrevMouseX = g_PrevMouseY = 0.0f;
        g_MouseLeft = g_PrevMouseLeft = 0;
    }
    void TearDown() override
    {
        GUI_DestroyWidgetStates();
        delete g_Font;
        g_Font = nullptr;
    }
    // Main's per-step copy, then the step's input.
    static void Step(float x, float y, u8 left)
    {
        g_PrevMouseX = g_MouseX;
        g_PrevMouseY = g_MouseY;
        g_PrevMouseLeft = g_MouseLeft;
        g_MouseX = x;
        g_MouseY = y;
        g_MouseLeft = left;
    }
};

struct SButtonCase
{
    const char* name;
    u8 heldBefore;  // the left button was down before the first step
    std::vector<SInputStep> steps;
};

// The button's box is x 100..150, y 100..120.
const SButtonCase kButtonCases[] = {
    {"PressAndReleaseInsideFires", 0, {{110, 110, 0, 0, 0}, {110, 110, 1, 0, 1}, {112, 111, 1, 0, 1},
                                    {112, 111, 0, 1, 0}, {112, 111, 0, 0, 0}}},
    {"ReleaseOutsideCancels", 0, {{110, 110, 1, 0, 1}, {10, 10, 1, 0, 1}, {10, 10, 0, 0, 0}, {110, 110, 0, 0, 0},
                               {110, 110, 1, 0, 1}, {10, 10, 1, 0, 1}, {10, 10, 0, 0, 0}}},
    {"PressOutsideThenReleaseInside", 0, {{10, 10, 1, 0, 0}, {110, 110, 1, 0, 0}, {110, 110, 0, 0, 0}}},
    {"OffAndBackOnFiresOnce", 0, {{110, 110, 1, 0, 1}, {200, 110, 1, 0, 1}, {110, 110, 1, 0, 1},
                               {110, 110, 0, 1, 0}, {110, 110, 0, 0, 0}}},
    {"EdgesCountAsInside", 0, {{100, 100, 1, 0, 1}, {150, 120, 0, 1, 0}, {150.5f, 120, 1, 0, 0}}},
    // Down since before the widget was first seen: no press edge, so its
    // release over the widget is no click; a fresh click afterwards is.
    {"HeldFromBeforeIsNoPress", 1, {{110, 110, 1, 0, 0}, {112, 111, 1, 0, 0}, {112, 111, 0, 0, 0},
                                    {112, 111, 1, 0, 1}, {112, 111, 0, 1, 0}}},
};

void PrintTo(const SButtonCase& c, std::ostream* os)
{
    *os << c.name;
}

class WidgetButton : public Widgets, public ::testing::WithParamInterface<SButtonCase>
{
};

TEST_P(WidgetButton, StepTable)
{
    g_MouseLeft = GetParam().heldBefore;
    int n = 0;
    for (const SInputStep& s : GetParam().steps)
    {
        Step(s.x, s.y, s.left);
        EXPECT_EQ(GUI_Button(7, 100, 100, 50, 20, "Start"), s.result) << "step " << n;
        EXPECT_EQ(GUI_GetWidgetState(7).Active, s.active) << "step " << n;
        n++;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WidgetButton, ::testing::ValuesIn(kButtonCases),
                         [](const ::testing::TestParamInfo<SButtonCase>& info) { return info.param.name; });

TEST_F(Widgets, HotFollowsTheMouse)
{
    Step(149, 119, 0);
    GUI_Button(1, 100, 100, 50, 20, "a");
    EXPECT_EQ(GUI_GetWidgetState(1).Hot, 1);
    Step(151, 119, 0);
    GUI_Button(1, 100, 100, 50, 20, "a");
    EXPECT_EQ(GUI_GetWidgetState(1).Hot, 0);
}

TEST_F(Widgets, CheckboxTogglesOnClick)
{
    int value = 0;
    const u8 buttons[] = {1, 0, 1, 0};
    const int results[] = {0, 1, 0, 1};
    const int values[] = {0, 1, 1, 0};
    for (int i = 0; i < 4; i++)
    {
        Step(930, 110, buttons[i]);
        EXPECT_EQ(GUI_Checkbox(&value, 3, 924, 100, 100, 20), results[i]) << i;
        EXPECT_EQ(value, values[i]) << i;
    }
}

struct SDragStep
{
    float x;     // mouse x; y stays inside the field
    u8 left;
    float value; // the value after the step
    int result;
};

struct SDragCase
{
    const char* name;
    float start, min, max;
    std::vector<SDragStep> steps;
};

// The field's box is x 100..200, y 100..120.
const SDragCase kDragCases[] = {
    // 10 px in a step is 10 steps, 20 px is 40; a fresh field steps by 1.
    {"SquareOfSpeed", 0, -1000, 1000, {{110, 1, 0, 0}, {120, 1, 10, 0}, {140, 1, 50, 0}, {130, 1, 40, 0},
                                       {130, 0, 40, 1}}},
    // A drag ending at 250 makes the next one step by 25.
    {"StepIsTenthOfLastValue", 0, -1000, 1000, {{110, 1, 0, 0}, {160, 1, 250, 0}, {160, 0, 250, 1},
                                                {160, 1, 250, 0}, {170, 1, 500, 0}, {170, 0, 500, 1}}},
    {"ClampsToMax", 0, -1000, 300, {{110, 1, 0, 0}, {160, 1, 250, 0}, {199, 1, 300, 0}, {199, 0, 300, 1}}},
    {"ClampsToMin", 0, -100, 1000, {{190, 1, 0, 0}, {140, 1, -100, 0}, {140, 0, -100, 1}}},
    {"MinAboveMaxGivesMin", 7, 10, 5, {{110, 1, 7, 0}, {111, 1, 10, 0}, {111, 0, 10, 1}}},
    // Not pressed on the field: moving changes nothing.
    {"IdleDoesNotDrag", 3, -1000, 1000, {{110, 0, 3, 0}, {150, 0, 3, 0}}},
};

void PrintTo(const SDragCase& c, std::ostream* os)
{
    *os << c.name;
}

class WidgetDrag : public Widgets, public ::testing::WithParamInterface<SDragCase>
{
};

TEST_P(WidgetDrag, StepTable)
{
    const SDragCase& c = GetParam();
    float value = c.start;
    Step(c.steps[0].x, 110, 0);
    int n = 0;
    for (const SDragStep& s : c.steps)
    {
        Step(s.x, 110, s.left);
        EXPECT_EQ(GUI_DragFloat(&value, 5, 100, 100, 100, 20, c.min, c.max), s.result) << "step " << n;
        EXPECT_FLOAT_EQ(value, s.value) << "step " << n;
        n++;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WidgetDrag, ::testing::ValuesIn(kDragCases),
                         [](const ::testing::TestParamInfo<SDragCase>& info) { return info.param.name; });

TEST_F(Widgets, DragReleasedAwayKeepsTheStep)
{
    // Drag to 250, release below the field (cancelled: the step stays 1), drag again.
    const SInputStep steps[] = {{110, 110, 1, 0, 1}, {160, 110, 1, 0, 1}, {160, 300, 1, 0, 1},
                                {160, 300, 0, 0, 0}, {160, 110, 1, 0, 1}, {170, 110, 1, 0, 1}};
    const float values[] = {0, 250, 250, 250, 250, 260};
    float value = 0;
    Step(110, 110, 0);
    for (int i = 0; i < 6; i++)
    {
        Step(steps[i].x, steps[i].y, steps[i].left);
        EXPECT_EQ(GUI_DragFloat(&value, 9, 100, 100, 100, 20, -1e6f, 1e6f), steps[i].result) << i;
        EXPECT_EQ(GUI_GetWidgetState(9).Active, steps[i].active) << i;
        EXPECT_FLOAT_EQ(value, values[i]) << i;
    }
    EXPECT_STREQ(GUI_GetWidgetState(9).Text.data, "");
}

TEST_F(Widgets, IdsShareOneStateAndDestroyForgetsThem)
{
    Step(110, 110, 1);
    GUI_Button(4, 100, 100, 50, 20, "a");
    EXPECT_EQ(GUI_GetWidgetState(4).Active, 1);
    int value = 0;
    Step(110, 110, 0);
    EXPECT_EQ(GUI_Checkbox(&value, 4, 100, 100, 50, 20), 1);  // the button's press counts
    GUI_DestroyWidgetStates();
    EXPECT_EQ(g_WidgetStates, nullptr);
    EXPECT_EQ(GUI_GetWidgetState(4).Active, 0);
}

}  // namespace
