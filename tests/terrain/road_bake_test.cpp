// Road strips, quad layout, the bake camera, and the bake itself read back
// from the quad textures on the headless device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Math3D.h"
#include "road_shadow_fixture.h"
#include "terrain/TNode_GFX_TerraRoad.h"

using rsfix::DeviceSuite;

namespace {

// A road along x at z = 0 from x0 to x1 of `segments` straight segments.
std::string StraightRoad(int segments, float x0, float x1, float half, const char* closed, float z = 0.0f) {
    std::ostringstream out;
    // Neighbouring segments share an end point, so s segments need 3 * s + 1 points. Three
    // segments from -7.5 to 7.5 give 10 points, with segment ends at -7.5, -2.5, 2.5 and 7.5.
    int n = 3 * segments + 1;
    out << "1\n" << n << "\nnone\n" << half << "\n" << 4.0f << "\n" << closed << "\n";
    for (int k = 0; k < n; ++k) out << x0 + (x1 - x0) * k / (n - 1) << " 0 " << z << "\n";
    return out.str();
}

// A square loop of side 2a around the origin, 4 segments, 13 points.
std::string SquareLoop(float a, float half, const char* closed) {
    // The first corner is repeated as the fifth, so side s runs from c[s] to c[s + 1] without
    // wrapping the index.
    const float c[5][2] = {{-a, -a}, {a, -a}, {a, a}, {-a, a}, {-a, -a}};
    std::ostringstream out;
    out << "1\n13\nnone\n" << half << "\n4\n" << closed << "\n";
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < 3; ++k) {
            // A side writes its first corner and the points at 1/3 and 2/3; its end is written by
            // the next side. That makes 4 * 3 = 12 points, and the closing point after the loop is
            // the 13th.
            float t = k / 3.0f;
            out << c[s][0] + (c[s + 1][0] - c[s][0]) * t << " 0 " << c[s][1] + (c[s + 1][1] - c[s][1]) * t << "\n";
        }
    out << -a << " 0 " << -a << "\n";
    return out.str();
}

// Puts one flat terrain with one road component into the global scene on the headless device. The
// pointers refer to the nodes of the latest Make, and since Make appends to the scene, a test that
// calls it again clears the scene first.
class RoadBake : public DeviceSuite {
protected:
    TNode_Terra* terra = nullptr;
    TNode_GFX_TerraRoad* road = nullptr;

    void Make(int verts, const std::string& body) {
        terra = rsfix::NewFlatTerra(verts);
        g_Scene.sceneObjects.children.push_back(terra);
        road = new TNode_GFX_TerraRoad;
        road->Attach(dev->device, terra);
        terra->gfx.push_back(road);
        // The road is attached before it loads, and it is already in the terrain's gfx list, so
        // g_Scene.Update reaches it through the scene.
        std::istringstream in(body + "\nEnd");
        road->Load(in);
    }
    // Copies a road's strip out of its vertex buffer. A pair is two vertices, edge A at index 2 *
    // p and edge B at 2 * p + 1. BuildRoadGeometry has to run first, since it sets stripPairs and
    // fills the buffer.
    std::vector<BillboardVertex> Strip(int r = 0) {
        // The size comes from stripPairs and not from the lock, so a failed lock still returns the
        // expected number of vertices, just without the buffer's contents.
        std::vector<BillboardVertex> v(2 * road->roads[r].stripPairs);
        if (auto* p = static_cast<BillboardVertex*>(g_BufferManager.LockVB(road->roads[r].stripBuffer))) {
            std::copy(p, p + v.size(), v.begin());
            g_BufferManager.UnlockVB(road->roads[r].stripBuffer);
        }
        return v;
    }
};

}  // namespace

