// The scene's own node kinds without a device: fade steps, labels, hints and
// the octree's filing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>

#include "SceneTestKinds.h"
#include "scene/TNode_Desc.h"
#include "scene/TNode_EMD.h"
#include "scene/TNode_EMD_OctoTree.h"
#include "scene/TNode_Fade.h"
#include "scene/TNode_Font.h"
#include "scene/TNode_Loader.h"
#include "scene/TScene.h"

TEST(Fade, AlphaRisesAndFallsAndStopsExactly) {
    TNode_Fade f;
    f.Init();
    EXPECT_EQ(f.alpha, 0.0f);
    EXPECT_EQ(f.speed, 30.0f);
    f.fadeIn = 1;
    std::vector<float> seq;
    for (int i = 0; i < 10; ++i) {
        f.Update(100);
        seq.push_back(f.alpha);
    }
    EXPECT_EQ(seq, (std::vector<float>{30, 60, 90, 120, 150, 180, 210, 240, 255, 255}));
    f.fadeIn = 0;
    f.Update(850);
    EXPECT_EQ(f.alpha, 0.0f);

    f.fadeIn = 1;
    f.alpha = 0;
    f.Update(1000);
    EXPECT_EQ(f.alpha, 255.0f);  // not 300: the race tests for 255 exactly
    f.fadeIn = 0;
    f.alpha = 10;
    f.Update(100);
    EXPECT_EQ(f.alpha, 0.0f);
    f.Release();
}

TEST(Fade, SpeedFromTheBody) {
    TNode_Fade f;
    f.Init();
    std::istringstream in("0 0 0 60");
    f.Load(in);
    EXPECT_EQ(f.red + f.green + f.blue, 0);
    f.fadeIn = 1;
    f.Update(424);
    EXPECT_LT(f.alpha, 255.0f);
    f.Update(2);
    EXPECT_EQ(f.alpha, 255.0f);
    f.Release();
}

namespace {

FontLabel Label(const char* name, const char* text, float x, float y, float size) {
    FontLabel l{};
    std::strcpy(l.name, name);
    std::strcpy(l.text, text);
    l.x = x;
    l.y = y;
    l.size = size;
    l.visible = 1;
    return l;
}

}  // namespace

TEST(FontLabels, FindAndPick) {
    TNode_Font f;
    f.Init();
    // Derived metrics are there even though the font picture is missing.
    EXPECT_EQ(f.glyphsPerRow, 16);
    EXPECT_FLOAT_EQ(f.cellU, 0.0625f);
    EXPECT_FLOAT_EQ(f.cellV, 0.125f);
    f.labels.push_back(Label("Time", "01234567890123456789", 0.1f, 0.1f, 0.05f));
    f.labels.push_back(Label("Laps", "1/3", 0.5f, 0.5f, 0.05f));
    f.labels.push_back(Label("Time", "0123456789", 0.1f, 0.1f, 0.05f));
    EXPECT_EQ(f.FindLabel("Time"), 0);
    EXPECT_EQ(f.FindLabel("Laps"), 1);
    EXPECT_EQ(f.FindLabel("time"), -1);
    EXPECT_EQ(f.FindLabel(""), -1);

    struct Case {
        float x, y;
        int expect;
    } cases[] = {
        {0.11f, 0.12f, 2},    // both boxes: the later wins
        {0.23f, 0.12f, 0},    // 20 chars span 20 x 0.2475 x 0.05 = 0.2475
        {0.345f, 0.12f, 0},
        {0.35f, 0.12f, -1},
        {0.1f, 0.12f, -1},    // strict edges
        {0.51f, 0.52f, 1},
        {0.51f, 0.56f, -1},
    };
    for (const Case& c : cases) {
        f.PickLabel(c.x, c.y);
        EXPECT_EQ(f.selected, c.expect) << c.x << "," << c.y;
    }
    f.labels[1].visible = 0;  // hidden labels can still be picked
    f.PickLabel(0.51f, 0.52f);
    EXPECT_EQ(f.selected, 1);
    f.Release();
}

