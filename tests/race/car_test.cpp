// The car: speed and steering integration, the computer driver's steering
// sign and brake rules, placements and resets, the heading read back from the
// body, race positions with the catch-up term and neighbour sensing.
#include <gtest/gtest.h>

#include <cmath>

#include "RaceFixture.h"

namespace {

float Flat(float, float) { return 0.0f; }

// A car standing alone in a started race on flat ground, active and
// computer-driven, on a square loop of side 100.
struct OneCar {
    std::unique_ptr<racefix::RaceScene> scene;
    CCar& car = g_Cars[1];
    OneCar() {
        racefix::UseFixtureCars();
        std::vector<Waypoint> loop(4);
        const float corners[4][2] = {{50, -50}, {50, 50}, {-50, 50}, {-50, -50}};
        for (int i = 0; i < 4; ++i) {
            loop[i].x = corners[i][0];
            loop[i].z = corners[i][1];
        }
        scene = std::make_unique<racefix::RaceScene>(racefix::MakeTerrain(300.0f, 31, Flat), loop);
        scene->logic->carType[0] = scene->logic->carType[2] = scene->logic->carType[3] = -1;
        scene->Start(2, 1, 9u);
        car.SyncFromBody(0.0f);
        car.prevPosition[0] = car.position[0];
        car.prevPosition[2] = car.position[2];
        car.active = 1;
        car.started = 1;
    }
};

}  // namespace

TEST(CarStep, SpeedIntegration) {
    OneCar t;
    CCar& c = t.car;
    c.accel = 0.1f;
    c.maxSpeed = 10.0f;
    c.maxReverseSpeed = -3.0f;
    c.rubberBand = 0.0f;
    c.timeScale = 1.0f;
    c.speedLimit = -1.0f;
    c.bonusKind = 0;
    c.aiLevel = 1;
    c.isAI = 0;
    // Coasting: 10 x accel per second down to 0, 15 x accel up to 0.
    auto step = [&](float dt, float k, int throttle, uint8_t active) {
        c.active = active;
        c.isAI = 0;  // the player's driver is a no-op here, so the throttle stays
        c.throttle = throttle;
        c.Update(dt, k);
    };
    c.speed = 2.0f;
    step(1.0f, 1.0f, 0, 1);
    EXPECT_NEAR(c.speed, 1.0f, 1e-5);
    step(1.0f, 1.0f, 0, 1);
    EXPECT_FLOAT_EQ(c.speed, 0.0f);
    c.speed = -2.0f;
    step(1.0f, 1.0f, 0, 1);
    EXPECT_NEAR(c.speed, -0.5f, 1e-5);
    step(1.0f, 1.0f, 0, 1);
    EXPECT_FLOAT_EQ(c.speed, 0.0f);
    // An inactive car coasts at the braking rate; a negative speed becomes 0.
    c.speed = 3.0f;
    step(0.5f, 1.0f, 0, 0);
    EXPECT_NEAR(c.speed, 3.0f - 0.1f * 1.05f * 0.5f * 25.0f, 1e-4);
    c.speed = -1.0f;
    step(0.01f, 1.0f, 0, 0);
    EXPECT_FLOAT_EQ(c.speed, 0.0f);
    // The player accelerates at A = 1 with C = rubberBand / 4 + 1, up to the
    // top speed; reverses down to the reverse limit.
    c.rubberBand = 1.0f;
    c.speed = 0.0f;
    step(0.1f, 1.0f, 1, 1);
    EXPECT_NEAR(c.speed, 0.1f * 0.1f * 1.25f * 25.0f, 1e-5);
    for (int i = 0; i < 100; ++i) step(0.1f, 1.0f, 1, 1);
    EXPECT_FLOAT_EQ(c.speed, 10.0f);
    for (int i = 0; i < 100; ++i) step(0.1f, 1.0f, -1, 1);
    EXPECT_FLOAT_EQ(c.speed, -3.0f);
}

