// The race's own drawing pass, headless: car bodies with their reflections,
// wheels, both kinds of shadow, the terrain layer on the cars, dust, trails
// and bonus items, with the device states each step leaves behind.
#include "race_draw_fixture.h"

#include <algorithm>

#include "race/CarDrawing.h"
#include "race/RaceDrawValues.h"
#include "terrain/TNode_GFX_TerraLayer.h"

using racedraw::RaceDraw;

namespace {

// Mean brightness of a small square of the frame around (fx, fy).
int MeanBrightness(const RaceFrame& f, float fx, float fy, int r = 3) {
    int sum = 0, n = 0;
    int cx = (int)(fx * f.width), cy = (int)(fy * f.height);
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x)
            if (x >= 0 && y >= 0 && x < f.width && y < f.height) {
                const uint8_t* p = f.At(x, y);
                sum += p[0] + p[1] + p[2];
                ++n;
            }
    return n ? sum / n : 0;
}

}  // namespace

TEST_F(RaceDraw, BlobShadowDarkensTheGroundUnderTheCar) {
    CCar& car = AddCar(0, "Falcon", 0, 0, 30);
    gl->shadowMode = 1;
    LookAt(D3DXVECTOR3(-8, 6, -7), D3DXVECTOR3(0, 0, 0));
    Draw("race-blob-shadow.png");

    // Without its meshes the car leaves only its shadow, turned with it:
    // dark at its centre and along its length, the ground as it was across.
    car.bodyMeshRef = MeshRef();
    car.wheelMeshRef = MeshRef();
    LookAt(D3DXVECTOR3(0, 12, -0.01f), D3DXVECTOR3(0, 0, 0));
    RaceFrame on = Draw();
    gl->shadowMode = 0;
    RaceFrame none = Draw();
    ASSERT_FALSE(on.rgba.empty());
    const float a = 30 * 0.017453292f;
    struct Probe {
        float along, across;
        bool dark;
    } probes[] = {{0, 0, true}, {1.2f, 0, true}, {-1.2f, 0, true}, {0, 2.0f, false}, {0, -2.0f, false}, {4.0f, 0, false}};
    for (const Probe& p : probes) {
        float sx, sy;
        Project(p.along * std::cos(a) - p.across * std::sin(a), 0, p.along * std::sin(a) + p.across * std::cos(a), &sx, &sy);
        int b = MeanBrightness(on, sx, sy), ground = MeanBrightness(none, sx, sy);
        if (p.dark)
            EXPECT_LT(b, ground * 2 / 3) << p.along << "," << p.across;
        else
            EXPECT_NEAR(b, ground, 4) << p.along << "," << p.across;
    }
    EXPECT_EQ(dev->RenderState(D3DRS_SRCBLEND), (DWORD)D3DBLEND_SRCALPHA);
    EXPECT_EQ(dev->RenderState(D3DRS_DESTBLEND), (DWORD)D3DBLEND_ONE);
    EXPECT_EQ(dev->RenderState(D3DRS_ALPHABLENDENABLE), (DWORD)FALSE);
    EXPECT_EQ(dev->StageState(0, D3DTSS_ADDRESSU), (DWORD)D3DTADDRESS_WRAP);
}

