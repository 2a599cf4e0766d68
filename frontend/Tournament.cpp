/*
 * Runs a tournament from choosing a tour to announcing what its win unlocked. StartNewTournament
 * draws three opponents into g_Profile, GetTourStageRace turns the selected stage into race
 * settings, ScoreTournamentRace adds the points, and FinishTournamentStage marks the stage and
 * picks the next screen. Scoring has to come before finishing, because the last stage's finish
 * decides the win from the scores. A win adds names to the profile and sets flags in g_NewUnlocks,
 * which AdvanceUnlock then walks one message at a time. Tours or stages that cannot be played end
 * in RefuseTournament.
 */
#include "frontend/Tournament.h"

#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "engine/TextTokens.h"
#include "frontend/App.h"
#include "frontend/AppGlobals.h"
#include "frontend/Dialogs.h"
#include "frontend/PlayerProfile.h"
#include "frontend/QuickRace.h"
#include "frontend/RandomIndex.h"
#include "frontend/TopTen.h"
#include "frontend/gui/GUI_Manager.h"
#include "race/DataLists.h"

// Kind and index together name the unlock being announced. Kinds count from 1, while g_NewUnlocks
// is indexed from 0, hence the kind - 1 where it is used.
int g_UnlockKind = 1;
int g_UnlockIndex = -1;
float g_TourPreviewTimer = 0.0f;
std::vector<uint8_t> g_NewUnlocks[3];

namespace {

const TourDesc* TourAt(int tour) {
    if (tour < 0 || tour >= (int)g_TourList.size()) return nullptr;
    return &g_TourList[tour];
}

// Stages in use, 0 when the count lies outside 1..kMaxTourStages.
int StageCount(const TourDesc& t) { return t.Num_Tracks >= 1 && t.Num_Tracks <= kMaxTourStages ? t.Num_Tracks : 0; }

// A kind other than 1 or 2 falls through to the tours, as it does in ProfileUnlocks, so the two
// stay paired.
const std::vector<NameEntry>& TourUnlocks(const TourDesc& t, int kind) {
    return kind == 1 ? t.unlockCars : kind == 2 ? t.unlockTracks : t.unlockTours;
}

std::vector<NameEntry>& ProfileUnlocks(int kind) {
    return kind == 1 ? g_Profile.unlockedCars : kind == 2 ? g_Profile.unlockedTracks : g_Profile.unlockedTours;
}

// An index of g_AINames whose name is none of the taken ones, each such
// index equally likely; -1 when none is left.
int DrawName(const char* const* taken, int takenCount) {
    std::vector<int> free;
    for (int i = 0; i < (int)g_AINames.size(); ++i) {
        bool clash = false;
        for (int k = 0; k < takenCount; ++k)
            if (std::strcmp(g_AINames[i].name, taken[k]) == 0) clash = true;
        if (!clash) free.push_back(i);
    }
    return free.empty() ? -1 : free[RandomIndex((int)free.size())];
}

// An index of g_CarList that is none of the taken ones; -1 when none is left.
int DrawCar(const int* taken, int takenCount) {
    std::vector<int> free;
    for (int i = 0; i < (int)g_CarList.size(); ++i) {
        bool clash = false;
        for (int k = 0; k < takenCount; ++k)
            if (taken[k] == i) clash = true;
        if (!clash) free.push_back(i);
    }
    return free.empty() ? -1 : free[RandomIndex((int)free.size())];
}

void BackToGameSelect() {
    g_GUI.FitToParent("IDD_GameSelect", true);
    g_GUI.Show("IDD_GameSelect", true);
    g_GUI.FocusFirst("IDD_GameSelect");
    g_AppState = AppState::GameSelect;
}

// The won tour's names not yet in the profile join it, flagged for the
// announcements; a name listed twice is added and announced once.
void ApplyUnlocks(const TourDesc& t) {
    for (int kind = 1; kind <= 3; ++kind) {
        const std::vector<NameEntry>& list = TourUnlocks(t, kind);
        std::vector<NameEntry>& have = ProfileUnlocks(kind);
        std::vector<uint8_t>& fresh = g_NewUnlocks[kind - 1];
        fresh.assign(list.size(), 0);
        for (size_t i = 0; i < list.size(); ++i) {
            // The profile's list grows inside this loop, so a second listing of the same name is
            // found here and gets no flag.
            if (IsNameUnlocked(have, list[i].name)) continue;
            have.push_back(list[i]);
            fresh[i] = 1;
        }
    }
}

}  // namespace

