// CInput over the DirectInput layer: buffered presses, held keys, failed
// reads, index checks and the typed-character table.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/Input.h"
#include "platform/dinput8/testing_dinput8.h"
#include "platform/win32/testing_win32.h"

namespace {

// Feeds the input layer directly, without the window message queue. CInput sees the change at its
// next PollKeyboard.
void Key(int dik, bool down)
{
    DInputTest_FeedKey(dik, down);
}

// Leaves two buffered events, a press and a release, with no poll between them.
void Tap(int dik)
{
    Key(dik, true);
    Key(dik, false);
}

// Feeds a focus change as SDL would report it. After a loss the device reads fail; after a gain
// the test still acquires both devices itself.
void Focus(bool gained)
{
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    DInputTest_Feed(&ev);
}

// Only the address matters: it gives Init a distinct non-null handle. There is no window behind
// it.
int g_windowTag;
HWND FakeWindow() { return reinterpret_cast<HWND>(&g_windowTag); }

class InputFixture : public ::testing::Test {
protected:
    // The input layer and the Caps Lock state live outside the fixture, so both are put back to a
    // known state before Init; otherwise keys from an earlier test could show up here.
    void SetUp() override
    {
        DInputTest_Reset();
        Win32Test_SetCapsLock(false);
        ASSERT_TRUE(input.Init(FakeWindow(), false));
    }
    void TearDown() override
    {
        input.Release();
        Win32Test_SetCapsLock(false);
    }
    // Presses and releases one key in two separate frames. The character has to be read before the
    // second poll, which replaces the press with the release. That poll also leaves the key up for
    // the next call.
    int Typed(int dik)
    {
        Key(dik, true);
        input.PollKeyboard();
        int c = input.KeyToChar();
        Key(dik, false);
        input.PollKeyboard();
        return c;
    }
    CInput input;
};

} // namespace

// Init is never called here, so each query has to give its empty answer: false, 0, or -1 for no
// character.
TEST(InputNoDevice, EverythingAnswersAsForAMissingDevice)
{
    CInput input;
    EXPECT_EQ(input.eventCount, 0u);
    input.PollKeyboard();
    input.PollMouse();
    EXPECT_FALSE(input.KeyDown(DIK_Q, 1));
    EXPECT_FALSE(input.KeyDown(DIK_Q, 2));
    EXPECT_FALSE(input.AnyKeyPressed(1));
    EXPECT_FALSE(input.MouseButton(0));
    EXPECT_EQ(input.KeyToChar(), -1);
    EXPECT_EQ(input.GetMouseDX(), 0.0f);
}

TEST_F(InputFixture, BeforeTheFirstPollNothingIsPressed)
{
    // The count starts at 0, not at the buffer's capacity: no phantom events.
    EXPECT_EQ(input.eventCount, 0u);
    EXPECT_FALSE(input.AnyKeyPressed(1));
    EXPECT_FALSE(input.KeyDown(0, 1));
    EXPECT_EQ(input.KeyToChar(), -1);
}

// Mode 1 asks for a press in the current frame, mode 2 for a key that is down now. Other modes
// give false.
TEST_F(InputFixture, PressIsOneFrameHoldLastsUntilRelease)
{
    Key(DIK_Q, true);
    input.PollKeyboard();
    EXPECT_TRUE(input.KeyDown(DIK_Q, 1));
    EXPECT_TRUE(input.KeyDown(DIK_Q, 2));
    EXPECT_TRUE(input.AnyKeyPressed(1));
    EXPECT_FALSE(input.KeyDown(DIK_Q, 3));
    EXPECT_FALSE(input.AnyKeyPressed(2));

    // With no new input the press is gone after one more poll, while the hold survives because no
    // release has arrived.
    input.PollKeyboard();
    EXPECT_EQ(input.eventCount, 0u);
    EXPECT_FALSE(input.KeyDown(DIK_Q, 1));
    EXPECT_TRUE(input.KeyDown(DIK_Q, 2));

    Key(DIK_Q, false);
    input.PollKeyboard();
    EXPECT_FALSE(input.KeyDown(DIK_Q, 1));
    EXPECT_FALSE(input.KeyDown(DIK_Q, 2));
    EXPECT_FALSE(input.AnyKeyPressed(1));
}

TEST_F(InputFixture, AtMostSixteenEventsAFrame)
{
    // Twelve taps make 24 events. The first poll returns 16 and the second returns none, so the
    // other eight are dropped and not carried into the next frame.
    for (int i = 0; i < 12; ++i)
        Tap(DIK_A);
    input.PollKeyboard();
    EXPECT_EQ(input.eventCount, 16u);
    input.PollKeyboard();
    EXPECT_EQ(input.eventCount, 0u);
}

