// Test helpers of the GUI tests: a skin that records what the widgets draw
// instead of drawing it, a folder of the test's own, and key events by DIK_
// code.
#pragma once

#include <string>
#include <vector>

#include <unistd.h>

#include "frontend/gui/GUI_Manager.h"
#include "frontend/gui/GUI_Skin.h"

namespace guitest {

struct Quad {
    int texture;  // the texture reference's slot
    float x, y, w, h;
    D3DCOLOR colour;
    float u0, v0, u1, v1;
};

struct ElementCall {
    int index;
    GUI_Rect clip;
    float x, y, w, h;
    D3DCOLOR colour;
};

struct TextCall {
    std::string text;
    float x, y;
    D3DCOLOR colour;
};

class RecordingSkin : public GUI_Skin {
public:
    void DrawElement(int index, GUI_Rect clip, float x, float y, float w, float h, D3DCOLOR colour) const override {
        elementCalls.push_back({index, clip, x, y, w, h, colour});
        GUI_Skin::DrawElement(index, clip, x, y, w, h, colour);
    }
    void DrawText(const char* text, GUI_Rect clip, float x, float y, float size, D3DCOLOR colour) const override {
        textCalls.push_back({text ? text : "", x, y, colour});
        GUI_Skin::DrawText(text, clip, x, y, size, colour);
    }
    void Forget() const {
        quads.clear();
        elementCalls.clear();
        textCalls.clear();
    }

    mutable std::vector<Quad> quads;
    mutable std::vector<ElementCall> elementCalls;
    mutable std::vector<TextCall> textCalls;

protected:
    void DrawQuad(const TextureRef& tex, ResourceId, float x, float y, float w, float h, D3DCOLOR colour, float u0,
                  float v0, float u1, float v1) const override {
        quads.push_back({tex.index, x, y, w, h, colour, u0, v0, u1, v1});
    }
};

// A skin of sixteen one-piece elements (type 0), element 7's piece 0.02 x
// 0.03 (the slider thumb), element 1 with margins (the window's client
// margins).
inline void FillPlainSkin(GUI_Skin& skin) {
    skin.elements.clear();
    for (int i = 0; i < 16; ++i) {
        GUI_SkinElement e;
        e.type = 0;
        e.pieces.push_back({0.05f, 0.05f, 0.0f, 0.0f, 0.1f, 0.1f});
        skin.elements.push_back(e);
    }
    skin.elements[7].pieces[0].w = 0.02f;
    skin.elements[7].pieces[0].h = 0.03f;
    skin.elements[1].marginLeft = 0.01f;
    skin.elements[1].marginTop = 0.05f;
    skin.elements[1].marginRight = 0.01f;
    skin.elements[1].marginBottom = 0.01f;
}

inline DIDEVICEOBJECTDATA KeyEvent(int dik, bool down = true) {
    DIDEVICEOBJECTDATA e{};
    e.dwOfs = (DWORD)dik;
    e.dwData = down ? 0x80 : 0;
    return e;
}

// A folder of the test's own under the working directory.
inline std::string TestFolder(const char* tag) {
    return std::string("gui_test_") + tag + "_" + std::to_string(getpid());
}

// Clears the toolkit's globals between tests.
inline void ResetGlobals() {
    g_FocusWidget = nullptr;
    g_CaptureWidget = nullptr;
    g_ClickCount = 1;
    g_LastClickTime = 0;
}

}  // namespace guitest
