// The texts of the open screen, written every frame, and the splash fades.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frontend/App.h"
#include "frontend/Options.h"
#include "frontend/PlayerProfile.h"
#include "frontend/ScreenLabels.h"
#include "frontend/gui/GUI_Manager.h"
#include "race/DataLists.h"

namespace {

// An entry of a list, or null when the index is outside it.
template <typename T>
const T* At(const std::vector<T>& list, int index) {
    // The pointer goes straight into the vector, so it must not be kept past a change to the list;
    // the callers here use it within one call.
    return index >= 0 && (size_t)index < list.size() ? &list[index] : nullptr;
}

// A null name blanks the control, so the text of an earlier entry does not linger when an index is
// out of range.
void SetName(const char* control, const char* name) { g_GUI.SetText(control, name ? name : ""); }

void SetNumber(const char* control, const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    g_GUI.SetText(control, text);
}

// Null for any other level; the callers then leave the label's present text alone.
const char* DifficultyText(int level) {
    switch (level) {
    case 0: return "Difficulty: Easy";
    case 1: return "Difficulty: Medium";
    case 2: return "Difficulty: Hard";
    default: return nullptr;
    }
}

// Truncated toward zero, held inside the int range.
int Whole(double v) {
    // The negated test also catches NaN, which fails every comparison and gives 0. Both limits are
    // needed because converting a double outside the int range is undefined.
    if (!(v > -2e9)) return v != v ? 0 : -2000000000;
    if (v > 2e9) return 2000000000;
    return (int)v;
}

// Opacity rises from 0 to 255, holds, and falls back to 0. With the bounds 10, 25, 45 and 60, a
// clock of 17.5 gives 7.5 * 255 / 15 = 127.5, and 50 gives 10 * 255 / 15 = 170.
float SplashAlpha(float c, float rampStart, float fullStart, float fullEnd, float rampEnd) {
    if (c < rampStart || c >= rampEnd) return 0.0f;
    if (c < fullStart) return (c - rampStart) * 255.0f / (fullStart - rampStart);
    if (c < fullEnd) return 255.0f;
    return (rampEnd - c) * 255.0f / (rampEnd - fullEnd);
}

// Two pictures fade in and out one after the other, the second starting at 60 where the first
// ends. The last fades in from 110 to 117 and stays: at 113.5 its opacity is 3.5 * 255 / 7 =
// 127.5.
void UpdateSplash(float c) {
    float last = 0.0f;
    if (c >= 117.0f)
        last = 255.0f;
    else if (c >= 110.0f)
        last = (c - 110.0f) * 255.0f / 7.0f;
    g_GUI.SetAlpha("IDSP_SS", SplashAlpha(c, 10, 25, 45, 60));
    g_GUI.SetAlpha("IDSP_SS2", SplashAlpha(c, 60, 75, 95, 110));
    g_GUI.SetAlpha("IDSP_Splash", last);
    // From 117 to 120 the control is explicitly hidden, and from 120 on it is shown; before 117
    // its visibility is left alone.
    if (c >= 117.0f) g_GUI.Show("IDSP_Anykey", c >= 120.0f);
}

// Sorts driver numbers rather than scores, so name, score and highlight of a row all come from the
// same driver. Ties have no fixed order: scores 4, 4, 6, 0 give the order 2, 1, 0, 3, with the
// player below driver 1, while 4, 6, 4, 0 give 1, 0, 2, 3, with the player above driver 2.
void WriteStandings(const char* nameFormat, const char* scoreFormat) {
    int order[4] = {0, 1, 2, 3};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (g_Profile.scores[order[i]] < g_Profile.scores[order[j]]) {
                int t = order[i];
                order[i] = order[j];
                order[j] = t;
            }
    for (int k = 1; k <= 4; ++k) {
        const int driver = order[k - 1];
        char nameLabel[32], scoreLabel[32];
        std::snprintf(nameLabel, sizeof(nameLabel), nameFormat, k);
        std::snprintf(scoreLabel, sizeof(scoreLabel), scoreFormat, k);
        // Driver 0 is the player and has no entry in aiNames, so computer driver 1 is found at
        // index 0.
        g_GUI.SetText(nameLabel, driver == 0 ? g_Profile.name : g_Profile.aiNames[driver - 1]);
        SetNumber(scoreLabel, "%i", g_Profile.scores[driver]);
        // The highlight is written for all four rows, off as well as on, because the player's row
        // can change between calls.
        g_GUI.SetHighlighted(nameLabel, driver == 0);
        g_GUI.SetHighlighted(scoreLabel, driver == 0);
    }
}

// A tournament stage stores its track by name, so the track is searched for in g_TrackList. Null
// when the tournament or stage index is out of range or no track has that name, and the caller
// then shows a blank name.
const TrackDesc* StageTrack() {
    const TourDesc* tour = At(g_TourList, g_TourIndex);
    if (!tour || g_TourTrackIndex < 0 || g_TourTrackIndex >= kMaxTourStages) return nullptr;
    const char* wanted = tour->stages[g_TourTrackIndex].TrackName;
    for (const TrackDesc& t : g_TrackList)
        if (std::strncmp(t.Name, wanted, sizeof(t.Name)) == 0) return &t;
    return nullptr;
}

void WriteTourSel() {
    const TourDesc* tour = At(g_TourList, g_TourIndex);
    if (!tour) {
        for (const char* c : {"IDTSL_TourName", "IDTSL_TourLaps", "IDTSL_TourTracks"}) g_GUI.SetText(c, "");
        return;
    }
    g_GUI.SetText("IDTSL_TourName", tour->Name);
    SetNumber("IDTSL_TourLaps", "Number of Laps: %i", tour->Laps);
    SetNumber("IDTSL_TourTracks", "Number of Tracks:  %i", tour->Num_Tracks);
    // The hardcore choice raises the tournament's own difficulty by one, capped at Hard: 1 + 1
    // shows Hard, and 2 + 1 = 3 is brought back to 2.
    int level = tour->Difficulty + g_Profile.tourDifficulty;
    if (level > 2) level = 2;
    if (const char* text = DifficultyText(level)) g_GUI.SetText("IDTSL_TourDif", text);
}

void WriteTrackSel() {
    const TrackDesc* track = At(g_TrackList, g_Profile.quickTrack);
    SetName("IDTS_TrackName", track ? track->Name : nullptr);
    // Any direction but 0 counts as backward, the same test StartRace uses to pick the scene.
    g_GUI.SetText("IDTS_Direction", g_Profile.direction == 0 ? "Direction: Forward" : "Direction: Backward");
    SetNumber("IDTS_LapsNum", "Num of Laps: %i", g_Profile.laps);
    SetNumber("IDTS_AINum", "Opponents:  %i", g_Profile.opponents);
    if (const char* text = DifficultyText(g_Profile.aiStrength)) g_GUI.SetText("IDTS_AIStr", text);
}

void WriteTopScores() {
    const TrackDesc* track = At(g_TrackList, g_TopScoresTrack);
    SetName("IDTPS_TrackName", track ? track->Name : nullptr);
    for (int i = 1; i <= 10; ++i) {
        char nameLabel[32], timeLabel[32];
        std::snprintf(nameLabel, sizeof(nameLabel), "IDTPS_PlName%i", i);
        std::snprintf(timeLabel, sizeof(timeLabel), "IDTPS_PlTime%i", i);
        // All ten rows are cleared when there is no track, or the times of the one shown before
        // would remain.
        if (!track) {
            g_GUI.SetText(nameLabel, "");
            g_GUI.SetText(timeLabel, "");
            continue;
        }
        // The controls are numbered from 1 and the table from 0.
        g_GUI.SetText(nameLabel, track->topTen[i - 1].name);
        g_GUI.SetText(timeLabel, FormatLapTime(track->topTen[i - 1].time).c_str());
    }
}

void WriteOptions() {
    char text[96];
    // The labels come from g_PendingDisplayMode, so they show the mode held there and say nothing
    // about the one the device is using.
    std::snprintf(text, sizeof(text), "Resolution      %ix%ix%i", g_PendingDisplayMode.width,
                  g_PendingDisplayMode.height, g_PendingDisplayMode.bitCount);
    g_GUI.SetText("IDO_Resolution", text);
    g_GUI.SetText("IDO_Fullscreen",
                  g_PendingDisplayMode.windowed == 0 ? "Fullscreen       On" : "Fullscreen       Off");
}

}  // namespace

