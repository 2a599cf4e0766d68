// A whole race without drawing: the player's car on the keys of the
// autopilot against three computer cars, from the countdown to the finish.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/Input.h"
#include "tests/race/Autopilot.h"
#include "tests/race/TestTrack.h"

namespace {

int g_windowTag;

TEST(RaceRun, TheAutopilotFinishesItsLapsWithABestLapAndABonus) {
    DInputTest_Reset();
    CInput input;
    ASSERT_TRUE(input.Init(reinterpret_cast<HWND>(&g_windowTag), false));
    std::srand(2024);
    race_test::TestTrack track(2);
    ASSERT_NE(track.race, nullptr);
    ASSERT_EQ(track.race->path.count, 16);
    race_test::Autopilot pilot;
    const CCar& player = g_Cars[0];
    bool tookBonus = false;
    int maxWrongWay = 0;
    bool wasReset = false;
    int frames = 0;
    const float dt = 1000.0f / 60.0f;
    // At most ten minutes of race time.
    for (; frames < 60 * 600 && track.race->finishTimer < 5000.0f; ++frames) {
        pilot.Drive(player, *track.race);
        input.PollKeyboard();
        g_Scene.OnKeyboard(input.keys, input.events, (int)input.eventCount);
        g_Scene.Update(dt);
        track.race->UpdateCamera(0.0f);
        tookBonus = tookBonus || player.bonusKind != 0;
        maxWrongWay = std::max(maxWrongWay, player.wrongWay);
        wasReset = wasReset || player.resetRequested;
    }
    pilot.ReleaseAll();
    input.Release();
    EXPECT_EQ(track.race->finishTimer, 5000.0f) << "after " << frames << " frames, lap " << player.lap
                                                 << ", waypoint " << player.reachedWaypoint;
    EXPECT_EQ(player.lap, 3);
    EXPECT_GT(player.bestLap, 0.0f);
    EXPECT_EQ(track.race->GetPlayerBestLap(), player.bestLap);
    EXPECT_TRUE(tookBonus);
    EXPECT_LT(maxWrongWay, 2) << "the autopilot never drove the wrong way";
    EXPECT_FALSE(wasReset) << "nor left the track";
    const int place = track.race->GetPlayerPosition();
    EXPECT_GE(place, 1);
    EXPECT_LE(place, 4);
    for (int i = 1; i < 4; ++i) EXPECT_GE(g_Cars[i].lap, 1) << "computer car " << i;
}

}  // namespace