// Tracks are matched by exact name, case included. Tour and stage are range-checked here, so
// callers can pass a raw selection and test for -1.
int TourStageTrack(int tour, int stage) {
    const TourDesc* t = TourAt(tour);
    if (!t || stage < 0 || stage >= StageCount(*t)) return -1;
    for (int i = 0; i < (int)g_TrackList.size(); ++i)
        if (std::strcmp(g_TrackList[i].Name, t->stages[stage].TrackName) == 0) return i;
    return -1;
}

int FindTour(const char* name) {
    for (int i = 0; i < (int)g_TourList.size(); ++i)
        if (std::strcmp(g_TourList[i].Name, name) == 0) return i;
    return -1;
}

// The checks go from tour to stage count to each stage's track, and the first failure is reported.
// The text is a literal, so the caller need not free or copy it.
const char* TourProblem(int tour) {
    const TourDesc* t = TourAt(tour);
    if (!t) return "This tournament does not exist.";
    if (StageCount(*t) == 0) return "This tournament has no valid stage count.";
    for (int s = 0; s < StageCount(*t); ++s)
        if (TourStageTrack(tour, s) < 0) return "A stage of this tournament names an unknown track.";
    return nullptr;
}

void RefuseTournament(const char* text) {
    g_Log.Write(std::string("Tournament refused: ") + text);
    // A refusal can come from several screens, so all six dialogs are hidden without asking which
    // one is open.
    for (const char* d :
         {"IDD_CarSel", "IDD_SelTourDifficulty", "IDD_TourSel", "IDD_ContTour", "IDD_TourTrackSel", "IDD_TourStat"})
        g_GUI.Show(d, false);
    OpenDialog("IDD_Message", 0.355f);
    g_GUI.SetText("IDM_Label1", "Sorry!");
    g_GUI.SetText("IDM_Label2", text);
    g_UnlockIndex = -1;
    g_AppState = AppState::UnlockMessage;
}

bool GetTourStageRace(TourStageRace* out) {
    // Must come before the indexing below: a null result proves that g_TourIndex is in range and
    // the stage count valid. The stage index itself is checked through TourStageTrack.
    const char* problem = TourProblem(g_TourIndex);
    if (problem) {
        RefuseTournament(problem);
        return false;
    }
    const TourDesc& t = g_TourList[g_TourIndex];
    const int track = TourStageTrack(g_TourIndex, g_TourTrackIndex);
    if (track < 0) {
        RefuseTournament("This stage does not exist.");
        return false;
    }
    // The player's car goes first and the computer cars follow in profile order; carTypes keeps
    // that order. They are checked against the car list before out is touched, so a refusal leaves
    // out unchanged.
    const int cars[4] = {g_Profile.tourCar, g_Profile.aiCars[0], g_Profile.aiCars[1], g_Profile.aiCars[2]};
    for (int c : cars)
        if (c < 0 || c >= (int)g_CarList.size()) {
            RefuseTournament("A car of this tournament is missing.");
            return false;
        }
    const TourTrackEntry& s = t.stages[g_TourTrackIndex];
    const TrackDesc& k = g_TrackList[track];
    std::snprintf(out->scenePath, sizeof out->scenePath, "Data/Scenes/%s",
                  s.Direction == 1 ? k.Track_Fwd : k.Track_Bck);
    out->laps = s.Laps;
    // The sum is held to 0..2: a stage at 2 with a profile difficulty of 1 gives 3 and becomes 2,
    // while 1 + 0 stays 1.
    int level = s.Difficulty + g_Profile.tourDifficulty;
    out->aiLevel = level > 2 ? 2 : level < 0 ? 0 : level;
    for (int i = 0; i < 4; ++i) out->carTypes[i] = cars[i];
    return true;
}

