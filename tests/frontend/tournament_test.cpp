// Tournaments: the points of a race with the computer drivers' drawn order,
// the winner test, the start with its draws and refusals, a stage's race
// settings, the end of a stage and the unlock announcements.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "frontend/App.h"
#include "frontend/QuickRace.h"
#include "frontend/RandomIndex.h"
#include "frontend/Tournament.h"
#include "tests/frontend/app_fixture.h"
#include "tests/frontend/tour_fixture.h"

namespace {

using tourtest::Name;

// Takes tournaments through their whole course: the draw of drivers and cars, each stage's
// settings, the points, the end, and the unlock messages. Progress is kept in g_Profile, while
// g_TourIndex and g_TourTrackIndex select the tour and the stage. A full run calls
// StartNewTournament, then SelectStage, ScoreTournamentRace and FinishTournamentStage for each
// stage, and after a win AdvanceUnlock until game selection is reached. The draws use std::rand,
// so tests seed it where they want a repeatable one.
TourDesc MakeTour(const char* name, std::initializer_list<const char*> tracks) {
    TourDesc t;
    CopyText(t.Name, sizeof t.Name, name);
    // The tour's own laps and difficulty are set to a value no stage has, so a race that used them
    // would be noticed.
    t.Laps = 9;
    t.Difficulty = 9;
    for (const char* k : tracks) {
        // The count goes up here, so the lines below see the stage index plus one: stage 0 gets
        // direction 1, 3 laps and difficulty 0; stage 1 gets direction 0, 4 laps and difficulty 1.
        TourTrackEntry& s = t.stages[t.Num_Tracks++];
        CopyText(s.TrackName, sizeof s.TrackName, k);
        s.Direction = t.Num_Tracks % 2;  // stage 0 forward, stage 1 backward, ...
        s.Laps = 2 + t.Num_Tracks;
        s.Difficulty = t.Num_Tracks - 1;
    }
    return t;
}

class Tournament : public tourtest::Screens {
protected:
    void SetUp() override {
        Screens::SetUp();
        TourDesc t = MakeTour("First", {"Alpha", "Beta", "Gamma"});
        // The unlock lists mix new names with ones the profile already has (Car0, First) and one
        // listed twice (Second), so a win has to filter them.
        t.unlockCars = {Name("Car0"), Name("Car3"), Name("Car4")};
        t.unlockTracks = {Name("Beta")};
        t.unlockTours = {Name("First"), Name("Second"), Name("Second")};
        g_TourList = {t, MakeTour("Second", {"Gamma"})};
    }

