/*
 * Runs cars on four sensor springs through the physics simulator. The first test lets one settle
 * on flat ground and checks it against the balance of spring force and weight. The second drives
 * three cars over hilly terrain with a crate and a wall, folds sampled poses, velocities and the
 * contact count into one hash, and expects a repeat run to give the same bits. The contact counter
 * is global and is reset as a run starts.
 */
#include "tests/tokamak/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

TEST(TokamakCar, SpringCarRestsOnTheTerrainWithoutDrifting)
{
    SimPtr sim = MakeSim();
    GridMesh grid(33, 4.0f, [](float, float) { return 0.0f; });
    sim->SetTerrainMesh(&grid.mesh);
    SpringCar car;
    const neV3 start(1.3f, 1.5f, -2.1f);
    car.Build(sim.get(), start, 15);

    Simulate(sim.get(), 10.0f);
    // One controller call per step: 10 s / 0.003125 s = 3200.
    EXPECT_EQ(car.calls, 3200);
    neT3 t = car.body->GetTransform();
    // Four springs of 5 carry the weight of 10 at depth 0.5: the wheel points
    // 0.5 above the ground, the body 0.7.
    EXPECT_NEAR(t.pos[1], 0.7f, 0.01f);
    EXPECT_NEAR(t.pos[0], start[0], 0.01f);
    EXPECT_NEAR(t.pos[2], start[2], 0.01f);
    EXPECT_GT(t.rot[1][1], 0.9999f);
    EXPECT_LT(car.body->GetVelocity().Length(), 0.01f);
    car.body->BeginIterateSensor();
    int sensors = 0;
    while (neSensor* s = car.body->GetNextSensor()) {
        EXPECT_NEAR(s->GetDetectDepth(), 0.5f, 0.01f);
        ++sensors;
    }
    EXPECT_EQ(sensors, 4);
}

namespace {

// A driven car: springs plus a push along its forward axis.
struct DrivenCar : SpringCar {
    float push = 0.0f;
    void RigidBodyControllerCallback(neRigidBodyController* c, float dt) override
    {
        // The base must run first: its setters replace the totals, so the push and the torque
        // below are added to what it left.
        SpringCar::RigidBodyControllerCallback(c, dt);
        neT3 t = c->GetRigidBody()->GetTransform();
        neV3 f = c->GetControllerForce() + t.rot[0] * push;
        neV3 w = c->GetRigidBody()->GetAngularVelocity();
        c->SetControllerForce(f);
        // A steady yaw torque of 0.3 against damping of 0.2 per rad/s: left to itself the turn
        // would level off at 1.5 rad/s.
        c->SetControllerTorque(c->GetControllerTorque() + neV3(0, 0.3f, 0) - w * 0.2f);
    }
};

int g_contacts = 0;
void CountContact(const neCollisionInfo&) { ++g_contacts; }

// Folds the exact bits of v into the hash, so even a difference in the last place changes it; the
// order of calls matters too.
uint64_t Mix(uint64_t h, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (h ^ bits) * 1099511628211ull;
}

uint64_t RunScene()
{
    g_contacts = 0;
    SimPtr sim = MakeSim();
    GridMesh grid(65, 2.0f, [](float x, float z) { return 0.8f * std::sin(0.15f * x) * std::cos(0.11f * z); });
    sim->SetTerrainMesh(&grid.mesh);
    sim->SetCollisionCallback(CountContact);
    DrivenCar cars[3];
    for (int i = 0; i < 3; ++i) {
        cars[i].spring = 8.0f;
        cars[i].push = 2.0f + float(i);
        cars[i].Build(sim.get(), neV3(-10.0f + 5.0f * float(i), 3.0f, float(i)), 15 + i);
    }
    neCollisionTable* table = sim->GetCollisionTable();
    for (int i = 15; i < 18; ++i)
        for (int j = i + 1; j < 18; ++j) table->Set(i, j, NE_RESPONSE_IMPULSE_CALLBACK);
    neRigidBody* crate = MakeBox(sim.get(), neV3(1, 1, 1), neV3(-5.0f, 6.0f, 1.0f), 0.5f);
    crate->SetCollisionID(1);
    table->Set(15, 1, NE_RESPONSE_IMPULSE_CALLBACK);
    neAnimatedBody* wall = MakeFixedBox(sim.get(), neV3(1, 4, 30), neV3(25.0f, 1.0f, 0.0f));
    wall->SetCollisionID(1);

    uint64_t h = 1469598103934665603ull;
    for (int step = 0; step < 3000; ++step) {
        sim->Advance(kStep, 1, nullptr);
        // Samples steps 0, 50, ... 2950: 60 samples of four bodies.
        if (step % 50 != 0) continue;
        for (neRigidBody* b : {cars[0].body, cars[1].body, cars[2].body, crate}) {
            neT3 t = b->GetTransform();
            for (int k = 0; k < 3; ++k) {
                h = Mix(h, t.pos[k]);
                for (int c = 0; c < 3; ++c) h = Mix(h, t.rot[c][k]);
                h = Mix(h, b->GetVelocity()[k]);
            }
        }
    }
    h = Mix(h, float(g_contacts));
    return h;
}

} // namespace

TEST(TokamakCar, TwoIdenticalRunsAreBitIdentical)
{
    uint64_t first = RunScene();
    // Copied now, since the second run sets the counter back to zero.
    int contacts = g_contacts;
    uint64_t second = RunScene();
    EXPECT_EQ(first, second);
    EXPECT_EQ(contacts, g_contacts);
    EXPECT_GT(contacts, 0) << "the scene should make the bodies touch";
}
