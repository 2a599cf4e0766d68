// A whole race without drawing: the player's car on the keys of the
// autopilot against three computer cars, from the countdown to the finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/Input.h"
#include "tests/race/Autopilot.h"
#include "tests/race/TestTrack.h"

namespace {

int g_windowTag;

struct RaceResult {
    int frames = 0;
    bool tookBonus = false;
    bool wasReset = false;
    int maxWrongWay = 0;
};

// Drives the player's car with the autopilot through the input layer, as the
// front end's frame hands keys and time to the scene, until the race node
// reports the end (or ten minutes of race time have passed).
RaceResult DriveRace(TNode_GameLogic& race) {
    RaceResult r;
    DInputTest_Reset();
    CInput input;
    EXPECT_TRUE(input.Init(reinterpret_cast<HWND>(&g_windowTag), false));
    race_test::Autopilot pilot;
    const CCar& player = g_Cars[0];
    const float dt = 1000.0f / 60.0f;
    for (; r.frames < 60 * 600 && race.finishTimer < 5000.0f; ++r.frames) {
        pilot.Drive(player, race);
        input.PollKeyboard();
        g_Scene.OnKeyboard(input.keys, input.events, (int)input.eventCount);
        g_Scene.Update(dt);
        race.UpdateCamera(0.0f);
        r.tookBonus = r.tookBonus || player.bonusKind != 0;
        r.maxWrongWay = std::max(r.maxWrongWay, player.wrongWay);
        r.wasReset = r.wasReset || player.resetRequested;
    }
    pilot.ReleaseAll();
    input.Release();
    return r;
}

TEST(RaceRun, TheAutopilotFinishesADemoTrack) {
    std::srand(2024);
    race_test::ContentTrack track("Greenvale.txt", 1, 1);
    if (!track.race) GTEST_SKIP() << "no race scene or car list in the content";
    const RaceResult r = DriveRace(*track.race);
    const CCar& player = g_Cars[0];
    EXPECT_EQ(track.race->finishTimer, 5000.0f) << "after " << r.frames << " frames, lap " << player.lap
                                                 << ", waypoint " << player.reachedWaypoint;
    EXPECT_EQ(player.lap, 2);
    EXPECT_GT(player.bestLap, 0.0f);
}

TEST(RaceRun, TheAutopilotFinishesItsLapsWithABestLapAndABonus) {
    std::srand(2024);
    race_test::TestTrack track(3, 2);
    ASSERT_NE(track.race, nullptr);
    ASSERT_EQ(track.race->path.count, 16);
    const RaceResult r = DriveRace(*track.race);
    const CCar& player = g_Cars[0];
    EXPECT_EQ(track.race->finishTimer, 5000.0f) << "after " << r.frames << " frames, lap " << player.lap
                                                 << ", waypoint " << player.reachedWaypoint;
    EXPECT_EQ(player.lap, 4);
    EXPECT_GT(player.bestLap, 0.0f);
    EXPECT_EQ(track.race->GetPlayerBestLap(), player.bestLap);
    EXPECT_TRUE(r.tookBonus);
    EXPECT_LT(r.maxWrongWay, 2) << "the autopilot never drove the wrong way";
    EXPECT_FALSE(r.wasReset) << "nor left the track";
    const int place = track.race->GetPlayerPosition();
    EXPECT_GE(place, 1);
    EXPECT_LE(place, 4);
    for (int i = 1; i < 4; ++i) EXPECT_GE(g_Cars[i].lap, 2) << "computer car " << i << " drove too";
}

// Slot 0 empty, its car record still holding an earlier race's finish: the
// race neither finishes on that lap nor slows the others by its bonus.
TEST(RaceRun, AnEmptyPlayerSlotIsNotReadAsTheViewedCar) {
    race_test::TestTrack track(2, 2);
    ASSERT_NE(track.race, nullptr);
    g_Scene.Stop();
    track.race->carType[0] = -1;
    g_Scene.Start();
    g_Cars[0].lap = 99;
    g_Cars[0].bonusKind = BonusSlowMotion;
    for (int i = 0; i < 60 * 8; ++i) g_Scene.Update(1000.0f / 60.0f);
    EXPECT_EQ(track.race->finishTimer, 0.0f);
    EXPECT_EQ(g_Cars[1].timeScale, 1.0f);
    g_Cars[0] = CCar();
}

}  // namespace
