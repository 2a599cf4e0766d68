/*
 * Turns a posted GUI event into screen changes. C_App::ProcessCommands passes the event to the
 * scene, plays the click sound and calls the handler for g_AppState, which compares the posted
 * control with the names it knows. g_AppState and the visible dialogs must change together: a
 * function that opens another screen without setting the state would send the next event to the
 * wrong handler. Many Back buttons share AnswerEscape, which uses the same state to decide where
 * to return.
 */
#include "frontend/ScreenMachine.h"

#include <cstdio>
#include <cstring>

#include "engine/Sound.h"
#include "frontend/App.h"
#include "frontend/Dialogs.h"
#include "frontend/Options.h"
#include "frontend/PlayerProfile.h"
#include "frontend/QuickRace.h"
#include "frontend/RaceHandover.h"
#include "frontend/TopTen.h"
#include "frontend/Tournament.h"
#include "frontend/gui/GUI_Manager.h"
#include "race/DataLists.h"
#include "scene/TScene.h"
#include "scene/SceneTokens.h"

namespace {

// Every named test below ends here and looks at the one control in g_GUI.postedId, so a handler
// can try its controls one after another.
bool Event(const char* name, GUI_Event code) { return g_GUI.WasEvent(g_GUI.postedId, name, code); }
bool Clicked(const char* name) { return Event(name, GUI_Event::LButtonUp); }
bool Activated(const char* name) { return Clicked(name) || Event(name, GUI_Event::KeyEnter); }
// On a control that holds a choice, the left button and the right arrow key go forward, while the
// right button and the left arrow key go back.
bool Next(const char* name) { return Clicked(name) || Event(name, GUI_Event::KeyRight); }
bool Previous(const char* name) { return Event(name, GUI_Event::RButtonUp) || Event(name, GUI_Event::KeyLeft); }
// For a choice of two values, where forward and back have the same effect.
bool Toggled(const char* name) { return Next(name) || Previous(name); }
bool Entered(const char* name) { return Event(name, GUI_Event::KeyEnter); }

// Shown again where it was last placed, its first control focused.
void ShowAgain(const char* dialog) {
    g_GUI.Show(dialog, true);
    g_GUI.FocusFirst(dialog);
}

void FillScreen(const char* dialog) {
    g_GUI.FitToParent(dialog, true);
    ShowAgain(dialog);
}

// The front dialog is only focused, not shown, so it must already be visible behind the one being
// closed.
void Close(const char* dialog, const char* front, AppState next) {
    g_GUI.Show(dialog, false);
    g_GUI.FocusFirst(front);
    g_AppState = next;
}

// Fits the game selection to its parent again, unlike CloseToGameSelect, which brings it back as
// it was last placed.
void BackToGameSelect(const char* closing) {
    g_GUI.Show(closing, false);
    FillScreen("IDD_GameSelect");
    g_AppState = AppState::GameSelect;
}

void CloseToGameSelect(const char* closing) {
    g_GUI.Show(closing, false);
    ShowAgain("IDD_GameSelect");
    g_AppState = AppState::GameSelect;
}

void OpenCentred(const char* dialog, float centre, AppState next) {
    OpenDialog(dialog, DialogTopForCentre(dialog, centre));
    g_AppState = next;
}

void OpenTourCarSel() {
    OpenCentred("IDD_CarSel", 0.645f, AppState::TourCarSel);
    // The ratings are set here because UpdateLabels writes only the car's name.
    g_App.ShowCarRatings(g_Profile.tourCar);
    g_ShowcaseAngle = 90.0f;
}

void OpenStageSelection() {
    OpenDialog("IDD_TourTrackSel", 0.355f);
    g_App.SelectStage(0);
    g_AppState = AppState::TourTrackSel;
}

// The difficulty is stored before the tournament screen opens, because that screen's label adds it
// to the tournament's own level.
void ChooseDifficulty(int difficulty) {
    g_GUI.Show("IDD_SelTourDifficulty", false);
    g_TourPreviewTimer = 0.0f;
    g_App.SelectStage(0);
    g_Profile.tourDifficulty = difficulty;
    OpenCentred("IDD_TourSel", 0.645f, AppState::TourSel);
}

// After a quick race, or with the negative index set by a refused one, the message is simply
// closed. Otherwise OK moves on through the unlocks: after index 0 it asks AdvanceUnlock for index
// 1 of the same kind.
void AnswerUnlockOk() {
    if (!g_TournamentRace || g_UnlockIndex < 0)
        BackToGameSelect("IDD_Message");
    else
        g_App.AdvanceUnlock(g_UnlockKind, g_UnlockIndex + 1);
}

void AnswerTourStatOk() {
    if (g_App.IsTournamentWon())
        g_App.AdvanceUnlock(1, 0);
    else
        BackToGameSelect("IDD_TourStat");
}

void AnswerRecordOk() {
    // The state is read before CloseRecordMessage, which may change it.
    const bool tourGoesOn = g_AppState == AppState::TourRecordMessage;
    CloseRecordMessage();
    if (tourGoesOn) g_App.SelectStage(0);
}

// A stage can be started only while its stored result is -1, so one already raced cannot be run
// again for more points. An index outside the results counts as not startable.
bool StageNotRaced() {
    return g_TourTrackIndex >= 0 && g_TourTrackIndex < kProfileStages &&
           g_Profile.stageResults[g_TourTrackIndex] == -1;
}

bool TourUnlocked(int tour) {
    return tour >= 0 && tour < (int)g_TourList.size() &&
           IsNameUnlocked(g_Profile.unlockedTours, g_TourList[tour].Name);
}

// The sliders are refreshed only after a real step; with an empty car list nothing changes.
void StepShownCar(int* car, int step) {
    if (StepCar(car, step)) g_App.ShowCarRatings(*car);
}

// Joins prefix and number into a control name: "IDPS_PLSEL" and 3 give "IDPS_PLSEL3".
void SlotName(char* out, size_t size, const char* prefix, int n) { std::snprintf(out, size, "%s%d", prefix, n); }

void MainCommands() {
    if (Activated("IDM_Exit")) OpenQuitMenu(false);
    if (Activated("IDM_Start")) {
        OpenPlayerSelect();
        // No slot is chosen from here until the player picks one, and Save refuses to write in the
        // meantime.
        g_Profile.ClearFileName();
    }
    if (Activated("IDM_Options")) OpenOptionsScreen();
    if (Activated("IDM_Credits")) OpenCentred("IDD_Credits", 0.6275f, AppState::Credits);
    if (Activated("IDM_Help")) {
        OpenDialog("IDD_Help", 0.355f);
        g_AppState = AppState::Help;
    }
    if (Activated("IDM_TopScores")) OpenTopScores();
}

// The pointer lets the same stepping code work on the quick race's car or the tournament's,
// whichever the flag selects.
void CarSelCommands(bool tour) {
    int* car = tour ? &g_Profile.tourCar : &g_Profile.quickCar;
    if (Clicked("IDCS_PrevCar") || Previous("IDCS_CarName")) StepShownCar(car, -1);
    if (Clicked("IDCS_NextCar") || Next("IDCS_CarName")) StepShownCar(car, 1);
    if (Clicked("IDCS_Back")) AnswerEscape();
    if (Clicked("IDCS_Cont") || Entered("IDCS_CarName")) {
        // ConfirmQuickCar tests the lock itself, so its result can be ignored; the tournament
        // branch has to test it here.
        if (!tour) {
            ConfirmQuickCar();
        } else if (IsCarUnlocked(g_Profile.tourCar)) {
            g_GUI.Show("IDD_CarSel", false);
            OpenCentred("IDD_SelTourDifficulty", 0.52f, AppState::SelTourDifficulty);
        }
    }
}

void TrackSelCommands() {
    if (Clicked("IDTS_PrevTrack") || Previous("IDTS_TrackName")) StepQuickTrack(-1);
    if (Clicked("IDTS_NextTrack") || Next("IDTS_TrackName")) StepQuickTrack(1);
    if (Toggled("IDTS_Direction")) ToggleQuickDirection();
    if (Next("IDTS_LapsNum")) StepQuickLaps(1);
    if (Previous("IDTS_LapsNum")) StepQuickLaps(-1);
    if (Next("IDTS_AINum")) StepQuickOpponents(1);
    if (Previous("IDTS_AINum")) StepQuickOpponents(-1);
    if (Next("IDTS_AIStr")) StepQuickStrength(1);
    if (Previous("IDTS_AIStr")) StepQuickStrength(-1);
    if (Clicked("IDTS_Back")) BackToQuickCarSel();
    // A locked track can be stepped to and looked at, but Continue and Enter do nothing on it.
    if ((Clicked("IDTS_Cont") || Entered("IDTS_TrackName")) && QuickTrackChosen()) g_App.StartRace(false);
}

void RaceCommands() {
    // While the race runs only its end is looked for; the pause menu's buttons are answered only
    // when the scene is paused.
    if (!TScene::IsPaused()) {
        CheckRaceOver();
        return;
    }
    if (Activated("IDGM_Resume")) g_App.ResumeRace();
    if (Activated("IDGM_Restart")) g_App.RestartRace();
    if (Activated("IDGM_Back")) g_App.LeaveRace();
}

void PlayerSelectCommands() {
    if (Clicked("IDPS_Back")) LeavePlayerSelect();
    for (int n = 1; n <= kProfileSlots; ++n) {
        char name[32];
        SlotName(name, sizeof name, "IDPS_PLSEL", n);
        if (Activated(name)) ActivateProfileSlot(n);
        SlotName(name, sizeof name, "IDPS_DelPL", n);
        if (Activated(name)) OpenDeleteProfile(n);
    }
}

void GameSelectCommands() {
    if (Activated("IDGS_Main")) {
        // The main screen must be shown first, since Close only gives it the focus.
        FillScreen("IDD_Main");
        Close("IDD_GameSelect", "IDD_Main", AppState::Main);
        // Saving has to come before the file name is cleared; the other way round there would be
        // no slot to write to.
        g_Profile.Save();
        g_Profile.ClearFileName();
    }
    if (Activated("IDGS_Quick")) {
        OpenQuickCarSel();
        g_App.ShowCarRatings(g_Profile.quickCar);
    }
    if (Activated("IDGS_Exit")) {
        // The profile is written before the question is asked, so it is already stored when Yes
        // destroys the window.
        g_Profile.Save();
        OpenQuitMenu(true);
    }
    if (Activated("IDGS_Tour")) {
        // A name of "-1" means no tournament is in progress, so the player goes straight to the
        // car; otherwise the game asks whether to continue.
        if (std::strcmp(g_Profile.tourName, "-1") == 0)
            OpenTourCarSel();
        else
            OpenCentred("IDD_ContTour", 0.52f, AppState::ContTour);
    }
}

void QuitCommands() {
    if (Clicked("IDQM_No")) AnswerEscape();
    if (Clicked("IDQM_Yes")) DestroyWindow(g_hWnd);
}

void ContTourCommands() {
    if (Activated("IDCT_New")) {
        // The old tournament is given up at this point, not when the new one starts: backing out
        // of the car screen afterwards does not bring its name back.
        CopyText(g_Profile.tourName, sizeof g_Profile.tourName, "-1");
        g_GUI.Show("IDD_ContTour", false);
        OpenTourCarSel();
    }
    if (Activated("IDCT_Cont")) {
        // The profile keeps the tournament by name, so its place in the current list is looked up;
        // a negative result means it was not found.
        const int tour = FindTour(g_Profile.tourName);
        if (tour < 0) {
            // A profile naming a tour the list no longer holds.
            RefuseTournament("This tournament does not exist.");
        } else {
            g_GUI.Show("IDD_ContTour", false);
            g_TourIndex = tour;
            OpenStageSelection();
        }
    }
    if (Clicked("IDCT_Back")) AnswerEscape();
}

void TourSelCommands() {
    if (Clicked("IDTSL_PrevTour") || Previous("IDTSL_TourName")) StepTour(-1);
    if (Clicked("IDTSL_NextTour") || Next("IDTSL_TourName")) StepTour(1);
    if (Clicked("IDTSL_Back")) AnswerEscape();
    // The unlock test comes first, so StartNewTournament does not run for a locked tournament.
    // When it returns false, the stage screen is not opened.
    if ((Clicked("IDTSL_Cont") || Entered("IDTSL_TourName")) && TourUnlocked(g_TourIndex) &&
        g_App.StartNewTournament()) {
        g_GUI.Show("IDD_TourSel", false);
        OpenStageSelection();
    }
}

void TourTrackSelCommands() {
    if (Clicked("IDTTS_PrevTrack") || Previous("IDTTS_TrackName")) StepStage(-1);
    if (Clicked("IDTTS_NextTrack") || Next("IDTTS_TrackName")) StepStage(1);
    if ((Clicked("IDTTS_Cont") || Entered("IDTTS_TrackName")) && StageNotRaced()) g_App.StartRace(true);
    if (Clicked("IDTTS_Back")) AnswerEscape();
}

void TopScoresCommands() {
    if (Clicked("IDTPS_PrevTrack") || Previous("IDTPS_TrackName")) StepTopScoresTrack(-1);
    if (Clicked("IDTPS_NextTrack") || Next("IDTPS_TrackName")) StepTopScoresTrack(1);
    if (Clicked("IDTPS_Back")) CloseTopScores();
}

// The events that count as a press for the click sound; others, such as mere movement over a
// control, stay silent.
bool Clicks(GUI_Event e) {
    return e == GUI_Event::LButtonUp || e == GUI_Event::RButtonUp || e == GUI_Event::KeyEnter ||
           e == GUI_Event::KeyLeft || e == GUI_Event::KeyRight;
}

}  // namespace

