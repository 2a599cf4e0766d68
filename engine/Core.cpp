/*
 * Drives the program from window creation to shutdown. Create makes the window and opens the log,
 * so it has to come before Run, which creates the device, loads settings and content, then
 * alternates between dispatching messages and running frames. WindowProc feeds that loop through
 * shared state: it keeps active up to date and moves the cursor, and on WM_DESTROY it saves,
 * releases everything and posts the quit message. RestoreDevice rebuilds what a device reset
 * loses. g_LastFrameTime is set again after long pauses, so that Update does not see them as one
 * huge step.
 */
#include "engine/Core.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/MeshManager.h"
#include "engine/TextureManager.h"
#include "engine/BufferManager.h"
#include "engine/Video.h"
#include "platform/win32/FileOpen.h"

ICore* g_Core = nullptr;
HINSTANCE g_hInstance = nullptr;
HWND g_hWnd = nullptr;
// The three references below are other names for fields of this record, so a write through either
// is seen through both.
CursorState g_CursorState = {{200.0f, 200.0f}, {640.0f, 480.0f}, 2.25f};
Float2& g_MousePos = g_CursorState.mousePos;
Float2& g_ScreenSize = g_CursorState.screenSize;
float& g_MouseSensitivity = g_CursorState.mouseSensitivity;
DWORD g_LastFrameTime = 0;

namespace {

constexpr UINT kFpsTimerId = 7;

// Runs after creation and again after each successful reset, because g_BufferManager reads the
// viewport here and a reset can change it.
void HandDeviceToManagers()
{
    g_TextureManager.SetDevice(g_D3D, g_Device, g_Video.backBufferFormat, g_hWnd);
    g_BufferManager.SetDevice(g_Device, g_hWnd);
    g_MeshManager.SetDevice(g_Device, g_hWnd);
}

} // namespace

// With last 0xFFFFFFF0 and now 0x10 the difference is 0x20, a step of 32 ms. With last 105 and now
// 100 it is 0xFFFFFFFB, whose top bit is set, so the step is 0.
float FrameStep(DWORD now, DWORD last)
{
    DWORD diff = now - last;  // exact across the wrap of the 32-bit count
    if (diff & 0x80000000u)   // the clock went backwards
        return 0.0f;
    return (float)diff;
}

LRESULT CoreWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Without an ICore object there is nobody to forward to.
    if (!g_Core)
        return DefWindowProcA(hWnd, msg, wParam, lParam);
    return g_Core->WindowProc(hWnd, msg, wParam, lParam);
}

ICore::ICore()
{
    fps = 0.0f;
    frameCount = 0.0f;
    g_MousePos = {200.0f, 200.0f};
    g_ScreenSize = {640.0f, 480.0f};
    // Set before Create makes the window, so even the messages sent during CreateWindowExA reach
    // this object.
    g_Core = this;
}

LRESULT ICore::MsgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

void ICore::SaveSettings(std::ostream&) {}
void ICore::LoadSettings(std::istream&) {}
void ICore::InitRenderStates() {}
void ICore::SetDefaultSettings() {}
void ICore::LoadContent() {}
void ICore::OnDeviceLost() {}
void ICore::OnDeviceRestored() {}
void ICore::ProcessKeyboard() {}
void ICore::ProcessMouse() {}
void ICore::ProcessCommands() {}
void ICore::UpdateLabels() {}
void ICore::Update(float) {}
void ICore::Render() {}
void ICore::OnShutdown() {}

void ICore::Create(HINSTANCE hInstance)
{
    g_hInstance = hInstance;

    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = CoreWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconA(hInstance, MAKEINTRESOURCEA(101));
    // With a class cursor, DefWindowProcA would put the pointer back on WM_SETCURSOR, which
    // WindowProc also passes on.
    wc.hCursor = nullptr;
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = "Brannoch";
    RegisterClassA(&wc);

    g_hWnd = CreateWindowExA(0, "Brannoch", "Valdrift", WS_POPUP | WS_CAPTION, CW_USEDEFAULT, CW_USEDEFAULT, 800,
                             600, nullptr, nullptr, hInstance, nullptr);
    ShowWindow(g_hWnd, SW_SHOWNORMAL);
    UpdateWindow(g_hWnd);

    g_Log.Open("Log.txt");
    g_Video.log = &g_Log;

    g_Video.Enumerate();
    g_Video.ReadIni();
}

