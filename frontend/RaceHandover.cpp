// From the menus into a race scene and back.
#include "frontend/RaceHandover.h"

#include <cstdio>
#include <string>

#include "engine/Core.h"
#include "engine/Video.h"
#include "engine/Log.h"
#include "engine/Math3D.h"
#include "engine/Sound.h"
#include "frontend/App.h"
#include "frontend/Dialogs.h"
#include "frontend/PlayerProfile.h"
#include "frontend/RandomIndex.h"
#include "frontend/TopTen.h"
#include "frontend/Tournament.h"
#include "frontend/gui/GUI_Manager.h"
#include "race/DataLists.h"
#include "race/TNode_GameLogic.h"
#include "scene/TScene.h"

// The cast turns a node of another class, or a null node, into null, so callers have a single
// failure to test for.
TNode_GameLogic* FindRaceNode() {
    return dynamic_cast<TNode_GameLogic*>(TScene::FindNodeByType("GameLogic").node);
}

// Each mode has its own thresholds. Level 5 on a normal adapter gives dust 1, trails 1, shadows 2
// and reflections 2, with no terrain layer on the cars. A weak adapter loses only the shadows and
// that layer; the other modes still follow the level.
void SetRaceDrawModes(TNode_GameLogic* race, int level, bool weak) {
    race->terraLayerOnCars = (level == 7 && !weak) ? 1 : 0;
    race->dustMode = level > 5 ? 2 : level > 1 ? 1 : 0;
    race->slowMotionTrails = level > 2 ? 1 : 0;
    race->shadowMode = weak ? 0 : level > 6 ? 3 : level > 4 ? 2 : level > 0 ? 1 : 0;
    race->reflectionMode = level > 3 ? 2 : level > 0 ? 1 : 0;
    race->fastPhysics = 1;
}

// Each slot is drawn from the cars that no earlier slot holds. With five cars, player car 2 and
// two opponents, slot 1 draws from 0, 1, 3 and 4; if it gets 3, slot 2 draws from 0, 1 and 4, and
// slot 3 stays -1.
bool DrawOpponentCars(int carType[4], int playerCar, int opponents) {
    carType[0] = playerCar;
    const int n = (int)g_CarList.size();
    for (int k = 1; k < 4; ++k) {
        carType[k] = -1;
        if (opponents < k) continue;
        int left[64];
        int count = 0;
        // The second bound keeps writes inside left, so the draw is among the first 64 free cars.
        for (int c = 0; c < n && count < 64; ++c) {
            bool taken = false;
            for (int j = 0; j < k; ++j)
                if (carType[j] == c) taken = true;
            if (!taken) left[count++] = c;
        }
        // The array is then only partly filled and must not be used; StartRace refuses the race.
        if (count == 0) return false;
        carType[k] = left[RandomIndex(count)];
    }
    return true;
}

namespace {

void RefuseQuickRace(const char* text) {
    g_Log.Write(std::string("Race refused: ") + text);
    g_GUI.Show("IDD_TrackSel", false);
    OpenDialog("IDD_Message", 0.355f);
    g_GUI.SetText("IDM_Label1", "Sorry!");
    g_GUI.SetText("IDM_Label2", text);
    // The message borrows the unlock message's state. The negative index makes AnswerUnlockOk
    // return to the game selection instead of moving on to a next unlock.
    g_UnlockIndex = -1;
    g_AppState = AppState::UnlockMessage;
}

// The menus' music from the start of its current piece; a fade still
// running frees the fading stream first.
void RestartMenuMusic() {
    // -1.0f stands for no fade, so any other value means the old stream still has to be freed
    // here.
    if (g_PendingMusicVolume != -1.0f) {
        g_Sound.FreeStream(g_MenuMusicStream);
        g_MenuMusicStream = -1;
    }
    g_PendingMusicVolume = -1.0f;
    g_MenuMusicStream = -1;
    // Without a valid piece the menus stay silent, with the stream handle at -1.
    if (g_MenuMusicIndex < 0 || g_MenuMusicIndex >= (int)g_MenuMusicList.size()) return;
    g_MenuMusicStream = g_Sound.LoadStream(g_MenuMusicList[g_MenuMusicIndex].name, 0);
    // The end callback is attached before playing starts, so even a very short piece cannot end
    // unnoticed.
    g_Sound.SetStreamSync(g_MenuMusicStream, BASS_SYNC_END, 0, OnMenuMusicEnd);
    g_Sound.PlayStream(g_MenuMusicStream, 0);
}

// The scene gone and the menus back (common to a race end and leaving it).
void ReturnToMenus() {
    // Whatever is needed from the race node must be read before this function runs, as EndRace
    // does with the best lap.
    g_Scene.Stop();
    // StartRace copied the mode out of the profile; this carries a change made during the race
    // back into it.
    g_Profile.cameraMode = g_CameraMode;
    g_Scene.Clear();
    g_LastFrameTime = timeGetTime();
    SetMenuCamera();
    g_MenuSceneActive = 1;
    g_GUI.Show("IDD_GameMenu", false);
    g_GUI.Show("IDD_GameSelect", true);
}

}  // namespace

