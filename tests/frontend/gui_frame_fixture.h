// A GUI manager with a plain skin and one shown window, driven by mouse
// updates at screen fractions, as the application drives it every frame.
#pragma once

#include <gtest/gtest.h>

#include "frontend/gui/GUI_Manager.h"
#include "platform/win32/testing_win32.h"
#include "tests/frontend/gui_test_skin.h"

namespace guitest {

class GuiFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGlobals();
        Win32Test_SetTime(100000);
        g_ActiveGUI = &gui;
        FillPlainSkin(gui.skin);
        gui.root.Init(gui.skin);
        cursor.screenSize = {1000.0f, 1000.0f};
        cursor.mouseSensitivity = 2.25f;
        // Window "W" at 0.1, 0.1 with client margins 0.01, 0.05: its client
        // origin is (0.11, 0.15).
        gui.CreateWindow("W", 0.1f, 0.1f, 0.6f, 0.6f);
    }
    void TearDown() override {
        ResetGlobals();
        Win32Test_UseRealTime();
    }

    // One frame's mouse update with the cursor at (x, y) and the buttons as
    // given; the clock moves on past the double-click time.
    void Update(float x, float y, bool left = false, bool right = false, bool accept = true) {
        Win32Test_AdvanceTime(1000);
        cursor.mousePos = {x * cursor.screenSize.x, y * cursor.screenSize.y};
        DIMOUSESTATE s{};
        s.rgbButtons[0] = left ? 0x80 : 0;
        s.rgbButtons[1] = right ? 0x80 : 0;
        gui.UpdateMouse(cursor, s, accept, false);
    }
    void Keys(std::initializer_list<int> downs) {
        std::vector<DIDEVICEOBJECTDATA> events;
        for (int dik : downs) events.push_back(KeyEvent(dik));
        unsigned char keys[256] = {};
        gui.OnKeyboard(keys, events.data(), (unsigned)events.size());
    }
    bool Posted(const char* name, GUI_Event code) const { return gui.WasEvent(gui.postedId, name, code); }

    GUI_Manager gui;
    CursorState cursor{};
};

}  // namespace guitest
