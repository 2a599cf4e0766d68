// Block culling of the road quads and the baked shadow quad, and the shared
// indices of the terrain's buffers: what is skipped (out of view, or no road
// near at the last bake) and drawing through indices leave the frame exactly
// as drawing every list does, and fewer triangles go to the device.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "engine/Math3D.h"
#include "road_shadow_fixture.h"
#include "terrain/TNode_GFX_GlobalTerraShadow.h"
#include "terrain/TNode_GFX_TerraRoad.h"

using rsfix::DeviceSuite;

namespace {

// One open road along x at height z of three straight segments.
std::string RoadAlongX(float x0, float x1, float z) {
    std::ostringstream out;
    out << "1\n10\nnone\n1\n4\n0\n";
    for (int k = 0; k < 10; ++k) out << x0 + (x1 - x0) * k / 9 << " 0 " << z << "\n";
    return out.str();
}

class PerfBlocks : public DeviceSuite {
protected:
    TNode_Terra* terra = nullptr;
    TNode_GFX_TerraRoad* road = nullptr;
    TNode_GFX_GlobalTerraShadow* shadow = nullptr;

    // 41 x 41 flat vertices (x and z from -20 to 20): road quads of 11 cells.
    void Make(const std::string& roadBody) {
        terra = rsfix::NewFlatTerra(41);
        g_Scene.sceneObjects.children.push_back(terra);
        road = new TNode_GFX_TerraRoad;
        road->Attach(dev->device, terra);
        terra->gfx.push_back(road);
        std::istringstream in(roadBody + "\nEnd");
        road->Load(in);
        road->roads[0].texture = rsfix::FlatTexture(8, 0xFFC86432);
        shadow = new TNode_GFX_GlobalTerraShadow;
        shadow->Attach(dev->device, terra);
        terra->gfx.push_back(shadow);
        g_Scene.Update(0.0f);
        g_Scene.Update(0.0f);
    }
    // The terrain with its components from a low camera looking along -z
    // (the near half of the grid in view); everything: no frustum culling.
    SceneTestFrame Draw(bool everything, unsigned long long* sent) {
        IDirect3DDevice8* d = dev->device;
        D3DXMATRIX view, projection;
        MatrixLookAt(view, D3DXVECTOR3(2, 4, 18), D3DXVECTOR3(-1, 0, 4), D3DXVECTOR3(0, 1, 0));
        D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1.0f, 0.5f, 100.0f);
        d->SetTransform(D3DTS_VIEW, &view);
        d->SetTransform(D3DTS_PROJECTION, &projection);
        ExtractFrustum(d, g_FrustumPlanes);
        if (everything)
            for (Plane& p : g_FrustumPlanes) p = Plane{0, 0, 0, 1};
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080, 1.0f, 0);
        Testing_D3D8_DrawnTriangles(d, true);
        // As the scene sets it before every node; the road's Render ends
        // with it too, so a frame without it would differ from the next.
        d->SetRenderState(D3DRS_AMBIENT, 0xFF191919);
        terra->Render(d);
        terra->RenderGFX(d);
        *sent = Testing_D3D8_DrawnTriangles(d, true);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        return dev->LastFrame();
    }
    void AllRoadBlocksUsed() {
        for (auto& list : road->blocks)
            for (TerraCellBlock& b : list) b.used = true;
    }
    void ExpectSameFrame(const SceneTestFrame& a, const SceneTestFrame& b, const char* what) {
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.rgba.size(), b.rgba.size());
        size_t differ = 0;
        for (size_t i = 0; i < a.rgba.size(); ++i) differ += a.rgba[i] != b.rgba[i];
        EXPECT_EQ(differ, 0u) << what;
    }
    // Used flags of the road blocks whose cells hold grid row `row`.
    void ExpectRoadRow(int row) {
        int used = 0, unused = 0;
        for (auto& list : road->blocks)
            for (const TerraCellBlock& b : list) {
                const bool onRow = b.cellZ0 <= row && row < b.cellZ1;
                const bool far = b.cellZ1 + 3 <= row || b.cellZ0 >= row + 4;
                if (onRow) {
                    EXPECT_TRUE(b.used) << b.cellX0 << "," << b.cellZ0;
                }
                if (far) {
                    EXPECT_FALSE(b.used) << b.cellX0 << "," << b.cellZ0;
                }
                (b.used ? used : unused)++;
            }
        EXPECT_GT(used, 0);
        EXPECT_GT(unused, used);
    }
};

}  // namespace