TEST_F(RoadBake, StripPairsPerPointCount) {
    // A segment adds 24 steps and the strip needs one closing pair, so pairs = 24 * ((points - 1)
    // / 3) + 1. 5 points still make one segment and 25 pairs, 7 make two and 49, 13 make four and
    // 97. Fewer than 4 points make no segment and no buffer.
    struct Case {
        int points;
        int pairs;
    } cases[] = {{2, 0}, {3, 0}, {4, 25}, {5, 25}, {7, 49}, {13, 97}};
    for (const Case& c : cases) {
        g_Scene.Clear();
        std::ostringstream body;
        body << "1\n" << c.points << "\nnone\n1\n4\n0\n";
        for (int k = 0; k < c.points; ++k) body << k << " 0 0\n";
        Make(9, body.str());
        road->BuildRoadGeometry(0);
        EXPECT_EQ(road->roads[0].stripPairs, c.pairs) << c.points;
        EXPECT_EQ(g_BufferManager.IsValidVB(road->roads[0].stripBuffer), c.pairs > 0) << c.points;
        // The strip is drawn as 2 * pairs - 2 triangles: 48 for one segment.
        if (c.points == 4) {
            EXPECT_EQ(2 * road->roads[0].stripPairs - 2, 48);
        }
    }
}

TEST_F(RoadBake, OpenRoadFadesInAndOutClosedRoadMeetsItself) {
    Make(33, SquareLoop(8, 1, "0"));
    road->BuildRoadGeometry(0);
    std::vector<BillboardVertex> open = Strip();
    ASSERT_EQ(open.size(), 2u * 97);
    // Alpha is the top byte of the packed colour.
    auto alpha = [](const BillboardVertex& v) { return (int)(v.diffuse >> 24); };
    // First segment rises 0, 10, 21 ... 244; the middle ones are opaque; the
    // last falls 255, 244 ... 10 and the closing pair is 0.
    EXPECT_EQ(alpha(open[0]), 0);
    // The fade is 255 * step / 24 cut to a whole number: step 1 gives 10.6 and so 10, step 2 gives
    // 21, step 23 gives 244.
    EXPECT_EQ(alpha(open[2]), 10);
    EXPECT_EQ(alpha(open[4]), 21);
    EXPECT_EQ(alpha(open[2 * 23]), 244);
    EXPECT_EQ(alpha(open[2 * 24]), 255);
    EXPECT_EQ(alpha(open[2 * 60 + 1]), 255);
    EXPECT_EQ(alpha(open[2 * 72]), 255);
    // Pair 72 starts the last segment at full alpha. One step later 255 * 23 / 24 gives 244, and
    // pair 95 is back at 10.
    EXPECT_EQ(alpha(open[2 * 73]), 244);
    EXPECT_EQ(alpha(open[2 * 95]), 10);
    EXPECT_EQ(alpha(open[2 * 96]), 0);
    for (const BillboardVertex& v : open) EXPECT_EQ(v.y, 0.0f);

    g_Scene.Clear();
    Make(33, SquareLoop(8, 1, "1"));
    road->BuildRoadGeometry(0);
    std::vector<BillboardVertex> loop = Strip();
    ASSERT_EQ(loop.size(), 2u * 97);
    for (const BillboardVertex& v : loop) EXPECT_EQ(alpha(v), 255);
    // Index 192 is edge A of the last pair, 96, and 193 is its edge B. The comparison is exact,
    // because even a rounding difference could leave a crack where the loop closes.
    EXPECT_EQ(loop[192].x, loop[0].x);
    EXPECT_EQ(loop[192].z, loop[0].z);
    EXPECT_EQ(loop[193].x, loop[1].x);
    EXPECT_EQ(loop[193].z, loop[1].z);
    // Edge A lies to the right of travel, B to the left, half a width away:
    // going +x along z = -8, A is at z = -9.
    EXPECT_NEAR(loop[2].z, -9.0f, 1e-3f);
    EXPECT_NEAR(loop[3].z, -7.0f, 1e-3f);
    // u runs with the length walked: 64 units round, texLength 4.
    EXPECT_NEAR(loop[192].u, 16.0f, 0.05f);
}

