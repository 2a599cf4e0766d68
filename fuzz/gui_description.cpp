// libFuzzer target: the GUI description reader over arbitrary bytes, then
// the frame's mouse, keys and drawing over whatever it built, headless.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "frontend/gui/GUI_Manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GUI_Manager gui;
    g_ActiveGUI = &gui;
    // Sixteen one-piece elements, so every control has something to draw.
    for (int i = 0; i < 16; ++i) {
        GUI_SkinElement e;
        e.pieces.push_back({0.05f, 0.05f, 0, 0, 0.1f, 0.1f});
        gui.skin.elements.push_back(e);
    }
    gui.skin.font.texture.index = 0;
    gui.root.Init(gui.skin);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::in | std::ios::binary);
    gui.ReadGUI(in);
    for (int i = 0; i < gui.count; ++i) gui.controls[i].widget->Show();
    if (gui.count > 0) gui.FocusFirst(gui.controls[0].name);
    CursorState cursor{{400, 300}, {800, 600}, 2.25f};
    DIMOUSESTATE press{}, release{};
    press.rgbButtons[0] = 0x80;
    gui.UpdateMouse(cursor, press, true, false);
    gui.UpdateMouse(cursor, release, true, false);
    DIDEVICEOBJECTDATA keys[2] = {};
    keys[0].dwOfs = DIK_DOWN;
    keys[0].dwData = 0x80;
    keys[1].dwOfs = DIK_RETURN;
    keys[1].dwData = 0x80;
    gui.OnKeyboard(nullptr, keys, 2);
    gui.root.DrawTree(gui.skin);
    g_FocusWidget = nullptr;
    g_CaptureWidget = nullptr;
    return 0;
}