// Works in three stages: collect path, laps, strength and cars; load the scene and find its race
// node; only then switch the application over to racing. A false return means no race was started.
bool C_App::StartRace(bool tournament) {
    char path[160] = {};
    int laps = 0, aiLevel = 0;
    int cars[4] = {-1, -1, -1, -1};
    if (tournament) {
        TourStageRace stage;
        if (!GetTourStageRace(&stage)) return false;
        std::snprintf(path, sizeof path, "%s", stage.scenePath);
        laps = stage.laps;
        aiLevel = stage.aiLevel;
        for (int i = 0; i < 4; ++i) cars[i] = stage.carTypes[i];
    } else {
        const int track = g_Profile.quickTrack;
        if (track < 0 || track >= (int)g_TrackList.size()) {
            RefuseQuickRace("This track does not exist.");
            return false;
        }
        // The car index is tested first, so DrawOpponentCars is not called with a player car
        // outside the list.
        if (g_Profile.quickCar < 0 || g_Profile.quickCar >= (int)g_CarList.size() ||
            !DrawOpponentCars(cars, g_Profile.quickCar, g_Profile.opponents)) {
            RefuseQuickRace("There are not enough cars for this race.");
            return false;
        }
        const TrackDesc& t = g_TrackList[track];
        std::snprintf(path, sizeof path, "Data/Scenes/%s", g_Profile.direction == 0 ? t.Track_Fwd : t.Track_Bck);
        laps = g_Profile.laps;
        aiLevel = g_Profile.aiStrength;
    }

    const bool weak = IsWeakAdapter();
    SetRaceDetailLevels();
    // The level is read after SetRaceDetailLevels so that it reflects the race's setting, and is
    // kept for the drawing modes set after loading.
    const int level = TScene::GetSceneLOD();
    TNode_GameLogic* race = nullptr;
    // LoadScene returns 0 on success. A failed load and a scene lacking a race node both leave
    // race null and share the branch below.
    if (g_Scene.LoadScene(path) == 0) race = FindRaceNode();
    if (!race) {
        // No race could ever end in this scene: stay on the selection screen.
        g_Log.Write(std::string("Race scene without a race: ") + path);
        g_Scene.Clear();
        g_LastFrameTime = timeGetTime();
        return false;
    }

    // No failure return follows, so screen, state and camera can now change without having to be
    // undone.
    g_TournamentRace = tournament ? 1 : 0;
    g_AppState = AppState::Race;
    g_CameraMode = g_Profile.cameraMode;
    g_GUI.Show(tournament ? "IDD_TourTrackSel" : "IDD_TrackSel", false);
    g_MenuSceneActive = 0;

    // The node gets all its settings before the first update and before Start, so the race does
    // not begin with its old values.
    SetRaceDrawModes(race, level, weak);
    race->laps = laps;
    race->SetAiLevel(aiLevel);
    for (int i = 0; i < 4; ++i) race->carType[i] = cars[i];

    // Being other than -1.0f, this value also tells RestartMenuMusic that a fade is in progress.
    g_PendingMusicVolume = 25.5f;
    // An update of zero length and one drawn frame come before Start, so the race clock has not
    // moved when the first picture is drawn.
    g_Scene.Update(0.0f);
    g_Scene.Render();
    g_Scene.Start();
    if (g_Device) ExtractFrustum(g_Device, g_FrustumPlanes);
    g_LastFrameTime = timeGetTime();
    return true;
}

void CheckRaceOver() {
    if (g_AppState != AppState::Race || TScene::IsPaused()) return;
    TNode_GameLogic* race = FindRaceNode();
    // The test is for equality, so the race ends here only when the timer reads exactly 5000
    // milliseconds.
    if (race && race->finishTimer == 5000.0f) g_App.EndRace(race->GetPlayerPosition(), true);
}

// The order matters: the place is scored and the best lap read while the scene still exists, then
// the menus return, and last the next screen is chosen. A tournament leaves that choice to
// FinishTournamentStage; a quick race shows the record message or the game selection.
void C_App::EndRace(int place, bool topTen) {
    TNode_GameLogic* race = FindRaceNode();
    if (g_TournamentRace) ScoreTournamentRace(place);
    bool recorded = false;
    if (topTen && race) recorded = InsertTopTen(race->GetPlayerBestLap());
    ReturnToMenus();
    if (!g_TournamentRace) {
        g_GUI.FitToParent("IDD_GameSelect", true);
        g_GUI.Show("IDD_GameSelect", true);
        if (recorded) {
            g_AppState = AppState::RecordMessage;
            ShowRecordMessage();
        } else {
            g_AppState = AppState::GameSelect;
            g_GUI.FocusFirst("IDD_GameSelect");
        }
    } else {
        FinishTournamentStage(recorded);
    }
    RestartMenuMusic();
    // Saving last puts the camera mode and the tournament's new standing into the slot file
    // together.
    g_Profile.Save();
}

// Giving up scores no place, enters no lap in the top ten and does not save here. In a tournament
// the player returns to the stage screen.
void C_App::LeaveRace() {
    ReturnToMenus();
    if (!g_TournamentRace) {
        g_AppState = AppState::GameSelect;
        g_GUI.FitToParent("IDD_GameSelect", true);
        g_GUI.FocusFirst("IDD_GameSelect");
    } else {
        g_AppState = AppState::TourTrackSel;
        OpenDialog("IDD_TourTrackSel", 0.355f);
        SelectStage(0);
    }
    RestartMenuMusic();
}

void C_App::ResumeRace() {
    g_MenuSceneActive = 0;
    g_GUI.Show("IDD_GameMenu", false);
    g_GUI.SetFocused("IDD_GameMenu", false);
    g_Scene.Resume();
}

// The loaded scene is stopped and started again without a reload, so the laps, cars and drawing
// modes written by StartRace are not set anew here.
void C_App::RestartRace() {
    g_MenuSceneActive = 0;
    g_GUI.Show("IDD_GameMenu", false);
    g_GUI.SetFocused("IDD_GameMenu", false);
    g_Scene.Stop();
    g_Scene.Start();
    g_LastFrameTime = timeGetTime();
}