TEST_F(RoadBake, ZeroLengthStepKeepsTheLastHeading) {
    // Second segment: four points on one spot, every step of length 0.
    Make(17, "1\n7\nnone\n1\n4\n1\n-6 0 0\n-4 0 0\n-2 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n");
    road->BuildRoadGeometry(0);
    std::vector<BillboardVertex> v = Strip();
    ASSERT_EQ(v.size(), 2u * 49);
    // Pairs 25 to 47 lie inside the second segment, where no direction can be taken from the
    // points. The first segment ran along +x, so with that heading kept the edges stay at z = -1
    // and z = 1. Without it, a zero direction would pull both edges onto the centre line or give
    // values that are not numbers.
    for (int p = 25; p < 48; ++p) {
        EXPECT_NEAR(v[2 * p].z, -1.0f, 1e-4f) << p;     // A stays on the right
        EXPECT_NEAR(v[2 * p + 1].z, 1.0f, 1e-4f) << p;  // B on the left
        EXPECT_NEAR(v[2 * p].x, 0.0f, 1e-4f) << p;
    }
}

TEST_F(RoadBake, QuadLayoutAndEdgeCoordinates) {
    // A side is split into four quads of (verts - 1) / 4 + 1 cells. With 129 vertices there are
    // 128 cells, so quads start at 0, 33, 66 and 99 and the last has 128 - 99 = 29 left. With 13
    // vertices the last quad starts at 12, where no cells remain.
    struct Case {
        int verts;
        int cells;
        std::vector<int> x0, count;
    } cases[] = {
        {129, 33, {0, 33, 66, 99}, {33, 33, 33, 29}},
        {128, 32, {0, 32, 64, 96}, {32, 32, 32, 31}},
        {13, 4, {0, 4, 8, 12}, {4, 4, 4, 0}},
    };
    for (const Case& c : cases) {
        g_Scene.Clear();
        Make(c.verts, "0");
        EXPECT_EQ(road->quadCellsX, c.cells);
        EXPECT_EQ(road->texSize, 256);
        ASSERT_EQ(road->quads.size(), c.x0.size() * c.x0.size()) << c.verts;
        for (size_t ix = 0; ix < c.x0.size(); ++ix) {
            // Quads are stored with x as the outer index, so stepping by the number of quads per
            // side walks along x at the first z.
            const TerraLayerQuad& q = road->quads[ix * c.x0.size()];
            EXPECT_EQ(q.cellX0, c.x0[ix]);
            EXPECT_EQ(q.cellCountX, c.count[ix]);
            // The half size follows the full quad width even where the last quad has fewer cells,
            // so the texture scale is the same across the terrain.
            EXPECT_FLOAT_EQ(q.halfX, c.cells * 0.5f);
            // Cells are one unit wide and the grid is centred on the origin: for 129 vertices the
            // last quad starts at 99 - 64 = 35.
            EXPECT_FLOAT_EQ(q.worldX0, c.x0[ix] - (c.verts - 1) / 2.0f);
        }
    }
    // The last quad of a 129 grid: 29 of its 33 cells carry geometry, its
    // left column starts half a texel in and its right edge stays at 29/33.
    g_Scene.Clear();
    Make(129, "0");
    road->BuildQuadMeshes();
    const TerraLayerQuad& last = road->quads.back();
    ASSERT_EQ(last.triangleCount, 29 * 29 * 2);
    auto* p = static_cast<BillboardVertex*>(g_BufferManager.LockVB(last.vertexBuffer));
    ASSERT_NE(p, nullptr);
    // Started at the opposite ends of the range, so the first vertices replace both.
    float minU = 1, maxU = 0;
    // The mesh is a plain triangle list with three vertices per triangle and no sharing.
    for (int i = 0; i < last.triangleCount * 3; ++i) {
        minU = std::fmin(minU, p[i].u);
        maxU = std::fmax(maxU, p[i].u);
    }
    g_BufferManager.UnlockVB(last.vertexBuffer);
    // Half a texel of a 256 texture is about 0.00195; the inset keeps filtering at the left edge
    // from reaching past the texture.
    EXPECT_FLOAT_EQ(minU, 0.5f / 256);
    // The right edge is not stretched to 1, as the texture also covers the four cells that lie
    // beyond the terrain.
    EXPECT_NEAR(maxU, 29.0f / 33.0f, 1e-5f);
    EXPECT_EQ(road->quads[0].triangleCount, 33 * 33 * 2);
    // bounds[0] is the high x edge, 33 - 64 = -31, and bounds[1] the low one.
    EXPECT_FLOAT_EQ(road->quads[0].bounds[0], 33 - 64.0f);
    EXPECT_FLOAT_EQ(road->quads[0].bounds[1], -64.0f);
    // A quad that starts on the last vertex has textures but no mesh.
    g_Scene.Clear();
    Make(13, "0");
    road->BuildQuadMeshes();
    EXPECT_EQ(road->quads.back().triangleCount, 0);
    EXPECT_FALSE(g_BufferManager.IsValidVB(road->quads.back().vertexBuffer));
}

