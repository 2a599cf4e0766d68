// Program entry until the application framework takes over: opens the main
// window, keeps the log and runs the message loop until the window closes.
#include "engine/Log.h"
#include "platform/win32/win32.h"

namespace {

LRESULT MainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        PatBlt(dc, 0, 0, ps.rcPaint.right, ps.rcPaint.bottom, BLACKNESS);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETCURSOR:
        SetCursor(nullptr);
        break;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        g_Log.Close();
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

int WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconA(hInstance, MAKEINTRESOURCEA(101));
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "Brannoch";
    RegisterClassA(&wc);

    HWND hwnd = CreateWindowExA(0, "Brannoch", "Valdrift", WS_POPUP | WS_CAPTION, CW_USEDEFAULT, CW_USEDEFAULT,
                                800, 600, nullptr, nullptr, hInstance, nullptr);
    g_Log.Open("Log.txt");
    if (!hwnd) {
        g_Log.Write("Cant create the main window");
        g_Log.Close();
        return 1;
    }
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);

    MSG msg{};
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
