// The texts every screen shows from the profile, the lists and the
// tournament; the splash fades; the car rating sliders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/App.h"
#include "frontend/AppGlobals.h"
#include "frontend/Options.h"
#include "frontend/PlayerProfile.h"
#include "frontend/ScreenLabels.h"
#include "frontend/gui/GUI_Manager.h"
#include "race/DataLists.h"
#include "tests/frontend/gui_test_skin.h"

namespace {

const char* kLabels[] = {"IDCS_CarName",    "IDTSL_TourName",  "IDTSL_TourLaps", "IDTSL_TourTracks", "IDTSL_TourDif",
                         "IDTS_TrackName",  "IDTS_Direction",  "IDTS_LapsNum",   "IDTS_AINum",       "IDTS_AIStr",
                         "IDTPS_TrackName", "IDTTS_TrackName", "IDO_Resolution", "IDO_Fullscreen",   "IDSP_SS",
                         "IDSP_SS2",        "IDSP_Splash",     "IDSP_Anykey"};

// One window holds the controls of all the screens read here, and the lists hold two cars, two
// tracks and one tour. A test picks a screen through g_AppState, calls UpdateLabels and reads back
// what was written.
class Labels : public ::testing::Test {
protected:
    // One test also calls this by hand between its cases, so it has to start from Clear and fill
    // each list afresh.
    void SetUp() override {
        guitest::ResetGlobals();
        g_GUI.Clear();
        g_ActiveGUI = &g_GUI;
        guitest::FillPlainSkin(g_GUI.skin);
        g_GUI.root.Init(g_GUI.skin);
        g_GUI.CreateWindow("IDD_Screen", 0, 0, 1, 1);
        for (const char* name : kLabels) Static(name);
        for (int i = 1; i <= 10; ++i) {
            Static("IDTPS_PlName" + std::to_string(i));
            Static("IDTPS_PlTime" + std::to_string(i));
        }
        for (const char* prefix : {"IDTTS_PlName", "IDTTS_PlScore", "IDTST_PlName", "IDTST_PlScore"})
            for (int i = 1; i <= 4; ++i) Static(prefix + std::to_string(i));
        for (const char* s : {"IDCS_SLCarSpeed", "IDCS_SLCarAccel", "IDCS_SLCarHandle", "IDCS_SLCarMass"})
            g_GUI.CreateSlider("IDD_Screen", s, 0, 0, 0.2f, 0.05f);

        g_Profile = PlayerProfile();
        // The player has place 0 in g_Profile.scores and aiNames[0] to aiNames[2] have places 1 to
        // 3, so the four names stand in the order of the scores.
        std::strcpy(g_Profile.name, "Ann");
        std::strcpy(g_Profile.aiNames[0], "Bo");
        std::strcpy(g_Profile.aiNames[1], "Cy");
        std::strcpy(g_Profile.aiNames[2], "Di");
        g_CarList.assign(2, CarDesc());
        std::strcpy(g_CarList[0].Name, "Beetle");
        std::strcpy(g_CarList[1].Name, "Hornet");
        g_TrackList.assign(2, TrackDesc());
        std::strcpy(g_TrackList[0].Name, "Dunes");
        // R is not a hex digit, so the escape ends after E0. The byte above 127 has to reach the
        // label unchanged.
        std::strcpy(g_TrackList[1].Name, "Ridge\xE0Run");
        g_TourList.assign(1, TourDesc());
        std::strcpy(g_TourList[0].Name, "Cup");
        g_TourList[0].Laps = 3;
        g_TourList[0].Num_Tracks = 2;
        // A stage gives its track by name, which is looked up in g_TrackList: stage 0 finds index
        // 1, while Nowhere matches neither entry.
        std::strcpy(g_TourList[0].stages[0].TrackName, "Ridge\xE0Run");
        std::strcpy(g_TourList[0].stages[1].TrackName, "Nowhere");
        // At 0 the labels follow g_AppState; the splash test sets 1 to get the fades.
        g_SplashShown = 0;
        g_TourIndex = g_TourTrackIndex = g_TopScoresTrack = 0;
    }
    void TearDown() override {
        g_GUI.Clear();
        guitest::ResetGlobals();
        // The lists and the profile are globals of the program, so they are emptied lest a later
        // test find this one's names in them.
        g_CarList.clear();
        g_TrackList.clear();
        g_TourList.clear();
        g_Profile = PlayerProfile();
        g_AppState = AppState::Main;
        g_SplashShown = 1;
        g_SplashClock = 0;
        g_TourIndex = g_TourTrackIndex = g_TopScoresTrack = 0;
        g_PendingDisplayMode = VideoSettings();
    }
    static void Static(const std::string& name) { g_GUI.CreateStatic("IDD_Screen", name.c_str(), 0, 0, 0.1f, 0.05f); }
    // A null text gets a mark of its own, because building a string from null is undefined and an
    // empty text is a result that some tests expect.
    static std::string Text(const std::string& name) {
        const char* t = g_GUI.GetText(name.c_str());
        return t ? t : "<none>";
    }
    // A row reads as name, score and one star for each of the two controls that is highlighted, so
    // "Ann 3**" has both marked.
    static std::vector<std::string> Rows(const char* names, const char* scores) {
        std::vector<std::string> out;
        for (int k = 1; k <= 4; ++k) {
            const std::string n = names + std::to_string(k), s = scores + std::to_string(k);
            out.push_back(Text(n) + " " + Text(s) + (g_GUI.IsHighlighted(n.c_str()) ? "*" : "") +
                          (g_GUI.IsHighlighted(s.c_str()) ? "*" : ""));
        }
        return out;
    }
    C_App& app = g_App;
};

// Tenths are cut and not rounded: 19.95 shows 9 tenths and does not become 20.0. Minutes stop at
// 99 while the seconds still come from the full time: 123456 s is 2057 min 36 s and shows as
// 99:36:0.
TEST(LabelsLapTime, FormatsMinutesSecondsAndTenths) {
    const struct {
        float t;
        const char* text;
    } cases[] = {{83.47f, "01:23:4"},  {19.95f, "00:19:9"},    {600.0f, "10:00:0"}, {5999.95f, "99:59:9"},
                 {6000.0f, "99:00:0"}, {123456.0f, "99:36:0"}, {0.0f, "00:00:0"},   {1e30f, "99:"}};
    for (const auto& c : cases) {
        const std::string got = FormatLapTime(c.t);
        if (c.t > 1e20f)
            EXPECT_EQ(got.substr(0, 3), c.text) << "huge time stays bounded";
        else
            EXPECT_EQ(got, c.text) << c.t;
    }
}

TEST_F(Labels, EachScreenWritesItsTexts) {
    // quickCar and tourCar differ because CarSel and TourCarSel write to the same label; reading
    // the wrong field would show the other car.
    g_Profile.quickCar = 1;
    g_Profile.tourCar = 0;
    g_Profile.quickTrack = 1;
    g_Profile.direction = 1;
    g_Profile.laps = 6;
    g_Profile.opponents = 3;
    g_Profile.aiStrength = 1;
    g_PendingDisplayMode.width = 800;
    g_PendingDisplayMode.height = 600;
    g_PendingDisplayMode.bitCount = 32;
    g_PendingDisplayMode.windowed = 1;
    const struct {
        AppState state;
        const char* control;
        const char* text;
    } cases[] = {
        {AppState::CarSel, "IDCS_CarName", "Hornet"},
        {AppState::TourCarSel, "IDCS_CarName", "Beetle"},
        {AppState::TourSel, "IDTSL_TourName", "Cup"},
        {AppState::TourSel, "IDTSL_TourLaps", "Number of Laps: 3"},
        {AppState::TourSel, "IDTSL_TourTracks", "Number of Tracks:  2"},
        {AppState::TourSel, "IDTSL_TourDif", "Difficulty: Easy"},
        {AppState::TrackSel, "IDTS_TrackName", "Ridge\xE0Run"},
        {AppState::TrackSel, "IDTS_Direction", "Direction: Backward"},
        {AppState::TrackSel, "IDTS_LapsNum", "Num of Laps: 6"},
        {AppState::TrackSel, "IDTS_AINum", "Opponents:  3"},
        {AppState::TrackSel, "IDTS_AIStr", "Difficulty: Medium"},
        {AppState::TourTrackSel, "IDTTS_TrackName", "Ridge\xE0Run"},
        {AppState::Options, "IDO_Resolution", "Resolution      800x600x32"},
        {AppState::Options, "IDO_Fullscreen", "Fullscreen       Off"},
    };
    for (const auto& c : cases) {
        // The old text makes the check fail if the label is not written at all.
        g_GUI.SetText(c.control, "stale");
        g_AppState = c.state;
        app.UpdateLabels();
        EXPECT_EQ(Text(c.control), c.text) << c.control;
    }
    // A state with no texts writes nothing.
    g_GUI.SetText("IDCS_CarName", "kept");
    g_AppState = AppState::Main;
    app.UpdateLabels();
    EXPECT_EQ(Text("IDCS_CarName"), "kept");
}

TEST_F(Labels, DifficultyLevelsAndValuesOutsideTheirRange) {
    g_AppState = AppState::TourSel;
    const struct {
        int tourDifficulty, hardcore;
        const char* text;
    } tours[] = {
        {0, 1, "Difficulty: Medium"}, {2, 1, "Difficulty: Hard"}, {1, 0, "Difficulty: Medium"}, {-3, 0, "unchanged"}};
    for (const auto& c : tours) {
        // The level is the sum of the two numbers: 0 + 1 gives Medium and 2 + 1 = 3 still reads
        // Hard. A sum of -3 names no level, and the label keeps the text it had.
        g_TourList[0].Difficulty = c.tourDifficulty;
        g_Profile.tourDifficulty = c.hardcore;
        g_GUI.SetText("IDTSL_TourDif", "unchanged");
        app.UpdateLabels();
        EXPECT_EQ(Text("IDTSL_TourDif"), c.text) << c.tourDifficulty << "+" << c.hardcore;
    }
    g_AppState = AppState::TrackSel;
    g_Profile.aiStrength = 5;
    g_GUI.SetText("IDTS_AIStr", "unchanged");
    app.UpdateLabels();
    EXPECT_EQ(Text("IDTS_AIStr"), "unchanged");
    // The label shows the reverse of this field: 0 reads On.
    g_PendingDisplayMode.windowed = 0;
    g_AppState = AppState::Options;
    app.UpdateLabels();
    EXPECT_EQ(Text("IDO_Fullscreen"), "Fullscreen       On");
}

TEST_F(Labels, IndicesOutsideTheListsWriteEmptyTexts) {
    struct Case {
        AppState state;
        const char* control;
        // Lambdas without captures convert to a plain function pointer, which is enough here
        // because all they change is global.
        void (*breakIt)();
    } cases[] = {
        {AppState::CarSel, "IDCS_CarName", [] { g_Profile.quickCar = 2; }},
        {AppState::TourCarSel, "IDCS_CarName", [] { g_CarList.clear(); }},
        {AppState::TrackSel, "IDTS_TrackName", [] { g_Profile.quickTrack = -1; }},
        {AppState::TopScores, "IDTPS_TrackName", [] { g_TopScoresTrack = 9; }},
        {AppState::TopScores, "IDTPS_PlTime3", [] { g_TrackList.clear(); }},
        {AppState::TourSel, "IDTSL_TourName", [] { g_TourList.clear(); }},
        {AppState::TourTrackSel, "IDTTS_TrackName", [] { g_TourTrackIndex = 1; }},  // a stage of no track
        {AppState::TourTrackSel, "IDTTS_TrackName", [] { g_TourTrackIndex = kMaxTourStages; }},
        {AppState::TourTrackSel, "IDTTS_TrackName", [] { g_TourIndex = 4; }},
    };
    for (const Case& c : cases) {
        // This undoes the case before, which may have emptied a list. Unlike an unknown
        // difficulty, a bad index blanks the label, so the name of another car or track does not
        // stay on show.
        SetUp();
        c.breakIt();
        g_GUI.SetText(c.control, "stale");
        g_AppState = c.state;
        app.UpdateLabels();
        EXPECT_EQ(Text(c.control), "") << c.control;
    }
}

TEST_F(Labels, TopScoresShowTheTrackAndItsTenEntries) {
    g_TopScoresTrack = 1;
    for (int i = 0; i < 10; ++i) {
        std::strcpy(g_TrackList[1].topTen[i].name, ("N" + std::to_string(i)).c_str());
        // Entry i goes to the labels numbered i + 1: entry 9 with its 69 s appears in
        // IDTPS_PlTime10 as 01:09:0.
        g_TrackList[1].topTen[i].time = 60.0f + i;
    }
    g_AppState = AppState::TopScores;
    app.UpdateLabels();
    EXPECT_EQ(Text("IDTPS_TrackName"), "Ridge\xE0Run");
    EXPECT_EQ(Text("IDTPS_PlName1"), "N0");
    EXPECT_EQ(Text("IDTPS_PlTime1"), "01:00:0");
    EXPECT_EQ(Text("IDTPS_PlName10"), "N9");
    EXPECT_EQ(Text("IDTPS_PlTime10"), "01:09:0");
}

// Places are exchanged over a distance, so equal scores can change their order. With 0, 0, 0, 1 Di
// trades places with Ann, who drops from first to last behind Bo and Cy with the same score. A
// stable sort would give Di, Ann, Bo, Cy.
TEST_F(Labels, StandingsOrderTiesAsTheSwapsLeaveThemAndMarkThePlayer) {
    const struct {
        int scores[4];
        std::vector<std::string> rows;
    } cases[] = {
        {{0, 0, 0, 0}, {"Ann 0**", "Bo 0", "Cy 0", "Di 0"}},
        {{0, 0, 0, 1}, {"Di 1", "Bo 0", "Cy 0", "Ann 0**"}},
        {{5, 5, 0, 0}, {"Ann 5**", "Bo 5", "Cy 0", "Di 0"}},
        {{3, 9, 1, 4}, {"Bo 9", "Di 4", "Ann 3**", "Cy 1"}},
    };
    for (AppState state : {AppState::TourTrackSel, AppState::TourStat}) {
        const bool stat = state == AppState::TourStat;
        for (const auto& c : cases) {
            std::memcpy(g_Profile.scores, c.scores, sizeof(c.scores));
            g_AppState = state;
            // The labels are not cleared between cases, so the stars have to come off the row the
            // player has left: the first case marks row 1, the second expects them on row 4 alone.
            app.UpdateLabels();
            EXPECT_EQ(Rows(stat ? "IDTST_PlName" : "IDTTS_PlName", stat ? "IDTST_PlScore" : "IDTTS_PlScore"), c.rows);
        }
    }
}

TEST_F(Labels, SplashFadesByTheClock) {
    g_SplashShown = 1;
    // The alphas move in straight lines. IDSP_SS rises from 10 to 25 by 255 / 15 = 17 a unit, so
    // 17.5 gives 7.5 * 17 = 127.5; it holds, then falls to reach 0 at 60. IDSP_Splash takes 7
    // units, from 110 to 117, and then stays at 255.
    const struct {
        float c;
        float ss, ss2, splash;
    } cases[] = {{0, 0, 0, 0},           {9.9f, 0, 0, 0},    {10, 0, 0, 0},          {17.5f, 127.5f, 0, 0},
                 {25, 255, 0, 0},        {44.9f, 255, 0, 0}, {52.5f, 127.5f, 0, 0},  {60, 0, 0, 0},
                 {67.5f, 0, 127.5f, 0},  {75, 0, 255, 0},    {102.5f, 0, 127.5f, 0}, {110, 0, 0, 0},
                 {113.5f, 0, 0, 127.5f}, {117, 0, 0, 255},   {125, 0, 0, 255}};
    for (const auto& c : cases) {
        g_SplashClock = c.c;
        app.UpdateLabels();
        EXPECT_NEAR(g_GUI.GetAlpha("IDSP_SS"), c.ss, 0.01f) << c.c;
        EXPECT_NEAR(g_GUI.GetAlpha("IDSP_SS2"), c.ss2, 0.01f) << c.c;
        EXPECT_NEAR(g_GUI.GetAlpha("IDSP_Splash"), c.splash, 0.01f) << c.c;
    }
    // The prompt blinks with the clock from 117 on and is left alone before.
    g_GUI.Show("IDSP_Anykey", true);
    // The prompt was shown by hand just before, so an update that hid it at this time would be
    // noticed.
    g_SplashClock = 100;
    app.UpdateLabels();
    EXPECT_TRUE(g_GUI.IsVisible("IDSP_Anykey"));
    g_SplashClock = 119;
    app.UpdateLabels();
    EXPECT_FALSE(g_GUI.IsVisible("IDSP_Anykey"));
    g_SplashClock = 120;
    app.UpdateLabels();
    EXPECT_TRUE(g_GUI.IsVisible("IDSP_Anykey"));
}

TEST_F(Labels, CarRatingsFillDisabledSliders) {
    // Ratings are cut to whole numbers on a scale of 100: 87.9 fills the slider to 87 and 0.5
    // leaves it at 0.
    g_CarList[1].ratingSpeed = 87.9f;
    g_CarList[1].ratingAccel = 40.0f;
    g_CarList[1].ratingHandling = 100.0f;
    g_CarList[1].ratingMass = 0.5f;
    app.ShowCarRatings(1);
    const char* sliders[] = {"IDCS_SLCarSpeed", "IDCS_SLCarAccel", "IDCS_SLCarHandle", "IDCS_SLCarMass"};
    const int values[] = {87, 40, 100, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g_GUI.GetSliderMax(sliders[i]), 100) << sliders[i];
        EXPECT_EQ(g_GUI.GetSliderValue(sliders[i]), values[i]) << sliders[i];
        EXPECT_FALSE(g_GUI.IsEnabled(sliders[i])) << sliders[i];
    }
    // An index past the two cars sets the sliders to 0, so the ratings of the car before do not
    // stay.
    app.ShowCarRatings(7);  // no such car
    for (const char* s : sliders) EXPECT_EQ(g_GUI.GetSliderValue(s), 0) << s;
}

}  // namespace