namespace {

// Pixels that got darker by more than `by` from frame a to frame b, and
// their mean position (fractions).
struct Darkened {
    int count = 0;
    float x = 0, y = 0;
};

Darkened DarkenedPixels(const RaceFrame& a, const RaceFrame& b, int by, float x0 = 0, float y0 = 0, float x1 = 1,
                        float y1 = 1) {
    Darkened d;
    for (int y = (int)(y0 * a.height); y < (int)(y1 * a.height); ++y)
        for (int x = (int)(x0 * a.width); x < (int)(x1 * a.width); ++x) {
            const uint8_t *p = a.At(x, y), *q = b.At(x, y);
            if ((p[0] + p[1] + p[2]) - (q[0] + q[1] + q[2]) > by) {
                ++d.count;
                d.x += (float)x / a.width;
                d.y += (float)y / a.height;
            }
        }
    if (d.count) {
        d.x /= d.count;
        d.y /= d.count;
    }
    return d;
}

// Pixels that differ by more than `by` between the frames, in a box of
// fractions (the whole frame by default).
int ChangedPixels(const RaceFrame& a, const RaceFrame& b, int by, float x0 = 0, float y0 = 0, float x1 = 1,
                  float y1 = 1) {
    int n = 0;
    for (int y = std::max(0, (int)(y0 * a.height)); y < std::min(a.height, (int)(y1 * a.height)); ++y)
        for (int x = std::max(0, (int)(x0 * a.width)); x < std::min(a.width, (int)(x1 * a.width)); ++x) {
            const uint8_t *p = a.At(x, y), *q = b.At(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > by) ++n;
        }
    return n;
}

}  // namespace

TEST_F(RaceDraw, RenderTargetShadowsOfTwoCarsFallAwayFromTheLight) {
    AddCar(0, "Falcon", -5, 0, 30);
    AddCar(1, "Rambler", 5, 0, 120);
    LookAt(D3DXVECTOR3(0, 22, -0.01f), D3DXVECTOR3(0, 0, 0));
    RaceFrame none = Draw();
    gl->shadowMode = 2;
    RaceFrame on = Draw("race-shadow-target.png");
    ASSERT_FALSE(on.rgba.empty());
    // The light stands to -x and -z above each car: each shadow lies to its +x and +z.
    for (int c = 0; c < 2; ++c) {
        float cx, cy;
        Project(g_Cars[c].position[0], 0, g_Cars[c].position[2], &cx, &cy);
        Darkened d = DarkenedPixels(none, on, 40, cx - 0.2f, cy - 0.25f, cx + 0.2f, cy + 0.25f);
        EXPECT_GT(d.count, 150) << "car " << c;
        EXPECT_GT(d.x, cx) << "car " << c;
        EXPECT_LT(d.y, cy) << "car " << c;  // +z is up the screen
    }
    float fx, fy;
    Project(40, 0, 30, &fx, &fy);
    EXPECT_NEAR(MeanBrightness(on, fx, fy), MeanBrightness(none, fx, fy), 3);

    // Without a target or depth surface (low detail) nothing is drawn.
    gl->shadowDepth = TextureRef();
    RaceFrame noTarget = Draw();
    EXPECT_EQ(ChangedPixels(noTarget, none, 6), 0);

    // The pass leaves the start-up factors and a plain stage 0 behind.
    EXPECT_EQ(dev->RenderState(D3DRS_SRCBLEND), (DWORD)D3DBLEND_SRCALPHA);
    EXPECT_EQ(dev->RenderState(D3DRS_DESTBLEND), (DWORD)D3DBLEND_ONE);
    EXPECT_EQ(dev->StageState(0, D3DTSS_TEXCOORDINDEX), 0u);
    EXPECT_EQ(dev->StageState(0, D3DTSS_TEXTURETRANSFORMFLAGS), (DWORD)D3DTTFF_DISABLE);
    EXPECT_EQ(dev->StageState(0, D3DTSS_COLOROP), (DWORD)D3DTOP_MODULATE);
    EXPECT_EQ(dev->StageState(0, D3DTSS_COLORARG2), (DWORD)D3DTA_DIFFUSE);
    EXPECT_EQ(dev->RenderState(D3DRS_LIGHTING), (DWORD)TRUE);
    EXPECT_EQ(dev->RenderState(D3DRS_ZENABLE), (DWORD)TRUE);
    EXPECT_EQ(dev->RenderState(D3DRS_AMBIENT), (DWORD)D3DCOLOR_ARGB(255, 25, 25, 25));
    IDirect3DSurface8* target = nullptr;
    dev->device->GetRenderTarget(&target);
    D3DSURFACE_DESC desc{};
    if (target) {
        target->GetDesc(&desc);
        target->Release();
    }
    EXPECT_EQ(desc.Width, (UINT)racedraw::kW);  // the back buffer again
}

