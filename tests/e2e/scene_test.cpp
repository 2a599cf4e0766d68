// The demo scene end to end: loaded headless from the generated content,
// started, run for a few hundred frames while its fade clears, and drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "../scene/SceneTestDevice.h"
#include "engine/Math3D.h"
#include "scene/TNode_EMD_OctoTree.h"
#include "scene/TNode_Fade.h"
#include "scene/TNode_Font.h"
#include "scene/TNode_Loader.h"
#include "scene/TScene.h"

namespace {

const int kW = 800, kH = 600;

double Brightness(const SceneTestFrame& f, float y0, float y1) {
    double sum = 0;
    int n = 0;
    for (int y = (int)(y0 * f.height); y < (int)(y1 * f.height); y += 4)
        for (int x = 0; x < f.width; x += 4) {
            const uint8_t* p = f.At(x, y);
            sum += p[0] + p[1] + p[2];
            ++n;
        }
    return n ? sum / (3.0 * n) : 0;
}

void SetCamera(IDirect3DDevice8* d) {
    D3DXMATRIX view, proj;
    MatrixLookAt(view, D3DXVECTOR3(0, 14, -42), D3DXVECTOR3(0, 2, 0), D3DXVECTOR3(0, 1, 0));
    D3DXMatrixPerspectiveFovLH(&proj, 0.9f, (float)kW / kH, 0.5f, 400.0f);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &proj);
    ExtractFrustum(d, g_FrustumPlanes);
    // As the frame render does for the scene.
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
}

}  // namespace

TEST(SceneEndToEnd, DemoSceneLoadsRunsFadesAndDraws) {
    const std::string file = "Data/Scenes/Demo.txt";
    ASSERT_TRUE(std::filesystem::exists(file)) << "the content generator writes " << file;
    SceneTestDevice dev(kW, kH);
    ASSERT_NE(dev.device, nullptr);
    IDirect3DDevice8* d = dev.device;
    g_Scene.Init(d);
    ASSERT_NE(g_Scene.loader, nullptr);

    ASSERT_EQ(g_Scene.LoadScene(file.c_str()), 0);
    EXPECT_GT(TScene::GetObjectCount(), 60);
    NodeRef fadeRef = TScene::FindNodeByName("Fade");
    NodeRef fontRef = TScene::FindNodeByName("Font");
    NodeRef treeRef = TScene::FindNodeByType("EMD_OctoTree");
    ASSERT_NE(fadeRef.node, nullptr);
    ASSERT_NE(fontRef.node, nullptr);
    ASSERT_NE(treeRef.node, nullptr);
    auto* fade = static_cast<TNode_Fade*>(fadeRef.node);
    auto* font = static_cast<TNode_Font*>(fontRef.node);
    EXPECT_GE(font->FindLabel("Time"), 0);

    // One loading frame, as the reader shows them, for the record.
    g_Scene.loader->Update(0.6f);
    g_Scene.loader->Render(d);
    SceneTestFrame loading = dev.LastFrame();
    ASSERT_EQ(loading.width, kW);
    EXPECT_TRUE(WriteScenePng(loading, "loading.png"));
    EXPECT_GT(Brightness(loading, 0.0f, 1.0f), 5.0);

    // The front end's set-up: one update and one render before the start.
    SetCamera(d);
    g_Scene.Update(0.0f);
    d->BeginScene();
    g_Scene.Render();
    d->EndScene();
    g_Scene.Start();
    EXPECT_EQ(static_cast<TNode_EMD_OctoTree*>(treeRef.node)->built, 1);

    // The screen starts covered and the fade clears it.
    fade->alpha = 255.0f;
    fade->fadeIn = 0;
    double firstBrightness = -1, lastAlpha = 256;
    int drawn = 0;
    for (int frame = 0; frame < 300; ++frame) {
        g_Scene.Update(16.0f);
        EXPECT_LE(fade->alpha, lastAlpha);
        lastAlpha = fade->alpha;
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF6F9FD8, 1.0f, 0);
        g_Scene.Render();
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        drawn = g_Scene.drawnCount;
        if (frame == 0) firstBrightness = Brightness(dev.LastFrame(), 0.0f, 1.0f);
    }
    EXPECT_EQ(fade->alpha, 0.0f);
    EXPECT_GT(drawn, 0);

    SceneTestFrame scene = dev.LastFrame();
    EXPECT_TRUE(WriteScenePng(scene, "scene.png"));
    EXPECT_LT(firstBrightness, Brightness(scene, 0.0f, 1.0f) - 20.0);
    // The lower half shows the lit, textured ground, not the clear colour.
    int notSky = 0, samples = 0;
    for (int y = kH * 3 / 4; y < kH; y += 8)
        for (int x = 0; x < kW; x += 8, ++samples) {
            const uint8_t* p = scene.At(x, y);
            notSky += std::abs(p[0] - 0x6F) + std::abs(p[1] - 0x9F) + std::abs(p[2] - 0xD8) > 40;
        }
    EXPECT_GT(notSky, samples / 2);
    // The big label is drawn in white over the scene.
    const FontLabel& title = font->labels[font->FindLabel("Label1")];
    int white = 0;
    for (int y = (int)(title.y * kH); y < (int)((title.y + title.size) * kH); ++y)
        for (int x = (int)(title.x * kW); x < (int)((title.x + 0.5f) * kW); ++x) {
            const uint8_t* p = scene.At(x, y);
            white += p[0] > 230 && p[1] > 230 && p[2] > 230;
        }
    EXPECT_GT(white, 200);

    g_Scene.Stop();
    g_Scene.Clear();
    EXPECT_EQ(TScene::GetObjectCount(), 0);
}
