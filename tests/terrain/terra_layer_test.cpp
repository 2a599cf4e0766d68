// Texture layer and decals: quad layout, texture coordinates, coverage,
// rebuild countdowns, detail level, damaged bodies and the states left behind.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "engine/Math3D.h"
#include "scene/TNode_Desc.h"
#include "scene/TNode_EMD.h"
#include "scene/TScene.h"
#include "terra_fixture.h"
#include "terrain/TNode_GFX_TerraDecal.h"
#include "terrain/TNode_GFX_TerraLayer.h"
#include "tests/scene/SceneTestDevice.h"

namespace {

// Copies the whole vertex buffer, with its length taken from the allocated bytes and not from a
// triangle count, so size checks also catch a buffer that is too large. An invalid id or a failed
// lock gives an empty list.
std::vector<BillboardVertex> ReadVB(ResourceId id) {
    std::vector<BillboardVertex> out;
    if (!g_BufferManager.IsValidVB(id)) return out;
    UINT bytes = g_BufferManager.vbSlots[id.id].bytes;
    auto* p = static_cast<BillboardVertex*>(g_BufferManager.LockVB(id));
    if (!p) return out;
    out.assign(p, p + bytes / sizeof(BillboardVertex));
    g_BufferManager.UnlockVB(id);
    return out;
}

// Appends two marker words and returns what the loader left unread. "End after" means it stopped
// exactly before End; "after" alone would mean it swallowed End as a field.
std::string LoadBody(TNode_GFX& c, const std::string& body) {
    std::istringstream in(body + "\nEnd after");
    c.Load(in);
    // A loader that stops on a bad or missing field leaves the stream failed, and the loop below
    // would then read nothing.
    in.clear();
    std::string tail, tok;
    while (in >> tok) tail += (tail.empty() ? "" : " ") + tok;
    return tail;
}

// Sets the detail level of decals. The level table is built only when it has no TerraDecal entry
// yet, after the terrain kinds are registered.
void SetDecalLevel(int level) {
    RegisterTerrainKinds();
    bool listed = false;
    for (const TypeLevelEntry& e : g_GfxLevelTable) listed |= std::string(e.typeName) == "TerraDecal";
    if (!listed) BuildGfxLevelTable();
    SetGfxLevel("TerraDecal", level, 0);
}

// One device serves the whole suite, while the culling planes and the decal level, both global,
// are reset before each test.
class TerraLayers : public ::testing::Test {
protected:
    static SceneTestDevice* dev;
    static void SetUpTestSuite() { dev = new SceneTestDevice(64, 64); }
    static void TearDownTestSuite() {
        delete dev;
        dev = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(dev->device, nullptr);
        // With a zero normal and distance 1 every point is on the inner side, so nothing is culled
        // until a test sets a plane of its own.
        for (Plane& p : g_FrustumPlanes) p = Plane{0, 0, 0, 1};
        SetDecalLevel(1);
    }
};
SceneTestDevice* TerraLayers::dev = nullptr;

struct TestLayer {
    TNode_GFX_TerraLayer c;
    // Releasing in the destructor also covers a test that a failed ASSERT leaves early, while the
    // shared device still exists.
    ~TestLayer() { c.Release(); }
};
struct TestDecals {
    TNode_GFX_TerraDecal c;
    ~TestDecals() { c.Release(); }
};

}  // namespace

