// Window, message queue and window procedure dispatch on SDL2.
#include "platform/win32/win32.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/testing_win32.h"

#include <SDL.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

// An HWND is a pointer to this record, made by CreateWindowExA and freed by DestroyWindow. A
// caller may hold it longer than that, so check it with Alive before reading a field.
struct HWND__ {
    SDL_Window* sdl = nullptr;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    // The last state SetActive reported, kept so that a repeated focus event makes no second
    // WM_ACTIVATE.
    bool active = false;
    // A flag and not a queue entry, so several paint requests fold into one WM_PAINT.
    bool paintPending = false;
    // Set before WM_DESTROY is sent; a handler that calls DestroyWindow again gets FALSE instead
    // of recursing.
    bool destroying = false;
};

namespace {

struct WindowClass {
    std::string name;
    WNDCLASSA wc;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    // A timeGetTime value, not a remaining time. Compare it by signed difference, because that
    // clock wraps.
    DWORD due;
};

template <typename Fn>
struct Callback {
    Fn fn;
    void* user;
};

// All window, queue and timer state. No lock guards it, so the calls that touch it belong on one
// thread.
struct State {
    std::vector<WindowClass> classes;
    // In order of creation; the front one serves as the main window.
    std::vector<HWND> windows;
    // Posted messages only. Quit, paint and timer messages are made by Fetch when nothing here
    // matches.
    std::deque<MSG> queue;
    std::vector<Timer> timers;
    std::vector<Callback<Win32EventListener>> listeners;
    std::vector<Callback<Win32PumpHook>> hooks;
    bool quitPosted = false;
    int quitCode = 0;
    POINT lastMouse{0, 0};
    HCURSOR cursor = nullptr;
    int cursorCount = 0;
    bool videoTried = false;
    bool videoOk = false;
};

State& S()
{
    static State* s = new State;  // lives until exit; never destroyed under a running pump
    return *s;
}

// Compares addresses and never reads through h, so a handle to a destroyed window can be passed
// in.
bool Alive(HWND h)
{
    if (!h)
        return false;
    const auto& w = S().windows;
    return std::find(w.begin(), w.end(), h) != w.end();
}

HWND FromSDLId(Uint32 id)
{
    for (HWND h : S().windows)
        if (h->sdl && SDL_GetWindowID(h->sdl) == id)
            return h;
    // Events pushed without a window id belong to the game's one window.
    return S().windows.empty() ? nullptr : S().windows.front();
}

void Post(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    MSG m{};
    m.hwnd = h;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    // Time and mouse position are taken at posting, so they tell when the message arose and not
    // when it was fetched.
    m.time = timeGetTime();
    m.pt = S().lastMouse;
    S().queue.push_back(m);
}

LRESULT Send(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (!Alive(h) || !h->proc)
        return 0;
    return h->proc(h, msg, wp, lp);
}

void SetActive(HWND h, bool active, bool minimised, bool send)
{
    // Minimising is reported even for a window already inactive, because the high word of wParam
    // carries news of its own: inactive and minimised gives 0x00010000.
    if (h->active == active && !minimised)
        return;
    h->active = active;
    const WPARAM wp = (WPARAM)(DWORD)MAKELONG(active ? WA_ACTIVE : WA_INACTIVE, minimised ? 1 : 0);
    // Sending calls the window procedure before this returns, and that may destroy h; nothing may
    // read h afterwards.
    if (send)
        Send(h, WM_ACTIVATE, wp, 0);
    else
        Post(h, WM_ACTIVATE, wp, 0);
}

void ApplyCursor()
{
    // Before video has started only the state changes; CreateWindowExA calls this again once there
    // is a window.
    if (!S().videoOk)
        return;
    const bool show = S().cursor != nullptr && S().cursorCount >= 0;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// Keys, mouse buttons and the wheel make no window message here; they reach the program through
// the event listeners alone.
void Translate(const SDL_Event& ev)
{
    switch (ev.type) {
    case SDL_MOUSEMOTION: {
        HWND h = FromSDLId(ev.motion.windowID);
        if (!h)
            break;
        S().lastMouse = POINT{ev.motion.x, ev.motion.y};
        // Posted ahead of the move, so the window can choose its cursor before it handles the new
        // position.
        Post(h, WM_SETCURSOR, (WPARAM)h, MAKELONG(1 /* client area */, WM_MOUSEMOVE));
        Post(h, WM_MOUSEMOVE, 0, MAKELONG(ev.motion.x, ev.motion.y));
        break;
    }
    case SDL_WINDOWEVENT: {
        HWND h = FromSDLId(ev.window.windowID);
        if (!h)
            break;
        switch (ev.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            SetActive(h, true, false, false);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            SetActive(h, false, false, false);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            SetActive(h, false, true, false);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            h->paintPending = true;
            break;
        case SDL_WINDOWEVENT_CLOSE:
            Post(h, WM_CLOSE, 0, 0);
            break;
        default:
            break;
        }
        break;
    }
    case SDL_QUIT:
        // SIGINT, SIGTERM or the last window closed: the game's own close path.
        if (!S().windows.empty())
            Post(S().windows.front(), WM_CLOSE, 0, 0);
        else
            PostQuitMessage(0);
        break;
    default:
        break;
    }
}

void Pump()
{
    State& s = S();
    // Hooks run before the SDL check, so they work even when SDL events were never started.
    if (!s.hooks.empty()) {
        const auto hooks = s.hooks;  // a hook may remove itself
        for (const auto& h : hooks)
            h.fn(h.user);
    }
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        if (!s.listeners.empty()) {
            // Copied for each event, since a listener may add or remove listeners while it runs. A
            // removed one can still get the current event.
            const auto listeners = s.listeners;
            for (const auto& l : listeners)
                l.fn(&ev, l.user);
        }
        Translate(ev);
    }
}

bool Matches(HWND filter, HWND h)
{
    return filter == nullptr || filter == h;
}

// Looks in a fixed order: posted messages, quit, paint, then timers. A steady flow of posted
// messages therefore holds back the other three. With remove false nothing changes, and the same
// message is found again next time.
bool Fetch(MSG* out, HWND filter, bool remove)
{
    State& s = S();
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (!Matches(filter, it->hwnd))
            continue;
        *out = *it;
        if (remove)
            s.queue.erase(it);
        return true;
    }
    const DWORD now = timeGetTime();
    MSG m{};
    m.time = now;
    m.pt = s.lastMouse;
    // The window filter is not applied to quit, so a loop that asks for one window's messages
    // still ends.
    if (s.quitPosted) {
        m.message = WM_QUIT;
        m.wParam = (WPARAM)s.quitCode;
        if (remove)
            s.quitPosted = false;
        *out = m;
        return true;
    }
    for (HWND h : s.windows) {
        if (h->paintPending && Matches(filter, h)) {
            m.hwnd = h;
            m.message = WM_PAINT;
            if (remove)
                h->paintPending = false;
            *out = m;
            return true;
        }
    }
    for (Timer& t : s.timers) {
        // The signed difference stays right across the wrap: with now at 0xFFFFFFFB and due at 5
        // it is -10, so the timer is not due yet.
        if ((int32_t)(now - t.due) >= 0 && Matches(filter, t.hwnd)) {
            m.hwnd = t.hwnd;
            m.message = WM_TIMER;
            m.wParam = t.id;
            m.lParam = (LPARAM)t.proc;
            // The next period counts from now and not from the old due time, so a long stall gives
            // one tick instead of a burst.
            if (remove)
                t.due = now + t.elapse;
            *out = m;
            return true;
        }
    }
    return false;
}

