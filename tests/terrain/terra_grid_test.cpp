// Terrain node: grid geometry, the cell-split rule, the scene-file body (round
// trip and damaged bodies), resizing and the brush file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "scene/TNode_Desc.h"
#include "scene/TScene.h"
#include "terra_fixture.h"
#include "tests/common/TestFolder.h"

namespace {

// Gives 1 in even columns and 2 in odd ones, whatever the row. Slot 0 never comes up, so a body
// using this needs two named textures; they land in slots 1 and 2, behind the built-in Black.bmp.
int Slot2x(int i, int) { return 1 + (i % 2); }
// The i * j term keeps the surface from being a plane, and the differing factors make swapped axes
// show. Row 0 is simply 0.37 * i, which gives the short numbers expected in the saved text.
float Wave(int i, int j) { return 0.37f * i - 1.25f * j + 0.001f * i * j; }

}  // namespace

// With fixedDiagonal 0 the split alternates like a chessboard: BC where i + j is odd, so (3, 2)
// with sum 5 splits and (2, 2) with sum 4 does not. With 1, BC holds everywhere. The node has no
// grid here, so the rule must depend on the cell indices and the flag alone.
TEST(TerraGrid, CellSplitRule) {
    TNode_Terra t;
    struct Case {
        int i, j;
        bool bc;
    } cases[] = {{0, 0, false}, {1, 1, false}, {2, 0, false}, {1, 0, true}, {0, 1, true}, {3, 2, true}, {2, 2, false}};
    for (const Case& c : cases) {
        // Set again on each pass, because the previous case left the flag at 1.
        t.fixedDiagonal = 0;
        EXPECT_EQ(t.IsSplitBC(c.i, c.j), c.bc) << c.i << "," << c.j;
        t.fixedDiagonal = 1;
        EXPECT_TRUE(t.IsSplitBC(c.i, c.j)) << c.i << "," << c.j;
    }
}

// Five vertices span four cells and three span two, so 8 / 4 and 4 / 2 both give a cell size of 2.
TEST(TerraGrid, VertexPositionsAndCellSizes) {
    auto t = FlatTerra(5, 3, 8.0f, 4.0f);
    TNode_Terra& n = t->node;
    ASSERT_EQ(n.vertsX, 5);
    ASSERT_EQ(n.vertsZ, 3);
    EXPECT_FLOAT_EQ(n.cellSizeX, 2.0f);
    EXPECT_FLOAT_EQ(n.cellSizeZ, 2.0f);
    // The grid is centred on the origin. x rises with i from -sizeX / 2, while z falls with j from
    // +sizeZ / 2, so row 0 lies at the largest z.
    EXPECT_FLOAT_EQ(n.Vertex(0, 0).x, -4.0f);
    EXPECT_FLOAT_EQ(n.Vertex(0, 0).z, 2.0f);
    EXPECT_FLOAT_EQ(n.Vertex(4, 2).x, 4.0f);
    EXPECT_FLOAT_EQ(n.Vertex(4, 2).z, -2.0f);
    EXPECT_EQ(n.Vertex(3, 1).lightness, 255);
    ASSERT_EQ(n.chunks.size(), 1u);
    // A chunk counts cells, not vertices: 4 x 2 for a 5 x 3 grid.
    EXPECT_EQ(n.chunks[0].w, 4);
    EXPECT_EQ(n.chunks[0].h, 2);
}

