// The quick race's car and track screens ("IDD_CarSel", "IDD_TrackSel").
// Every choice goes straight into g_Profile; the screens keep nothing else.
// Each function is the whole effect of one event; the screen machine and
// the key handling call them. Showing the car's ratings after a car step is
// the caller's (C_App::ShowCarRatings).
#pragma once

#include <vector>

#include "race/DataLists.h"  // NameEntry

// True when name equals, byte for byte, an entry of the unlocked list.
bool IsNameUnlocked(const std::vector<NameEntry>& unlocked, const char* name);
// The car or track at index is in its list and unlocked in g_Profile.
bool IsCarUnlocked(int car);
bool IsTrackUnlocked(int track);

// value + step, wrapped into lo..hi: past hi it becomes lo, below lo hi.
// A value already outside lo..hi steps to lo (step up) or hi (step down).
int StepWrapped(int value, int step, int lo, int hi);

// A car index (quickCar or tourCar) stepped by +1 or -1 over g_CarList.
// False, the index unchanged, when the car list is empty.
bool StepCar(int* car, int step);

// The car screen from "IDD_GameSelect": "IDD_CarSel" centred on 0.645, the
// showcase car turned to 90 degrees, state CarSel.
void OpenQuickCarSel();
// "IDCS_Cont": only for an unlocked car, "IDD_CarSel" gives way to
// "IDD_TrackSel" (centred on 0.645), the top ten follows the quick track,
// state TrackSel. False, nothing changed, for a locked car.
bool ConfirmQuickCar();

// Track screen: the track steps (the top ten shown follows it), the
// direction toggles, laps step by 2 within 2..8, opponents within 0..3 and
// the computer drivers' strength within 0..2, each wrapping.
void StepQuickTrack(int step);
void ToggleQuickDirection();
void StepQuickLaps(int step);
void StepQuickOpponents(int step);
void StepQuickStrength(int step);
// "IDTS_Cont": the chosen track may be raced (the caller starts the race).
bool QuickTrackChosen();
// "IDTS_Back": back to the car screen, state CarSel.
void BackToQuickCarSel();
