// From the selection screens into a race scene and back: the race node gets
// the settings, the finish five seconds old ends the race into the top ten
// and the next screen, the pause menu's buttons, and the races that cannot
// be started.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>

#include "engine/Core.h"
#include "frontend/App.h"
#include "frontend/RaceHandover.h"
#include "frontend/Tournament.h"
#include "engine/TextTokens.h"
#include "race/Car.h"
#include "race/TNode_GameLogic.h"
#include "scene/TScene.h"
#include "tests/frontend/app_fixture.h"
#include "tests/frontend/tour_fixture.h"
#include "tests/race/TestTrack.h"

namespace {

// Adds to the menu screens what a race needs: scene files, registered race kinds, four cars and an
// initialised scene. Each test starts on the track selection with no race running.
class Handover : public tourtest::Screens {
protected:
    void SetUp() override {
        tourtest::Screens::SetUp();
        // Comes after the base SetUp and before any file is written, since the scene paths are
        // relative.
        folder_ = std::make_unique<apptest::AppFolder>(apptest::AppFolder::Empty);
        apptest::fs::create_directories("Data/Scenes");
        // A generated track: a flat ground, a round waypoint loop, the race node.
        std::ofstream("Data/Scenes/Alpha_fwd.scn") << race_test::TrackScene(100.0f);
        // A readable scene with empty sections, hence no race node. No file is written for the
        // third track, which gives the refusal test its second kind of failure.
        std::ofstream("Data/Scenes/Beta_fwd.scn") << "3\nSceneObjects\nBegin\nEnd\nSceneControllers\nBegin\nEnd\n"
                                                      "PostEffects\nBegin\nEnd\n";
        RegisterRaceKinds();
        g_CarList.clear();
        // Four cars are just enough for the player and three opponents, so a full race has to use
        // each of them once.
        for (int row = 0; row < 4; ++row) g_CarList.push_back(race_test::TestCar(row));
        // Slow enough that the laps used below, 61.5, 50 and 40, would all take first place; an
        // unchanged 100 therefore proves that no record was entered.
        for (TopTenEntry& e : g_TrackList[0].topTen) e.time = 100.0f;
        g_Scene.Init(nullptr);
        for (const char* d : {"IDD_GameMenu", "IDD_Main"}) g_GUI.CreateWindow(d, 0.1f, 0.1f, 0.4f, 0.3f);
        g_GraphicDetail = 7;
        g_MenuSceneActive = 1;
        // The value outside a race. Starting one sets 25.5 and ending it brings -1 back, which the
        // tests use to see whether the music was touched.
        g_PendingMusicVolume = -1.0f;
        g_Profile.quickTrack = 0;
        g_Profile.direction = 0;
        g_Profile.laps = 2;
        g_Profile.quickCar = 1;
        g_Profile.opponents = 3;
        g_Profile.aiStrength = 1;
        g_Profile.cameraMode = 2;
        g_TopScoresTrack = 0;
        g_AppState = AppState::TrackSel;
        g_GUI.Show("IDD_GameSelect", false);
        g_GUI.Show("IDD_TrackSel", true);
    }
    // The scene is stopped and emptied while the folder and the screens still exist; those go
    // afterwards, in the reverse order of SetUp.
    void TearDown() override {
        g_Scene.Stop();
        g_Scene.Clear();
        g_PendingMusicVolume = -1.0f;
        g_MenuSceneActive = 1;
        folder_.reset();
        tourtest::Screens::TearDown();
    }

