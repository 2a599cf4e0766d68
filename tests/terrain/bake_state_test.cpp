// The render-to-texture bakes that run inside the scene update (road quads,
// baked shadow, projected shadow) leave the device as the renderers expect:
// the states they change are set back, and the first frame drawn after them
// equals the next one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Math3D.h"
#include "road_shadow_fixture.h"
#include "terrain/TNode_GFX_GlobalTerraShadow.h"
#include "terrain/TNode_GFX_TerraRoad.h"
#include "terrain/TNode_GFX_TerraShadow.h"

using rsfix::DeviceSuite;

namespace {

// Everything of the device a renderer may find and rely on.
struct DeviceState {
    std::vector<std::pair<int, DWORD>> render;                 // (state, value)
    std::vector<std::pair<int, DWORD>> stage[8];               // (state, value)
    IDirect3DBaseTexture8* texture[8] = {};
    D3DMATRIX transform[4];  // world, view, projection, texture 0
    D3DVIEWPORT8 viewport{};
    IDirect3DSurface8* rt = nullptr;
    IDirect3DSurface8* ds = nullptr;
    BOOL light[8] = {};
    D3DMATERIAL8 material{};

    explicit DeviceState(IDirect3DDevice8* d) {
        for (int s = 1; s <= 255; ++s) {
            DWORD v = 0xDEADBEEF;
            if (SUCCEEDED(d->GetRenderState((D3DRENDERSTATETYPE)s, &v))) render.push_back({s, v});
        }
        for (int st = 0; st < 8; ++st) {
            for (int s = 1; s <= 32; ++s) {
                DWORD v = 0xDEADBEEF;
                if (SUCCEEDED(d->GetTextureStageState(st, (D3DTEXTURESTAGESTATETYPE)s, &v))) stage[st].push_back({s, v});
            }
            d->GetTexture(st, &texture[st]);
            if (texture[st]) texture[st]->Release();  // only compared
        }
        const D3DTRANSFORMSTATETYPE t[4] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE0};
        for (int k = 0; k < 4; ++k) d->GetTransform(t[k], &transform[k]);
        d->GetViewport(&viewport);
        d->GetRenderTarget(&rt);
        d->GetDepthStencilSurface(&ds);
        if (rt) rt->Release();
        if (ds) ds->Release();
        for (int k = 0; k < 8; ++k) d->GetLightEnable(k, &light[k]);
        d->GetMaterial(&material);
    }
};

// Lists what differs between two snapshots, one line each.
std::string Diff(const DeviceState& a, const DeviceState& b) {
    std::ostringstream out;
    auto values = [&](const std::vector<std::pair<int, DWORD>>& x, const std::vector<std::pair<int, DWORD>>& y,
                      const char* what) {
        for (size_t i = 0; i < x.size() && i < y.size(); ++i)
            if (x[i] != y[i]) {
                char line[96];
                std::snprintf(line, sizeof line, "%s %d: 0x%lx -> 0x%lx\n", what, x[i].first,
                              (unsigned long)x[i].second, (unsigned long)y[i].second);
                out << line;
            }
        if (x.size() != y.size()) out << what << ": state count differs\n";
    };
    values(a.render, b.render, "render state");
    for (int st = 0; st < 8; ++st) {
        values(a.stage[st], b.stage[st], ("stage " + std::to_string(st)).c_str());
        if (a.texture[st] != b.texture[st]) out << "texture on stage " << st << "\n";
    }
    const char* names[4] = {"world", "view", "projection", "texture 0"};
    for (int k = 0; k < 4; ++k)
        if (std::memcmp(&a.transform[k], &b.transform[k], sizeof(D3DMATRIX)) != 0) out << names[k] << " transform\n";
    if (std::memcmp(&a.viewport, &b.viewport, sizeof a.viewport) != 0) out << "viewport\n";
    if (a.rt != b.rt) out << "render target\n";
    if (a.ds != b.ds) out << "depth surface\n";
    for (int k = 0; k < 8; ++k)
        if (a.light[k] != b.light[k]) out << "light " << k << "\n";
    if (std::memcmp(&a.material, &b.material, sizeof a.material) != 0) out << "material\n";
    return out.str();
}

std::string RoadAlongX(float x0, float x1, float z) {
    std::ostringstream out;
    out << "1\n10\nnone\n1\n4\n0\n";
    for (int k = 0; k < 10; ++k) out << x0 + (x1 - x0) * k / 9 << " 0 " << z << "\n";
    return out.str();
}

class BakeState : public DeviceSuite {
protected:
    TNode_Terra* terra = nullptr;
    TNode_GFX_TerraRoad* road = nullptr;
    TNode_GFX_GlobalTerraShadow* baked = nullptr;
    TNode_GFX_TerraShadow* projected = nullptr;
    TNode_EMD* box = nullptr;