// How long GetMessageA may sleep before something needs looking at.
int WaitBudgetMs()
{
    int ms = 20;  // pump hooks (audio syncs) and signals need a regular look
    const DWORD now = timeGetTime();
    for (const Timer& t : S().timers) {
        const int32_t left = (int32_t)(t.due - now);
        // An overdue timer gives 0, one due in 7 ms gives 7, and one due in 500 ms leaves the
        // limit at 20.
        ms = std::min(ms, std::max(0, (int)left));
    }
    return ms;
}

}  // namespace

// ---- internal interface

bool Win32_InitVideo()
{
    State& s = S();
    // Video start is tried once and its result kept; after a failure, later calls return false
    // without trying again.
    if (!s.videoTried) {
        s.videoTried = true;
        s.videoOk = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!s.videoOk)
            std::fprintf(stderr, "win32: SDL video start failed: %s\n", SDL_GetError());
        // Keep the GL driver loaded for the whole run: SDL would unload it
        // with the last GL window and load it again for the next one.
        else if (SDL_GL_LoadLibrary(nullptr) != 0)
            std::fprintf(stderr, "win32: no OpenGL library: %s\n", SDL_GetError());
    }
    return s.videoOk;
}

bool Win32_IsHeadless()
{
    const char* h = SDL_getenv("VALDRIFT_HEADLESS");
    // A value of "0" does not force a display; it only moves on to the driver and display checks
    // below.
    if (h && h[0] && std::string(h) != "0")
        return true;
    const char* drv = SDL_getenv("SDL_VIDEODRIVER");
    if (drv && (strcasecmp(drv, "offscreen") == 0 || strcasecmp(drv, "dummy") == 0))
        return true;
    const char* x = SDL_getenv("DISPLAY");
    const char* wl = SDL_getenv("WAYLAND_DISPLAY");
    return !(x && x[0]) && !(wl && wl[0]);
}