TEST(CarStep, ComputerCapsAndAccelerationLimit) {
    OneCar t;
    CCar& c = t.car;
    c.accel = 0.1f;
    c.maxSpeed = 10.0f;
    c.aiLevel = 2;        // A 1.95, B 1.5
    c.rubberBand = 3.0f;  // C 1.75: C x A = 3.41
    c.timeScale = 1.0f;
    c.speedLimit = -1.0f;
    c.speed = 0.0f;
    c.bonusKind = BonusAcceleration;  // A x 1.25: C x A = 4.27, below the 4.5 bound
    c.bonusTime = 10.0f;
    c.steerInput = 0;
    // Drive straight at the loop's next corner so the driver keeps throttle 1.
    c.Update(0.02f, 1.0f);
    ASSERT_EQ(c.throttle, 1);
    EXPECT_NEAR(c.speed, 0.02f * 0.1f * 1.75f * 1.95f * 1.25f * 25.0f, 1e-5);
    c.speed = 0.0f;
    c.rubberBand = 5.0f;  // C 2.25: C x A = 5.48, held at 4.5
    c.bonusTime = 10.0f;
    c.Update(0.02f, 1.0f);
    EXPECT_NEAR(c.speed, 0.02f * 0.1f * 4.5f * 25.0f, 1e-5);
    c.aiLevel = 2;
    c.bonusKind = 0;
    c.rubberBand = 3.0f;
    c.speed = 100.0f;
    c.Update(0.02f, 1.0f);
    // (B + max + rubberBand) = 14.5, but at most 1.4 x max = 14.
    ASSERT_EQ(c.throttle, 1);
    EXPECT_FLOAT_EQ(c.speed, 14.0f);
    // Under Slow Motion at time scale 0.45 the cap is scaled twice.
    c.speedLimit = -1.0f;
    c.timeScale = 0.45f;
    c.rubberBand = 0.0f;
    c.speed = 0.0f;
    for (int i = 0; i < 150; ++i) {
        c.Update(0.02f, 0.25f);
        if (c.throttle != 1) break;
    }
    EXPECT_LE(c.speed, 0.45f * 0.45f * (1.5f + 10.0f) + 1e-4);
}

TEST(CarStep, SteeringReturnsWithoutOvershoot) {
    OneCar t;
    CCar& c = t.car;
    c.active = 0;  // no driver: the inputs stay as set
    c.maxSteer = 0.5f;
    c.steerRate = 0.003f;
    c.steerAngle = 0.3f;
    c.Update(0.01f, 1.0f);  // input 0: back by 12.5 x 0.01
    EXPECT_NEAR(c.steerAngle, 0.175f, 1e-5);
    c.Update(0.1f, 1.0f);
    EXPECT_FLOAT_EQ(c.steerAngle, 0.0f);
    c.steerAngle = -0.05f;
    c.Update(0.1f, 1.0f);
    EXPECT_FLOAT_EQ(c.steerAngle, 0.0f);
}

TEST(ComputerDriver, SteerSignAndBrakeRules) {
    OneCar t;
    CCar& c = t.car;
    // The car stands on the line of its segment, waypoint 0 (50, -50) to its
    // target 1 (50, 50), far from both; it aims at waypoint 2 (-50, 50), at
    // about 153.4 degrees from where it stands.
    const float aim = std::atan2(50.0f, -100.0f) * 57.2957795f;
    struct Case {
        float diff, speed, limit;  // diff: aim minus the car's heading
        int ahead, right;
        int steer, throttle;
    } cases[] = {
        {90, 1, -1, 0, 0, -1, 1},     // aim at a larger heading: negative steering
        {-90, 1, -1, 0, 0, 1, 1},     // at a smaller one: positive
        {3, 1, -1, 0, 0, 0, 1},       // inside the dead band
        {60, 4, -1, 0, 0, -1, -1},    // more than 50 off and fast: brake
        {60, 2.9f, -1, 0, 0, -1, 1},  // ... but not at 3 or less
        {0, 6, 5, 0, 0, 0, -1},       // above the speed limit
        {30, 3, -1, 1, 0, 0, -1},     // a car close ahead: straight on, brake
        {30, 2, -1, 1, 0, 0, 1},      // ... but not at 2.5 or less
        {0, 3, -1, 0, 1, 0, -1},      // a car alongside on the right
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.diff << " " << k.speed << " " << k.ahead << k.right);
        c.targetWaypoint = 1;
        c.reachedWaypoint = 1;
        c.stuck = 0;
        c.ghost = 0;
        c.position[0] = 50;
        c.position[2] = 0;
        c.heading = std::fmod(aim - k.diff + 360.0f, 360.0f);
        c.speed = k.speed;
        c.speedLimit = k.limit;
        c.carAhead = k.ahead;
        c.carRightSide = k.right;
        c.DriveAI();
        EXPECT_EQ(c.steerInput, k.steer);
        EXPECT_EQ(c.throttle, k.throttle);
        EXPECT_EQ(c.targetWaypoint, 1);
        EXPECT_EQ(c.ghost, 0);
    }
}