std::string FormatLapTime(float seconds) {
    const double t = seconds;
    const int m = Whole(t / 60.0);
    const int s = Whole(t - 60.0 * m);
    const int d = Whole((t - 60.0 * m - s) * 10.0);
    char text[48];
    int n = 0;
    if (m < 10)
        n = std::snprintf(text, sizeof(text), "0%i:", m);
    else if (m < 100)
        n = std::snprintf(text, sizeof(text), "%i:", m);
    else
        n = std::snprintf(text, sizeof(text), "99:");
    // n holds the length written so far, so each part is appended over the previous terminator.
    n += std::snprintf(text + n, sizeof(text) - n, s < 10 ? "0%i:" : "%i:", s);
    std::snprintf(text + n, sizeof(text) - n, "%i", d);
    return text;
}

// The splash is handled apart from the state because it can be up while a state is already set.
// States without a case keep the texts they have.
void C_App::UpdateLabels() {
    if (g_SplashShown) UpdateSplash(g_SplashClock);

    switch (g_AppState) {
    case AppState::CarSel:
    case AppState::TourCarSel: {
        // One dialog serves both the quick race and the tournament; only the state tells which of
        // the two stored cars it shows.
        const int index = g_AppState == AppState::CarSel ? g_Profile.quickCar : g_Profile.tourCar;
        const CarDesc* car = At(g_CarList, index);
        SetName("IDCS_CarName", car ? car->Name : nullptr);
        break;
    }
    case AppState::TourSel: WriteTourSel(); break;
    case AppState::TrackSel: WriteTrackSel(); break;
    case AppState::TopScores: WriteTopScores(); break;
    case AppState::TourTrackSel: {
        const TrackDesc* track = StageTrack();
        SetName("IDTTS_TrackName", track ? track->Name : nullptr);
        WriteStandings("IDTTS_PlName%i", "IDTTS_PlScore%i");
        break;
    }
    case AppState::TourStat: WriteStandings("IDTST_PlName%i", "IDTST_PlScore%i"); break;
    case AppState::Options: WriteOptions(); break;
    default: break;
    }
}

// UpdateLabels does not refresh these sliders, so this must be called whenever the car screen
// opens or its car changes. An index outside the list shows four zeros.
void C_App::ShowCarRatings(int carIndex) {
    const CarDesc* car = At(g_CarList, carIndex);
    const struct {
        const char* slider;
        float rating;
    } rows[] = {
        {"IDCS_SLCarSpeed", car ? car->ratingSpeed : 0.0f},
        {"IDCS_SLCarAccel", car ? car->ratingAccel : 0.0f},
        {"IDCS_SLCarHandle", car ? car->ratingHandling : 0.0f},
        {"IDCS_SLCarMass", car ? car->ratingMass : 0.0f},
    };
    for (const auto& row : rows) {
        g_GUI.SetSliderMax(row.slider, 100);
        // Ratings are cut to whole numbers, so 72.9 shows as 72.
        g_GUI.SetSliderValue(row.slider, Whole(row.rating));
        // The sliders only display a value, so they are disabled to keep the player from moving
        // them.
        g_GUI.SetEnabled(row.slider, false);
    }
}
