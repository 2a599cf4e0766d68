// The projected terrain shadow: detail level, captures, the footprint's cells
// and a box's shadow drawn into the frame on the headless device.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/Math3D.h"
#include "road_shadow_fixture.h"
#include "terrain/TNode_GFX_TerraShadow.h"

using rsfix::DeviceSuite;

namespace {

class ProjShadow : public DeviceSuite {
protected:
    TNode_Terra* terra = nullptr;
    TNode_EMD* box = nullptr;
    TNode_GFX_TerraShadow* shadow = nullptr;

    // A 33 x 33 flat terrain (x, z from -16 to 16) unless withTerrain is
    // false, then a box of side 2 at (x, z) with the component.
    void Make(float x, float z, bool withTerrain = true) {
        if (withTerrain) {
            terra = rsfix::NewFlatTerra(33);
            g_Scene.sceneObjects.children.push_back(terra);
        }
        box = rsfix::NewCube(2, x, z);
        shadow = new TNode_GFX_TerraShadow;
        shadow->Attach(dev->device, box);
        box->gfx.push_back(shadow);
        g_Scene.sceneObjects.children.push_back(box);
    }
    // Clears the frame white, looks straight down on (cx, cz) from 20 up and
    // draws the component alone.
    SceneTestFrame Draw(float cx, float cz, D3DXMATRIX* viewProjection) {
        IDirect3DDevice8* d = dev->device;
        D3DXMATRIX view, projection;
        MatrixLookAt(view, D3DXVECTOR3(cx, 20, cz), D3DXVECTOR3(cx, 0, cz), D3DXVECTOR3(0, 0, 1));
        D3DXMatrixPerspectiveFovLH(&projection, 0.6f, 1.0f, 1.0f, 100.0f);
        d->SetTransform(D3DTS_VIEW, &view);
        d->SetTransform(D3DTS_PROJECTION, &projection);
        MatrixMultiply(viewProjection, &view, &projection);
        ExtractFrustum(d, g_FrustumPlanes);
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0);
        g_Scene.drawnCount = 0;
        shadow->Render(d);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        return dev->LastFrame();
    }
    static int RedAt(const SceneTestFrame& f, const D3DXMATRIX& vp, float x, float z) {
        D3DXVECTOR4 c;
        D3DXVECTOR3 p(x, 0, z);
        D3DXVec3Transform(&c, &p, &vp);
        float sx = (c.x / c.w + 1) * 0.5f, sy = (1 - c.y / c.w) * 0.5f;
        return f.AtFraction(sx, sy)[0];
    }
};

}  // namespace

TEST_F(ProjShadow, BoxDarkensItsFootprintInTheFrame) {
    Make(0, 0);
    rsfix::SetOddCamera(dev->device);
    rsfix::DeviceTargets before(dev->device);
    g_Scene.Update(0.0f);
    g_Scene.Update(0.0f);
    EXPECT_TRUE(rsfix::DeviceTargets(dev->device) == before);
    EXPECT_EQ(shadow->capturesRun, 1);  // the box's own countdown was above 0 once after its update
    ASSERT_GT(shadow->footprintTriangles, 0);
    D3DXMATRIX vp;
    SceneTestFrame f = Draw(0.5f, 0.5f, &vp);
    ASSERT_EQ(f.width, dev->width);
    WriteScenePng(f, "shadow_projected_box.png");
    const int shade = 255 * (255 - 0xBB) / 255;  // 68
    // The 64 x 64 silhouette spans about 45 units, 0.7 a texel: the shadow's
    // edges blur by a texel, so the samples keep to its middle.
    for (auto [x, z] : {std::pair{0.5f, 0.5f}, {0.0f, 0.0f}, {0.5f, 0.0f}, {0.0f, 0.5f}})
        EXPECT_NEAR(RedAt(f, vp, x, z), shade, 14) << x << " " << z;
    // Inside the footprint's cells but away from the silhouette, and beyond.
    for (auto [x, z] : {std::pair{1.9f, -1.9f}, {-1.6f, 1.6f}, {-4.0f, -4.0f}, {5.0f, 5.0f}})
        EXPECT_GE(RedAt(f, vp, x, z), 230) << x << " " << z;
    EXPECT_EQ(g_Scene.drawnCount, shadow->footprintTriangles / 3);
    DWORD blend = TRUE, tci = 1, flags = 1, address = 0;
    dev->device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    dev->device->GetTextureStageState(0, D3DTSS_TEXCOORDINDEX, &tci);
    dev->device->GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
    dev->device->GetTextureStageState(0, D3DTSS_ADDRESSU, &address);
    EXPECT_EQ(blend, (DWORD)FALSE);
    EXPECT_EQ(tci, 0u);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(address, (DWORD)D3DTADDRESS_WRAP);
}

TEST_F(ProjShadow, FootprintCellsFollowTheOwnerAndStopAtTheEdge) {
    Make(0, 0);
    g_Scene.Update(0.0f);
    // k = 2 * 1 / 25 + 1: the footprint runs from the box's corner 2.16 units
    // towards +x and +z, over cells 15..17 across and from row 14 down.
    EXPECT_NEAR(shadow->footprintSizeX, 2.16f, 1e-4f);
    EXPECT_NEAR(shadow->footprintCentreX, 0.08f, 1e-4f);
    EXPECT_FLOAT_EQ(shadow->bounds[1], -1.0f);
    EXPECT_FLOAT_EQ(shadow->bounds[0], 2.0f);
    EXPECT_FLOAT_EQ(shadow->bounds[4], 2.0f);
    EXPECT_LE(shadow->bounds[5], -1.0f);
    EXPECT_EQ(shadow->footprintTriangles % 6, 0);
    EXPECT_GE(shadow->footprintTriangles, 3 * 3 * 2);

    box->Move(1, 0, 0);
    g_Scene.Update(0.0f);
    EXPECT_FLOAT_EQ(shadow->bounds[1], 0.0f);
    EXPECT_FLOAT_EQ(shadow->bounds[0], 3.0f);

    // By the +x, +z corner the range stops at the last cell.
    box->Move(14.5f, 0, 15.5f);
    g_Scene.Update(0.0f);
    EXPECT_FLOAT_EQ(shadow->bounds[0], 16.0f);
    EXPECT_FLOAT_EQ(shadow->bounds[4], 16.0f);
    EXPECT_GT(shadow->footprintTriangles, 0);
}

