/*
 * Reads the keyboard and mouse through DirectInput and answers queries from the last snapshot.
 * Init creates and acquires the devices; PollKeyboard and PollMouse then refresh the stored
 * events, key states and mouse state. The query methods read only those stored copies, apart from
 * KeyToChar asking Windows for Caps Lock, so their answers change only when a poll runs. Release
 * undoes Init, including one that stopped halfway.
 */
#include "engine/Input.h"

#include <cstring>

#include "engine/Core.h"

CInput g_Input;

// Row order matters: KeyToChar decides by row number whether Caps Lock applies, so a row inserted
// before or among the letters shifts that range.
const int KeyCharTable[kKeyCharRows][3] = {
    {DIK_0, '0', ')'}, {DIK_1, '1', '!'}, {DIK_2, '2', '"'}, {DIK_3, '3', '#'}, {DIK_4, '4', '$'},
    {DIK_5, '5', '%'}, {DIK_6, '6', '^'}, {DIK_7, '7', '&'}, {DIK_8, '8', '*'}, {DIK_9, '9', '('},
    {DIK_MINUS, '-', '_'}, {DIK_EQUALS, '=', '+'},
    {DIK_Q, 'q', 'Q'}, {DIK_W, 'w', 'W'}, {DIK_E, 'e', 'E'}, {DIK_R, 'r', 'R'}, {DIK_T, 't', 'T'},
    {DIK_Y, 'y', 'Y'}, {DIK_U, 'u', 'U'}, {DIK_I, 'i', 'I'}, {DIK_O, 'o', 'O'}, {DIK_P, 'p', 'P'},
    {DIK_A, 'a', 'A'}, {DIK_S, 's', 'S'}, {DIK_D, 'd', 'D'}, {DIK_F, 'f', 'F'}, {DIK_G, 'g', 'G'},
    {DIK_H, 'h', 'H'}, {DIK_J, 'j', 'J'}, {DIK_K, 'k', 'K'}, {DIK_L, 'l', 'L'},
    {DIK_Z, 'z', 'Z'}, {DIK_X, 'x', 'X'}, {DIK_C, 'c', 'C'}, {DIK_V, 'v', 'V'}, {DIK_B, 'b', 'B'},
    {DIK_N, 'n', 'N'}, {DIK_M, 'm', 'M'},
    {DIK_SEMICOLON, ';', ':'}, {DIK_APOSTROPHE, '\'', '"'}, {DIK_BACKSLASH, '\\', '|'}, {DIK_SLASH, '/', '?'},
    {DIK_SPACE, ' ', ' '}, {DIK_LBRACKET, '[', '{'}, {DIK_RBRACKET, ']', '}'}, {DIK_COMMA, ',', '<'},
    {DIK_PERIOD, '.', '>'}, {DIK_GRAVE, '`', '~'},
};

namespace {

// Rows on which Caps Lock swaps the two characters: the letters and the
// semicolon row after them.
constexpr int kCapsFirstRow = 12;
constexpr int kCapsLastRow = 38;

// The step appears as the box's caption and the fixed text as its body. The call blocks until the
// box is closed, and its false result lets Init return it directly.
bool InitFailed(const char* step)
{
    MessageBoxA(nullptr, "DirectInput Error", step, MB_OK);
    return false;
}

} // namespace

// Zeroed state makes queries before the first poll report nothing pressed and no movement.
CInput::CInput()
{
    std::memset(keys, 0, sizeof(keys));
    std::memset(events, 0, sizeof(events));
    std::memset(&mouseState, 0, sizeof(mouseState));
}

// Returns at the first failing step and leaves what was already created in place for Release to
// free. Each device is configured before it is acquired, since DirectInput refuses these settings
// on an acquired device.
bool CInput::Init(HWND hWnd, bool exclusiveMouse)
{
    eventCount = 0;
    if (FAILED(DirectInput8Create(g_hInstance, DIRECTINPUT_VERSION, IID_IDirectInput8A, (void**)&directInput,
                                  nullptr))) {
        directInput = nullptr;
        return InitFailed("DirectInput Create error");
    }

    if (FAILED(directInput->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr))) {
        keyboard = nullptr;
        return InitFailed("CreateDevice error");
    }
    if (FAILED(keyboard->SetCooperativeLevel(hWnd, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND)))
        return InitFailed("SetCooperativeLevel error");
    if (FAILED(keyboard->SetDataFormat(&c_dfDIKeyboard)))
        return InitFailed("SetDataFormat Error");
    DIPROPDWORD prop;
    std::memset(&prop, 0, sizeof(prop));
    prop.diph.dwSize = sizeof(DIPROPDWORD);
    prop.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    prop.diph.dwObj = 0;
    prop.diph.dwHow = DIPH_DEVICE;
    // The size is a number of events, not bytes. Without this property the device has no buffer,
    // and GetDeviceData, which PollKeyboard depends on, would fail.
    prop.dwData = kKeyEventCapacity;
    if (FAILED(keyboard->SetProperty(DIPROP_BUFFERSIZE, &prop.diph)))
        return InitFailed("SetBufferSize Error");
    // The result is not checked: a foreground device cannot be acquired while another window is in
    // front, and that does not make Init fail.
    keyboard->Acquire();

    if (FAILED(directInput->CreateDevice(GUID_SysMouse, &mouse, nullptr))) {
        mouse = nullptr;
        return InitFailed("CreateDevice error");
    }
    DWORD level = exclusiveMouse ? (DISCL_EXCLUSIVE | DISCL_FOREGROUND) : (DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    if (FAILED(mouse->SetCooperativeLevel(hWnd, level)))
        return InitFailed("SetCooperativeLevel error");
    if (FAILED(mouse->SetDataFormat(&c_dfDIMouse)))
        return InitFailed("SetDataFormat Error");
    mouse->Acquire();
    return true;
}

