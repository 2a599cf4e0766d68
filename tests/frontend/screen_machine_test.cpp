// The screen machine: which screen each control's event leads to, from
// every screen, over the generated GUI description.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/QuickRace.h"
#include "tests/frontend/screen_fixture.h"

namespace {

using screentest::ScreenFixture;
using E = GUI_Event;
using S = AppState;

// Posts control events into the real command step and checks the screen state, the dialogs and the
// profile values that result. The first test walks a table of single transitions and rebuilds the
// fixture for each row; the later ones follow short sequences in which one step depends on the one
// before. Tests set g_AppState directly to begin on a screen, so that screen's own dialog need not
// be open. What an event does depends on both the state and the control, which is why the same
// control appears under several states.
class ScreenMachine : public ScreenFixture {};

// The table holds plain function pointers, so a row without preparation still needs something to
// call.
void NoSetup() {}
// A fresh profile has "-1" here. Any other name counts as a tournament in progress, and IDGS_Tour
// then leads to ContTour instead of TourCarSel.
void TourInProgress() { CopyText(g_Profile.tourName, sizeof g_Profile.tourName, "First"); }
// Index 1 is Car1, which the fixture leaves locked. Both choices are set, so the same setup serves
// the quick race and the tournament car screens.
void LockedCar() { g_Profile.quickCar = g_Profile.tourCar = 1; }
// Gives a computer driver 9 points, which makes the tournament a lost one when the player has
// fewer; the standings then lead back to game selection.
void LostTournament() { g_Profile.scores[1] = 9; }

TEST_F(ScreenMachine, EventsLeadToTheirScreens) {
    struct Case {
        S from;
        void (*setup)();
        const char* control;
        E code;
        S to;
        const char* shown;  // dialog in front afterwards, or null
    };
    // Rows with the same control show what the state decides: IDM_Ok leads from UnlockMessage to
    // GameSelect but from TourRecordMessage to TourTrackSel, and IDCS_Cont leads from CarSel to
    // TrackSel but from TourCarSel to SelTourDifficulty. Rows whose target equals their start are
    // events that must be ignored or refused. A null dialog leaves the state as the one thing
    // checked.
    const Case cases[] = {
        {S::Main, NoSetup, "IDM_Exit", E::LButtonUp, S::QuitMenu, "IDD_QuitMenu"},
        {S::Main, NoSetup, "IDM_Exit", E::KeyEnter, S::QuitMenu, "IDD_QuitMenu"},
        {S::Main, NoSetup, "IDM_Start", E::RButtonUp, S::Main, nullptr},
        {S::Main, NoSetup, "IDM_Start", E::LButtonUp, S::PlayerSelect, "IDD_PlayerSelect"},
        {S::Main, NoSetup, "IDM_Options", E::LButtonUp, S::Options, "IDD_Options"},
        {S::Main, NoSetup, "IDM_Credits", E::KeyEnter, S::Credits, "IDD_Credits"},
        {S::Main, NoSetup, "IDM_Help", E::LButtonUp, S::Help, "IDD_Help"},
        {S::Main, NoSetup, "IDM_TopScores", E::LButtonUp, S::TopScores, "IDD_TopScores"},
        {S::Main, NoSetup, "IDCS_Back", E::LButtonUp, S::Main, nullptr},  // another screen's control
        {S::Options, NoSetup, "IDO_Back", E::KeyEnter, S::Options, nullptr},  // click only
        {S::Options, NoSetup, "IDO_Back", E::LButtonUp, S::Main, nullptr},
        {S::Help, NoSetup, "IDH_Back", E::LButtonUp, S::Main, nullptr},
        {S::Credits, NoSetup, "IDC_Back", E::LButtonUp, S::Main, nullptr},
        {S::CarSel, NoSetup, "IDCS_Back", E::LButtonUp, S::GameSelect, "IDD_GameSelect"},
        {S::CarSel, NoSetup, "IDCS_Cont", E::LButtonUp, S::TrackSel, "IDD_TrackSel"},
        {S::CarSel, NoSetup, "IDCS_CarName", E::KeyEnter, S::TrackSel, "IDD_TrackSel"},
        {S::CarSel, LockedCar, "IDCS_Cont", E::LButtonUp, S::CarSel, nullptr},
        {S::TrackSel, NoSetup, "IDTS_Back", E::LButtonUp, S::CarSel, "IDD_CarSel"},
        {S::QuitMenu, NoSetup, "IDQM_No", E::LButtonUp, S::Main, nullptr},
        {S::GameQuitMenu, NoSetup, "IDQM_No", E::LButtonUp, S::GameSelect, nullptr},
        {S::PlayerSelect, NoSetup, "IDPS_Back", E::LButtonUp, S::Main, nullptr},
        {S::PlayerSelect, NoSetup, "IDPS_DelPL3", E::LButtonUp, S::DelProfile, "IDD_DelProfile"},
        {S::GameSelect, NoSetup, "IDGS_Quick", E::LButtonUp, S::CarSel, "IDD_CarSel"},
        {S::GameSelect, NoSetup, "IDGS_Exit", E::KeyEnter, S::GameQuitMenu, "IDD_QuitMenu"},
        {S::GameSelect, NoSetup, "IDGS_Tour", E::LButtonUp, S::TourCarSel, "IDD_CarSel"},
        {S::GameSelect, TourInProgress, "IDGS_Tour", E::LButtonUp, S::ContTour, "IDD_ContTour"},
        {S::GameSelect, NoSetup, "IDGS_Main", E::LButtonUp, S::Main, "IDD_Main"},
        {S::TourCarSel, NoSetup, "IDCS_Cont", E::LButtonUp, S::SelTourDifficulty, "IDD_SelTourDifficulty"},
        {S::TourCarSel, LockedCar, "IDCS_Cont", E::LButtonUp, S::TourCarSel, nullptr},
        {S::TourCarSel, NoSetup, "IDCS_Back", E::LButtonUp, S::GameSelect, "IDD_GameSelect"},
        {S::SelTourDifficulty, NoSetup, "IDSTD_Normal", E::KeyEnter, S::TourSel, "IDD_TourSel"},
        {S::SelTourDifficulty, NoSetup, "IDSTD_Back", E::LButtonUp, S::TourCarSel, "IDD_CarSel"},
        {S::TourSel, NoSetup, "IDTSL_Back", E::LButtonUp, S::SelTourDifficulty, "IDD_SelTourDifficulty"},
        {S::TourSel, NoSetup, "IDTSL_Cont", E::LButtonUp, S::TourTrackSel, "IDD_TourTrackSel"},
        {S::ContTour, NoSetup, "IDCT_Back", E::LButtonUp, S::GameSelect, "IDD_GameSelect"},
        {S::ContTour, TourInProgress, "IDCT_Cont", E::LButtonUp, S::TourTrackSel, "IDD_TourTrackSel"},
        {S::ContTour, TourInProgress, "IDCT_New", E::LButtonUp, S::TourCarSel, "IDD_CarSel"},
        {S::TourTrackSel, NoSetup, "IDTTS_Back", E::LButtonUp, S::GameSelect, nullptr},
        {S::UnlockMessage, NoSetup, "IDM_Ok", E::LButtonUp, S::GameSelect, "IDD_GameSelect"},
        {S::TourStat, LostTournament, "IDTST_Ok", E::LButtonUp, S::GameSelect, "IDD_GameSelect"},
        {S::TopScores, NoSetup, "IDTPS_Back", E::LButtonUp, S::Main, nullptr},
        {S::RecordMessage, NoSetup, "IDM_Ok", E::LButtonUp, S::GameSelect, "IDD_GameSelect"},
        {S::TourRecordMessage, NoSetup, "IDM_Ok", E::LButtonUp, S::TourTrackSel, "IDD_TourTrackSel"},
        {S::TourEndRecordMessage, NoSetup, "IDM_Ok", E::LButtonUp, S::TourStat, "IDD_TourStat"},
        {S::DelProfile, NoSetup, "IDDP_No", E::LButtonUp, S::PlayerSelect, "IDD_PlayerSelect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << (int)c.from << ", " << c.control << " " << (int)c.code);
        // The first pass undoes the SetUp that gtest ran, and gtest's own TearDown undoes the last
        // one, so the calls stay paired. Without the rebuild, a dialog left open by one row could
        // satisfy the next: the first two rows both expect IDD_QuitMenu.
        TearDown();
        SetUp();
        c.setup();
        // Set after SetUp, which puts the state back to Main.
        g_AppState = c.from;
        Post(c.control, c.code);
        EXPECT_EQ(g_AppState, c.to);
        if (c.shown) {
            EXPECT_TRUE(g_GUI.IsVisible(c.shown));
        }
    }
}

TEST_F(ScreenMachine, CaptionsStepTheirValuesBothWays) {
    g_AppState = S::CarSel;
    // The fixture has six cars, so a step back from 0 lands on 5 and a step forward from 5 lands
    // on 0.
    g_Profile.quickCar = 0;
    Post("IDCS_CarName", E::RButtonUp);
    EXPECT_EQ(g_Profile.quickCar, 5) << "a right click steps back, wrapping";
    Post("IDCS_CarName", E::KeyRight);
    EXPECT_EQ(g_Profile.quickCar, 0);
    Post("IDCS_NextCar", E::LButtonUp);
    EXPECT_EQ(g_Profile.quickCar, 1);

    g_AppState = S::TrackSel;
    // Laps move in twos: 4 steps back to 2, and a click brings it to 4 again.
    g_Profile.laps = 4;
    Post("IDTS_LapsNum", E::KeyLeft);
    EXPECT_EQ(g_Profile.laps, 2);
    Post("IDTS_LapsNum", E::LButtonUp);
    EXPECT_EQ(g_Profile.laps, 4);
    // The direction has two values, so stepping back from 0 wraps to 1.
    g_Profile.direction = 0;
    Post("IDTS_Direction", E::RButtonUp);
    EXPECT_EQ(g_Profile.direction, 1);

    g_AppState = S::TourTrackSel;
    Post("IDTTS_TrackName", E::KeyRight);
    // The stage index and the track list index agree here because the tour names Alpha and Beta in
    // the order of the track list.
    EXPECT_EQ(g_TourTrackIndex, 1);
    EXPECT_EQ(g_TopScoresTrack, 1) << "the top ten follows the stage's track";
}

TEST_F(ScreenMachine, ATourIsStartedOnlyWhenUnlocked) {
    g_AppState = S::TourSel;
    // The tour itself is still in g_TourList; the missing unlock is what refuses the start, and
    // the name "-1" shows that no tournament was begun.
    g_Profile.unlockedTours.clear();
    Post("IDTSL_Cont", E::LButtonUp);
    EXPECT_EQ(g_AppState, S::TourSel);
    EXPECT_STREQ(g_Profile.tourName, "-1");

    g_Profile.unlockedTours = {tourtest::Name("First")};
    // Set to a later stage first, so the 0 expected below proves that the start resets it.
    g_TourTrackIndex = 1;
    Post("IDTSL_TourName", E::KeyEnter);
    EXPECT_EQ(g_AppState, S::TourTrackSel);
    EXPECT_STREQ(g_Profile.tourName, "First");
    EXPECT_EQ(g_TourTrackIndex, 0);
    EXPECT_FALSE(g_GUI.IsVisible("IDD_TourSel"));
}

TEST_F(ScreenMachine, ContinuingATourTheListNoLongerHoldsIsRefused) {
    g_AppState = S::ContTour;
    // No entry of g_TourList has this name, so the lookup fails. The refusal uses the
    // UnlockMessage state, whose Ok button leads to game selection, and g_TourIndex must remain a
    // usable index.
    CopyText(g_Profile.tourName, sizeof g_Profile.tourName, "Gone");
    g_TourIndex = 0;
    Post("IDCT_Cont", E::LButtonUp);
    EXPECT_EQ(g_AppState, S::UnlockMessage);
    EXPECT_TRUE(g_GUI.IsVisible("IDD_Message"));
    EXPECT_EQ(g_TourIndex, 0);
    Post("IDM_Ok", E::LButtonUp);
    EXPECT_EQ(g_AppState, S::GameSelect);
}

TEST_F(ScreenMachine, TrackScreenBackRaisesTheCarScreenAndEscapeDoesNot) {
    g_AppState = S::CarSel;
    Post("IDCS_Cont", E::LButtonUp);
    ASSERT_EQ(g_AppState, S::TrackSel);
    // Drops the flag first, so what is seen after Escape comes from Escape.
    g_GUI.SetTopmost("IDD_CarSel", false);
    // Escape goes through the key step instead of the command step: it shows the car screen
    // without raising it above the others.
    Tap(DIK_ESCAPE);
    EXPECT_EQ(g_AppState, S::CarSel);
    EXPECT_TRUE(g_GUI.IsVisible("IDD_CarSel"));
    EXPECT_FALSE(g_GUI.IsTopmost("IDD_CarSel"));

    Post("IDCS_Cont", E::LButtonUp);
    // The button returns to the same state as Escape but also makes the car screen topmost again,
    // although the flag was cleared above.
    Post("IDTS_Back", E::LButtonUp);
    EXPECT_EQ(g_AppState, S::CarSel);
    EXPECT_TRUE(g_GUI.IsTopmost("IDD_CarSel"));
}

TEST_F(ScreenMachine, AnOutOfRangeStateDoesNothing) {
    // IDM_Exit would open the quit menu from Main. Under a state that has no screen, the same
    // event must change nothing.
    g_AppState = (AppState)40;
    Post("IDM_Exit", E::LButtonUp);
    EXPECT_EQ((int)g_AppState, 40);
}

}  // namespace
