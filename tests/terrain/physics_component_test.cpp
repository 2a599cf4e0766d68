// The physics component ("TokamakPhysics"): defaults, scene-file body and
// damaged bodies, rescaling, bodies in a physics world, drawing the owner
// from its rigid body, and the octree leaving simulated meshes out.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>

#include "race/RegisterRaceKinds.h"
#include "race/TNode_GFX_Physics.h"
#include "scene/TNode_Desc.h"
#include "scene/TNode_EMD_OctoTree.h"
#include "scene/TScene.h"

namespace {

// Stands in for the mesh that owns the component and counts the calls it gets. Render ignores its
// device, so the tests can pass null, while Update still runs TNode::Update so that the base class
// does its part.
class RecordingNode : public TNode {
public:
    int renders = 0;
    int updates = 0;
    void Render(IDirect3DDevice8*) override { ++renders; }
    void Update(float dt) override {
        ++updates;
        TNode::Update(dt);
    }
};

// Loads a body followed by a sentinel and returns the tokens left over. Getting back exactly "End
// after" shows that Load used up the body and left the closing End for its caller, even when the
// body was cut short.
std::string LoadBody(TNode_GFX_Physics& c, const std::string& body) {
    std::istringstream in(body + "\nEnd after");
    c.Load(in);
    // A failed number read leaves the stream in its fail state, and without this reset the loop
    // below would read nothing.
    in.clear();
    std::string tail, tok;
    while (in >> tok) tail += (tail.empty() ? "" : " ") + tok;
    return tail;
}

// Holds the global simulator for one scope. The destructor also sets the pointer back to null,
// because a null g_Simulator is how the code is told that there is no world.
struct World {
    World() {
        neSimulatorSizeInfo size;
        neV3 gravity(0.0f, -10.0f, 0.0f);
        g_Simulator = neSimulator::CreateSimulator(size, nullptr, &gravity);
    }
    ~World() {
        neSimulator::DestroySimulator(g_Simulator);
        g_Simulator = nullptr;
    }
};

// Searches depth first: the cell's own nodes, then those children that exist.
bool Filed(const OctoTreeCell& cell, TNode* node) {
    for (TNode* n : cell.nodes)
        if (n == node) return true;
    for (const OctoTreeCell* c : cell.children)
        if (c && Filed(*c, node)) return true;
    return false;
}

}  // namespace

TEST(PhysicsComponent, DescriptorAndAttachDefaults) {
    RegisterRaceKinds();
    TNode_GFX_Desc* desc = TNode_GFX_Desc::FindByType("TokamakPhysics");
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->GetOwnerType(), "EMD");
    EXPECT_TRUE(TNode_GFX_Desc::CanAttach("EMD", "TokamakPhysics"));
    RecordingNode owner;
    // Three different scales show where a value comes from: the box height 3 is the y scale, while
    // lastScale takes x.
    owner.scale = D3DXVECTOR3(2.0f, 3.0f, 4.0f);
    TNode_GFX_Physics c;
    c.Attach(nullptr, &owner);
    ASSERT_EQ(c.primitives.size(), 1u);
    EXPECT_EQ(c.primitives[0].type, 0);
    EXPECT_FLOAT_EQ(c.primitives[0].size[1], 3.0f);
    EXPECT_FLOAT_EQ(c.primitives[0].pos[0], 0.0f);
    EXPECT_FLOAT_EQ(c.mass, 1.0f);
    EXPECT_EQ(c.bodyKind, 0);
    EXPECT_EQ(c.GetBodyKind(), 0);
    EXPECT_FLOAT_EQ(c.lastScale, 2.0f);
    TNode_GFX_Physics copy;
    // Emptied first, so the one primitive found afterwards must have come from CopySettings, which
    // takes the source before the destination.
    copy.primitives.clear();
    desc->CopySettings(&c, &copy);
    EXPECT_EQ(copy.primitives.size(), 1u);
}