// Each height is 10 * j + i, so a value names the vertex it came from and a misplaced copy is easy
// to spot.
TEST(TerraGrid, SetSizeKeepsAndGrows) {
    auto t = HeightTerra(3, 3, 2.0f, 2.0f, [](int i, int j) { return (float)(10 * j + i); });
    TNode_Terra& n = t->node;
    // Same counts: values stay, positions follow the new size.
    ASSERT_TRUE(n.SetSize(4.0f, 6.0f, 3, 3));
    EXPECT_FLOAT_EQ(n.Vertex(2, 1).y, 12.0f);
    EXPECT_FLOAT_EQ(n.Vertex(2, 2).x, 2.0f);
    // Half of the new sizeZ less two cells of 3: 3 - 2 * 3 = -3.
    EXPECT_FLOAT_EQ(n.Vertex(2, 2).z, -3.0f);
    // Growing keeps the overlap; new vertices are flat.
    ASSERT_TRUE(n.SetSize(4.0f, 4.0f, 5, 4));
    // The copy must go by row and column. Vertex (1, 2) was entry 7 with rows of three; kept at
    // entry 7 with rows of five, its 21 would turn up at (2, 1).
    EXPECT_FLOAT_EQ(n.Vertex(1, 2).y, 21.0f);
    EXPECT_FLOAT_EQ(n.Vertex(4, 3).y, 0.0f);
    EXPECT_FLOAT_EQ(n.Vertex(3, 0).y, 0.0f);
    EXPECT_EQ(n.chunks[0].w, 4);
    EXPECT_EQ(n.chunks[0].h, 3);
    // Sizes outside the tables are refused and change nothing.
    for (auto [vx, vz, sx] : {std::tuple{1, 5, 1.0f}, {5, 1026, 1.0f}, {0, 0, 1.0f}, {3, 3, 0.0f}, {3, 3, -2.0f},
                              {3, 3, NAN}, {3, 3, INFINITY}}) {
        EXPECT_FALSE(n.SetSize(sx, 1.0f, vx, vz)) << vx << " " << vz << " " << sx;
        // The 5 x 4 grid from the last accepted call must survive each refusal.
        EXPECT_EQ(n.vertsX, 5);
        EXPECT_EQ(n.vertsZ, 4);
    }
}

// The second terrain is loaded from what the first one saved and compared with the original input,
// so a mistake in either Load or Save shows.
TEST(TerraBody, RoundTrip) {
    const std::string body = TerraBody({"Grass.bmp", "Dirt.bmp"}, 12.5f, 7.25f, 6, 4, Slot2x, Wave);
    auto a = LoadTerra(body);
    std::ostringstream saved;
    a->node.Save(saved);
    auto b = LoadTerra(saved.str());
    TNode_Terra& n = b->node;
    // Two names plus Black.bmp in slot 0. Save writes a count of 2, leaving the built-in slot out;
    // otherwise each round trip would add another texture.
    EXPECT_EQ(n.textureCount, 3);
    EXPECT_STREQ(n.textures[0].name, "Black.bmp");
    EXPECT_STREQ(n.textures[1].name, "Grass.bmp");
    EXPECT_STREQ(n.textures[2].name, "Dirt.bmp");
    EXPECT_FLOAT_EQ(n.sizeX, 12.5f);
    EXPECT_FLOAT_EQ(n.sizeZ, 7.25f);
    ASSERT_EQ(n.vertsX, 6);
    ASSERT_EQ(n.vertsZ, 4);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(n.Vertex(i, j).texIndex, Slot2x(i, j));
            // Streams print six significant digits by default, so the tolerance grows with the
            // height.
            EXPECT_NEAR(n.Vertex(i, j).y, Wave(i, j), 1e-5f * (1 + std::fabs(Wave(i, j))));
        }
    // The written layout: counts first, then one line per row and an empty
    // line after it.
    std::istringstream lines(saved.str());
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "2");
    // Two names, two sizes and two vertex counts make six lines; the seventh read is row 0.
    for (int k = 0; k < 7; ++k) std::getline(lines, line);
    EXPECT_EQ(line, "1 0 2 0.37 1 0.74 2 1.11 1 1.48 2 1.85 ");
    std::getline(lines, line);
    EXPECT_EQ(line, "");
}

TEST(TerraBody, NoTexturesGivesBlackOnly) {
    auto t = FlatTerra(2, 2, 1.0f, 1.0f);
    EXPECT_EQ(t->node.textureCount, 1);
    EXPECT_STREQ(t->node.textures[0].name, "Black.bmp");
    // Cell (0, 0) has an even sum, so this holds only if fixedDiagonal is off after loading.
    EXPECT_FALSE(t->node.IsSplitBC(0, 0));
}

