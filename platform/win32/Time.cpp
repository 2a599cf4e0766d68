/*
 * A millisecond clock that tests can freeze and step; timeGetTime picks the frozen or the real
 * count.
 */
#include "platform/win32/win32.h"
#include "platform/win32/testing_win32.h"

#include <atomic>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point Start()
{
    static const Clock::time_point start = Clock::now();
    return start;
}
// Taken during static start-up, so the count runs from process start.
const Clock::time_point g_startAtLoad = Start();

std::atomic<bool> g_frozen{false};
std::atomic<DWORD> g_frozenAt{0};

DWORD RealTime()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Start()).count();
    // The count wraps to 0 after 2^32 ms, about 49.7 days.
    return (DWORD)(uint64_t)ms;
}

}  // namespace

DWORD timeGetTime()
{
    (void)g_startAtLoad;
    return g_frozen.load() ? g_frozenAt.load() : RealTime();
}

void Win32Test_SetTime(DWORD ms)
{
    // The value is stored before the flag, so a reader that sees the clock frozen also sees its
    // time.
    g_frozenAt = ms;
    g_frozen = true;
}

void Win32Test_AdvanceTime(DWORD ms)
{
    if (!g_frozen)
        Win32Test_SetTime(RealTime());
    g_frozenAt = g_frozenAt.load() + ms;
}

void Win32Test_UseRealTime()
{
    g_frozen = false;
}