    // A seed whose first draw of 0..2 is r - 1.
    static unsigned SeedForOrder(int r) {
        // r must be 1 to 3: no draw matches another value, and the loop would not end. The
        // matching draw has been used up on return, so the caller has to seed again with the
        // result.
        for (unsigned seed = 1;; ++seed) {
            std::srand(seed);
            if (RandomIndex(3) == r - 1) return seed;
        }
    }
};

TEST_F(Tournament, PointsFollowThePlaceAndTheDrawnOrder) {
    struct Case {
        int r, place;
        int scores[4];
    };
    // Places are worth 8, 4, 2 and 1 points, and entry 0 is the player. The draw fixes the order
    // in which the computer drivers take the places left over: 1, 3, 2 for r 1; 2, 1, 3 for r 2;
    // 3, 2, 1 for r 3. With r 2 and the player third, entry 2 gets 8, entry 1 gets 4, the player 2
    // and entry 3 gets 1.
    const Case cases[] = {
        {1, 1, {8, 4, 1, 2}}, {1, 4, {1, 8, 2, 4}}, {2, 2, {4, 2, 8, 1}},
        {2, 3, {2, 4, 8, 1}}, {3, 1, {8, 1, 2, 4}}, {3, 4, {1, 2, 4, 8}},
    };
    for (const Case& c : cases) {
        // Points are added to the standings, so they are cleared to show a single race.
        std::memset(g_Profile.scores, 0, sizeof g_Profile.scores);
        std::srand(SeedForOrder(c.r));
        g_App.ScoreTournamentRace(c.place);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(g_Profile.scores[i], c.scores[i]) << "r " << c.r << " place " << c.place << " entry " << i;
    }
    // A place outside 1 to 4 gives no points to anyone, the computer drivers included.
    for (int place : {0, 5, -1}) {
        std::memset(g_Profile.scores, 0, sizeof g_Profile.scores);
        g_App.ScoreTournamentRace(place);
        for (int s : g_Profile.scores) EXPECT_EQ(s, 0) << place;
    }
}

TEST_F(Tournament, WonOnlyWithoutAHigherComputerScore) {
    std::memset(g_Profile.scores, 0, sizeof g_Profile.scores);
    std::srand(7);
    for (int race = 0; race < 3; ++race) g_App.ScoreTournamentRace(4);
    EXPECT_EQ(g_Profile.scores[0], 3);
    // With the player last, the others share 8 + 4 + 2 = 14 points a race, which is 42 after three
    // races whatever the draw. One of them must then have at least 14 against the player's 3.
    EXPECT_EQ(g_Profile.scores[1] + g_Profile.scores[2] + g_Profile.scores[3], 42);
    EXPECT_FALSE(g_App.IsTournamentWon());

    // An equal score still wins; it takes a strictly higher one to beat the player.
    const int tie[4] = {14, 14, 10, 3};
    std::memcpy(g_Profile.scores, tie, sizeof tie);
    EXPECT_TRUE(g_App.IsTournamentWon());
    // The last entry is raised, so the test has to look at all the computer drivers and not just
    // the first.
    g_Profile.scores[3] = 15;
    EXPECT_FALSE(g_App.IsTournamentWon());
}

TEST_F(Tournament, StartDrawsDistinctDriversAndCars) {
    g_Profile.tourCar = 2;
    // Leftovers of an earlier tournament, which the start must clear to -1 and 0.
    g_Profile.stageResults[1] = 1;
    g_Profile.scores[2] = 9;
    // A repeated driver or car might turn up with some draws only, so many seeds are tried.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::srand(seed);
        ASSERT_TRUE(g_App.StartNewTournament());
        EXPECT_STREQ(g_Profile.tourName, "First");
        for (int r : g_Profile.stageResults) EXPECT_EQ(r, -1);
        for (int s : g_Profile.scores) EXPECT_EQ(s, 0);
        // Both sets begin with the player's own name and car. A size of 4 then proves that the
        // three drawn ones differ from the player and from each other.
        std::set<std::string> names = {g_Profile.name};
        std::set<int> cars = {g_Profile.tourCar};
        for (int i = 0; i < 3; ++i) {
            names.insert(g_Profile.aiNames[i]);
            cars.insert(g_Profile.aiCars[i]);
            EXPECT_GE(g_Profile.aiCars[i], 0);
            EXPECT_LT(g_Profile.aiCars[i], 6);
        }
        EXPECT_EQ(names.size(), 4u) << seed;
        EXPECT_EQ(cars.size(), 4u) << seed;
    }
    EXPECT_EQ(g_Profile.tourCar, 2);

    // Just enough: three names besides the player's (one listed twice), four cars.
    tourtest::SetAINames({"Anna", "Bob", "Bob", "Cleo", "Anna", "Dan"});
    tourtest::SetCars(4);
    std::srand(3);
    ASSERT_TRUE(g_App.StartNewTournament());
    // Compared as a set, because the draw may put the three possible names in any order.
    std::set<std::string> names(std::begin(g_Profile.aiNames), std::end(g_Profile.aiNames));
    EXPECT_EQ(names, (std::set<std::string>{"Bob", "Cleo", "Dan"}));
}

