/*
 * Shows a message box and keeps a copy of its contents for tests. MessageBoxA logs and records the
 * message before it looks for a display, so headless runs leave the same trace;
 * Win32Test_TakeMessageBoxes empties that record.
 */
#include "platform/win32/win32.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/testing_win32.h"

#include <SDL.h>

#include <cstdio>
#include <deque>
#include <mutex>

namespace {

std::mutex g_recordLock;
std::deque<Win32TestMessageBox>& Record()
{
    // Never freed, so it outlasts static destruction. Callers hold g_recordLock while they use the
    // reference.
    static auto* r = new std::deque<Win32TestMessageBox>;
    return *r;
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    const char* t = text ? text : "";
    const char* c = caption ? caption : "Error";
    std::fprintf(stderr, "MessageBox [%s]: %s\n", c, t);
    std::fflush(stderr);
    {
        std::lock_guard<std::mutex> lock(g_recordLock);
        auto& r = Record();
        r.push_back({owner, t, c, type});
        if (r.size() > 256)
            r.pop_front();
    }
    // The lock is released by now, so an open box does not block a test reading the record.
    if (Win32_IsHeadless())
        return IDOK;
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    const UINT icon = type & 0xF0;
    if (icon == MB_ICONERROR)
        flags = SDL_MESSAGEBOX_ERROR;
    else if (icon == MB_ICONWARNING)
        flags = SDL_MESSAGEBOX_WARNING;
    SDL_ShowSimpleMessageBox(flags, c, t, Win32_GetSDLWindow(owner));
    return IDOK;
}

std::vector<Win32TestMessageBox> Win32Test_TakeMessageBoxes()
{
    std::lock_guard<std::mutex> lock(g_recordLock);
    auto& r = Record();
    std::vector<Win32TestMessageBox> out(r.begin(), r.end());
    r.clear();
    return out;
}
