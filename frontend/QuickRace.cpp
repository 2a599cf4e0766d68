/*
 * Walks the player through choosing a car and then a track for a single race, editing g_Profile
 * and swapping one dialog for the other. Stepping runs over the whole lists, locked entries
 * included; the unlock test comes at confirmation, in ConfirmQuickCar and QuickTrackChosen.
 * Unlocks are held by name, so an index is first checked against its list and then turned into a
 * name.
 */
#include "frontend/QuickRace.h"

#include <cstring>

#include "frontend/AppGlobals.h"
#include "frontend/Dialogs.h"
#include "frontend/PlayerProfile.h"
#include "frontend/gui/GUI_Manager.h"

bool IsNameUnlocked(const std::vector<NameEntry>& unlocked, const char* name) {
    for (const NameEntry& e : unlocked)
        if (std::strcmp(e.name, name) == 0) return true;
    return false;
}

bool IsCarUnlocked(int car) {
    if (car < 0 || car >= (int)g_CarList.size()) return false;
    return IsNameUnlocked(g_Profile.unlockedCars, g_CarList[car].Name);
}

bool IsTrackUnlocked(int track) {
    if (track < 0 || track >= (int)g_TrackList.size()) return false;
    return IsNameUnlocked(g_Profile.unlockedTracks, g_TrackList[track].Name);
}

// With 0..3, a step up from 3 gives 0 and a step down from 0 gives 3; a stray 9 becomes 0 or 3
// without being stepped.
int StepWrapped(int value, int step, int lo, int hi) {
    if (value < lo || value > hi) return step > 0 ? lo : hi;
    value += step;
    if (value > hi) return lo;
    if (value < lo) return hi;
    return value;
}

bool StepCar(int* car, int step) {
    // An empty list would make the upper bound -1, and a step down would store that as the index.
    if (g_CarList.empty()) return false;
    *car = StepWrapped(*car, step, 0, (int)g_CarList.size() - 1);
    return true;
}

void OpenQuickCarSel() {
    OpenDialog("IDD_CarSel", DialogTopForCentre("IDD_CarSel", 0.645f));
    g_ShowcaseAngle = 90.0f;
    g_AppState = AppState::CarSel;
}

bool ConfirmQuickCar() {
    // This also refuses an index outside g_CarList, so the track screen is not reached without a
    // real car.
    if (!IsCarUnlocked(g_Profile.quickCar)) return false;
    g_GUI.Show("IDD_CarSel", false);
    OpenDialog("IDD_TrackSel", DialogTopForCentre("IDD_TrackSel", 0.645f));
    // A stored track beyond the list leaves the top ten where it was.
    if (g_Profile.quickTrack >= 0 && g_Profile.quickTrack < (int)g_TrackList.size())
        g_TopScoresTrack = g_Profile.quickTrack;
    g_AppState = AppState::TrackSel;
    return true;
}

void StepQuickTrack(int step) {
    if (g_TrackList.empty()) return;
    g_Profile.quickTrack = StepWrapped(g_Profile.quickTrack, step, 0, (int)g_TrackList.size() - 1);
    g_TopScoresTrack = g_Profile.quickTrack;
}

void ToggleQuickDirection() { g_Profile.direction = g_Profile.direction == 0 ? 1 : 0; }

void StepQuickLaps(int step) {
    // An odd count read from a file keeps its parity until it wraps.
    int laps = g_Profile.laps + 2 * step;
    // 8 + 2 = 10 becomes 2 and 2 - 2 = 0 becomes 8; an odd 7 steps to 9 and so also lands on 2.
    if (laps > 8) laps = 2;
    if (laps < 2) laps = 8;
    g_Profile.laps = laps;
}

void StepQuickOpponents(int step) { g_Profile.opponents = StepWrapped(g_Profile.opponents, step, 0, 3); }

void StepQuickStrength(int step) { g_Profile.aiStrength = StepWrapped(g_Profile.aiStrength, step, 0, 2); }

bool QuickTrackChosen() { return IsTrackUnlocked(g_Profile.quickTrack); }

void BackToQuickCarSel() {
    g_GUI.Show("IDD_TrackSel", false);
    g_GUI.SetTopmost("IDD_CarSel", true);
    g_GUI.Show("IDD_CarSel", true);
    g_GUI.FocusFirst("IDD_CarSel");
    g_AppState = AppState::CarSel;
}