TEST_F(Tournament, UnplayableToursAndTooFewDraftsAreRefusedWithAMessage) {
    struct Case {
        const char* what;
        void (*spoil)();
    };
    // The counts fall one short on purpose: without Anna and the second Bob two drivers remain,
    // and three cars leave two beside the player's. A tour index of 2 is the first one past the
    // two tours.
    const Case cases[] = {
        {"too few names",
         [] {
             tourtest::SetAINames({"Anna", "Bob", "Bob", "Cleo"});
         }},
        {"no names", [] { g_AINames.clear(); }},
        {"too few cars", [] { tourtest::SetCars(3); }},
        {"no cars", [] { g_CarList.clear(); }},
        {"unknown track", [] { CopyText(g_TourList[0].stages[2].TrackName, 64, "Nowhere"); }},
        {"no stages", [] { g_TourList[0].Num_Tracks = 0; }},
        {"too many stages", [] { g_TourList[0].Num_Tracks = kMaxTourStages + 1; }},
        {"tour index past the list", [] { g_TourIndex = 2; }},
        {"empty tour list", [] { g_TourList.clear(); }},
    };
    for (const Case& c : cases) {
        // Each case damages the global lists, so the fixture is rebuilt for the next one.
        TearDown();
        SetUp();
        // Known values that a refused start must leave alone: the conditions have to be checked
        // before the profile is changed.
        CopyText(g_Profile.tourName, sizeof g_Profile.tourName, "-1");
        g_Profile.scores[0] = 5;
        g_AppState = AppState::TourSel;
        g_GUI.Show("IDD_TourSel", true);
        c.spoil();
        EXPECT_FALSE(g_App.StartNewTournament()) << c.what;
        EXPECT_STREQ(g_Profile.tourName, "-1") << c.what;
        EXPECT_EQ(g_Profile.scores[0], 5) << c.what;
        EXPECT_EQ(g_AppState, AppState::UnlockMessage) << c.what;
        // The refusal shares its state with the unlock announcements; -1 means that there is no
        // unlock to announce.
        EXPECT_EQ(g_UnlockIndex, -1) << c.what;
        EXPECT_TRUE(g_GUI.IsVisible("IDD_Message")) << c.what;
        EXPECT_FALSE(g_GUI.IsVisible("IDD_TourSel")) << c.what;
        EXPECT_STREQ(g_GUI.GetText("IDM_Label1"), "Sorry!") << c.what;
    }
}

TEST_F(Tournament, StageRaceUsesTheStagesOwnValues) {
    g_Profile.tourCar = 2;
    std::srand(11);
    ASSERT_TRUE(g_App.StartNewTournament());
    struct Case {
        int stage, difficulty;
        const char* scene;
        int laps, level;
    };
    // The scene, direction and laps come from the stage. The level is the stage's difficulty plus
    // the tournament's, limited to 2: 0 + 0 gives 0, 1 + 1 gives 2, and 2 + 1 stays at 2.
    const Case cases[] = {
        {0, 0, "Data/Scenes/Alpha_fwd.scn", 3, 0},
        {1, 1, "Data/Scenes/Beta_bck.scn", 4, 2},
        {2, 1, "Data/Scenes/Gamma_fwd.scn", 5, 2},  // 2 + 1 stays at 2
    };
    for (const Case& c : cases) {
        g_Profile.tourDifficulty = c.difficulty;
        g_App.SelectStage(c.stage);
        EXPECT_EQ(g_TopScoresTrack, c.stage);
        TourStageRace race;
        ASSERT_TRUE(GetTourStageRace(&race));
        EXPECT_STREQ(race.scenePath, c.scene);
        EXPECT_EQ(race.laps, c.laps);
        EXPECT_EQ(race.aiLevel, c.level);
        // Place 0 is the player's car; the drawn cars follow in the order of aiCars.
        EXPECT_EQ(race.carTypes[0], 2);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(race.carTypes[i + 1], g_Profile.aiCars[i]);
    }

    // The tour has three stages, so index 7 yields no race settings and ends in the message state.
    g_App.SelectStage(7);
    TourStageRace race;
    EXPECT_FALSE(GetTourStageRace(&race));
    EXPECT_EQ(g_AppState, AppState::UnlockMessage);
}

TEST_F(Tournament, StageAndTourSelectionWrapAndEmptyOnesStayPut) {
    g_App.SelectStage(0);
    StepStage(-1);
    EXPECT_EQ(g_TourTrackIndex, 2);
    EXPECT_EQ(g_TopScoresTrack, 2);
    StepStage(+1);
    EXPECT_EQ(g_TourTrackIndex, 0);

    // Made non-zero so that the reset by StepTour can be seen.
    g_TourPreviewTimer = 5.0f;
    // With two tours, a step back from 0 wraps to 1. The profile's copy of the index follows, and
    // the stage selection is at the first stage.
    StepTour(-1);
    EXPECT_EQ(g_TourIndex, 1);
    EXPECT_EQ(g_Profile.tourIndex, 1);
    EXPECT_EQ(g_TourTrackIndex, 0);
    EXPECT_FLOAT_EQ(g_TourPreviewTimer, 0.0f);
    StepTour(+1);
    EXPECT_EQ(g_TourIndex, 0);

    // With no stages, and later no tours, there is nothing to step over: the indexes stay at 0,
    // and a lookup by name gives -1.
    g_TourList[0].Num_Tracks = 0;
    StepStage(+1);
    EXPECT_EQ(g_TourTrackIndex, 0);
    g_TourList.clear();
    StepTour(+1);
    EXPECT_EQ(g_TourIndex, 0);
    EXPECT_EQ(FindTour("First"), -1);
}

