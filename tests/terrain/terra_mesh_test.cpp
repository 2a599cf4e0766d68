// Terrain mesh: vertex normals, splatting into per-slot buffers (counts,
// alphas, exact sizes), texture coordinates and chunk culling.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/Math3D.h"
#include "scene/TScene.h"
#include "terra_fixture.h"
#include "tests/scene/SceneTestDevice.h"

namespace {

// Returns every vertex the buffer was allocated for, so a test can compare its size with the
// triangle counts. An invalid id or a failed lock gives an empty list.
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

// Alpha is the top byte of the diffuse colour. The result holds the three corners of one triangle
// in the order written, with firstVertex counted in vertices, not triangles.
std::vector<int> Alphas(const std::vector<BillboardVertex>& v, int firstVertex) {
    std::vector<int> a;
    for (int k = 0; k < 3; ++k) a.push_back((int)(v[firstVertex + k].diffuse >> 24));
    return a;
}

// Grid indices of a vertex written at world (x, z).
void GridOf(const TNode_Terra& t, const BillboardVertex& v, int* i, int* j) {
    *i = (int)std::lround((v.x + t.sizeX / 2) / t.cellSizeX);
    *j = (int)std::lround((t.sizeZ / 2 - v.z) / t.cellSizeZ);
}

// The device is shared by the suite because creating vertex buffers needs one; tests of pure
// counts and normals use plain TEST instead.
class TerraMesh : public ::testing::Test {
protected:
    static SceneTestDevice* dev;
    static void SetUpTestSuite() { dev = new SceneTestDevice(64, 64); }
    static void TearDownTestSuite() {
        delete dev;
        dev = nullptr;
    }
    void SetUp() override { ASSERT_NE(dev->device, nullptr); }
};
SceneTestDevice* TerraMesh::dev = nullptr;

}  // namespace

TEST(TerraNormals, FlatSlopedAndEdges) {
    // The Terra helpers take the vertex counts first and the world size after them: 4 x 4 vertices
    // over 6 x 6 units, at height 3.
    auto flat = FlatTerra(4, 4, 6, 6, 3.0f);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            float nx, ny, nz;
            flat->node.ComputeVertexNormal(i, j, &nx, &ny, &nz);
            EXPECT_FLOAT_EQ(nx, 0.0f);
            EXPECT_FLOAT_EQ(ny, 1.0f);
            EXPECT_FLOAT_EQ(nz, 0.0f);
        }
    // y = x: every normal, corners and edges included, is (-1, 1, 0) / sqrt 2.
    auto slope = HeightTerra(4, 3, 6, 4, [](int i, int) { return 2.0f * i - 3.0f; });
    const float r = 1.0f / std::sqrt(2.0f);
    // Both end corners, two edges and an inner column are sampled, since vertices on a border have
    // fewer neighbours to work with.
    for (auto [i, j] : {std::pair{0, 0}, {3, 2}, {1, 0}, {0, 1}, {2, 1}}) {
        float nx, ny, nz;
        slope->node.ComputeVertexNormal(i, j, &nx, &ny, &nz);
        EXPECT_NEAR(nx, -r, 1e-6) << i << "," << j;
        EXPECT_NEAR(ny, r, 1e-6) << i << "," << j;
        EXPECT_NEAR(nz, 0.0f, 1e-6) << i << "," << j;
    }
    // A corner uses its one neighbour pair: at (0, 0) of a grid whose only
    // raised vertex is (0, 1), the normal leans towards -z... from R x W.
    auto corner = HeightTerra(3, 3, 2, 2, [](int i, int j) { return (i == 0 && j == 1) ? 1.0f : 0.0f; });
    float nx, ny, nz;
    corner->node.ComputeVertexNormal(0, 0, &nx, &ny, &nz);
    // R = (1, 0, 0), W = (0, 1, -1): R x W = (0, 1, 1) / sqrt 2.
    EXPECT_NEAR(nx, 0.0f, 1e-6);
    EXPECT_NEAR(ny, r, 1e-6);
    EXPECT_NEAR(nz, r, 1e-6);
}