TEST_F(PerfBlocks, SkippedBlocksLeaveTheFrameAsDrawingEverything) {
    Make(RoadAlongX(-19, 19, 8.0f));
    ASSERT_EQ(road->blocks.size(), road->quads.size());
    ExpectRoadRow(12);  // z = 8

    unsigned long long culled = 0, full = 0;
    SceneTestFrame a = Draw(false, &culled);
    WriteScenePng(a, "perf_blocks_road.png");
    AllRoadBlocksUsed();
    SceneTestFrame b = Draw(true, &full);
    ExpectSameFrame(a, b, "culled and skipped vs everything");
    EXPECT_LT(culled, full);
    // Drawn through the shared indices or straight from the lists: the same.
    // A road quad of 11 x 11 cells names its 12 x 12 grid vertices once each.
    ASSERT_TRUE(g_BufferManager.IsValidIB(shadow->quads[0].indices));
    ASSERT_EQ(road->quads[0].triangleCount, 11 * 11 * 2);
    ASSERT_TRUE(g_BufferManager.IsValidIB(road->sharedIndices[0]));
    if (auto* idx = static_cast<const uint16_t*>(g_BufferManager.LockIB(road->sharedIndices[0]))) {
        std::set<uint16_t> distinct(idx, idx + 11 * 11 * 6);
        g_BufferManager.UnlockIB(road->sharedIndices[0]);
        EXPECT_EQ(distinct.size(), 12u * 12u);
    }
    std::vector<ResourceId> roadIndices(road->quads.size());
    std::swap(roadIndices, road->sharedIndices);
    const ResourceId shadowIndices = shadow->quads[0].indices;
    shadow->quads[0].indices = ResourceId();
    std::vector<ResourceId> chunkIndices;
    for (TerraChunk& c : terra->chunks)
        for (TerraChunkBuffer& b : c.buffers) {
            chunkIndices.push_back(b.indices);
            b.indices = ResourceId();
        }
    ASSERT_TRUE(g_BufferManager.IsValidIB(chunkIndices[0]));
    unsigned long long listed = 0;
    SceneTestFrame lists = Draw(true, &listed);
    std::swap(roadIndices, road->sharedIndices);
    shadow->quads[0].indices = shadowIndices;
    size_t k = 0;
    for (TerraChunk& c : terra->chunks)
        for (TerraChunkBuffer& b : c.buffers) b.indices = chunkIndices[k++];
    ExpectSameFrame(b, lists, "indexed vs lists");
    EXPECT_EQ(listed, full);

    // A rebake after the road moved marks the blocks of its new line and
    // clears those of the old one.
    for (int k = 0; k < 10; ++k) road->roads[0].points[k][2] = 14.0f;
    road->rebuildCounter = 1;
    g_Scene.Update(0.0f);
    ExpectRoadRow(6);  // z = 14
    SceneTestFrame c = Draw(false, &culled);
    AllRoadBlocksUsed();
    SceneTestFrame d = Draw(true, &full);
    ExpectSameFrame(c, d, "after the rebake");
}

TEST_F(PerfBlocks, ShadowBlocksOutOfViewAreNotDrawn) {
    Make(RoadAlongX(-19, 19, 8.0f));
    ASSERT_EQ(shadow->quads.size(), 1u);
    const ShadowQuad& q = shadow->quads[0];
    ASSERT_EQ(q.blocks.size(), 25u);  // 40 cells a side in blocks of 8
    int triangles = 0;
    for (const TerraCellBlock& b : q.blocks) triangles += b.triangleCount;
    EXPECT_EQ(triangles, q.triangleCount);
    // Only x <= -10 in view: the first column of blocks and the one that
    // reaches past it.
    for (Plane& p : g_FrustumPlanes) p = Plane{0, 0, 0, 1};
    g_FrustumPlanes[0] = Plane{-1, 0, 0, -10};
    g_Scene.drawnCount = 0;
    shadow->Render(dev->device);
    EXPECT_EQ(g_Scene.drawnCount, 2 * 16 * 40 / 3);
}

TEST_F(PerfBlocks, BeforeAnyBakeEveryRoadBlockIsDrawn) {
    terra = rsfix::NewFlatTerra(41);
    g_Scene.sceneObjects.children.push_back(terra);
    road = new TNode_GFX_TerraRoad;
    road->Attach(dev->device, terra);
    terra->gfx.push_back(road);
    std::istringstream in(RoadAlongX(-19, 19, 8.0f) + "\nEnd");
    road->Load(in);
    road->BuildQuadMeshes();
    for (auto& list : road->blocks)
        for (const TerraCellBlock& b : list) EXPECT_TRUE(b.used);
}
