/*
 * Checks the message queue and the window calls around it, from posted messages, timers and input
 * to closing, cursor and event listeners. The tests feed in events through the Win32Test
 * functions, fetch the resulting messages with PeekMessageA, GetMessageA or Drain, and compare
 * them with what is expected. What reached the window procedure is read from Log, which shows
 * whether a message was sent directly or only queued. Clock, listeners and cursor are shared
 * state, so tests that change them must mind what they leave behind.
 */
#include <SDL.h>

#include <csignal>

#include "WindowFixture.h"

namespace {

// SDL takes over SIGINT and SIGTERM only where they have their default
// action; a runner started in the background may have left them ignored.
const bool g_defaultSignals = [] {
    // Runs while globals are initialised, before a test can start SDL.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return true;
}();

using Ids = std::vector<UINT>;

TEST_F(WindowTest, PostedMessagesComeInOrderAndPeekNoRemoveLeavesThem)
{
    PostMessageA(hwnd, WM_USER + 1, 1, 0);
    PostMessageA(hwnd, WM_USER + 2, 2, 0);
    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, (UINT)WM_USER + 1);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, (UINT)WM_USER + 1);  // still there
    EXPECT_EQ(m.hwnd, hwnd);
    EXPECT_EQ(DrainIds(), (Ids{WM_USER + 1, WM_USER + 2}));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, QuitComesAfterPostedMessagesThenPaintThenTimer)
{
    // On a frozen clock the timer set at 5000 falls due at exactly 6000, so it fires once however
    // slow the run is.
    Win32Test_SetTime(5000);
    SetTimer(hwnd, 7, 1000, nullptr);
    Win32Test_AdvanceTime(1000);
    Win32Test_WindowEvent(Win32Test_Exposed);  // needs painting
    // Asked for before the next message is posted, yet delivered after it: a quit waits until the
    // posted messages are gone.
    PostQuitMessage(3);
    PostMessageA(hwnd, WM_USER + 2, 0, 0);
    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)WM_USER + 2);
    // PM_NOREMOVE leaves the quit in place for GetMessageA below.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, (UINT)WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);  // WM_QUIT ends the loop
    EXPECT_EQ(m.wParam, 3u);
    // Taking WM_QUIT does not discard the rest; painting still goes before the timer.
    EXPECT_EQ(DrainIds(), (Ids{WM_PAINT, WM_TIMER}));
}

TEST_F(WindowTest, GetMessageReturnsWaitingMessagesAndDispatchReachesTheProcedure)
{
    PostMessageA(hwnd, WM_USER + 1, 42, 43);
    MSG m{};
    // GetMessageA can return -1 for an error on Windows, so a plain check for non-zero would not
    // be enough.
    EXPECT_GT(GetMessageA(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.message, (UINT)WM_USER + 1);
    // Only key messages are translated, and this is not one.
    EXPECT_FALSE(TranslateMessage(&m));
    // The value comes from WindowTest::Proc, so the message went all the way through.
    EXPECT_EQ(DispatchMessageA(&m), 1234);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].wParam, 42u);
    EXPECT_EQ(Log()[0].lParam, 43);
}

TEST_F(WindowTest, GetMessageWaitsForATimer)
{
    // Real clock: the wait ends when the timer falls due.
    SetTimer(hwnd, 9, 30, nullptr);
    MSG m{};
    EXPECT_GT(GetMessageA(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.message, (UINT)WM_TIMER);
    EXPECT_EQ(m.wParam, 9u);
}

TEST_F(WindowTest, MouseMovePacksSignedClientCoordinates)
{
    // The wanted values are short because lParam holds x in its low 16 bits and y in its high 16
    // bits; the last case uses both ends of that range.
    struct Case { int x, y; short wantX, wantY; };
    const Case cases[] = {
        {10, 20, 10, 20}, {0, 0, 0, 0}, {799, 599, 799, 599}, {-3, -70, -3, -70}, {-32768, 32767, -32768, 32767},
    };
    for (const Case& c : cases) {
        Win32Test_MouseMove(c.x, c.y, 1, 1);
        const std::vector<MSG> got = Drain();
        // One move gives two messages, with WM_SETCURSOR ahead of WM_MOUSEMOVE.
        ASSERT_EQ(got.size(), 2u) << c.x << "," << c.y;
        EXPECT_EQ(got[0].message, (UINT)WM_SETCURSOR);
        EXPECT_EQ(got[1].message, (UINT)WM_MOUSEMOVE);
        EXPECT_EQ(got[1].hwnd, hwnd);
        EXPECT_EQ(GET_X_LPARAM(got[1].lParam), c.wantX);
        EXPECT_EQ(GET_Y_LPARAM(got[1].lParam), c.wantY);
        // An x of -3 is stored as 0xFFFD, which LOWORD gives as 65533; the cast to short makes it
        // -3 again.
        EXPECT_EQ((short)LOWORD(got[1].lParam), c.wantX);
        EXPECT_EQ((short)HIWORD(got[1].lParam), c.wantY);
    }
}

TEST_F(WindowTest, TimerFiresOncePerPeriodOfTheClockAndStopsWhenKilled)
{
    // The count wraps after 256 ms, so the timer falls due at 744. Comparing plain due times would
    // fail here, as 744 is smaller than the start.
    Win32Test_SetTime(0xFFFFFF00u);  // the period straddles the wrap of the count
    SetTimer(hwnd, 7, 1000, nullptr);
    EXPECT_TRUE(DrainIds().empty());
    Win32Test_AdvanceTime(999);
    EXPECT_TRUE(DrainIds().empty());
    Win32Test_AdvanceTime(1);
    const std::vector<MSG> got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, (UINT)WM_TIMER);
    EXPECT_EQ(got[0].wParam, 7u);
    EXPECT_EQ(got[0].hwnd, hwnd);
    // Half a period after the first firing nothing is due; the second half completes it.
    Win32Test_AdvanceTime(500);
    EXPECT_TRUE(DrainIds().empty());
    Win32Test_AdvanceTime(500);
    EXPECT_EQ(DrainIds(), (Ids{WM_TIMER}));
    EXPECT_TRUE(KillTimer(hwnd, 7));
    // Five periods pass, so a timer that was still alive would show up.
    Win32Test_AdvanceTime(5000);
    EXPECT_TRUE(DrainIds().empty());
}

