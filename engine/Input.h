// Keyboard and mouse through DirectInput; key codes are DIK values.
#pragma once

#include "platform/dinput8/dinput8.h"

constexpr int kKeyEventCapacity = 16;

// The one test of a key for every handler that is given the key state and the
// frame's buffered events (scene nodes, editors, the race, the screens);
// codes are DIK_ names.
inline bool KeyHeld(const BYTE* keys, int dik)
{
    return keys && dik >= 0 && dik < 256 && (keys[dik] & 0x80) != 0;
}

// True when the events hold a press of the key (at most kKeyEventCapacity read).
inline bool KeyPressed(const DIDEVICEOBJECTDATA* events, DWORD count, int dik)
{
    if (!events || dik < 0 || dik > 255)
        return false;
    if (count > (DWORD)kKeyEventCapacity)
        count = kKeyEventCapacity;
    for (DWORD i = 0; i < count; ++i)
        if (events[i].dwOfs == (DWORD)dik && (events[i].dwData & 0x80))
            return true;
    return false;
}
constexpr int kKeyCharRows = 48;

// {key code, character, shifted character}; rows 12..37 are the letters.
extern const int KeyCharTable[kKeyCharRows][3];

class CInput {
public:
    CInput();

    bool Init(HWND hWnd, bool exclusiveMouse);
    void SetKeyboardAcquired(bool acquire);
    void SetMouseAcquired(bool acquire);
    void PollKeyboard();
    void PollMouse();

    bool KeyDown(int key, int mode) const;  // mode 1 pressed this frame (KeyPressed), 2 held (KeyHeld)
    bool AnyKeyPressed(int mode) const;
    bool MouseButton(int button) const;     // 0..3
    int KeyToChar() const;                  // the character typed this frame, or -1
    float GetMouseDX() const;
    float GetMouseDY() const;
    float GetMouseDZ() const;
    void Release();

    IDirectInput8A* directInput = nullptr;
    IDirectInputDevice8A* keyboard = nullptr;
    IDirectInputDevice8A* mouse = nullptr;
    unsigned char keys[256];
    DWORD eventCount = 0;   // events read this frame (at most 16); 0 after a failed read
    DIDEVICEOBJECTDATA events[kKeyEventCapacity];
    DIMOUSESTATE mouseState;
};

extern CInput g_Input;
