// Terrain queries: the height under a point, the cell under a screen point or
// along a ray, and the four triangle writers.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Math3D.h"
#include "terra_fixture.h"
#include "tests/scene/SceneTestDevice.h"

namespace {

float HeightAt(const TNode_Terra& t, float x, float z) {
    float y = -12345.0f;
    t.GetHeightAt(x, &y, z);
    return y;
}

// World x and z of grid vertex (i, j).
float Xi(const TNode_Terra& t, int i) { return i * t.cellSizeX - t.sizeX / 2; }
float Zj(const TNode_Terra& t, int j) { return t.sizeZ / 2 - j * t.cellSizeZ; }

}  // namespace

TEST(TerraHeight, FlatGround) {
    for (float h : {0.0f, 2.5f, -7.0f}) {
        auto t = FlatTerra(5, 4, 8, 6, h);
        for (auto [x, z] : {std::pair{0.0f, 0.0f}, {-4.0f, 3.0f}, {4.0f, -3.0f}, {1.3f, -0.7f}, {500.0f, -80.0f},
                            {-1e4f, 1e4f}})
            EXPECT_FLOAT_EQ(HeightAt(t->node, x, z), h) << h << " at " << x << "," << z;
    }
}

TEST(TerraHeight, PlanesAndCells) {
    // Planes that every triangle of the grid lies on, one of them through
    // the world origin (where three corners and the origin are coplanar).
    struct Plane3 {
        float a, c, d;  // y = a x + c z + d
    } planes[] = {{0.5f, 0.25f, 1.0f}, {0.5f, 0.25f, 0.0f}, {-1.5f, 0.0f, 0.0f}, {0.0f, 2.0f, -3.0f}};
    for (const Plane3& p : planes) {
        auto t = LoadTerra(TerraBody({}, 8, 6, 5, 4, [](int, int) { return 0; }, [&](int i, int j) {
            return p.a * (i * 2.0f - 4.0f) + p.c * (3.0f - j * 2.0f) + p.d;
        }));
        for (auto [x, z] : {std::pair{1.3f, -0.7f}, {-3.9f, 2.9f}, {0.0f, 0.0f}, {-2.0f, 1.0f}, {4.0f, -3.0f},
                            {30.0f, -20.0f}}) {
            float want = p.a * x + p.c * z + p.d;
            EXPECT_NEAR(HeightAt(t->node, x, z), want, 1e-4f * (1 + std::fabs(want)))
                << p.a << " " << p.c << " " << p.d << " at " << x << "," << z;
        }
    }
}