TEST_F(RaceDraw, ReceiverGrowsForSmallCellsAndNeverOverruns) {
    // 0.5-unit cells: the 15 x 15 receiver covers 31 x 31 cells.
    terra = LoadTerra(TerraBody({"Grass.jpg"}, 64, 64, 129, 129, [](int, int) { return 1; },
                                [](int, int) { return 0.0f; }));
    gl->links[TNode_GameLogic::LinkTerra]->node = &terra->node;
    CCar& car = AddCar(0, "Falcon", 0.1f, 0.1f, 0);
    car.BuildShadowReceiver(0.1f, 0.1f, 15, 15);
    const int cells = car.shadowTriangleCount / 2;
    EXPECT_GE(cells, 30 * 30);
    ASSERT_TRUE(g_BufferManager.IsValidVB(car.shadowVB));
    EXPECT_GE(g_BufferManager.vbSlots[car.shadowVB.id].bytes, (UINT)(cells * 6 * sizeof(BillboardVertex)));
    EXPECT_FLOAT_EQ(car.shadowBounds[0], 7.5f + 0.5f);  // maxX: the last covered cell's right edge
    EXPECT_FLOAT_EQ(car.shadowBounds[1], -7.5f);

    // A car beyond the edge gets a receiver of edge cells.
    car.BuildShadowReceiver(1000, -1000, 15, 15);
    EXPECT_EQ(car.shadowTriangleCount, 2);
    EXPECT_FLOAT_EQ(car.shadowBounds[0], 32.0f);
    EXPECT_FLOAT_EQ(car.shadowBounds[5], -32.0f);

    // A long car's turned blob on coarse cells fits too.
    terra = LoadTerra(TerraBody({"Grass.jpg"}, 128, 128, 33, 33, [](int, int) { return 1; },
                                [](int, int) { return 0.0f; }));
    gl->links[TNode_GameLogic::LinkTerra]->node = &terra->node;
    car.heading = 90;  // the blob's W now runs along z
    car.BuildBlobShadow(0.5f, 0.5f, 12, 2);
    EXPECT_EQ(car.shadowTriangleCount, 2 * 2 * 4);  // ex 1, ez 6: two columns, four rows of 4-unit cells
}

TEST_F(RaceDraw, ReflectionsBrightenTheBodiesAndLeaveStageOneReset) {
    AddCar(0, "Falcon", 0, 0, 30);
    LookAt(D3DXVECTOR3(-6, 4, -5), D3DXVECTOR3(0, 0.5f, 0));
    // A marker on stage 1 that the pass must not touch.
    RaceFrame plain = Draw("race-reflection-none.png", true,
                           [&] { dev->device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X); });
    EXPECT_EQ(dev->StageState(1, D3DTSS_COLOROP), (DWORD)D3DTOP_MODULATE2X);
    EXPECT_EQ(dev->RenderState(D3DRS_SPECULARENABLE), (DWORD)FALSE);
    float cx, cy;
    Project(0, 0.8f, 0, &cx, &cy);
    const int base = MeanBrightness(plain, cx, cy, 12);
    struct Case {
        int mode;
        const char* png;
    } cases[] = {{1, "race-reflection-sphere.png"}, {2, "race-reflection-cube.png"}};
    for (const Case& c : cases) {
        gl->reflectionMode = c.mode;
        RaceFrame f = Draw(c.png);
        EXPECT_GT(MeanBrightness(f, cx, cy, 12), base + 10) << c.mode;
        EXPECT_EQ(dev->StageState(1, D3DTSS_COLOROP), (DWORD)D3DTOP_MODULATE) << c.mode;
        EXPECT_EQ(dev->StageState(1, D3DTSS_TEXCOORDINDEX), 0u) << c.mode;
        EXPECT_EQ(dev->StageState(1, D3DTSS_TEXTURETRANSFORMFLAGS), (DWORD)D3DTTFF_DISABLE) << c.mode;
        IDirect3DBaseTexture8* bound = nullptr;
        dev->device->GetTexture(1, &bound);
        EXPECT_EQ(bound, nullptr) << c.mode;
        if (bound) bound->Release();
        // Only the bodies: the wheels and the ground are as without.
        float fx, fy;
        Project(10, 0, 10, &fx, &fy);
        EXPECT_NEAR(MeanBrightness(f, fx, fy), MeanBrightness(plain, fx, fy), 3) << c.mode;
    }
}