TEST_F(Tournament, AStageLeftOpenReturnsToTheStageSelection) {
    std::srand(5);
    ASSERT_TRUE(g_App.StartNewTournament());
    g_App.SelectStage(1);
    g_App.FinishTournamentStage(false);
    // The result changes from -1, still open, to 1. The other two stages are open, so the
    // tournament goes on.
    EXPECT_EQ(g_Profile.stageResults[1], 1);
    EXPECT_EQ(g_AppState, AppState::TourTrackSel);
    EXPECT_EQ(g_TourTrackIndex, 0);
    EXPECT_TRUE(g_GUI.IsVisible("IDD_TourTrackSel"));
    EXPECT_STREQ(g_Profile.tourName, "First");

    g_App.SelectStage(2);
    // With true, the record message comes before the stage selection, although the stage ends in
    // the same way.
    g_App.FinishTournamentStage(true);
    EXPECT_EQ(g_AppState, AppState::TourRecordMessage);
    EXPECT_TRUE(g_GUI.IsVisible("IDD_Message"));
}

TEST_F(Tournament, ALostTournamentEndsWithoutUnlocks) {
    std::srand(5);
    ASSERT_TRUE(g_App.StartNewTournament());
    const size_t cars = g_Profile.unlockedCars.size();
    // Stages may be finished in any order; the tournament ends with the last open one, here stage
    // 1, which also sets a record. The record message therefore comes before the standings.
    for (int stage : {2, 0, 1}) {
        g_App.SelectStage(stage);
        g_App.ScoreTournamentRace(4);
        g_App.FinishTournamentStage(stage == 1);
    }
    EXPECT_EQ(g_AppState, AppState::TourEndRecordMessage);
    EXPECT_STREQ(g_GUI.GetText("IDTST_Label1"), "Sorry!");
    EXPECT_STREQ(g_GUI.GetText("IDTST_Label2"), "You lost in this tournament. Practice and try again!");
    // The name goes back to "-1", so no tournament is in progress any more, while the scores are
    // kept for the standings screen.
    EXPECT_STREQ(g_Profile.tourName, "-1");
    EXPECT_EQ(g_Profile.unlockedCars.size(), cars);
    EXPECT_EQ(g_Profile.scores[0], 3) << "the standings stay";
}

