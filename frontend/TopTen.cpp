/*
 * Keeps each track's ten best laps: fills the lists with invented entries, lays a text file over
 * them, writes them back and files a new lap in time order. The lists live in g_TrackList, so that
 * list and g_AINames have to be filled before the defaults are made or the file is read.
 * g_TopScoresTrack picks the list a lap goes into and is also the track stepped through on the
 * scores screen. The dialog functions move between screens by showing or hiding dialogs and
 * setting g_AppState.
 */
#include "frontend/TopTen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "engine/BodyTokens.h"
#include "engine/TextTokens.h"
#include "frontend/App.h"
#include "frontend/Dialogs.h"
#include "frontend/PlayerProfile.h"
#include "frontend/RandomIndex.h"
#include "frontend/gui/GUI_Manager.h"
#include "platform/win32/FileOpen.h"
#include "race/ListTokens.h"

namespace {

// Has to match the length of TrackDesc::topTen: the writer walks that whole array, while the
// reader takes exactly this many pairs.
constexpr int kEntries = 10;

bool NameTaken(const TopTenEntry* list, int count, const char* name)
{
    for (int i = 0; i < count; ++i)
        if (std::strcmp(list[i].name, name) == 0)
            return true;
    return false;
}

// Is there a name in the AI list not yet among the first `count` entries?
bool FreeNameLeft(const TopTenEntry* list, int count)
{
    for (const NameEntry& n : g_AINames)
        if (!NameTaken(list, count, n.name))
            return true;
    return false;
}

// Compares with entries 0 to i-1 only, so a track's list must be filled from the top; what stands
// at i and below is ignored.
void DrawDefaultName(TopTenEntry* list, int i)
{
    if (g_AINames.empty()) {
        StoreNameToken(list[i].name, sizeof list[i].name, kTopTenFallbackName);
        return;
    }
    // Decided before the loop so that it can end: names are redrawn only while an unused one
    // exists. Otherwise the first draw is kept, repeat or not.
    const bool mustDiffer = FreeNameLeft(list, i);
    const char* name;
    do
        name = g_AINames[RandomIndex((int)g_AINames.size())].name;
    while (mustDiffer && NameTaken(list, i, name));
    StoreNameToken(list[i].name, sizeof list[i].name, name);
}

TrackDesc* FindTrack(const char* name)
{
    for (TrackDesc& t : g_TrackList)
        if (std::strcmp(t.Name, name) == 0)
            return &t;
    return nullptr;
}

// Ten pairs into the track; false when the file ends or a time is no number.
bool ReadBlock(std::istream& in, TopTenEntry* list)
{
    char name[kSceneTokenSize], time[kSceneTokenSize];
    for (int i = 0; i < kEntries; ++i) {
        float t = 0;
        // The entry is stored after both tokens are read and the time parsed, so a broken pair
        // leaves the default at that place whole.
        if (!ReadSceneToken(in, name, sizeof name) || !ReadSceneToken(in, time, sizeof time) ||
            !ParseBodyFloat(time, &t))
            return false;
        CopyText(list[i].name, sizeof list[i].name, name);
        list[i].time = t;
    }
    return true;
}

bool SkipTokens(std::istream& in, int count)
{
    char t[kSceneTokenSize];
    for (int i = 0; i < count; ++i)
        if (!ReadSceneToken(in, t, sizeof t))
            return false;
    return true;
}

} // namespace

void MakeTopTenDefaults()
{
    for (TrackDesc& track : g_TrackList) {
        for (int i = 0; i < kEntries; ++i) {
            DrawDefaultName(track.topTen, i);
            const float u = (float)std::rand() / 32767.0f;
            // The 1.5 step is larger than the 1.4 spread, which keeps the list ascending without a
            // sort. Entry 0 falls in 18.6 to 20.0 and entry 1 in 20.1 to 21.5.
            track.topTen[i].time = 20.0f + 1.5f * (float)i - u * 1.4f;
        }
    }
}

void ReadTopTen(std::istream& in)
{
    MakeTopTenDefaults();
    char t[kSceneTokenSize];
    while (ReadSceneToken(in, t, sizeof t) && !IsListEnd(t)) {
        TrackDesc* track = FindTrack(t);
        // An unknown track's block is still consumed, ten names and ten times, so that the next
        // token read is a track name again.
        const bool inStep = track ? ReadBlock(in, track->topTen) : SkipTokens(in, 2 * kEntries);
        if (!inStep)
            return;
    }
}

