// The texture layer and a decal drawn headless over a white terrain: the
// layer's blend modes and the decal's rectangle on the ground.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <vector>

#include "engine/Math3D.h"
#include "terra_fixture.h"
#include "terrain/TNode_GFX_TerraDecal.h"
#include "terrain/TNode_GFX_TerraLayer.h"
#include "tests/scene/SceneTestDevice.h"

namespace {

// Makes a one-colour image in memory and registers it under the given name, so the pixel tests
// read no image files from disk.
TextureRef MemoryTexture(const char* name, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> bmp = SolidBmp(r, g, b);
    return g_TextureManager.LoadFromMemory(bmp.data(), (int)bmp.size(), name, "terra_layer_test/", true);
}

void Load(TNode_GFX& c, const char* body) {
    std::istringstream in(body);
    c.Load(in);
}

// A white 8 x 8 terrain seen straight down through a 4 x 4 window.
struct WhiteGround {
    // The device is declared before the terrain, so it is created first and destroyed last, after
    // the terrain has gone.
    SceneTestDevice dev{64, 64};
    std::unique_ptr<TestTerra> t;
    WhiteGround() {
        // Nine vertices over 8 units give 1 x 1 cells at height 0. Every vertex uses slot 1, the
        // slot of the one named image, whose texture is then replaced by the generated white one.
        t = LoadTerra(TerraBody({"white.bmp"}, 8, 8, 9, 9, [](int, int) { return 1; }, [](int, int) { return 0.0f; }));
        t->node.textures[1].texture = MemoryTexture("white.bmp", 255, 255, 255);
    }
    // The terrain is rendered first because the component blends with what is already in the
    // target. The frame is fetched after Present and also written as a png.
    SceneTestFrame Draw(TNode_GFX* component, const char* png) {
        IDirect3DDevice8* d = dev.device;
        D3DXMATRIX view, proj;
        // The view runs along -y, so the up vector has to be +z; +y would be parallel to it.
        MatrixLookAt(view, D3DXVECTOR3(0, 10, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
        D3DXMatrixOrthoLH(&proj, 4.0f, 4.0f, 1.0f, 20.0f);
        d->SetTransform(D3DTS_VIEW, &view);
        d->SetTransform(D3DTS_PROJECTION, &proj);
        // The planes are taken from the device's matrices, so both transforms must be set before
        // this.
        ExtractFrustum(d, g_FrustumPlanes);
        // Cleared to black, so ground that failed to draw cannot pass for white terrain.
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        d->BeginScene();
        t->node.Render(d);
        component->Render(d);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        SceneTestFrame f = dev.LastFrame();
        WriteScenePng(f, png);
        return f;
    }
};

}  // namespace

// White ground makes the sums simple: multiplying by (128, 64, 255) returns that colour, while a
// mask of 128 leaves 255 - 128 = 127 of the ground and a black layer adds nothing.
TEST(TerraLayerImage, MultiplyAndMaskedColour) {
    struct Case {
        const char* what;
        const char* body;
        uint8_t layer[3], mask[3];
        int want[3];
    } cases[] = {
        {"one image multiplies", "Light\nnone", {128, 64, 255}, {0, 0, 0}, {128, 64, 255}},
        {"mask cuts out, colour adds", "Paint\nMask", {0, 0, 255}, {255, 255, 255}, {0, 0, 255}},
        {"half mask", "Paint\nMask", {0, 0, 0}, {128, 128, 128}, {127, 127, 127}},
    };
    int n = 0;
    for (const Case& c : cases) {
        WhiteGround g;
        ASSERT_NE(g.dev.device, nullptr);
        TNode_GFX_TerraLayer layer;
        layer.Attach(g.dev.device, &g.t->node);
        Load(layer, c.body);
        layer.Update(0);
        std::string tag = std::to_string(n++);
        // Load has already filled in the texture named by the body; the generated one takes its
        // place before drawing.
        layer.quads[0].texture1 = MemoryTexture(("layer" + tag + ".bmp").c_str(), c.layer[0], c.layer[1], c.layer[2]);
        if (layer.HasMask())
            layer.quads[0].texture2 = MemoryTexture(("mask" + tag + ".bmp").c_str(), c.mask[0], c.mask[1], c.mask[2]);
        SceneTestFrame f = g.Draw(&layer, ("terra-layer-" + tag + ".png").c_str());
        ASSERT_EQ(f.width, 64);
        for (auto [fx, fy] : {std::pair{0.1f, 0.1f}, {0.5f, 0.5f}, {0.9f, 0.3f}, {0.3f, 0.9f}}) {
            const uint8_t* p = f.AtFraction(fx, fy);
            for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(p[ch], c.want[ch], 10) << c.what << " channel " << ch;
        }
        layer.Release();
    }
}

TEST(TerraDecalImage, RectangleOnTheGround) {
    WhiteGround g;
    ASSERT_NE(g.dev.device, nullptr);
    TNode_GFX_TerraDecal decal;
    decal.Attach(g.dev.device, &g.t->node);
    // 2 wide, 1 deep, centred at (0.5, 0.5): x from -0.5 to 1.5, z from 0 to 1.
    Load(decal, "1\n0.5 0.5\n2 1\n0\nred.bmp");
    decal.decals[0].texture = MemoryTexture("red.bmp", 255, 0, 0);
    decal.Update(0);
    SceneTestFrame f = g.Draw(&decal, "terra-decal.png");
    ASSERT_EQ(f.width, 64);
    // Screen x = (world x + 2) / 4, screen y = (2 - world z) / 4.
    auto at = [&](float x, float z) { return f.AtFraction((x + 2) / 4, (2 - z) / 4); };
    for (auto [x, z] : {std::pair{0.5f, 0.5f}, {-0.3f, 0.2f}, {1.3f, 0.8f}}) {
        const uint8_t* p = at(x, z);
        EXPECT_GE(p[0], 240) << x << "," << z;
        EXPECT_LE(p[1], 15) << x << "," << z;
    }
    // The first four points lie 0.3 units outside one edge each, about 5 pixels at 16 pixels per
    // unit.
    for (auto [x, z] : {std::pair{-0.8f, 0.5f}, {1.8f, 0.5f}, {0.5f, 1.3f}, {0.5f, -0.3f}, {-1.5f, -1.5f}}) {
        const uint8_t* p = at(x, z);
        // Green tells the two apart, since red is 255 in both the decal and the white ground.
        EXPECT_GE(p[1], 240) << x << "," << z;  // the white ground
    }
    decal.Release();
}