TEST_F(TerraLayers, LayerQuadCoversTheGrid) {
    // 64 x 64 cells, each 2 wide and 1 deep.
    auto t = FlatTerra(65, 65, 128, 64);
    TestLayer layer;
    layer.c.Attach(dev->device, &t->node);
    EXPECT_EQ(layer.c.rebuildCount, 3);
    EXPECT_EQ(LoadBody(layer.c, "Light\nnone"), "End after");
    ASSERT_EQ(layer.c.quads.size(), 1u);
    const TerraLayerQuad& q = layer.c.quads[0];
    EXPECT_EQ(q.cellCountX, 64);
    EXPECT_EQ(q.cellCountZ, 64);
    // The half size counts vertices, not cells: 65 * 2 / 2 = 65. The image therefore spans 130
    // units, from -64 to 66, though the grid ends at 64.
    EXPECT_FLOAT_EQ(q.halfX, 65 * 2.0f / 2);
    EXPECT_FLOAT_EQ(q.halfZ, 65 * 1.0f / 2);
    EXPECT_FLOAT_EQ(q.worldX0, -64.0f);
    EXPECT_FLOAT_EQ(q.worldZ0, 32.0f);
    EXPECT_FLOAT_EQ(q.worldX1, 66.0f);
    EXPECT_FLOAT_EQ(q.worldZ1, -33.0f);
    EXPECT_STREQ(q.texture1.name, "Light0.jpg");
    EXPECT_EQ(q.texture2.index, -1);

    layer.c.Update(0);
    EXPECT_EQ(q.triangleCount, 8192);
    auto v = ReadVB(q.vertexBuffer);
    ASSERT_EQ(v.size(), 64u * 64u * 6u);
    // The inset that keeps u off the exact borders 0 and 1.
    const float h = 1.0f / 1024;
    float minU = 1, maxU = 0;
    for (size_t k = 0; k < v.size(); ++k) {
        // u follows world x over the image's width, inset at the edges.
        int col = (int)std::lround((v[k].x + 64) / 2);
        // A column's left corners may be inset where its right ones are not.
        const float plain = col / 65.0f, u = v[k].u;
        // Columns 0 and 1 (0 and 1/65 = 0.0154) are below 0.02 and may be moved to h; column 64
        // (0.9846) is above 0.98 and may be moved to 1 - h. Columns between must match their plain
        // value.
        const bool ok = std::fabs(u - plain) < 1e-5f || (plain < 0.02f && std::fabs(u - h) < 1e-6f) ||
                        (plain > 0.98f && std::fabs(u - (1 - h)) < 1e-6f);
        ASSERT_TRUE(ok) << k << ": " << u << " in column " << col;
        minU = std::min(minU, v[k].u);
        maxU = std::max(maxU, v[k].u);
    }
    EXPECT_FLOAT_EQ(minU, h);
    EXPECT_FLOAT_EQ(maxU, 1 - h);  // 64 / 65 is above 0.98
    // Cells are written column by column: the second cell is (0, 1).
    EXPECT_FLOAT_EQ(v[6].z, t->node.Vertex(0, 2).z);

    // Parts of the quad out of view are not drawn: of its blocks only those
    // left of x = 0 meet x <= -10 (cell columns 0 to 31 of 64).
    ASSERT_EQ(layer.c.blocks.size(), 1u);
    const size_t perSide = 64 / TNode_GFX_TerraLayer::kBlockCells;
    EXPECT_EQ(layer.c.blocks[0].size(), perSide * perSide);
    g_FrustumPlanes[0] = Plane{-1, 0, 0, -10};
    g_Scene.drawnCount = 0;
    layer.c.Render(dev->device);
    // 32 columns of 64 cells hold 4096 triangles, and the layer adds a third of them, 1365. The
    // blocks are summed before the division: two halves of 2048 divided apart would give only
    // 1364.
    EXPECT_EQ(g_Scene.drawnCount, 2 * 2 * 32 * 32 / 3);
}

TEST_F(TerraLayers, LayerRebuildsThreeTimesThenOnDirty) {
    auto t = FlatTerra(3, 3, 4, 4);
    // With the flag cleared, only the layer's own countdown can cause the first rebuilds.
    t->node.dirty = 0;
    TestLayer layer;
    layer.c.Attach(dev->device, &t->node);
    LoadBody(layer.c, "L\nnone");
    for (int k = 1; k <= 5; ++k) {
        t->node.Vertex(1, 1).y = (float)k;
        layer.c.Update(0);
        float want = k <= 3 ? (float)k : 3.0f;
        // The upper y bound shows which heights the last rebuild saw. Updates 1 to 3 follow the
        // vertex; 4 and 5 leave the bound at 3.
        EXPECT_FLOAT_EQ(layer.c.quads[0].bounds[2], want) << "update " << k;
    }
    // The countdown is used up by now, so the terrain's flag alone must bring in the height 5 left
    // by the loop.
    t->node.dirty = 1;
    layer.c.Update(0);
    EXPECT_FLOAT_EQ(layer.c.quads[0].bounds[2], 5.0f);
}