// Loading alone fills in the triangle counts, with no device needed. Twelve cells give 24
// triangles. With no image names there is one slot, and it takes all of them as opaque whatever
// slot the vertices carry.
TEST(TerraSplat, CountsWithoutDevice) {
    struct Case {
        const char* what;
        int names;
        SlotFn slot;
        // Listed by slot index; slot 0 comes before the named images, so three names make four
        // entries.
        std::vector<std::pair<int, int>> counts;  // per slot: opaque, blend
    } cases[] = {
        {"all slot 2", 3, [](int, int) { return 2; }, {{0, 0}, {0, 0}, {2 * 12, 0}, {0, 0}}},
        {"single slot", 0, [](int i, int) { return i % 3; }, {{2 * 12, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (int k = 0; k < c.names; ++k) names.push_back("S" + std::to_string(k) + ".bmp");
        auto t = LoadTerra(TerraBody(names, 4, 3, 5, 4, c.slot, [](int, int) { return 0.0f; }));
        for (size_t s = 0; s < c.counts.size(); ++s) {
            EXPECT_EQ(t->node.chunks[0].buffers[s].opaqueCount, c.counts[s].first) << c.what << " slot " << s;
            EXPECT_EQ(t->node.chunks[0].buffers[s].blendCount, c.counts[s].second) << c.what << " slot " << s;
        }
    }
}

// Triangle C-A-D has one slot throughout and is written once, as opaque. A-B-D mixes slots 1 and 2
// and is written three times: in the opaque part of slot 0 and in the blend part of each slot
// involved.
TEST_F(TerraMesh, AdCellLayers) {
    // One A-D cell with A = 1, B = 2, C = 1, D = 1.
    auto t = LoadTerra(TerraBody({"a.bmp", "b.bmp"}, 2, 2, 2, 2, [](int i, int j) { return (i == 1 && j == 0) ? 2 : 1; },
                                 [](int, int) { return 0.0f; }));
    const TerraChunk& c = t->node.chunks[0];
    EXPECT_EQ(c.buffers[1].opaqueCount, 1);
    EXPECT_EQ(c.buffers[1].blendCount, 1);
    EXPECT_EQ(c.buffers[0].opaqueCount, 1);
    EXPECT_EQ(c.buffers[0].blendCount, 0);
    EXPECT_EQ(c.buffers[2].opaqueCount, 0);
    EXPECT_EQ(c.buffers[2].blendCount, 1);
    auto b1 = ReadVB(c.buffers[1].vb), b0 = ReadVB(c.buffers[0].vb), b2 = ReadVB(c.buffers[2].vb);
    // One opaque and one blended triangle make 3 * (1 + 1) = 6 vertices, with no spare room.
    ASSERT_EQ(b1.size(), 6u);  // exactly the triangles it holds
    ASSERT_EQ(b0.size(), 3u);
    ASSERT_EQ(b2.size(), 3u);
    // Alpha is 255 at the corners that use the slot and 0 at the others. A and D have slot 1, so
    // the layer fades towards B, while slot 2 does the reverse.
    EXPECT_EQ(Alphas(b1, c.buffers[1].blendStart), (std::vector<int>{255, 0, 255}));
    EXPECT_EQ(Alphas(b1, 0), (std::vector<int>{255, 255, 255}));
    // The copy in slot 0 carries alphas too, here the same as those of slot 1's layer.
    EXPECT_EQ(Alphas(b0, 0), (std::vector<int>{255, 0, 255}));
    EXPECT_EQ(Alphas(b2, 0), (std::vector<int>{0, 255, 0}));
    // The opaque triangle of slot 1 is C-A-D, the blended one A-B-D.
    int i, j;
    GridOf(t->node, b1[0], &i, &j);
    EXPECT_EQ(std::pair(i, j), std::pair(0, 1));
    // The blend part follows the single opaque triangle and so begins at vertex 3; the second
    // corner of A-B-D is B, at (1, 0).
    GridOf(t->node, b1[3 + 1], &i, &j);
    EXPECT_EQ(std::pair(i, j), std::pair(1, 0));
}

TEST_F(TerraMesh, BcCellLayers) {
    // Cell (1, 0) is split B-C; its D = vertex (2, 1) has slot 2.
    auto t = LoadTerra(TerraBody({"a.bmp", "b.bmp"}, 4, 2, 3, 2, [](int i, int j) { return (i == 2 && j == 1) ? 2 : 1; },
                                 [](int, int) { return 0.0f; }));
    const TerraChunk& c = t->node.chunks[0];
    EXPECT_EQ(c.buffers[1].opaqueCount, 3);  // cell (0, 0) twice, C-A-B of cell (1, 0)
    // In C-B-D both C and B have slot 1, yet they are not merged: one triangle has its alpha at C
    // and the other at B. Together with slot 2's layer for D that makes three blended triangles.
    EXPECT_EQ(c.buffers[1].blendCount, 2);
    EXPECT_EQ(c.buffers[2].blendCount, 1);
    EXPECT_EQ(c.buffers[0].opaqueCount, 1);
    auto b1 = ReadVB(c.buffers[1].vb), b0 = ReadVB(c.buffers[0].vb), b2 = ReadVB(c.buffers[2].vb);
    // 3 * (3 + 2) vertices.
    ASSERT_EQ(b1.size(), 15u);
    EXPECT_EQ(Alphas(b2, 0), (std::vector<int>{0, 0, 255}));
    // In this cell the copy in slot 0 has the alphas of slot 2's layer, the slot of D.
    EXPECT_EQ(Alphas(b0, 0), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(Alphas(b1, c.buffers[1].blendStart), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(Alphas(b1, c.buffers[1].blendStart + 3), (std::vector<int>{0, 255, 0}));
}

// The centre vertex is a corner of all eight triangles, so none is plain. Each goes into slot 0
// once and into slot 2 once. Slot 1 gets ten, because some triangles give it two layers, so a
// buffer sized at two per cell would overflow.
TEST_F(TerraMesh, BlendRegionsSizedFromTheirCounts) {
    // A single vertex of slot 2 amid slot 1 gives slot 1 ten blend triangles
    // on four cells, more than two per cell.
    auto t = LoadTerra(TerraBody({"a.bmp", "b.bmp"}, 2, 2, 3, 3, [](int i, int j) { return (i == 1 && j == 1) ? 2 : 1; },
                                 [](int, int) { return 0.0f; }));
    const TerraChunk& c = t->node.chunks[0];
    EXPECT_EQ(c.buffers[1].opaqueCount, 0);
    EXPECT_EQ(c.buffers[1].blendCount, 10);
    EXPECT_EQ(c.buffers[2].blendCount, 8);
    EXPECT_EQ(c.buffers[0].opaqueCount, 8);
    for (int s = 0; s < 3; ++s) {
        const TerraChunkBuffer& b = c.buffers[s];
        auto v = ReadVB(b.vb);
        // The buffer must match the counted triangles exactly; a larger one would hold vertices
        // that were never written.
        ASSERT_EQ((int)v.size(), 3 * (b.opaqueCount + b.blendCount)) << s;
        for (const BillboardVertex& x : v) {
            // Every written vertex is a grid vertex with the grid's uvs.
            int i, j;
            GridOf(t->node, x, &i, &j);
            EXPECT_GE(i, 0);
            EXPECT_LE(i, 2);
            EXPECT_GE(j, 0);
            EXPECT_LE(j, 2);
            // The texture axes are swapped against the grid: u falls along the rows and v rises
            // along the columns. Vertex (2, 1) has u = -0.5 and v = 1.
            EXPECT_FLOAT_EQ(x.u, -j * 0.5f);
            EXPECT_FLOAT_EQ(x.v, i * 0.5f);
            // The colour part stays white; only alpha differs between layers.
            EXPECT_EQ(x.diffuse & 0xFFFFFF, 0xFFFFFFu);
        }
    }
    // Repainting to one slot shrinks the buffers and frees the empty ones.
    for (int k = 0; k < 9; ++k) t->node.vertices[k].texIndex = 1;
    t->node.BuildMesh();
    EXPECT_EQ(c.buffers[1].opaqueCount, 8);
    EXPECT_EQ(c.buffers[1].blendCount, 0);
    EXPECT_EQ(ReadVB(c.buffers[1].vb).size(), 24u);
    // An id of -1 marks a slot that holds no buffer.
    EXPECT_EQ((int)c.buffers[2].vb, -1);
    EXPECT_EQ((int)c.buffers[0].vb, -1);
}

TEST_F(TerraMesh, ResizeReleasesOldBuffers) {
    auto t = FlatTerra(5, 5, 4, 4);
    ResourceId old = t->node.chunks[0].buffers[0].vb;
    ASSERT_TRUE(g_BufferManager.IsValidVB(old));
    // SetSize takes the world size first and the vertex counts last, the reverse of the fixture's
    // helpers: 4 x 4 units with 3 x 3 vertices.
    ASSERT_TRUE(t->node.SetSize(4, 4, 3, 3));
    // Checked before BuildMesh, so it is the resize itself that has to free the old buffer.
    EXPECT_FALSE(g_BufferManager.IsValidVB(old));
    t->node.BuildMesh();
    EXPECT_EQ(ReadVB(t->node.chunks[0].buffers[0].vb).size(), 24u);
}

TEST_F(TerraMesh, CulledChunkDrawsNothing) {
    auto t = FlatTerra(3, 3, 4, 4);
    // The planes are global and shared with other tests, so they are saved here and put back at
    // the end.
    const Plane saved[6] = {g_FrustumPlanes[0], g_FrustumPlanes[1], g_FrustumPlanes[2],
                            g_FrustumPlanes[3], g_FrustumPlanes[4], g_FrustumPlanes[5]};
    for (Plane& p : g_FrustumPlanes) p = Plane{0, 0, 0, 1};
    g_Scene.drawnCount = 0;
    t->node.Render(dev->device);
    // Terrain adds its full triangle count, 4 cells * 2, not a third of it.
    EXPECT_EQ(g_Scene.drawnCount, 8);
    g_FrustumPlanes[0] = Plane{1, 0, 0, -100};  // everything lies behind x = 100
    g_Scene.drawnCount = 0;
    t->node.Render(dev->device);
    EXPECT_EQ(g_Scene.drawnCount, 0);
    for (int k = 0; k < 6; ++k) g_FrustumPlanes[k] = saved[k];
}

TEST_F(TerraMesh, ChunksCoverTheGridAndCullApart) {
    // 100 x 40 cells of 1 x 1, x from -50 to 50.
    auto t = FlatTerra(101, 41, 100, 40);
    const TNode_Terra& n = t->node;
    // Chunks hold at most 32 cells a side: 100 columns need 4 and 40 rows need 2.
    ASSERT_EQ(n.chunks.size(), 8u);
    // Counts how often each cell is claimed. Exactly 1 everywhere rules out both gaps and
    // overlaps, which a total alone could hide.
    std::vector<int> covered(100 * 40, 0);
    int triangles = 0;
    for (const TerraChunk& c : n.chunks) {
        EXPECT_LE(c.w, 32);
        EXPECT_LE(c.h, 32);
        for (int j = c.z0; j < c.z0 + c.h; ++j)
            for (int i = c.x0; i < c.x0 + c.w; ++i) ++covered[j * 100 + i];
        triangles += c.buffers[0].opaqueCount;
        // bounds[1] is the lowest x and bounds[0] the highest. A chunk of w cells reaches vertex
        // x0 + w, which the next chunk shares.
        EXPECT_FLOAT_EQ(c.bounds[1], n.Vertex(c.x0, 0).x);
        EXPECT_FLOAT_EQ(c.bounds[0], n.Vertex(c.x0 + c.w, 0).x);
    }
    for (int k : covered) ASSERT_EQ(k, 1);
    EXPECT_EQ(triangles, 2 * 100 * 40);

    const Plane saved[6] = {g_FrustumPlanes[0], g_FrustumPlanes[1], g_FrustumPlanes[2],
                            g_FrustumPlanes[3], g_FrustumPlanes[4], g_FrustumPlanes[5]};
    for (Plane& p : g_FrustumPlanes) p = Plane{0, 0, 0, 1};
    g_FrustumPlanes[0] = Plane{-1, 0, 0, -40};  // only x <= -40 is in view
    g_Scene.drawnCount = 0;
    t->node.Render(dev->device);
    // The first column of chunks runs from x = -50 to -18 and meets the visible half space; the
    // next starts at -18 and is culled. Both rows of chunks count, so 32 x 40 cells are drawn.
    EXPECT_EQ(g_Scene.drawnCount, 2 * 32 * 40);  // the first column of chunks
    for (int k = 0; k < 6; ++k) g_FrustumPlanes[k] = saved[k];
    // Large grids keep to 8 x 8 chunks.
    auto big = FlatTerra(1025, 513, 1024, 512);
    // At 32 cells a side this grid would need 32 x 16 chunks. With 8 along the longer side each is
    // 128 cells wide, and 512 / 128 leaves 4 along the other.
    EXPECT_EQ(big->node.chunks.size(), 8u * 4u);
}
