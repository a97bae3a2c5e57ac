/*
 * Checks how key, axis and SDL events become action states. Binding enters an action's codes in
 * the global key map, an event looks up its code there and changes the bound action, and
 * Input_UpdateActions begins a new step by carrying the down flag over to prevDown. Events
 * therefore have to come after the update of the step they belong to. The action table and the key
 * map are shared by all the tests, so the fixture resets them before and after each one.
 */
#include "core/Events.h"
#include "core/InputAction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// These are SDL key values, so KeyEvent can cast them directly. Their numeric order, not the order
// written here, is the order in which the key map lists them.
const s32 kLeft = 276, kRight = 275, kUp = 273, kDown = 274, kSpace = 32, kA = 97;

SInputAction& Cut() { return g_InputActions[4]; }
SInputAction& MoveLeft() { return g_InputActions[0]; }

// Only the running state is cleared; the name and the key codes belong to the table and stay.
void ResetAction(SInputAction& a)
{
    a.state = INPUT_STATE_UP;
    a.down = 0;
    a.prevDown = 0;
    a.value = 0.0f;
}

// Every test starts and ends with an empty key map and the table's actions up.
class InputAction : public testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    void Reset()
    {
        Input_Destroy();
        for (SInputAction& a : g_InputActions)
            ResetAction(a);
    }
    // Actions are bound in table order, which decides who ends up with a code that several of them
    // share.
    void BindAll()
    {
        for (SInputAction& a : g_InputActions)
            Input_BindAction(&a, 1);
    }
    // Key-map codes in key order.
    std::vector<s32> Codes()
    {
        std::vector<s32> codes;
        GMapIterator<s32, SKeyBinding> it(g_KeyMap);
        for (it.Begin(); it.current; it.Next())
            codes.push_back(it.current->key);
        return codes;
    }
    // Null means either that the code has no entry or that its entry has lost its action.
    // Unbinding leads to the second, so Codes can still list a code that gives null here.
    SInputAction* BoundTo(s32 code)
    {
        GMapNode<s32, SKeyBinding>* node = g_KeyMap.Find(code);
        return node ? node->value.action : nullptr;
    }
};

TEST_F(InputAction, TableOfTheFiveActions)
{
    struct Row
    {
        const char* name;
        s32 codes[3];
    } rows[INPUT_ACTION_COUNT] = {
        {"MOVE_LEFT", {kLeft, 0, 0}}, {"MOVE_RIGHT", {kRight, 0, 0}}, {"MOVE_FWD", {kUp, 0, 0}},
        {"MOVE_SLDN", {kDown, 0, 0}}, {"CUT", {kSpace, kA, 0}},
    };
    for (int i = 0; i < INPUT_ACTION_COUNT; i++)
    {
        const SInputAction& a = g_InputActions[i];
        EXPECT_STREQ(a.name.data, rows[i].name);
        for (int slot = 0; slot < INPUT_ACTION_SLOTS; slot++)
        {
            // Both columns of a slot hold the same code, and an unused slot holds 0.
            EXPECT_EQ(a.keys[slot][0], rows[i].codes[slot]);
            EXPECT_EQ(a.keys[slot][1], rows[i].codes[slot]);
        }
        EXPECT_EQ(a.state, INPUT_STATE_UP);
    }
}

TEST_F(InputAction, BindingEntersEverySlotAndCodeZeroGoesToTheLast)
{
    BindAll();
    // Five actions with three slots each make 15 bindings but only 7 different codes. Unused slots
    // are entered under code 0 as well, and since a later binding replaces an earlier one, CUT,
    // bound last, owns it.
    EXPECT_EQ(Codes(), (std::vector<s32>{0, kSpace, kA, kUp, kDown, kRight, kLeft}));
    EXPECT_EQ(BoundTo(kLeft), &g_InputActions[0]);
    EXPECT_EQ(BoundTo(kSpace), &Cut());
    EXPECT_EQ(BoundTo(kA), &Cut());
    EXPECT_EQ(BoundTo(0), &Cut());
    EXPECT_STREQ(g_KeyMap.Find(0)->value.name.data, "CUT");

    // Binding again overwrites the entries instead of adding more.
    BindAll();
    EXPECT_EQ(Codes().size(), 7u);

    Input_UpdateActions();
    Input_OnKey(0, 1);
    EXPECT_EQ(Cut().state, INPUT_STATE_PRESSED);
}

struct Step
{
    const char* events;  // 'D' press, 'U' release, in order, after the step's update
    u8 state;
    u8 down;
    float value;
};