TEST_F(TerraLayers, LayerMaskNamesAndStates) {
    auto t = FlatTerra(3, 3, 4, 4);
    IDirect3DDevice8* d = dev->device;
    // Only the lower-case word "none" means no mask. "None" is taken as an image name and becomes
    // None0.jpg.
    for (const char* second : {"Mask", "None"}) {
        TestLayer layer;
        layer.c.Attach(d, &t->node);
        LoadBody(layer.c, std::string("L\n") + second);
        EXPECT_TRUE(layer.c.HasMask());
        EXPECT_EQ(std::string(layer.c.quads[0].texture2.name), std::string(second) + "0.jpg");
    }
    // A quad behind a plane adds nothing; states come back either way.
    TestLayer layer;
    layer.c.Attach(d, &t->node);
    LoadBody(layer.c, "L\nnone");
    layer.c.Update(0);
    for (int culled = 0; culled < 2; ++culled) {
        g_FrustumPlanes[0] = culled ? Plane{1, 0, 0, -100} : Plane{0, 0, 0, 1};
        // Both states are set to values other than the expected ones, so the checks fail if Render
        // leaves them alone, even when the quad is culled.
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        g_Scene.drawnCount = 0;
        layer.c.Render(d);
        // Four cells make 8 triangles, counted as 8 / 3 = 2 in whole numbers.
        EXPECT_EQ(g_Scene.drawnCount, culled ? 0 : 8 / 3);
        DWORD blend = 1, src = 0, dst = 0;
        d->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
        d->GetRenderState(D3DRS_SRCBLEND, &src);
        d->GetRenderState(D3DRS_DESTBLEND, &dst);
        EXPECT_EQ(blend, (DWORD)FALSE);
        EXPECT_EQ(src, (DWORD)D3DBLEND_SRCALPHA);
        EXPECT_EQ(dst, (DWORD)D3DBLEND_ONE);
    }
}

// A body that ends early must not take End for an image name. Even the empty body leaves one quad,
// with no textures named.
TEST_F(TerraLayers, LayerBodyCutShort) {
    auto t = FlatTerra(3, 3, 4, 4);
    for (auto [body, images] : {std::pair{"", 0}, {"Light", 1}}) {
        TestLayer layer;
        layer.c.Attach(dev->device, &t->node);
        EXPECT_EQ(LoadBody(layer.c, body), "End after") << body;
        EXPECT_EQ(layer.c.quads[0].texture1.name[0] != 0, images == 1) << body;
        EXPECT_EQ(layer.c.quads[0].texture2.index, -1) << body;
    }
}

// Attached to a node of another kind, the layer makes no quads, and load, update and render all
// have to cope with that.
TEST_F(TerraLayers, LayerOnANodeThatIsNoTerrain) {
    TNode_EMD mesh;
    TestLayer layer;
    layer.c.Attach(dev->device, &mesh);
    LoadBody(layer.c, "L\nnone");
    layer.c.Update(0);
    layer.c.Render(dev->device);
    EXPECT_TRUE(layer.c.quads.empty());
}