// BakeCamera is static and needs no device, so this runs without the fixture. The quad spans x -10
// to 0 and z 20 down to 12, with its centre at (-5, 16).
TEST(RoadCamera, BakeCameraCoversTheQuadFromAbove) {
    TerraLayerQuad q;
    q.worldX0 = -10;
    q.worldZ0 = 20;
    q.halfX = 5;
    q.halfZ = 4;
    D3DXMATRIX view, projection, m;
    TNode_GFX_TerraRoad::BakeCamera(q, &view, &projection);
    // Vectors are rows here, so the view comes first in the product.
    MatrixMultiply(&m, &view, &projection);
    struct Case {
        float x, z, sx, sy;
    } cases[] = {{-5, 16, 0, 0}, {-10, 20, -1, 1}, {0, 12, 1, -1}, {0, 20, 1, 1}, {-10, 12, -1, -1}};
    // Low x lands on the left and high z at the top: the corner (-10, 20) maps to (-1, 1). The
    // tolerance allows for a small shift of the image.
    for (const Case& c : cases) {
        D3DXVECTOR4 out;
        D3DXVECTOR3 p(c.x, 0, c.z);
        D3DXVec3Transform(&out, &p, &m);
        EXPECT_NEAR(out.x / out.w, c.sx, 0.003f) << c.x << " " << c.z;
        EXPECT_NEAR(out.y / out.w, c.sy, 0.003f) << c.x << " " << c.z;
        // Ground at height 0 has to lie between the near and far planes, or the road would be
        // clipped out of the bake.
        EXPECT_GT(out.z / out.w, 0.0f);
        EXPECT_LT(out.z / out.w, 1.0f);
    }
}

