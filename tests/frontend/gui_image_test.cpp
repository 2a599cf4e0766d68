// The GUI drawn headless from the generated description and skin: the main
// menu ("frames/menu.png") and a dialog with every control kind over the game
// selection ("frames/gui-controls.png"), with the pixels that show the skin,
// the captions and the hover look checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/BufferManager.h"
#include "engine/Core.h"
#include "engine/TextureManager.h"
#include "frontend/gui/GUI_Manager.h"
#include "platform/d3d8/testing_d3d8.h"
#include "tests/common/GameDevice.h"

namespace {

const int kWidth = 800, kHeight = 600;

struct Frame {
    std::vector<uint8_t> px;
    UINT w = 0, h = 0;
    // The pixel at layout position (x, y) of the 1024 x 768 grid.
    const uint8_t* At(float x, float y) const {
        UINT ix = std::min(w - 1, UINT(x / 1024.0f * w)), iy = std::min(h - 1, UINT(y / 768.0f * h));
        return &px[(size_t(iy) * w + ix) * 4];
    }
    // Pixels of a layout rectangle brighter than `level` in all three channels.
    int Bright(float x0, float y0, float x1, float y1, int level) const {
        int n = 0;
        for (float y = y0; y < y1; y += 1.0f)
            for (float x = x0; x < x1; x += 1.0f) {
                const uint8_t* p = At(x, y);
                if (p[0] > level && p[1] > level && p[2] > level) ++n;
            }
        return n;
    }
};

class GuiImage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(dev.device, nullptr) << "no Direct3D device";
        g_ScreenQuadVB = ResourceId();
        g_BufferManager.CreateVB(g_ScreenQuadVB, FVF_SCREENVERTEX, 4);
        ScreenVertex* v = (ScreenVertex*)g_BufferManager.LockVB(g_ScreenQuadVB);
        ASSERT_NE(v, nullptr);
        InitScreenQuad(v);
        g_BufferManager.UnlockVB(g_ScreenQuadVB);
        headless::SetAppDefaults(dev.device);
        headless::SetGameLook(dev.device);
        dev.device->SetRenderState(D3DRS_LIGHTING, FALSE);
        gui.Init(dev.device);
        gui.LoadGUI("Data\\GUI\\GUI.txt");
        ASSERT_GE(gui.count, 100) << "the generated GUI description did not load";
        cursor.screenSize = {float(kWidth), float(kHeight)};
        cursor.mouseSensitivity = 2.25f;
    }
    void TearDown() override {
        g_BufferManager.ReleaseVB(g_ScreenQuadVB);
        g_FocusWidget = nullptr;
        g_CaptureWidget = nullptr;
    }

    // The cursor at a layout position; one mouse update without buttons.
    void MoveTo(float x, float y) {
        cursor.mousePos = {x / 1024.0f * kWidth, y / 768.0f * kHeight};
        DIMOUSESTATE idle{};
        gui.UpdateMouse(cursor, idle, true, false);
    }
    void OpenDialog(const char* name, float anchor) {
        float w = gui.GetWidth(name), h = gui.GetHeight(name);
        gui.SetX(name, 0.5f - w / 2);
        gui.SetY(name, anchor - h / 2);
        gui.SetTopmost(name, true);
        gui.Show(name, true);
        gui.FocusFirst(name);
    }
    Frame Draw(const char* file) {
        IDirect3DDevice8* d = dev.device;
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF00FF, 1.0f, 0);
        d->BeginScene();
        gui.Render(d);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        Frame f;
        EXPECT_TRUE(Testing_D3D8_ReadFrame(d, f.px, f.w, f.h));
        EXPECT_TRUE(Testing_WritePNG(std::string(VD_BUILD_DIR) + "/frames/" + file, f.w, f.h, f.px.data()));
        return f;
    }
    // A stand-in for the slideshow pictures the application loads.
    void SetShots(const char* shot, const char* shot2) {
        TextureRef picture = g_TextureManager.Load("Loading.tga", "Texture/", true);
        gui.SetTexture(shot, picture);
        gui.SetTexture(shot2, picture);
        gui.SetAlpha(shot2, 0);
    }

    headless::GameDevice dev{"VdGuiImage", "gui", kWidth, kHeight};
    GUI_Manager gui;
    CursorState cursor{};
};