// A damaged body never breaks the terrain: it keeps a usable grid, and the
// scene reader finds the body's "End" where it belongs.
TEST(TerraBody, DamagedBodies) {
    const auto flat = [](int, int) { return 0.0f; };
    std::string manyNames;
    std::vector<std::string> forty;
    // Only 34 of the 40 names fit beside Black.bmp, giving 35 slots. The other names must still be
    // read past, or they would be taken for the sizes. The body's indices 0, 17 and 34 reach
    // exactly the last slot.
    for (int k = 0; k < 40; ++k) forty.push_back("T" + std::to_string(k) + ".bmp");
    // A bad or missing size or vertex count falls back to a 2 x 2 grid. When only the heights run
    // short, the declared grid stays. In "ends in the names", a count of 2 shows that "End" was
    // not taken as a texture name.
    struct Case {
        const char* what;
        std::string body;
        int textureCount, vertsX, vertsZ;
    } cases[] = {
        {"negative texture count", "-3\n4\n4\n2\n2\n0 0 0 0 0 0 0 0", 1, 2, 2},
        {"more textures than slots", TerraBody(forty, 4, 4, 3, 3, [](int i, int) { return i * 17; }, flat), 35, 3, 3},
        {"one vertex a side", "0\n4\n4\n1\n1\n0 5", 1, 2, 2},
        {"too many vertices", "0\n4\n4\n2000\n3\n0 0 0 0 0 0", 1, 2, 2},
        {"zero size", "0\n0\n4\n3\n3\n0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1", 1, 2, 2},
        {"negative size", "0\n-4\n4\n2\n2\n0 1 0 1 0 1 0 1", 1, 2, 2},
        {"nan size", "0\nnan\n4\n2\n2\n0 1 0 1 0 1 0 1", 1, 2, 2},
        {"huge negative counts", "0\n4\n4\n-2147483648\n-5\n", 1, 2, 2},
        {"empty body", "", 1, 2, 2},
        {"ends in the names", "3\nA.bmp", 2, 2, 2},
        {"ends in the sizes", "0\n4\n4", 1, 2, 2},
        {"fewer heights than vertices", "0\n4\n4\n3\n3\n0 1 0 2", 1, 3, 3},
    };
    for (const Case& c : cases) {
        std::string rest;
        auto t = LoadTerra(c.body, &rest);
        TNode_Terra& n = t->node;
        EXPECT_EQ(n.textureCount, c.textureCount) << c.what;
        EXPECT_EQ(n.vertsX, c.vertsX) << c.what;
        EXPECT_EQ(n.vertsZ, c.vertsZ) << c.what;
        // This also fails for NaN, so it covers the zero, negative and NaN sizes alike.
        EXPECT_GT(n.cellSizeX, 0.0f) << c.what;
        EXPECT_GT(n.cellSizeZ, 0.0f) << c.what;
        // Load must skip numbers it has no use for, such as the heights left over after a refused
        // vertex count, yet leave "End" unread for the scene reader.
        EXPECT_EQ(rest, "End after") << c.what;
        for (int k = 0; k < n.vertsX * n.vertsZ; ++k) {
            EXPECT_GE(n.vertices[k].texIndex, 0) << c.what;
            EXPECT_LT(n.vertices[k].texIndex, n.textureCount) << c.what;
        }
        // y starts finite, so the check fails only if GetHeightAt writes NaN or infinity.
        float y = 1.0f;
        n.GetHeightAt(0.3f, &y, -0.2f);
        EXPECT_TRUE(std::isfinite(y)) << c.what;
    }
}