void StepTour(int step) {
    if (g_TourList.empty()) return;
    g_TourIndex = StepWrapped(g_TourIndex, step, 0, (int)g_TourList.size() - 1);
    g_Profile.tourIndex = g_TourIndex;
    g_TourPreviewTimer = 0.0f;
    // Comes after g_TourIndex is changed, because SelectStage looks up the stage's track in the
    // current tour.
    g_App.SelectStage(0);
}

void StepStage(int step) {
    const TourDesc* t = TourAt(g_TourIndex);
    if (!t || StageCount(*t) == 0) return;
    g_App.SelectStage(StepWrapped(g_TourTrackIndex, step, 0, StageCount(*t) - 1));
}

// Also points g_TopScoresTrack at the stage's track, which makes InsertTopTen file a lap from this
// race in the right list.
void C_App::SelectStage(int stage) {
    g_TourTrackIndex = stage;
    // A stage without a known track leaves the top ten where it was; its
    // race is refused when started.
    const int track = TourStageTrack(g_TourIndex, stage);
    if (track >= 0) g_TopScoresTrack = track;
}

// Needs g_TourIndex and the profile's name and tourCar set beforehand. Names and cars are all
// drawn before the profile is written, so a refusal leaves the earlier progress as it was.
bool C_App::StartNewTournament() {
    const char* problem = TourProblem(g_TourIndex);
    if (problem) {
        RefuseTournament(problem);
        return false;
    }
    // Slot 0 holds the player's own name and car, which keeps an opponent from getting either.
    // Draw i checks the first i + 1 slots, the player and the opponents drawn so far.
    const char* takenNames[4] = {g_Profile.name, nullptr, nullptr, nullptr};
    int names[3];
    int takenCars[4] = {g_Profile.tourCar, -1, -1, -1};
    int cars[3];
    for (int i = 0; i < 3; ++i) {
        names[i] = DrawName(takenNames, i + 1);
        if (names[i] < 0) {
            RefuseTournament("There are too few computer driver names.");
            return false;
        }
        takenNames[i + 1] = g_AINames[names[i]].name;
    }
    for (int i = 0; i < 3; ++i) {
        cars[i] = DrawCar(takenCars, i + 1);
        if (cars[i] < 0) {
            RefuseTournament("There are too few cars for a tournament.");
            return false;
        }
        takenCars[i + 1] = cars[i];
    }
    CopyText(g_Profile.tourName, sizeof g_Profile.tourName, g_TourList[g_TourIndex].Name);
    // -1 marks a stage as not yet raced; FinishTournamentStage looks for it to tell whether the
    // tournament is over.
    for (int& r : g_Profile.stageResults) r = -1;
    for (int& s : g_Profile.scores) s = 0;
    for (int i = 0; i < 3; ++i) {
        CopyText(g_Profile.aiNames[i], sizeof g_Profile.aiNames[i], g_AINames[names[i]].name);
        g_Profile.aiCars[i] = cars[i];
    }
    return true;
}

// The player's finishing place fixes the player's points, and the other three shares go to the
// computer drivers in a drawn order. A place outside 1..4 changes nothing.
void C_App::ScoreTournamentRace(int place) {
    if (place < 1 || place > 4) return;
    // The computer drivers' order among themselves is drawn, not raced.
    static const int kOrders[3][3] = {{1, 3, 2}, {2, 1, 3}, {3, 2, 1}};
    // One row per player place: the player's points first, then the others' from best to worst.
    // Second place with order {3, 2, 1} gives the player 4, driver 3 gets 8, driver 2 gets 2 and
    // driver 1 gets 1.
    static const int kPoints[4][4] = {{8, 4, 2, 1}, {4, 8, 2, 1}, {2, 8, 4, 1}, {1, 8, 4, 2}};
    const int* order = kOrders[RandomIndex(3)];
    const int* points = kPoints[place - 1];
    g_Profile.scores[0] += points[0];
    for (int i = 0; i < 3; ++i) g_Profile.scores[order[i]] += points[i + 1];
}