SDL_Window* Win32_GetSDLWindow(HWND hwnd)
{
    return Alive(hwnd) ? hwnd->sdl : nullptr;
}

HWND Win32_GetMainWindow()
{
    return S().windows.empty() ? nullptr : S().windows.front();
}

void Win32_AddEventListener(Win32EventListener fn, void* user)
{
    S().listeners.push_back({fn, user});
}

void Win32_RemoveEventListener(Win32EventListener fn, void* user)
{
    auto& l = S().listeners;
    // The function and user pointer together are the key. A pair added twice is called twice, and
    // one removal drops both.
    l.erase(std::remove_if(l.begin(), l.end(), [&](const auto& c) { return c.fn == fn && c.user == user; }),
            l.end());
}

void Win32_AddPumpHook(Win32PumpHook fn, void* user)
{
    S().hooks.push_back({fn, user});
}

void Win32_RemovePumpHook(Win32PumpHook fn, void* user)
{
    auto& l = S().hooks;
    l.erase(std::remove_if(l.begin(), l.end(), [&](const auto& c) { return c.fn == fn && c.user == user; }),
            l.end());
}

// ---- window class and window

WORD RegisterClassA(const WNDCLASSA* wc)
{
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc)
        return 0;
    State& s = S();
    for (const WindowClass& c : s.classes)
        if (strcasecmp(c.name.c_str(), wc->lpszClassName) == 0)
            return 0;  // already registered, as Windows refuses it
    s.classes.push_back({wc->lpszClassName, *wc});
    // These pointers belong to the caller and may not outlive the call. The name is kept in
    // WindowClass::name.
    s.classes.back().wc.lpszClassName = nullptr;
    s.classes.back().wc.lpszMenuName = nullptr;
    // Classes are never removed, so the count after adding is a unique number above 0, and 0 can
    // mean failure.
    return (WORD)s.classes.size();
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE instance, LPVOID)
{
    if (!className)
        return nullptr;
    const WindowClass* cls = nullptr;
    for (const WindowClass& c : S().classes)
        if (strcasecmp(c.name.c_str(), className) == 0)
            cls = &c;
    // Video starts with the first window, not with the program, so an unknown class name fails
    // without touching SDL.
    if (!cls || !Win32_InitVideo())
        return nullptr;
    const int px = x == CW_USEDEFAULT ? (int)SDL_WINDOWPOS_UNDEFINED : x;
    const int py = y == CW_USEDEFAULT ? (int)SDL_WINDOWPOS_UNDEFINED : y;
    const int w = width == CW_USEDEFAULT || width <= 0 ? 800 : width;
    const int h = height == CW_USEDEFAULT || height <= 0 ? 600 : height;
    Uint32 flags = SDL_WINDOW_OPENGL;
    flags |= (style & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    SDL_Window* win = SDL_CreateWindow(windowName ? windowName : "", px, py, w, h, flags);
    if (!win) {
        std::fprintf(stderr, "win32: window creation failed: %s\n", SDL_GetError());
        return nullptr;
    }
    HWND hwnd = new HWND__;
    hwnd->sdl = win;
    hwnd->proc = cls->wc.lpfnWndProc;
    hwnd->instance = instance;
    // A new window owes itself a first WM_PAINT, though no SDL event has asked for one.
    hwnd->paintPending = true;
    S().windows.push_back(hwnd);
    ApplyCursor();
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd)
{
    if (!Alive(hwnd) || hwnd->destroying)
        return FALSE;
    hwnd->destroying = true;
    // WM_DESTROY goes out while the handle still passes Alive, so the handler can use the window.
    // Timers and queued messages go next, including those the handler just added, so none can name
    // the freed record. A quit posted by the handler survives, as it is a flag and not a queue
    // entry.
    Send(hwnd, WM_DESTROY, 0, 0);
    State& s = S();
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                   s.timers.end());
    s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                  s.queue.end());
    s.windows.erase(std::find(s.windows.begin(), s.windows.end(), hwnd));
    if (hwnd->sdl)
        SDL_DestroyWindow(hwnd->sdl);
    delete hwnd;
    return TRUE;
}