TEST(FontLabels, EditorDragMovesThePickedLabelOnlyWhileEditing) {
    TNode_Font f;
    f.Init();
    f.labels.push_back(Label("A", "abc", 0.1f, 0.1f, 0.1f));
    f.OnMouse(nullptr, DIMOUSESTATE{}, 1, 0.11f, 0.15f);
    EXPECT_EQ(f.selected, -1);
    f.editing = 1;
    f.OnMouse(nullptr, DIMOUSESTATE{}, 1, 0.11f, 0.15f);
    EXPECT_EQ(f.selected, 0);
    f.OnMouse(nullptr, DIMOUSESTATE{}, 2, 0.21f, 0.05f);
    EXPECT_FLOAT_EQ(f.labels[0].x, 0.2f);
    EXPECT_NEAR(f.labels[0].y, 0.0f, 1e-6);
    f.OnMouse(nullptr, DIMOUSESTATE{}, 3, 0.9f, 0.9f);
    EXPECT_FLOAT_EQ(f.labels[0].x, 0.2f);
    f.AddLabel(0.3f, 0.3f, 0.05f, 1, 2, 3, 4);
    EXPECT_STREQ(f.labels[1].name, "Label");
    EXPECT_STREQ(f.labels[1].text, "Text");
    f.Release();
    EXPECT_TRUE(f.labels.empty());
}

TEST(FontLabels, GlyphChoice) {
    TNode_Font f;
    struct Case {
        unsigned char byte;
        uint16_t glyphCount;
        int glyph;
    } cases[] = {
        {'A', 128, 33}, {' ', 128, 0}, {'\n', 128, 0}, {0xE0, 128, 0}, {0x91, 128, 0},
        {127, 128, 95}, {96, 64, 31},  {127, 64, 31},  {95, 64, 63},
    };
    for (const Case& c : cases) {
        f.glyphCount = c.glyphCount;
        EXPECT_EQ(f.GlyphOf((char)c.byte), c.glyph) << (int)c.byte;
    }
}

TEST(Loader, HintOrderIsAPermutationFixedBySeed) {
    for (unsigned seed : {1u, 2u, 77u, 12345u}) {
        srand(seed);
        TNode_Loader a;
        a.Init();
        std::vector<int> first(g_LoaderHintOrder, g_LoaderHintOrder + g_LoaderHintCount);
        std::vector<int> sorted = first;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < g_LoaderHintCount; ++i) EXPECT_EQ(sorted[i], i) << seed;
        srand(seed);
        TNode_Loader b;
        b.Init();
        EXPECT_EQ(std::vector<int>(g_LoaderHintOrder, g_LoaderHintOrder + g_LoaderHintCount), first) << seed;
        a.Release();
        b.Release();
    }
}

TEST(Loader, OneHintPerLoadWrappingAfterFifteen) {
    TNode_Loader l;
    l.Init();
    EXPECT_EQ(l.progress, 0.5f);
    EXPECT_EQ(l.hintIndex, 0);
    std::vector<int> shown;
    for (int load = 0; load < 30; ++load) {
        l.Start();
        l.Update(0.0f);  // the first frame of a load
        shown.push_back(l.hintIndex);
        for (float p : {0.25f, 0.5f, 1.0f}) l.Update(p);  // item frames keep the hint
        EXPECT_EQ(shown.back(), l.hintIndex);
    }
    EXPECT_EQ(shown[0], 1);  // starts at the order's second entry
    EXPECT_EQ(shown[14], 0);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(shown[i], shown[i + 15]);
    l.Release();
}

TEST(Loader, HintTextsKeepTheirBytes) {
    TNode_Loader l;
    l.Init();
    EXPECT_STREQ(g_LoaderHints[0].lines[0].text, "If you get stuck off the road, use the \x91R\x92 key to");
    EXPECT_EQ(std::strlen(g_LoaderHints[0].lines[0].text), 49u);  // single bytes, not UTF-8
    EXPECT_STREQ(g_LoaderHints[5].lines[0].text, "Pick up the \"Ghost Car\" bonus to be able to");
    EXPECT_EQ(g_LoaderHints[3].lineCount, 1);
    EXPECT_EQ(g_LoaderHints[14].lineCount, 2);
    EXPECT_FLOAT_EQ(g_LoaderHints[14].lines[1].y, 0.125f);
    EXPECT_FLOAT_EQ(g_LoaderHints[14].lines[0].x, 0.23f);
    l.Release();
}

namespace {

TNode_EMD* Mesh(const char* name, float minX, float maxX, float minY, float maxY, float minZ, float maxZ) {
    TNode_EMD* n = static_cast<TNode_EMD*>(TNode_Desc::CreateByType("EMD"));
    n->Init();
    std::strcpy(n->name, name);
    float b[6] = {maxX, minX, maxY, minY, maxZ, minZ};
    std::memcpy(n->bounds, b, sizeof b);
    n->dirty = 0;
    g_Scene.sceneObjects.children.push_back(n);
    return n;
}

void Collect(const OctoTreeCell* c, std::vector<TNode*>& out) {
    if (!c) return;
    out.insert(out.end(), c->nodes.begin(), c->nodes.end());
    for (const OctoTreeCell* k : c->children) Collect(k, out);
}

std::vector<TNode*> Filed(const TNode_EMD_OctoTree& t) {
    std::vector<TNode*> out;
    Collect(&t.root, out);
    return out;
}

class Octree : public ::testing::Test {
protected:
    void SetUp() override {
        ResetScene();
        tree = static_cast<TNode_EMD_OctoTree*>(TNode_Desc::CreateByType("EMD_OctoTree"));
        tree->Init();
        std::strcpy(tree->name, "tree");
        g_Scene.sceneObjects.children.push_back(tree);
    }
    void TearDown() override { g_Scene.Clear(); }
    TNode_EMD_OctoTree* tree;
};

}  // namespace