TEST_F(TerraLayers, DecalCoverageAndUvs) {
    // Cells of 1 x 1 from x = -8 and z = 8.
    auto t = FlatTerra(17, 17, 16, 16);
    TestDecals decals;
    decals.c.Attach(dev->device, &t->node);
    EXPECT_EQ(LoadBody(decals.c, "3\n0.5 0.5\n4 2\n0\nskid.bmp\n0.5 0.5\n4 2\n90\nskid.bmp\n0.5 0.5\n2 4\n0\nskid.bmp"),
              "End after");
    ASSERT_EQ(decals.c.decals.size(), 3u);
    EXPECT_STREQ(decals.c.decals[0].texture.name, "skid.bmp");
    // Clearing the flag leaves the build to the decals' own countdown.
    t->node.dirty = 0;
    decals.c.Update(0);
    const TerraDecalItem& d = decals.c.decals[0];
    // Columns holding x - 2 .. x + 2 (6 .. 10), rows holding z + 1 .. z - 1 (6 .. 8).
    EXPECT_EQ(d.triangleCount, 2 * 5 * 3);
    // A 4 x 2 decal turned by 90 degrees covers the same ground as a 2 x 4 one: 3 columns by 5
    // rows, again 30 triangles.
    EXPECT_EQ(decals.c.decals[1].triangleCount, decals.c.decals[2].triangleCount);
    // Bounds enclose the whole cells touched, not the rectangle: column 6 starts at -2 and column
    // 10 ends at 3.
    EXPECT_FLOAT_EQ(d.bounds[1], -2.0f);
    EXPECT_FLOAT_EQ(d.bounds[0], 3.0f);
    EXPECT_FLOAT_EQ(d.bounds[4], 2.0f);
    EXPECT_FLOAT_EQ(d.bounds[5], -1.0f);
    auto v = ReadVB(d.vertexBuffer);
    ASSERT_EQ((int)v.size(), 3 * d.triangleCount);
    for (const BillboardVertex& p : v) {
        // u is 0 at x + 2 and 1 at x - 2; v is 0 at z - 1 and 1 at z + 1.
        EXPECT_NEAR(p.u, (0.5f + 2 - p.x) / 4, 1e-5f);
        EXPECT_NEAR(p.v, (p.z - (0.5f - 1)) / 2, 1e-5f);
        EXPECT_EQ(p.diffuse, 0xFFFFFFFFu);
    }
    // Turned by 90 degrees the picture spans 2 across and 4 down.
    for (const BillboardVertex& p : ReadVB(decals.c.decals[1].vertexBuffer)) {
        // After the turn v runs along world x, from 0 at x = 1.5 to 1 at x = -0.5.
        EXPECT_NEAR(p.v, (0.5f - p.x + 1) / 2 * 1.0f, 1e-5f);
    }
    g_Scene.drawnCount = 0;
    decals.c.Render(dev->device);
    // Here each decal's count is divided by 3 on its own before being added.
    EXPECT_EQ(g_Scene.drawnCount, 3 * (30 / 3));
    DWORD addr = 0, blend = 1, test = 1, dst = 0;
    dev->device->GetTextureStageState(0, D3DTSS_ADDRESSU, &addr);
    dev->device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    dev->device->GetRenderState(D3DRS_ALPHATESTENABLE, &test);
    dev->device->GetRenderState(D3DRS_DESTBLEND, &dst);
    EXPECT_EQ(addr, (DWORD)D3DTADDRESS_WRAP);
    EXPECT_EQ(blend, (DWORD)FALSE);
    EXPECT_EQ(test, (DWORD)FALSE);
    EXPECT_EQ(dst, (DWORD)D3DBLEND_ONE);
}