void ReadTopTen(const char* path)
{
    std::string text;
    if (!ReadListText(path, &text)) {
        MakeTopTenDefaults();
        return;
    }
    std::istringstream in(text);
    ReadTopTen(in);
}

std::string WriteTopTenText()
{
    std::string out;
    for (const TrackDesc& track : g_TrackList) {
        AppendNameLine(&out, track.Name);
        for (const TopTenEntry& e : track.topTen) {
            AppendNameLine(&out, e.name);
            char time[32];
            // %g keeps six significant digits, so 20.123456 is written as 20.1235 and comes back
            // slightly rounded after a restart.
            std::snprintf(time, sizeof time, "%g\r\n", e.time);
            out += time;
        }
    }
    out += "End\r\n";
    return out;
}

void WriteTopTen(const char* path)
{
    const std::string text = WriteTopTenText();
    Win32_ReplaceFileBytes(path, text.data(), text.size());
}

// Files the lap under g_TopScoresTrack with the profile's name, and returns true only if it made
// the list. The list must be ascending for the search to find the right place.
bool C_App::InsertTopTen(float bestLap)
{
    // -1 (or nothing above 0) means no lap was completed.
    if (!(bestLap > 0.0f) || !std::isfinite(bestLap))
        return false;
    if (g_TopScoresTrack < 0 || g_TopScoresTrack >= (int)g_TrackList.size())
        return false;
    TopTenEntry* list = g_TrackList[g_TopScoresTrack].topTen;
    int i = 0;
    // A tie ranks below the older entry: 21.0 against 20.0, 21.0, 22.5 lands at index 2.
    while (i < kEntries && !(bestLap < list[i].time))
        ++i;
    if (i == kEntries)
        return false;
    // Runs from the bottom up so no entry is overwritten before it is copied; the tenth drops out.
    // For i = 9 nothing moves.
    for (int j = kEntries - 2; j >= i; --j)
        list[j + 1] = list[j];
    StoreNameToken(list[i].name, sizeof list[i].name, g_Profile.name);
    list[i].time = bestLap;
    return true;
}

void ShowRecordMessage()
{
    g_GUI.SetText("IDM_Label1", "Congratulations!");
    g_GUI.SetText("IDM_Label2", "Your time has been recorded in the Top Racers list");
    OpenDialog("IDD_Message", 0.355f);
}

void CloseRecordMessage()
{
    // The state alone tells which screen comes next, so it must have been set after
    // ShowRecordMessage, which leaves it untouched.
    switch (g_AppState) {
    case AppState::RecordMessage:
        g_GUI.Show("IDD_Message", false);
        g_GUI.FitToParent("IDD_GameSelect", true);
        g_GUI.Show("IDD_GameSelect", true);
        g_GUI.FocusFirst("IDD_GameSelect");
        g_AppState = AppState::GameSelect;
        break;
    case AppState::TourRecordMessage:
        g_GUI.Show("IDD_Message", false);
        OpenDialog("IDD_TourTrackSel", 0.355f);
        g_AppState = AppState::TourTrackSel;
        break;
    case AppState::TourEndRecordMessage:
        g_GUI.Show("IDD_Message", false);
        OpenDialog("IDD_TourStat", 0.355f);
        g_AppState = AppState::TourStat;
        break;
    default:
        break;
    }
}

void OpenTopScores()
{
    OpenDialog("IDD_TopScores", 0.355f);
    // InsertTopTen uses this index too, so after browsing it stays on the last track viewed until
    // something such as SelectStage sets it.
    g_TopScoresTrack = 0;
    g_AppState = AppState::TopScores;
}

void StepTopScoresTrack(int step)
{
    const int n = (int)g_TrackList.size();
    if (n == 0) {
        g_TopScoresTrack = 0;
        return;
    }
    // Only the sign of step counts, and 0 moves forward. With three tracks, 2 steps on to 0 and 0
    // steps back to 2.
    int next = g_TopScoresTrack + (step < 0 ? -1 : 1);
    if (next < 0)
        next = n - 1;
    else if (next >= n)
        next = 0;
    g_TopScoresTrack = next;
}

void CloseTopScores()
{
    g_GUI.Show("IDD_TopScores", false);
    g_GUI.FocusFirst("IDD_Main");
    g_AppState = AppState::Main;
}
