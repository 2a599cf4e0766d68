// Keyboard and mouse through the DirectInput layer, fed with SDL events.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/dinput8/dinput8.h"
#include "platform/dinput8/testing_dinput8.h"

// Checks how SDL events turn into DirectInput results. Small helpers each build one SDL event and
// hand it straight to the layer with DInputTest_Feed, with no window or message pump between. The
// fixture resets the layer's shared state, then creates and acquires a buffered keyboard and an
// unbuffered mouse. Tests feed events and read them back two ways: GetDeviceData drains a queue of
// key changes, while GetDeviceState gives what is held now, plus mouse movement since the last
// read. Reads need an acquired device, so the focus and acquire tests follow the error codes
// around that rule.
static_assert(sizeof(DIDEVICEOBJECTDATA) == 20, "the game reads 20-byte records");
static_assert(sizeof(DIMOUSESTATE) == 16, "the game reads a 16-byte mouse state");

namespace {

// Feeds one key change. A repeat is a second SDL_KEYDOWN that differs from a real press just by
// the repeat flag, so the layer has to look at that flag to drop it.
void Key(SDL_Scancode sc, bool down, bool repeat = false)
{
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.repeat = repeat ? 1 : 0;
    ev.key.keysym.scancode = sc;
    DInputTest_Feed(&ev);
}

void Motion(int dx, int dy)
{
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.xrel = dx;
    ev.motion.yrel = dy;
    DInputTest_Feed(&ev);
}

// Feeds whole wheel notches. The mouse reports them in units of 120, so Wheel(1) should add 120 to
// lZ.
void Wheel(int notches)
{
    SDL_Event ev{};
    ev.type = SDL_MOUSEWHEEL;
    ev.wheel.y = notches;
    ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    DInputTest_Feed(&ev);
}

void Button(Uint8 b, bool down)
{
    SDL_Event ev{};
    ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.button = b;
    ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    DInputTest_Feed(&ev);
}

void Focus(bool gained)
{
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    DInputTest_Feed(&ev);
}

// Not a window of the Windows layer; the layer only needs a non-null handle.
int g_windowTag;
HWND FakeWindow()
{
    return reinterpret_cast<HWND>(&g_windowTag);
}

// Devices set up the way the game sets them up.
class DInput : public ::testing::Test {
protected:
    // Format, window and buffer size go in before Acquire, because an acquired device refuses a
    // new data format with DIERR_ACQUIRED. A failed ASSERT here skips the test body.
    void SetUp() override
    {
        DInputTest_Reset();
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                     reinterpret_cast<LPVOID*>(&di), nullptr),
                  DI_OK);
        ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
        ASSERT_EQ(keyboard->SetCooperativeLevel(FakeWindow(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
        DIPROPDWORD p{};
        p.diph.dwSize = sizeof(DIPROPDWORD);
        p.diph.dwHeaderSize = sizeof(DIPROPHEADER);
        p.diph.dwObj = 0;
        p.diph.dwHow = DIPH_DEVICE;
        // Sixteen events is the queue size that the overflow test counts on.
        p.dwData = 16;
        ASSERT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DI_OK);
        ASSERT_EQ(keyboard->Acquire(), DI_OK);

        ASSERT_EQ(di->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
        ASSERT_EQ(mouse->SetCooperativeLevel(FakeWindow(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
        ASSERT_EQ(mouse->Acquire(), DI_OK);
    }

    void TearDown() override
    {
        // TearDown runs even when SetUp stopped early, so any of these pointers may still be null.
        if (keyboard)
            keyboard->Release();
        if (mouse)
            mouse->Release();
        if (di)
            di->Release();
    }

    // The count is both input and output: it goes in as the room in events and comes back as the
    // number of records filled. The capacity must not exceed 32, the length of events.
    HRESULT Read(DWORD capacity = 16)
    {
        count = capacity;
        return keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events, &count, 0);
    }

    // Returns the key's byte from a full 256-byte snapshot: 0x80 while held, 0 when up. The code
    // must lie in 0 to 255.
    BYTE State(int dik)
    {
        BYTE keys[256];
        EXPECT_EQ(keyboard->GetDeviceState(256, keys), DI_OK);
        return keys[dik];
    }

    IDirectInput8A* di = nullptr;
    IDirectInputDevice8A* keyboard = nullptr;
    IDirectInputDevice8A* mouse = nullptr;
    // Twice the keyboard's queue size, so a read can ask for more than the queue holds.
    DIDEVICEOBJECTDATA events[32] = {};
    DWORD count = 0;
};

}  // namespace

TEST(DInputKeyMap, ScancodesGiveDirectInputCodes)
{
    struct Row {
        SDL_Scancode sdl;
        int dik;
    };
    // Keys that have a twin on the main block carry the same code plus 0x80: Return is 0x1C and
    // keypad Enter 0x9C, left Ctrl 0x1D and right Ctrl 0x9D.
    const Row rows[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E},
        {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_P, 0x19},
        {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_L, 0x26},
        {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29},
        {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C},
        {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33},
        {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F10, 0x44},
        {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_KP_7, 0x47},
        {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_RALT, 0xB8},
        {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9},
        {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF},
        {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2},
        {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
        {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DInputTest_KeyCode(r.sdl), r.dik) << SDL_GetScancodeName(r.sdl);

    // Whole rows of the keyboard, in the order the key-to-character table lists them.
    const char* top = "QWERTYUIOP";
    // SDL numbers letters alphabetically, DirectInput by their place on the keyboard. For i = 3
    // the letter is R, which is SDL_SCANCODE_A + 17 and must give 0x10 + 3 = 0x13.
    for (int i = 0; top[i]; ++i)
        EXPECT_EQ(DInputTest_KeyCode(SDL_SCANCODE_A + (top[i] - 'A')), 0x10 + i) << top[i];
    const char* home = "ASDFGHJKL";
    for (int i = 0; home[i]; ++i)
        EXPECT_EQ(DInputTest_KeyCode(SDL_SCANCODE_A + (home[i] - 'A')), 0x1E + i) << home[i];
    const char* bottom = "ZXCVBNM";
    for (int i = 0; bottom[i]; ++i)
        EXPECT_EQ(DInputTest_KeyCode(SDL_SCANCODE_A + (bottom[i] - 'A')), 0x2C + i) << bottom[i];
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(DInputTest_KeyCode(SDL_SCANCODE_1 + i), 0x02 + i);
    // F1 to F10 run on from 0x3B to 0x44. F11 and F12 sit apart at 0x57 and 0x58, so the table
    // above covers them.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(DInputTest_KeyCode(SDL_SCANCODE_F1 + i), 0x3B + i);

    // Zero means no DirectInput key. Values below or beyond the scancode range must give it too
    // instead of indexing outside the map.
    EXPECT_EQ(DInputTest_KeyCode(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(DInputTest_KeyCode(-5), 0);
    EXPECT_EQ(DInputTest_KeyCode(100000), 0);
}

TEST_F(DInput, PressIsOneEventAndHoldLastsAcrossReads)
{
    Key(SDL_SCANCODE_UP, true);
    Key(SDL_SCANCODE_UP, true, true);  // auto-repeat gives nothing
    ASSERT_EQ(Read(), DI_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(events[0].dwOfs, (DWORD)DIK_UP);
    // The high bit of dwData tells a press from a release.
    EXPECT_EQ(events[0].dwData & 0x80, 0x80u);
    EXPECT_EQ(State(DIK_UP), 0x80);

    // The first read emptied the queue, yet the key still reads as held: taking events does not
    // touch the key state.
    ASSERT_EQ(Read(), DI_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(State(DIK_UP), 0x80);

    Key(SDL_SCANCODE_UP, false);
    ASSERT_EQ(Read(), DI_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(events[0].dwOfs, (DWORD)DIK_UP);
    EXPECT_EQ(events[0].dwData & 0x80, 0u);
    EXPECT_EQ(State(DIK_UP), 0);

    Key(SDL_SCANCODE_UP, false);  // a second release changes nothing
    ASSERT_EQ(Read(), DI_OK);
    EXPECT_EQ(count, 0u);
}

TEST_F(DInput, EventsComeInOrderAndAReadTakesOnlyWhatFits)
{
    Key(SDL_SCANCODE_LSHIFT, true);
    Key(SDL_SCANCODE_Q, true);
    Key(SDL_SCANCODE_Q, false);
    // Room for two of the three queued events; the third has to stay queued for the next read.
    ASSERT_EQ(Read(2), DI_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(events[0].dwOfs, (DWORD)DIK_LSHIFT);
    EXPECT_EQ(events[1].dwOfs, (DWORD)DIK_Q);
    EXPECT_LT(events[0].dwSequence, events[1].dwSequence);
    ASSERT_EQ(Read(), DI_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(events[0].dwOfs, (DWORD)DIK_Q);
    // The event left over is the release of Q, not a second copy of its press.
    EXPECT_EQ(events[0].dwData & 0x80, 0u);
}

TEST_F(DInput, BufferKeepsSixteenEventsAndReportsTheOverflow)
{
    // 10 keys down and up: 20 events into a buffer of 16.
    const SDL_Scancode keys[] = {SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_C, SDL_SCANCODE_D,
                                 SDL_SCANCODE_E, SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H,
                                 SDL_SCANCODE_I, SDL_SCANCODE_J};
    for (SDL_Scancode k : keys) {
        Key(k, true);
        Key(k, false);
    }
    // Asking for 32 shows that the limit of 16 comes from the queue and not from the caller's
    // array.
    const HRESULT hr = Read(32);
    EXPECT_EQ(hr, DI_BUFFEROVERFLOW);
    // The overflow code is a success code, so a caller that tests with FAILED still goes on to use
    // the events it got.
    EXPECT_TRUE(SUCCEEDED(hr));
    ASSERT_EQ(count, 16u);
    // The first 16 events are kept, the last four were lost.
    for (int i = 0; i < 16; ++i) {
        // Two events per key: i / 2 picks the key and an even i is its press. For i = 5 that is
        // keys[2], C, going up.
        EXPECT_EQ(events[i].dwOfs, (DWORD)DInputTest_KeyCode(keys[i / 2])) << i;
        EXPECT_EQ(events[i].dwData & 0x80, i % 2 == 0 ? 0x80u : 0u) << i;
    }
    // The overflow is reported once; the next read is an ordinary empty one.
    EXPECT_EQ(Read(), DI_OK);
    EXPECT_EQ(count, 0u);
    // The key state never depended on the buffer.
    EXPECT_EQ(State(DIK_J), 0);
    // After the overflow the emptied queue takes new events again.
    Key(SDL_SCANCODE_K, true);
    EXPECT_EQ(Read(), DI_OK);
    EXPECT_EQ(count, 1u);
}

TEST_F(DInput, MouseGivesDeltasSinceTheLastReadAndHeldButtons)
{
    Motion(5, -3);
    Motion(2, 1);
    Wheel(1);
    Wheel(-3);
    Button(SDL_BUTTON_LEFT, true);
    Button(SDL_BUTTON_RIGHT, true);
    Button(SDL_BUTTON_X1, true);
    Button(SDL_BUTTON_X1, false);
    DIMOUSESTATE st{};
    ASSERT_EQ(mouse->GetDeviceState(sizeof st, &st), DI_OK);
    // Movement adds up between reads: 5 + 2 = 7 across, -3 + 1 = -2 down, and 1 - 3 = -2 notches
    // of 120 give -240.
    EXPECT_EQ(st.lX, 7);
    EXPECT_EQ(st.lY, -2);
    EXPECT_EQ(st.lZ, -240);
    EXPECT_EQ(st.rgbButtons[0], 0x80);
    // SDL counts left, middle, right as 1, 2, 3, but the mouse state orders them left, right,
    // middle. The right button therefore lands in slot 1 and the middle one in slot 2.
    EXPECT_EQ(st.rgbButtons[1], 0x80);
    EXPECT_EQ(st.rgbButtons[2], 0);
    // X1 went down and up between two reads, so the snapshot shows nothing of it.
    EXPECT_EQ(st.rgbButtons[3], 0);

    // Reading used up the movement but not the buttons: the left one is still held.
    ASSERT_EQ(mouse->GetDeviceState(sizeof st, &st), DI_OK);
    EXPECT_EQ(st.lX, 0);
    EXPECT_EQ(st.lY, 0);
    EXPECT_EQ(st.lZ, 0);
    EXPECT_EQ(st.rgbButtons[0], 0x80);

    Button(SDL_BUTTON_LEFT, false);
    Button(SDL_BUTTON_MIDDLE, true);
    ASSERT_EQ(mouse->GetDeviceState(sizeof st, &st), DI_OK);
    EXPECT_EQ(st.rgbButtons[0], 0);
    EXPECT_EQ(st.rgbButtons[2], 0x80);
}

TEST_F(DInput, FocusLossReportsInputLostOnceThenNeedsAcquire)
{
    // Leaves a held key, a queued event and unread movement behind, so that the loss has something
    // to discard.
    Key(SDL_SCANCODE_SPACE, true);
    Motion(3, 3);
    Focus(false);

    EXPECT_EQ(Read(), DIERR_INPUTLOST);
    // Read put 16 into count, so this shows that the failing call set it to 0.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Read(), DIERR_NOTACQUIRED);
    BYTE keys[256];
    EXPECT_EQ(keyboard->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
    DIMOUSESTATE st{};
    // The loss is kept per device: the keyboard has already reported its own, and the mouse still
    // gives DIERR_INPUTLOST once.
    EXPECT_EQ(mouse->GetDeviceState(sizeof st, &st), DIERR_INPUTLOST);
    EXPECT_EQ(mouse->GetDeviceState(sizeof st, &st), DIERR_NOTACQUIRED);

    // A foreground device cannot be had while the window is in the background.
    EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    Motion(9, 9);  // not seen: nothing is acquired

    Focus(true);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    EXPECT_EQ(Read(), DI_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(State(DIK_SPACE), 0);  // not left stuck down
    ASSERT_EQ(mouse->GetDeviceState(sizeof st, &st), DI_OK);
    // Neither the 3 from before the loss nor the 9 fed while unacquired turns up after the new
    // Acquire.
    EXPECT_EQ(st.lX, 0);
}

TEST_F(DInput, UnacquiredAfterAFocusLossReadsNotAcquiredWithoutInputLost)
{
    Focus(false);
    // The focus loss has already dropped the device, so there is nothing to undo. The call still
    // clears the pending DIERR_INPUTLOST, and the next read goes straight to DIERR_NOTACQUIRED.
    EXPECT_EQ(keyboard->Unacquire(), DI_NOEFFECT);
    EXPECT_EQ(Read(), DIERR_NOTACQUIRED);
    Focus(true);
}

TEST_F(DInput, KeyHeldBeforeAcquireReadsHeldWithoutAnEvent)
{
    ASSERT_EQ(keyboard->Unacquire(), DI_OK);
    // The key goes down while the keyboard is unacquired. The layer notes that it is held but
    // queues no event for this device.
    Key(SDL_SCANCODE_LEFT, true);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    EXPECT_EQ(keyboard->Acquire(), DI_NOEFFECT);
    ASSERT_EQ(Read(), DI_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(State(DIK_LEFT), 0x80);
    // From Acquire on changes are queued again, so the reader gets a release whose press it was
    // not given.
    Key(SDL_SCANCODE_LEFT, false);
    ASSERT_EQ(Read(), DI_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(events[0].dwData & 0x80, 0u);
}

TEST_F(DInput, BadCallsFailWithTheirCodes)
{
    IDirectInputDevice8A* dev = nullptr;
    // An interface id, which names no device.
    EXPECT_EQ(di->CreateDevice(IID_IDirectInput8A, &dev, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(dev, nullptr);

    IDirectInput8A* other = nullptr;
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A, reinterpret_cast<LPVOID*>(&other), nullptr),
              DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, GUID_SysMouse, reinterpret_cast<LPVOID*>(&other),
                                 nullptr),
              DIERR_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    BYTE keys[256];
    EXPECT_EQ(keyboard->GetDeviceState(255, keys), DIERR_INVALIDPARAM);
    DWORD n = 16;
    // The record size must match the 20-byte structure exactly; a refused call also sets the count
    // to 0.
    EXPECT_EQ(keyboard->GetDeviceData(24, events, &n, 0), DIERR_INVALIDPARAM);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIMouse), DIERR_ACQUIRED);
    EXPECT_EQ(keyboard->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DIERR_INVALIDPARAM);

    // A keyboard without a buffer size has no buffered data.
    ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &dev, nullptr), DI_OK);
    EXPECT_EQ(dev->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
    ASSERT_EQ(dev->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    // The flags need one of exclusive or nonexclusive as well as foreground.
    EXPECT_EQ(dev->SetCooperativeLevel(FakeWindow(), DISCL_FOREGROUND), DIERR_INVALIDPARAM);
    EXPECT_EQ(dev->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
    // A data format is enough for Acquire here: this device has had no cooperative level accepted.
    ASSERT_EQ(dev->Acquire(), DI_OK);
    n = 16;
    EXPECT_EQ(dev->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events, &n, 0), DIERR_NOTBUFFERED);
    // Release returns the references left, so 0 shows that Acquire and the failed calls kept none.
    EXPECT_EQ(dev->Release(), 0u);
}