BOOL ShowWindow(HWND hwnd, int cmdShow)
{
    if (!Alive(hwnd))
        return FALSE;
    // Read before the change, because the result tells whether the window was visible earlier.
    const BOOL wasVisible = (SDL_GetWindowFlags(hwnd->sdl) & SDL_WINDOW_SHOWN) ? TRUE : FALSE;
    if (cmdShow == SW_HIDE) {
        SDL_HideWindow(hwnd->sdl);
        SetActive(hwnd, false, false, true);
    } else {
        SDL_ShowWindow(hwnd->sdl);
        SDL_RaiseWindow(hwnd->sdl);
        hwnd->paintPending = true;
        SetActive(hwnd, true, false, true);
    }
    return wasVisible;
}

BOOL UpdateWindow(HWND hwnd)
{
    if (!Alive(hwnd))
        return FALSE;
    if (hwnd->paintPending) {
        Send(hwnd, WM_PAINT, 0, 0);
        // The handler may have destroyed the window, so the handle is checked again before the
        // flag is written.
        if (Alive(hwnd))
            hwnd->paintPending = false;
    }
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    if (!Alive(hwnd))
        return FALSE;
    if (!(flags & SWP_NOMOVE))
        SDL_SetWindowPosition(hwnd->sdl, x, y);
    if (!(flags & SWP_NOSIZE) && cx > 0 && cy > 0)
        SDL_SetWindowSize(hwnd->sdl, cx, cy);
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST)
            SDL_SetWindowAlwaysOnTop(hwnd->sdl, SDL_TRUE);
        else if (insertAfter == HWND_NOTOPMOST)
            SDL_SetWindowAlwaysOnTop(hwnd->sdl, SDL_FALSE);
    }
    if (flags & SWP_SHOWWINDOW) {
        SDL_ShowWindow(hwnd->sdl);
        hwnd->paintPending = true;
    }
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    if (!Alive(hwnd) || !rect)
        return FALSE;
    int w = 0, h = 0;
    SDL_GetWindowSize(hwnd->sdl, &w, &h);
    *rect = RECT{0, 0, w, h};
    return TRUE;
}

LONG GetWindowLongA(HWND hwnd, int index)
{
    if (!Alive(hwnd))
        return 0;
    if (index == GWL_HINSTANCE)
        return (LONG)(intptr_t)hwnd->instance;
    return 0;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM, LPARAM)
{
    switch (msg) {
    case WM_CLOSE:
        // A window procedure that passes WM_CLOSE on gets its window destroyed; one that wants to
        // stay open must handle the message itself.
        DestroyWindow(hwnd);
        return 0;
    case WM_PAINT:
        if (Alive(hwnd))
            hwnd->paintPending = false;
        return 0;
    default:
        return 0;
    }
}

HICON LoadIconA(HINSTANCE, LPCSTR)
{
    return nullptr;  // no resources; the window gets no icon
}