    // A 41 x 41 flat terrain with a road and the baked shadow, a box on it
    // with the projected shadow; nothing baked yet.
    void Make() {
        terra = rsfix::NewFlatTerra(41);
        g_Scene.sceneObjects.children.push_back(terra);
        road = new TNode_GFX_TerraRoad;
        road->Attach(dev->device, terra);
        terra->gfx.push_back(road);
        std::istringstream in(RoadAlongX(-19, 19, 8.0f) + "\nEnd");
        road->Load(in);
        road->roads[0].texture = rsfix::FlatTexture(8, 0xFFC86432);
        baked = new TNode_GFX_GlobalTerraShadow;
        baked->Attach(dev->device, terra);
        terra->gfx.push_back(baked);
        box = rsfix::NewCube(2, 3, 6);
        projected = new TNode_GFX_TerraShadow;
        projected->Attach(dev->device, box);
        box->gfx.push_back(projected);
        g_Scene.sceneObjects.children.push_back(box);
    }
    void SetCamera() {
        IDirect3DDevice8* d = dev->device;
        D3DXMATRIX view, projection;
        MatrixLookAt(view, D3DXVECTOR3(2, 6, 18), D3DXVECTOR3(-1, 0, 4), D3DXVECTOR3(0, 1, 0));
        D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1.0f, 0.5f, 100.0f);
        d->SetTransform(D3DTS_VIEW, &view);
        d->SetTransform(D3DTS_PROJECTION, &projection);
        ExtractFrustum(d, g_FrustumPlanes);
    }
    // The scene as the game draws it: the terrain with its components, the
    // box with its shadow.
    SceneTestFrame Draw() {
        IDirect3DDevice8* d = dev->device;
        SetCamera();
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080, 1.0f, 0);
        g_Scene.Render();
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        return dev->LastFrame();
    }
};

// What the bakes may leave otherwise: the texture factor they draw with
// (every renderer that reads it sets it first), the texture on stage 0 (every
// renderer binds its own) and the texture matrix (unused once the stage's
// transform flags are off again).
void ForgetFreeStates(DeviceState& s) {
    for (auto& [state, value] : s.render)
        if (state == D3DRS_TEXTUREFACTOR) value = 0;
    s.texture[0] = nullptr;
    std::memset(&s.transform[3], 0, sizeof(D3DMATRIX));
}

// Stage 0 transform flags, to check the texture matrix is inert.
DWORD StageTransformFlags(IDirect3DDevice8* d) {
    DWORD v = 0xDEADBEEF;
    d->GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, &v);
    return v;
}

}  // namespace

TEST_F(BakeState, BakesLeaveTheDeviceAsTheyFoundIt) {
    Make();
    SetCamera();
    // The states a frame leaves: renderers end with lighting on, the
    // scene's text pass leaves the alpha reference at 0 (the road bake
    // sets both so as well).
    dev->device->SetRenderState(D3DRS_LIGHTING, TRUE);
    dev->device->SetRenderState(D3DRS_ALPHAREF, 0);
    // The first update builds the meshes; the bakes run in the updates
    // after it, then once more after a change of each.
    for (int i = 0; i < 6; ++i) {
        if (i == 3) {
            road->rebuildCounter = 1;
            box->dirty = 2;
            g_Scene.sceneObjects.children.push_back(rsfix::NewCube(2, -5, -5));
        }
        DeviceState before(dev->device);
        g_Scene.Update(0.0f);
        DeviceState after(dev->device);
        EXPECT_EQ(StageTransformFlags(dev->device), (DWORD)D3DTTFF_DISABLE) << "update " << i;
        ForgetFreeStates(before);
        ForgetFreeStates(after);
        EXPECT_EQ(Diff(before, after), "") << "update " << i;
    }
    EXPECT_GE(baked->bakesRun, 2);
    EXPECT_GE(projected->capturesRun, 2);
    for (const TerraLayerQuad& q : road->quads) EXPECT_TRUE(g_TextureManager.IsLoaded(q.texture1));
}

// Drawn as the game draws, the frame right after the bakes is the frame of
// every update after them. The first round has no object to cast a shadow;
// the second adds two, so the baked shadow stamps and the projected shadow
// captures: the terrain away from the shadows keeps its colour.
TEST_F(BakeState, FirstFrameAfterTheBakesEqualsTheNext) {
    Make();
    g_Scene.sceneObjects.children.pop_back();  // the box comes in round 1
    SetCamera();
    SceneTestFrame firsts[2];
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            road->rebuildCounter = 1;
            g_Scene.sceneObjects.children.push_back(box);
            g_Scene.sceneObjects.children.push_back(rsfix::NewCube(2, -5, -5));
        }
        for (int i = 0; i < 3; ++i) g_Scene.Update(0.0f);
        SceneTestFrame first = Draw();
        g_Scene.Update(0.0f);
        SceneTestFrame second = Draw();
        ASSERT_EQ(first.width, dev->width);
        ASSERT_EQ(first.rgba.size(), second.rgba.size());
        size_t differ = 0;
        for (size_t i = 0; i < first.rgba.size(); ++i) differ += first.rgba[i] != second.rgba[i];
        EXPECT_EQ(differ, 0u) << "round " << round;
        firsts[round] = first;
    }
    WriteScenePng(firsts[1], "bake_state_first.png");
    EXPECT_GE(baked->bakesRun, 3);
    EXPECT_GE(projected->capturesRun, 1);
    // Bare terrain right of the box, above the road: as before any shadow.
    for (auto [fx, fy] : {std::pair{0.8f, 0.45f}, {0.6f, 0.55f}, {0.9f, 0.6f}}) {
        const uint8_t* a = firsts[0].AtFraction(fx, fy);
        const uint8_t* b = firsts[1].AtFraction(fx, fy);
        EXPECT_GT((int)a[0], 150) << fx << "," << fy;
        for (int c = 0; c < 3; ++c) EXPECT_EQ((int)a[c], (int)b[c]) << fx << "," << fy;
    }
}