TEST(Clock, FrozenClockReadsBackAndWraps)
{
    Win32Test_SetTime(123);
    EXPECT_EQ(timeGetTime(), 123u);
    Win32Test_SetTime(0xFFFFFFFFu);
    // 0xFFFFFFFF plus 2 wraps to 1 in 32 bits.
    Win32Test_AdvanceTime(2);
    EXPECT_EQ(timeGetTime(), 1u);
    // This test has no fixture to put the clock back, so it does so itself.
    Win32Test_UseRealTime();
    const DWORD a = timeGetTime();
    SDL_Delay(5);
    // Unsigned subtraction stays right even if the count wraps between the two reads.
    EXPECT_GE(timeGetTime() - a, 1u);
}

TEST_F(WindowTest, ShowWindowActivatesAtOnceAndFocusChangesPostActivate)
{
    ShowWindow(hwnd, SW_SHOWNORMAL);
    // Nothing has been fetched or dispatched yet, so an entry here can only come from a direct
    // call of the procedure.
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log()[0].msg, (UINT)WM_ACTIVATE);  // sent, not queued
    EXPECT_EQ(LOWORD(Log()[0].wParam), WA_ACTIVE);
    UpdateWindow(hwnd);
    EXPECT_EQ(Log().back().msg, (UINT)WM_PAINT);
    // Clears what showing the window queued, so only the four events below are counted.
    Win32Test_ResetQueue();

    Win32Test_WindowEvent(Win32Test_FocusGained);  // already active: nothing new
    Win32Test_WindowEvent(Win32Test_FocusLost);
    Win32Test_WindowEvent(Win32Test_FocusGained);
    Win32Test_WindowEvent(Win32Test_Minimised);
    const std::vector<MSG> got = Drain();
    // Four events give three messages, as the first one changes nothing. Minimising an active
    // window deactivates it and sets the high word.
    ASSERT_EQ(got.size(), 3u);
    for (const MSG& m : got)
        EXPECT_EQ(m.message, (UINT)WM_ACTIVATE);
    EXPECT_EQ(LOWORD(got[0].wParam), WA_INACTIVE);
    EXPECT_EQ(LOWORD(got[1].wParam), WA_ACTIVE);
    EXPECT_EQ(LOWORD(got[2].wParam), WA_INACTIVE);
    EXPECT_NE(HIWORD(got[2].wParam), 0);  // minimised
}

TEST_F(WindowTest, CloseAndQuitBecomeCloseAndTheDefaultDestroysTheWindow)
{
    // The first pass fetches WM_CLOSE but doesn't dispatch it, so the window survives for the
    // second pass, which does.
    for (int how : {0, 1}) {
        if (how == 0)
            Win32Test_WindowEvent(Win32Test_Closed);
        else
            Win32Test_Quit();  // SIGINT / SIGTERM
        MSG m{};
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.message, (UINT)WM_CLOSE);
        EXPECT_EQ(m.hwnd, hwnd);
        if (how == 1) {
            // Posted before the window goes, to show that its waiting messages are dropped with
            // it.
            PostMessageA(hwnd, WM_USER + 5, 0, 0);
            DispatchMessageA(&m);  // DefWindowProcA: DestroyWindow
            EXPECT_EQ(Log().back().msg, (UINT)WM_DESTROY);
            EXPECT_EQ(Win32_GetSDLWindow(hwnd), nullptr);
            EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));  // its messages went with it
            // Keeps TearDown from destroying the window again.
            hwnd = nullptr;
        }
    }
    // With no window left, a quit request ends the loop directly.
    Win32Test_Quit();
    MSG m{};
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
}

