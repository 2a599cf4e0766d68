// Each track's ten best laps ("Top Racers list"), best first: invented
// entries with computer-driver names at start-up, "Data/TopTen.txt" over
// them, written back at exit. The file: per track its name, then ten
// lines of a name and a lap time each; "End" after the last track.
#pragma once

#include <istream>
#include <string>

#include "race/DataLists.h"  // TopTenEntry, TrackDesc

// Default entries when the AI-name list is empty.
constexpr const char* kTopTenFallbackName = "Driver";

// The invented lists of every track of g_TrackList, drawn from g_AINames
// with the runtime's generator. The ten names of a track differ as long as
// the AI-name list holds that many different names; with fewer, names
// repeat once every different one is used.
void MakeTopTenDefaults();

// The defaults, then the file's blocks over them. A block of a track not in
// the list is skipped (20 tokens).
// A malformed file stops the reader: at its end, or at the first time that
// is not a number; the entries read whole before that are kept and the
// rest of that track keeps its defaults.
void ReadTopTen(std::istream& in);
std::string WriteTopTenText();

// "Data/TopTen.txt" read into the tracks' lists at start-up, and written
// back at shutdown.
void ReadTopTen(const char* path);
void WriteTopTen(const char* path);

// The record message "IDD_Message" after a recorded lap; the caller enters
// the record-message state that fits the race (19, 20 or 21).
void ShowRecordMessage();
// "IDM_Ok" (or Escape) in one of the record-message states: the screen that
// follows it. After a tournament stage that leaves the tournament open the
// caller selects stage 0 (the tournament's C_App::SelectStage).
void CloseRecordMessage();

// The top-scores screen "IDD_TopScores".
void OpenTopScores();
// Steps g_TopScoresTrack by +1 or -1, wrapping over g_TrackList.
void StepTopScoresTrack(int step);
void CloseTopScores();