TEST_F(RoadBake, StraightRoadBakesWhiteOnItsLineBlackBeyondItsHalfWidth) {
    IDirect3DDevice8* d = dev->device;
    // Three segments from x = -7.5 to 7.5; the middle one (x -2.5..2.5) is
    // opaque, the others fade.
    Make(17, StraightRoad(3, -7.5f, 7.5f, 1.0f, "0"));
    TextureRef paint = rsfix::FlatTexture(8, 0xFFC86432);
    road->roads[0].texture = paint;

    D3DXMATRIX view, projection;
    // An arbitrary camera, set only so that the comparison after the bake can tell whether it was
    // put back.
    MatrixLookAt(view, D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
    D3DXMatrixPerspectiveFovLH(&projection, 0.7f, 1.0f, 0.5f, 50.0f);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &projection);
    IDirect3DSurface8* rtBefore = nullptr;
    IDirect3DSurface8* dsBefore = nullptr;
    // Both getters add a reference to the surface they return, which is why the four surfaces are
    // released after the comparison.
    d->GetRenderTarget(&rtBefore);
    d->GetDepthStencilSurface(&dsBefore);

    // Loading sets the rebuild counter to 2 and an update takes one off, so the work is finished
    // after two updates and not after one.
    g_Scene.Update(0.0f);
    EXPECT_EQ(road->rebuildCounter, 1);
    g_Scene.Update(0.0f);
    EXPECT_EQ(road->rebuildCounter, 0);

    // Targets, transforms and the states the bake promises.
    IDirect3DSurface8* rtAfter = nullptr;
    IDirect3DSurface8* dsAfter = nullptr;
    d->GetRenderTarget(&rtAfter);
    d->GetDepthStencilSurface(&dsAfter);
    EXPECT_EQ(rtAfter, rtBefore);
    EXPECT_EQ(dsAfter, dsBefore);
    for (IDirect3DSurface8* s : {rtBefore, dsBefore, rtAfter, dsAfter})
        if (s) s->Release();
    D3DXMATRIX v2, p2;
    d->GetTransform(D3DTS_VIEW, &v2);
    d->GetTransform(D3DTS_PROJECTION, &p2);
    EXPECT_EQ(std::memcmp(&v2, &view, sizeof v2), 0);
    EXPECT_EQ(std::memcmp(&p2, &projection, sizeof p2), 0);
    // These start at values that differ from the expected ones, so a query that wrote nothing
    // would fail the checks.
    DWORD z = 0, lighting = 0, ref = 1;
    d->GetRenderState(D3DRS_ZENABLE, &z);
    d->GetRenderState(D3DRS_LIGHTING, &lighting);
    d->GetRenderState(D3DRS_ALPHAREF, &ref);
    EXPECT_EQ(z, (DWORD)TRUE);
    EXPECT_EQ(lighting, (DWORD)TRUE);
    EXPECT_EQ(ref, 0u);

    // Quad (1, 1) covers x -3..2 and z 3..-2 (the image spans 5 x 5 units).
    const TerraLayerQuad& q = road->quads[1 * 4 + 1];
    // 17 vertices give quads of 5 cells, so quad 1 starts at cell 5, which is x = 5 - 8 = -3.
    ASSERT_EQ(q.cellX0, 5);
    ASSERT_EQ(q.cellZ0, 5);
    // Whatever factors the last draw left, the bake blends by alpha.
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    road->BakeQuadTextures(d, q);
    rsfix::Image mask = rsfix::ReadTexture(q.texture2), colour = rsfix::ReadTexture(q.texture1);
    ASSERT_EQ(mask.width, 256u);
    ASSERT_EQ(colour.width, 256u);
    rsfix::WritePng(mask, "road_bake_mask.png");
    rsfix::WritePng(colour, "road_bake_colour.png");
    // Turns a world position into texture coordinates. v grows as z falls, since the image's top
    // row lies at worldZ0; x = -2 gives u = (-2 + 3) / 5 = 0.2.
    auto uv = [&](float x, float zz, float* u, float* v) {
        *u = (x - q.worldX0) / (2 * q.halfX);
        *v = (q.worldZ0 - zz) / (2 * q.halfZ);
    };
    // These x values lie both inside the quad and inside the opaque middle segment, so neither the
    // fade nor an edge affects them.
    for (float x : {-2.0f, -0.5f, 1.5f}) {
        float u, v;
        uv(x, 0.0f, &u, &v);
        // texture2 holds the mask, which is white whatever the road's paint, while texture1 holds
        // the paint's own colour.
        const uint8_t* m = mask.AtUV(u, v);
        EXPECT_GE(m[0], 250) << x;
        EXPECT_GE(m[1], 250) << x;
        EXPECT_GE(m[2], 250) << x;
        const uint8_t* c = colour.AtUV(u, v);
        EXPECT_NEAR(c[0], 0xC8, 3) << x;
        EXPECT_NEAR(c[1], 0x64, 3) << x;
        EXPECT_NEAR(c[2], 0x32, 3) << x;
        // The road reaches 1.0 to either side, so 1.3 is just outside it on both sides and 2.5 is
        // well clear.
        for (float zz : {1.3f, -1.3f, 2.5f}) {
            uv(x, zz, &u, &v);
            EXPECT_LE(mask.AtUV(u, v)[0], 5) << x << " " << zz;
            EXPECT_LE(colour.AtUV(u, v)[1], 5) << x << " " << zz;
        }
    }
    // The faded first segment bakes grey: alpha about 255 * 12 / 24 halfway.
    const TerraLayerQuad& q0 = road->quads[0 * 4 + 1];
    // Quad (0, 1) covers x -8 to -3. The point x = -5 is halfway along the first segment, which
    // runs from -7.5 to -2.5.
    rsfix::Image fade = rsfix::ReadTexture(q0.texture2);
    ASSERT_EQ(fade.width, 256u);
    float u = (-5.0f - q0.worldX0) / (2 * q0.halfX), v = (q0.worldZ0 - 0.0f) / (2 * q0.halfZ);
    EXPECT_NEAR(fade.AtUV(u, v)[0], 128, 16);
    // A quad far from the road stays black.
    rsfix::Image none = rsfix::ReadTexture(road->quads[3 * 4 + 3].texture2);
    ASSERT_EQ(none.width, 256u);
    EXPECT_LE(none.AtUV(0.5f, 0.5f)[0], 2);
    g_TextureManager.Release(paint);
}

