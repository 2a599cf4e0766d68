// Keyboard and mouse through DirectInput; key codes are DIK values.
#pragma once

#include "platform/dinput8/dinput8.h"

constexpr int kKeyEventCapacity = 16;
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

    bool KeyDown(int key, int mode) const;  // mode 1 pressed this frame, 2 held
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