TEST(PhysicsComponent, BodyRoundTripAndDamage) {
    RecordingNode owner;
    owner.scale = D3DXVECTOR3(1, 1, 1);
    TNode_GFX_Physics c;
    c.Attach(nullptr, &owner);
    // A body is a count, then position, size and type for each primitive, then mass and kind. Here
    // the second primitive sits at (1, 0, -1) with size (2.5, 0, 0) and type 1, and mass 12.5 and
    // kind 1 follow.
    EXPECT_EQ(LoadBody(c, "2\n0 0.5 0\n1 2 3\n0\n1 0 -1\n2.5 0 0\n1\n12.5\n1"), "End after");
    ASSERT_EQ(c.primitives.size(), 2u);
    EXPECT_EQ(c.primitives[1].type, 1);
    EXPECT_FLOAT_EQ(c.primitives[1].pos[2], -1.0f);
    EXPECT_FLOAT_EQ(c.mass, 12.5f);
    EXPECT_EQ(c.bodyKind, 1);
    std::ostringstream out;
    c.Save(out);
    EXPECT_EQ(out.str(), "2\n0 0.5 0\n1 2 3\n0\n1 0 -1\n2.5 0 0\n1\n12.5\n1\n");
    TNode_GFX_Physics back;
    back.Attach(nullptr, &owner);
    EXPECT_EQ(LoadBody(back, out.str()), "End after");
    EXPECT_EQ(back.primitives.size(), 2u);
    EXPECT_EQ(back.bodyKind, 1);

    // The count is not taken at its word: 1000000 with one whole primitive gives 1, and a
    // primitive cut in its fields is dropped. A count of -4 acts as 0, yet the mass and kind after
    // it are still read. A missing kind ends up as 0, and an unknown one such as 7 is kept as it
    // is.
    struct Case {
        const char* what;
        std::string body;
        size_t primitives;
        int kind;
    } cases[] = {
        {"count above the primitives given", "1000000\n0 0 0\n1 1 1\n0", 1, 0},
        {"primitive cut in its fields", "2\n0 0 0\n1 1 1\n0\n1 1", 1, 0},
        {"no mass or kind", "0", 0, 0},
        {"negative count", "-4\n2\n1", 0, 1},
        {"count 0", "0\n3\n1", 0, 1},
        {"other kind", "0\n1\n7", 0, 7},
    };
    for (const Case& k : cases) {
        TNode_GFX_Physics p;
        // Attach adds one default primitive, so the cases that expect 0 also show that Load
        // discards it.
        p.Attach(nullptr, &owner);
        EXPECT_EQ(LoadBody(p, k.body), "End after") << k.what;
        EXPECT_EQ(p.primitives.size(), k.primitives) << k.what;
        EXPECT_EQ(p.bodyKind, k.kind) << k.what;
    }
}

TEST(PhysicsComponent, RescaleMultipliesSizesNotPositions) {
    RecordingNode owner;
    owner.scale = D3DXVECTOR3(2, 2, 2);
    TNode_GFX_Physics c;
    c.Attach(nullptr, &owner);
    // Loaded after Attach has recorded scale 2, so the sizes 4 5 6 belong to that scale.
    LoadBody(c, "1\n1 2 3\n4 5 6\n0\n1\n0");
    owner.scale = D3DXVECTOR3(3, 3, 3);
    owner.dirty = 0;
    c.Update(0);
    EXPECT_FLOAT_EQ(c.primitives[0].size[0], 4.0f);  // not dirty: unchanged
    // With the owner dirty, the ratio 3 / 2 = 1.5 turns sizes 4 and 6 into 6 and 9.
    owner.dirty = 2;
    c.Update(0);
    EXPECT_FLOAT_EQ(c.primitives[0].size[0], 6.0f);
    EXPECT_FLOAT_EQ(c.primitives[0].size[2], 9.0f);
    EXPECT_FLOAT_EQ(c.primitives[0].pos[0], 1.0f);
    EXPECT_FLOAT_EQ(c.lastScale, 3.0f);
    // From a zero scale there is no ratio: the sizes stay finite.
    owner.scale = D3DXVECTOR3(0, 0, 0);
    c.Update(0);
    owner.scale = D3DXVECTOR3(1, 1, 1);
    // The sizes are 0 by now, and a ratio of 1 / 0 would make them infinity times 0, which is not
    // a number. They have to stay 0 instead.
    c.Update(0);
    EXPECT_FLOAT_EQ(c.primitives[0].size[0], 0.0f);
    EXPECT_TRUE(std::isfinite(c.primitives[0].size[1]));
}

