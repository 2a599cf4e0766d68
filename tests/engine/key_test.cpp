// The one key test (KeyHeld / KeyPressed) and the key seams by DIK_ code,
// through CInput as the game reads keys.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/Input.h"
#include "platform/dinput8/testing_dinput8.h"
#include "platform/win32/testing_win32.h"

namespace {

DIDEVICEOBJECTDATA Event(int dik, bool down)
{
    DIDEVICEOBJECTDATA e{};
    e.dwOfs = (DWORD)dik;
    e.dwData = down ? 0x80 : 0;
    return e;
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

int g_windowTag;

} // namespace

TEST(KeyTest, HeldAndPressedByCode)
{
    BYTE keys[256] = {};
    keys[DIK_Z] = 0x80;
    keys[DIK_X] = 0x01;  // only the top bit means held
    EXPECT_TRUE(KeyHeld(keys, DIK_Z));
    EXPECT_FALSE(KeyHeld(keys, DIK_X));
    EXPECT_FALSE(KeyHeld(keys, DIK_C));
    EXPECT_FALSE(KeyHeld(nullptr, DIK_Z));
    EXPECT_FALSE(KeyHeld(keys, -1));
    EXPECT_FALSE(KeyHeld(keys, 256));

    DIDEVICEOBJECTDATA events[kKeyEventCapacity + 1] = {};
    events[0] = Event(DIK_P, false);  // a release is no press
    events[1] = Event(DIK_F12, true);
    events[kKeyEventCapacity] = Event(DIK_E, true);  // past the buffer: never read
    EXPECT_TRUE(KeyPressed(events, 2, DIK_F12));
    EXPECT_FALSE(KeyPressed(events, 1, DIK_F12));  // outside the count
    EXPECT_FALSE(KeyPressed(events, 2, DIK_P));
    EXPECT_FALSE(KeyPressed(events, kKeyEventCapacity + 1, DIK_E));
    EXPECT_FALSE(KeyPressed(nullptr, 2, DIK_F12));
    EXPECT_FALSE(KeyPressed(events, 2, DIK_F12 + 256));
    EXPECT_FALSE(KeyPressed(events, 2, -1));
}

TEST(KeyTest, SeamsPressKeysByCode)
{
    Win32Test_ResetQueue();
    DInputTest_Reset();
    CInput input;
    ASSERT_TRUE(input.Init(reinterpret_cast<HWND>(&g_windowTag), false));

    // Straight into the input layer.
    DInputTest_FeedKey(DIK_LSHIFT, true);
    DInputTest_FeedKey(DIK_E, true);
    input.PollKeyboard();
    EXPECT_TRUE(input.KeyDown(DIK_E, 1));
    EXPECT_TRUE(KeyHeld(input.keys, DIK_LSHIFT));
    EXPECT_TRUE(KeyPressed(input.events, input.eventCount, DIK_E));

    // Through the window layer's queue and the message pump.
    DInputTest_Key(DIK_E, false);
    DInputTest_Key(DIK_F12, true);
    Pump();
    input.PollKeyboard();
    EXPECT_FALSE(KeyHeld(input.keys, DIK_E));
    EXPECT_TRUE(KeyHeld(input.keys, DIK_LSHIFT));
    EXPECT_TRUE(input.KeyDown(DIK_F12, 1));
    EXPECT_FALSE(input.KeyDown(DIK_E, 1));
    input.Release();
    DInputTest_Reset();
}
