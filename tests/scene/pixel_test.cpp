// The fade, a text label and the loading screen drawn headless and read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "SceneTestDevice.h"
#include "SceneTestKinds.h"
#include "scene/TNode_Desc.h"
#include "scene/TNode_Fade.h"
#include "scene/TNode_Font.h"
#include "scene/TNode_Loader.h"
#include "scene/TScene.h"

namespace {

const int kW = 256, kH = 192;

// Compares the first three bytes of a pixel, taken as red, green and blue. These are EXPECT
// checks, so the test goes on after a mismatch and one run reports each channel and sample point
// that is off.
void ExpectColour(const uint8_t* p, int r, int g, int b, int tolerance, const char* what) {
    EXPECT_NEAR(p[0], r, tolerance) << what;
    EXPECT_NEAR(p[1], g, tolerance) << what;
    EXPECT_NEAR(p[2], b, tolerance) << what;
}

// The tests share one device, made once for the suite and handed to g_Scene. Without a device the
// scene is not initialised and SetUp skips each test before it touches the scene.
class ScenePixels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dev = new SceneTestDevice(kW, kH);
        if (dev->device) g_Scene.Init(dev->device);
    }
    static void TearDownTestSuite() {
        // The order matters: the scene drops its nodes, then its device, and only then is the
        // device deleted, so g_Scene is not left with a dead pointer.
        g_Scene.Clear();
        g_Scene.Init(nullptr);  // the later tests run without a device again
        delete dev;
        dev = nullptr;
    }
    void SetUp() override {
        if (!dev->device) GTEST_SKIP() << "no device";
        ResetScene();
    }
    // Draws one complete frame with just this node over the clear colour and reads it back after
    // Present. A D3DCOLOR is 0xAARRGGBB, so 0xFF2040C0 clears to red 32, green 64, blue 192, the
    // values the fade cases start from.
    SceneTestFrame Draw(TNode& node, D3DCOLOR clear) {
        IDirect3DDevice8* d = dev->device;
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
        node.Render(d);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        return dev->LastFrame();
    }
    static SceneTestDevice* dev;
};

SceneTestDevice* ScenePixels::dev = nullptr;

bool HaveContent(const char* path) { return std::filesystem::exists(std::string(VD_BUILD_DIR) + "/" + path); }

}  // namespace

TEST_F(ScenePixels, FadeMixesTheScreenWithItsColour) {
    TNode_Fade fade;
    fade.Init();
    std::istringstream body("255 255 0 30");
    fade.Load(body);
    struct Case {
        float alpha;
        int r, g, b;
    } cases[] = {
        {0.0f, 32, 64, 192},                                       // draws nothing
        {255.0f, 255, 255, 0},                                     // covered
        {127.9f, 32 + (255 - 32) * 127 / 255, 64 + (255 - 64) * 127 / 255, 192 - 192 * 127 / 255},  // a = 127
    };
    // The last case expects an alpha of 127.9 to be cut to 127: red 32 + 223 * 127 / 255 = 143,
    // green 64 + 95 = 159, blue 192 - 95 = 97. The nine sample points show that the fade reaches
    // the whole screen.
    for (const Case& c : cases) {
        fade.alpha = c.alpha;
        SceneTestFrame f = Draw(fade, 0xFF2040C0);
        ASSERT_EQ(f.width, kW);
        for (float fx : {0.1f, 0.5f, 0.9f})
            for (float fy : {0.1f, 0.5f, 0.9f}) ExpectColour(f.AtFraction(fx, fy), c.r, c.g, c.b, 3, "fade");
        if (c.alpha == 127.9f) WriteScenePng(f, "scene_fade.png");
    }
    fade.Release();
}

TEST_F(ScenePixels, LabelDrawsItsGlyphsAndNothingWithoutTheFontPicture) {
    if (!HaveContent("Data/GUI/Font.tga")) GTEST_SKIP() << "content not generated";
    TNode_Font font;
    std::snprintf(font.name, sizeof font.name, "Font");
    font.Init();
    ASSERT_TRUE(g_TextureManager.IsLoaded(font.texture));
    font.AddLabel(0.1f, 0.3f, 0.4f, 255, 255, 255, 255);
    std::strcpy(font.labels[0].text, "HH");
    SceneTestFrame f = Draw(font, 0xFF000000);
    WriteScenePng(f, "scene_label.png");
    // Somewhere inside the first glyph's cell the letter is lit; far from the
    // label the screen stays black.
    int lit = 0;
    // The scan covers columns 25 to 70 and rows 57 to 133, and more than 30 of those pixels must
    // have a red value above 128.
    float w = 0.45f * 0.4f;
    for (int y = (int)(0.3f * kH); y < (int)(0.7f * kH); ++y)
        for (int x = (int)(0.1f * kW); x < (int)((0.1f + w) * kW); ++x) lit += f.At(x, y)[0] > 128;
    EXPECT_GT(lit, 30);
    ExpectColour(f.AtFraction(0.8f, 0.1f), 0, 0, 0, 2, "outside");
    ExpectColour(f.AtFraction(0.5f, 0.9f), 0, 0, 0, 2, "below");

    TNode_Font missing;
    missing.Init();
    missing.texture = g_TextureManager.Load("NoSuchFont.tga", "Data\\GUI\\", true);
    EXPECT_FALSE(g_TextureManager.IsLoaded(missing.texture));
    // The same labels that drew above, so a black screen cannot come from an empty list. The point
    // checked next, (0.15, 0.5), lies inside the area scanned for lit pixels.
    missing.labels = font.labels;
    SceneTestFrame empty = Draw(missing, 0xFF000000);
    ExpectColour(empty.AtFraction(0.15f, 0.5f), 0, 0, 0, 2, "missing font");
    font.Release();
    missing.Release();
}

TEST_F(ScenePixels, LoadingScreenFillsItsBarWithTheProgress) {
    if (!HaveContent("Texture/Loading.tga")) GTEST_SKIP() << "content not generated";
    TNode_Loader* loader = static_cast<TNode_Loader*>(g_Scene.loader);
    ASSERT_NE(loader, nullptr);
    // A point inside the bar's window, a quarter along the fill.
    float px = 0.1875f + 0.625f * 0.25f, py = 0.63f + 0.5f / 30.0f;
    // Update sets the progress and Render draws it. There is no BeginScene or Present here as in
    // Draw: the frame is read straight after Render, so Render has to finish the frame itself. The
    // sample point is (0.34375, 0.647), a spot that changes between empty and full.
    loader->Update(0.0f);
    loader->Render(dev->device);
    SceneTestFrame empty = dev->LastFrame();
    loader->Update(1.0f);
    loader->Render(dev->device);
    SceneTestFrame full = dev->LastFrame();
    loader->Update(50.0f);  // a stray progress draws no wider than the bar
    loader->Render(dev->device);
    SceneTestFrame over = dev->LastFrame();
    WriteScenePng(full, "scene_loading.png");
    const uint8_t* a = empty.AtFraction(px, py);
    const uint8_t* b = full.AtFraction(px, py);
    EXPECT_GT(std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]), 30);
    // Compares the three colour bytes and ignores any fourth. ASSERT ends the test at the first
    // differing pixel instead of printing a message for each one.
    for (int y = 0; y < full.height; ++y)
        for (int x = 0; x < full.width; ++x)
            ASSERT_EQ(std::memcmp(full.At(x, y), over.At(x, y), 3), 0) << x << "," << y;
}