TEST_F(Octree, FilesEachMeshIntoTheDeepestCellThatHoldsIt) {
    TNode* corner0 = Mesh("a", 0, 10, 0, 10, 0, 10);
    TNode* corner1 = Mesh("b", 90, 100, 90, 100, 90, 100);
    TNode* inner = Mesh("c", 60, 70, 60, 70, 60, 70);
    TNode* straddle = Mesh("d", 45, 55, 20, 30, 20, 30);
    TNode* deep = Mesh("e", 90, 95, 80, 85, 90, 95);
    tree->Start();
    EXPECT_EQ(tree->root.bounds[0], 100.0f);
    EXPECT_EQ(tree->root.bounds[1], 0.0f);
    // Face-defining and straddling nodes stay at the root.
    EXPECT_EQ(tree->root.nodes, (std::vector<TNode*>{corner0, corner1, straddle}));
    // Octant 0 (all upper), quarter 3 (x and z lower) of [50, 100].
    EXPECT_EQ(tree->root.children[0]->children[3]->nodes, (std::vector<TNode*>{inner}));
    // Octant 0, quarter 0 ([75, 100]), quarter 0 ([87.5, 100]) at depth 3.
    EXPECT_EQ(tree->root.children[0]->children[0]->children[0]->nodes, (std::vector<TNode*>{deep}));
    for (TNode* n : g_Scene.sceneObjects.children)
        if (n != tree) {
            EXPECT_EQ(n->visible, 0);
        }
    EXPECT_EQ(tree->visible, 1);
    EXPECT_EQ(tree->built, 1);
}

TEST_F(Octree, HiddenMeshesAndRestarts) {
    Mesh("a", 0, 10, 0, 10, 0, 10);
    TNode* hidden = Mesh("h", 20, 30, 20, 30, 20, 30);
    Mesh("b", 90, 100, 90, 100, 90, 100);
    hidden->visible = 0;
    tree->Start();
    EXPECT_EQ(Filed(*tree).size(), 2u);
    tree->Stop();
    EXPECT_EQ(hidden->visible, 1);
    EXPECT_EQ(tree->built, 0);
    tree->Start();
    EXPECT_EQ(Filed(*tree).size(), 3u);  // refilled from scratch, nothing twice
    tree->Start();                       // every mesh is hidden now
    EXPECT_TRUE(Filed(*tree).empty());
    tree->Stop();
    tree->Render(nullptr);  // not built: draws nothing
}

TEST_F(Octree, SimulatedBodiesAreLeftToTheirPhysicsComponent) {
    TNode* moving = Mesh("car", 40, 45, 40, 45, 40, 45);
    TNode* fixed = Mesh("crate", 60, 65, 60, 65, 60, 65);
    Mesh("a", 0, 10, 0, 10, 0, 10);
    Mesh("b", 90, 100, 90, 100, 90, 100);
    struct Case {
        TNode* node;
        int bodyKind;
    } cases[] = {{moving, 1}, {fixed, 0}};
    for (const Case& c : cases) {
        RecGFX* p = static_cast<RecGFX*>(TNode_GFX_Desc::CreateByType("TokamakPhysics"));
        ASSERT_NE(p, nullptr);
        p->bodyKind = c.bodyKind;
        p->owner = c.node;
        c.node->gfx.push_back(p);
    }
    EXPECT_TRUE(IsMovedByPhysics(moving));
    EXPECT_FALSE(IsMovedByPhysics(fixed));
    tree->Start();
    std::vector<TNode*> filed = Filed(*tree);
    EXPECT_EQ(std::count(filed.begin(), filed.end(), moving), 0);
    EXPECT_EQ(std::count(filed.begin(), filed.end(), fixed), 1);
    EXPECT_EQ(filed.size(), 3u);
}

TEST_F(Octree, WithoutMeshesNothingIsFiled) {
    tree->Start();
    EXPECT_TRUE(Filed(*tree).empty());
    TNode* copy = TNode_Desc::CloneNode(tree);  // a tree of its own
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(static_cast<TNode_EMD_OctoTree*>(copy)->root.children[0], tree->root.children[0]);
    copy->Release();
    delete copy;
}