TEST_F(RoadBake, RenderSetsItsStatesBackWithNoQuadDrawn) {
    IDirect3DDevice8* d = dev->device;
    Make(17, "0");
    g_Scene.Update(0.0f);
    // The frustum sees nothing of the terrain: every quad is culled.
    Plane saved[6];
    std::memcpy(saved, g_FrustumPlanes, sizeof saved);
    // A plane with a zero normal and offset -1 gives every point the distance -1, which puts it
    // outside.
    for (Plane& p : g_FrustumPlanes) p = Plane{0, 0, 0, -1};
    g_Scene.drawnCount = 0;
    // Blend states are set to values that differ from the expected ones, so a Render that returned
    // early on seeing no quad would be noticed.
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    road->Render(d);
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } cases[] = {{D3DRS_AMBIENT, 0xFF191919},        {D3DRS_ALPHATESTENABLE, FALSE},
                 {D3DRS_ALPHABLENDENABLE, FALSE},    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                 {D3DRS_DESTBLEND, D3DBLEND_ONE},    {D3DRS_LIGHTING, TRUE},
                 {D3DRS_ZWRITEENABLE, TRUE}};
    for (const Case& c : cases) {
        DWORD v = 0;
        d->GetRenderState(c.state, &v);
        EXPECT_EQ(v, c.value) << c.state;
    }
    BOOL on = FALSE;
    d->GetLightEnable(0, &on);
    EXPECT_TRUE(on);
    EXPECT_EQ(g_Scene.drawnCount, 0);
    // The planes are global and later tests cull against them. The checks above are EXPECTs, so
    // this line is reached even when one of them fails.
    std::memcpy(g_FrustumPlanes, saved, sizeof saved);
}