TEST_F(Tournament, AWinUnlocksAndSavesAtOnceThenAnnouncesEachNewNameInOrder) {
    apptest::AppFolder folder(apptest::AppFolder::Empty);
    // A win saves the profile, so the test prepares a profile folder and a file name.
    std::filesystem::create_directories("Data/Profiles");
    CopyText(g_Profile.fileName, sizeof g_Profile.fileName, "Slot2");
    std::srand(5);
    ASSERT_TRUE(g_App.StartNewTournament());
    for (int stage : {0, 1, 2}) {
        g_App.SelectStage(stage);
        // Three first places make 24 points. A computer driver can reach 12 at most, 4 in each
        // race, so the win does not depend on the draw.
        g_App.ScoreTournamentRace(1);
        g_App.FinishTournamentStage(false);
    }
    ASSERT_EQ(g_AppState, AppState::TourStat);
    EXPECT_TRUE(g_GUI.IsVisible("IDD_TourStat"));
    EXPECT_STREQ(g_GUI.GetText("IDTST_Label1"), "Congratulations!");
    EXPECT_STREQ(g_GUI.GetText("IDTST_Label2"), "You won the tournament!");
    ASSERT_TRUE(g_App.IsTournamentWon());

    // Applied once, at the win, and on disk already.
    const auto names = [](const std::vector<NameEntry>& l) {
        std::vector<std::string> out;
        for (const NameEntry& e : l) out.push_back(e.name);
        return out;
    };
    // New names are added behind the old ones in list order. Car0 and First were there already and
    // are not repeated, and Second is added once although the tour lists it twice.
    EXPECT_EQ(names(g_Profile.unlockedCars), (std::vector<std::string>{"Car0", "Car2", "Car3", "Car4"}));
    EXPECT_EQ(names(g_Profile.unlockedTracks), (std::vector<std::string>{"Alpha", "Gamma", "Beta"}));
    EXPECT_EQ(names(g_Profile.unlockedTours), (std::vector<std::string>{"First", "Second"}));
    // Loaded into a separate profile, so the names can only come from the file.
    PlayerProfile saved;
    saved.Load("Slot2");
    EXPECT_EQ(names(saved.unlockedCars), names(g_Profile.unlockedCars));
    EXPECT_EQ(names(saved.unlockedTours), names(g_Profile.unlockedTours));
    EXPECT_STREQ(saved.tourName, "-1");

    struct Step {
        int kind, index;
        const char* label;
    };
    // Kind 1 stands for cars, 2 for tracks and 3 for tours; the index counts within the tour's own
    // unlock list. The cars start at 1 because Car0 at 0 was not new, and the tours show 1 alone
    // because First was owned and entry 2 repeats entry 1.
    const Step steps[] = {
        {1, 1, "A new car has been unlocked!"},
        {1, 2, "A new car has been unlocked!"},
        {2, 0, "A new track has been unlocked!"},
        {3, 1, "You are invited to a new tournament!"},
    };
    // The search starts at the first car entry and moves on by itself to the first new one, entry
    // 1.
    g_App.AdvanceUnlock(1, 0);
    EXPECT_FALSE(g_GUI.IsVisible("IDD_TourStat"));
    for (const Step& s : steps) {
        ASSERT_EQ(g_AppState, AppState::UnlockMessage);
        EXPECT_EQ(g_UnlockKind, s.kind);
        EXPECT_EQ(g_UnlockIndex, s.index);
        EXPECT_TRUE(g_GUI.IsVisible("IDD_Message"));
        EXPECT_STREQ(g_GUI.GetText("IDM_Label1"), "Congratulations!");
        EXPECT_STREQ(g_GUI.GetText("IDM_Label2"), s.label);
        // Continues behind the entry just announced and runs on into the next kind when a list
        // ends: after car 2 it finds track 0, and after that tour 1. Past the last new name it
        // closes the message and goes to game selection.
        g_App.AdvanceUnlock(g_UnlockKind, g_UnlockIndex + 1);
    }
    EXPECT_EQ(g_AppState, AppState::GameSelect);
    EXPECT_EQ(g_UnlockIndex, -1);
    EXPECT_FALSE(g_GUI.IsVisible("IDD_Message"));
    EXPECT_TRUE(g_GUI.IsVisible("IDD_GameSelect"));
    EXPECT_EQ(g_Profile.unlockedCars.size(), 4u) << "announcing adds nothing more";
    EXPECT_EQ(g_Profile.unlockedTours.size(), 2u);

    // Won again: nothing new, so the standings lead straight back.
    g_AppState = AppState::GameSelect;
    // The tour can be started again because the win set its name back to "-1". Everything it
    // unlocks is now owned.
    ASSERT_TRUE(g_App.StartNewTournament());
    for (int stage : {0, 1, 2}) {
        g_App.SelectStage(stage);
        g_App.ScoreTournamentRace(1);
        g_App.FinishTournamentStage(false);
    }
    ASSERT_EQ(g_AppState, AppState::TourStat);
    // With nothing to announce, the same call goes from the standings to game selection without a
    // message.
    g_App.AdvanceUnlock(1, 0);
    EXPECT_EQ(g_AppState, AppState::GameSelect);
    EXPECT_FALSE(g_GUI.IsVisible("IDD_TourStat"));
    EXPECT_EQ(g_Profile.unlockedCars.size(), 4u);
}

TEST_F(Tournament, FinishingAStageOutsideTheTourIsRefused) {
    std::srand(5);
    ASSERT_TRUE(g_App.StartNewTournament());
    // One index below the range, the first one past this tour's three stages, and one at the stage
    // limit itself.
    for (int stage : {-1, 3, kMaxTourStages}) {
        g_AppState = AppState::Race;
        // Written directly instead of through SelectStage, so FinishTournamentStage has to check
        // the index itself before it marks a result.
        g_TourTrackIndex = stage;
        g_App.FinishTournamentStage(false);
        EXPECT_EQ(g_AppState, AppState::UnlockMessage) << stage;
        for (int r : g_Profile.stageResults) EXPECT_EQ(r, -1) << stage;
    }
}

}  // namespace
