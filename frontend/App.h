// The game's application object: the framework's hooks for the game. It
// holds no data of its own; the front end's state is in AppGlobals.h.
#pragma once

#include "engine/Core.h"
#include "frontend/AppGlobals.h"

class C_App : public ICore {
public:
    // Registers every node and component kind, so they are there before WinMain.
    C_App();

    LRESULT MsgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void SaveSettings(std::ostream& out) override;
    void LoadSettings(std::istream& in) override;
    void InitRenderStates() override;
    void SetDefaultSettings() override;
    void LoadContent() override;
    void OnDeviceLost() override;
    void OnDeviceRestored() override;
    void ProcessKeyboard() override;
    void ProcessMouse() override;
    void ProcessCommands() override;
    void UpdateLabels() override;
    void Update(float stepMs) override;
    void Render() override;
    void OnShutdown() override;

    // The first adapter is one whose projected shadows and decals are too
    // slow: its description holds "GeForce2" or "GeForce4 44" (exact bytes).
    virtual bool IsWeakAdapter();

    // Before every race scene load: the scene detail level from
    // g_GraphicDetail and the detail levels of the terrain's roads,
    // projected shadows and decals from it and the adapter.
    void SetRaceDetailLevels();

    // The best lap (seconds; -1 for none) into the top ten of the track at
    // g_TopScoresTrack under the current player's name; true when recorded.
    bool InsertTopTen(float bestLap);

    // The four rating sliders of "IDD_CarSel" for that car, display only.
    void ShowCarRatings(int carIndex);

    // Tournaments (Tournament.cpp). SelectStage: the stage at g_TourIndex's
    // tour and its track's top ten. StartNewTournament: fresh progress and
    // three computer drivers for that tour; false (a message shown, nothing
    // started) when the tour cannot be played or too few cars or names
    // remain to draw from.
    void SelectStage(int stage);
    bool StartNewTournament();
    // The points of one race for place 1..4 (others add nothing).
    void ScoreTournamentRace(int place);
    // After the scored race: the stage raced, then the next screen. A won
    // tournament adds its unlocks to the profile and saves it here.
    void FinishTournamentStage(bool recorded);
    bool IsTournamentWon();
    // The next announcement of the won tour's unlocks, kind 1 cars, 2
    // tracks, 3 tournaments, from that index of the tour's list.
    void AdvanceUnlock(int kind, int from);

    // Race hand-over (RaceHandover.cpp). StartRace: the quick race of the
    // profile, or the stage at g_TourTrackIndex, loaded and started; false
    // (the selection screen kept, or a message shown) when it cannot be
    // raced. EndRace: the results read (place 1..4; the best lap to the top
    // ten when topTen), the scene gone, the next screen. LeaveRace: out of
    // the pause menu without a result.
    bool StartRace(bool tournament);
    void EndRace(int place, bool topTen);
    void LeaveRace();
    // The pause menu's other buttons: the race goes on, or starts over on the
    // loaded scene; either way the menu is closed.
    void ResumeRace();
    void RestartRace();
};

extern C_App g_App;

// The menu camera, put back whenever the menus return: yaw 0, pitch -24
// degrees, the eye 25 units from (0, 1.5, 0).
void SetMenuCamera();

// A float's bits as a render-state value.
DWORD FtoDW(float f);