HGDIOBJ GetStockObject(int object)
{
    // Only the addresses matter: each index from 0 to 7 gets its own non-null handle, with no
    // drawing object behind it.
    static int stock[8];
    return (object >= 0 && object < 8) ? &stock[object] : nullptr;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps)
{
    if (!Alive(hwnd))
        return nullptr;
    hwnd->paintPending = false;
    static int dc;
    HDC hdc = reinterpret_cast<HDC>(&dc);
    if (ps) {
        *ps = PAINTSTRUCT{};
        ps->hdc = hdc;
        GetClientRect(hwnd, &ps->rcPaint);
    }
    return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*)
{
    return TRUE;
}

BOOL PatBlt(HDC hdc, int, int, int, int, DWORD)
{
    return hdc ? TRUE : FALSE;
}

// ---- message queue

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT, UINT, UINT removeFlags)
{
    if (!msg)
        return FALSE;
    // SDL events are taken in first, so input that has just arrived can be returned by this same
    // call. The message range arguments are ignored.
    Pump();
    return Fetch(msg, hwnd, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT, UINT)
{
    if (!msg)
        return -1;
    for (;;) {
        Pump();
        if (Fetch(msg, hwnd, true))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        const int ms = WaitBudgetMs();
        // With a null event SDL leaves the arrived event in its queue, so the next Pump still
        // hands it to the listeners.
        if (SDL_WasInit(SDL_INIT_EVENTS))
            SDL_WaitEventTimeout(nullptr, ms);
        else
            SDL_Delay((Uint32)ms);
    }
}

BOOL TranslateMessage(const MSG*)
{
    return FALSE;  // no character messages are made: input goes through the input layer
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg)
        return 0;
    // A timer with a callback bypasses the window procedure, so it also works without a window.
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    return Send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A null window is accepted. Such a message is returned only to an unfiltered fetch, and
    // DispatchMessageA gives 0 for it unless it is a timer callback.
    if (hwnd && !Alive(hwnd))
        return FALSE;
    Post(hwnd, msg, wParam, lParam);
    return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return Send(hwnd, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode)
{
    // Kept as a flag so that messages already posted are delivered before WM_QUIT. A second call
    // before then only replaces the exit code.
    S().quitPosted = true;
    S().quitCode = exitCode;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    if (hwnd && !Alive(hwnd))
        return 0;
    elapse = std::max<UINT>(elapse, 10);  // Windows clamps tiny periods too
    const DWORD due = timeGetTime() + elapse;
    for (Timer& t : S().timers) {
        if (t.hwnd == hwnd && t.id == id) {
            // Setting a timer again under the same window and id replaces it and restarts its
            // period, rather than adding a second one.
            t = Timer{hwnd, id, elapse, proc, due};
            return id ? id : 1;
        }
    }
    S().timers.push_back(Timer{hwnd, id, elapse, proc, due});
    return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    auto& t = S().timers;
    const auto n = t.size();
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; }),
            t.end());
    return t.size() != n ? TRUE : FALSE;
}

// ---- cursor and keyboard

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR prev = S().cursor;
    S().cursor = cursor;
    ApplyCursor();
    return prev;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR)
{
    // Every cursor name gives this one handle. It only has to be non-null, since a null cursor
    // means hidden.
    static int arrow;
    return reinterpret_cast<HCURSOR>(&arrow);
}

int ShowCursor(BOOL show)
{
    // A counter and not a switch: after two hides from 0 it stands at -2, and two shows are needed
    // before the cursor is visible again.
    S().cursorCount += show ? 1 : -1;
    ApplyCursor();
    return S().cursorCount;
}

UINT GetDoubleClickTime()
{
    return 500;  // the Windows default
}

short GetKeyState(int virtKey)
{
    if (virtKey != VK_CAPITAL || !SDL_WasInit(SDL_INIT_EVENTS))
        return 0;
    int held = 0;
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    if (keys && keys[SDL_SCANCODE_CAPSLOCK])
        held = 0x8000;
    const int toggled = (SDL_GetModState() & KMOD_CAPS) ? 1 : 0;
    // The top bit means held and the lowest means switched on. Held and on gives 0x8001, which is
    // negative as a short, so callers can test the sign for held.
    return (short)(held | toggled);
}

// ---- test seam (input, queue)