TEST_F(ProjShadow, StillBoxIsCapturedOnceAndAgainAfterADeviceReset) {
    Make(0, 0);
    for (int i = 0; i < 4; ++i) g_Scene.Update(0.0f);
    EXPECT_EQ(shadow->capturesRun, 1);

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

    g_Scene.Update(0.0f);
    EXPECT_EQ(shadow->capturesRun, 2);
    g_Scene.Update(0.0f);
    EXPECT_EQ(shadow->capturesRun, 2);
    D3DXMATRIX vp;
    SceneTestFrame f = Draw(0.5f, 0.5f, &vp);
    EXPECT_NEAR(RedAt(f, vp, 0.5f, 0.5f), 68, 14);
}

TEST_F(ProjShadow, NothingDrawsWithoutATerrain) {
    Make(0, 0, false);
    for (int i = 0; i < 3; ++i) g_Scene.Update(0.0f);
    EXPECT_EQ(shadow->capturesRun, 0);
    EXPECT_EQ(shadow->footprintTriangles, 0);
    D3DXMATRIX vp;
    SceneTestFrame f = Draw(0, 0, &vp);
    for (float fx : {0.1f, 0.5f, 0.9f})
        for (float fy : {0.1f, 0.5f, 0.9f}) EXPECT_GE(f.AtFraction(fx, fy)[0], 250);
    EXPECT_EQ(g_Scene.drawnCount, 0);

    // A terrain that turns up later is found by the next update.
    TNode_Terra* late = rsfix::NewFlatTerra(33);
    g_Scene.sceneObjects.children.insert(g_Scene.sceneObjects.children.begin(), late);
    g_Scene.Update(0.0f);
    EXPECT_GT(shadow->footprintTriangles, 0);
}

TEST_F(ProjShadow, DetailLevelIsReadOnceAtAttach) {
    rsfix::SetLevel("TerraProjShadow", 0);
    Make(0, 0);
    EXPECT_TRUE(shadow->links.empty());
    EXPECT_EQ(shadow->silhouetteTarget.index, -1);
    rsfix::SetLevel("TerraProjShadow", 1);  // too late: nothing was made for it
    for (int i = 0; i < 3; ++i) g_Scene.Update(0.0f);
    EXPECT_EQ(shadow->capturesRun, 0);
    D3DXMATRIX vp;
    SceneTestFrame f = Draw(0.5f, 0.5f, &vp);
    EXPECT_GE(RedAt(f, vp, 0.5f, 0.5f), 250);
    g_Scene.Clear();

    // On at Attach and switched off later: it keeps working and frees what it
    // made.
    Make(0, 0);
    rsfix::SetLevel("TerraProjShadow", 0);
    g_Scene.Update(0.0f);
    EXPECT_EQ(shadow->capturesRun, 1);
    f = Draw(0.5f, 0.5f, &vp);
    EXPECT_NEAR(RedAt(f, vp, 0.5f, 0.5f), 68, 14);
    shadow->Release();
    EXPECT_TRUE(shadow->links.empty());
    EXPECT_FALSE(g_BufferManager.IsValidVB(shadow->footprintBuffer));
    EXPECT_FALSE(g_TextureManager.IsLoaded(shadow->silhouetteTarget));
}

TEST_F(ProjShadow, EmptyBoundsGiveTheSingleCellUnderTheOwner) {
    Make(0.5f, 0.5f);
    g_Scene.Update(0.0f);
    std::memset(box->bounds, 0, sizeof box->bounds);
    box->dirty = 1;
    shadow->Update(0.0f);
    EXPECT_EQ(shadow->footprintTriangles, 2);
    EXPECT_FLOAT_EQ(shadow->bounds[1], 0.0f);
    EXPECT_FLOAT_EQ(shadow->bounds[0], 1.0f);
}

TEST(ProjShadowBody, SceneFileWithTheComponentRoundTrips) {
    RegisterTerrainKinds();
    g_Scene.Clear();
    std::string text =
        "2\nSceneObjects Begin\nEMD rock Begin 1 0 0 0 1 0 0 0 1 4 0 5 2 \"rock.emd\" End GFX Begin "
        "TerraProjShadow Begin End End\nEnd\nSceneControllers Begin\nEnd\nPostEffects Begin\nEnd\n";
    std::istringstream in(text);
    ASSERT_TRUE(g_Scene.ReadScene(in));
    ASSERT_EQ(g_Scene.sceneObjects.children.size(), 1u);
    ASSERT_EQ(g_Scene.sceneObjects.children[0]->gfx.size(), 1u);
    EXPECT_STREQ(g_Scene.sceneObjects.children[0]->gfx[0]->TypeName(), "TerraProjShadow");
    g_Scene.Update(0.0f);  // no terrain, no device: nothing to do, nothing breaks
    std::ostringstream out;
    g_Scene.WriteSection(out, g_Scene.sceneObjects, "SceneObjects");
    EXPECT_NE(out.str().find("TerraProjShadow\nBegin"), std::string::npos);
    g_Scene.Clear();
}
