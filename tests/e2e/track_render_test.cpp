// The demo tracks end to end: each generated track scene is loaded headless at
// the game's highest detail, started, and drawn from several places along its
// road loop into frames/track-<name>-<n>.png.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/BufferManager.h"
#include "engine/Core.h"
#include "engine/Video.h"
#include "engine/Math3D.h"
#include "engine/MeshManager.h"
#include "engine/TextureManager.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/testing_d3d8.h"
#include "platform/win32/win32.h"
#include "race/RegisterRaceKinds.h"
#include "race/TNode_GFX_Physics.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"
#include "terrain/TNode_GFX_TerraDecal.h"
#include "terrain/TNode_GFX_TerraRoad.h"
#include "terrain/TNode_Terra.h"
#include "tests/common/GameDevice.h"
#include "tests/common/TestFolder.h"

namespace {

const int kW = 800, kH = 600;
const DWORD kSky = 0xFF8FB4DE;

// A window and device set up as the game sets them up, published as g_Device.
struct TrackDevice : headless::GameDevice {
    TrackDevice() : GameDevice("TrackTest", "track test", kW, kH, true) {
        if (!device) return;
        headless::SetAppDefaults(device);
        headless::SetGameLook(device);
        headless::SetIdentityWorld(device);
    }
};

struct Frame {
    std::vector<uint8_t> rgba;
    UINT w = 0, h = 0;
    const uint8_t* At(int x, int y) const { return &rgba[((size_t)y * w + x) * 4]; }
};

// The road's centre line from the loaded road: dense points along the loop.
std::vector<D3DXVECTOR3> CentreLine(const TNode_GFX_TerraRoad& road, const TNode_Terra& terra, int which = 0) {
    std::vector<D3DXVECTOR3> line;
    const TerraRoadCurve& c = road.roads[which];
    for (int s = 0; s < c.segmentCount; ++s) {
        D3DXVECTOR3 p[4];
        for (int k = 0; k < 4; ++k) p[k] = D3DXVECTOR3(c.points[3 * s + k][0], 0, c.points[3 * s + k][2]);
        for (int i = 0; i < 20; ++i) {
            D3DXVECTOR3 q = BezierPoint(1.0f - i / 20.0f, p);
            terra.GetHeightAt(q.x, &q.y, q.z);
            line.push_back(q);
        }
    }
    return line;
}

void SetView(IDirect3DDevice8* d, const D3DXVECTOR3& eye, const D3DXVECTOR3& at, float farZ = 400.0f,
             const D3DXVECTOR3& up = D3DXVECTOR3(0, 1, 0)) {
    D3DXMATRIX view, proj;
    MatrixLookAt(view, eye, at, up);
    D3DXMatrixPerspectiveFovLH(&proj, 44.0f * 0.017453292f, (float)kW / kH, 0.5f, farZ);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &proj);
    ExtractFrustum(d, g_FrustumPlanes);
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
}

Frame DrawFrame(IDirect3DDevice8* d) {
    g_Scene.Update(16.0f);
    d->BeginScene();
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kSky, 1.0f, 0);
    g_Scene.Render();
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);
    Frame f;
    Testing_D3D8_ReadFrame(d, f.rgba, f.w, f.h);
    return f;
}

// Where a world point lands on the screen; false behind the eye.
bool Project(IDirect3DDevice8* d, const D3DXVECTOR3& p, int* x, int* y) {
    D3DXMATRIX view, proj, vp;
    d->GetTransform(D3DTS_VIEW, &view);
    d->GetTransform(D3DTS_PROJECTION, &proj);
    D3DXMatrixMultiply(&vp, &view, &proj);
    float cx = p.x * vp._11 + p.y * vp._21 + p.z * vp._31 + vp._41;
    float cy = p.x * vp._12 + p.y * vp._22 + p.z * vp._32 + vp._42;
    float cw = p.x * vp._14 + p.y * vp._24 + p.z * vp._34 + vp._44;
    if (cw <= 0.01f) return false;
    *x = (int)((cx / cw * 0.5f + 0.5f) * kW);
    *y = (int)((0.5f - cy / cw * 0.5f) * kH);
    return *x >= 0 && *x < kW && *y >= 0 && *y < kH;
}

int Saturation(const uint8_t* p) {
    int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    return hi - lo;
}

bool IsSky(const uint8_t* p) {
    return std::abs(p[0] - 0x8F) + std::abs(p[1] - 0xB4) + std::abs(p[2] - 0xDE) < 12;
}

// Darkest grey level of a 24-bit BMP (0 = black somewhere, 255 = all white).
int DarkestInBmp(const std::string& path, int* pixels) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    *pixels = 0;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return -1;
    uint32_t offset, w, h;
    uint16_t bpp;
    std::memcpy(&offset, &b[10], 4);
    std::memcpy(&w, &b[18], 4);
    std::memcpy(&h, &b[22], 4);
    std::memcpy(&bpp, &b[28], 2);
    int bytes = bpp / 8;
    if (bytes < 3) return -1;
    size_t stride = ((size_t)w * bytes + 3) & ~(size_t)3;
    int darkest = 255;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            size_t at = offset + y * stride + (size_t)x * bytes;
            if (at + 2 >= b.size()) return -1;
            int g = std::min({b[at], b[at + 1], b[at + 2]});
            darkest = std::min(darkest, g);
            *pixels += g < 160;
        }
    return darkest;
}

