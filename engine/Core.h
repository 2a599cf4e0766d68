// Application framework: the one window, start-up, message loop, frame
// driver, device loss and shutdown. The game's application class derives
// from ICore and overrides the hooks.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

#include "platform/win32/win32.h"

class ICore {
public:
    ICore();

    // The hooks, in table order. Base versions do nothing unless noted.
    virtual LRESULT MsgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam); // DefWindowProcA
    virtual void SaveSettings(std::ostream& out);   // "game.ini" being written
    virtual void LoadSettings(std::istream& in);    // "game.ini" being read (only when it exists)
    virtual void Create(HINSTANCE hInstance);       // window, log, adapters, "video.ini"
    virtual void InitDevice();                      // device, managers, cursor
    virtual void InitRenderStates();
    virtual void SetDefaultSettings();
    virtual void LoadContent();
    virtual int Run();                              // start-up, then the message loop
    virtual void OnDeviceLost();
    virtual void RestoreDevice();                   // reset after a loss (also a mode switch)
    virtual void OnDeviceRestored();
    virtual void Frame();
    virtual void ProcessKeyboard();
    virtual void ProcessMouse();
    virtual void ProcessCommands();
    virtual void UpdateLabels();
    virtual void Update(float stepMs);              // never negative
    virtual void Render();                          // the application presents and adds 1.0 to frameCount
    virtual void OnShutdown();
    virtual void Cleanup();                         // managers and device released

    LRESULT WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    bool SaveGameIni();  // false (and a log line) when the old file had to be kept
    void LoadGameIni();
    static void SetMouseFromLParam(LPARAM lParam, float* x, float* y);

    uint8_t ready = 0;       // start-up complete; frames run only then
    uint8_t active = 0;      // the window is the active window
    float fps = 0.0f;        // frames of the last one-second timer period
    float frameCount = 0.0f; // frames since the last timer tick
};

// The window procedure of the window class; forwards to g_Core->WindowProc.
LRESULT CoreWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

extern ICore* g_Core;
extern HINSTANCE g_hInstance;
extern HWND g_hWnd;

struct Float2 {
    float x, y;
};

// Cursor and screen size lie together as one record: the GUI manager reads
// and moves them at once.
struct CursorState {
    Float2 mousePos;        // back-buffer pixels, origin top left
    Float2 screenSize;      // back-buffer width and height
    float mouseSensitivity; // 2.25 after InitDevice
};
extern CursorState g_CursorState;
extern Float2& g_MousePos;
extern Float2& g_ScreenSize;
extern float& g_MouseSensitivity;

// timeGetTime of the last frame. Kept as the unsigned millisecond count: the
// step is the unsigned difference, so it stays exact when the count wraps.
// Code that has just done long work sets it to timeGetTime() so that the
// work does not count as a frame step.
extern DWORD g_LastFrameTime;

// Flipped (1 - value) just before every whole-frame Present; 1 at start-up
// and after a device restore.
extern uint32_t g_FrameParity;

// The working directory as the front end read it while loading its content.
extern char g_StartDirectory[512];

// Frame step in milliseconds from two clock readings: the unsigned
// difference, 0 when the clock went backwards.
float FrameStep(DWORD now, DWORD last);
