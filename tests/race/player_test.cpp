// The player's driving step: laps and the best lap on a small square loop,
// the wrong-way count, the thresholds that start a reset, the reset behind
// the fade, and the speed aid of each level.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/race/PlayFixture.h"

using play::Put;
using play::RaceNode;

namespace {

// W3 is the start line; the grid lies towards W2.
RaceNode* Square() {
    return new RaceNode({{100, 0}, {100, 100}, {0, 100}, {0, 0}});
}

void DriveTo(CCar& car, float x, float z) {
    Put(car, x, z);
    car.DrivePlayer();
}

// One lap in order from the start line, ending on it.
void DriveLap(CCar& car, float lapTime) {
    DriveTo(car, 100, 5);
    DriveTo(car, 95, 100);
    DriveTo(car, 5, 100);
    car.lapTime = lapTime;
    DriveTo(car, 0, 5);
}

}  // namespace

TEST(PlayerDriving, FirstPassOfTheLineOnlyTargetsTheFirstWaypoint) {
    std::unique_ptr<RaceNode> race(Square());
    CCar& car = play::PlayerAtTheGo();
    ASSERT_EQ(car.targetWaypoint, 3);
    car.lapTime = 3.0f;
    DriveTo(car, 0, 10);
    EXPECT_EQ(car.targetWaypoint, 0);
    EXPECT_EQ(car.reachedWaypoint, 0);
    EXPECT_EQ(car.lap, 1);
    EXPECT_EQ(car.bestLap, -1.0f);
    EXPECT_EQ(car.lapTime, 3.0f) << "the run from the grid belongs to the first lap";
}

TEST(PlayerDriving, LapsCompleteInOrderAndKeepTheSmallestTime) {
    std::unique_ptr<RaceNode> race(Square());
    CCar& car = play::PlayerAtTheGo();
    DriveTo(car, 0, 10);

    DriveLap(car, 42.0f);
    EXPECT_EQ(car.lap, 2);
    EXPECT_EQ(car.reachedWaypoint, 0);
    EXPECT_EQ(car.targetWaypoint, 0);
    EXPECT_EQ(car.bestLap, 42.0f) << "the first lap is always the best so far";
    EXPECT_EQ(car.lapTime, 0.0f);

    DriveLap(car, 50.0f);
    EXPECT_EQ(car.lap, 3);
    EXPECT_EQ(car.bestLap, 42.0f);

    DriveLap(car, 40.0f);
    EXPECT_EQ(car.lap, 4);
    EXPECT_EQ(car.bestLap, 40.0f);
}

TEST(PlayerDriving, ALapNeedsEveryWaypointInOrder) {
    std::unique_ptr<RaceNode> race(Square());
    CCar& car = play::PlayerAtTheGo();
    DriveTo(car, 0, 10);
    DriveTo(car, 100, 5);    // W0
    DriveTo(car, 95, 100);   // W1
    // Back to W0 against the loop: two backward steps, then the forward
    // step at W0 again does not count W1 twice.
    DriveTo(car, 100, 10);
    EXPECT_EQ(car.wrongWay, 1);
    DriveTo(car, 100, 10);
    EXPECT_EQ(car.wrongWay, 2);
    EXPECT_EQ(car.targetWaypoint, 0);
    DriveTo(car, 100, 10);
    EXPECT_EQ(car.wrongWay, 0) << "a forward step clears the count";
    EXPECT_EQ(car.targetWaypoint, 1);
    EXPECT_EQ(car.reachedWaypoint, 2);
    DriveTo(car, 95, 100);   // W1 again: passed already
    EXPECT_EQ(car.reachedWaypoint, 2);
    DriveTo(car, 5, 100);    // W2
    EXPECT_EQ(car.reachedWaypoint, 3);
    DriveTo(car, 0, 5);      // the line
    EXPECT_EQ(car.lap, 2);
}

TEST(PlayerDriving, WrongWayCountStopsAtThree) {
    std::unique_ptr<RaceNode> race(new RaceNode({{100, 0}, {200, 0}, {300, 0}, {400, 0}, {500, 0}, {600, 0}}));
    CCar& car = play::PlayerAtTheGo();
    car.targetWaypoint = 5;
    // Standing far behind every segment it is given, within 30 of the line:
    // each frame is a backward step.
    Put(car, -200, 10);
    for (int i = 0; i < 5; ++i) car.DrivePlayer();
    EXPECT_EQ(car.wrongWay, 3);
    EXPECT_EQ(car.targetWaypoint, 0);
    EXPECT_EQ(car.resetRequested, 0) << "a car at rest is never reset";
}

