/*
 * Gives each window test its own window and an empty record of what the window procedure receives.
 * SetUp creates the window on the real clock and then empties queue and log, so messages from the
 * creation don't count. Drain takes messages off the queue without dispatching them, so draining
 * is not a delivery to the procedure.
 */
#include "WindowFixture.h"

std::vector<Received>& WindowTest::Log()
{
    static std::vector<Received> log;
    return log;
}

LRESULT WindowTest::Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Log().push_back({msg, wp, lp});
    // A result of its own shows a test that DispatchMessageA hands back what the procedure
    // returned.
    if (msg == WM_USER + 1)
        return 1234;
    return DefWindowProcA(h, msg, wp, lp);
}

void WindowTest::SetUp()
{
    // The window class lasts longer than one window, so it is registered once per process.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &WindowTest::Proc;
        wc.lpszClassName = "Brannoch";
        ASSERT_NE(RegisterClassA(&wc), 0);
        registered = true;
    }
    Win32Test_UseRealTime();
    hwnd = CreateWindowExA(0, "Brannoch", "Valdrift", WS_POPUP | WS_CAPTION, CW_USEDEFAULT, CW_USEDEFAULT, 800, 600,
                           nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    Win32Test_ResetQueue();
    Log().clear();
}

void WindowTest::TearDown()
{
    // A test that destroys its window sets hwnd to null, which skips a second destroy.
    if (hwnd)
        DestroyWindow(hwnd);
    Win32Test_ResetQueue();
    Win32Test_UseRealTime();
    Log().clear();
}

std::vector<MSG> WindowTest::Drain()
{
    std::vector<MSG> out;
    MSG m;
    // The cap ends the loop even if messages keep coming.
    while (out.size() < 1000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        out.push_back(m);
    return out;
}

std::vector<UINT> WindowTest::DrainIds()
{
    std::vector<UINT> ids;
    for (const MSG& m : Drain())
        ids.push_back(m.message);
    return ids;
}
