// Helpers for the road and shadow tests: terrains and mesh nodes handed to the
// scene, detail levels, texture read-back and flat-coloured textures.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/EmdFile.h"
#include "engine/Math3D.h"
#include "engine/MeshManager.h"
#include "engine/TextureManager.h"
#include "engine/Video.h"
#include "platform/d3d8/testing_d3d8.h"
#include "scene/SceneTokens.h"
#include "scene/TNode_Desc.h"
#include "scene/TNode_EMD.h"
#include "scene/TScene.h"
#include "terra_fixture.h"
#include "terrain/RegisterTerrainKinds.h"
#include "terrain/TNode_Terra.h"
#include "tests/engine/emd_fixtures.h"
#include "tests/scene/SceneTestDevice.h"
#include "tests/common/TestFolder.h"

namespace rsfix {

// Sets a component detail level, adding the type to the table when the
// scene's Init has not built it.
inline void SetLevel(const char* type, int level) {
    for (TypeLevelEntry& e : g_GfxLevelTable)
        if (std::strcmp(e.typeName, type) == 0) {
            e.level = level;
            return;
        }
    TypeLevelEntry e{};
    CopyText(e.typeName, sizeof e.typeName, type);
    e.level = level;
    g_GfxLevelTable.push_back(e);
}

// A flat terrain of v x v vertices, cell 1, at height h; owned by the caller
// until handed to the scene.
inline TNode_Terra* NewFlatTerra(int v, float h = 0.0f) {
    TNode_Terra* t = new TNode_Terra;
    t->Init();
    std::istringstream in(TerraBody({}, (float)(v - 1), (float)(v - 1), v, v, [](int, int) { return 0; },
                                    [h](int, int) { return h; }) +
                          "\nEnd");
    t->Load(in);
    t->dirty = 2;
    return t;
}

// The mesh tests' cube with every face wound clockwise seen from outside,
// so that culling keeps the near faces as it does for the game's meshes.
inline EmdSource OutwardCube() {
    EmdSource src = emdfix::Cube(1.0f, "none");
    EmdSourcePart& part = src.parts[0];
    EmdSourceGroup& g = part.groups[0];
    for (size_t t = 0; t + 2 < g.vertexIndices.size(); t += 3) {
        const float* p0 = part.vertices[g.vertexIndices[t]].pos;
        const float* p1 = part.vertices[g.vertexIndices[t + 1]].pos;
        const float* p2 = part.vertices[g.vertexIndices[t + 2]].pos;
        float a[3], b[3], n[3], c[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = p1[k] - p0[k];
            b[k] = p2[k] - p0[k];
            c[k] = p0[k] + p1[k] + p2[k];
        }
        n[0] = a[1] * b[2] - a[2] * b[1];
        n[1] = a[2] * b[0] - a[0] * b[2];
        n[2] = a[0] * b[1] - a[1] * b[0];
        if (n[0] * c[0] + n[1] * c[1] + n[2] * c[2] < 0) {
            std::swap(g.vertexIndices[t + 1], g.vertexIndices[t + 2]);
            std::swap(g.normalIndices[t + 1], g.normalIndices[t + 2]);
            for (auto& set : g.uvIndexSets) std::swap(set[t + 1], set[t + 2]);
        }
    }
    return src;
}

// A mesh node holding a cube of side `size` (the mesh is scaled to it), its
// centre at (x, size / 2, z) so that it stands on height 0.
inline TNode_EMD* NewCube(float size, float x, float z) {
    static std::vector<uint8_t> file = EmdWrite(OutwardCube());
    TNode_EMD* n = new TNode_EMD;
    n->Init();
    n->mesh = g_MeshManager.Load("road_shadow_cube.emd", "Meshes/", file.data(), file.size());
    n->scale = D3DXVECTOR3(size, size, size);
    n->position = D3DXVECTOR3(x, size / 2, z);
    std::strcpy(n->name, "cube");
    n->dirty = 2;
    return n;
}

// A plain texture of one colour (X8R8G8B8), not shared.
inline TextureRef FlatTexture(int size, DWORD colour) {
    TextureRef t = g_TextureManager.CreateTarget(size, size, TextureManager::Plain, false);
    if (IDirect3DTexture8* tex = g_TextureManager.GetTexture(t)) {
        D3DLOCKED_RECT lr{};
        if (SUCCEEDED(tex->LockRect(0, &lr, nullptr, 0))) {
            for (int y = 0; y < size; ++y) {
                DWORD* row = (DWORD*)((uint8_t*)lr.pBits + (size_t)y * lr.Pitch);
                for (int x = 0; x < size; ++x) row[x] = colour;
            }
            tex->UnlockRect(0);
        }
    }
    return t;
}

struct Image {
    UINT width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const { return &rgba[((size_t)y * width + x) * 4]; }
    // Texel under fractions (u, v) of the image.
    const uint8_t* AtUV(float u, float v) const {
        int x = (int)(u * width), y = (int)(v * height);
        if (x >= (int)width) x = width - 1;
        if (y >= (int)height) y = height - 1;
        return At(x < 0 ? 0 : x, y < 0 ? 0 : y);
    }
};

inline Image ReadTexture(const TextureRef& ref) {
    Image img;
    if (IDirect3DSurface8* s = g_TextureManager.GetSurface(ref, 0)) {
        Testing_D3D8_ReadSurface(s, img.rgba, img.width, img.height);
        s->Release();
    }
    return img;
}

inline void WritePng(const Image& img, const char* name) {
    if (!img.rgba.empty())
        Testing_WritePNG(std::string(VD_BUILD_DIR) + "/frames/" + name, img.width, img.height, img.rgba.data());
}

// The device's render target, depth surface, view and projection, to compare
// before and after a render-to-texture pass.
struct DeviceTargets {
    IDirect3DSurface8* rt = nullptr;
    IDirect3DSurface8* ds = nullptr;
    D3DXMATRIX view, projection;
    explicit DeviceTargets(IDirect3DDevice8* d) {
        d->GetRenderTarget(&rt);
        d->GetDepthStencilSurface(&ds);
        d->GetTransform(D3DTS_VIEW, &view);
        d->GetTransform(D3DTS_PROJECTION, &projection);
        // The pointers are only compared.
        if (rt) rt->Release();
        if (ds) ds->Release();
    }
    bool operator==(const DeviceTargets& o) const {
        return rt == o.rt && ds == o.ds && std::memcmp(&view, &o.view, sizeof view) == 0 &&
               std::memcmp(&projection, &o.projection, sizeof projection) == 0;
    }
};

// Sets a view and projection that no pass of ours would leave behind.
inline void SetOddCamera(IDirect3DDevice8* d) {
    D3DXMATRIX view, projection;
    MatrixLookAt(view, D3DXVECTOR3(3, 7, -2), D3DXVECTOR3(1, 0, 1), D3DXVECTOR3(0, 1, 0));
    D3DXMatrixPerspectiveFovLH(&projection, 0.9f, 1.3f, 0.7f, 300.0f);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &projection);
}

