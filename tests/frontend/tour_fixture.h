// Small lists and the dialogs of the quick race and tournament screens,
// for the front end's choice and tournament tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>

#include "engine/TextTokens.h"
#include "frontend/AppGlobals.h"
#include "frontend/PlayerProfile.h"
#include "frontend/gui/GUI_Manager.h"
#include "race/DataLists.h"
#include "tests/frontend/gui_test_skin.h"

namespace tourtest {

// Fills the global car, track and driver lists with short, predictable entries, and offers the
// Screens fixture, which adds blank dialogs and a partly unlocked profile. Each setter empties its
// list before filling it, so a test can call it again midway to swap the list for a shorter one.
// The setters also serve fixtures that load the full dialogs.
inline NameEntry Name(const char* n) {
    NameEntry e;
    CopyText(e.name, sizeof e.name, n);
    return e;
}

// The number in the name equals the index: SetCars(6) gives Car0 to Car5.
inline void SetCars(int count) {
    g_CarList.clear();
    for (int i = 0; i < count; ++i) {
        CarDesc c;
        std::snprintf(c.Name, sizeof c.Name, "Car%i", i);
        g_CarList.push_back(c);
    }
}

// Both scene names are built from the track name, so "Alpha" gets Alpha_fwd.scn and Alpha_bck.scn,
// and a test can tell from a path which track and direction were chosen.
inline void SetTracks(std::initializer_list<const char*> names) {
    g_TrackList.clear();
    for (const char* n : names) {
        TrackDesc t;
        CopyText(t.Name, sizeof t.Name, n);
        std::snprintf(t.Track_Fwd, sizeof t.Track_Fwd, "%s_fwd.scn", n);
        std::snprintf(t.Track_Bck, sizeof t.Track_Bck, "%s_bck.scn", n);
        g_TrackList.push_back(t);
    }
}

// Order and repeats are kept as given; tests of the driver draw rely on listing a name twice.
inline void SetAINames(std::initializer_list<const char*> names) {
    g_AINames.clear();
    for (const char* n : names) g_AINames.push_back(Name(n));
}

// Leaves g_TourList for the derived class to fill, though TearDown empties it.
class Screens : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::ResetGlobals();
        g_GUI.Clear();
        g_ActiveGUI = &g_GUI;
        guitest::FillPlainSkin(g_GUI.skin);
        g_GUI.root.Init(g_GUI.skin);
        for (const char* d : {"IDD_GameSelect", "IDD_CarSel", "IDD_TrackSel", "IDD_Message", "IDD_SelTourDifficulty",
                              "IDD_TourSel", "IDD_ContTour", "IDD_TourTrackSel", "IDD_TourStat"})
            g_GUI.CreateWindow(d, 0.1f, 0.1f, 0.4f, 0.3f);
        // A static is attached to its dialog by name, so the windows are created first.
        g_GUI.CreateStatic("IDD_Message", "IDM_Label1", 0, 0, 0.3f, 0.05f);
        g_GUI.CreateStatic("IDD_Message", "IDM_Label2", 0, 0.1f, 0.3f, 0.05f);
        g_GUI.CreateStatic("IDD_TourStat", "IDTST_Label1", 0, 0, 0.3f, 0.05f);
        g_GUI.CreateStatic("IDD_TourStat", "IDTST_Label2", 0, 0.1f, 0.3f, 0.05f);
        SetCars(6);
        SetTracks({"Alpha", "Beta", "Gamma"});
        // Anna is also the player's name, which leaves four names for computer drivers.
        SetAINames({"Bob", "Cleo", "Dan", "Eve", "Anna"});
        g_Profile = PlayerProfile();
        g_Profile.ResetDefaults("Anna");
        // The unlocks have gaps: Car1 lies locked between two open cars, and Beta between two open
        // tracks.
        g_Profile.unlockedCars = {Name("Car0"), Name("Car2")};
        g_Profile.unlockedTracks = {Name("Alpha"), Name("Gamma")};
        g_Profile.unlockedTours = {Name("First")};
        g_AppState = AppState::GameSelect;
        g_TourIndex = 0;
        g_TopScoresTrack = 0;
    }
    void TearDown() override {
        g_GUI.Clear();
        guitest::ResetGlobals();
        g_CarList.clear();
        g_TrackList.clear();
        g_TourList.clear();
        g_AINames.clear();
        g_Profile = PlayerProfile();
        g_AppState = AppState::Main;
        g_TourIndex = 0;
        g_TopScoresTrack = 0;
    }
};

}  // namespace tourtest
