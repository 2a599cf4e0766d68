// Test seam of the win32 layer (see platform/testing.h).
#pragma once

#include "platform/win32/win32.h"

#include <string>
#include <vector>

// ---- the clock behind timeGetTime
// Freezes timeGetTime at `ms` until the next call or Win32Test_UseRealTime.
void Win32Test_SetTime(DWORD ms);
// Moves the frozen clock on (wrapping at 2^32); freezes the real one first.
void Win32Test_AdvanceTime(DWORD ms);
void Win32Test_UseRealTime();

// ---- input, pushed as SDL events so the pump and its listeners see them
// in order (key codes are SDL scancodes; buttons SDL's 1 left, 2 middle, 3 right).
void Win32Test_Key(int sdlScancode, bool down);
void Win32Test_MouseMove(int x, int y, int dx, int dy);
void Win32Test_MouseButton(int button, bool down);
void Win32Test_MouseWheel(int dy);
// Caps Lock as GetKeyState(VK_CAPITAL) reports it.
void Win32Test_SetCapsLock(bool on);

enum Win32TestWindowEvent {
    Win32Test_FocusGained,
    Win32Test_FocusLost,
    Win32Test_Minimised,
    Win32Test_Exposed,
    Win32Test_Closed,  // the window's close button
};
void Win32Test_WindowEvent(int what);
// What SDL reports on SIGINT/SIGTERM.
void Win32Test_Quit();

// Drops every queued SDL event and message, the quit flag, timers and
// pending paints.
void Win32Test_ResetQueue();

bool Win32Test_CursorVisible();

// ---- message boxes, recorded in the order shown (at most the last 256)
struct Win32TestMessageBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};
// Returns what was recorded and empties the record.
std::vector<Win32TestMessageBox> Win32Test_TakeMessageBoxes();

// ---- saving
// The next `count` Win32_ReplaceFile calls fail at their flush, as a full
// disk would fail them (0 clears it).
void Win32Test_FailNextReplaceFiles(int count);