// Both cases show the same dialog. The state records which screen lies behind it, so that No or
// Escape can return the focus there.
void OpenQuitMenu(bool overGameSelect) {
    OpenCentred("IDD_QuitMenu", 0.52f, overGameSelect ? AppState::GameQuitMenu : AppState::QuitMenu);
}

// Steps back one screen according to g_AppState. In the tournament, for example, repeated calls
// lead from the tournament list to the difficulty, then to the car and then to the game selection.
// On message screens it has the same effect as OK.
void AnswerEscape() {
    switch (g_AppState) {
    case AppState::Main:
        // Escape does not open the quit question while the splash is still showing.
        if (!g_SplashShown) OpenQuitMenu(false);
        break;
    case AppState::Options: OptionsBack(); break;
    case AppState::Help: Close("IDD_Help", "IDD_Main", AppState::Main); break;
    case AppState::Credits: Close("IDD_Credits", "IDD_Main", AppState::Main); break;
    case AppState::CarSel:
    case AppState::TourCarSel: CloseToGameSelect("IDD_CarSel"); break;
    case AppState::TrackSel:
        // Unlike its Back button, Escape leaves the car screen's stacking alone.
        g_GUI.Show("IDD_TrackSel", false);
        ShowAgain("IDD_CarSel");
        g_AppState = AppState::CarSel;
        break;
    case AppState::QuitMenu: Close("IDD_QuitMenu", "IDD_Main", AppState::Main); break;
    case AppState::PlayerSelect:
        // During name entry the first Escape only ends the typing; it takes another to leave the
        // screen.
        if (g_NameEntryMode)
            CancelProfileName();
        else
            LeavePlayerSelect();
        break;
    case AppState::GameSelect: OpenQuitMenu(true); break;
    case AppState::GameQuitMenu: Close("IDD_QuitMenu", "IDD_GameSelect", AppState::GameSelect); break;
    case AppState::TourSel:
        // The difficulty screen is shown again where it was, and the difficulty already stored
        // stays until another is chosen.
        g_GUI.Show("IDD_TourSel", false);
        ShowAgain("IDD_SelTourDifficulty");
        g_AppState = AppState::SelTourDifficulty;
        break;
    case AppState::SelTourDifficulty:
        g_GUI.Show("IDD_SelTourDifficulty", false);
        ShowAgain("IDD_CarSel");
        g_AppState = AppState::TourCarSel;
        break;
    case AppState::ContTour: CloseToGameSelect("IDD_ContTour"); break;
    case AppState::TourTrackSel: Close("IDD_TourTrackSel", "IDD_GameSelect", AppState::GameSelect); break;
    case AppState::UnlockMessage: AnswerUnlockOk(); break;
    case AppState::TourStat: AnswerTourStatOk(); break;
    case AppState::TopScores: CloseTopScores(); break;
    case AppState::RecordMessage:
    case AppState::TourRecordMessage:
    case AppState::TourEndRecordMessage: AnswerRecordOk(); break;
    default: break;  // the race and the delete question
    }
}