TEST_F(RaceDraw, HiddenGhostDrawsNothingShownGhostDrawsAll) {
    CCar& car = AddCar(0, "Falcon", 0, 0, 30);
    gl->shadowMode = 1;
    LookAt(D3DXVECTOR3(-8, 6, -7), D3DXVECTOR3(0, 0, 0));
    RaceFrame shown = Draw();
    gl->carType[0] = -1;
    RaceFrame empty = Draw();
    gl->carType[0] = 0;
    car.ghost = 1;
    car.ghostBlink = -0.05f;
    RaceFrame hidden = Draw();
    EXPECT_EQ(ChangedPixels(hidden, empty, 6), 0);
    car.ghostBlink = 0.05f;
    RaceFrame blinkOn = Draw();
    EXPECT_EQ(ChangedPixels(blinkOn, shown, 6), 0);
    EXPECT_GT(ChangedPixels(shown, empty, 30), 500);
}

TEST_F(RaceDraw, TerrainLayerTintsTheCarsAndOnlyWhenLast) {
    AddCar(0, "Falcon", 0, 0, 30);
    LookAt(D3DXVECTOR3(-6, 4, -5), D3DXVECTOR3(0, 0.5f, 0));
    gl->terraLayerOnCars = 1;
    RaceFrame plain = Draw();  // no layer component: nothing changes
    std::vector<uint8_t> bmp = SolidBmp(255, 60, 60);
    TNode_GFX_TerraLayer* layer = new TNode_GFX_TerraLayer;
    TerraLayerQuad q;
    q.texture1 = g_TextureManager.LoadFromMemory(bmp.data(), (int)bmp.size(), "layer_red.bmp", "race_test/", false);
    q.worldX0 = -64;
    q.worldX1 = 64;
    q.worldZ0 = 64;
    q.worldZ1 = -64;
    q.halfX = q.halfZ = 64;
    layer->quads.push_back(q);
    terra->node.gfx.push_back(layer);
    RaceFrame tinted = Draw("race-layer-on-car.png");
    terra->node.gfx.pop_back();
    layer->quads.clear();
    delete layer;
    g_TextureManager.Release(q.texture1);
    float cx, cy;
    Project(0, 0.9f, 0, &cx, &cy);
    const uint8_t* before = plain.AtFraction(cx, cy);
    const uint8_t* after = tinted.AtFraction(cx, cy);
    EXPECT_LT(after[1], before[1] * 0.5f + 6);  // green and blue multiplied by 60/255
    EXPECT_NEAR(after[0], before[0], 12);       // red kept
    float fx, fy;
    Project(10, 0, 10, &fx, &fy);
    EXPECT_NEAR(MeanBrightness(tinted, fx, fy), MeanBrightness(plain, fx, fy), 3);  // the ground untouched
    EXPECT_EQ(dev->StageState(0, D3DTSS_BORDERCOLOR), 0u);
    EXPECT_EQ(dev->StageState(0, D3DTSS_ADDRESSU), (DWORD)D3DTADDRESS_WRAP);
    EXPECT_EQ(dev->StageState(0, D3DTSS_TEXCOORDINDEX), 0u);
    EXPECT_EQ(dev->RenderState(D3DRS_LIGHTING), (DWORD)TRUE);
}