// One device for every track, as the game has one for its whole run.
class TrackRender : public ::testing::TestWithParam<const char*> {
protected:
    // Each track runs in a folder of its own with a copy of the content: the
    // shadow bake writes "Texture/TerraLayers/ShQuad0.bmp" relative to the
    // current folder, and parallel tests must neither share nor pollute it.
    void SetUp() override {
        namespace fs = std::filesystem;
        ASSERT_TRUE(folder_.ok());
        for (const char* sub : {"Data", "Meshes", "Texture", "Sound"})
            if (fs::exists(folder_.Before() / sub))
                fs::copy(folder_.Before() / sub, sub, fs::copy_options::recursive);
    }
    testdir::ScratchWorkingFolder folder_{std::string("track_") + GetParam()};

    static void SetUpTestSuite() { device_ = new TrackDevice(); }
    static void TearDownTestSuite() {
        delete device_;
        device_ = nullptr;
    }
    static TrackDevice* device_;
};

TrackDevice* TrackRender::device_ = nullptr;

}  // namespace

TEST_P(TrackRender, LoadsAndDrawsAlongItsRoad) {
    const std::string name = GetParam();
    const std::string file = "Data/Scenes/" + name + ".txt";
    ASSERT_TRUE(std::filesystem::exists(file)) << "the content generator writes " << file;
    RegisterRaceKinds();
    ASSERT_NE(device_->device, nullptr);
    IDirect3DDevice8* d = device_->device;

    // The front end's set-up for the highest graphic detail.
    g_Scene.Init(d);
    TScene::SetSceneLOD(7);
    SetGfxLevel("TerraRoad", 1, 0);
    SetGfxLevel("TerraProjShadow", 1, 0);
    SetGfxLevel("TerraDecal", 1, 0);
    std::filesystem::remove("Texture/TerraLayers/ShQuad0.bmp");
    ASSERT_EQ(g_Scene.LoadScene(file.c_str()), 0);

    // The race relies on the terrain being node 0 with its layer last.
    ASSERT_FALSE(g_Scene.sceneObjects.children.empty());
    TNode* first = g_Scene.sceneObjects.children.front();
    ASSERT_STREQ(first->GetDesc()->GetTypeName(), "Terra");
    ASSERT_GE(first->gfx.size(), 4u);
    EXPECT_STREQ(first->gfx.back()->GetDesc()->GetTypeName(), "TerraLayer");
    auto* terra = static_cast<TNode_Terra*>(first);
    EXPECT_GE(terra->vertsX, 129);
    EXPECT_GE(terra->vertsZ, 129);
    EXPECT_GE(terra->textureCount, 5);  // Black.bmp and four ground textures at least
    TNode_GFX_TerraRoad* road = nullptr;
    for (TNode_GFX* g : first->gfx)
        if (std::strcmp(g->GetDesc()->GetTypeName(), "TerraRoad") == 0) road = static_cast<TNode_GFX_TerraRoad*>(g);
    ASSERT_NE(road, nullptr);
    ASSERT_GE(road->roadCount, 2);
    EXPECT_EQ(road->roads[0].closed, 1);
    TNode* arch = TScene::FindNodeByName("st_line").node;
    ASSERT_NE(arch, nullptr);
    const TNode_GFX_TerraDecal* decals = nullptr;
    for (TNode_GFX* g : first->gfx)
        if (std::strcmp(g->GetDesc()->GetTypeName(), "TerraDecal") == 0) decals = static_cast<TNode_GFX_TerraDecal*>(g);
    ASSERT_NE(decals, nullptr);
    EXPECT_GE(decals->decals.size(), 5u);

    // The arch spans the loop's first point; every other piece of scenery
    // stands beside the roads, clear of their surface; some of it casts a
    // live shadow, the rest the baked one.
    std::vector<std::vector<D3DXVECTOR3>> roads;
    for (int r = 0; r < road->roadCount; ++r) roads.push_back(CentreLine(*road, *terra, r));
    EXPECT_LT(std::hypot(arch->position.x - roads[0][0].x, arch->position.z - roads[0][0].z), 0.5f);
    int live = 0, baked = 0;
    for (TNode* o : g_Scene.sceneObjects.children) {
        if (std::strcmp(o->GetDesc()->GetTypeName(), "EMD") != 0) continue;
        bool projected = false;
        for (TNode_GFX* g : o->gfx) projected |= std::strcmp(g->GetDesc()->GetTypeName(), "TerraProjShadow") == 0;
        (projected ? live : baked) += 1;
        if (o == arch) continue;
        float radius = std::max(o->bounds[0] - o->bounds[1], o->bounds[4] - o->bounds[5]) * 0.5f;
        for (int r = 0; r < road->roadCount; ++r) {
            float nearest = 1e9f;
            for (const D3DXVECTOR3& p : roads[r]) nearest = std::min(nearest, std::hypot(o->position.x - p.x, o->position.z - p.z));
            EXPECT_GT(nearest, road->roads[r].halfWidth + std::min(radius, 1.0f)) << o->name << " stands on road " << r;
        }
    }
    EXPECT_GE(live, 2);
    EXPECT_GE(baked, 40);

    std::vector<D3DXVECTOR3> line = CentreLine(*road, *terra);
    ASSERT_GT(line.size(), 40u);

    // The race's physics world, which the race creates as it starts: the
    // scenery gets its bodies, and the loose props are drawn from theirs.
    neSimulatorSizeInfo sizes;
    sizes.animatedBodiesCount = 400;
    sizes.geometriesCount = 800;
    neV3 gravity(0.0f, -10.0f, 0.0f);
    g_Simulator = neSimulator::CreateSimulator(sizes, nullptr, &gravity);
    ASSERT_NE(g_Simulator, nullptr);

    // The front end's one update and render before the start.
    SetView(d, line[0] + D3DXVECTOR3(0, 3, 0), line[6]);
    g_Scene.Update(0.0f);
    d->BeginScene();
    g_Scene.Render();
    d->EndScene();
    g_Scene.Start();

    // Two bakes have run by now (the first before the meshes had placed
    // themselves); the bitmap holds the second, darkened under the scenery.
    int shaded = 0;
    int darkest = DarkestInBmp("Texture/TerraLayers/ShQuad0.bmp", &shaded);
    EXPECT_GE(darkest, 0) << "no shadow bitmap";
    EXPECT_LT(darkest, 120);
    EXPECT_GT(shaded, 200);


    const int views = 4;
    for (int n = 0; n < views; ++n) {
        // Behind the start line for the first view, then spread around the loop.
        size_t k = (line.size() * n / views + line.size() - 10) % line.size();
        const D3DXVECTOR3& here = line[k];
        const D3DXVECTOR3& ahead = line[(k + 12) % line.size()];
        SetView(d, here + D3DXVECTOR3(0, 3.5f, 0), ahead + D3DXVECTOR3(0, 1.0f, 0));
        Frame f = DrawFrame(d);
        ASSERT_EQ((int)f.w, kW);
        char png[128];
        std::snprintf(png, sizeof png, "track-%s-%d.png", name.c_str(), n);
        EXPECT_TRUE(Testing_WritePNG(std::string(VD_BUILD_DIR) + "/frames/" + png, kW, kH, f.rgba.data()));
        EXPECT_GT(g_Scene.drawnCount, 1000);

        // The lower third is ground, not sky, and the road ahead is grey
        // asphalt while the ground beside it is coloured.
        int ground = 0, samples = 0;
        for (int y = kH * 2 / 3; y < kH; y += 10)
            for (int x = 0; x < kW; x += 10, ++samples) ground += !IsSky(f.At(x, y));
        EXPECT_GT(ground, samples * 9 / 10) << png;
        const D3DXVECTOR3& near = line[(k + 4) % line.size()];
        int sx, sy;
        if (Project(d, near, &sx, &sy)) {
            const uint8_t* p = f.At(sx, sy);
            EXPECT_LT(Saturation(p), 40) << png << " road at " << sx << "," << sy;
            EXPECT_GT(p[0] + p[1] + p[2], 60) << png;
        }
    }

    // From above the start: the whole arrangement for the record.
    SetView(d, line[0] + D3DXVECTOR3(-60, 70, -60), line[0]);
    Frame top = DrawFrame(d);
    char png[128];
    std::snprintf(png, sizeof png, "track-%s-%d.png", name.c_str(), views);
    EXPECT_TRUE(Testing_WritePNG(std::string(VD_BUILD_DIR) + "/frames/" + png, kW, kH, top.rgba.data()));

    // The whole track from high above.
    float reach = std::max(terra->sizeX, terra->sizeZ) * 0.5f / std::tan(22.0f * 0.017453292f);
    SetView(d, D3DXVECTOR3(0, reach + 60, 0), D3DXVECTOR3(0, 0, 0), reach + 200, D3DXVECTOR3(0, 0, 1));
    Frame map = DrawFrame(d);
    std::snprintf(png, sizeof png, "track-%s-%d.png", name.c_str(), views + 1);
    EXPECT_TRUE(Testing_WritePNG(std::string(VD_BUILD_DIR) + "/frames/" + png, kW, kH, map.rgba.data()));

    g_Scene.Stop();
    g_Scene.Clear();
    neSimulator::DestroySimulator(g_Simulator);
    g_Simulator = nullptr;
    EXPECT_EQ(TScene::GetObjectCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(DemoTracks, TrackRender, ::testing::Values("Greenvale", "Highland"));
