// The current player's profile and its five slot files
// "Data//Profiles//Slot1" .. "Slot5": one value or name a line (CR LF),
// the three unlock lists each closed by "End".
//
// Names are single tokens: a blank (or any whitespace) in a name is stored
// as the byte 0xE0, which the fonts draw as a blank. Only the five slot
// names ever reach a path; any other file name is refused.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "race/DataLists.h"  // NameEntry

constexpr int kProfileSlots = 5;
constexpr int kProfileStages = 10;

struct PlayerProfile {
    char name[256] = {};
    int cameraMode = 0;     // 0..5
    int quickCar = 0;       // index into g_CarList
    int quickTrack = 0;     // index into g_TrackList
    int aiStrength = 0;     // 0..2
    int reserved = 0;
    int laps = 0;           // 2, 4, 6 or 8
    int direction = 0;      // 0 forward, 1 backward
    int opponents = 0;      // 0..3
    char tourName[64] = {}; // "-1" when no tournament is in progress
    int tourDifficulty = 0; // 0 normal, 1 hardcore
    int stageResults[kProfileStages] = {};  // -1 not raced, 1 raced
    int scores[4] = {};     // [0] the player, [1..3] the computer drivers
    char aiNames[3][64] = {};
    int aiCars[3] = {};     // indexes into g_CarList
    int tourCar = 0;        // index into g_CarList
    int tourIndex = 0;      // index into g_TourList
    std::vector<NameEntry> unlockedCars;
    std::vector<NameEntry> unlockedTracks;
    std::vector<NameEntry> unlockedTours;
    char fileName[256] = {};  // "Slot1".."Slot5"; empty while no slot is chosen

    // Every field but the file name to the defaults; an empty name becomes
    // "Player".
    void ResetDefaults(const char* newName);
    // A new profile in the slot file, saved at once. False (and nothing
    // written) for a file that is not a slot name.
    bool Create(const char* file, const char* newName);
    // The defaults with the name "Player", then the slot file's values. A
    // file that cannot be opened leaves the defaults (the next save creates
    // it); one that is not a slot name also leaves the file name empty.
    void Load(const char* file);
    // Replaces the slot file. False (nothing written) with no slot chosen or
    // when the file cannot be replaced.
    bool Save() const;
    void ClearFileName() { fileName[0] = 0; }

    // The file's values over the defaults. Reading stops at the first value
    // that is missing or not a number, keeping what was read; a list cut
    // short keeps its names read so far, and lists not reached keep their
    // defaults. List indexes, the camera mode, the laps and the other ranged
    // choices are clamped into range.
    void Read(std::istream& in);
    std::string Write() const;

    // The first token of the slot file into out ("-1" when the file cannot
    // be opened, "Player" when it holds nothing). False when there is no
    // such file: the slot is free.
    static bool PeekName(const char* file, char* out, size_t size);
};

extern PlayerProfile g_Profile;

// "Slot1".."Slot5" for slot 1..5; false for any other slot.
bool ProfileSlotFile(int slot, char* out, size_t size);
bool IsProfileSlotFile(const char* file);

// The name as one token: whitespace bytes become 0xE0, cut to size - 1.
void StoreNameToken(char* out, size_t size, const char* name);
// Appends the name as one token and a CR LF line end ("-1" for an empty name).
void AppendNameLine(std::string* out, const char* name);

// The current player's profile saved at shutdown.
void SaveCurrentProfile();

// The profile screens ("IDD_PlayerSelect", "IDD_DelProfile"). Each is the
// whole effect of one event; the screen machine and the key handling call them.
void OpenPlayerSelect();
void LeavePlayerSelect();
// Slot 1..5 activated: starts typing a name in a free slot, or loads the
// slot's profile and opens "IDD_GameSelect". Other slots do nothing.
void ActivateProfileSlot(int slot);
// The name typed into slot g_ProfileSlot (its button's caption less the
// cursor) becomes a new profile. False, and typing goes on, when nothing was
// typed.
bool ConfirmProfileName();
void CancelProfileName();
void OpenDeleteProfile(int slot);
void ConfirmDeleteProfile();
void CancelDeleteProfile();
