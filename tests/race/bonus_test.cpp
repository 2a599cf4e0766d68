// Bonus items: renewal draws, the pick-up window and reach, ghost states and
// the time scales of the player's Slow Motion and Slow Down.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "tests/race/PlayFixture.h"

using play::Put;
using play::RaceNode;

namespace {

// A rand() of 32767 gives exactly 1.0, so a draw used to pick an index can land one past the end.
// The expectations below clamp for that reason.
float Draw() { return (float)std::rand() / 32767.0f; }

// Distance of (x, z) from the line through a and b, and where along it the
// foot lies (0 at a, 1 at b).
void OnSegment(const Waypoint& a, const Waypoint& b, float x, float z, float* side, float* along) {
    // The dot product over len squared gives the fraction along the segment, the cross product
    // over len the distance from its line. From (0, 0) to (100, 0), the point (50, 3) gives along
    // 5000 / 10000 = 0.5 and side 300 / 100 = 3. The two waypoints must differ, or len is zero.
    const float dx = b.x - a.x, dz = b.z - a.z, len = std::sqrt(dx * dx + dz * dz);
    *along = ((x - a.x) * dx + (z - a.z) * dz) / (len * len);
    *side = std::fabs((x - a.x) * dz - (z - a.z) * dx) / len;
}

// Predicts the renewal by taking three draws from a seed and then letting RespawnBonus run from
// the same seed. This holds only while RespawnBonus uses its first three draws in this order, so
// an extra rand() call ahead of them breaks the test.
TEST(BonusRenewal, DrawsInOrderAfterAFixedSeed) {
    RaceNode race({{0, 0}, {100, 0}, {100, 60}, {0, 60}});
    for (Waypoint& w : race.node.path.points) {
        // With UseTr at 0 the item's height comes from the waypoint alone, 7 + 2 = 9, so the test
        // needs no terrain.
        w.UseTr = 0;
        w.y = 7.0f;
    }
    int placed = 0, waiting = 0;
    // Seeds far apart: the first draw after a small seed is always small.
    for (unsigned k = 1; k <= 40; ++k) {
        const unsigned seed = k * 104729u;
        SCOPED_TRACE(seed);
        std::srand(seed);
        const float r1 = Draw(), r2 = Draw(), r3 = Draw();
        // Seeding again rewinds the generator, which the three draws above have moved on.
        std::srand(seed);
        race.node.RespawnBonus(1);
        const BonusItem& b = race.node.bonuses[1];
        // The first draw decides between waiting and placing, and the second then has two
        // meanings. Here it sets the wait, from 20 to 120: r2 = 0.5 gives 70.
        if (r1 > 0.45f) {
            ++waiting;
            EXPECT_EQ(b.kind, 0);
            EXPECT_FLOAT_EQ(b.timer, 20.0f + 100.0f * r2);
            continue;
        }
        ++placed;
        // For a placed item the second draw picks the kind, 1 to 4: r2 = 0.6 gives 1 + 2 = 3, and
        // r2 = 1 would give 5 without the clamp.
        EXPECT_EQ(b.kind, std::min(1 + (int)(4.0f * r2), 4));
        EXPECT_EQ(b.timer, 95.0f);
        // The third draw picks the waypoint at the end of the segment. Its predecessor is found
        // modulo 4, so i = 0 gives points 3 to 0, the segment that closes the loop.
        const int i = std::min((int)(4.0f * r3), 3);
        const Waypoint& to = race.node.path.points[(size_t)i];
        const Waypoint& from = race.node.path.points[(size_t)((i + 3) % 4)];
        float side = 0, along = 0;
        OnSegment(from, to, b.x, b.z, &side, &along);
        // The exact spot is not predicted, only its limits: at most 5 to either side of the
        // segment and between its two ends.
        EXPECT_LE(side, 5.0f + 1e-3f);
        EXPECT_GE(along, -1e-4f);
        EXPECT_LE(along, 1.0f + 1e-4f);
        EXPECT_FLOAT_EQ(b.y, 9.0f) << "2 above the waypoint when it does not follow the terrain";
    }
    // Both outcomes must have occurred, otherwise one branch of the loop would have gone
    // unchecked.
    EXPECT_GT(placed, 0);
    EXPECT_GT(waiting, 0);
}

TEST(BonusRenewal, ShortLoopsStayInsideTheLoop) {
    // With a single waypoint the segment has no length and OnSegment would divide by zero, so the
    // offset is checked on each axis instead.
    RaceNode one({{30, 40}});
    one.node.path.points[0].UseTr = 0;
    for (unsigned k = 1; k <= 30; ++k) {
        std::srand(k * 104729u);
        one.node.RespawnBonus(0);
        const BonusItem& b = one.node.bonuses[0];
        if (b.kind == 0) continue;
        EXPECT_NEAR(b.x, 30.0f, 5.0f + 1e-3f);
        EXPECT_NEAR(b.z, 40.0f, 5.0f + 1e-3f);
    }
    RaceNode none({});
    for (unsigned seed = 1; seed <= 10; ++seed) {
        std::srand(seed);
        none.node.RespawnBonus(2);
        EXPECT_EQ(none.node.bonuses[2].kind, 0) << "no loop: the slot waits";
        EXPECT_GE(none.node.bonuses[2].timer, 20.0f);
    }
}

// Cars 0 and 1 race, slots 2 and 3 are absent. Both cars are parked around (500, 500), far from
// the items near the origin, so a test moves in only the car it is about.
class PickUp : public ::testing::Test {
protected:
    void SetUp() override {
        race = std::make_unique<RaceNode>(std::initializer_list<play::Point>{{0, 0}, {100, 0}});
        race->node.laps = 3;
        race->node.carType[2] = race->node.carType[3] = -1;
        for (int i = 0; i < 2; ++i) {
            g_Cars[i].lap = 1;
            Put(g_Cars[i], 500.0f + 100.0f * i, 500.0f);
        }
    }
    // Fills a slot directly, without the random renewal. The reference points into the node, so
    // the caller sees what PickUpBonuses does to the slot.
    BonusItem& Item(int k, int kind, float timer, float x, float z) {
        BonusItem& b = race->node.bonuses[k];
        b.kind = kind;
        b.timer = timer;
        b.x = x;
        b.y = 0.0f;
        b.z = z;
        return b;
    }
    std::unique_ptr<RaceNode> race;
};

TEST_F(PickUp, TakeableOnlyInsideTheWindowAndWithinReach) {
    struct Case {
        float timer, distance;
        bool taken;
    };
    // Both limits of the timer window, 3 and 92, are outside it, and so is a distance of 4.5.
    // These values and 10 + 4.5 are exact in float, so the cases really test the limits.
    const Case cases[] = {
        {50, 0, true}, {3.0f, 0, false}, {3.01f, 0, true}, {91.99f, 0, true}, {92.0f, 0, false},
        {50, 4.49f, true}, {50, 4.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "timer " << c.timer << " distance " << c.distance);
        CCar& car = g_Cars[0];
        // A car that took the item in the previous case would still hold it, and a held bonus
        // blocks the next pick-up.
        car.bonusKind = 0;
        Put(car, 10, 10);
        race->node.messageTimer = 0;
        race->node.bonusFlash = 0;
        BonusItem& b = Item(0, BonusSlowMotion, c.timer, 10 + c.distance, 10);
        race->node.PickUpBonuses();
        EXPECT_EQ(car.bonusKind, c.taken ? BonusSlowMotion : 0);
        EXPECT_EQ(b.kind, c.taken ? 0 : BonusSlowMotion);
        EXPECT_EQ(b.timer, c.timer) << "the timer runs on";
        if (c.taken) {
            EXPECT_EQ(car.bonusTime, 7.5f);
            EXPECT_EQ(race->node.messageTimer, 1000.0f);
            EXPECT_EQ(race->node.bonusFlash, 1.5f);
        }
    }
}

TEST_F(PickUp, FinishedCarsAndHeldBonusesTakeNothing) {
    CCar& car = g_Cars[0];
    Put(car, 10, 10);
    Item(0, BonusGhostCar, 50, 10, 10);
    // Lap 4 of 3 means the car has finished. The item stays in its slot and serves the second
    // half, where lap 3 is still racing and only the held bonus prevents the pick-up.
    car.lap = 4;
    race->node.PickUpBonuses();
    EXPECT_EQ(car.bonusKind, 0);
    car.lap = 3;
    car.bonusKind = BonusSlowDown;
    race->node.PickUpBonuses();
    EXPECT_EQ(car.bonusKind, BonusSlowDown);
    EXPECT_EQ(race->node.bonuses[0].kind, BonusGhostCar);
}

TEST_F(PickUp, OneItemPerCarAndFrame) {
    CCar& car = g_Cars[0];
    Put(car, 10, 10);
    // Both items are 1 away, so distance cannot decide: the lower slot is taken and the other
    // stays.
    Item(0, BonusGhostCar, 50, 11, 10);
    Item(1, BonusAcceleration, 50, 9, 10);
    race->node.PickUpBonuses();
    EXPECT_EQ(car.bonusKind, BonusGhostCar);
    EXPECT_EQ(race->node.bonuses[1].kind, BonusAcceleration);
}

TEST_F(PickUp, AComputerCarTurnsSlowMotionIntoAcceleration) {
    CCar& ai = g_Cars[1];
    Put(ai, 40, 10);
    Item(2, BonusSlowMotion, 50, 40, 12);
    race->node.PickUpBonuses();
    EXPECT_EQ(ai.bonusKind, BonusAcceleration);
    EXPECT_EQ(race->node.messageTimer, 0.0f) << "the message is the player's";
    EXPECT_EQ(race->node.bonusFlash, 0.0f) << "the flash is the viewed car's";
}

TEST(GhostState, LastsUntilTheCarIsClearOfTheOthers) {
    RaceNode race({{0, 0}, {100, 0}});
    // Slot 3 is made absent so that its car can later stand right beside car 0 without counting.
    race.node.carType[3] = -1;
    CCar& a = g_Cars[0];
    CCar& b = g_Cars[1];
    a.bonusKind = BonusGhostCar;
    race.node.UpdateGhostStates();
    EXPECT_EQ(a.ghost, 1);
    EXPECT_EQ(a.ghostTimer, 1.0f);

    a.bonusKind = 0;
    // The ghost flag is still set from the call above. The timer is written by hand because
    // UpdateGhostStates takes no time step.
    a.ghostTimer = 1.12f;
    Put(a, 0, 0);
    Put(b, 5.9f, 0);
    Put(g_Cars[2], 300, 0);
    Put(g_Cars[3], 1, 0);  // absent: never near
    race.node.UpdateGhostStates();
    EXPECT_EQ(a.ghost, 1) << "another car within 6";
    // A distance of exactly 6 already counts as clear. Car 3, at distance 1, would still block
    // this if absent cars were counted.
    Put(b, 6.0f, 0);
    race.node.UpdateGhostStates();
    EXPECT_EQ(a.ghost, 0);

    // The cars stay where they are, all clear, so only the timer can keep the ghost on.
    a.ghost = 1;
    a.ghostTimer = 1.11f;
    race.node.UpdateGhostStates();
    EXPECT_EQ(a.ghost, 1) << "not before 1.12 s";
}

TEST(TimeScale, SlowMotionEasesEveryCarDownAndSlowsTheComputerAtOnce) {
    RaceNode race({{0, 0}, {100, 0}});
    for (CCar& c : g_Cars) c.timeScale = 1.0f;
    // The effect is a global that outlives a race, so it must start from a known value here.
    g_SlowEffect = 0;
    g_Cars[0].bonusKind = BonusSlowMotion;
    // Each call eases the scale of the car it names and returns a separate factor, 0.25 for a
    // computer car at once. The scale falls by 0.75 per second: 100 ms takes it from 1 to 0.925.
    EXPECT_EQ(race.node.UpdateTimeScale(1, 100.0f), 0.25f);
    EXPECT_EQ(race.node.UpdateTimeScale(0, 100.0f), 1.0f);
    EXPECT_EQ(g_SlowEffect, 4);
    EXPECT_NEAR(g_Cars[1].timeScale, 0.925f, 1e-5f);
    EXPECT_NEAR(g_Cars[0].timeScale, 0.925f, 1e-5f);
    // 0.925 - 0.75 * 0.6334 is just under 0.45, so this step reaches the floor and the next one
    // must not pass it.
    race.node.UpdateTimeScale(1, 633.4f);
    EXPECT_EQ(g_Cars[1].timeScale, 0.45f) << "0.45 after 733 ms";
    race.node.UpdateTimeScale(1, 100.0f);
    EXPECT_EQ(g_Cars[1].timeScale, 0.45f);

    g_Cars[0].bonusKind = 0;
    // Recovery is slower, 0.5 per second: 0.45 becomes 0.95 after 1000 ms, and the last 0.05 takes
    // another 100 ms.
    EXPECT_EQ(race.node.UpdateTimeScale(1, 1000.0f), 1.0f);
    EXPECT_NEAR(g_Cars[1].timeScale, 0.95f, 1e-5f);
    race.node.UpdateTimeScale(1, 100.0f);
    EXPECT_EQ(g_Cars[1].timeScale, 1.0f) << "back to 1 after 1100 ms";
    EXPECT_EQ(g_SlowEffect, 4) << "nothing resets it";
}

TEST(TimeScale, SlowDownSlowsOnlyThePlayer) {
    RaceNode race({{0, 0}, {100, 0}});
    g_Cars[0].timeScale = 1.0f;
    // Starting below 1 makes the recovery visible: 0.6 + 0.5 * 0.2 = 0.7, while the player loses
    // the same 0.1.
    g_Cars[2].timeScale = 0.6f;
    g_Cars[0].bonusKind = BonusSlowDown;
    EXPECT_EQ(race.node.UpdateTimeScale(0, 200.0f), 1.0f);
    EXPECT_EQ(race.node.UpdateTimeScale(2, 200.0f), 1.0f);
    EXPECT_NEAR(g_Cars[0].timeScale, 0.9f, 1e-5f);
    EXPECT_NEAR(g_Cars[2].timeScale, 0.7f, 1e-5f) << "the computer cars recover";
    EXPECT_EQ(g_SlowEffect, 2);
    // The holder is now a computer car; the same bonus held by the player would return 0.25 here.
    g_Cars[2].bonusKind = BonusSlowMotion;
    g_Cars[0].bonusKind = 0;
    EXPECT_EQ(race.node.UpdateTimeScale(3, 100.0f), 1.0f) << "a computer car's Slow Motion changes no scale";
}

}  // namespace
