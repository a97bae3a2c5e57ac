// The editor's menu stack without a level: digit keys and '0' over recording
// menus, the option list's text and panel, and the editor camera's axes, look and move keys.
#include "core/Events.h"
#include "core/IGame.h"
#include "editor/EditorCamera.h"
#include "editor/EditorMenu.h"
#include "editor/TerrainMenu.h"
#include "render/Draw2D.h"
#include "tests/unit/MathExpect.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace
{

const Quat kIdentity = {0, 0, 0, 1};
std::string g_Log;  // "<menu><option> " per option run, "~<menu> " per deletion

// A menu of `count` options named by `tag`; option 1 pushes a two-option menu "B".
struct SRecordingMenu : SMenu
{
    char tag;
    u32 count;
    // The stack under test, borrowed so that an option can push onto it while it is being run.
    GList<SMenu*>* stack;

    SRecordingMenu(char tag, u32 count, GList<SMenu*>* stack) : SMenu(nullptr), tag(tag), count(count), stack(stack)
    {
    }
    // Logging here shows which menus the '0' key really deletes, and when.
    ~SRecordingMenu() override { g_Log += std::string("~") + tag + " "; }
    u32 GetOptionCount() override { return count; }
    void OnOption(int i) override
    {
        g_Log += std::string(1, tag) + std::to_string(i) + " ";
        // Only the root, tagged 'R', pushes; option 1 of "B" is merely logged, so the stack stays
        // at two menus at most.
        if (i == 1 && tag == 'R')
            stack->PushBack(new SRecordingMenu('B', 2, stack));
    }
};

// The input state is global, so tests call this at both ends. The mouse is put at (512, 288) in
// both the current and the previous state, which makes its movement zero.
void ClearInput()
{
    memset(g_Keys, 0, sizeof(g_Keys));
    memset(g_PrevKeys, 0, sizeof(g_PrevKeys));
    g_MouseRight = g_PrevMouseRight = 0;
    g_MouseX = g_PrevMouseX = 512;
    g_MouseY = g_PrevMouseY = 288;
    g_MouseCaptured = 0;
}

// One step: last step's keys become the previous ones, `down` holds now.
void StepKeys(const char* down)
{
    // The copy has to come before the clearing: a press is told from a held key by comparing the
    // two arrays.
    memcpy(g_PrevKeys, g_Keys, sizeof(g_Keys));
    memset(g_Keys, 0, sizeof(g_Keys));
    for (const char* c = down; *c; c++)
        g_Keys[(unsigned char)*c] = 1;
}

// One run of key steps and its expected result. An empty string is a step with no key down, which
// releases the keys of the step before.
struct SKeyCase
{
    const char* name;
    std::vector<const char*> steps;  // keys down in each step
    const char* log;                 // options run and menus deleted
    u32 depth;                       // menus left on the stack
};

class MenuKeys : public ::testing::TestWithParam<SKeyCase>
{
};

TEST_P(MenuKeys, RunTheTopMenusOptionsOnKeyPresses)
{
    ClearInput();
    g_Log.clear();
    GList<SMenu*> stack;
    stack.PushBack(new SRecordingMenu('R', 3, &stack));
    for (const char* keys : GetParam().steps)
    {
        StepKeys(keys);
        Editor_RunOptionKeys(stack);
    }
    // Log and depth are compared before the clean-up, whose deletions add to g_Log as well.
    EXPECT_EQ(g_Log, GetParam().log);
    EXPECT_EQ(stack.count, GetParam().depth);
    while (stack.last)
    {
        // The menu is deleted first, while the node still holds the pointer to it.
        delete stack.last->obj;
        stack.Remove(stack.last);
    }
    ClearInput();
}

// In "12" the root's option 1 pushes B, and the 2 of the same step then goes to B, giving "R1 B2
// ". In "10" the pushed B is deleted again by the 0, which leaves depth 1.
const SKeyCase kKeyCases[] = {
    {"ZeroWithOnlyTheRoot", {"0", "", "0"}, "", 1},
    {"HeldDigitRunsOnce", {"2", "2", "2"}, "R2 ", 1},
    {"DigitAgainAfterAStepUp", {"2", "", "2"}, "R2 R2 ", 1},
    {"DigitBeyondTheCount", {"4", "", "9"}, "", 1},
    {"PushedMenuTakesLaterKeysOfTheStep", {"12"}, "R1 B2 ", 2},
    {"PushedMenuIsNotRunByTheHeldKey", {"1", "1"}, "R1 ", 2},
    {"ThenItsOwnCountLimits", {"1", "", "3"}, "R1 ", 2},
    {"ZeroGoesBack", {"1", "", "0", "", "0"}, "R1 ~B ", 1},
    {"OptionsRunBeforeZero", {"10"}, "R1 ~B ", 1},
};

// The case name becomes part of the test name, so it must be unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(Editor, MenuKeys, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<SKeyCase>& info) { return std::string(info.param.name); });

TEST(EditorOptionList, RootHasNoGoBackLineAndAFiveOptionMenuSixLines)
{
    GList<SMenu*> stack;
    stack.PushBack(new SMenu_Base(nullptr));
    GString text;
    Editor_OptionListText(stack, text);
    EXPECT_STREQ(text.data, "1: File\n2: Scene\n3: Terrain\n4: Meshes\n");
    GString name;
    // The root has four options, so asking for a fifth gives the placeholder text.
    EXPECT_STREQ(stack.Top()->GetOptionName(name, 5).data, "<OP NAME NOT DEFINED>");

    stack.PushBack(new SMenu_Terrain(nullptr));
    // Reuses the same string: the text must replace the root's list, not be added to it.
    Editor_OptionListText(stack, text);
    EXPECT_STREQ(text.data, "1: Change terrain\n2: Sculpt - OFF\n3: [chg] Tool: Raise/Lower\n4: Update\n"
                            "5: Change size\n0: go back");
    SColorVertex panel[4];
    // Five options and the go-back line make six lines; the panel runs from y 100 to 220, which is
    // 20 for each.
    Editor_BuildOptionPanel(panel, stack.Top()->GetOptionCount());
    EXPECT_EQ(panel[0].x, 10.0f);
    EXPECT_EQ(panel[0].y, 100.0f);
    EXPECT_EQ(panel[2].x, 200.0f);
    EXPECT_EQ(panel[2].y, 220.0f);
    EXPECT_EQ(panel[0].colour, 0x4F000000u);
    while (stack.last)
    {
        delete stack.last->obj;
        stack.Remove(stack.last);
    }
}

TEST(EditorTerrainMenu, ToolOptionNamesAlternate)
{
    SMenu_Terrain menu(nullptr);
    GString name;
    const char* expected[] = {"[chg] Tool: Raise/Lower", "[chg] Tool: Flatten", "[chg] Tool: UNKNOWN"};
    for (int tool = 0; tool < 3; tool++)
    {
        // Tools 0 and 1 have names; 2 stands for a value outside them and must still give a text.
        menu.tool = tool;
        EXPECT_STREQ(menu.GetOptionName(name, 3).data, expected[tool]);
    }
    menu.sculpting = 1;
    EXPECT_STREQ(menu.GetOptionName(name, 2).data, "Sculpt - ON");
}

// In the key strings a capital 'S' stands for the left shift key and a small 's' for the S key.
struct SMoveCase
{
    const char* name;
    const char* now;   // keys down now
    const char* prev;  // keys down in the previous step
    Vec3 move;         // at yaw 0, pitch pi/2, default gravity
};

class EditorCamMove : public ::testing::TestWithParam<SMoveCase>
{
};

TEST_P(EditorCamMove, KeysMoveAlongForwardAndSide)
{
    ClearInput();
    // SDL's code for left shift does not fit in a char, so the letter is translated here; other
    // characters are their own key codes.
    for (const char* c = GetParam().prev; *c; c++)
        g_PrevKeys[*c == 'S' ? (int)SDLK_LSHIFT : (int)(unsigned char)*c] = 1;
    for (const char* c = GetParam().now; *c; c++)
        g_Keys[*c == 'S' ? (int)SDLK_LSHIFT : (int)(unsigned char)*c] = 1;
    Vec3 f, s;
    // This yaw and pitch give forward +X and side +Y, so the expected moves can be read off
    // directly.
    EditorCam_Axes(kIdentity, 0.0f, C_PI / 2, f, s);
    ExpectNear(EditorCam_Move(f, s), GetParam().move, 1e-6f);
    ClearInput();
}

// Moves are summed and not normalised: W with A gives (1, 1, 0). A key counts if it is down now or
// was in the previous step, and so does shift.
const SMoveCase kMoveCases[] = {
    {"None", "", "", {0, 0, 0}},
    {"W", "w", "", {1, 0, 0}},
    {"S", "s", "", {-1, 0, 0}},
    {"ATowardsPlusY", "a", "", {0, 1, 0}},
    {"D", "d", "", {0, -1, 0}},
    {"WAndA", "wa", "", {1, 1, 0}},
    {"ShiftDoubles", "wS", "", {2, 0, 0}},
    {"ShiftOfThePreviousStepDoubles", "a", "S", {0, 2, 0}},
    {"KeyOfThePreviousStepCounts", "", "w", {1, 0, 0}},
    {"WAndSCancel", "ws", "", {0, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Editor, EditorCamMove, ::testing::ValuesIn(kMoveCases),
                         [](const ::testing::TestParamInfo<SMoveCase>& info) { return std::string(info.param.name); });

TEST(EditorCamAxes, ForwardSideAndUpFollowYawPitchAndGravity)
{
    Vec3 f, s;
    EditorCam_Axes(kIdentity, 0.0f, C_PI / 2, f, s);
    ExpectNear(f, (Vec3{1, 0, 0}), 1e-6f);
    // With forward (1, 0, 0), a cross product of +Z means that side is +Y.
    ExpectNear(Vec3_Cross(f, s), (Vec3{0, 0, 1}), 1e-6f);
    // Pitch is measured from up: 0 is up, pi/2 level and pi straight down. Side still follows the
    // yaw when looking straight down, here from +Y to -X.
    EditorCam_Axes(kIdentity, C_PI / 2, C_PI, f, s);
    ExpectNear(f, (Vec3{0, 0, -1}), 1e-6f);
    ExpectNear(s, (Vec3{-1, 0, 0}), 1e-6f);
    // Gravity pitched by pi about the frame (angle 0, pitch 0): the level's up is -Z.
    Quat upsideDown = Quat_FromEuler(Vec3{0, -C_PI, 0});
    EditorCam_Axes(upsideDown, 0.0f, 0.0f, f, s);
    ExpectNear(f, Quat_RotateVector(upsideDown, Vec3{0, 0, 1}), 1e-6f);
    EXPECT_NEAR(f.z, -1.0f, 1e-5f);
}

TEST(EditorCamLook, RightButtonPressCapturesHoldTurnsReleaseFrees)
{
    ClearInput();
    float yaw = 0.0f, pitch = C_PI / 2;
    // Pressed now but not in the previous step. The jump to (600, 300) must be dropped, and the
    // mouse is put back at the centre so that the next movement is measured from there.
    g_MouseRight = 1;
    g_MouseX = 600;
    g_MouseY = 300;
    EditorCam_Look(yaw, pitch);
    EXPECT_EQ(g_MouseCaptured, 1);
    EXPECT_EQ(yaw, 0.0f);  // the press step does not turn
    EXPECT_EQ(pitch, C_PI / 2);
    EXPECT_EQ(g_MouseX, 512.0f);
    EXPECT_EQ(g_PrevMouseY, 288.0f);

    // No input step runs in this test, so the previous button state is set by hand to make this a
    // hold.
    g_PrevMouseRight = 1;
    g_MouseX = 522;  // dx 10: yaw -0.1
    g_MouseY = 298;  // dy 10: pitch +0.1
    EditorCam_Look(yaw, pitch);
    EXPECT_NEAR(yaw, -0.1f, 1e-6f);
    EXPECT_NEAR(pitch, C_PI / 2 + 0.1f, 1e-6f);

    g_PrevMouseX = 512;
    g_PrevMouseY = 0;
    // A dy of 576 would add 5.76 to the pitch, which stops at pi. The mouse x is still 522, so yaw
    // also turns by another -0.1 and reaches -0.2.
    g_MouseY = 576;  // far past straight down
    EditorCam_Look(yaw, pitch);
    EXPECT_EQ(pitch, C_PI);
    g_MouseX = g_PrevMouseX + 700;  // yaw keeps the dividend's sign below 2 pi
    EditorCam_Look(yaw, pitch);
    // A dx of 700 turns by -7, giving -7.2 in total; fmodf brings that to about -0.917, not to a
    // positive angle.
    EXPECT_NEAR(yaw, fmodf(-0.2f - 7.0f, 2 * C_PI), 1e-5f);

    g_MouseRight = 0;
    EditorCam_Look(yaw, pitch);
    EXPECT_EQ(g_MouseCaptured, 0);
    ClearInput();
}

}  // namespace
