/*
 * Exercises the simulator from outside: resting contact, line sensors, controllers, the collision
 * table and its callback, sleeping, fast and sliding bodies, step splitting and freeing. Each test
 * builds its own simulator, and most then advance it in steps of 1/320 s and compare with simple
 * mechanics, gravity being 10 unless it is switched off. Sensor readings come from the last step,
 * so a changed position or table entry shows only after another Advance. Reports from the
 * collision callback collect in a global list, which ReportsDuring empties before it counts.
 */
#include "tests/tokamak/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

float Flat(float, float) { return 0.0f; }

void SetFlatTerrain(neSimulator* sim, int n = 21, float spacing = 2.0f)
{
    GridMesh grid(n, spacing, Flat);
    sim->SetTerrainMesh(&grid.mesh);   // the copy is ours: the grid goes out of scope
}

} // namespace

// Each shape starts 0.8 above its expected height, falls for about 0.4 s and has the rest of 3 s
// to settle. Height, place, speed and orientation must then all fit, so a shape that tips over or
// slides fails too.
TEST(TokamakSimulator, BodiesDroppedOnTheMeshRestAtTheirHeight)
{
    struct Case {
        const char* name;
        int shape;          // 0 box, 1 sphere, 2 cylinder
        neV3 size;
        neV3 angles;        // body rotation
        neV3 offset;        // geometry position in the body frame
        // Half the upright extent less the geometry's offset: a box 1 high whose centre sits 1
        // above the origin rests with the origin at 0.5 - 1 = -0.5. Turned 90 degrees about x, the
        // 1 x 2 x 4 box stands on its z size, giving 2.
        float restY;        // expected body height
    };
    const float h = 1.5707964f;
    const Case cases[] = {
        {"box", 0, neV3(2, 1, 3), neV3(0, 0, 0), neV3(0, 0, 0), 0.5f},
        {"box turned about z", 0, neV3(1, 2, 4), neV3(0, 0, h), neV3(0, 0, 0), 0.5f},
        {"box turned about x", 0, neV3(1, 2, 4), neV3(h, 0, 0), neV3(0, 0, 0), 2.0f},
        {"box off the body origin", 0, neV3(2, 1, 2), neV3(0, 0, 0), neV3(0, 1, 0), -0.5f},
        {"sphere", 1, neV3(1.2f, 0, 0), neV3(0, 0, 0), neV3(0, 0, 0), 0.6f},
        {"cylinder", 2, neV3(1, 3, 0), neV3(0, 0, 0), neV3(0, 0, 0), 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimPtr sim = MakeSim();
        {
            GridMesh grid(21, 2.0f, Flat);
            // A broken triangle is skipped, not read out of bounds.
            grid.triangles.push_back({{0, 1, 99999}, 0, 0, 0});
            // push_back may have moved the array, so the mesh needs the new address as well as the
            // new count.
            grid.mesh.triangles = grid.triangles.data();
            grid.mesh.triangleCount = int32_t(grid.triangles.size());
            sim->SetTerrainMesh(&grid.mesh);
        }
        neRigidBody* b = sim->CreateRigidBody();
        neGeometry* g = b->AddGeometry();
        if (c.shape == 0) g->SetBoxSize(c.size);
        if (c.shape == 1) g->SetSphereDiameter(c.size[0]);
        if (c.shape == 2) g->SetCylinder(c.size[0], c.size[1]);
        neT3 local;
        local.SetIdentity();
        local.pos = c.offset;
        g->SetTransform(local);
        b->UpdateBoundingInfo();
        b->SetInertiaTensor(neBoxInertiaTensor(1, 1, 1, 2.0f));
        b->SetMass(2.0f);
        neM3 r;
        r.SetRotationXYZ(c.angles);
        b->SetRotation(r);
        b->SetPos(neV3(0.3f, c.restY + 0.8f, -0.7f));
        Simulate(sim.get(), 3.0f);
        neT3 t = b->GetTransform();
        EXPECT_NEAR(t.pos[1], c.restY, 0.02f);
        EXPECT_NEAR(t.pos[0], 0.3f, 0.02f);
        EXPECT_NEAR(t.pos[2], -0.7f, 0.02f);
        EXPECT_LT(b->GetVelocity().Length(), 0.05f);
        // Each body axis must stay within about 2.6 degrees of where it began.
        for (int i = 0; i < 3; ++i) EXPECT_GT(t.rot[i].Dot(r[i]), 0.999f) << "axis " << i;
    }
}

// The body hangs without gravity at y 0.6, above the point where the slope passes through 0. Depth
// is what is left of the line beyond the surface: 1 - 0.6 = 0.4, and 2 - 0.6 = 1.4 for the longer
// line.
TEST(TokamakSimulator, LineSensorReportsDepthNormalAndContact)
{
    SimPtr sim = MakeSim(0.0f);
    GridMesh slope(21, 1.0f, [](float x, float) { return 0.5f * x; });
    sim->SetTerrainMesh(&slope.mesh);
    // The surface y = 0.5x has the upward normal (-0.5, 1, 0), scaled to unit length by 1 /
    // sqrt(0.25 + 1).
    const neV3 slopeNormal = neV3(-0.5f, 1.0f, 0.0f) * (1.0f / std::sqrt(1.25f));

    struct Case {
        const char* name;
        neV3 angles;
        neV3 lineVector;    // body frame
        float depth;
    };
    const Case cases[] = {
        {"level", neV3(0, 0, 0), neV3(0, -1, 0), 0.4f},
        {"turned about y", neV3(0, 1.0f, 0), neV3(0, -1, 0), 0.4f},
        {"turned about z, line along body x", neV3(0, 0, 1.5707964f), neV3(-2, 0, 0), 1.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        neRigidBody* b = sim->CreateRigidBody();
        // Its own box encloses the sensor's start: the sensor must not see it.
        b->AddGeometry()->SetBoxSize(0.3f, 0.3f, 0.3f);
        b->UpdateBoundingInfo();
        neM3 r;
        r.SetRotationXYZ(c.angles);
        b->SetRotation(r);
        b->SetPos(neV3(0.0f, 0.6f, 0.25f));
        neSensor* s = b->AddSensor();
        s->SetLineSensor(neV3(0, 0, 0), c.lineVector);
        sim->Advance(kStep, 1, nullptr);
        EXPECT_NEAR(s->GetDetectDepth(), c.depth, 1e-4f);
        neV3 n = s->GetDetectNormal();
        // The same normal for each turn of the body shows that it is given in world axes.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[k], slopeNormal[k], 1e-4f);
        neV3 p = s->GetDetectContactPoint();
        EXPECT_NEAR(p[0], 0.0f, 1e-4f);
        EXPECT_NEAR(p[1], 0.0f, 1e-4f);
        EXPECT_NEAR(p[2], 0.25f, 1e-4f);
        neV3 unit = s->GetLineUnitVector();
        neV3 expectedUnit = c.lineVector * (1.0f / c.lineVector.Length());
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(unit[k], expectedUnit[k], 1e-6f);
        EXPECT_EQ(s->GetLinePos()[1], 0.0f);
        EXPECT_EQ(s->GetDetectRigidBody(), nullptr);
        // Otherwise this body would still sit at the very spot where the next case puts its own.
        sim->FreeRigidBody(b);
    }
}

TEST(TokamakSimulator, LineSensorSeesOtherBodiesUnlessThePairIsIgnored)
{
    SimPtr sim = MakeSim(0.0f);
    SetFlatTerrain(sim.get());
    neRigidBody* b = sim->CreateRigidBody();
    b->SetCollisionID(5);
    b->SetPos(neV3(0.0f, 0.6f, 0.0f));
    neSensor* s = b->AddSensor();
    s->SetLineSensor(neV3(0, 0, 0), neV3(0, -1, 0));

    neAnimatedBody* block = MakeFixedBox(sim.get(), neV3(2.0f, 0.2f, 2.0f), neV3(0.0f, 0.2f, 0.0f));
    block->SetCollisionID(1);
    sim->Advance(kStep, 1, nullptr);
    // The block's top is at 0.2 + 0.1 = 0.3, a distance of 0.3 from the start, so 1 - 0.3 = 0.7
    // remains.
    EXPECT_NEAR(s->GetDetectDepth(), 0.7f, 1e-4f);
    EXPECT_NEAR(s->GetDetectNormal()[1], 1.0f, 1e-4f);
    EXPECT_EQ(s->GetDetectAnimatedBody(), block);

    sim->GetCollisionTable()->Set(5, 1, NE_RESPONSE_IGNORE);
    sim->Advance(kStep, 1, nullptr);
    EXPECT_NEAR(s->GetDetectDepth(), 0.4f, 1e-4f);
    EXPECT_EQ(s->GetDetectAnimatedBody(), nullptr);

    // Out of reach of everything: depth 0.
    b->SetPos(neV3(0.0f, 5.0f, 0.0f));
    sim->Advance(kStep, 1, nullptr);
    EXPECT_EQ(s->GetDetectDepth(), 0.0f);
}

namespace {

// Applies the same force and torque at each call and notes what it was handed. expectedBody must
// be set before the first step, as the callback compares it with the controller's body.
struct ConstantForce : neRigidBodyControllerCallback {
    neV3 force{0, 0, 0};
    neV3 torque{0, 0, 0};
    neRigidBody* expectedBody = nullptr;
    int calls = 0;
    // Latches to false the first time a callback finds force or torque left over from the step
    // before.
    bool startedAtZero = true;
    float lastStep = 0.0f;
    void RigidBodyControllerCallback(neRigidBodyController* c, float timeStep) override
    {
        ++calls;
        lastStep = timeStep;
        startedAtZero = startedAtZero && c->GetControllerForce().Length() == 0.0f &&
                        c->GetControllerTorque().Length() == 0.0f;
        EXPECT_EQ(c->GetRigidBody(), expectedBody);
        c->SetControllerForce(force);
        c->SetControllerTorque(torque);
    }
};

} // namespace

TEST(TokamakSimulator, ControllerForceOfWeightHoldsABodyStill)
{
    SimPtr sim = MakeSim();
    neRigidBody* held = MakeBox(sim.get(), neV3(1, 1, 1), neV3(0, 5, 0), 3.0f);
    neRigidBody* free = MakeBox(sim.get(), neV3(1, 1, 1), neV3(4, 5, 0), 3.0f);
    ConstantForce cb;
    cb.force.Set(0.0f, 30.0f, 0.0f);
    cb.expectedBody = held;
    held->AddController(&cb, 0);

    // A step of zero length must not reach the controller, or the count of 640 below would be off.
    sim->Advance(0.0f, 1, nullptr);
    EXPECT_EQ(cb.calls, 0);
    Simulate(sim.get(), 2.0f);
    EXPECT_EQ(cb.calls, 640);
    EXPECT_FLOAT_EQ(cb.lastStep, kStep);
    EXPECT_TRUE(cb.startedAtZero);
    EXPECT_NEAR(held->GetPos()[1], 5.0f, 1e-4f);
    EXPECT_NEAR(held->GetVelocity().Length(), 0.0f, 1e-4f);
    EXPECT_NEAR(free->GetVelocity()[1], -20.0f, 1e-3f);
}

TEST(TokamakSimulator, ControllerForceActsThroughTheCentreAndTorqueInWorldAxes)
{
    SimPtr sim = MakeSim(0.0f);
    neRigidBody* b = sim->CreateRigidBody();
    neGeometry* g = b->AddGeometry();
    g->SetBoxSize(1, 1, 1);
    neT3 off;
    off.SetIdentity();
    off.pos.Set(0, 2, 0);      // the shape sits away from the centre of mass
    g->SetTransform(off);
    b->UpdateBoundingInfo();
    b->SetInertiaTensor(neV3(1.0f, 2.0f, 4.0f));
    b->SetMass(2.0f);
    neM3 r;
    r.SetRotationX(1.5707964f);  // body z now points down world -y
    b->SetRotation(r);
    ConstantForce cb;
    cb.expectedBody = b;
    cb.force.Set(1.0f, 0.0f, 0.0f);
    b->AddController(&cb, 0);
    Simulate(sim.get(), 1.0f);
    // Force 1 on mass 2 for 1 s gives 0.5. No spin may appear although the shape is 2 away from
    // the body's position, because the force acts at that position.
    EXPECT_NEAR(b->GetVelocity()[0], 0.5f, 1e-4f);
    EXPECT_NEAR(b->GetAngularVelocity().Length(), 0.0f, 1e-6f);

    cb.force.SetZero();
    // World y now lies along body z, where the inertia is 4, so 2 / 4 = 0.5 rad/s after 1 s. Using
    // the unrotated y inertia of 2 would give 1.
    cb.torque.Set(0.0f, 2.0f, 0.0f);
    Simulate(sim.get(), 1.0f);
    neV3 w = b->GetAngularVelocity();
    EXPECT_NEAR(w[1], 0.5f, 1e-3f);   // torque / inertia about body z
    EXPECT_NEAR(w[0], 0.0f, 1e-4f);
    EXPECT_NEAR(w[2], 0.0f, 1e-4f);
    // Velocity at a point: v + w x r.
    neV3 at = b->GetVelocityAtPoint(neV3(1, 0, 0));
    // The argument is an offset from the body's centre in world axes; here w x r is about (0, 0,
    // -0.5).
    neV3 expected = b->GetVelocity() + w.Cross(neV3(1, 0, 0));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(at[k], expected[k], 1e-5f);
}

TEST(TokamakSimulator, IgnoredPairPassesThroughOnTheNextStepAndCollidesWhenSwitchedBack)
{
    SimPtr sim = MakeSim();
    neAnimatedBody* platform = MakeFixedBox(sim.get(), neV3(6, 1, 6), neV3(0, 0, 0));
    platform->SetCollisionID(1);
    neRigidBody* box = MakeBox(sim.get(), neV3(1, 1, 1), neV3(0, 1.0f, 0));
    box->SetCollisionID(2);
    Simulate(sim.get(), 1.0f);
    ASSERT_NEAR(box->GetPos()[1], 1.0f, 0.02f);

    neCollisionTable* table = sim->GetCollisionTable();
    table->Set(1, 2, NE_RESPONSE_IGNORE);
    EXPECT_EQ(table->Get(2, 1), NE_RESPONSE_IGNORE);
    sim->Advance(kStep, 1, nullptr);
    // Nothing held it up in that very step: free fall from rest.
    EXPECT_NEAR(box->GetVelocity()[1], -10.0f * kStep, 1e-3f);
    Simulate(sim.get(), 0.1f);
    // 33 steps of free fall cover about 0.05, so the box is near 0.95 and still overlaps the
    // platform when the pair is switched on again; it has to be pushed back up.
    EXPECT_LT(box->GetPos()[1], 0.96f);

    table->Set(2, 1, NE_RESPONSE_IMPULSE);
    Simulate(sim.get(), 2.0f);
    EXPECT_NEAR(box->GetPos()[1], 1.0f, 0.03f);
    EXPECT_LT(box->GetVelocity().Length(), 0.05f);
}

TEST(TokamakSimulator, IgnoredRigidPairOverlapsAndSeparatesWhenSwitchedBack)
{
    SimPtr sim = MakeSim();
    SetFlatTerrain(sim.get());
    neRigidBody* a = MakeBox(sim.get(), neV3(1, 1, 1), neV3(0, 0.5f, 0));
    neRigidBody* b = MakeBox(sim.get(), neV3(1, 1, 1), neV3(0.1f, 3.0f, 0));
    a->SetCollisionID(16);
    b->SetCollisionID(17);
    sim->GetCollisionTable()->Set(16, 17, NE_RESPONSE_IGNORE);
    Simulate(sim.get(), 2.0f);
    // b fell through a onto the terrain.
    EXPECT_NEAR(b->GetPos()[1], 0.5f, 0.03f);
    EXPECT_NEAR(a->GetPos()[1], 0.5f, 0.03f);

    sim->GetCollisionTable()->Set(16, 17, NE_RESPONSE_IMPULSE);
    Simulate(sim.get(), 2.0f);
    neV3 d = a->GetPos() - b->GetPos();
    // Unit cubes overlap when their centres are closer than 1 on all three axes; 0.95 lets slight
    // contact penetration pass.
    bool overlap = std::fabs(d[0]) < 0.95f && std::fabs(d[1]) < 0.95f && std::fabs(d[2]) < 0.95f;
    EXPECT_FALSE(overlap) << d[0] << " " << d[1] << " " << d[2];
}

namespace {

// The callback is a plain function without a context argument, so its reports go to a global.
// Entries hold raw body pointers: they mean nothing once the simulator that made them is gone.
std::vector<neCollisionInfo> g_reports;
void Record(const neCollisionInfo& info) { g_reports.push_back(info); }

// Counts the reports of exactly this many steps; clearing first drops those left by earlier steps
// or tests.
int ReportsDuring(neSimulator* sim, int steps)
{
    g_reports.clear();
    for (int i = 0; i < steps; ++i) sim->Advance(kStep, 1, nullptr);
    return int(g_reports.size());
}

} // namespace

TEST(TokamakSimulator, CollisionCallbackReportsTheTwoBodiesOncePerStepWhileTouching)
{
    SimPtr sim = MakeSim();
    SetFlatTerrain(sim.get());
    EXPECT_EQ(sim->GetCollisionCallback(), nullptr);
    sim->SetCollisionCallback(Record);
    EXPECT_EQ(sim->GetCollisionCallback(), &Record);
    neAnimatedBody* platform = MakeFixedBox(sim.get(), neV3(4, 1, 4), neV3(0, 3, 0));
    platform->SetCollisionID(1);
    neRigidBody* box = MakeBox(sim.get(), neV3(1, 1, 1), neV3(0, 4.3f, 0));
    box->SetCollisionID(16);
    // A box on the terrain, whose pairs are all reported: the terrain never is.
    neRigidBody* ground = MakeBox(sim.get(), neV3(1, 1, 1), neV3(5, 0.5f, 5));
    ground->SetCollisionID(17);
    neCollisionTable* table = sim->GetCollisionTable();
    // The loop over the reports below accepts only the box and the platform as partners, so one
    // that involved the ground box would fail there.
    for (int id : {0, 1, 16, 17}) table->Set(id, 17, NE_RESPONSE_IMPULSE_CALLBACK);
    table->Set(1, 16, NE_RESPONSE_IMPULSE_CALLBACK);

    EXPECT_GT(ReportsDuring(sim.get(), 320), 0);
    for (const neCollisionInfo& r : g_reports) {
        bool boxFirst = r.bodyA == box;
        EXPECT_EQ(boxFirst ? r.bodyB : r.bodyA, static_cast<void*>(platform));
        EXPECT_EQ(boxFirst ? r.typeA : r.typeB, NE_BODY_RIGID);
        EXPECT_EQ(boxFirst ? r.typeB : r.typeA, NE_BODY_ANIMATED);
        EXPECT_NE(r.geometryA, nullptr);
        EXPECT_NE(r.geometryB, nullptr);
    }
    ASSERT_NEAR(box->GetPos()[1], 4.0f, 0.02f);
    // Resting: exactly one report per step.
    EXPECT_EQ(ReportsDuring(sim.get(), 100), 100);

    table->Set(1, 16, NE_RESPONSE_IMPULSE);
    EXPECT_EQ(ReportsDuring(sim.get(), 100), 0);
    EXPECT_NEAR(box->GetPos()[1], 4.0f, 0.02f);

    // Report without response: reported on the next step, and it sinks.
    table->Set(1, 16, NE_RESPONSE_CALLBACK);
    EXPECT_EQ(ReportsDuring(sim.get(), 1), 1);
    // One step of gravity from rest, 10 * 0.003125 = 0.031: the platform gave no push.
    EXPECT_NEAR(box->GetVelocity()[1], -10.0f * kStep, 1e-3f);
    EXPECT_EQ(ReportsDuring(sim.get(), 10), 10);

    table->Set(1, 16, NE_RESPONSE_IGNORE);
    EXPECT_EQ(ReportsDuring(sim.get(), 10), 0);
}

TEST(TokamakSimulator, CollisionTableDefaultsAndBounds)
{
    SimPtr sim = MakeSim();
    neCollisionTable* t = sim->GetCollisionTable();
    EXPECT_EQ(t->Get(0, 0), NE_RESPONSE_IMPULSE);
    EXPECT_EQ(t->Get(15, 18), NE_RESPONSE_IMPULSE);
    t->Set(15, 18, 7);                    // not a response: ignored
    EXPECT_EQ(t->Get(15, 18), NE_RESPONSE_IMPULSE);
    t->Set(-1, 64, NE_RESPONSE_IGNORE);   // out of range: ignored
    EXPECT_EQ(t->Get(-1, 64), NE_RESPONSE_IMPULSE);
    t->Set(63, 0, NE_RESPONSE_CALLBACK);
    EXPECT_EQ(t->Get(0, 63), NE_RESPONSE_CALLBACK);
}

TEST(TokamakSimulator, RestingBodySleepsAndWakesWhenMovedButDrivenBodiesNeverSleep)
{
    SimPtr sim = MakeSim();
    SetFlatTerrain(sim.get());
    neRigidBody* box = MakeBox(sim.get(), neV3(1, 1, 1), neV3(0, 0.5f, 0));
    neRigidBody* driven = MakeBox(sim.get(), neV3(1, 1, 1), neV3(6, 0.5f, 0));
    ConstantForce cb;
    cb.expectedBody = driven;
    driven->AddController(&cb, 0);
    Simulate(sim.get(), 6.0f);

    neV3 before = box->GetPos();
    Simulate(sim.get(), 0.1f);
    EXPECT_EQ(box->GetPos()[1], before[1]);   // asleep: not even jitter

    box->SetPos(before + neV3(0, 2, 0));
    Simulate(sim.get(), 0.3f);
    // Free fall covers about 0.45 in 0.3 s; a body still asleep would hang at its new height.
    EXPECT_LT(box->GetPos()[1], before[1] + 2.0f - 0.3f);

    // Forces on a sleeping body would do nothing; this one still moves.
    cb.force.Set(20.0f, 0.0f, 0.0f);
    Simulate(sim.get(), 0.5f);
    EXPECT_GT(driven->GetPos()[0], 6.5f);
}

TEST(TokamakSimulator, FastBodiesDoNotFallThroughTheMesh)
{
    // At 300 the box moves 0.94 in one step, three times its height of 0.3, so it could jump the
    // surface between two steps.
    for (float speed : {60.0f, 150.0f, 300.0f}) {
        SCOPED_TRACE(speed);
        SimPtr sim = MakeSim();
        SetFlatTerrain(sim.get());
        neRigidBody* b = MakeBox(sim.get(), neV3(2.0f, 0.3f, 1.0f), neV3(0, 6, 0));
        b->SetVelocity(neV3(0, -speed, 0));
        Simulate(sim.get(), 1.0f);
        EXPECT_GT(b->GetPos()[1], 0.0f);
    }
}

TEST(TokamakSimulator, SlidingBodyDoesNotHopOnInternalEdges)
{
    SimPtr sim = MakeSim();
    // Cells of 0.5 under a unit cube: the box lies across several triangle edges at any moment.
    SetFlatTerrain(sim.get(), 81, 0.5f);
    neRigidBody* b = MakeBox(sim.get(), neV3(1, 1, 1), neV3(-12, 0.5f, -6));
    Simulate(sim.get(), 0.3f);
    b->SetVelocity(neV3(12, 0, 6));
    float top = 0.0f, spin = 0.0f;
    for (int i = 0; i < 320; ++i) {
        sim->Advance(kStep, 1, nullptr);
        top = std::max(top, b->GetPos()[1]);
        spin = std::max(spin, b->GetAngularVelocity().Length());
    }
    EXPECT_LT(top, 0.51f);
    EXPECT_LT(spin, 0.5f);   // several rad/s when the seams kick it
    EXPECT_GT(b->GetPos()[0], -4.0f);   // it did slide
}

TEST(TokamakSimulator, AdvanceSplitsIntoEqualSteps)
{
    SimPtr a = MakeSim(), b = MakeSim();
    neRigidBody* ba = MakeBox(a.get(), neV3(1, 1, 1), neV3(0, 5, 0));
    neRigidBody* bb = MakeBox(b.get(), neV3(1, 1, 1), neV3(0, 5, 0));
    // The first argument is the total time: 0.01 split four ways is 0.0025 a step. Equality is
    // exact because both simulators should do the same arithmetic.
    a->Advance(0.01f, 4, nullptr);
    for (int i = 0; i < 4; ++i) b->Advance(0.0025f, 1, nullptr);
    EXPECT_EQ(ba->GetPos()[1], bb->GetPos()[1]);
    EXPECT_EQ(ba->GetVelocity()[1], bb->GetVelocity()[1]);
}

TEST(TokamakSimulator, FreedBodiesLeaveNoTraces)
{
    SimPtr sim = MakeSim();
    SetFlatTerrain(sim.get());
    sim->SetCollisionCallback(Record);
    neRigidBody* box = MakeBox(sim.get(), neV3(2, 1, 2), neV3(0, 0.5f, 0));
    box->SetCollisionID(16);
    // Spans x from 0.9 to 1.9 and so overlaps the box, which ends at x = 1: the pair is in contact
    // from the first step.
    neAnimatedBody* post = MakeFixedBox(sim.get(), neV3(1, 3, 1), neV3(1.4f, 1.5f, 0));
    post->SetCollisionID(1);
    sim->GetCollisionTable()->Set(16, 1, NE_RESPONSE_IMPULSE_CALLBACK);
    neRigidBody* probe = sim->CreateRigidBody();
    probe->SetPos(neV3(0, 2.0f, 0));
    neSensor* s = probe->AddSensor();
    // Reaches from y 2 to -0.5: the box top at 1 is hit first, and the ground only once the box is
    // gone.
    s->SetLineSensor(neV3(0, 0, 0), neV3(0, -2.5f, 0));
    ConstantForce hold;
    // Holds the probe at y 2 against gravity, which the depth checked below relies on.
    hold.force.Set(0, 10, 0);
    hold.expectedBody = probe;
    probe->AddController(&hold, 0);
    sim->Advance(kStep, 1, nullptr);
    EXPECT_EQ(s->GetDetectRigidBody(), box);

    sim->FreeRigidBody(box);
    // Checked before another step: freeing the body itself must clear the sensor's record of it.
    EXPECT_EQ(s->GetDetectRigidBody(), nullptr);
    sim->FreeAnimatedBody(post);
    // The freed pair was set to report, so any report now would name a body that no longer exists.
    EXPECT_EQ(ReportsDuring(sim.get(), 5), 0);
    EXPECT_NEAR(s->GetDetectDepth(), 0.5f, 1e-4f);   // through to the terrain
    EXPECT_NEAR(s->GetDetectContactPoint()[1], 0.0f, 1e-4f);

    sim->SetTerrainMesh(nullptr);
    sim->Advance(kStep, 1, nullptr);
    EXPECT_EQ(s->GetDetectDepth(), 0.0f);
}