// A device for a whole suite, set as g_Device so that the bakes run.
class DeviceSuite : public ::testing::Test {
protected:
    static SceneTestDevice* dev;
    // The suite leaves the level table and the frustum as it found them.
    static std::vector<TypeLevelEntry> savedLevels;
    static Plane savedPlanes[6];
    static void SetUpTestSuite() {
        RegisterTerrainKinds();
        savedLevels = g_GfxLevelTable;
        std::memcpy(savedPlanes, g_FrustumPlanes, sizeof savedPlanes);
        dev = new SceneTestDevice(128, 128);
        g_Device = dev->device;
        g_Scene.Init(dev->device);
        SetLevel("TerraRoad", 0);
        SetLevel("TerraProjShadow", 1);
    }
    static void TearDownTestSuite() {
        g_Scene.Clear();
        g_Scene.Init(nullptr);
        g_Device = nullptr;
        delete dev;
        dev = nullptr;
        g_GfxLevelTable = savedLevels;
        std::memcpy(g_FrustumPlanes, savedPlanes, sizeof savedPlanes);
    }
    // Each test runs in a folder of its own: the bakes write
    // "Texture/TerraLayers/*.bmp" relative to the current folder, which must
    // be neither shared with parallel tests nor the generated content tree.
    void SetUp() override {
        ASSERT_TRUE(folder.ok());
        std::filesystem::create_directories("Texture/TerraLayers");
        if (!dev->device) GTEST_SKIP() << "no device";
        g_Scene.Clear();
        dev->InitRenderStates();
        // The game's start-up leaves depth testing on.
        dev->device->SetRenderState(D3DRS_ZENABLE, TRUE);
        SetLevel("TerraRoad", 0);
        SetLevel("TerraProjShadow", 1);
    }
    void TearDown() override { g_Scene.Clear(); }
    testdir::ScratchWorkingFolder folder;
};

inline SceneTestDevice* DeviceSuite::dev = nullptr;
inline std::vector<TypeLevelEntry> DeviceSuite::savedLevels;
inline Plane DeviceSuite::savedPlanes[6];

}  // namespace rsfix