namespace {

Uint32 MainWindowId()
{
    HWND h = Win32_GetMainWindow();
    // Without a window the id is 0, and FromSDLId then falls back to the first window existing
    // when the event is pumped.
    return h && h->sdl ? SDL_GetWindowID(h->sdl) : 0;
}

// Tests may inject before any window exists; the event queue must be there.
void EnsureEvents()
{
    // SDL's video part brings the event queue with it. Where video cannot start, the queue is
    // started alone.
    if (!Win32_InitVideo() && !SDL_WasInit(SDL_INIT_EVENTS))
        SDL_InitSubSystem(SDL_INIT_EVENTS);
}

void PushEvent(SDL_Event& ev)
{
    EnsureEvents();
    SDL_PushEvent(&ev);
}

}  // namespace

// The event waits in SDL's queue until the next Pump. Pushing it does not alter SDL's own keyboard
// state, so GetKeyState does not see it; Win32Test_SetCapsLock sets the toggle directly.
void Win32Test_Key(int sdlScancode, bool down)
{
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.timestamp = SDL_GetTicks();
    ev.key.windowID = MainWindowId();
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.scancode = (SDL_Scancode)sdlScancode;
    ev.key.keysym.sym = SDL_GetKeyFromScancode((SDL_Scancode)sdlScancode);
    ev.key.keysym.mod = SDL_GetModState();
    PushEvent(ev);
}

void Win32Test_MouseMove(int x, int y, int dx, int dy)
{
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.timestamp = SDL_GetTicks();
    ev.motion.windowID = MainWindowId();
    ev.motion.x = x;
    ev.motion.y = y;
    // The relative motion reaches listeners only; WM_MOUSEMOVE carries just the position.
    ev.motion.xrel = dx;
    ev.motion.yrel = dy;
    PushEvent(ev);
}

void Win32Test_MouseButton(int button, bool down)
{
    SDL_Event ev{};
    ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.timestamp = SDL_GetTicks();
    ev.button.windowID = MainWindowId();
    ev.button.button = (Uint8)button;
    ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.button.clicks = 1;
    PushEvent(ev);
}

void Win32Test_MouseWheel(int dy)
{
    SDL_Event ev{};
    ev.type = SDL_MOUSEWHEEL;
    ev.wheel.timestamp = SDL_GetTicks();
    ev.wheel.windowID = MainWindowId();
    ev.wheel.y = dy;
    ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    PushEvent(ev);
}

void Win32Test_WindowEvent(int what)
{
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.timestamp = SDL_GetTicks();
    ev.window.windowID = MainWindowId();
    switch (what) {
    case Win32Test_FocusGained: ev.window.event = SDL_WINDOWEVENT_FOCUS_GAINED; break;
    case Win32Test_FocusLost: ev.window.event = SDL_WINDOWEVENT_FOCUS_LOST; break;
    case Win32Test_Minimised: ev.window.event = SDL_WINDOWEVENT_MINIMIZED; break;
    case Win32Test_Exposed: ev.window.event = SDL_WINDOWEVENT_EXPOSED; break;
    case Win32Test_Closed: ev.window.event = SDL_WINDOWEVENT_CLOSE; break;
    default: return;
    }
    PushEvent(ev);
}

void Win32Test_Quit()
{
    SDL_Event ev{};
    ev.type = SDL_QUIT;
    ev.quit.timestamp = SDL_GetTicks();
    PushEvent(ev);
}

void Win32Test_SetCapsLock(bool on)
{
    EnsureEvents();
    const SDL_Keymod m = SDL_GetModState();
    SDL_SetModState((SDL_Keymod)(on ? (m | KMOD_CAPS) : (m & ~KMOD_CAPS)));
}

void Win32Test_ResetQueue()
{
    State& s = S();
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        // Pumping first draws in events still waiting at the system, so the flush removes those as
        // well. Windows, classes, listeners and hooks stay in place.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    s.queue.clear();
    s.timers.clear();
    s.quitPosted = false;
    s.quitCode = 0;
    for (HWND h : s.windows)
        h->paintPending = false;
}

bool Win32Test_CursorVisible()
{
    // The same condition as in ApplyCursor, read from the state, so it holds even when video never
    // started.
    return S().cursor != nullptr && S().cursorCount >= 0;
}