TEST_F(RaceDraw, DustPuffsDrawOnlyWithDustOn) {
    LookAt(D3DXVECTOR3(-10, 5, -10), D3DXVECTOR3(0, 1, 0));
    RaceFrame none = Draw();
    for (int i = 0; i < 12; ++i)
        g_DustParticles.Emit(0.4f * i - 2, 0.5f, 0.3f * (i % 4), 0, 1, 0, 0.2f, 3.0f, 6.0f, 10.0f, 255.0f, -1.0f, 255,
                             255, 255);
    g_DustParticles.Update(5.0f);  // half the life: full alpha
    RaceFrame off = Draw();
    EXPECT_EQ(ChangedPixels(off, none, 6), 0);
    gl->dustMode = 1;
    RaceFrame on = Draw("race-dust.png");
    float cx, cy;
    Project(0, 1.5f, 0.5f, &cx, &cy);
    EXPECT_GT(MeanBrightness(on, cx, cy, 6), MeanBrightness(none, cx, cy, 6) + 60);
    EXPECT_EQ(dev->RenderState(D3DRS_ZWRITEENABLE), (DWORD)TRUE);
}

TEST_F(RaceDraw, SlowMotionTrailFollowsThePlayersCar) {
    CCar& car = AddCar(0, "Falcon", 0, 0, 0);
    car.speed = car.maxSpeed;
    LookAt(D3DXVECTOR3(-2, 9, -9), D3DXVECTOR3(-1.5f, 0, 0));
    car.timeScale = 0.45f;
    g_SlowEffect = 4;
    RaceFrame plain = Draw();
    gl->slowMotionTrails = 1;
    RaceFrame trail = Draw("race-trail.png");
    // The images lie behind the car (toward -x) and nowhere in front of it.
    float bx, by, fx, fy;
    Project(-3.4f, 0.6f, 0, &bx, &by);
    Project(3.4f, 0.6f, 0, &fx, &fy);
    EXPECT_GT(ChangedPixels(trail, plain, 30), 300);
    EXPECT_GT(ChangedPixels(trail, plain, 30, bx - 0.04f, by - 0.05f, bx + 0.04f, by + 0.05f), 40);
    EXPECT_EQ(ChangedPixels(trail, plain, 30, fx - 0.04f, fy - 0.05f, fx + 0.04f, fy + 0.05f), 0);
    EXPECT_EQ(dev->StageState(0, D3DTSS_ALPHAARG1), (DWORD)D3DTA_DIFFUSE);
    EXPECT_EQ(dev->StageState(0, D3DTSS_ALPHAARG2), (DWORD)D3DTA_TEXTURE);

    // At full time scale, or under the other effect for the player, no trail.
    car.timeScale = 1.0f;
    EXPECT_EQ(ChangedPixels(Draw(), plain, 6), 0);
    car.timeScale = 0.45f;
    g_SlowEffect = 2;  // Slow Down: the computer cars' trails, and there are none
    EXPECT_EQ(ChangedPixels(Draw(), plain, 6), 0);
}

