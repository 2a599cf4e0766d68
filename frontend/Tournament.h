// Tournaments: the stages of a TourDesc raced in any order, scored with the
// three computer drivers, and the unlocks of a won tournament. Progress lives
// in g_Profile. The C_App members (ScoreTournamentRace, FinishTournamentStage,
// IsTournamentWon, AdvanceUnlock, SelectStage, StartNewTournament) are
// declared in App.h; the helpers here serve the screen machine.
#pragma once

#include <cstdint>
#include <vector>

#include "frontend/AppGlobals.h"

// g_TourTrackIndex (AppGlobals.h): the stage of the tour at g_TourIndex.
extern int g_UnlockKind;          // 1: 1 cars, 2 tracks, 3 tournaments
extern int g_UnlockIndex;         // -1: index in the tour's list of that kind
extern float g_TourPreviewTimer;  // 0: clock of the tour selection's preview

// Per kind (0 cars, 1 tracks, 2 tournaments), one flag per entry of the won
// tour's list: unlocked by that win and still to be announced. Filled, and
// the names added to the profile, when the tournament is won.
extern std::vector<uint8_t> g_NewUnlocks[3];

// Index in g_TrackList of the first track named as the stage's TrackName;
// -1 for a tour or stage out of range or a name no track has.
int TourStageTrack(int tour, int stage);
// Index of the first tour named name; -1 when none is.
int FindTour(const char* name);
// Why the tour at index cannot be played (a message), or null when it can:
// 1 to 10 stages, each naming a known track.
const char* TourProblem(int tour);

// The message for a tournament that cannot go on: every tournament dialog
// hidden, "IDD_Message" with "Sorry!" and text, no unlock pending, so its
// OK returns to "IDD_GameSelect" (state UnlockMessage). Logged too.
void RefuseTournament(const char* text);

// What a stage's race is started with.
struct TourStageRace {
    char scenePath[128] = {};  // "Data/Scenes/" + the track's scene
    int laps = 0;
    int aiLevel = 0;       // the stage's Difficulty + the profile's, at most 2
    int carTypes[4] = {};  // the tournament car, then the three computer cars
};
// The race of the stage at g_TourTrackIndex of the tour at g_TourIndex.
// False (and a refusal message) when the tour or stage cannot be played.
bool GetTourStageRace(TourStageRace* out);

// Tour selection: g_TourIndex stepped by +1 or -1, wrapping; the profile
// remembers it, the preview restarts at stage 0. Nothing with no tours.
void StepTour(int step);
// Stage selection: the previous or next stage, wrapping. Nothing for a tour
// without stages.
void StepStage(int step);