    // The selection screen untouched and no scene.
    void ExpectStillOnTrackSel() {
        EXPECT_EQ(g_AppState, AppState::TrackSel);
        EXPECT_TRUE(g_GUI.IsVisible("IDD_TrackSel"));
        EXPECT_EQ(g_MenuSceneActive, 1);
        EXPECT_FALSE(TScene::IsRunning());
        EXPECT_EQ(FindRaceNode(), nullptr);
        EXPECT_EQ(g_PendingMusicVolume, -1.0f);
    }

private:
    std::unique_ptr<apptest::AppFolder> folder_;
};

// Starts a race, lets it finish and checks both directions: profile settings into the race node,
// then result and camera mode back into the menus and the profile.
TEST_F(Handover, AQuickRaceRunsFromItsStartToTheNextScreen) {
    ASSERT_TRUE(g_App.StartRace(false));
    TNode_GameLogic* race = FindRaceNode();
    ASSERT_NE(race, nullptr);
    EXPECT_TRUE(TScene::IsRunning());
    EXPECT_EQ(g_AppState, AppState::Race);
    EXPECT_EQ(g_TournamentRace, 0);
    EXPECT_EQ(g_CameraMode, 2);
    EXPECT_EQ(g_MenuSceneActive, 0);
    EXPECT_FALSE(g_GUI.IsVisible("IDD_TrackSel"));
    EXPECT_EQ(g_PendingMusicVolume, 25.5f);
    EXPECT_EQ(race->laps, 2);
    EXPECT_EQ(race->carType[0], 1);
    // The order of opponents is not checked. With four cars and four starters, any draw without
    // repeats yields exactly this set, and a repeated car would make it smaller.
    std::set<int> cars(race->carType, race->carType + 4);
    EXPECT_EQ(cars, (std::set<int>{0, 1, 2, 3}));
    // Detail 7 on a capable adapter.
    EXPECT_EQ(race->terraLayerOnCars, 1);
    EXPECT_EQ(race->dustMode, 2);
    EXPECT_EQ(race->slowMotionTrails, 1);
    EXPECT_EQ(race->shadowMode, 3);
    EXPECT_EQ(race->reflectionMode, 2);
    EXPECT_EQ(race->fastPhysics, 1);

    // The player's result as the race left it.
    g_Cars[0].bestLap = 61.5f;
    g_Cars[0].racePosition = 2;
    // The timer counts milliseconds: at 4999 the race must go on, while 5000 is already enough to
    // end it.
    race->finishTimer = 4999.0f;
    CheckRaceOver();
    EXPECT_EQ(g_AppState, AppState::Race);
    race->finishTimer = 5000.0f;
    g_Scene.Pause();
    CheckRaceOver();
    EXPECT_EQ(g_AppState, AppState::Race) << "a paused race does not end";
    g_Scene.Resume();
    // Simulates a camera change during the race; the profile started with 2 and must hold 4
    // afterwards.
    g_CameraMode = 4;
    CheckRaceOver();

    EXPECT_EQ(g_AppState, AppState::RecordMessage);
    EXPECT_TRUE(g_GUI.IsVisible("IDD_Message"));
    EXPECT_STREQ(g_GUI.GetText("IDM_Label1"), "Congratulations!");
    EXPECT_TRUE(g_GUI.IsVisible("IDD_GameSelect"));
    EXPECT_EQ(g_TrackList[0].topTen[0].time, 61.5f);
    EXPECT_STREQ(g_TrackList[0].topTen[0].name, "Anna");
    EXPECT_EQ(FindRaceNode(), nullptr) << "the scene is cleared";
    EXPECT_FALSE(TScene::IsRunning());
    EXPECT_EQ(g_MenuSceneActive, 1);
    EXPECT_EQ(g_Profile.cameraMode, 4);
    EXPECT_EQ(g_CameraPitch, -24.0f);
    EXPECT_EQ(g_PendingMusicVolume, -1.0f);
}

// A tournament race takes its settings from the stage and the tournament fields, not from the
// quick race: the stage's 6 laps apply although g_Profile.laps is 2.
TEST_F(Handover, ATournamentStageIsRacedAndScored) {
    TourDesc t;
    CopyText(t.Name, sizeof t.Name, "First");
    // With a single stage, this race is also the last, so ending it leads to the final standings
    // and sets tourName to "-1".
    t.Num_Tracks = 1;
    CopyText(t.stages[0].TrackName, 64, "Alpha");
    t.stages[0].Direction = 1;
    t.stages[0].Laps = 6;
    t.stages[0].Difficulty = 2;
    g_TourList = {t};
    g_TourIndex = 0;
    g_TourTrackIndex = 0;
    g_Profile.tourDifficulty = 1;
    g_Profile.tourCar = 3;
    const int ai[3] = {2, 0, 1};
    for (int i = 0; i < 3; ++i) g_Profile.aiCars[i] = ai[i];
    for (int& r : g_Profile.stageResults) r = -1;
    std::memset(g_Profile.scores, 0, sizeof g_Profile.scores);
    CopyText(g_Profile.tourName, sizeof g_Profile.tourName, "First");
    g_AppState = AppState::TourTrackSel;
    g_GUI.Show("IDD_TrackSel", false);
    g_GUI.Show("IDD_TourTrackSel", true);

    ASSERT_TRUE(g_App.StartRace(true));
    TNode_GameLogic* race = FindRaceNode();
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(g_TournamentRace, 1);
    EXPECT_FALSE(g_GUI.IsVisible("IDD_TourTrackSel"));
    EXPECT_EQ(race->laps, 6);
    EXPECT_EQ(g_Cars[1].aiLevel, 2) << "difficulty 2 in hardcore stays 2";
    // The player's tourCar 3 comes first, then aiCars in their stored order 2, 0, 1, without any
    // drawing.
    const int expected[4] = {3, 2, 0, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(race->carType[i], expected[i]);

    // The key that ends a tournament race at once: first place, no top ten.
    g_Cars[0].bestLap = 40.0f;
    g_App.EndRace(1, false);
    EXPECT_GT(g_Profile.scores[0], 0);
    EXPECT_EQ(g_Profile.stageResults[0], 1);
    EXPECT_EQ(g_AppState, AppState::TourStat);
    EXPECT_TRUE(g_GUI.IsVisible("IDD_TourStat"));
    EXPECT_STREQ(g_Profile.tourName, "-1");
    // The lap of 40 would have beaten 100, so the unchanged time shows that this way of ending
    // skips the top ten.
    EXPECT_EQ(g_TrackList[0].topTen[0].time, 100.0f);
    EXPECT_EQ(FindRaceNode(), nullptr);
}

// There are two kinds of refusal. Bad choices, too few cars or a track outside the list, show the
// message; a scene that is missing or has no race node leaves the track selection as it was. In
// both, no race is left running and the menu scene stays active.
TEST_F(Handover, RacesThatCannotBeRunAreRefusedBeforeAnythingChanges) {
    struct Case {
        const char* what;
        int track, cars, opponents;
        bool message;  // refused with "IDD_Message", else the screen stays
    } cases[] = {
        {"a scene without a race node", 1, 4, 3, false},
        {"a scene file that is missing", 2, 4, 3, false},
        {"fewer cars than the race draws", 0, 3, 3, true},
        {"no car at all", 0, 0, 0, true},
        {"a track outside the list", 7, 4, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Shrinks or grows the list as needed: the last row goes from 0 cars back to 4, so that
        // only its track is wrong.
        g_CarList.resize(c.cars, race_test::TestCar(0));
        g_Profile.quickCar = 0;
        g_Profile.quickTrack = c.track;
        g_Profile.opponents = c.opponents;
        // A refusal in an earlier row may have left the message up and another state, so each row
        // starts from the track selection again.
        g_AppState = AppState::TrackSel;
        g_GUI.Show("IDD_Message", false);
        g_GUI.Show("IDD_TrackSel", true);
        EXPECT_FALSE(g_App.StartRace(false));
        EXPECT_FALSE(TScene::IsRunning());
        EXPECT_EQ(FindRaceNode(), nullptr);
        EXPECT_EQ(g_MenuSceneActive, 1);
        if (c.message) {
            EXPECT_EQ(g_AppState, AppState::UnlockMessage);
            EXPECT_TRUE(g_GUI.IsVisible("IDD_Message"));
            EXPECT_STREQ(g_GUI.GetText("IDM_Label1"), "Sorry!");
        } else {
            ExpectStillOnTrackSel();
        }
    }
}

// Tries every list size from 1 to 4 with 0 to 3 opponents. The player's car, n - 1, uses up one,
// so the draw works only while opponents is below n: three cars allow two opponents but not three.
TEST_F(Handover, OpponentCarsAreDrawnFromTheCarsLeft) {
    for (int n = 1; n <= 4; ++n)
        for (int opponents = 0; opponents <= 3; ++opponents) {
            SCOPED_TRACE(testing::Message() << n << " cars, " << opponents << " opponents");
            g_CarList.resize(n, race_test::TestCar(0));
            int cars[4];
            const bool ok = DrawOpponentCars(cars, n - 1, opponents);
            EXPECT_EQ(ok, opponents < n);
            // After a failed draw the contents of the array are not looked at.
            if (!ok) continue;
            std::set<int> distinct;
            for (int k = 0; k < 4; ++k) {
                if (k > opponents) {
                    // Places without a starter hold -1, which cannot be mistaken for a car index.
                    EXPECT_EQ(cars[k], -1);
                    continue;
                }
                EXPECT_GE(cars[k], 0);
                EXPECT_LT(cars[k], n);
                distinct.insert(cars[k]);
            }
            // One more than the opponents, as the player's car is counted and no car may appear
            // twice.
            EXPECT_EQ((int)distinct.size(), opponents + 1);
        }
}

TEST_F(Handover, PauseMenuButtonsCloseTheMenu) {
    ASSERT_TRUE(g_App.StartRace(false));
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(restart ? "restart" : "resume");
        // Builds the paused state by hand, with the menu shown and focused. Resuming and
        // restarting must both undo all of it, and the same checks serve both passes.
        g_Scene.Pause();
        g_MenuSceneActive = 1;
        g_GUI.Show("IDD_GameMenu", true);
        g_GUI.FocusFirst("IDD_GameMenu");
        g_GUI.SetFocused("IDD_GameMenu", true);
        if (restart)
            g_App.RestartRace();
        else
            g_App.ResumeRace();
        EXPECT_FALSE(TScene::IsPaused());
        EXPECT_TRUE(TScene::IsRunning());
        EXPECT_EQ(g_MenuSceneActive, 0);
        EXPECT_FALSE(g_GUI.IsVisible("IDD_GameMenu"));
        EXPECT_FALSE(g_GUI.IsFocused("IDD_GameMenu"));
        EXPECT_NE(FindRaceNode(), nullptr);
        EXPECT_EQ(g_AppState, AppState::Race);
    }
    // Leaving through the menu: no result, back to the game selection.
    g_Cars[0].bestLap = 50.0f;
    g_App.LeaveRace();
    EXPECT_EQ(g_AppState, AppState::GameSelect);
    EXPECT_TRUE(g_GUI.IsVisible("IDD_GameSelect"));
    EXPECT_EQ(FindRaceNode(), nullptr);
    EXPECT_EQ(g_TrackList[0].topTen[0].time, 100.0f);
}

}  // namespace
