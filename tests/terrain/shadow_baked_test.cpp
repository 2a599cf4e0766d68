// The baked terrain shadow: which objects cast, when bakes run, and the
// shadow texture read back after a cube was baked on the headless device.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/Math3D.h"
#include "road_shadow_fixture.h"
#include "terrain/TNode_GFX_GlobalTerraShadow.h"

using rsfix::DeviceSuite;

namespace {

// Stands in for the race's physics component: only its type name and body
// kind matter here.
class FakePhysics : public TNode_GFX {
public:
    explicit FakePhysics(int kind) : kind(kind) {}
    int GetBodyKind() const override { return kind; }
    TNode_GFX_Desc* GetDesc() override {
        static Desc d;
        return &d;
    }
    int kind;

private:
    struct Desc : TNode_GFX_Desc {
        const char* GetTypeName() override { return "TokamakPhysics"; }
        const char* GetOwnerType() override { return "EMD"; }
    };
};

class BakedShadow : public DeviceSuite {
protected:
    TNode_Terra* terra = nullptr;
    TNode_GFX_GlobalTerraShadow* shadow = nullptr;

    // A 33 x 33 flat terrain (x and z from -16 to 16) with the component,
    // placed at index terraAt among the given objects.
    void Make(std::vector<TNode*> objects, size_t terraAt = 0) {
        terra = rsfix::NewFlatTerra(33);
        objects.insert(objects.begin() + terraAt, terra);
        for (TNode* n : objects) g_Scene.sceneObjects.children.push_back(n);
        shadow = new TNode_GFX_GlobalTerraShadow;
        shadow->Attach(dev->device, terra);
        terra->gfx.push_back(shadow);
    }
    // The shadow texture's value at world (x, z), red channel.
    int ShadowAt(const rsfix::Image& img, float x, float z) {
        const ShadowQuad& q = shadow->quads[0];
        return img.AtUV((x - q.worldX0) / (2 * q.halfX), (q.worldZ0 - z) / (2 * q.halfZ))[0];
    }
    // Under a cube of side 2 at the origin, the shadow falls towards +x and
    // +z; beside it and far off the ground stays lit.
    void ExpectCubeShadow(const rsfix::Image& img, float cx, float cz) {
        ASSERT_EQ(img.width, 1024u);
        const int shade = 255 * (255 - 0xBB) / 255;  // 68
        for (auto [dx, dz] : {std::pair{0.5f, 0.5f}, {1.2f, 1.2f}, {-0.5f, 0.8f}})
            EXPECT_NEAR(ShadowAt(img, cx + dx, cz + dz), shade, 12) << dx << " " << dz;
        for (auto [dx, dz] : {std::pair{-2.5f, -2.5f}, {4.0f, 4.0f}, {0.5f, -3.0f}, {-6.0f, 6.0f}})
            EXPECT_GE(ShadowAt(img, cx + dx, cz + dz), 250) << dx << " " << dz;
    }
};

}  // namespace

TEST(BakedShadowRules, OnlyStillMeshNodesCast) {
    RegisterTerrainKinds();
    TNode_EMD still, rigid, animated, mixed;
    TNode_Terra terra;
    FakePhysics kind0(0), kind1(1), kind2(2);
    rigid.gfx = {&kind1};
    animated.gfx = {&kind0};
    mixed.gfx = {&kind0, &kind2};
    EXPECT_TRUE(TNode_GFX_GlobalTerraShadow::CastsBakedShadow(&still));
    EXPECT_FALSE(TNode_GFX_GlobalTerraShadow::CastsBakedShadow(&rigid));
    EXPECT_TRUE(TNode_GFX_GlobalTerraShadow::CastsBakedShadow(&animated));
    EXPECT_FALSE(TNode_GFX_GlobalTerraShadow::CastsBakedShadow(&mixed));
    EXPECT_FALSE(TNode_GFX_GlobalTerraShadow::CastsBakedShadow(&terra));
    EXPECT_FALSE(TNode_GFX_GlobalTerraShadow::CastsBakedShadow(nullptr));
    for (TNode* n : {(TNode*)&rigid, (TNode*)&animated, (TNode*)&mixed}) n->gfx.clear();
}

