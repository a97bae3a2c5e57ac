/*
 * Feeds SDL events to the input code and checks the global key, mouse, typed-text and quit state
 * that results. The plain tests hand made-up events straight to C_HandleEvent. The poll tests push
 * them onto SDL's queue and run C_BeginInputStep followed by C_PollEvents, as one input step, and
 * also watch an action bound to the keys. Because the state is global, the fixtures reset it
 * before each test.
 */
#include "core/Events.h"
#include "core/IGame.h"
#include "core/InputAction.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>

namespace {

class EventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        memset(g_Keys, 0, sizeof(g_Keys));
        g_MouseLeft = g_MouseRight = 0;
        g_QuitRequested = 0;
        g_TypedText = "";
    }
    // Builds a key event, zeroed first so that the fields not set here are defined. The key code
    // and the typed character are separate: sym drives g_Keys, unicode the typed text.
    static SDL_Event Key(Uint8 type, int sym, int mod = 0, Uint16 unicode = 0)
    {
        SDL_Event e;
        memset(&e, 0, sizeof(e));
        e.type = type;
        e.key.keysym.sym = (SDLKey)sym;
        e.key.keysym.mod = (SDLMod)mod;
        e.key.keysym.unicode = unicode;
        return e;
    }
    static SDL_Event Button(Uint8 type, Uint8 button)
    {
        SDL_Event e;
        memset(&e, 0, sizeof(e));
        e.type = type;
        e.button.button = button;
        return e;
    }
};

TEST_F(EventsTest, AltF4AndWindowCloseQuitWithoutRecordingTheKey)
{
    const int altMods[] = {KMOD_LALT, KMOD_RALT};
    for (int mod : altMods)
    {
        // Resets again inside the loop, so the second Alt key cannot pass on the quit flag left by
        // the first.
        SetUp();
        EXPECT_TRUE(C_HandleEvent(Key(SDL_KEYDOWN, SDLK_F4, mod)));
        EXPECT_EQ(g_QuitRequested, 1);
        EXPECT_EQ(g_Keys[SDLK_F4], 0);
    }
    SetUp();
    // F4 with Ctrl is an ordinary key: it is recorded, and the false result means no quit.
    EXPECT_FALSE(C_HandleEvent(Key(SDL_KEYDOWN, SDLK_F4, KMOD_LCTRL)));
    EXPECT_EQ(g_QuitRequested, 0);
    EXPECT_EQ(g_Keys[SDLK_F4], 1);
    SDL_Event quit;
    memset(&quit, 0, sizeof(quit));
    quit.type = SDL_QUIT;
    EXPECT_TRUE(C_HandleEvent(quit));
    EXPECT_EQ(g_QuitRequested, 1);
}

TEST_F(EventsTest, KeysAndTypedText)
{
    C_HandleEvent(Key(SDL_KEYDOWN, 'a', 0, 'a'));
    // A key without a character still adds a zero to the typed text, which is why the size below
    // is 3.
    C_HandleEvent(Key(SDL_KEYDOWN, SDLK_UP, 0, 0));
    C_HandleEvent(Key(SDL_KEYDOWN, 'e', 0, 0xE9));  // é keeps its low 7 bits
    EXPECT_EQ(g_Keys['a'], 1);
    EXPECT_EQ(g_Keys[SDLK_UP], 1);
    ASSERT_EQ(g_TypedText.Size(), 3u);
    EXPECT_EQ(g_TypedText.data[0], 'a');
    EXPECT_EQ(g_TypedText.data[1], 0);
    // 0xE9 & 0x7F is 0x69, so the accented letter arrives as 'i'.
    EXPECT_EQ(g_TypedText.data[2], (char)(0xE9 & 0x7F));
    C_HandleEvent(Key(SDL_KEYUP, 'a'));
    EXPECT_EQ(g_Keys['a'], 0);
}

TEST_F(EventsTest, OnlyButtonsOneAndThreeChangeState)
{
    struct Case
    {
        Uint8 button;
        u8 left, right;
    };
    // SDL numbers the left button 1, the middle 2 and the right 3; 4 and 5 are the wheel and must
    // not read as buttons.
    const Case cases[] = {{1, 1, 0}, {2, 0, 0}, {3, 0, 1}, {4, 0, 0}, {5, 0, 0}};
    for (const Case& c : cases)
    {
        SetUp();
        C_HandleEvent(Button(SDL_MOUSEBUTTONDOWN, c.button));
        EXPECT_EQ(g_MouseLeft, c.left) << (int)c.button;
        EXPECT_EQ(g_MouseRight, c.right) << (int)c.button;
        C_HandleEvent(Button(SDL_MOUSEBUTTONUP, c.button));
        EXPECT_EQ(g_MouseLeft, 0);
        EXPECT_EQ(g_MouseRight, 0);
    }
}