TEST(PhysicsComponent, BodiesInTheWorld) {
    RecordingNode owner;
    owner.scale = D3DXVECTOR3(1, 1, 1);
    owner.position = D3DXVECTOR3(3, 10, -2);
    // No world: nothing is built.
    {
        TNode_GFX_Physics c;
        c.Attach(nullptr, &owner);
        LoadBody(c, "1\n0 0 0\n1 1 1\n0\n1\n1");
        c.Start();
        EXPECT_FALSE(c.bodyActive);
        EXPECT_EQ(owner.visible, 1);
    }
    for (int kind : {0, 5}) {
        // Declared before the component, so the component is destroyed first, while the simulator
        // still exists.
        World fixed;
        TNode_GFX_Physics c;
        c.Attach(nullptr, &owner);
        LoadBody(c, "1\n0 0 0\n1 1 1\n0\n1\n" + std::to_string(kind));
        c.Start();
        EXPECT_FALSE(c.bodyActive) << kind;
        EXPECT_EQ(owner.visible, 1) << kind;
    }
    World world;
    TNode_GFX_Physics c;
    c.Attach(nullptr, &owner);
    LoadBody(c, "1\n0 0 0\n1 1 1\n0\n2\n1");
    c.Start();
    ASSERT_TRUE(c.bodyActive);
    ASSERT_NE(c.body, nullptr);
    // While the body is active the component draws the owner, so the owner is hidden from the
    // scene's own drawing.
    EXPECT_EQ(owner.visible, 0);
    // 30 steps of 1/60 s make 0.5 s. Under gravity 10 the fall is about 0.5 * 10 * 0.25 = 1.25,
    // from y = 10 to roughly 8.75.
    for (int k = 0; k < 30; ++k) g_Simulator->Advance(1.0f / 60.0f);
    // Cleared so that the 2 expected below must come from Render, which moves the owner to the
    // body's position before drawing it.
    owner.dirty = 0;
    c.Render(nullptr);
    EXPECT_EQ(owner.renders, 1);
    EXPECT_EQ(owner.dirty, 2);
    EXPECT_FLOAT_EQ(owner.position.x, 3.0f);
    EXPECT_LT(owner.position.y, 9.0f);  // it fell for half a second
    EXPECT_NEAR(owner.position.z, -2.0f, 1e-4f);
    // Stop puts the owner back at its height from before the simulation and makes it visible
    // again.
    c.Stop();
    EXPECT_FALSE(c.bodyActive);
    EXPECT_EQ(owner.visible, 1);
    EXPECT_FLOAT_EQ(owner.position.y, 10.0f);
    EXPECT_GE(owner.updates, 1);
    c.Render(nullptr);
    EXPECT_EQ(owner.renders, 1);  // no body: the scene draws the owner
}

TEST(PhysicsComponent, OctreeLeavesSimulatedMeshesOut) {
    RegisterRaceKinds();
    g_Scene.Clear();
    // The two meshes differ in name and body kind alone, so a different place in the octree can be
    // put down to the kind.
    auto mesh = [](const char* name, int kind) {
        return std::string("EMD ") + name + " Begin\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n1\n\"none.emd\"\nEnd\n" +
               "GFX Begin TokamakPhysics Begin\n1\n0 0 0\n1 1 1\n0\n1\n" + std::to_string(kind) + "\nEnd End\n";
    };
    std::string scene = "5\nSceneObjects Begin\nEMD_OctoTree tree Begin End\n" + mesh("still", 0) + mesh("moving", 1) +
                        "End\nSceneControllers Begin End PostEffects Begin End\n";
    std::istringstream in(scene);
    ASSERT_TRUE(g_Scene.ReadScene(in));
    ASSERT_EQ(g_Scene.sceneObjects.children.size(), 3u);
    // The cast relies on the order in the scene text: the tree, then "still", then "moving".
    auto* tree = static_cast<TNode_EMD_OctoTree*>(g_Scene.sceneObjects.children[0]);
    TNode* still = g_Scene.sceneObjects.children[1];
    TNode* moving = g_Scene.sceneObjects.children[2];
    ASSERT_EQ(moving->gfx.size(), 1u);
    // This test creates no World, so the answer has to come from the loaded kind and not from a
    // running body.
    EXPECT_TRUE(IsMovedByPhysics(moving));
    EXPECT_FALSE(IsMovedByPhysics(still));
    tree->Start();
    EXPECT_TRUE(Filed(tree->root, still));
    EXPECT_FALSE(Filed(tree->root, moving));
    tree->Stop();
    g_Scene.Clear();
}
