// The whole game as a player meets it, headless on a copy of the generated
// content: start-up through the application object, the splash, a new
// profile typed in, a quick race of four cars driven by the autopilot on the
// keys, the record message, the first stage of a tournament, the top ten,
// the same player back to carry the tournament on to its win and its
// unlocks, and the window closed. The files the game leaves behind are read
// back at the end. Frames run at 33 ms on the test clock; only the screens written to
// frames/e2e-<n>.png are drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Core.h"
#include "engine/Input.h"
#include "engine/Video.h"
#include "frontend/App.h"
#include "frontend/TopTen.h"
#include "frontend/PlayerProfile.h"
#include "frontend/QuickRace.h"
#include "frontend/Tournament.h"
#include "frontend/RaceHandover.h"
#include "frontend/gui/GUI_Manager.h"
#include "platform/d3d8/testing_d3d8.h"
#include "platform/dinput8/dinput8.h"
#include "platform/dinput8/testing_dinput8.h"
#include "platform/win32/testing_win32.h"
#include "race/Car.h"
#include "race/DataLists.h"
#include "race/TNode_GameLogic.h"
#include "scene/TScene.h"
#include "tests/common/TestFolder.h"
#include "tests/race/Autopilot.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class GameE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        for (const char* sub : {"Data", "Meshes", "Texture", "Sound"}) {
            const fs::path src = fs::path(VD_BUILD_DIR) / sub;
            ASSERT_TRUE(fs::exists(src)) << src;
            fs::copy(src, sub, fs::copy_options::recursive);
        }
        std::ofstream("video.ini") << "FullScreen=0\nWidth=640\nHeigth=480\nBitCount=32\nZBuffer_Depth=16\n"
                                      "MultiSampleType=0\nBrightness=100\n";
        fs::create_directories(fs::path(VD_BUILD_DIR) / "frames");
        Win32Test_SetTime(100000);
        DInputTest_Reset();
    }
    void TearDown() override {
        Win32Test_UseRealTime();
        DInputTest_Reset();
    }

    // The window's messages, then one frame of the framework's order; drawn
    // (and written to frames/e2e-<n>.png) only when asked.
    void Step(bool draw = false) {
        Win32Test_AdvanceTime(33);
        MSG msg;
        while (!quit_ && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit_ = true;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (quit_ || !g_Device) return;
        if (draw) {
            g_App.Frame();
            std::vector<uint8_t> rgba;
            UINT w = 0, h = 0;
            ASSERT_TRUE(Testing_D3D8_ReadFrame(g_Device, rgba, w, h));
            char name[64];
            std::snprintf(name, sizeof name, "/frames/e2e-%d.png", shot_++);
            EXPECT_TRUE(Testing_WritePNG(std::string(VD_BUILD_DIR) + name, w, h, rgba.data()));
            lastFrame_ = rgba;
            return;
        }
        g_App.ProcessMouse();
        g_App.ProcessKeyboard();
        g_App.ProcessCommands();
        g_App.UpdateLabels();
        if (!g_Device) return;
        const DWORD now = timeGetTime();
        const float step = FrameStep(now, g_LastFrameTime);
        g_LastFrameTime = now;
        g_App.Update(step);
    }

    void Tap(int dik) {
        DInputTest_FeedKey(dik, true);
        Step();
        DInputTest_FeedKey(dik, false);
        Step();
    }

    // Down through the dialog's controls until the one wanted has the focus,
    // then Return on it, as a player at the keyboard does.
    void Press(const char* control) {
        ASSERT_GE(g_GUI.FindIndex(control), 0) << control;
        for (int i = 0; i < 40 && !g_GUI.IsFocused(control); ++i) Tap(DIK_DOWN);
        ASSERT_TRUE(g_GUI.IsFocused(control)) << control << " never got the focus";
        Tap(DIK_RETURN);
    }

    // A few idle frames, the last one drawn.
    void Show(int frames = 3) {
        for (int i = 1; i < frames; ++i) Step();
        Step(true);
    }

    // The share of pixels that are not black.
    double Lit() const {
        size_t lit = 0;
        for (size_t i = 0; i + 3 < lastFrame_.size(); i += 4)
            lit += lastFrame_[i] + lastFrame_[i + 1] + lastFrame_[i + 2] > 30;
        return lastFrame_.empty() ? 0.0 : (double)lit * 4.0 / (double)lastFrame_.size();
    }

    // The player's car on the autopilot's keys until the race hands over.
    void DriveRace() {
        race_test::Autopilot pilot;
        int frames = 0;
        for (; frames < 30 * 60 * 8 && g_AppState == AppState::Race; ++frames) {
            TNode_GameLogic* race = FindRaceNode();
            ASSERT_NE(race, nullptr);
            pilot.Drive(g_Cars[0], *race);
            Step();
        }
        pilot.ReleaseAll();
        Step();
        ASSERT_NE(g_AppState, AppState::Race) << "the race did not end after " << frames << " frames";
    }

    // The stages of the first tour from firstStage on, raced on the
    // autopilot and won: the standings, the profile saved at the win with
    // the unlocked names (byte for byte what the profile writer makes of the
    // profile in memory), and one message per unlock, back to the game
    // selection.
    void WinTheFirstTour(int firstStage, const fs::path& slotFile, const char* player) {
        const std::string tour2 = std::string("Tour") + '\xE0' + "2";
        for (int stage = firstStage; stage < 3; ++stage) {
            ASSERT_EQ(g_AppState, AppState::TourTrackSel) << "stage " << stage;
            for (int i = 0; i < 40 && !g_GUI.IsFocused("IDTTS_TrackName"); ++i) Tap(DIK_DOWN);
            for (int i = 0; i < 3 && g_Profile.stageResults[g_TourTrackIndex] != -1; ++i) Tap(DIK_RIGHT);
            ASSERT_EQ(g_TourTrackIndex, stage);
            Tap(DIK_RETURN);
            ASSERT_EQ(g_AppState, AppState::Race) << "stage " << stage;
            ASSERT_EQ(g_TournamentRace, 1);
            DriveRace();
            if (HasFatalFailure()) return;
            EXPECT_EQ(g_Profile.stageResults[stage], 1) << "stage " << stage << " won";
            if (stage < 2 && g_AppState == AppState::TourRecordMessage) Tap(DIK_ESCAPE);
        }

        // The standings after the last stage, a record announced first.
        if (g_AppState == AppState::TourEndRecordMessage) Tap(DIK_ESCAPE);
        ASSERT_EQ(g_AppState, AppState::TourStat);
        EXPECT_TRUE(g_GUI.IsVisible("IDD_TourStat"));
        EXPECT_STREQ(g_GUI.GetText("IDTST_Label1"), "Congratulations!");
        EXPECT_STREQ(g_GUI.GetText("IDTST_Label2"), "You won the tournament!");
        ASSERT_TRUE(g_App.IsTournamentWon());
        EXPECT_STREQ(g_Profile.tourName, "-1") << "the tournament is over";
        EXPECT_TRUE(IsNameUnlocked(g_Profile.unlockedCars, "Falcon"));
        EXPECT_TRUE(IsNameUnlocked(g_Profile.unlockedTracks, "Highland"));
        EXPECT_TRUE(IsNameUnlocked(g_Profile.unlockedTours, tour2.c_str()));

        // Saved at the win, before any message is answered.
        const std::string saved = ReadText(slotFile);
        EXPECT_EQ(saved, g_Profile.Write()) << "the slot file is what the profile writer makes of the profile";
        for (const std::string& unlocked : {std::string("Falcon"), std::string("Highland"), tour2})
            EXPECT_NE(saved.find(unlocked), std::string::npos) << unlocked << " not in\n" << saved;
        PlayerProfile reread;
        std::istringstream savedIn(saved);
        reread.Read(savedIn);
        EXPECT_STREQ(reread.name, player);
        EXPECT_STREQ(reread.tourName, "-1");
        EXPECT_TRUE(IsNameUnlocked(reread.unlockedCars, "Falcon"));
        EXPECT_TRUE(IsNameUnlocked(reread.unlockedTracks, "Highland"));
        EXPECT_TRUE(IsNameUnlocked(reread.unlockedTours, tour2.c_str()));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(reread.stageResults[i], 1) << "stage " << i;

        // One message per unlock: the car, the track, the tournament.
        Tap(DIK_RETURN);
        const char* messages[] = {"A new car has been unlocked!", "A new track has been unlocked!",
                                  "You are invited to a new tournament!"};
        for (const char* text : messages) {
            ASSERT_EQ(g_AppState, AppState::UnlockMessage) << text;
            EXPECT_TRUE(g_GUI.IsVisible("IDD_Message"));
            EXPECT_FALSE(g_GUI.IsVisible("IDD_TourStat"));
            EXPECT_STREQ(g_GUI.GetText("IDM_Label1"), "Congratulations!");
            EXPECT_STREQ(g_GUI.GetText("IDM_Label2"), text);
            Tap(DIK_ESCAPE);
        }
        ASSERT_EQ(g_AppState, AppState::GameSelect);
        EXPECT_FALSE(g_GUI.IsVisible("IDD_Message"));
    }

    testdir::ScratchWorkingFolder folder_{"game_e2e"};
    bool quit_ = false;
    int shot_ = 0;
    std::vector<uint8_t> lastFrame_;
};