void CInput::SetKeyboardAcquired(bool acquire)
{
    if (!keyboard)
        return;
    if (acquire)
        keyboard->Acquire();
    else
        keyboard->Unacquire();
}

void CInput::SetMouseAcquired(bool acquire)
{
    if (!mouse)
        return;
    if (acquire)
        mouse->Acquire();
    else
        mouse->Unacquire();
}

// Takes two views of the keyboard: buffered events for presses since the last poll, and the
// current state for held keys. Reading removes the events from the device buffer, so a second poll
// in one frame would replace presses not yet handled.
void CInput::PollKeyboard()
{
    if (!keyboard)
        return;
    // The count is the capacity going in and the number read coming out;
    // anything but a good read leaves no events, so no stale press repeats.
    eventCount = kKeyEventCapacity;
    HRESULT hr = keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events, &eventCount, 0);
    // Access is lost when the window leaves the foreground; one attempt is made to regain it. The
    // count is set again because the failed call may have changed it.
    if (hr == DIERR_INPUTLOST) {
        keyboard->Acquire();
        eventCount = kKeyEventCapacity;
        hr = keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events, &eventCount, 0);
    }
    // A buffer overflow is a success code, so the events that were read are still kept.
    if (FAILED(hr))
        eventCount = 0;
    if (eventCount > (DWORD)kKeyEventCapacity)
        eventCount = kKeyEventCapacity;

    // Read into a local first, so a failed read leaves keys at its previous contents.
    unsigned char state[256];
    hr = keyboard->GetDeviceState(sizeof(state), state);
    if (hr == DIERR_INPUTLOST) {
        keyboard->Acquire();
        hr = keyboard->GetDeviceState(sizeof(state), state);
    }
    if (SUCCEEDED(hr))
        std::memcpy(keys, state, sizeof(keys));
}

// The axes of this data format are relative: each read gives the movement since the one before, so
// two polls in a frame would split it.
void CInput::PollMouse()
{
    if (!mouse)
        return;
    DIMOUSESTATE state;
    HRESULT hr = mouse->GetDeviceState(sizeof(state), &state);
    if (hr == DIERR_INPUTLOST) {
        mouse->Acquire();
        hr = mouse->GetDeviceState(sizeof(state), &state);
    }
    // A failed read moves nothing and presses nothing.
    if (FAILED(hr))
        std::memset(&state, 0, sizeof(state));
    mouseState = state;
}

// A key tapped and let go between two polls is true in mode 1 but false in mode 2. Other modes and
// codes outside 0..255 give false.
bool CInput::KeyDown(int key, int mode) const
{
    if (!keyboard || key < 0 || key > 255)
        return false;
    if (mode == 1)
        return KeyPressed(events, eventCount, key);
    if (mode == 2)
        return KeyHeld(keys, key);
    return false;
}

bool CInput::AnyKeyPressed(int mode) const
{
    if (!keyboard || mode != 1)
        return false;
    DWORD n = eventCount < (DWORD)kKeyEventCapacity ? eventCount : (DWORD)kKeyEventCapacity;
    // The high bit of dwData marks a press; releases are passed over, as is offset 0.
    for (DWORD i = 0; i < n; ++i)
        if (events[i].dwOfs != 0 && (events[i].dwData & 0x80))
            return true;
    return false;
}

bool CInput::MouseButton(int button) const
{
    if (!mouse || button < 0 || button > 3)
        return false;
    // Tells whether the button is down at the last poll, not whether it was just pressed.
    return mouseState.rgbButtons[button] != 0;
}

int CInput::KeyToChar() const
{
    if (!keyboard || eventCount == 0)
        return -1;
    // Only the oldest event counts: if it is a release, the result is -1 even when a press follows
    // it.
    const DIDEVICEOBJECTDATA& ev = events[0];
    if (!(ev.dwData & 0x80))
        return -1;
    int row = -1;
    for (int r = 0; r < kKeyCharRows; ++r)
        if ((DWORD)KeyCharTable[r][0] == ev.dwOfs) {
            row = r;
            break;
        }
    if (row < 0)
        return -1;
    bool shift = KeyDown(DIK_LSHIFT, 2) || KeyDown(DIK_RSHIFT, 2);
    // Caps Lock inverts Shift rather than forcing it: A gives 'A' with Caps Lock on, and 'a' with
    // Shift as well. Digits are outside the range and follow Shift alone.
    if (row >= kCapsFirstRow && row <= kCapsLastRow && GetKeyState(VK_CAPITAL) != 0)
        shift = !shift;
    return shift ? KeyCharTable[row][2] : KeyCharTable[row][1];
}

float CInput::GetMouseDX() const { return mouse ? (float)mouseState.lX : 0.0f; }
float CInput::GetMouseDY() const { return mouse ? (float)mouseState.lY : 0.0f; }
// The Z axis of a DirectInput mouse is its wheel.
float CInput::GetMouseDZ() const { return mouse ? (float)mouseState.lZ : 0.0f; }

// Devices are unacquired and released before the interface that created them. Cleared pointers
// make a second call do nothing and the queries return their idle values.
void CInput::Release()
{
    if (keyboard) {
        keyboard->Unacquire();
        keyboard->Release();
        keyboard = nullptr;
    }
    if (mouse) {
        mouse->Unacquire();
        mouse->Release();
        mouse = nullptr;
    }
    if (directInput) {
        directInput->Release();
        directInput = nullptr;
    }
    eventCount = 0;
}
