// Scene objects with physics in a race: a fixed prop stops a car, a crate is
// pushed and put back where it stood when the race stops.
#include <gtest/gtest.h>

#include <cmath>

#include "RaceFixture.h"
#include "race/TNode_GFX_Physics.h"

namespace {

float Flat(float, float) { return 0.0f; }

// A scene object at (x, y, z) with one box of the given full size.
TNode* PhysicsBox(float x, float y, float z, float sx, float sy, float sz, int kind) {
    TNode* node = new TNode;
    node->position = D3DXVECTOR3(x, y, z);
    node->scale = D3DXVECTOR3(sy, sy, sy);
    D3DXMatrixIdentity(&node->rotation);
    TNode_GFX_Physics* c = static_cast<TNode_GFX_Physics*>(TNode_GFX_Desc::CreateByType("TokamakPhysics"));
    c->Attach(nullptr, node);
    c->primitives.resize(1);
    c->primitives[0] = PhysicsPrimitive{{0, 0, 0}, {sx, sy, sz}, 0};
    c->bodyKind = kind;
    c->mass = 1.0f;
    node->gfx.push_back(c);
    return node;
}

// One computer car (slot 1) on a loop whose first stretch runs along +x
// from the start line at (-100, 0).
std::vector<Waypoint> Stretch() {
    std::vector<Waypoint> loop(5);
    const float p[5][2] = {{0, 0}, {100, 0}, {100, 80}, {-100, 80}, {-100, 0}};
    for (int i = 0; i < 5; ++i) {
        loop[i].x = p[i][0];
        loop[i].z = p[i][1];
    }
    return loop;
}

}  // namespace

TEST(RacePhysics, FixedPropStopsACarAndACrateIsPushedThenPutBack) {
    racefix::UseFixtureCars();
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind == 0 ? "fixed prop" : "crate");
        racefix::RaceScene scene(racefix::MakeTerrain(400.0f, 41, Flat), Stretch());
        // Across the car's way, 50 ahead of the grid.
        TNode* box = kind == 0 ? PhysicsBox(-50, 2, 2, 3, 4, 30, 0) : PhysicsBox(-50, 1.2f, 2.5f, 2.4f, 2.4f, 2.4f, 1);
        g_Scene.sceneObjects.children.push_back(box);
        for (int i : {0, 2, 3}) scene.logic->carType[i] = -1;
        scene.Start(1, 2, 4u);
        const CCar& car = g_Cars[1];
        float farthest = -1e9f;
        for (int f = 0; f < 500; ++f) {
            g_Scene.Update(20.0f);
            if (!car.ghost) farthest = std::max(farthest, car.position[0]);
        }
        if (kind == 0) {
            // The car's nose (2 ahead of its centre) never passes the prop's face.
            EXPECT_LT(farthest, -50.0f - 1.5f);
            EXPECT_GT(farthest, -50.0f - 8.0f);  // it did drive up to it
        } else {
            EXPECT_GT(farthest, -40.0f);  // pushed it out of the way and drove on
            const TNode_GFX_Physics* c = static_cast<TNode_GFX_Physics*>(box->gfx[0]);
            ASSERT_NE(c->body, nullptr);
            const neV3 p = c->body->GetPos();
            EXPECT_GT(std::fabs(p[0] + 50.0f) + std::fabs(p[2] - 2.5f), 1.0f);
            g_Scene.Render();  // the component draws the node where its body is
            EXPECT_NE(box->position.x, -50.0f);
            g_Scene.Stop();
            EXPECT_FLOAT_EQ(box->position.x, -50.0f);
            EXPECT_FLOAT_EQ(box->position.y, 1.2f);
            EXPECT_FLOAT_EQ(box->position.z, 2.5f);
        }
    }
}
