// Node base: defaults, transform operations, dirty countdown, copies.
#include <gtest/gtest.h>

#include <cmath>

#include "SceneTestKinds.h"
#include "scene/TNode_Desc.h"

TEST(Node, FreshNodeHasBaseDefaults) {
    TNode n;
    EXPECT_EQ(n.visible, 1);
    EXPECT_EQ(n.editing, 0);
    EXPECT_EQ(n.frustumCull, 1);
    EXPECT_EQ(n.dirty, 2);
    EXPECT_EQ(n.radius, 0.0f);
    EXPECT_EQ(n.name[0], 0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(n.rotation.m[r][c], r == c ? 1.0f : 0.0f);
            EXPECT_EQ(n.world.m[r][c], r == c ? 1.0f : 0.0f);
        }
    EXPECT_EQ(n.scale.x, 0.0f);
    EXPECT_EQ(n.position.y, 0.0f);
    for (float b : n.bounds) EXPECT_EQ(b, 0.0f);
    EXPECT_TRUE(n.gfx.empty() && n.children.empty() && n.links.empty());
    EXPECT_EQ(n.GetDesc(), nullptr);
    EXPECT_STREQ(n.TypeName(), "");
}

TEST(Node, MoveSubtractsTheYDelta) {
    TNode n;
    n.dirty = 0;
    n.Move(1, 1, 1);
    EXPECT_EQ(n.position.x, 1.0f);
    EXPECT_EQ(n.position.y, -1.0f);
    EXPECT_EQ(n.position.z, 1.0f);
    EXPECT_EQ(n.dirty, 2);
}

TEST(Node, ScaleTakesTheFirstNonZeroDelta) {
    struct Case {
        float start, dx, dy, dz, expect;
    } cases[] = {
        {1.0f, 0, 0, 0, 1.0f},        // unchanged, not clamped
        {0.0f, 0, 0, 0, 0.0f},
        {1.0f, 0, 0.5f, 2, 1.5f},     // only 0.5 is added
        {1.0f, -10, 0, 0, 0.01f},     // clamped
        {1.0f, 0, 0, 3, 4.0f},
    };
    for (const Case& c : cases) {
        TNode n;
        n.scale.x = c.start;
        n.scale.y = 7;
        n.bounds[0] = 3;  // a 3 x 4 x 0 box: diagonal 5
        n.bounds[2] = 4;
        n.dirty = 0;
        n.Scale(c.dx, c.dy, c.dz);
        EXPECT_FLOAT_EQ(n.scale.x, c.expect);
        EXPECT_EQ(n.scale.y, n.scale.x);
        EXPECT_EQ(n.scale.z, n.scale.x);
        EXPECT_FLOAT_EQ(n.radius, 0.35f * 5.0f);
        EXPECT_EQ(n.dirty, 2);
    }
}

TEST(Node, RotateUsesRowVectorMatrices) {
    TNode n;
    n.Rotate(90, 0, 0);
    EXPECT_NEAR(n.rotation._22, 0.0f, 1e-6);
    EXPECT_NEAR(n.rotation._33, 0.0f, 1e-6);
    EXPECT_NEAR(n.rotation._23, 1.0f, 1e-6);
    EXPECT_NEAR(n.rotation._32, -1.0f, 1e-6);
    EXPECT_EQ(n.dirty, 2);

    TNode y;
    y.Rotate(0, 90, 0);
    EXPECT_NEAR(y.rotation._13, -1.0f, 1e-6);
    EXPECT_NEAR(y.rotation._31, 1.0f, 1e-6);
    TNode z;
    z.Rotate(0, 0, 90);
    EXPECT_NEAR(z.rotation._12, 1.0f, 1e-6);
    EXPECT_NEAR(z.rotation._21, -1.0f, 1e-6);
    // Post-multiplied: x first, then y.
    TNode xy;
    xy.Rotate(90, 90, 0);
    EXPECT_NEAR(xy.rotation._21, 1.0f, 1e-6);
}

TEST(Node, DirtyCountsDownToZeroAndStays) {
    TNode n;
    n.Move(0, 0, 0);
    int seen[3];
    for (int& s : seen) {
        n.Update(16);
        s = n.dirty;
    }
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[1], 0);
    EXPECT_EQ(seen[2], 0);
}

TEST(Node, RenderGFXDrawsComponentsInOrder) {
    ResetScene();
    TNode n;
    n.RenderGFX(nullptr);  // nothing to draw
    RecGFX a, b;
    a.tag = "a";
    b.tag = "b";
    n.gfx = {&a, &b};
    n.RenderGFX(nullptr);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"a.Render", "b.Render"}));
    n.gfx.clear();
}

TEST(Node, CloneOwnsCopiesOfItsComponents) {
    ResetScene();
    TNode* src = TNode_Desc::CreateByType("Rec");
    ASSERT_NE(src, nullptr);
    std::snprintf(src->name, sizeof src->name, "orig");
    src->position.x = 4;
    src->dirty = 0;
    TNode_GFX* c = TNode_GFX_Desc::CreateByType("RecGFX");
    c->owner = src;
    src->gfx.push_back(c);
    NodeRef* link = new NodeRef;
    src->links.push_back(link);

    TNode* copy = TNode_Desc::CloneNode(src);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->TypeName(), "Rec");
    EXPECT_STREQ(copy->name, "orig");
    EXPECT_EQ(copy->position.x, 4.0f);
    EXPECT_EQ(copy->dirty, 2);
    ASSERT_EQ(copy->gfx.size(), 1u);
    EXPECT_NE(copy->gfx[0], c);
    EXPECT_EQ(copy->gfx[0]->owner, copy);
    EXPECT_TRUE(copy->links.empty());

    for (TNode* n : {src, copy}) {
        for (TNode_GFX* g : n->gfx) delete g;
        delete n;
    }
    delete link;
}