TEST(ComputerDriver, WaypointsLapsAndResets) {
    OneCar t;
    CCar& c = t.car;
    c.ghost = 0;
    c.lap = 1;
    c.bestLap = -1;
    c.lapTime = 12.5f;
    // At the start line (waypoint 3) the first pass only makes waypoint 0 the target.
    c.targetWaypoint = 3;
    c.reachedWaypoint = 0;
    c.position[0] = -45;
    c.position[2] = -45;
    c.DriveAI();
    EXPECT_EQ(c.targetWaypoint, 0);
    EXPECT_EQ(c.reachedWaypoint, 0);
    // Round the loop in order: the lap completes at the start line.
    const float corners[4][2] = {{50, -50}, {50, 50}, {-50, 50}, {-50, -50}};
    for (int w = 0; w < 4; ++w) {
        c.position[0] = corners[w][0] * 0.9f;
        c.position[2] = corners[w][1] * 0.9f;
        c.DriveAI();
    }
    EXPECT_EQ(c.lap, 2);
    EXPECT_EQ(c.reachedWaypoint, 0);
    EXPECT_EQ(c.targetWaypoint, 0);
    EXPECT_FLOAT_EQ(c.bestLap, 12.5f);
    EXPECT_FLOAT_EQ(c.lapTime, 0.0f);
    EXPECT_EQ(c.ghost, 0);
    // More than 25 off the line beyond the segment's ends: back at once on
    // the last waypoint passed.
    c.targetWaypoint = 1;
    c.reachedWaypoint = 1;
    c.position[0] = 90;
    c.position[2] = 0;
    c.DriveAI();
    EXPECT_EQ(c.ghost, 1);
    EXPECT_EQ(c.targetWaypoint, 1);
    const neV3 p = c.body->GetPos();
    EXPECT_NEAR(p[0], 50.0f, 1e-3);
    EXPECT_NEAR(p[2], -50.0f, 1e-3);
    // A stuck car is put back in the same frame.
    c.ghost = 0;
    c.stuck = 1;
    c.position[0] = 50;
    c.position[2] = 0;
    c.DriveAI();
    EXPECT_EQ(c.ghost, 1);
}

TEST(CarPlacement, ResetsFacingAlongTheSegmentAboveTheGround) {
    racefix::UseFixtureCars();
    std::vector<Waypoint> loop(3);
    loop[0].x = 10;
    loop[0].z = 10;
    loop[0].y = 0;
    loop[1].x = 10;  // same place as waypoint 0
    loop[1].z = 10;
    loop[2].x = -20;
    loop[2].z = 10;
    racefix::RaceScene scene(racefix::MakeTerrain(200.0f, 21, [](float x, float) { return 0.1f * x + 5.0f; }), loop);
    scene.Start(2, 2, 1u);
    CCar& c = g_Cars[2];
    // Segment 0 -> 1 has no length: heading 0, the foot is the point itself.
    c.targetWaypoint = 1;
    c.position[0] = 30;
    c.position[2] = -7;
    c.ProjectOnSegment();
    EXPECT_FLOAT_EQ(c.segmentPoint[0], 10.0f);
    EXPECT_FLOAT_EQ(c.segmentPoint[2], 10.0f);
    c.body->SetAngularVelocity(neV3(0, 2, 0));
    c.PlaceOnRoad();
    EXPECT_NEAR(c.body->GetRotationM3()[0][0], 1.0f, 1e-5);
    EXPECT_EQ(c.ghost, 1);
    EXPECT_FLOAT_EQ(c.speed, 0.0f);
    EXPECT_FLOAT_EQ(c.body->GetAngularVelocity()[1], 2.0f);  // still spinning
    // UseTr 0 takes the target's y + 3.5, never below the ground + 1.75.
    scene.logic->path.points[2].UseTr = 0;
    scene.logic->path.points[2].y = -40.0f;
    c.targetWaypoint = 2;
    c.PlaceOnRoad();
    float ground = 0;
    scene.terra->GetHeightAt(10, &ground, 10);
    EXPECT_NEAR(c.body->GetPos()[1], ground + 1.75f, 1e-4);
    EXPECT_NEAR(SegmentHeading(-30, 0), 180.0f, 1e-4);
    EXPECT_NEAR(c.body->GetRotationM3()[0][0], -1.0f, 1e-5);
    scene.logic->path.points[2].UseTr = 1;
    c.PlaceOnRoad();
    EXPECT_NEAR(c.body->GetPos()[1], scene.logic->path.points[1].y + 3.0f, 1e-4);
    // Reset takes the first speed limit from waypoint 1 (-1 here).
    c.Reset();
    EXPECT_EQ(c.targetWaypoint, 2);
    EXPECT_FLOAT_EQ(c.speedLimit, -1.0f);
    EXPECT_EQ(c.lap, 1);
    EXPECT_FLOAT_EQ(c.bestLap, -1.0f);
}