// A diagonal segment W0 -> W1, so a car can lie beside it.
TEST(PlayerDriving, ResetThresholdsBesideAndBeyondTheSegment) {
    struct Case {
        const char* what;
        float side;   // distance from the segment line
        float along;  // 0.5: mid-segment; 1.2: beyond W1
        float speed;
        bool reset;
        int wrongWay;
    };
    const Case cases[] = {
        {"beside, 36 off, fast", 36, 0.5f, 2.0f, true, 0},
        {"beside, 36 off, reversing fast", 36, 0.5f, -2.0f, true, 0},
        {"beside, 34 off, fast", 34, 0.5f, 2.0f, false, 0},
        {"beside, 36 off, at 1.2", 36, 0.5f, 1.2f, false, 0},
        {"beyond, 31 off, fast", 31, 1.2f, 2.0f, true, 0},
        {"beyond, 29 off, fast: a backward step", 29, 1.2f, 2.0f, false, 1},
        {"beyond, 31 off, at rest: a backward step", 31, 1.2f, 0.0f, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<RaceNode> race(new RaceNode({{0, 0}, {100, 100}, {200, 0}, {100, -100}}));
        CCar& car = play::PlayerAtTheGo();
        car.targetWaypoint = 1;
        car.reachedWaypoint = 1;
        const float k = std::sqrt(0.5f);
        Put(car, 100 * c.along + c.side * k, 100 * c.along - c.side * k);
        car.speed = c.speed;
        car.DrivePlayer();
        EXPECT_EQ(car.resetRequested != 0, c.reset);
        EXPECT_EQ(car.wrongWay, c.wrongWay);
    }
}

TEST(PlayerDriving, SegmentProgressRunsFromTheLastWaypointPassed) {
    std::unique_ptr<RaceNode> race(new RaceNode({{0, 0}, {100, 100}, {200, 0}, {100, -100}}));
    CCar& car = play::PlayerAtTheGo();
    car.targetWaypoint = 1;
    car.reachedWaypoint = 1;
    Put(car, 30, 30);
    car.DrivePlayer();
    EXPECT_NEAR(car.segmentProgress, std::sqrt(1800.0f), 1e-3f);
}

TEST(PlayerDriving, ResetWaitsForTheFadeToCoverTheScreen) {
    std::unique_ptr<RaceNode> race(Square());
    race->LinkFade(30.0f);
    CCar& car = play::PlayerAtTheGo();
    car.reachedWaypoint = 2;
    car.targetWaypoint = 3;
    car.resetRequested = 1;
    race->fade.alpha = 254.9f;
    race->fade.fadeIn = 1;
    car.DrivePlayer();
    EXPECT_EQ(car.resetRequested, 1);
    EXPECT_EQ(car.ghost, 0);

    race->fade.alpha = 255.0f;
    car.DrivePlayer();
    EXPECT_EQ(car.resetRequested, 0);
    EXPECT_EQ(race->fade.fadeIn, 0) << "the screen uncovers again";
    EXPECT_EQ(car.targetWaypoint, 2) << "back on the segment ending at the next waypoint in order";
    EXPECT_EQ(car.ghost, 1);
    EXPECT_EQ(car.ghostTimer, 1.2f);
}

// A fade that can never reach 255 (speed 0, or below) would hold the reset
// for good: it counts as no fade, and the reset happens at once.
TEST(PlayerDriving, AFadeThatNeverCompletesDoesNotLockTheReset) {
    for (float speed : {0.0f, -5.0f}) {
        SCOPED_TRACE(speed);
        std::unique_ptr<RaceNode> race(Square());
        race->LinkFade(speed);
        CCar& car = play::PlayerAtTheGo();
        car.resetRequested = 1;
        car.DrivePlayer();
        EXPECT_EQ(car.resetRequested, 0);
        EXPECT_EQ(car.ghost, 1);
    }
    std::unique_ptr<RaceNode> race(Square());
    CCar& car = play::PlayerAtTheGo();
    car.resetRequested = 1;
    car.DrivePlayer();
    EXPECT_EQ(car.resetRequested, 0) << "no fade node: at once";
}

TEST(PlayerDriving, AStartedResetCoversTheScreen) {
    std::unique_ptr<RaceNode> race(new RaceNode({{0, 0}, {100, 100}, {200, 0}, {100, -100}}));
    race->LinkFade(30.0f);
    race->fade.alpha = 100.0f;
    CCar& car = play::PlayerAtTheGo();
    car.targetWaypoint = 1;
    car.reachedWaypoint = 1;
    Put(car, 50 + 40, 50 - 40);
    car.speed = 3.0f;
    car.DrivePlayer();
    ASSERT_EQ(car.resetRequested, 1);
    EXPECT_EQ(race->fade.alpha, 0.0f);
    EXPECT_EQ(race->fade.fadeIn, 1);
}

TEST(PlayerDriving, SpeedAidByLevel) {
    struct Case {
        int level;
        float limitAhead;
        float expectedLimit;
    };
    const Case cases[] = {
        {0, 5.0f, 7.0f}, {1, 5.0f, 9.0f}, {2, 5.0f, -1.0f}, {0, -1.0f, -1.0f}, {1, -1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // The limit comes from the waypoint after the new target: passing
        // the line makes W0 the target and reads W1.
        std::unique_ptr<RaceNode> race(new RaceNode({{100, 0}, {100, 100, c.limitAhead}, {0, 100}, {0, 0}}));
        CCar& car = play::PlayerAtTheGo(c.level);
        car.speed = 10.0f;
        car.throttle = 1;
        DriveTo(car, 0, 10);
        EXPECT_EQ(car.speedLimit, c.expectedLimit);
        EXPECT_EQ(car.throttle, c.expectedLimit == -1.0f ? 1 : -1) << "above the limit the brake is forced";
    }
}

TEST(PlayerDriving, BeforeTheLineTheLimitOfTheResetAppliesOnEveryLevel) {
    std::unique_ptr<RaceNode> race(new RaceNode({{100, 0}, {100, 100, 4.0f}, {0, 100}, {0, 0}}));
    CCar& car = play::PlayerAtTheGo(2);
    ASSERT_NEAR(car.speedLimit, 4.0f, 0.5f);
    car.speed = 6.0f;
    car.throttle = 1;
    // Still short of the line, beside nothing: a backward step that keeps
    // the limit.
    DriveTo(car, -20, 30);
    EXPECT_EQ(car.resetRequested, 0);
    EXPECT_EQ(car.throttle, -1);
}