TEST_F(BakedShadow, LayoutOfTheOneQuad) {
    Make({});
    ASSERT_EQ(shadow->quads.size(), 1u);
    const ShadowQuad& q = shadow->quads[0];
    EXPECT_EQ(q.x0, 0);
    EXPECT_EQ(q.w, 32);
    EXPECT_EQ(q.h, 32);
    EXPECT_FLOAT_EQ(q.halfX, 16.5f);
    EXPECT_FLOAT_EQ(q.worldX0, -16.0f);
    EXPECT_FLOAT_EQ(q.worldZ0, 16.0f);
    EXPECT_FLOAT_EQ(q.worldX1, 17.0f);
    EXPECT_FLOAT_EQ(q.worldZ1, -17.0f);
    shadow->BuildQuadMeshes();
    EXPECT_EQ(shadow->quads[0].triangleCount, 32 * 32 * 2);
}

TEST_F(BakedShadow, TwoBakesAfterLoadAndAfterEveryCountChange) {
    Make({rsfix::NewCube(2, 0, 0)});
    for (int i = 0; i < 4; ++i) g_Scene.Update(0.0f);
    EXPECT_EQ(shadow->bakesRun, 2);
    g_Scene.sceneObjects.children.push_back(rsfix::NewCube(2, 6, 6));
    for (int i = 0; i < 3; ++i) g_Scene.Update(0.0f);
    EXPECT_EQ(shadow->bakesRun, 4);
    // Moving an object alone bakes nothing.
    g_Scene.sceneObjects.children[1]->Move(1, 0, 0);
    g_Scene.Update(0.0f);
    EXPECT_EQ(shadow->bakesRun, 4);
}

TEST_F(BakedShadow, CubeDarkensItsFootprintWithDepthTestOn) {
    Make({rsfix::NewCube(2, 0, 0)});
    rsfix::SetOddCamera(dev->device);
    rsfix::DeviceTargets before(dev->device);
    g_Scene.Update(0.0f);
    g_Scene.Update(0.0f);
    EXPECT_EQ(shadow->bakesRun, 2);
    EXPECT_TRUE(rsfix::DeviceTargets(dev->device) == before);
    rsfix::Image img = rsfix::ReadTexture(shadow->quads[0].texture);
    rsfix::WritePng(img, "shadow_baked_cube.png");
    ExpectCubeShadow(img, 0, 0);
}

TEST_F(BakedShadow, TerrainIsNeverBakedWhereverItStandsAndAMovingBodyIsLeftOut) {
    TNode_EMD* first = rsfix::NewCube(2, -6, -6);
    TNode_EMD* moving = rsfix::NewCube(2, 6, 6);
    FakePhysics* body = new FakePhysics(1);
    body->owner = moving;
    moving->gfx.push_back(body);
    Make({first, moving}, 1);
    g_Scene.Update(0.0f);
    g_Scene.Update(0.0f);
    rsfix::Image img = rsfix::ReadTexture(shadow->quads[0].texture);
    // The cube before the terrain casts; the terrain's own silhouette would
    // darken everything; the simulated cube casts nothing.
    ExpectCubeShadow(img, -6, -6);
    EXPECT_GE(ShadowAt(img, 6.5f, 6.5f), 250);
    EXPECT_GE(ShadowAt(img, 0, 0), 250);
}

