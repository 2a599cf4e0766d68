// The keys and the mouse of the menus: Escape on every screen, the splash,
// typing a new profile's name, and who gets the keys while a name is typed.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <string>

#include "engine/Video.h"
#include "frontend/Options.h"
#include "frontend/PlayerProfile.h"
#include "race/TNode_GameLogic.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"
#include "tests/frontend/screen_fixture.h"

namespace {

using screentest::ScreenFixture;
using S = AppState;

// Feeds key and mouse events to the menus and checks the state, the visible dialogs and the
// profile that result. Most tests set the application state and show a dialog by hand, send the
// input through the base fixture's helpers or straight to ProcessMouse, and then read the globals
// back. Typing tests begin with StartTyping, and the slot's caption serves as the record of what
// was typed. A derived fixture adds a race node to a scene marked running, for the keys that work
// only during a race.
class AppInput : public ScreenFixture {
protected:
    // Slot 2 waiting for a name, as activating a free slot leaves it.
    void StartTyping() {
        g_AppState = S::PlayerSelect;
        g_GUI.Show("IDD_PlayerSelect", true);
        g_ProfileSlot = 2;
        g_NameEntryMode = 1;
        // The underscore is the cursor and part of the caption itself: a slot showing "z_" gives a
        // profile named "z".
        g_GUI.SetText("IDPS_PLSEL2", "_");
    }
    static std::string Caption() { return g_GUI.GetText("IDPS_PLSEL2"); }
};

// Index 0 is the player, who gets the 8 points for a first place in the G test below. Five points
// for index 2 put a rival ahead, so the tournament counts as lost.
void LostTournament() { g_Profile.scores[2] = 5; }
void NoSetup() {}

TEST_F(AppInput, EscapeAnswersEveryScreenAsItsBackNoOrOkButton) {
    struct Case {
        S from;
        void (*setup)();
        const char* closed;  // dialog hidden by the answer, or null
        S to;
        const char* shown;  // dialog in front afterwards, or null
    };
    // Several states share a dialog, so the state and not the dialog decides where Escape leads:
    // IDD_QuitMenu returns to Main from QuitMenu but to GameSelect from GameQuitMenu, and
    // IDD_Message serves four states.
    const Case cases[] = {
        {S::Main, NoSetup, nullptr, S::QuitMenu, "IDD_QuitMenu"},
        {S::Options, NoSetup, "IDD_Options", S::Main, nullptr},
        {S::Help, NoSetup, "IDD_Help", S::Main, nullptr},
        {S::Credits, NoSetup, "IDD_Credits", S::Main, nullptr},
        {S::CarSel, NoSetup, "IDD_CarSel", S::GameSelect, "IDD_GameSelect"},
        {S::TrackSel, NoSetup, "IDD_TrackSel", S::CarSel, "IDD_CarSel"},
        {S::QuitMenu, NoSetup, "IDD_QuitMenu", S::Main, nullptr},
        {S::PlayerSelect, NoSetup, "IDD_PlayerSelect", S::Main, nullptr},
        {S::GameSelect, NoSetup, nullptr, S::GameQuitMenu, "IDD_QuitMenu"},
        {S::GameQuitMenu, NoSetup, "IDD_QuitMenu", S::GameSelect, nullptr},
        {S::TourSel, NoSetup, "IDD_TourSel", S::SelTourDifficulty, "IDD_SelTourDifficulty"},
        {S::TourCarSel, NoSetup, "IDD_CarSel", S::GameSelect, "IDD_GameSelect"},
        {S::SelTourDifficulty, NoSetup, "IDD_SelTourDifficulty", S::TourCarSel, "IDD_CarSel"},
        {S::ContTour, NoSetup, "IDD_ContTour", S::GameSelect, "IDD_GameSelect"},
        {S::TourTrackSel, NoSetup, "IDD_TourTrackSel", S::GameSelect, nullptr},
        {S::UnlockMessage, NoSetup, "IDD_Message", S::GameSelect, "IDD_GameSelect"},
        {S::TourStat, LostTournament, "IDD_TourStat", S::GameSelect, "IDD_GameSelect"},
        {S::TopScores, NoSetup, "IDD_TopScores", S::Main, nullptr},
        {S::RecordMessage, NoSetup, "IDD_Message", S::GameSelect, "IDD_GameSelect"},
        {S::TourRecordMessage, NoSetup, "IDD_Message", S::TourTrackSel, "IDD_TourTrackSel"},
        {S::TourEndRecordMessage, NoSetup, "IDD_Message", S::TourStat, "IDD_TourStat"},
        {S::DelProfile, NoSetup, nullptr, S::DelProfile, "IDD_DelProfile"},  // buttons only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << (int)c.from);
        // One test runs all rows, so the fixture is renewed by hand. Tearing down first keeps the
        // calls paired with the framework's own SetUp before and TearDown after.
        TearDown();
        SetUp();
        // Must follow SetUp, so that the row's own values are set on the renewed fixture.
        c.setup();
        g_AppState = c.from;
        if (c.closed) g_GUI.Show(c.closed, true);
        // This row names no dialog to close, so its dialog is shown here; the check afterwards
        // then means that Escape left it up.
        if (c.from == S::DelProfile) g_GUI.Show("IDD_DelProfile", true);
        Tap(DIK_ESCAPE);
        EXPECT_EQ(g_AppState, c.to);
        if (c.closed) {
            EXPECT_FALSE(g_GUI.IsVisible(c.closed));
        }
        if (c.shown) {
            EXPECT_TRUE(g_GUI.IsVisible(c.shown));
        }
    }
}

TEST_F(AppInput, OnTheOptionsScreenEscapePutsTheOldBrightnessBack) {
    // Set before the screen opens, because this is the value Escape has to bring back.
    g_Video.brightness = 100;
    g_AppState = S::Main;
    OpenOptionsScreen();
    g_GUI.SetSliderValue("IDO_TrBright", 150);
    OptionsBrightnessChanged();
    // The change takes effect at once, here as 160 for a slider at 150, so there is something for
    // Escape to undo.
    ASSERT_EQ(g_Video.brightness, 160);
    Tap(DIK_ESCAPE);
    EXPECT_EQ(g_AppState, S::Main);
    EXPECT_EQ(g_Video.brightness, 100);
}

TEST_F(AppInput, TheFirstKeyOrClickOnlyDismissesTheSplash) {
    g_SplashShown = 1;
    g_GUI.Show("IDD_Splash", true);
    Tap(DIK_ESCAPE);
    EXPECT_EQ(g_SplashShown, 0);
    EXPECT_EQ(g_AppState, S::Main);
    EXPECT_FALSE(g_GUI.IsVisible("IDD_Splash"));
    EXPECT_TRUE(g_GUI.IsVisible("IDD_Main"));
    // With the splash gone, the same key now gets the main menu's own answer.
    Tap(DIK_ESCAPE);
    EXPECT_EQ(g_AppState, S::QuitMenu);

    for (Uint8 button : {(Uint8)SDL_BUTTON_LEFT, (Uint8)SDL_BUTTON_RIGHT}) {
        SCOPED_TRACE((int)button);
        // The key presses above used up the splash and left the quit menu open, so each button
        // starts from a renewed fixture.
        TearDown();
        SetUp();
        g_SplashShown = 1;
        g_GUI.Show("IDD_Splash", true);
        SDL_Event ev{};
        ev.type = SDL_MOUSEBUTTONDOWN;
        ev.button.button = button;
        ev.button.state = SDL_PRESSED;
        DInputTest_Feed(&ev);
        g_App.ProcessMouse();
        EXPECT_EQ(g_SplashShown, 0);
        EXPECT_TRUE(g_GUI.IsVisible("IDD_Main"));
    }
}

TEST_F(AppInput, TypingANameEditsTheSlotCaption) {
    StartTyping();
    // Only a frame's first event can type, so Shift goes down in a call of its own before the
    // letter.
    Keys({{DIK_LSHIFT, true}});
    Keys({{DIK_A, true}});
    Keys({{DIK_A, false}, {DIK_LSHIFT, false}});
    EXPECT_EQ(Caption(), "A_");
    Tap(DIK_B);
    EXPECT_EQ(Caption(), "Ab_");
    Tap(DIK_BACK);
    EXPECT_EQ(Caption(), "A_");
    Tap(DIK_C);
    Tap(DIK_SPACE);
    EXPECT_EQ(Caption(), "Ac _") << "a blank is typed";

    // Only the frame's first event can type: here it is a release.
    Keys({{DIK_D, true}});
    // D was typed by the call before. Here its release comes first, so the press of E behind it
    // adds nothing.
    Keys({{DIK_D, false}, {DIK_E, true}});
    EXPECT_EQ(Caption(), "Ac d_");
    Keys({{DIK_E, false}});

    g_GUI.SetText("IDPS_PLSEL2", "_");
    Tap(DIK_BACK);
    EXPECT_EQ(Caption(), "_") << "Backspace on the cursor alone";
    // The 25th press is dropped; the cursor does not count towards the 24 characters.
    for (int i = 0; i < 25; ++i) Tap(DIK_X);
    EXPECT_EQ(Caption(), std::string(24, 'x') + "_") << "24 characters at most";
    EXPECT_EQ(g_NameEntryMode, 1);
}

TEST_F(AppInput, EnterCreatesTheProfileOnlyWithSomethingTyped) {
    std::filesystem::create_directories("Data/Profiles");
    StartTyping();
    // The caption is the cursor alone, which counts as an empty name.
    Tap(DIK_RETURN);
    EXPECT_EQ(g_NameEntryMode, 1) << "nothing typed: typing goes on";
    EXPECT_EQ(g_AppState, S::PlayerSelect);
    Tap(DIK_Z);
    // Enter on the number pad confirms just as the main one does.
    Tap(DIK_NUMPADENTER);
    EXPECT_EQ(g_NameEntryMode, 0);
    EXPECT_EQ(g_AppState, S::GameSelect);
    EXPECT_STREQ(g_Profile.name, "z");
    EXPECT_TRUE(std::filesystem::exists("Data/Profiles/Slot2"));
}

TEST_F(AppInput, AClickOnTheSlotsConfirmBoxCreatesTheProfile) {
    std::filesystem::create_directories("Data/Profiles");
    const Float2 pos = g_MousePos, size = g_ScreenSize;
    // The box's position below is given for a 1024 x 768 screen; the old size and mouse position
    // are put back at the end.
    g_ScreenSize.x = 1024.0f;
    g_ScreenSize.y = 768.0f;
    StartTyping();
    // An empty name creates no profile, so one letter is typed before the clicks.
    Tap(DIK_K);
    // Slot 2's box spans x 665..765 and y 400..426 on this grid.
    const float clicks[][2] = {{700.0f, 380.0f}, {660.0f, 410.0f}, {700.0f, 410.0f}};
    for (const auto& at : clicks) {
        g_MousePos.x = at[0];
        g_MousePos.y = at[1];
        SDL_Event ev{};
        ev.type = SDL_MOUSEBUTTONDOWN;
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.state = SDL_PRESSED;
        DInputTest_Feed(&ev);
        g_App.ProcessMouse();
        // The button is let go after each press, so the next round begins with a new click.
        ev.type = SDL_MOUSEBUTTONUP;
        ev.button.state = SDL_RELEASED;
        DInputTest_Feed(&ev);
        g_App.ProcessMouse();
        // The exact comparison holds, because these floats are the very constants from the table.
        const bool inside = at[0] == 700.0f && at[1] == 410.0f;
        EXPECT_EQ(g_NameEntryMode, inside ? 0 : 1) << at[0] << ", " << at[1];
    }
    EXPECT_EQ(g_AppState, S::GameSelect);
    EXPECT_STREQ(g_Profile.name, "k");
    g_MousePos = pos;
    g_ScreenSize = size;
}

TEST_F(AppInput, EscapeWithEnterCancelsTheTypingAndCreatesNothing) {
    std::filesystem::create_directories("Data/Profiles");
    StartTyping();
    Tap(DIK_Q);
    // Both keys arrive together with Escape first, so Enter must find the typing already
    // cancelled.
    Keys({{DIK_ESCAPE, true}, {DIK_RETURN, true}});
    EXPECT_EQ(g_NameEntryMode, 0);
    EXPECT_EQ(g_AppState, S::PlayerSelect);
    EXPECT_EQ(Caption(), "New Player");
    EXPECT_FALSE(std::filesystem::exists("Data/Profiles/Slot2"));
    EXPECT_TRUE(g_GUI.IsVisible("IDD_PlayerSelect")) << "Escape while typing does not leave the screen";
}

TEST_F(AppInput, TheGuiGetsNoKeysWhileANameIsTyped) {
    g_AppState = S::PlayerSelect;
    g_GUI.Show("IDD_PlayerSelect", true);
    g_GUI.SetFocused("IDPS_Back", true);
    Keys({{DIK_RETURN, true}});
    // Shows that the focused button does react to Enter, so the zero at the end can only come from
    // the typing.
    EXPECT_NE(g_GUI.postedId, 0) << "the focused control takes Enter";
    // The posted command is cleared and the key released, so the second half starts from nothing
    // and sees a new press.
    g_GUI.postedId = 0;
    g_GUI.event = GUI_Event::None;
    Keys({{DIK_RETURN, false}});

    StartTyping();
    g_GUI.SetFocused("IDPS_Back", true);
    Keys({{DIK_RETURN, true}});
    EXPECT_EQ(g_GUI.postedId, 0);
}

TEST_F(AppInput, RaceKeysNeedARunningRaceNode) {
    g_AppState = S::Race;
    // No race node has been added to the scene, so neither key has a race to act on.
    g_TournamentRace = 0;
    Tap(DIK_ESCAPE);
    Tap(DIK_G);
    EXPECT_EQ(g_AppState, S::Race);
    EXPECT_FALSE(TScene::IsPaused());
    EXPECT_FALSE(g_GUI.IsVisible("IDD_GameMenu"));
}

// A race node in a scene marked running (the node itself is not started).
class RunningRace : public AppInput {
protected:
    void SetUp() override {
        AppInput::SetUp();
        logic = static_cast<TNode_GameLogic*>(TNode_Desc::CreateByType("GameLogic"));
        ASSERT_NE(logic, nullptr);
        // The node goes straight into the scene's list and is not deleted by this class; the
        // member is only a plain pointer to it.
        g_Scene.sceneControllers.children.push_back(logic);
        g_Scene.running = 1;
        g_Scene.paused = 0;
        g_AppState = S::Race;
        g_MenuSceneActive = 0;
        // Shown so that the pause can be seen to hide it.
        g_GUI.Show("IDD_GameSelect", true);
    }
    void TearDown() override {
        // The race flags are reset before the scene is cleared, and the menu is marked active
        // again for the tests that follow.
        g_Scene.running = 0;
        g_Scene.paused = 0;
        g_Scene.Clear();
        g_MenuSceneActive = 1;
        AppInput::TearDown();
    }
    TNode_GameLogic* logic = nullptr;
};

TEST_F(RunningRace, EscapeBeforeTheFinishPausesAndResumes) {
    logic->finishTimer = 0.0f;
    Tap(DIK_ESCAPE);
    EXPECT_TRUE(TScene::IsPaused());
    EXPECT_EQ(g_MenuSceneActive, 1);
    EXPECT_TRUE(g_GUI.IsVisible("IDD_GameMenu"));
    EXPECT_FALSE(g_GUI.IsVisible("IDD_GameSelect"));

    Tap(DIK_ESCAPE);
    EXPECT_FALSE(TScene::IsPaused());
    EXPECT_EQ(g_MenuSceneActive, 0);
    EXPECT_FALSE(g_GUI.IsVisible("IDD_GameMenu"));
    // Hidden is not enough: the pause menu must lose the focus too once the race goes on.
    EXPECT_FALSE(g_GUI.IsFocused("IDD_GameMenu"));
    EXPECT_EQ(g_AppState, S::Race);

    logic->finishTimer = 150.0f;  // just after the finish
    // With the finish timer running, Escape neither pauses nor opens the menu.
    Tap(DIK_ESCAPE);
    EXPECT_FALSE(TScene::IsPaused());
    EXPECT_FALSE(g_GUI.IsVisible("IDD_GameMenu"));
}

TEST_F(RunningRace, GEndsOnlyATournamentRaceAsWonWithoutATopTenEntry) {
    Tap(DIK_G);
    EXPECT_EQ(g_AppState, S::Race) << "a quick race";
    EXPECT_TRUE(TScene::IsRunning());

    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused);
        // G ends the race, so each round needs a new node and a scene marked running again.
        TearDown();
        SetUp();
        CopyText(g_Profile.tourName, sizeof g_Profile.tourName, "First");
        // -1 marks a stage as not yet raced. Only stage 1 gets a result below, so others are left
        // and the track selection follows.
        for (int& r : g_Profile.stageResults) r = -1;
        g_TournamentRace = 1;
        g_TourIndex = 0;
        g_TourTrackIndex = 1;
        // Set after SetUp, which clears the pause flag.
        g_Scene.paused = paused ? 1 : 0;
        Tap(DIK_G);
        EXPECT_FALSE(TScene::IsRunning());
        EXPECT_EQ(g_AppState, S::TourTrackSel) << "a stage left to race";
        EXPECT_EQ(g_Profile.stageResults[1], 1);
        EXPECT_EQ(g_Profile.scores[0], 8) << "scored as first place";
        // The race is over, so the old pointer is dropped; the next SetUp stores a new node.
        logic = nullptr;
    }
}

}  // namespace
