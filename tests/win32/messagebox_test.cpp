/*
 * Checks that a headless run records message boxes and answers them at once, and which environment
 * settings make a run headless. The second test changes the environment of the whole process, so
 * it saves four variables first and puts them back at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/testing.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_internal.h"

namespace {

TEST(MessageBox, RecordsEveryBoxAndNeverBlocksHeadless)
{
    ASSERT_TRUE(Win32_IsHeadless());  // the test run is headless
    // Taking the boxes also empties the record; this drops what earlier tests left, so the count
    // of 2 is exact.
    Win32Test_TakeMessageBoxes();
    EXPECT_EQ(MessageBoxA(nullptr, "Warning", "Cant create log  file", MB_OK), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "Texture a.tga not loaded.", "Warning!", MB_OK | MB_ICONWARNING), IDOK);
    const auto boxes = Win32Test_TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].text, "Warning");
    EXPECT_EQ(boxes[0].caption, "Cant create log  file");
    EXPECT_EQ(boxes[0].type, (UINT)MB_OK);
    EXPECT_EQ(boxes[1].caption, "Warning!");
    EXPECT_EQ(boxes[1].type, (UINT)(MB_OK | MB_ICONWARNING));
    EXPECT_TRUE(Win32Test_TakeMessageBoxes().empty());
}

TEST(MessageBox, HeadlessDetection)
{
    struct Env { const char* name; const char* value; };
    const char* keep[] = {"VALDRIFT_HEADLESS", "SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"};
    std::string saved[4];
    // Tells a variable that was unset from one that was set but empty.
    bool had[4];
    for (int i = 0; i < 4; ++i) {
        const char* v = std::getenv(keep[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
    }
    // Null clears a variable. WAYLAND_DISPLAY is cleared each time, so the runner's own session
    // can't pass for a display.
    auto set = [&](const char* hl, const char* drv, const char* disp) {
        hl ? setenv("VALDRIFT_HEADLESS", hl, 1) : unsetenv("VALDRIFT_HEADLESS");
        drv ? setenv("SDL_VIDEODRIVER", drv, 1) : unsetenv("SDL_VIDEODRIVER");
        disp ? setenv("DISPLAY", disp, 1) : unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    };
    set("1", nullptr, ":0");
    EXPECT_TRUE(Win32_IsHeadless());
    set(nullptr, "offscreen", ":0");
    // The driver decides here, although a display is named.
    EXPECT_TRUE(Win32_IsHeadless());
    set(nullptr, "dummy", ":0");
    EXPECT_TRUE(Win32_IsHeadless());
    set(nullptr, nullptr, nullptr);
    EXPECT_TRUE(Win32_IsHeadless());
    set("0", "x11", ":0");
    // "0" does not ask for headless, and with a real driver and a display nothing else does.
    EXPECT_FALSE(Win32_IsHeadless());
    for (int i = 0; i < 4; ++i)
        had[i] ? setenv(keep[i], saved[i].c_str(), 1) : unsetenv(keep[i]);
}

}  // namespace