TEST(CarPlacement, HeadingFromTheBodyInEveryQuadrantAndOnSlopes) {
    racefix::UseFixtureCars();
    racefix::RaceScene scene(racefix::MakeTerrain(200.0f, 21, Flat), racefix::EllipseLoop(6, 50, 50));
    scene.Start(2, 2, 1u);
    CCar& c = g_Cars[1];
    for (float h : {0.0f, 30.0f, 90.0f, 135.0f, 180.0f, 225.0f, 270.0f, 300.0f, 359.0f}) {
        for (float pitch : {0.0f, 1.2f}) {  // level, and nose up steeply
            SCOPED_TRACE(testing::Message() << h << " " << pitch);
            neM3 yaw, up;
            yaw.SetRotationY(-h * 3.14159265f / 180.0f);
            up.SetRotationZ(pitch);
            c.body->SetRotation(yaw * up);
            c.body->SetPos(neV3(0, 10, 0));
            c.SyncFromBody(0.0f);
            EXPECT_NEAR(std::fmod(c.heading + 0.5f, 360.0f) - 0.5f, h > 359.5f ? h - 360.0f : h, 0.01f);
            EXPECT_GE(c.heading, 0.0f);
            EXPECT_LT(c.heading, 360.0f);
        }
    }
}

TEST(RacePositions, OrderAndCatchUp) {
    racefix::UseFixtureCars();
    TNode_GameLogic n;
    n.laps = 3;
    n.path.count = 40;
    for (int i = 0; i < 4; ++i) {
        g_RaceOrder[i] = i;
        g_Cars[i].lap = 2;
        g_Cars[i].reachedWaypoint = 10;
        g_Cars[i].segmentProgress = 0;
    }
    // All equal: the earlier order stays.
    n.UpdatePositions();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_Cars[i].racePosition, i + 1);
    // Greater progress on the same waypoint is ahead.
    g_Cars[2].segmentProgress = 5;
    n.UpdatePositions();
    EXPECT_EQ(g_RaceOrder[0], 2);
    EXPECT_EQ(g_Cars[2].racePosition, 1);
    // One lap and three waypoints behind the player on 40: gap 43, held at 3;
    // one waypoint ahead: -1/12.
    g_Cars[1].lap = 1;
    g_Cars[1].reachedWaypoint = 7;
    g_Cars[3].reachedWaypoint = 11;
    n.UpdatePositions();
    EXPECT_FLOAT_EQ(g_Cars[1].rubberBand, 3.0f);
    EXPECT_FLOAT_EQ(g_Cars[3].rubberBand, -1.0f / 12.0f);
    EXPECT_EQ(g_Cars[1].racePosition, 4);
    // A finished car keeps its place; absent slots get none.
    g_Cars[0].lap = 4;  // finished, was behind 2 and 3
    const int placeOf0 = g_Cars[0].racePosition;
    g_Cars[1].lap = 3;
    g_Cars[1].reachedWaypoint = 39;
    n.UpdatePositions();
    EXPECT_EQ(g_Cars[0].racePosition, placeOf0);
    n.carType[3] = -1;
    g_Cars[3].racePosition = 0;
    n.UpdatePositions();
    EXPECT_EQ(g_Cars[3].racePosition, 0);
    int seen[5] = {};
    for (int i = 0; i < 3; ++i) ++seen[g_Cars[i].racePosition];
    EXPECT_TRUE(seen[1] == 1 && seen[2] == 1 && seen[3] == 1);
}

TEST(RaceTick, NeighbourSensing) {
    TNode_GameLogic n;
    for (CCar& c : g_Cars) {
        c.position[0] = c.position[2] = 1000;  // far away
        c.heading = 0;
    }
    g_Cars[1].position[0] = 0;
    g_Cars[1].position[2] = 0;
    struct Case {
        int other;
        float x, z;
        int ahead, left, right;
    } cases[] = {
        {2, 10, 0, 1, 0, 0},   // straight ahead
        {2, 2, 0, 0, 0, 0},    // too close ahead: not beyond 2
        {2, 0, 5, 0, 1, 0},    // side q = -5: the negative side
        {0, 0, 5, 0, 1, 1},    // the player there sets both
        {2, 0, -5, 0, 0, 1},   // positive side
        {2, -9, -5, 0, 0, 0},  // behind the band
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.other << " " << k.x << " " << k.z);
        for (CCar& c : g_Cars) c.position[0] = c.position[2] = 1000;
        g_Cars[1].position[0] = g_Cars[1].position[2] = 0;
        g_Cars[k.other].position[0] = k.x;
        g_Cars[k.other].position[2] = k.z;
        g_Cars[3].position[0] = -1000;
        n.SenseNeighbours();
        EXPECT_EQ(g_Cars[1].carAhead, k.ahead);
        EXPECT_EQ(g_Cars[1].carLeftSide, k.left);
        EXPECT_EQ(g_Cars[1].carRightSide, k.right);
    }
}