TEST(TerraBody, IndicesClampedAndNamesBounded) {
    const std::string longName(300, 'n');
    const std::string body = "2\nA.bmp\n" + longName + "\n2\n2\n2\n2\n7 1.5 -1 2.5 2 3.5 nan 4.5";
    std::string rest;
    auto t = LoadTerra(body, &rest);
    TNode_Terra& n = t->node;
    EXPECT_EQ(rest, "End after");
    EXPECT_EQ(n.textureCount, 3);
    // The name is cut to 127 characters, but all 300 must be consumed for the sizes after it to be
    // read correctly.
    EXPECT_EQ(std::string(n.textures[2].name), longName.substr(0, 127));
    EXPECT_EQ(n.Vertex(0, 0).texIndex, 2);  // 7 clamped to the last slot
    EXPECT_EQ(n.Vertex(1, 0).texIndex, 0);  // -1 clamped to the first
    // Pairs run along i first, so the third one belongs to (0, 1). Its index 2 is the last valid
    // slot and passes unchanged.
    EXPECT_EQ(n.Vertex(0, 1).texIndex, 2);
    EXPECT_FLOAT_EQ(n.Vertex(1, 1).y, 0.0f);  // "nan" stops the body: the rest stays flat
}

// Built by hand because LoadTerra would append an "End". The text holds row 0 in full and then a
// lone index without its height.
TEST(TerraBody, TruncatedBodyKeepsWhatCame) {
    auto t = std::make_unique<TestTerra>();
    t->node.Init();
    std::istringstream in("1\nA.bmp\n4\n4\n3\n3\n1 1.0 1 2.0 1 3.0 1");
    t->node.Load(in);
    EXPECT_TRUE(in.fail());  // the scene reader gives up on the file
    EXPECT_EQ(t->node.vertsX, 3);
    EXPECT_FLOAT_EQ(t->node.Vertex(2, 0).y, 3.0f);
    EXPECT_FLOAT_EQ(t->node.Vertex(1, 1).y, 0.0f);
}

// The first terrain asks for 9999 vertices and is refused with eight numbers still unread. Unless
// these are skipped up to its "End", the second terrain would be lost or misread.
TEST(TerraBody, SceneReaderStaysInStep) {
    RegisterTerrainKinds();
    // g_Scene is shared between tests, so it is emptied before use and again afterwards.
    g_Scene.Clear();
    std::string scene = "2\nSceneObjects Begin\nTerra ground Begin\n0\n4\n4\n9999\n2\n1 2 3 4 5 6 7 8\nEnd\n"
                        "Terra second Begin\n" +
                        TerraBody({}, 2, 2, 2, 2, [](int, int) { return 0; }, [](int, int) { return 1.0f; }) +
                        "End\nEnd\nSceneControllers Begin End PostEffects Begin End\n";
    std::istringstream in(scene);
    EXPECT_TRUE(g_Scene.ReadScene(in));
    ASSERT_EQ(g_Scene.sceneObjects.children.size(), 2u);
    EXPECT_STREQ(g_Scene.sceneObjects.children[1]->name, "second");
    auto* second = static_cast<TNode_Terra*>(g_Scene.sceneObjects.children[1]);
    EXPECT_FLOAT_EQ(second->Vertex(1, 1).y, 1.0f);
    // With two terrains in the scene, the search by type returns the first.
    EXPECT_EQ(TScene::FindNodeByType("Terra").node, g_Scene.sceneObjects.children[0]);
    g_Scene.Clear();
    // A file cut inside the heights: the reader gives up and keeps no half
    // terrain.
    std::istringstream cut("1\nSceneObjects Begin\nTerra ground Begin\n0\n4\n4\n3\n3\n0 1 0 2");
    EXPECT_FALSE(g_Scene.ReadScene(cut));
    EXPECT_TRUE(g_Scene.sceneObjects.children.empty());
    g_Scene.Clear();
}