TEST_F(InputFixture, FailedReadLeavesNoEventsAndNoMovement)
{
    // A key, a button and a movement are all active before the focus goes, so the zeros expected
    // later show that old state was cleared.
    Key(DIK_W, true);
    SDL_Event ev{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.state = SDL_PRESSED;
    DInputTest_Feed(&ev);
    // SDL_Event is a union, so it is cleared before reuse; the button's bytes would otherwise
    // remain under the motion fields.
    ev = SDL_Event{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.xrel = 7;
    DInputTest_Feed(&ev);
    input.PollKeyboard();
    input.PollMouse();
    ASSERT_TRUE(input.KeyDown(DIK_W, 1));
    ASSERT_TRUE(input.MouseButton(0));
    ASSERT_EQ(input.GetMouseDX(), 7.0f);

    // The window loses the focus: the reads fail (lost, then not acquired).
    Focus(false);
    // Several frames are polled because the first failed read and the later ones fail with
    // different results, and each must leave the state empty.
    for (int frame = 0; frame < 3; ++frame) {
        input.PollKeyboard();
        input.PollMouse();
        EXPECT_EQ(input.eventCount, 0u) << frame;
        EXPECT_FALSE(input.KeyDown(DIK_W, 1));
        EXPECT_FALSE(input.AnyKeyPressed(1));
        EXPECT_EQ(input.KeyToChar(), -1);
        EXPECT_FALSE(input.MouseButton(0));
        EXPECT_EQ(input.GetMouseDX(), 0.0f);
    }
    // Activation acquires the devices again, as the window procedure does.
    Focus(true);
    input.SetKeyboardAcquired(true);
    input.SetMouseAcquired(true);
    Key(DIK_E, true);
    input.PollKeyboard();
    EXPECT_TRUE(input.KeyDown(DIK_E, 1));
}

TEST_F(InputFixture, IndicesOutsideTheTablesAreFalse)
{
    // A real key is held, so the false answers come from the index check and not from an empty
    // table.
    Key(DIK_Q, true);
    input.PollKeyboard();
    for (int key : {-1, 256, 1000, -100000})
        for (int mode : {1, 2})
            EXPECT_FALSE(input.KeyDown(key, mode)) << key << " " << mode;
    for (int b : {-1, 4, 255})
        EXPECT_FALSE(input.MouseButton(b)) << b;
}

TEST_F(InputFixture, TypedCharacters)
{
    struct Row {
        int key;
        bool shift, caps;
        int expected;
    };
    // Shift and Caps Lock cancel each other for letters, so Q with both types 'q'. The 0 key
    // ignores Caps Lock and still types ')' with both. Keys without a character give -1.
    const Row rows[] = {
        {DIK_Q, false, false, 'q'},          {DIK_Q, true, false, 'Q'},
        {DIK_Q, false, true, 'Q'},           {DIK_Q, true, true, 'q'},
        {DIK_M, false, true, 'M'},           {DIK_A, true, false, 'A'},
        // The semicolon row follows Caps Lock like the letters.
        {DIK_SEMICOLON, false, false, ';'},  {DIK_SEMICOLON, false, true, ':'},
        {DIK_SEMICOLON, true, true, ';'},
        // The rows after it and the digits do not.
        {DIK_APOSTROPHE, false, true, '\''}, {DIK_APOSTROPHE, true, false, '"'},
        {DIK_1, false, true, '1'},           {DIK_1, true, false, '!'},
        {DIK_6, true, false, '^'},           {DIK_0, true, true, ')'},
        {DIK_SLASH, true, false, '?'},       {DIK_SPACE, true, false, ' '},
        {DIK_GRAVE, true, false, '~'},       {DIK_LBRACKET, false, true, '['},
        {DIK_RETURN, false, false, -1},      {DIK_F1, true, false, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "key " << r.key << " shift " << r.shift << " caps " << r.caps);
        Win32Test_SetCapsLock(r.caps);
        // Shift gets a frame of its own. KeyToChar looks at the first event of a frame, so a Shift
        // press polled together with the key would hide it.
        if (r.shift) {
            Key(DIK_RSHIFT, true);
            input.PollKeyboard();
        }
        EXPECT_EQ(Typed(r.key), r.expected);
        // Shift is let go and polled so that the next row starts unshifted with no event waiting.
        if (r.shift) {
            Key(DIK_RSHIFT, false);
            input.PollKeyboard();
        }
    }
}

TEST_F(InputFixture, OnlyTheFirstEventOfAFrameTypes)
{
    // A release first: nothing, even though a press follows in the same frame.
    Key(DIK_Z, true);
    input.PollKeyboard();
    Key(DIK_Z, false);
    Key(DIK_X, true);
    input.PollKeyboard();
    EXPECT_EQ(input.KeyToChar(), -1);
    // KeyDown searches the whole frame, so it finds the X press that KeyToChar passed over.
    EXPECT_TRUE(input.KeyDown(DIK_X, 1));
    // X is released in its own frame; otherwise that release would be the first event of the next
    // check and nothing would be typed.
    Key(DIK_X, false);
    input.PollKeyboard();
    // Two presses: the first one counts.
    Key(DIK_C, true);
    Key(DIK_V, true);
    input.PollKeyboard();
    EXPECT_EQ(input.KeyToChar(), 'c');
}