// The switch reads g_AppState once, so when a handler changes the state, the new state's handler
// does not see the event in this call.
void C_App::ProcessCommands() {
    const GUI_Event event = g_GUI.event;
    // The scene gets the event before any menu handler can stop or replace it.
    g_Scene.OnCommand(g_GUI.postedId, (int)event, (int)g_GUI.buttonState);
    const bool racing = TScene::IsRunning() && !TScene::IsPaused();
    // An id of 0 means no control was posted. Presses make no sound while a race is running, but
    // the pause menu does click.
    if (g_GUI.postedId != 0 && Clicks(event) && !racing) g_Sound.PlaySample(g_MenuClickSound, 0);

    switch (g_AppState) {
    case AppState::Main: MainCommands(); break;
    case AppState::Options: ProcessOptionsCommands(*this); break;
    case AppState::Help:
        if (Clicked("IDH_Back")) AnswerEscape();
        break;
    case AppState::Credits:
        if (Clicked("IDC_Back")) AnswerEscape();
        break;
    case AppState::CarSel: CarSelCommands(false); break;
    case AppState::TrackSel: TrackSelCommands(); break;
    case AppState::Race: RaceCommands(); break;
    case AppState::QuitMenu:
    case AppState::GameQuitMenu: QuitCommands(); break;
    case AppState::PlayerSelect: PlayerSelectCommands(); break;
    case AppState::GameSelect: GameSelectCommands(); break;
    case AppState::TourSel: TourSelCommands(); break;
    case AppState::TourCarSel: CarSelCommands(true); break;
    case AppState::SelTourDifficulty:
        if (Activated("IDSTD_Normal")) ChooseDifficulty(0);
        if (Activated("IDSTD_Harcore")) ChooseDifficulty(1);
        if (Clicked("IDSTD_Back")) AnswerEscape();
        break;
    case AppState::ContTour: ContTourCommands(); break;
    case AppState::TourTrackSel: TourTrackSelCommands(); break;
    case AppState::UnlockMessage:
        if (Clicked("IDM_Ok")) AnswerUnlockOk();
        break;
    case AppState::TourStat:
        if (Clicked("IDTST_Ok")) AnswerTourStatOk();
        break;
    case AppState::TopScores: TopScoresCommands(); break;
    case AppState::RecordMessage:
    case AppState::TourRecordMessage:
    case AppState::TourEndRecordMessage:
        if (Clicked("IDM_Ok")) AnswerRecordOk();
        break;
    // Only these two buttons answer the question, because AnswerEscape has no case for this state.
    case AppState::DelProfile:
        if (Activated("IDDP_No")) CancelDeleteProfile();
        if (Activated("IDDP_Yes")) ConfirmDeleteProfile();
        break;
    default: break;
    }
}