TEST_F(BakedShadow, BakesAgainAfterADeviceResetRestoresItsTarget) {
    Make({rsfix::NewCube(2, 0, 0)});
    for (int i = 0; i < 3; ++i) g_Scene.Update(0.0f);
    ASSERT_EQ(shadow->bakesRun, 2);

    // What the game's restore does around the device reset.
    g_TextureManager.InvalidateTargets();
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = dev->width;
    pp.BackBufferHeight = dev->height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = dev->window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    ASSERT_EQ(dev->device->Reset(&pp), D3D_OK);
    dev->InitRenderStates();
    g_TextureManager.RestoreTargets();
    // The restored texture starts black.
    if (IDirect3DSurface8* s = g_TextureManager.GetSurface(shadow->quads[0].texture, 0)) {
        IDirect3DSurface8* rt = nullptr;
        dev->device->GetRenderTarget(&rt);
        dev->device->SetRenderTarget(s, nullptr);
        dev->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->device->SetRenderTarget(rt, nullptr);
        if (rt) rt->Release();
        s->Release();
    }

    g_Scene.Update(0.0f);
    EXPECT_EQ(shadow->bakesRun, 3);
    ExpectCubeShadow(rsfix::ReadTexture(shadow->quads[0].texture), 0, 0);
    g_Scene.Update(0.0f);
    EXPECT_EQ(shadow->bakesRun, 3);
}

TEST_F(BakedShadow, RenderMultipliesTheFrameOverTheTerrain) {
    IDirect3DDevice8* d = dev->device;
    Make({rsfix::NewCube(2, 0, 0)});
    g_Scene.Update(0.0f);
    g_Scene.Update(0.0f);
    D3DXMATRIX view, projection;
    MatrixLookAt(view, D3DXVECTOR3(0.5f, 30, 0.5f), D3DXVECTOR3(0.5f, 0, 0.5f), D3DXVECTOR3(0, 0, 1));
    D3DXMatrixPerspectiveFovLH(&projection, 0.5f, 1.0f, 1.0f, 100.0f);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &projection);
    ExtractFrustum(d, g_FrustumPlanes);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->BeginScene();
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0);
    shadow->Render(d);
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);
    SceneTestFrame f = dev->LastFrame();
    ASSERT_EQ(f.width, dev->width);
    WriteScenePng(f, "shadow_baked_frame.png");
    // World (0.5, 0.5) is the centre of the view; 8 units off is near the edge.
    EXPECT_LT(f.AtFraction(0.5f, 0.5f)[0], 110);
    EXPECT_GT(f.AtFraction(0.1f, 0.9f)[0], 200);
    DWORD blend = TRUE;
    d->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, (DWORD)FALSE);
}

TEST_F(BakedShadow, StampIgnoresTheDepthTheSilhouetteLeft) {
    IDirect3DDevice8* d = dev->device;
    TNode_EMD* cube = rsfix::NewCube(2, 0, 0);
    Make({cube});
    g_Scene.Update(0.0f);  // meshes and the cube's bounds; the first bake
    shadow->ClearQuadTextures(d);
    shadow->RenderSilhouette(d, cube);
    shadow->BuildFootprintMesh(d, cube);
    // The nearest depth everywhere: a depth-tested stamp would draw nothing.
    IDirect3DSurface8* capture = g_TextureManager.GetSurface(shadow->captureTarget, 0);
    ASSERT_NE(capture, nullptr);
    IDirect3DSurface8* rt = nullptr;
    IDirect3DSurface8* ds = nullptr;
    d->GetRenderTarget(&rt);
    d->GetDepthStencilSurface(&ds);
    d->SetRenderTarget(capture, g_TextureManager.GetSurface(shadow->depthTarget, 0));
    d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0);
    d->SetRenderTarget(rt, ds);
    for (IDirect3DSurface8* s : {capture, rt, ds})
        if (s) s->Release();
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    shadow->StampShadow(d, cube, shadow->quads[0]);
    ExpectCubeShadow(rsfix::ReadTexture(shadow->quads[0].texture), 0, 0);
    DWORD z = FALSE;
    d->GetRenderState(D3DRS_ZENABLE, &z);
    EXPECT_EQ(z, (DWORD)TRUE);
}
