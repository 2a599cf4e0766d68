// Dust emission over the painted cells and the slow-motion trail images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "race/RaceDrawValues.h"
#include "race/TNode_GameLogic.h"
#include "tests/terrain/terra_fixture.h"

TEST(Dust, APaintedPointMakesItsFourCellsDusty) {
    std::vector<DustCell> cells = {{5, 7}};
    for (int x = 2; x <= 7; ++x) {
        for (int z = 4; z <= 9; ++z) {
            bool dusty = (x == 4 || x == 5) && (z == 6 || z == 7);
            EXPECT_EQ(IsOnDustCell(cells, x, z), dusty) << x << "," << z;
        }
    }
    EXPECT_FALSE(IsOnDustCell({}, 0, 0));
}

namespace {

// A race node on a flat 10 x 10 terrain of 10-unit cells (100 x 100 centred),
// one car in slot 0 over the painted point (5, 5).
class DustRun : public ::testing::Test {
protected:
    void SetUp() override {
        terra = FlatTerra(11, 11, 100, 100);
        for (int i = 0; i < 5; ++i) gl.links.push_back(new NodeRef);
        gl.links[TNode_GameLogic::LinkTerra]->node = &terra->node;
        gl.carType[1] = gl.carType[2] = gl.carType[3] = -1;
        gl.dustCells = {{5, 5}};
        gl.dustMode = 1;
        gl.dustTimer = 0;
        saved = g_Cars[0];
        g_Cars[0].position[0] = 1;  // cell (5, 4): touches the point
        g_Cars[0].position[2] = 1;
        g_Cars[0].speed = 5;
        std::memset(g_DustParticles.particles, 0, sizeof g_DustParticles.particles);
    }
    void TearDown() override {
        g_Cars[0] = saved;
        std::memset(g_DustParticles.particles, 0, sizeof g_DustParticles.particles);
    }
    std::unique_ptr<TestTerra> terra;
    TNode_GameLogic gl;
    CCar saved;
};

}  // namespace

TEST_F(DustRun, EmitsOnePuffPerCarPerStepAndMovesThePool) {
    gl.UpdateDust(10);
    ASSERT_EQ(g_DustParticles.AliveCount(), 1);
    EXPECT_FLOAT_EQ(gl.dustTimer, 0.55f);
    const Particle* p = nullptr;
    for (const Particle& q : g_DustParticles.particles)
        if (q.alive) p = &q;
    ASSERT_NE(p, nullptr);
    EXPECT_GE(p->lifetime, 8.0f);
    EXPECT_LE(p->lifetime, 14.0f);
    EXPECT_FLOAT_EQ(p->direction[1], 1.0f);
    EXPECT_FLOAT_EQ(p->fade, -1.0f);
    EXPECT_FLOAT_EQ(p->peakAlpha, 255.0f);
    EXPECT_GT(p->position[1], 0.0f);  // moved on in the same call

    gl.UpdateDust(50);  // 0.5 units: no step yet
    EXPECT_EQ(g_DustParticles.AliveCount(), 1);
    gl.UpdateDust(10);  // the timer runs below 0: the next step
    EXPECT_EQ(g_DustParticles.AliveCount(), 2);

    gl.dustMode = 2;
    gl.dustTimer = -1;
    gl.UpdateDust(0);
    EXPECT_FLOAT_EQ(gl.dustTimer, 0.45f);
}

TEST_F(DustRun, SpeedOffCellsAndModeZeroRaiseNone) {
    struct Case {
        const char* what;
        float speed, x, z;
        int mode, alive;
    } cases[] = {
        {"at 2.5", 2.5f, 1, 1, 1, 0},
        {"at 2.51", 2.51f, 1, 1, 1, 1},
        {"backwards", -6, 1, 1, 1, 0},
        {"away from the point", 6, -30, 30, 1, 0},
        {"beyond the edge, clamped to a far cell", 6, 500, -500, 1, 0},
        {"dust off", 6, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        std::memset(g_DustParticles.particles, 0, sizeof g_DustParticles.particles);
        gl.dustMode = c.mode;
        gl.dustTimer = 0;
        g_Cars[0].speed = c.speed;
        g_Cars[0].position[0] = c.x;
        g_Cars[0].position[2] = c.z;
        gl.UpdateDust(10);
        EXPECT_EQ(g_DustParticles.AliveCount(), c.alive) << c.what;
        if (c.mode == 0) {
            EXPECT_FLOAT_EQ(gl.dustTimer, 0.0f) << "the timer stands";
        }
    }
    // A painted point on the edge catches a car beyond it.
    std::memset(g_DustParticles.particles, 0, sizeof g_DustParticles.particles);
    gl.dustMode = 1;
    gl.dustTimer = 0;
    gl.dustCells = {{10, 10}};
    g_Cars[0].position[0] = 500;
    g_Cars[0].position[2] = -500;
    gl.UpdateDust(10);
    EXPECT_EQ(g_DustParticles.AliveCount(), 1);
}

TEST(Trails, ImagesByStrength) {
    CCar car;
    car.maxSpeed = 10;
    car.maxReverseSpeed = -4;
    car.heading = 0;
    car.steerAngle = 0;
    struct Case {
        float speed, scale, strength;
    } cases[] = {
        {10, 0.45f, 1}, {5, 0.45f, 0.5f}, {-2, 0.45f, 0.5f}, {10, 1.0f, 0}, {10, 0.725f, 0.5f}, {0, 0.45f, 0},
    };
    for (const Case& c : cases) {
        car.speed = c.speed;
        EXPECT_NEAR(TrailStrength(car, c.scale), c.strength, 1e-5) << c.speed << " " << c.scale;
    }
    car.maxSpeed = 0;  // a car the lists would refuse: no trail, no NaN
    car.speed = 3;
    EXPECT_FLOAT_EQ(TrailStrength(car, 0.45f), 0.0f);

    car.maxSpeed = 10;
    car.speed = 10;
    for (int i = 0; i < 4; ++i) {
        TrailImage t = TrailImageOf(car, 1.0f, i);
        EXPECT_EQ(t.alpha, (DWORD)((4 - i) * 20 + 20)) << i;  // 20 + 80 f nearest, 20 + 20 f farthest
        EXPECT_NEAR(t.dx, -(i + 1) * 0.35f, 1e-5) << i;     // behind the car along +x
        EXPECT_NEAR(t.dz, 0, 1e-5) << i;
    }
    // A standing car: every image on the car, each with alpha 20.
    car.speed = 0;
    for (int i = 0; i < 4; ++i) {
        TrailImage t = TrailImageOf(car, 0.0f, i);
        EXPECT_EQ(t.alpha, 20u);
        EXPECT_FLOAT_EQ(t.dx, 0);
        EXPECT_FLOAT_EQ(t.dz, 0);
    }
    // Reversing at heading 90 with the wheels turned: in front, bent by the steering.
    car.speed = -4;
    car.heading = 90;
    car.steerAngle = 0.5f;
    TrailImage t = TrailImageOf(car, 1.0f, 1);
    const float a = (90 + 10 * 1 * 0.5f) * 0.017453292f;
    EXPECT_NEAR(t.dx, std::cos(a) * 2 * 0.35f, 1e-5);
    EXPECT_NEAR(t.dz, std::sin(a) * 2 * 0.35f, 1e-5);
    // The alpha keeps its low 8 bits.
    EXPECT_EQ(TrailImageOf(car, 3.0f, 0).alpha, (DWORD)(260 & 255));
}