TEST_F(InputAction, EdgesLastExactlyOneStep)
{
    // The state follows from prevDown and down: 0 and 1 give pressed, 1 and 1 held, 1 and 0
    // released, 0 and 0 up. A press and release within one step thus end as up, and a release and
    // new press during a hold stay held.
    const Step steps[] = {
        {"D", INPUT_STATE_PRESSED, 1, 1.0f}, {"", INPUT_STATE_HELD, 1, 1.0f},
        {"", INPUT_STATE_HELD, 1, 1.0f},     {"U", INPUT_STATE_RELEASED, 0, 0.0f},
        {"", INPUT_STATE_UP, 0, 0.0f},       {"DU", INPUT_STATE_UP, 0, 0.0f},
        {"", INPUT_STATE_UP, 0, 0.0f},       {"D", INPUT_STATE_PRESSED, 1, 1.0f},
        {"UD", INPUT_STATE_HELD, 1, 1.0f},   {"U", INPUT_STATE_RELEASED, 0, 0.0f},
        {"D", INPUT_STATE_PRESSED, 1, 1.0f},
    };
    Input_BindAction(&MoveLeft(), 1);
    int index = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE("step " + std::to_string(index++) + " events \"" + step.events + "\"");
        Input_UpdateActions();
        for (const char* e = step.events; *e; e++)
            Input_OnKey(kLeft, *e == 'D');
        EXPECT_EQ(MoveLeft().state, step.state);
        EXPECT_EQ(MoveLeft().down, step.down);
        EXPECT_EQ(MoveLeft().value, step.value);
    }
}

TEST_F(InputAction, ActionFollowsTheLastEventOfAnyOfItsCodes)
{
    BindAll();
    Input_UpdateActions();
    Input_OnKey(kSpace, 1);
    EXPECT_EQ(Cut().state, INPUT_STATE_PRESSED);
    Input_UpdateActions();
    Input_OnKey(kA, 1);
    EXPECT_EQ(Cut().state, INPUT_STATE_HELD);
    Input_UpdateActions();
    // CUT has one down flag for all its codes and does not count held keys. Letting go of space
    // releases it although A is still down.
    Input_OnKey(kSpace, 0);
    EXPECT_EQ(Cut().state, INPUT_STATE_RELEASED);
    Input_UpdateActions();
    EXPECT_EQ(Cut().state, INPUT_STATE_UP);
    Input_OnKey(kA, 0);
    EXPECT_EQ(Cut().state, INPUT_STATE_UP);
}

TEST_F(InputAction, AxisSetsValueAndActivity)
{
    // The two empty slots bind this action to code 0 too. The key event on code 0 below uses that
    // to set down, and the update then carries it into prevDown.
    SInputAction look = {"LOOK_X", {{C_INPUT_MOUSE_X, C_INPUT_MOUSE_X}, {0, 0}, {0, 0}}, 0, 0, 0, 0.0f};
    Input_BindAction(&look, 1);
    Input_OnKey(0, 1);
    Input_UpdateActions();
    EXPECT_EQ(look.prevDown, 1);

    Input_OnAxis(C_INPUT_MOUSE_X, 0.5f);
    // A key would report held here, as down and prevDown are both 1. An axis reports pressed for
    // as long as its value is large enough, whatever its sign, and up for a tiny value such as
    // 0.00005, which is stored all the same.
    EXPECT_EQ(look.state, INPUT_STATE_PRESSED);
    EXPECT_EQ(look.value, 0.5f);
    EXPECT_EQ(look.down, 1);
    EXPECT_EQ(look.prevDown, 1);
    Input_OnAxis(C_INPUT_MOUSE_X, -0.25f);
    EXPECT_EQ(look.state, INPUT_STATE_PRESSED);
    Input_OnAxis(C_INPUT_MOUSE_X, 0.00005f);
    EXPECT_EQ(look.state, INPUT_STATE_UP);
    EXPECT_EQ(look.value, 0.00005f);
    // The action lives on the stack, so the key map must let go of it before the test returns.
    Input_BindAction(&look, 0);
}