void ICore::InitDevice()
{
    // A failure is not returned from here; Run finds it by testing g_Device.
    if (g_Video.CreateDevice(g_hWnd) == 0) {
        g_Log.Write("Creating D3DDevice successfull");
        g_Log.Write("");
    }
    if (g_Device) {
        // The cursor starts a fifth of the way in: (128, 96) on a 640 by 480 back buffer.
        g_ScreenSize = {(float)g_BackBufferSize.width, (float)g_BackBufferSize.height};
        g_MousePos = {0.2f * g_ScreenSize.x, 0.2f * g_ScreenSize.y};
    }
    g_MouseSensitivity = 2.25f;
    HandDeviceToManagers();
}

int ICore::Run()
{
    InitDevice();
    if (!g_Device) {
        // Nothing of the game can run without a device: say so and leave
        // before the content is loaded. A failed enumeration has shown its
        // box already.
        if (g_D3D)
            g_Video.ShowError(kErrNoCompatibleDevice);
        g_Log.Close();
        g_Video.Release();
        return 1;
    }
    // Defaults come first because LoadGameIni lays the file's values over them, or writes them out
    // as a new game.ini when there is none.
    SetDefaultSettings();
    LoadGameIni();
    InitRenderStates();
    LoadContent();
    g_Input.Init(g_hWnd, g_Windowed == 0);
    g_LastFrameTime = timeGetTime();

    MSG msg = {};
    // Only looks at the queue; the message stays there for the loop to fetch.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    if (msg.message == WM_QUIT)
        msg.message = WM_NULL;

    ready = 1;
    SetCursor(nullptr);
    SetTimer(g_hWnd, kFpsTimerId, 1000, nullptr);

    while (msg.message != WM_QUIT) {
        bool fetched;
        // While active, an empty queue must not block, since idle time goes to frames. In the
        // background GetMessageA sleeps until a message comes. It returns 0 for WM_QUIT, which
        // still counts as fetched, so the test below sees it.
        if (active)
            fetched = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != 0;
        else
            fetched = GetMessageA(&msg, nullptr, 0, 0) != -1;
        if (fetched) {
            if (msg.message == WM_QUIT)
                break;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else if (active && ready) {
            Frame();
        }
    }
    return (int)msg.wParam;
}

void ICore::Frame()
{
    if (!g_Device)
        return;
    ProcessMouse();
    ProcessKeyboard();
    ProcessCommands();
    UpdateLabels();
    // The hooks above can change the device, so it is tested again before use.
    if (!g_Device)
        return;

    // A lost device cannot be reset yet, while D3DERR_DEVICENOTRESET says that it can. Either way
    // this frame neither updates nor renders.
    HRESULT hr = g_Device->TestCooperativeLevel();
    if (FAILED(hr)) {
        if (hr == D3DERR_DEVICELOST)
            OnDeviceLost();
        else if (hr == D3DERR_DEVICENOTRESET)
            RestoreDevice();
        return;
    }

    DWORD now = timeGetTime();
    float step = FrameStep(now, g_LastFrameTime);
    g_LastFrameTime = now;
    Update(step);
    Render();
}

void ICore::RestoreDevice()
{
    g_Log.Write("Restoring device.");
    // Direct3D 8 refuses a reset while render targets exist, so they go first and return only
    // after it succeeds.
    g_TextureManager.InvalidateTargets();
    g_Input.Release();
    if (g_Video.ResetDevice(g_hWnd) != 0) {
        // The device still asks for a reset: the next frame tries again.
        // Input comes back at once so the keys keep working meanwhile.
        g_Input.Init(g_hWnd, g_Windowed == 0);
        return;
    }
    g_Input.Init(g_hWnd, g_Windowed == 0);
    // A reset puts all render states back to their defaults.
    InitRenderStates();
    g_TextureManager.RestoreTargets();
    OnDeviceRestored();

    // The cursor keeps its relative place: x 200 of 800 becomes 256 of 1024. The old size is
    // needed for this, so g_ScreenSize is replaced afterwards.
    float newW = (float)g_BackBufferSize.width;
    float newH = (float)g_BackBufferSize.height;
    if (g_ScreenSize.x > 0.0f)
        g_MousePos.x = newW * g_MousePos.x / g_ScreenSize.x;
    if (g_ScreenSize.y > 0.0f)
        g_MousePos.y = newH * g_MousePos.y / g_ScreenSize.y;
    g_ScreenSize = {newW, newH};
    g_FrameParity = 1;

    HandDeviceToManagers();
    g_Log.Write("Restore state to complete.");
    g_Log.Write("");
    g_LastFrameTime = timeGetTime();
}

// The managers let go of their resources before the device itself is released.
void ICore::Cleanup()
{
    g_MeshManager.ReleaseAll();
    g_TextureManager.ReleaseAll();
    g_BufferManager.ReleaseAll();
    g_Video.Release();
}

void ICore::SetMouseFromLParam(LPARAM lParam, float* x, float* y)
{
    *x = (float)(int16_t)(lParam & 0xFFFF);
    *y = (float)(int16_t)((lParam >> 16) & 0xFFFF);
}

bool ICore::SaveGameIni()
{
    // The text is built in memory first, so a failed stream never touches the existing file.
    std::ostringstream out;
    SaveSettings(out);
    const std::string text = out.str();
    if (out && Win32_ReplaceFileBytes("game.ini", text.data(), text.size()))
        return true;
    g_Log.Write("game.ini could not be saved; the old settings are kept");
    return false;
}

void ICore::LoadGameIni()
{
    std::ifstream in(Win32_ResolvePath("game.ini"));
    if (!in) {
        SaveGameIni();
        return;
    }
    LoadSettings(in);
}

LRESULT ICore::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_MOUSEMOVE:
        if (active && ready && g_Windowed != 0)
            SetMouseFromLParam(lParam, &g_MousePos.x, &g_MousePos.y);
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint marks the window as painted; without it WM_PAINT would keep coming.
        HDC dc = BeginPaint(hWnd, &ps);
        RECT rc = {0, 0, 0, 0};
        GetClientRect(hWnd, &rc);
        PatBlt(dc, 0, 0, rc.right - rc.left, rc.bottom - rc.top, BLACKNESS);
        EndPaint(hWnd, &ps);
        break;
    }
    case WM_ACTIVATE: {
        uint8_t wasActive = active;
        // Only the low word holds the activation state; the high word tells whether the window is
        // minimized.
        active = LOWORD(wParam) == WA_INACTIVE ? 0 : 1;
        g_Input.SetKeyboardAcquired(active != 0);
        g_Input.SetMouseAcquired(active != 0);
        // Time spent in the background is not a frame step.
        if (active && !wasActive)
            g_LastFrameTime = timeGetTime();
        break;
    }
    case WM_TIMER:
        fps = frameCount;
        frameCount = 0.0f;
        break;
    case WM_SETCURSOR:
        SetCursor(nullptr);
        break;
    case WM_CLOSE:
        // WM_DESTROY is handled inside this call. Returning 0 keeps DefWindowProcA from destroying
        // the window again.
        DestroyWindow(hWnd);
        return 0;
    case WM_DESTROY:
        // Saved while the log is open, so a failed save is logged.
        SaveGameIni();
        g_Video.WriteIni();
        g_Log.Close();
        // The hook runs before Cleanup, while managers and device still exist.
        OnShutdown();
        Cleanup();
        g_Input.Release();
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return MsgProc(hWnd, msg, wParam, lParam);
}