void C_App::FinishTournamentStage(bool recorded) {
    const TourDesc* t = TourAt(g_TourIndex);
    if (!t || StageCount(*t) == 0 || g_TourTrackIndex < 0 || g_TourTrackIndex >= StageCount(*t)) {
        RefuseTournament("This stage does not exist.");
        return;
    }
    g_Profile.stageResults[g_TourTrackIndex] = 1;
    bool over = true;
    // Looks at the stages in use only; results past the tour's count may stay -1 without holding
    // the tournament open.
    for (int s = 0; s < StageCount(*t); ++s)
        if (g_Profile.stageResults[s] == -1) over = false;

    if (!over) {
        if (recorded) {
            // The state is set after the message opens and tells CloseRecordMessage to go on to
            // the stage selection. The final stage below uses its own state to reach the
            // standings.
            ShowRecordMessage();
            g_AppState = AppState::TourRecordMessage;
        } else {
            OpenDialog("IDD_TourTrackSel", 0.355f);
            SelectStage(0);
            g_AppState = AppState::TourTrackSel;
        }
        return;
    }
    if (recorded) {
        ShowRecordMessage();
        g_AppState = AppState::TourEndRecordMessage;
    } else {
        OpenDialog("IDD_TourStat", 0.355f);
        g_AppState = AppState::TourStat;
    }
    const bool won = IsTournamentWon();
    // Set even while the record message is up, since CloseRecordMessage later opens the standings
    // without filling in these labels.
    g_GUI.SetText("IDTST_Label1", won ? "Congratulations!" : "Sorry!");
    g_GUI.SetText("IDTST_Label2",
                  won ? "You won the tournament!" : "You lost in this tournament. Practice and try again!");
    // Replaced before the save below, so a saved win no longer carries the finished tour's name.
    CopyText(g_Profile.tourName, sizeof g_Profile.tourName, "-1");
    // Empties flags left from an earlier win, so after a loss AdvanceUnlock finds nothing to
    // announce and returns to the game selection.
    for (std::vector<uint8_t>& fresh : g_NewUnlocks) fresh.clear();
    if (won) {
        // Unlocked once, at the win, and kept even if the game closes before
        // every announcement was seen.
        ApplyUnlocks(*t);
        g_Profile.Save();
    }
}

// A tie for the top score counts as a win: 16 against 16, 10 and 3 wins, 16 against 17 does not.
bool C_App::IsTournamentWon() {
    for (int i = 1; i < 4; ++i)
        if (g_Profile.scores[0] < g_Profile.scores[i]) return false;
    return true;
}

// Shows the next flagged unlock at or after index from in this kind, then searches later kinds
// from 0. With cars {0, 1}, no tracks and tours {1}, (1, 0) announces car 1 and (1, 2) goes on to
// tour 0. Flags are not cleared when shown, so the caller has to pass an index beyond the last one
// announced.
void C_App::AdvanceUnlock(int kind, int from) {
    // Read before the state changes below; it tells whether the standings or an earlier message
    // has to be hidden.
    const bool fromStandings = g_AppState == AppState::TourStat;
    for (; kind >= 1 && kind <= 3; ++kind, from = 0) {
        g_UnlockKind = kind;
        g_UnlockIndex = -1;
        const std::vector<uint8_t>& fresh = g_NewUnlocks[kind - 1];
        for (int i = from < 0 ? 0 : from; i < (int)fresh.size(); ++i)
            if (fresh[i]) {
                g_UnlockIndex = i;
                break;
            }
        if (g_UnlockIndex < 0) continue;
        if (fromStandings) g_GUI.Show("IDD_TourStat", false);
        OpenDialog("IDD_Message", 0.355f);
        g_GUI.SetText("IDM_Label1", "Congratulations!");
        g_GUI.SetText("IDM_Label2", kind == 1   ? "A new car has been unlocked!"
                                    : kind == 2 ? "A new track has been unlocked!"
                                                : "You are invited to a new tournament!");
        g_AppState = AppState::UnlockMessage;
        return;
    }
    // Nothing left to announce, or a kind outside 1..3: the open dialog closes and no unlock stays
    // selected.
    g_UnlockIndex = -1;
    g_GUI.Show(fromStandings ? "IDD_TourStat" : "IDD_Message", false);
    BackToGameSelect();
}