TEST_F(EventsTest, MotionAndStepCopies)
{
    SDL_Event e;
    memset(&e, 0, sizeof(e));
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 100;
    e.motion.y = 50;
    C_HandleEvent(e);
    // Two motions without a step between them: the later position wins.
    e.motion.x = 300;
    e.motion.y = 200;
    C_HandleEvent(e);
    EXPECT_EQ(g_MouseX, 300.0f);
    EXPECT_EQ(g_MouseY, 200.0f);
    C_HandleEvent(Key(SDL_KEYDOWN, 's', 0, 's'));
    // Starting a step copies the current keys and mouse to the previous ones and empties the typed
    // text.
    C_BeginInputStep();
    EXPECT_EQ(g_PrevKeys['s'], 1);
    EXPECT_EQ(g_PrevMouseX, 300.0f);
    EXPECT_EQ(g_TypedText.Size(), 0u);
}

// The poll itself, on SDL's real event queue (the dummy video driver needs no
// display).
class EventPoll : public EventsTest
{
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        // Has to be set before SDL_Init, which picks the video driver.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE), 0) << SDL_GetError();
        // Clears what an earlier test may have left, before the action is bound afresh.
        Input_Destroy();
        ResetCut();
        Input_BindAction(&Cut(), 1);
    }
    void TearDown() override
    {
        Input_Destroy();
        ResetCut();
        SDL_Quit();
    }
    static SInputAction& Cut() { return g_InputActions[4]; }  // Space and 'a'
    static void ResetCut()
    {
        Cut().state = INPUT_STATE_UP;
        Cut().down = Cut().prevDown = 0;
        Cut().value = 0.0f;
    }
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 0); }
    // Peeks with room for one event, so the result is 1 for any number waiting and 0 for an empty
    // queue. Nothing is removed.
    static int Queued()
    {
        SDL_Event e;
        return SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_ALLEVENTS);
    }
};

TEST_F(EventPoll, StepsTheActionsBeforeFeedingTheEvents)
{
    // Stepped after the events, the press would read as held and the release
    // as up.
    Push(Key(SDL_KEYDOWN, ' ', 0, ' '));
    C_BeginInputStep();
    C_PollEvents();
    EXPECT_EQ(g_Keys[' '], 1);
    EXPECT_EQ(Cut().state, INPUT_STATE_PRESSED);

    // No event is queued, so the key stays down from the step before and the press turns into a
    // hold.
    C_BeginInputStep();
    C_PollEvents();
    EXPECT_EQ(Cut().state, INPUT_STATE_HELD);

    Push(Key(SDL_KEYUP, ' '));
    C_BeginInputStep();
    C_PollEvents();
    EXPECT_EQ(g_Keys[' '], 0);
    EXPECT_EQ(Cut().state, INPUT_STATE_RELEASED);

    C_BeginInputStep();
    C_PollEvents();
    EXPECT_EQ(Cut().state, INPUT_STATE_UP);
}

TEST_F(EventPoll, AltF4EndsThePollAndLeavesLaterEventsQueued)
{
    Push(Key(SDL_KEYDOWN, 'x', 0, 'x'));
    Push(Key(SDL_KEYDOWN, SDLK_F4, KMOD_LALT));
    Push(Key(SDL_KEYDOWN, 'a', 0, 'a'));
    Push(Button(SDL_MOUSEBUTTONDOWN, 1));
    C_BeginInputStep();
    C_PollEvents();
    // The x came before Alt+F4 and is handled; the a and the mouse button came after it and must
    // wait.
    EXPECT_EQ(g_QuitRequested, 1);
    EXPECT_EQ(g_Keys['x'], 1);
    EXPECT_EQ(g_Keys[SDLK_F4], 0);
    EXPECT_EQ(g_Keys['a'], 0);
    EXPECT_EQ(g_MouseLeft, 0);
    EXPECT_EQ(Cut().state, INPUT_STATE_UP);
    EXPECT_EQ(g_TypedText.Size(), 1u);
    EXPECT_EQ(Queued(), 1);

    // The next step's poll takes them.
    C_BeginInputStep();
    C_PollEvents();
    EXPECT_EQ(g_Keys['a'], 1);
    EXPECT_EQ(g_MouseLeft, 1);
    // The a key is bound to this action too, so its late arrival counts as a fresh press.
    EXPECT_EQ(Cut().state, INPUT_STATE_PRESSED);
    EXPECT_EQ(Queued(), 0);
}

}  // namespace
