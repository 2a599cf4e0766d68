// Input that goes the game's way: SDL events read by the Windows layer's
// message pump, seen by the DirectInput layer.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/dinput8/dinput8.h"
#include "platform/dinput8/testing_dinput8.h"
#include "platform/win32/testing_win32.h"

namespace {

// Empties the message queue, which is what carries input to the devices in this test: the
// Win32Test calls queue SDL events, and PeekMessageA passes them on to the DirectInput layer as it
// reads them. Each batch of input or focus change therefore needs a Pump before the devices are
// read. Messages are removed and not dispatched, since no window procedure takes part.
void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

int g_tag;

}  // namespace

TEST(DInputPump, EventsFromTheMessagePumpReachTheDevices)
{
    Win32Test_ResetQueue();
    DInputTest_Reset();
    IDirectInput8A* di = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, reinterpret_cast<LPVOID*>(&di),
                                 nullptr),
              DI_OK);
    IDirectInputDevice8A* kb = nullptr;
    IDirectInputDevice8A* mouse = nullptr;
    ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &kb, nullptr), DI_OK);
    ASSERT_EQ(di->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    const HWND hwnd = reinterpret_cast<HWND>(&g_tag);
    ASSERT_EQ(kb->SetCooperativeLevel(hwnd, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(kb->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    DIPROPDWORD p{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 16};
    ASSERT_EQ(kb->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DI_OK);
    ASSERT_EQ(kb->Acquire(), DI_OK);
    // The mouse is taken exclusively here, unlike the keyboard; both are foreground devices and
    // lose input with the focus.
    ASSERT_EQ(mouse->SetCooperativeLevel(hwnd, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);

    // Set before the keys are queued, because the event's time stamp is compared with this value
    // below.
    Win32Test_SetTime(123456);
    Win32Test_Key(SDL_SCANCODE_R, true);
    Win32Test_Key(SDL_SCANCODE_KP_ENTER, true);
    Win32Test_MouseMove(10, 10, 4, -6);
    Win32Test_MouseWheel(2);
    Win32Test_MouseButton(3, true);  // SDL's right button
    Pump();

    DIDEVICEOBJECTDATA ev[16];
    DWORD n = 16;
    ASSERT_EQ(kb->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), ev, &n, 0), DI_OK);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(ev[0].dwOfs, (DWORD)DIK_R);
    EXPECT_EQ(ev[1].dwOfs, (DWORD)DIK_NUMPADENTER);
    EXPECT_EQ(ev[0].dwTimeStamp, 123456u);  // the game's clock
    BYTE keys[256];
    ASSERT_EQ(kb->GetDeviceState(256, keys), DI_OK);
    EXPECT_EQ(keys[DIK_R], 0x80);
    DIMOUSESTATE ms{};
    ASSERT_EQ(mouse->GetDeviceState(sizeof ms, &ms), DI_OK);
    EXPECT_EQ(ms.lX, 4);
    EXPECT_EQ(ms.lY, -6);
    // Two notches of 120.
    EXPECT_EQ(ms.lZ, 240);
    EXPECT_EQ(ms.rgbButtons[1], 0x80);

    Win32Test_WindowEvent(Win32Test_FocusLost);
    Pump();
    // The last call overwrote n with the number of events read, so the room has to be stated
    // again.
    n = 16;
    EXPECT_EQ(kb->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), ev, &n, 0), DIERR_INPUTLOST);
    EXPECT_EQ(mouse->GetDeviceState(sizeof ms, &ms), DIERR_INPUTLOST);
    // The pump has delivered the focus loss, so a foreground device is refused until the gain is
    // pumped too.
    EXPECT_EQ(kb->Acquire(), DIERR_OTHERAPPHASPRIO);
    Win32Test_WindowEvent(Win32Test_FocusGained);
    Pump();
    EXPECT_EQ(kb->Acquire(), DI_OK);
    EXPECT_EQ(mouse->Acquire(), DI_OK);

    // The test clock is shared by the process; later tests get the real one back.
    Win32Test_UseRealTime();
    kb->Release();
    mouse->Release();
    di->Release();
}
