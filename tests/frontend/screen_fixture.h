// Every dialog of the generated "Data/GUI/GUI.txt", small car, track and
// tour lists, a fresh profile and the input layer, inside a scratch folder
// of the test's own (profile files written or deleted stay there).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/Input.h"
#include "frontend/App.h"
#include "frontend/gui/GUI_Manager.h"
#include "platform/dinput8/testing_dinput8.h"
#include "tests/common/TestFolder.h"
#include "tests/frontend/tour_fixture.h"

namespace screentest {

// Runs the real front end inside one test. SetUp enters a scratch folder, loads the generated
// dialogs into g_GUI, fills the global lists and the profile, and starts g_Input on the
// DirectInput test layer. Tests then play one GUI event through Post, or key changes through Keys
// and Tap, and look at the globals afterwards. Since the state is global, it is reset both before
// and after a test.
inline int g_windowTag;

class ScreenFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<testdir::ScratchFolder>("screens");
        inside_ = std::make_unique<testdir::WorkingFolder>(folder_->Absolute());
        guitest::ResetGlobals();
        g_GUI.Clear();
        g_ActiveGUI = &g_GUI;
        guitest::FillPlainSkin(g_GUI.skin);
        g_GUI.root.Init(g_GUI.skin);
        // The working folder has already changed to the scratch one, so the description is reached
        // through the build directory instead of a relative path.
        const std::string gui = (std::filesystem::path(VD_BUILD_DIR) / "Data" / "GUI" / "GUI.txt").string();
        g_GUI.LoadGUI(gui.c_str());
        // Finding one known dialog shows that the description was read. A failure here ends SetUp
        // before the lists are filled.
        ASSERT_GE(g_GUI.FindIndex("IDD_GameMenu"), 0);
        tourtest::SetCars(6);
        tourtest::SetTracks({"Alpha", "Beta", "Gamma"});
        tourtest::SetAINames({"Bob", "Cleo", "Dan", "Eve", "Anna"});
        TourDesc tour;
        CopyText(tour.Name, sizeof tour.Name, "First");
        // Two stages out of three tracks, so "Gamma" is in the track list but not in the tour.
        tour.Num_Tracks = 2;
        CopyText(tour.stages[0].TrackName, sizeof tour.stages[0].TrackName, "Alpha");
        CopyText(tour.stages[1].TrackName, sizeof tour.stages[1].TrackName, "Beta");
        g_TourList = {tour};
        g_Profile = PlayerProfile();
        g_Profile.ResetDefaults("Anna");
        // Car0 alone is unlocked; a test that needs a locked car picks another index.
        g_Profile.unlockedCars = {tourtest::Name("Car0")};
        g_Profile.unlockedTracks = {tourtest::Name("Alpha")};
        g_Profile.unlockedTours = {tourtest::Name("First")};
        g_AppState = AppState::Main;
        g_SplashShown = 0;
        g_NameEntryMode = 0;
        g_TournamentRace = 0;
        g_ProfileSlot = 0;
        g_TourIndex = 0;
        g_TourTrackIndex = 0;
        g_TopScoresTrack = 0;
        DInputTest_Reset();
        // The address of g_windowTag is passed as the window handle: it is not null, and no window
        // has to be created.
        ASSERT_TRUE(g_Input.Init(reinterpret_cast<HWND>(&g_windowTag), false));
    }
    void TearDown() override {
        g_Input.Release();
        DInputTest_Reset();
        g_GUI.Clear();
        guitest::ResetGlobals();
        g_CarList.clear();
        g_TrackList.clear();
        g_TourList.clear();
        g_AINames.clear();
        g_Profile = PlayerProfile();
        g_AppState = AppState::Main;
        g_SplashShown = 1;
        g_NameEntryMode = 0;
        g_TournamentRace = 0;
        g_ProfileSlot = 0;
        g_TourIndex = 0;
        g_TourTrackIndex = 0;
        g_TopScoresTrack = 0;
        // Reverse order of SetUp: the working folder guard goes before the folder it stands in.
        inside_.reset();
        folder_.reset();
    }

    // The control's event as the GUI posts it in a frame, then the frame's
    // command step.
    static void Post(const char* control, GUI_Event code) {
        const int i = g_GUI.FindIndex(control);
        // A failed assert returns from Post alone; the calling test goes on.
        ASSERT_GE(i, 0) << control;
        // The event is written straight into g_GUI without any mouse hit test, so a control of a
        // hidden dialog can post too.
        g_GUI.postedId = g_GUI.controls[i].controlId;
        g_GUI.event = code;
        g_App.ProcessCommands();
        // Cleared so that a later command step does not see the same event again.
        g_GUI.postedId = 0;
        g_GUI.event = GUI_Event::None;
    }

    // One frame of keys: the presses (and releases) fed, then the key step.
    static void Keys(std::initializer_list<std::pair<int, bool>> keys) {
        for (const auto& k : keys) DInputTest_FeedKey(k.first, k.second);
        g_App.ProcessKeyboard();
    }
    static void Tap(int dik) {
        // Press and release go into separate frames, so the key step sees the key down once and
        // the next Tap starts from a released key.
        Keys({{dik, true}});
        Keys({{dik, false}});
    }

private:
    std::unique_ptr<testdir::ScratchFolder> folder_;
    std::unique_ptr<testdir::WorkingFolder> inside_;
};

}  // namespace screentest