TEST_F(RaceDraw, BonusItemGlowsWhileItsTimerRuns) {
    LookAt(D3DXVECTOR3(0, 4, -12), D3DXVECTOR3(0, 2, 0));
    RaceFrame none = Draw();
    gl->bonuses[0].kind = 1;
    gl->bonuses[0].x = 0;
    gl->bonuses[0].y = 2;
    gl->bonuses[0].z = 0;
    gl->bonuses[0].timer = 50;
    RaceFrame item = Draw("race-bonus-item.png");
    float cx, cy;
    Project(0, 2, 0, &cx, &cy);
    EXPECT_GT(ChangedPixels(item, none, 40), 400);
    EXPECT_GT(ChangedPixels(item, none, 40), 0);
    gl->bonuses[0].timer = 95;  // just placed: fully transparent
    EXPECT_EQ(ChangedPixels(Draw(), none, 8), 0);
    gl->bonuses[0].kind = 0;
    gl->bonuses[0].timer = 50;
    EXPECT_EQ(ChangedPixels(Draw(), none, 8), 0);
    EXPECT_EQ(dev->StageState(0, D3DTSS_TEXCOORDINDEX), 0u);
    EXPECT_EQ(dev->StageState(0, D3DTSS_ALPHAARG1), (DWORD)D3DTA_DIFFUSE);
    EXPECT_EQ(dev->RenderState(D3DRS_ZWRITEENABLE), (DWORD)TRUE);
    EXPECT_EQ(dev->RenderState(D3DRS_ALPHABLENDENABLE), (DWORD)FALSE);

    const float alphas[][2] = {{95, 0}, {87.5f, 127.5f}, {80, 255}, {50, 255}, {15, 255}, {7.5f, 127.5f}, {0, 0}};
    for (const auto& a : alphas) EXPECT_NEAR(BonusItemAlpha(a[0]), a[1], 0.01) << a[0];
}

TEST_F(RaceDraw, OnlyTheEditorStepsDrawBeforeTheRaceRuns) {
    AddCar(0, "Falcon", 0, 0, 30);
    gl->shadowMode = 1;
    LookAt(D3DXVECTOR3(-8, 6, -7), D3DXVECTOR3(0, 0, 0));
    g_Scene.running = 0;
    RaceFrame stopped = Draw();
    RaceFrame ground = Draw(nullptr, false);
    EXPECT_EQ(ChangedPixels(stopped, ground, 6), 0);
    EXPECT_EQ(dev->RenderState(D3DRS_AMBIENT), (DWORD)D3DCOLOR_ARGB(255, 25, 25, 25));
}

TEST_F(RaceDraw, EditorGizmosForWaypointsAndDustCells) {
    LookAt(D3DXVECTOR3(0, 14, -14), D3DXVECTOR3(0, 0, 0));
    g_Scene.running = 0;
    RaceFrame ground = Draw(nullptr, false);
    gl->editing = 1;
    gl->editorEnabled = 1;
    Waypoint w;
    w.x = 0;
    w.z = 0;
    w.Spd_L = 12.5f;
    gl->path.points = {w};
    gl->path.count = 1;
    gl->path.selected = 0;
    g_SceneTexts.clear();
    RaceFrame one = Draw("race-editor-waypoint.png");
    // One waypoint: its marker, selected (magenta), and its values as text.
    float cx, cy;
    Project(0, 0, 0, &cx, &cy);
    const uint8_t* p = one.AtFraction(cx, cy);
    EXPECT_GT(p[0], p[1] + 60);  // magenta over the grass
    EXPECT_GT(p[2], p[1] + 60);
    ASSERT_EQ(g_SceneTexts.size(), 1u);
    EXPECT_STREQ(g_SceneTexts[0].text, "Spd_L=12.500 UseTr=1");
    g_SceneTexts.clear();

    // Dust cells: with the waypoint editor off, a marker at each painted point.
    gl->editorEnabled = 0;
    gl->dustCells = {{16, 16}};  // the grid's centre vertex
    RaceFrame dust = Draw();
    EXPECT_GT(ChangedPixels(dust, ground, 30), 200);
    EXPECT_TRUE(g_SceneTexts.empty());
    EXPECT_EQ(dev->RenderState(D3DRS_AMBIENT), (DWORD)D3DCOLOR_ARGB(255, 25, 25, 25));
    EXPECT_EQ(dev->RenderState(D3DRS_LIGHTING), (DWORD)TRUE);
    gl->editing = 0;
}