TEST(TerraHeight, AdDiagonalWorldUnitHalfAndEdges) {
    // Cell (1, 0) is drawn split B-C; the query still takes A-D: with
    // A = D = 0 and B = C = 1 its centre is at 0, not at the drawn 1.
    auto t = HeightTerra(3, 2, 4, 2, [](int i, int j) { return ((i == 2 && j == 0) || (i == 1 && j == 1)) ? 1.0f : 0.0f; });
    ASSERT_TRUE(t->node.IsSplitBC(1, 0));
    EXPECT_NEAR(HeightAt(t->node, 1.0f, 0.0f), 0.0f, 1e-6f);
    // On a vertex: its height.
    EXPECT_FLOAT_EQ(HeightAt(t->node, Xi(t->node, 2), Zj(t->node, 0)), 1.0f);
    EXPECT_FLOAT_EQ(HeightAt(t->node, Xi(t->node, 1), Zj(t->node, 1)), 1.0f);
    // The far edges take the last cell's plane there.
    EXPECT_NEAR(HeightAt(t->node, 2.0f, -1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(HeightAt(t->node, 2.0f, 0.0f), 0.5f, 1e-6f);

    // Cells twice as wide as deep: the half is chosen in world units, so a
    // point 0.9 across and 0.6 down takes A-B-D (0.6 is not above 0.9).
    auto w = HeightTerra(2, 2, 2, 1, [](int i, int j) { return (i == 1 && j == 1) ? 1.0f : 0.0f; });
    EXPECT_NEAR(HeightAt(w->node, -1.0f + 0.9f, 0.5f - 0.6f), 0.6f, 1e-5f);
    EXPECT_NEAR(HeightAt(w->node, -1.0f + 0.5f, 0.5f - 0.6f), 0.25f, 1e-5f);  // A-C-D: x / 2

    // Far outside: the nearest edge cell's plane extended, not a vertex height.
    auto edge = HeightTerra(3, 3, 2, 2, [](int i, int) { return (float)i; });
    EXPECT_NEAR(HeightAt(edge->node, 11.0f, 0.0f), 12.0f, 1e-4f);
    EXPECT_NEAR(HeightAt(edge->node, -11.0f, 0.5f), -10.0f, 1e-4f);
}

TEST(TerraHeight, NoGridAnswersZero) {
    TNode_Terra t;
    float y = 5.0f;
    t.GetHeightAt(1.0f, &y, 1.0f);
    EXPECT_EQ(y, 0.0f);
    int cx = 3, cz = 3;
    t.PickCellRay(D3DXVECTOR3(0, 5, 0), D3DXVECTOR3(0, -1, 0), &cx, &cz);
    EXPECT_EQ(cx, -1);
    EXPECT_EQ(cz, -1);
}

TEST(TerraPick, RayHitMissAndBehind) {
    auto t = FlatTerra(5, 5, 8, 8, 0.0f);  // cells 2 x 2, x and z from -4 to 4
    struct Case {
        const char* what;
        D3DXVECTOR3 eye, dir;
        int cx, cz;
    } cases[] = {
        {"straight down", {-3.0f, 10.0f, 3.0f}, {0, -1, 0}, 0, 0},
        {"slanted, unnormalised", {0.5f, 4.0f, -0.5f}, {2.0f, -4.0f, -2.0f}, 3, 3},
        {"far corner", {3.5f, 1.0f, -3.5f}, {0, -0.25f, 0}, 3, 3},
        {"over the edge", {-3.0f, 10.0f, 3.0f}, {-1, 0, 0}, -1, -1},
        {"beside the grid", {10.0f, 10.0f, 0.0f}, {0, -1, 0}, -1, -1},
        {"only behind the eye", {-3.0f, 2.0f, 3.0f}, {0, 1, 0}, -1, -1},
        {"from below, looking down", {-1.0f, -2.0f, 1.0f}, {0, -1, 0}, -1, -1},
    };
    for (const Case& c : cases) {
        t->node.brushPointCount = 3;
        int cx = 99, cz = 99;
        t->node.PickCellRay(c.eye, c.dir, &cx, &cz);
        EXPECT_EQ(cx, c.cx) << c.what;
        EXPECT_EQ(cz, c.cz) << c.what;
        EXPECT_EQ(t->node.brushPointCount, 0) << c.what;
    }
    // A ridge behind the eye is nearer along the line than the cell ahead,
    // yet the cell ahead is picked.
    auto ridge = HeightTerra(5, 2, 8, 2, [](int i, int) { return i == 0 ? 20.0f : 0.0f; });
    int cx = 0, cz = 0;
    ridge->node.PickCellRay(D3DXVECTOR3(-1.5f, 1.0f, 0.0f), D3DXVECTOR3(1.0f, -0.5f, 0.0f), &cx, &cz);
    EXPECT_EQ(cx, 2);
    EXPECT_EQ(cz, 0);
}

TEST(TerraPick, ThroughTheDeviceCamera) {
    SceneTestDevice dev(64, 48);
    ASSERT_NE(dev.device, nullptr);
    auto t = FlatTerra(5, 5, 8, 8, 0.0f);
    D3DXMATRIX view, proj;
    MatrixLookAt(view, D3DXVECTOR3(0.0f, 10.0f, 0.0f), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    D3DXMatrixPerspectiveFovLH(&proj, 0.9f, 4.0f / 3.0f, 1.0f, 100.0f);
    dev.device->SetTransform(D3DTS_VIEW, &view);
    dev.device->SetTransform(D3DTS_PROJECTION, &proj);
    int cx, cz;
    // Just right of and below the centre of the screen: +x, -z (the up vector is +z).
    t->node.PickCell(dev.device, 0.55f, 0.55f, &cx, &cz);
    EXPECT_EQ(cx, 2);
    EXPECT_EQ(cz, 2);
    t->node.PickCell(dev.device, 0.45f, 0.45f, &cx, &cz);
    EXPECT_EQ(cx, 1);
    EXPECT_EQ(cz, 1);
    // Looking up from under nothing: the terrain behind the eye is not hit.
    MatrixLookAt(view, D3DXVECTOR3(0.0f, 3.0f, 0.0f), D3DXVECTOR3(0, 6, 0), D3DXVECTOR3(0, 0, 1));
    dev.device->SetTransform(D3DTS_VIEW, &view);
    t->node.PickCell(dev.device, 0.5f, 0.5f, &cx, &cz);
    EXPECT_EQ(cx, -1);
    EXPECT_EQ(cz, -1);
}

TEST(TerraWriters, CornersUvsAndColour) {
    auto t = HeightTerra(3, 3, 4, 4, [](int i, int j) { return (float)(10 * j + i); });
    const TNode_Terra& n = t->node;
    using Writer = void (TNode_Terra::*)(BillboardVertex*, int, int, float, float, float, float) const;
    struct Case {
        Writer w;
        int corners[3][2];  // (di, dj) per vertex
    } cases[] = {
        {&TNode_Terra::FillUVTriangleABD, {{0, 0}, {1, 0}, {1, 1}}},
        {&TNode_Terra::FillUVTriangleCAD, {{0, 1}, {0, 0}, {1, 1}}},
        {&TNode_Terra::FillUVTriangleCAB, {{0, 1}, {0, 0}, {1, 0}}},
        {&TNode_Terra::FillUVTriangleCBD, {{0, 1}, {1, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        BillboardVertex v[3];
        (n.*c.w)(v, 1, 0, 0.0f, 0.0f, 1.0f, 1.0f);
        for (int k = 0; k < 3; ++k) {
            const TerraVertex& g = n.Vertex(1 + c.corners[k][0], c.corners[k][1]);
            EXPECT_FLOAT_EQ(v[k].x, g.x);
            EXPECT_FLOAT_EQ(v[k].y, g.y);
            EXPECT_FLOAT_EQ(v[k].z, g.z);
            EXPECT_FLOAT_EQ(v[k].u, (float)c.corners[k][0]);
            EXPECT_FLOAT_EQ(v[k].v, (float)c.corners[k][1]);
            EXPECT_EQ(v[k].diffuse, 0xFFFFFFFFu);
            float nx, ny, nz;
            n.ComputeVertexNormal(1 + c.corners[k][0], c.corners[k][1], &nx, &ny, &nz);
            EXPECT_FLOAT_EQ(v[k].ny, ny);
        }
    }
    // A cell writes its two triangles by the split rule: (0, 0) is A-D,
    // (1, 0) B-C. Clockwise from above, so they face up.
    for (int i = 0; i < 2; ++i) {
        BillboardVertex v[6];
        n.FillUVCell(v, i, 0, 0, 0, 1, 1);
        BillboardVertex want[6];
        if (i == 0) {
            n.FillUVTriangleABD(want, 0, 0, 0, 0, 1, 1);
            n.FillUVTriangleCAD(want + 3, 0, 0, 0, 0, 1, 1);
        } else {
            n.FillUVTriangleCAB(want, 1, 0, 0, 0, 1, 1);
            n.FillUVTriangleCBD(want + 3, 1, 0, 0, 0, 1, 1);
        }
        for (int k = 0; k < 6; ++k) {
            EXPECT_FLOAT_EQ(v[k].x, want[k].x);
            EXPECT_FLOAT_EQ(v[k].z, want[k].z);
        }
        for (int tri = 0; tri < 2; ++tri) {
            const BillboardVertex* p = v + 3 * tri;
            float cross = (p[1].x - p[0].x) * (p[2].z - p[0].z) - (p[1].z - p[0].z) * (p[2].x - p[0].x);
            EXPECT_LT(cross, 0.0f) << "cell " << i << " triangle " << tri;  // clockwise seen from +y
        }
    }
}
