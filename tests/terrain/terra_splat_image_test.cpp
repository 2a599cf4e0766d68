// The terrain drawn headless: two textures meeting along a column blend into
// each other with no seam, no hole and no dark or doubled line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/Math3D.h"
#include "terra_fixture.h"
#include "tests/scene/SceneTestDevice.h"

namespace {

TextureRef MemoryTexture(const char* name, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> bmp = SolidBmp(r, g, b);
    return g_TextureManager.LoadFromMemory(bmp.data(), (int)bmp.size(), name, "terra_test/", false);
}

}  // namespace

TEST(TerraSplatImage, TwoTexturesMeetWithoutASeam) {
    SceneTestDevice dev(96, 96);
    IDirect3DDevice8* d = dev.device;
    ASSERT_NE(d, nullptr);
    // Columns 0..3 red, 4..8 green: the cells of column 3 (x from -1 to 0) mix.
    auto t = LoadTerra(TerraBody({"red.bmp", "green.bmp"}, 8, 8, 9, 9, [](int i, int) { return i < 4 ? 1 : 2; },
                                 [](int, int) { return 0.0f; }));
    TNode_Terra& n = t->node;
    n.textures[0].texture = MemoryTexture("black.bmp", 0, 0, 0);
    n.textures[1].texture = MemoryTexture("red.bmp", 255, 0, 0);
    n.textures[2].texture = MemoryTexture("green.bmp", 0, 255, 0);

    // Straight down on a 4 x 4 window around the origin: x runs across the
    // screen, +z up it.
    D3DXMATRIX view, proj;
    MatrixLookAt(view, D3DXVECTOR3(0, 10, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    D3DXMatrixOrthoLH(&proj, 4.0f, 4.0f, 1.0f, 20.0f);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &proj);
    ExtractFrustum(d, g_FrustumPlanes);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    d->BeginScene();
    n.Render(d);
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);
    SceneTestFrame f = dev.LastFrame();
    ASSERT_EQ(f.width, 96);
    WriteScenePng(f, "terra-splat.png");

    // World x = -2 + 4 * (px + 0.5) / 96.
    const int tol = 10;
    for (int py = 4; py < 92; py += 3) {
        int lastRed = 256;
        for (int px = 2; px < 94; ++px) {
            const uint8_t* p = f.At(px, py);
            const float x = -2.0f + 4.0f * (px + 0.5f) / 96.0f;
            ASSERT_LE(p[2], tol) << px << "," << py;                           // no hole to the clear colour
            ASSERT_NEAR(p[0] + p[1], 255, 2 * tol) << px << "," << py;        // layers sum to one
            ASSERT_LE(p[0], lastRed + tol) << px << "," << py;                 // red only falls towards +x
            lastRed = p[0];
            if (x < -1.1f) {
                ASSERT_GE(p[0], 255 - tol) << px << "," << py;
            }
            if (x > 0.1f) {
                ASSERT_GE(p[1], 255 - tol) << px << "," << py;
            }
            if (x > -0.9f && x < -0.1f) {
                // Halfway across the mixed column the two weigh alike.
                const float want = 255.0f * (-x);
                ASSERT_NEAR(p[0], want, 24.0f) << px << "," << py;
            }
        }
    }
}