TEST_F(WindowTest, TerminationSignalsBecomeCloseRequests)
{
    for (int sig : {SIGTERM, SIGINT}) {
        // Without the default actions restored by g_defaultSignals, SDL would leave an ignored
        // signal alone and no message would come. The WM_CLOSE is not dispatched, so the window is
        // still there for the second signal.
        std::raise(sig);  // the process lives on: SDL turns it into a quit request
        MSG m{};
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << sig;
        EXPECT_EQ(m.message, (UINT)WM_CLOSE);
        EXPECT_EQ(m.hwnd, hwnd);
    }
}

TEST_F(WindowTest, WindowIsAnOpenGLWindowOfTheGivenClientSize)
{
    SDL_Window* w = Win32_GetSDLWindow(hwnd);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL);
    EXPECT_STREQ(SDL_GetWindowTitle(w), "Valdrift");
    RECT r{};
    ASSERT_TRUE(GetClientRect(hwnd, &r));
    // The 800 by 600 passed to CreateWindowExA is the client size here, even though the window has
    // a caption.
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 600);
    SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 640, 480, SWP_SHOWWINDOW);
    ASSERT_TRUE(GetClientRect(hwnd, &r));
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    EXPECT_EQ(Win32_GetSDLWindow((HWND)&r), nullptr);  // not a window
}

// Filled by OnEvent and OnPump through their user pointer.
struct Seen {
    std::vector<Uint32> events;
    int pumps = 0;
};

void OnEvent(const SDL_Event* ev, void* user)
{
    static_cast<Seen*>(user)->events.push_back(ev->type);
}

void OnPump(void* user)
{
    static_cast<Seen*>(user)->pumps++;
}

TEST_F(WindowTest, ListenersSeeEveryEventInOrderAndHooksRunAtEachPump)
{
    Seen seen;
    // The listener and the hook hold a pointer to a local variable, so both must be removed, with
    // the same function and pointer, before the test ends.
    Win32_AddEventListener(OnEvent, &seen);
    Win32_AddPumpHook(OnPump, &seen);
    Win32Test_Key(SDL_SCANCODE_A, true);
    Win32Test_MouseButton(1, true);
    Win32Test_MouseMove(5, 5, 1, 0);
    Win32Test_Key(SDL_SCANCODE_A, false);
    Win32Test_MouseWheel(-1);
    MSG m{};
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    Drain();
    Win32_RemoveEventListener(OnEvent, &seen);
    Win32_RemovePumpHook(OnPump, &seen);
    const int pumps = seen.pumps;
    // Sent after the removal: this key must not appear in the list of five events below.
    Win32Test_Key(SDL_SCANCODE_B, true);
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);

    EXPECT_EQ(seen.events, (std::vector<Uint32>{SDL_KEYDOWN, SDL_MOUSEBUTTONDOWN, SDL_MOUSEMOTION, SDL_KEYUP,
                                                 SDL_MOUSEWHEEL}));
    // PeekMessageA and Drain each pump at least once.
    EXPECT_GE(pumps, 2);
    EXPECT_EQ(seen.pumps, pumps);  // removed hooks stay quiet
}

TEST(Keyboard, CapsLockStateComesFromTheModifiers)
{
    Win32Test_SetCapsLock(true);
    // Bit 0 of the key state is the toggle, which is on while Caps Lock is on.
    EXPECT_NE(GetKeyState(VK_CAPITAL) & 1, 0);
    Win32Test_SetCapsLock(false);
    EXPECT_EQ(GetKeyState(VK_CAPITAL), 0);
    EXPECT_EQ(GetDoubleClickTime(), 500u);
}

TEST_F(WindowTest, NullCursorHidesTheSystemCursor)
{
    SetCursor(nullptr);
    EXPECT_FALSE(Win32Test_CursorVisible());
    HCURSOR arrow = LoadCursorA(nullptr, nullptr);
    // SetCursor returns the cursor it replaces, here the null one set above.
    EXPECT_EQ(SetCursor(arrow), nullptr);
    EXPECT_TRUE(Win32Test_CursorVisible());
    // ShowCursor returns a display count that starts at 0 here. At -1 the cursor is hidden
    // although an arrow is set, so showing it takes both a cursor and a count of at least 0.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_FALSE(Win32Test_CursorVisible());
    EXPECT_EQ(ShowCursor(TRUE), 0);
    SetCursor(nullptr);
}

}  // namespace