TEST_F(GameE2E, FromTheSplashThroughARaceAndATournamentStageToTheSavedFiles) {
    // Start-up as the program's Run does it, up to its message loop.
    g_App.Create(nullptr);
    g_App.InitDevice();
    ASSERT_NE(g_Device, nullptr);
    g_App.SetDefaultSettings();
    g_App.LoadGameIni();
    g_App.InitRenderStates();
    g_App.LoadContent();
    // The game seeds from the clock; a fixed seed makes the computer drivers' draws, and so the races, the same every run.
    srand(1);
    ASSERT_TRUE(g_Input.Init(g_hWnd, g_Windowed == 0));
    g_LastFrameTime = timeGetTime();
    g_App.ready = 1;
    g_App.active = 1;
    ASSERT_FALSE(g_TrackList.empty());
    ASSERT_GE(g_CarList.size(), 4u);

    // The splash runs its pictures for twelve seconds, then the logo and
    // its prompt stay up until a key.
    ASSERT_EQ(g_SplashShown, 1);
    Show(370);
    EXPECT_TRUE(g_GUI.IsVisible("IDSP_Anykey"));
    EXPECT_EQ(g_GUI.GetAlpha("IDSP_Splash"), 255.0f);
    EXPECT_GT(Lit(), 0.05) << "the splash is drawn";
    Tap(DIK_SPACE);
    ASSERT_EQ(g_SplashShown, 0);
    ASSERT_EQ(g_AppState, AppState::Main);
    Show();

    // A new player in the first free slot.
    Press("IDM_Start");
    ASSERT_EQ(g_AppState, AppState::PlayerSelect);
    char slot[16];
    ASSERT_TRUE(ProfileSlotFile(1, slot, sizeof slot));
    const fs::path slotFile = fs::path("Data") / "Profiles" / slot;
    ASSERT_FALSE(fs::exists(slotFile)) << "the content ships no profile";
    Press("IDPS_PLSEL1");
    ASSERT_EQ(g_NameEntryMode, 1);
    DInputTest_FeedKey(DIK_LSHIFT, true);
    Step();
    Tap(DIK_R);
    DInputTest_FeedKey(DIK_LSHIFT, false);
    Step();
    for (int dik : {DIK_O, DIK_S, DIK_A}) Tap(dik);
    EXPECT_STREQ(g_GUI.GetText("IDPS_PLSEL1"), "Rosa_");
    Show();
    Tap(DIK_RETURN);
    ASSERT_EQ(g_NameEntryMode, 0);
    ASSERT_EQ(g_AppState, AppState::GameSelect);
    EXPECT_STREQ(g_Profile.name, "Rosa");
    Show();

    // A quick race: the first car, the first track, two laps (the fewest the
    // screen offers), three computer drivers.
    Press("IDGS_Quick");
    ASSERT_EQ(g_AppState, AppState::CarSel);
    Show();
    Press("IDCS_CarName");
    ASSERT_EQ(g_AppState, AppState::TrackSel);
    ASSERT_GE(g_GUI.FindIndex("IDTS_LapsNum"), 0);
    for (int i = 0; i < 40 && !g_GUI.IsFocused("IDTS_LapsNum"); ++i) Tap(DIK_DOWN);
    for (int i = 0; i < 4 && g_Profile.laps != 2; ++i) Tap(DIK_LEFT);
    ASSERT_EQ(g_Profile.laps, 2);
    for (int i = 0; i < 40 && !g_GUI.IsFocused("IDTS_AINum"); ++i) Tap(DIK_DOWN);
    for (int i = 0; i < 4 && g_Profile.opponents != 3; ++i) Tap(DIK_RIGHT);
    ASSERT_EQ(g_Profile.opponents, 3);
    Show();
    const int track = g_Profile.quickTrack;
    Press("IDTS_TrackName");
    ASSERT_EQ(g_AppState, AppState::Race) << "the race did not start on track " << track;
    TNode_GameLogic* race = FindRaceNode();
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->laps, 2);
    for (int i = 0; i < 4; ++i) EXPECT_GE(race->carType[i], 0) << "car " << i;

    // The player's car on the autopilot's keys until the race hands over.
    {
        race_test::Autopilot pilot;
        int frames = 0;
        for (; frames < 30 * 60 * 8 && g_AppState == AppState::Race; ++frames) {
            race = FindRaceNode();
            ASSERT_NE(race, nullptr);
            pilot.Drive(g_Cars[0], *race);
            const bool draw = frames == 150 || frames == 1200;
            Step(draw);
            if (draw) {
                EXPECT_GT(Lit(), 0.3) << "the race scene is drawn";
            }
        }
        pilot.ReleaseAll();
        Step();
        ASSERT_NE(g_AppState, AppState::Race) << "the race did not end after " << frames << " frames";
        EXPECT_EQ(g_Cars[0].lap, 3) << "both laps driven";
    }
    const float bestLap = g_Cars[0].bestLap;
    EXPECT_GT(bestLap, 0.0f);
    EXPECT_EQ(FindRaceNode(), nullptr);
    EXPECT_EQ(g_MenuSceneActive, 1);

    // A first lap on a fresh top ten is a record.
    ASSERT_TRUE(track >= 0 && track < (int)g_TrackList.size());
    bool listed = false;
    for (const TopTenEntry& e : g_TrackList[track].topTen)
        listed = listed || (e.time == bestLap && std::strcmp(e.name, "Rosa") == 0);
    if (g_AppState == AppState::RecordMessage) {
        EXPECT_TRUE(listed);
        Show();
        Tap(DIK_ESCAPE);
    }
    ASSERT_EQ(g_AppState, AppState::GameSelect);
    EXPECT_TRUE(listed) << "best lap " << bestLap << " not in the top ten of track " << track;

    // The first stage of the first tournament, on the same keys.
    ASSERT_STREQ(g_Profile.tourName, "-1") << "a new player has no tournament running";
    Press("IDGS_Tour");
    ASSERT_EQ(g_AppState, AppState::TourCarSel);
    Press("IDCS_CarName");
    ASSERT_EQ(g_AppState, AppState::SelTourDifficulty);
    Press("IDSTD_Normal");
    ASSERT_EQ(g_AppState, AppState::TourSel);
    Show();
    Press("IDTSL_TourName");
    ASSERT_EQ(g_AppState, AppState::TourTrackSel);
    ASSERT_EQ(g_TourTrackIndex, 0);
    EXPECT_EQ(g_Profile.stageResults[0], -1);
    Show();
    Press("IDTTS_TrackName");
    ASSERT_EQ(g_AppState, AppState::Race);
    ASSERT_EQ(g_TournamentRace, 1);
    {
        race_test::Autopilot pilot;
        int frames = 0;
        for (; frames < 30 * 60 * 8 && g_AppState == AppState::Race; ++frames) {
            race = FindRaceNode();
            ASSERT_NE(race, nullptr);
            pilot.Drive(g_Cars[0], *race);
            const bool draw = frames == 600;
            Step(draw);
            if (draw) {
                EXPECT_GT(Lit(), 0.3) << "the stage is drawn";
            }
        }
        pilot.ReleaseAll();
        Step();
        ASSERT_NE(g_AppState, AppState::Race) << "the stage did not end after " << frames << " frames";
    }
    EXPECT_EQ(g_Profile.stageResults[0], 1);
    EXPECT_GT(g_Profile.scores[0], 0);
    // A stage of a tour that goes on: a record is announced, then the
    // stage selection is back with the stage marked as raced.
    if (g_AppState == AppState::TourRecordMessage) {
        EXPECT_TRUE(g_GUI.IsVisible("IDD_Message"));
        Tap(DIK_ESCAPE);
    }
    ASSERT_EQ(g_AppState, AppState::TourTrackSel);
    EXPECT_TRUE(g_GUI.IsVisible("IDD_TourTrackSel"));
    EXPECT_NE(std::strcmp(g_Profile.tourName, "-1"), 0) << "the tournament is under way";
    Show();
    Tap(DIK_ESCAPE);
    ASSERT_EQ(g_AppState, AppState::GameSelect);

    // Back to the main menu (the profile is saved there), then the top ten.
    Press("IDGS_Main");
    ASSERT_EQ(g_AppState, AppState::Main);
    EXPECT_TRUE(fs::exists(slotFile));
    Press("IDM_TopScores");
    ASSERT_EQ(g_AppState, AppState::TopScores);
    for (int i = 0; i < 40 && !g_GUI.IsFocused("IDTPS_TrackName"); ++i) Tap(DIK_DOWN);
    for (int i = 0; i < (int)g_TrackList.size() && g_TopScoresTrack != track; ++i) Tap(DIK_RIGHT);
    EXPECT_EQ(g_TopScoresTrack, track);
    Show();
    Tap(DIK_ESCAPE);
    ASSERT_EQ(g_AppState, AppState::Main);

    // The same player again, the tournament under way carried on and won.
    const std::string tour1 = std::string("Tour") + '\xE0' + "1";
    const std::string tour2 = std::string("Tour") + '\xE0' + "2";
    Press("IDM_Start");
    ASSERT_EQ(g_AppState, AppState::PlayerSelect);
    Press("IDPS_PLSEL1");
    ASSERT_EQ(g_AppState, AppState::GameSelect);
    ASSERT_STREQ(g_Profile.name, "Rosa");
    ASSERT_STREQ(g_Profile.tourName, tour1.c_str());
    EXPECT_FALSE(IsNameUnlocked(g_Profile.unlockedCars, "Falcon"));
    EXPECT_FALSE(IsNameUnlocked(g_Profile.unlockedTracks, "Highland"));
    EXPECT_FALSE(IsNameUnlocked(g_Profile.unlockedTours, tour2.c_str()));
    Press("IDGS_Tour");
    ASSERT_EQ(g_AppState, AppState::ContTour);
    Press("IDCT_Cont");
    ASSERT_EQ(g_AppState, AppState::TourTrackSel);
    WinTheFirstTour(1, slotFile, "Rosa");
    if (HasFatalFailure()) return;
    Press("IDGS_Main");
    ASSERT_EQ(g_AppState, AppState::Main);

    // The window closed: the settings, the top ten and the profile written.
    Win32Test_WindowEvent(Win32Test_Closed);
    for (int i = 0; i < 5 && !quit_; ++i) Step();
    ASSERT_TRUE(quit_) << "the game did not end when its window was closed";

    const std::string profile = ReadText(slotFile);
    ASSERT_FALSE(profile.empty());
    PlayerProfile reread;
    std::istringstream profileIn(profile);
    reread.Read(profileIn);
    EXPECT_STREQ(reread.name, "Rosa");
    EXPECT_EQ(reread.laps, 2);
    EXPECT_EQ(reread.opponents, 3);
    EXPECT_STREQ(reread.tourName, g_Profile.tourName) << "the tournament is over";
    EXPECT_EQ(profile, g_Profile.Write());
    EXPECT_TRUE(IsNameUnlocked(reread.unlockedCars, "Falcon"));
    EXPECT_TRUE(IsNameUnlocked(reread.unlockedTracks, "Highland"));
    EXPECT_TRUE(IsNameUnlocked(reread.unlockedTours, tour2.c_str()));
    EXPECT_EQ(reread.stageResults[0], 1);
    EXPECT_EQ(reread.scores[0], g_Profile.scores[0]);

    const std::string topTen = ReadText("Data/TopTen.txt");
    ASSERT_FALSE(topTen.empty());
    EXPECT_NE(topTen.find("Rosa"), std::string::npos) << topTen;
    for (TopTenEntry& e : g_TrackList[track].topTen) e = TopTenEntry();
    ReadTopTen("Data/TopTen.txt");
    bool reread_listed = false;
    for (const TopTenEntry& e : g_TrackList[track].topTen)
        reread_listed = reread_listed || (std::strcmp(e.name, "Rosa") == 0 && std::fabs(e.time - bestLap) < 1e-3f);
    EXPECT_TRUE(reread_listed) << topTen;

    std::istringstream ini(ReadText("game.ini"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(ini, line);) lines.push_back(line);
    EXPECT_EQ(lines.size(), 3u);

    const std::string log = ReadText("Log.txt");
    EXPECT_NE(log.find("Log finished"), std::string::npos);
    EXPECT_EQ(log.find("could not be saved"), std::string::npos) << log;
}

}  // namespace