TEST_F(RoadBake, SceneFileRoadIsBuiltAndBakedByTheFirstUpdates) {
    std::string terraBody = TerraBody({}, 16, 16, 17, 17, [](int, int) { return 0; }, [](int, int) { return 0.0f; });
    std::string text = "2\nSceneObjects Begin\nTerra ground Begin\n" + terraBody + "End GFX Begin TerraRoad Begin\n" +
                       StraightRoad(3, -7.5f, 7.5f, 1.0f, "1") +
                       "End End\nEnd\nSceneControllers Begin\nEnd\nPostEffects Begin\nEnd\n";
    std::istringstream in(text);
    ASSERT_TRUE(g_Scene.ReadScene(in));
    ASSERT_EQ(g_Scene.sceneObjects.children.size(), 1u);
    // at() throws when the component is missing, where an index would read past the list.
    auto* r = static_cast<TNode_GFX_TerraRoad*>(g_Scene.sceneObjects.children[0]->gfx.at(0));
    ASSERT_EQ(r->quads.size(), 16u);
    g_Scene.Update(0.0f);
    g_Scene.Update(0.0f);
    EXPECT_EQ(r->rebuildCounter, 0);
    // Three segments give 3 * 24 + 1 = 73 pairs.
    EXPECT_EQ(r->roads[0].stripPairs, 73);
    EXPECT_GT(r->quads[5].triangleCount, 0);
    // The road has no texture: the mask is white on its line all the same.
    rsfix::Image mask = rsfix::ReadTexture(r->quads[5].texture2);
    ASSERT_EQ(mask.width, 256u);
    // Quad 5 is (1, 1) in the 4 x 4 layout and contains the origin, which lies on the road's
    // centre line. The closed flag is 1, so no fade applies.
    float u = (0.0f - r->quads[5].worldX0) / (2 * r->quads[5].halfX);
    float v = (r->quads[5].worldZ0 - 0.0f) / (2 * r->quads[5].halfZ);
    EXPECT_GE(mask.AtUV(u, v)[0], 250);
}

TEST_F(RoadBake, BakedRoadDrawsOverTheTerrainAndNowhereElse) {
    IDirect3DDevice8* d = dev->device;
    Make(17, StraightRoad(3, -7.5f, 7.5f, 1.0f, "1"));
    TextureRef paint = rsfix::FlatTexture(8, 0xFFC86432);
    road->roads[0].texture = paint;
    g_Scene.Update(0.0f);
    g_Scene.Update(0.0f);
    D3DXMATRIX view, projection;
    // The small z offset keeps the view direction from being parallel to the up vector, which
    // would leave the camera without a defined right axis.
    MatrixLookAt(view, D3DXVECTOR3(0, 12, 0.01f), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
    D3DXMatrixPerspectiveFovLH(&projection, 1.2f, 1.0f, 1.0f, 100.0f);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &projection);
    // Has to follow the two SetTransform calls, because Render culls quads against these planes.
    ExtractFrustum(d, g_FrustumPlanes);
    // Draws one frame on a grey background, the terrain first since the road is blended over it.
    // The same call without the road gives the reference frame.
    auto draw = [&](bool withRoad) {
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080, 1.0f, 0);
        terra->Render(d);
        if (withRoad) road->Render(d);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        return dev->LastFrame();
    };
    SceneTestFrame bare = draw(false);
    g_Scene.drawnCount = 0;
    SceneTestFrame painted = draw(true);
    ASSERT_EQ(painted.width, dev->width);
    WriteScenePng(painted, "road_over_terrain.png");
    EXPECT_GT(g_Scene.drawnCount, 0);
    // The view is centred on the origin; +x to the right, +z up the frame.
    const uint8_t* on = painted.AtFraction(0.5f, 0.5f);
    // The paint is 200, 100, 50 in red, green and blue. Lighting and blending change the exact
    // values, so only their order and a clear gap are checked.
    EXPECT_GT(on[0], on[1] + 30);
    EXPECT_GT(on[1], on[2] + 15);
    // These heights are 0.6 of the way from the centre to the frame's edge, about 0.6 * 12 *
    // tan(0.6) = 4.9 units from the road's line and far outside its half width of 1.
    for (float fy : {0.2f, 0.8f}) {
        const uint8_t* a = painted.AtFraction(0.5f, fy);
        const uint8_t* b = bare.AtFraction(0.5f, fy);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 3) << fy;
    }
}