TEST_F(InputAction, UnboundCodesChangeNothing)
{
    BindAll();
    Input_OnAxis(C_INPUT_MOUSE_X, 0.5f);
    Input_OnKey(kA + 1, 1);
    for (SInputAction& a : g_InputActions)
        Input_BindAction(&a, 0);
    // Unbinding clears the action of an entry but leaves the entry, so the count stays at 7 while
    // the events below reach nobody.
    EXPECT_EQ(Codes().size(), 7u);
    EXPECT_EQ(BoundTo(kLeft), nullptr);
    Input_UpdateActions();
    Input_OnKey(kLeft, 1);
    Input_OnKey(kSpace, 1);
    Input_OnKey(0, 1);
    for (SInputAction& a : g_InputActions)
    {
        EXPECT_EQ(a.state, INPUT_STATE_UP);
        EXPECT_EQ(a.value, 0.0f);
    }

    Input_BindAction(&MoveLeft(), 1);
    Input_OnKey(kLeft, 1);
    EXPECT_EQ(MoveLeft().state, INPUT_STATE_PRESSED);
}

TEST_F(InputAction, UnbindingByNameSparesCodesBoundLater)
{
    BindAll();
    // MOVE_LEFT also has code 0 in its unused slots, but CUT has taken that entry since. Unbinding
    // must clear only entries that still belong to the action.
    Input_BindAction(&MoveLeft(), 0);
    EXPECT_EQ(BoundTo(kLeft), nullptr);
    EXPECT_EQ(BoundTo(0), &Cut());
}

TEST_F(InputAction, UnregisterRemovesTheFirstEntry)
{
    SInputAction* left = &MoveLeft();
    SInputAction* cut = &Cut();
    // The list is filled directly, with one action twice, so the key binding needs its own call.
    // Unregistering must drop just the first of the two, close the gap and unbind the key; an
    // action that is not listed changes nothing.
    g_RegisteredActions.Insert(0, left);
    g_RegisteredActions.Insert(1, cut);
    g_RegisteredActions.Insert(2, left);
    Input_BindAction(left, 1);
    Input_UnregisterAction(left);
    ASSERT_EQ(g_RegisteredActions.Size(), 2u);
    EXPECT_EQ(g_RegisteredActions[0], cut);
    EXPECT_EQ(g_RegisteredActions[1], left);
    EXPECT_EQ(BoundTo(kLeft), nullptr);
    Input_UnregisterAction(&g_InputActions[1]);
    EXPECT_EQ(g_RegisteredActions.Size(), 2u);
}

SDL_Event KeyEvent(Uint8 type, int key)
{
    SDL_Event e;
    // SDL_Event is a union, so it is zeroed to give the fields not set here a defined value.
    memset(&e, 0, sizeof(e));
    e.type = type;
    e.key.keysym.sym = (SDLKey)key;
    return e;
}

TEST_F(InputAction, EventHandlingFeedsTheActions)
{
    BindAll();
    // One action mixes two mouse buttons with an axis. Releasing button 2 below therefore ends the
    // press made by button 1, and the state is up rather than released because both fall in the
    // same step.
    SInputAction click = {"CLICK", {{C_INPUT_MOUSE + 1, 0}, {C_INPUT_MOUSE_Y, 0}, {C_INPUT_MOUSE + 2, 0}},
                          0, 0, 0, 0.0f};
    Input_BindAction(&click, 1);
    Input_UpdateActions();
    C_HandleEvent(KeyEvent(SDL_KEYDOWN, kLeft));
    EXPECT_EQ(MoveLeft().state, INPUT_STATE_PRESSED);
    C_HandleEvent(KeyEvent(SDL_KEYUP, kLeft));
    EXPECT_EQ(MoveLeft().state, INPUT_STATE_UP);

    SDL_Event button;
    memset(&button, 0, sizeof(button));
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = 1;
    C_HandleEvent(button);
    EXPECT_EQ(click.state, INPUT_STATE_PRESSED);
    button.type = SDL_MOUSEBUTTONUP;
    button.button.button = 2;
    C_HandleEvent(button);
    EXPECT_EQ(click.state, INPUT_STATE_UP);

    SDL_Event motion;
    memset(&motion, 0, sizeof(motion));
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 512;
    motion.motion.y = 144;
    C_HandleEvent(motion);
    // The value comes from the y position of 144 alone, because no action is bound to the X axis.
    EXPECT_EQ(click.value, 0.25f);
    EXPECT_EQ(click.state, INPUT_STATE_PRESSED);

    // The local action must leave the key map before it goes out of scope. The keyboard, mouse and
    // text globals are not covered by the fixture's Reset, so they are cleared here to keep them
    // out of later tests.
    Input_BindAction(&click, 0);
    memset(g_Keys, 0, sizeof(g_Keys));
    g_MouseLeft = 0;
    g_MouseX = g_MouseY = 0.0f;
    g_TypedText = "";
}

}  // namespace