TEST_F(TerraLayers, DecalsAtAndBeyondTheEdge) {
    auto t = FlatTerra(9, 9, 8, 8);
    TestDecals decals;
    decals.c.Attach(dev->device, &t->node);
    // Four decals: one across the right edge, one far outside, one of zero width and one whose x
    // is not a number.
    LoadBody(decals.c, "4\n3.5 0\n3 1\n0\na.bmp\n50 -50\n1 1\n0\na.bmp\n0 0\n0 1\n0\na.bmp\nnan 0\n1 1\n0\na.bmp");
    decals.c.Update(0);
    // Past the right edge: only the cells inside (columns 6 and 7).
    EXPECT_EQ(decals.c.decals[0].triangleCount, 2 * 2 * 2);
    // Far outside: the nearest corner cell.
    EXPECT_EQ(decals.c.decals[1].triangleCount, 2);
    // Column 7 and row 7 form the last cell, reaching x = 4 and z = -4.
    EXPECT_FLOAT_EQ(decals.c.decals[1].bounds[0], 4.0f);
    EXPECT_FLOAT_EQ(decals.c.decals[1].bounds[5], -4.0f);
    // A zero size builds nothing; a position that is no number stops the body.
    ASSERT_EQ(decals.c.decals.size(), 3u);
    EXPECT_EQ(decals.c.decals[2].triangleCount, 0);
}

// The list holds the decals actually read, not the number announced. A decal that breaks off in
// its fields is dropped whole, and the marker words stay unread in every case.
TEST_F(TerraLayers, DecalCountStopsAtTheBody) {
    auto t = FlatTerra(3, 3, 4, 4);
    struct Case {
        const char* what;
        std::string body;
        size_t decals;
    } cases[] = {
        {"count above the decals given", "1000000\n0 0\n1 1\n0\na.bmp\n1 1\n1 1\n0\nb.bmp", 2},
        {"decal cut in its fields", "2\n0 0\n1 1\n0\na.bmp\n5 5\n1", 1},
        {"negative count", "-3", 0},
        {"no number", "lots", 0},
        {"zero", "0", 0},
    };
    for (const Case& c : cases) {
        TestDecals decals;
        decals.c.Attach(dev->device, &t->node);
        EXPECT_EQ(LoadBody(decals.c, c.body), "End after") << c.what;
        EXPECT_EQ(decals.c.decals.size(), c.decals) << c.what;
        // The countdown is 2 even when no decal was read.
        EXPECT_EQ(decals.c.rebuild, 2) << c.what;
    }
    std::string many = std::to_string(TNode_GFX_TerraDecal::MaxDecals + 3) + "\n";
    for (int k = 0; k < TNode_GFX_TerraDecal::MaxDecals + 3; ++k) many += "0 0 1 1 0 a.bmp\n";
    TestDecals decals;
    decals.c.Attach(dev->device, &t->node);
    // The three decals above the limit are still read past, or their fields would show up in front
    // of End.
    EXPECT_EQ(LoadBody(decals.c, many), "End after");
    EXPECT_EQ(decals.c.decals.size(), (size_t)TNode_GFX_TerraDecal::MaxDecals);

    const std::string longName(200, 'x');
    TestDecals named;
    named.c.Attach(dev->device, &t->node);
    LoadBody(named.c, "1\n0 0\n1 1\n0\n" + longName);
    ASSERT_EQ(named.c.decals.size(), 1u);
    // Names are cut to their first 127 characters.
    EXPECT_EQ(std::string(named.c.decals[0].texture.name), longName.substr(0, 127));
}

TEST_F(TerraLayers, DecalLevelZeroBuildsAndDrawsNothing) {
    auto t = FlatTerra(3, 3, 4, 4);
    // Level 0 stops building and drawing but not loading: the name and texture are still there
    // afterwards.
    SetDecalLevel(0);
    TestDecals decals;
    decals.c.Attach(dev->device, &t->node);
    EXPECT_EQ((int)decals.c.gizmo, -1);
    LoadBody(decals.c, "1\n0 0\n1 1\n0\na.bmp");
    EXPECT_STREQ(decals.c.decals[0].texture.name, "a.bmp");
    EXPECT_GE(decals.c.decals[0].texture.index, 0);  // loaded all the same
    decals.c.Update(0);
    EXPECT_EQ(decals.c.decals[0].triangleCount, 0);
    g_Scene.drawnCount = 0;
    decals.c.Render(dev->device);
    EXPECT_EQ(g_Scene.drawnCount, 0);
    SetDecalLevel(1);
}