// A brush file holds a count, then for each brush its side length and side * side pairs of weight
// and paint. brushCount is the number of brushes read whole, not the number declared: a declared
// 1000000000 with one complete brush gives 1.
TEST(TerraBrushes, FileReadAndDamage) {
    testdir::ScratchFolder scratch;
    const std::string path = scratch.Path("brushes.txt");
    struct Case {
        const char* text;
        int count;
    } cases[] = {
        {"2\n1\n1.0 1\n2\n0.5 1 0.25 0 1.0 1 0.75 1\n", 2},
        {"3\n1\n1.0 1\n2\n0.5 1\n", 1},  // the second brush is cut short
        {"-4\n", 0},
        {"5\n-2\n", 0},
        {"1000000000\n1\n2 1\n", 1},
        {"", 0},
    };
    for (const Case& c : cases) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // LoadBrushes opens the file.
        std::ofstream(path) << c.text;
        TNode_Terra t;
        t.LoadBrushes(path.c_str());
        EXPECT_EQ(t.brushCount, c.count) << c.text;
        EXPECT_EQ(t.selectedBrush, 0);
        // A plain TNode_Terra is used here rather than TestTerra, so the brushes must be released
        // by hand.
        t.Release();
    }
    std::ofstream(path) << cases[0].text;
    TNode_Terra t;
    t.LoadBrushes(path.c_str());
    ASSERT_EQ(t.brushCount, 2);
    EXPECT_EQ(t.brushes[1].size, 2);
    EXPECT_EQ(t.brushes[1].half, 1);
    // Cell 1 is the second pair of the 2 x 2 brush, "0.25 0".
    EXPECT_FLOAT_EQ(t.brushes[1].cells[1].weight, 0.25f);
    EXPECT_EQ(t.brushes[1].cells[1].paint, 0);
    // A failed load must drop the brushes of the earlier one, not keep them.
    t.LoadBrushes((path + ".missing").c_str());
    EXPECT_EQ(t.brushCount, 0);
    t.Release();
}

TEST(TerraBody, SceneFileRoundTripWithComponents) {
    RegisterTerrainKinds();
    g_Scene.Clear();
    testdir::ScratchFolder scratch;
    const std::string path = scratch.Path("scene.txt");
    const std::string body = TerraBody({"Grass.bmp"}, 6, 4, 4, 3, [](int i, int) { return i % 2; }, Wave);
    std::ofstream(path) << "3\nSceneObjects Begin\nTerra ground Begin\n" << body
                        << "End\nGFX Begin\nTerraDecal Begin\n1\n0.5 -0.5\n2 1\n30\nskid.bmp\nEnd\n"
                           "TerraLayer Begin\nLight\nnone\nEnd\nEnd\nEnd\n"
                           "SceneControllers Begin End PostEffects Begin End\n";
    ASSERT_EQ(g_Scene.LoadScene(path.c_str()), 0);
    // Saved over its own source, then cleared and loaded again, so the checks below see only what
    // SaveScene wrote.
    ASSERT_EQ(g_Scene.SaveScene(path.c_str()), 0);
    g_Scene.Clear();
    ASSERT_EQ(g_Scene.LoadScene(path.c_str()), 0);
    ASSERT_EQ(g_Scene.sceneObjects.children.size(), 1u);
    auto* t = static_cast<TNode_Terra*>(g_Scene.sceneObjects.children[0]);
    EXPECT_STREQ(t->TypeName(), "Terra");
    EXPECT_EQ(t->textureCount, 2);
    EXPECT_EQ(t->vertsX, 4);
    EXPECT_EQ(t->vertsZ, 3);
    EXPECT_NEAR(t->Vertex(3, 2).y, Wave(3, 2), 1e-5f);
    EXPECT_EQ(t->Vertex(3, 2).texIndex, 1);
    ASSERT_EQ(t->gfx.size(), 2u);
    EXPECT_STREQ(t->gfx[0]->TypeName(), "TerraDecal");
    EXPECT_STREQ(t->gfx[1]->TypeName(), "TerraLayer");  // the layer stays last
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The saved decal must keep the field order and line breaks it was read with.
    EXPECT_NE(text.find("1\n0.5 -0.5\n2 1\n30\nskid.bmp\n"), std::string::npos);
    EXPECT_NE(text.find("Light\nnone\n"), std::string::npos);
    g_Scene.Clear();
    std::remove(path.c_str());
}