TEST_F(GuiImage, MainMenuDrawsFromTheGeneratedDescriptionAndSkin) {
    gui.FitToParent("IDD_Main", true);
    gui.Show("IDD_Main", true);
    gui.FocusFirst("IDD_Main");
    SetShots("IDM_ScreenShot", "IDM_ScreenShot2");
    MoveTo(232, 317);  // over "Options"
    ASSERT_TRUE(gui.IsFocused("IDM_Start"));
    Frame f = Draw("menu.png");

    // The backdrop covers the screen: none of the clear colour shows.
    for (float y : {5.0f, 384.0f, 763.0f})
        for (float x : {5.0f, 420.0f, 1019.0f}) {
            const uint8_t* p = f.At(x, y);
            EXPECT_FALSE(p[0] > 200 && p[1] < 60 && p[2] > 200) << x << "," << y;
        }
    // A normal button face is steel blue, the hovered one amber.
    const uint8_t* steel = f.At(90, 375);
    EXPECT_GT(steel[2], steel[0]) << "blue over red on a button face";
    const uint8_t* amber = f.At(90, 317);
    EXPECT_GT(amber[0], amber[2] + 60) << "red over blue on the hovered button";
    // Captions are drawn in white on their buttons, not beside them.
    EXPECT_GT(f.Bright(180, 240, 290, 280, 200), 20) << "Start Game";
    EXPECT_EQ(f.Bright(20, 240, 66, 280, 200), 0);
    // The slideshow picture shows in its frame.
    const uint8_t* shot = f.At(720, 395);
    EXPECT_GT(shot[0] + shot[1] + shot[2], 60);

    // Drawing leaves the blend and depth states at fixed values, whatever they were.
    DWORD dest = 0, blend = 1, test = 1, z = 0, ref = 1;
    dev.device->GetRenderState(D3DRS_DESTBLEND, &dest);
    dev.device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    dev.device->GetRenderState(D3DRS_ALPHATESTENABLE, &test);
    dev.device->GetRenderState(D3DRS_ZENABLE, &z);
    dev.device->GetRenderState(D3DRS_ALPHAREF, &ref);
    EXPECT_EQ(dest, (DWORD)D3DBLEND_ONE);
    EXPECT_EQ(blend, (DWORD)FALSE);
    EXPECT_EQ(test, (DWORD)FALSE);
    EXPECT_EQ(z, (DWORD)TRUE);
    EXPECT_EQ(ref, 0u);
}

TEST_F(GuiImage, ADialogShowsEveryControlKind) {
    gui.FitToParent("IDD_GameSelect", true);
    gui.Show("IDD_GameSelect", true);
    SetShots("IDGS_ScreenShot", "IDGS_ScreenShot2");
    gui.SetText("IDGS_User", "Anna");
    OpenDialog("IDD_CarSel", 0.645f);
    gui.SetText("IDCS_CarName", "Beemer");
    const char* sliders[] = {"IDCS_SLCarSpeed", "IDCS_SLCarAccel", "IDCS_SLCarHandle", "IDCS_SLCarMass"};
    int values[] = {80, 65, 45, 30};
    for (int i = 0; i < 4; ++i) {
        gui.SetSliderMax(sliders[i], 100);
        gui.SetSliderValue(sliders[i], values[i]);
    }
    gui.SetEnabled("IDCS_SLCarMass", false);  // a disabled slider: fill without thumb
    ASSERT_TRUE(gui.IsFocused("IDCS_CarName"));

    // Hover the next arrow: its amber face.
    Base_Widget* next = gui.FindWidget("IDCS_NextCar");
    ASSERT_NE(next, nullptr);
    float ax = 0, ay = 0;
    next->GetAbsolutePos(ax, ay);
    float cx = (ax + next->GetWidth() / 2) * 1024, cy = (ay + next->GetHeight() / 2) * 768;
    MoveTo(cx, cy);
    Frame f = Draw("gui-controls.png");

    const uint8_t* arrow = f.At(cx - 12, cy + 8);
    EXPECT_GT(arrow[0], arrow[2] + 40) << "hovered arrow is amber";
    // The speed slider's fill is amber up to its thumb, its track dark beyond.
    Base_Widget* speed = gui.FindWidget("IDCS_SLCarSpeed");
    ASSERT_NE(speed, nullptr);
    speed->GetAbsolutePos(ax, ay);
    float sy = (ay + speed->GetHeight() / 2) * 768, sx = ax * 1024, sw = speed->GetWidth() * 1024;
    const uint8_t* fill = f.At(sx + sw * 0.3f, sy);
    EXPECT_GT(fill[0], fill[2] + 60) << "fill";
    const uint8_t* track = f.At(sx + sw * 0.95f, sy);
    EXPECT_LT(track[0], 90) << "track";
    // The dialog's caption band carries its caption in white.
    float dx = gui.GetX("IDD_CarSel") * 1024, dy = gui.GetY("IDD_CarSel") * 768;
    EXPECT_GT(f.Bright(dx + 200, dy + 10, dx + 440, dy + 44, 200), 20);
}

}  // namespace
