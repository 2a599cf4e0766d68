// The GUI manager: the button state machine, the one event of a frame, the
// by-name operations, the table's limits, the window-under-cursor test, the
// cursor in full screen and in a window, and input refused while a name is
// typed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/Log.h"
#include "tests/frontend/gui_frame_fixture.h"

namespace {

using guitest::GuiFrame;
using S = MouseButtonState;
using E = GUI_Event;

// Each row sets a starting state, runs one update and checks the next state. The button that began
// a press decides its end: LeftPressed with only the right button down goes to LeftReleased. A
// released state lasts one update and goes to Idle even with both buttons down, so a button still
// held can start a new press only on the update after that.
TEST_F(GuiFrame, ButtonStateSteps) {
    struct Case {
        S from;
        bool left, right;
        S to;
    } cases[] = {
        {S::Idle, 1, 0, S::LeftPressed},          {S::Idle, 1, 1, S::LeftPressed},
        {S::Idle, 0, 1, S::RightPressed},         {S::Idle, 0, 0, S::Idle},
        {S::LeftPressed, 1, 0, S::LeftHeld},      {S::LeftPressed, 0, 1, S::LeftReleased},
        {S::LeftHeld, 1, 1, S::LeftHeld},         {S::LeftHeld, 0, 0, S::LeftReleased},
        {S::RightPressed, 0, 1, S::RightHeld},    {S::RightPressed, 1, 0, S::RightReleased},
        {S::RightHeld, 1, 1, S::RightHeld},       {S::RightHeld, 0, 0, S::RightReleased},
        {S::LeftReleased, 1, 1, S::Idle},         {S::RightReleased, 1, 0, S::Idle},
    };
    for (const Case& c : cases) {
        // The state is written directly, so a row does not depend on where the row before it
        // ended.
        gui.buttonState = c.from;
        Update(0.95f, 0.95f, c.left, c.right, false);
        EXPECT_EQ(gui.buttonState, c.to) << int(c.from) << " " << c.left << c.right;
    }
}

// B's offset of 0.1, 0.1 adds to the client origin (0.11, 0.15), so it covers 0.21 to 0.41 across
// and 0.25 to 0.35 down. The press at (0.31, 0.30) hits its centre; Other starts at 0.45 down.
TEST_F(GuiFrame, TheEventLivesFromOneMouseUpdateToTheNext) {
    gui.CreateButton("W", "B", 0.1f, 0.1f, 0.2f, 0.1f);
    gui.CreateButton("W", "Other", 0.1f, 0.3f, 0.2f, 0.1f);
    // Before anything is posted, even E::None must not match, or a caller could take a quiet frame
    // for an event of the named control.
    for (const char* name : {"B", "Other", "W", "nothing"})
        for (E code : {E::None, E::LButtonDown, E::LButtonUp, E::KeyEnter, E::SliderChanged})
            EXPECT_FALSE(gui.WasEvent(gui.postedId, name, code)) << name << int(code);

    Update(0.31f, 0.30f, true);
    EXPECT_TRUE(Posted("B", E::LButtonDown));
    EXPECT_FALSE(Posted("B", E::LButtonUp));
    EXPECT_FALSE(Posted("Other", E::LButtonDown));
    // Keys reach only the focused widget and nothing here calls SetFocused, so this also relies on
    // the press having given B the focus.
    Keys({DIK_RETURN});  // a later post in the frame replaces the earlier
    EXPECT_TRUE(Posted("B", E::KeyEnter));
    // The button is still down, but the cursor has left W, which ends at 0.7. The update itself
    // clears the old event; asking WasEvent does not use it up.
    Update(0.95f, 0.95f, true);
    EXPECT_EQ(gui.postedId, 0);
    EXPECT_EQ(gui.event, E::None);
}

// Creation order fixes the table: W is entry 0, the first B 1, T 2, S 3 and the second B 4. The
// indices used below depend on it.
TEST_F(GuiFrame, ByNameOperationsReachTheFirstEntryAndRespectTheType) {
    gui.CreateButton("W", "B", 0.1f, 0.1f, 0.2f, 0.1f);
    gui.CreateStatic("W", "T", 0.1f, 0.3f, 0.2f, 0.1f);
    gui.CreateSlider("W", "S", 0.1f, 0.4f, 0.2f, 0.03f);
    gui.CreateButton("W", "B", 0.1f, 0.5f, 0.2f, 0.1f);  // a second "B"
    ASSERT_EQ(gui.count, 5);

    gui.SetText("B", "first");
    EXPECT_STREQ(gui.GetText("B"), "first");
    EXPECT_STREQ(gui.controls[4].widget->GetText(), "");
    EXPECT_EQ(gui.GetText("nothing"), nullptr);

    // Type-bound operations do nothing for another type.
    gui.SetFramed("B", true);
    EXPECT_FALSE(gui.IsFramed("B"));
    gui.SetFramed("T", true);
    EXPECT_TRUE(gui.IsFramed("T"));
    gui.SetStyle("T", 2);
    EXPECT_EQ(gui.GetStyle("T"), 0);
    gui.SetStyle("B", 2);
    EXPECT_EQ(gui.GetStyle("B"), 2);
    gui.SetStyle("B", 0);
    gui.SetSliderMax("B", 10);
    // A button reads 0 as its slider maximum, while S keeps its default of 100, so the refused
    // call reached neither.
    EXPECT_EQ(gui.GetSliderMax("B"), 0);
    EXPECT_EQ(gui.GetSliderMax("S"), 100);
    TextureRef t;
    t.index = 3;
    gui.SetTexture("S", t);
    // The slider refuses the texture and reads back -1, not the 3 just offered.
    EXPECT_EQ(gui.GetTexture("S").index, -1);
    gui.SetTexture("T", t);
    EXPECT_EQ(gui.GetTexture("T").index, 3);
    gui.SetCentred("B", true);
    gui.SetCentred("T", true);
    gui.SetCentred("S", true);
    EXPECT_TRUE(gui.IsCentred("B"));
    EXPECT_TRUE(gui.IsCentred("T"));
    EXPECT_FALSE(gui.IsCentred("S"));

    // Unknown names change nothing and read as nothing.
    gui.Show("nothing", true);
    gui.SetX("nothing", 3);
    EXPECT_FLOAT_EQ(gui.GetX("nothing"), 0);
    EXPECT_FALSE(gui.IsVisible("nothing"));
    EXPECT_EQ(gui.FindIndex("nothing"), -1);
    EXPECT_EQ(gui.FindWidget(nullptr), nullptr);

    // Geometry, visibility, alpha and focus by name.
    gui.SetX("W", 0.2f);
    gui.SetY("W", 0.3f);
    EXPECT_FLOAT_EQ(gui.GetX("W"), 0.2f);
    EXPECT_FLOAT_EQ(gui.GetHeight("W"), 0.6f);
    gui.SetAlpha("T", 40);
    EXPECT_FLOAT_EQ(gui.GetAlpha("T"), 40);
    gui.Show("W", false);
    EXPECT_FALSE(gui.IsVisible("W"));
    gui.Show("W", true);
    gui.FocusFirst("W");
    EXPECT_TRUE(gui.IsFocused("B")) << "the first B";
    gui.SetFocused("B", false);
    EXPECT_EQ(g_FocusWidget, nullptr);

    // The second "B" still posts under its own id, and WasEvent tells them apart.
    gui.controls[4].widget->OnLButtonDown(0, 0, 0);
    // The handler is called directly, because a lookup by name would stop at the first B. The name
    // matches for either button; only the posted id shows which one it was, here 5 and not 2.
    EXPECT_EQ(gui.postedId, gui.controls[4].controlId);
    EXPECT_TRUE(Posted("B", E::LButtonDown));
    EXPECT_NE(gui.postedId, gui.controls[1].controlId);
    gui.controls[4].widget->OnLButtonUp(0, 0, 0);

    // Only the first match is renamed, so "B" now resolves to the entry it used to hide.
    gui.RenameControl("B", "C");
    EXPECT_EQ(gui.FindIndex("C"), 1);
    EXPECT_EQ(gui.FindIndex("B"), 4);
}

TEST_F(GuiFrame, ControlIdsFollowCreationAndAControlNeedsItsWindow) {
    gui.CreateButton("W", "A", 0, 0, 0.1f, 0.1f);
    gui.CreateButton("NoSuchWindow", "Lost", 0, 0, 0.1f, 0.1f);
    gui.CreateStatic("W", "T", 0, 0, 0.1f, 0.1f);
    ASSERT_EQ(gui.count, 3);
    EXPECT_EQ(gui.controls[0].controlId, 1);
    EXPECT_EQ(gui.controls[1].controlId, 2);
    // W took 1 and A took 2. The button without a window took neither an entry nor an id, so T
    // gets 3.
    EXPECT_EQ(gui.controls[2].controlId, 3);
    EXPECT_EQ(gui.controls[1].type, GUI_ControlType::Button);
    EXPECT_EQ(gui.FindWidget("Lost"), nullptr);
    EXPECT_TRUE(gui.IsVisible("A")) << "controls start shown";
    gui.Clear();
    EXPECT_EQ(gui.count, 0);
    gui.CreateWindow("W2", 0, 0, 1, 1);
    // Clear empties the table but leaves the id counter running, so an id remembered from before
    // cannot name a newer control.
    EXPECT_EQ(gui.controls[0].controlId, 4) << "ids are never reused";
}

// The table's limits: a 251st entry and names of 128 bytes or more are
// refused with a log line; nothing is written past the table.
TEST_F(GuiFrame, TheTableRefusesA251stEntryAndOverlongNames) {
    namespace fs = std::filesystem;
    std::string folder = guitest::TestFolder("limits");
    fs::create_directories(folder);
    std::string logPath = folder + "/Log.txt";
    g_Log.Open(logPath.c_str());

    // With its terminator, a name of 127 characters fills 128 bytes exactly; one more character no
    // longer fits.
    std::string name127(127, 'n'), name128(128, 'n');
    gui.CreateButton("W", name127.c_str(), 0, 0, 0.1f, 0.1f);
    gui.CreateButton("W", name128.c_str(), 0, 0, 0.1f, 0.1f);
    EXPECT_EQ(gui.count, 2);
    EXPECT_NE(gui.FindWidget(name127.c_str()), nullptr);
    EXPECT_EQ(gui.FindWidget(name128.c_str()), nullptr);

    // Two entries exist, so this adds S2 to S249 and fills the table to 250. S250 would be the
    // 251st entry.
    for (int i = gui.count; i < GUI_Manager::MaxControls; ++i)
        gui.CreateStatic("W", ("S" + std::to_string(i)).c_str(), 0, 0, 0.1f, 0.1f);
    ASSERT_EQ(gui.count, 250);
    Base_Widget* window = gui.FindWidget("W");
    // Counted once the table is full, so a difference later could only come from the refused
    // calls.
    unsigned children = window->GetChildCount();
    gui.CreateStatic("W", "S250", 0, 0, 0.1f, 0.1f);
    gui.CreateWindow("W251", 0, 0, 1, 1);
    EXPECT_EQ(gui.count, 250);
    EXPECT_EQ(window->GetChildCount(), children) << "a refused control joins no window";
    EXPECT_EQ(gui.FindWidget("S250"), nullptr);
    // Closed before the file is read back, so the searches do not depend on when the log writes
    // its lines out.
    g_Log.Close();

    std::ifstream in(logPath);
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("name of 128 characters or more refused"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("control table full (250 entries), S250 not created"), std::string::npos);
    EXPECT_NE(log.str().find("W251 not created"), std::string::npos);
    fs::remove_all(folder);
}

// The race gets the mouse under the game-select backdrop, which stays shown
// during a race; a dialog under the cursor keeps it for the GUI.
TEST_F(GuiFrame, OnlyADialogUnderTheCursorKeepsTheMouseFromTheScene) {
    // W covers 0.1 to 0.7 both ways and would lie under several of the cursor positions below.
    gui.Show("W", false);
    gui.CreateWindow("IDD_GameSelect", 0, 0, 1, 1);
    // The order matters: the margin changes first, Init takes it, and only then is the window
    // fitted.
    gui.skin.elements[1].marginLeft = 0.02f;
    Base_Widget* backdrop = gui.FindWidget("IDD_GameSelect");
    backdrop->Init(gui.skin);  // take the margins
    gui.FitToParent("IDD_GameSelect", true);
    gui.CreateWindow("IDD_QuitMenu", 0.3f, 0.4f, 0.4f, 0.2f);
    int quit = gui.controls[gui.FindIndex("IDD_QuitMenu")].controlId;

    // The dialog covers 0.3 to 0.7 across and 0.4 to 0.6 down. On a 1000-pixel screen the margin
    // is 0.02, so its reach begins at 0.38: 0.39 counts as inside, 0.36 does not.
    struct Case {
        float x, y;
        bool dialogShown;
        int posted;
    } cases[] = {
        {0.5f, 0.5f, false, 0},     // the backdrop alone never holds the cursor
        {0.05f, 0.95f, false, 0},
        {0.5f, 0.5f, true, quit},   // over the dialog
        {0.5f, 0.39f, true, quit},  // just above it: inside the 20-pixel margin
        {0.5f, 0.36f, true, 0},     // well above it
        {0.2f, 0.5f, true, 0},      // beside it
    };
    for (const Case& c : cases) {
        gui.Show("IDD_QuitMenu", c.dialogShown);
        // No button is down, so a posted id here comes from the cursor's position alone, with no
        // event beside it.
        Update(c.x, c.y);
        EXPECT_EQ(gui.postedId, c.posted) << c.x << "," << c.y;
        EXPECT_FALSE(gui.WasEvent(gui.postedId, "IDD_QuitMenu", E::None)) << "a window id never matches an event";
    }
    // A window exactly the screen's size is a backdrop too.
    gui.Show("IDD_QuitMenu", false);
    // The last row left the dialog shown, and it covers (0.5, 0.5). Without hiding it first, its
    // id would be posted here.
    gui.CreateWindow("Full", 0, 0, 1, 1);
    Update(0.5f, 0.5f);
    EXPECT_EQ(gui.postedId, 0);
}

// UpdateMouse is called directly because the fixture's Update overwrites the cursor position and
// always passes false for full screen.
TEST_F(GuiFrame, TheCursorMovesWithTheMouseOnlyInFullScreenAndStaysOnScreen) {
    cursor.mousePos = {500, 500};
    DIMOUSESTATE s{};
    s.lX = 100;
    s.lY = -20;
    gui.UpdateMouse(cursor, s, true, false);
    EXPECT_FLOAT_EQ(cursor.mousePos.x, 500);
    gui.UpdateMouse(cursor, s, true, true);
    // Movement scales with sensitivity and screen size: 100 * 2.25 gives 225 pixels on a
    // 1000-pixel screen, so x becomes 725, and y becomes 455.
    EXPECT_FLOAT_EQ(cursor.mousePos.x, 500 + 100 * 2.25f * 1000 * 0.001f);
    EXPECT_FLOAT_EQ(cursor.mousePos.y, 500 - 20 * 2.25f);
    s.lX = 10000;
    s.lY = -10000;
    gui.UpdateMouse(cursor, s, false, true);  // moves while refused too
    // The step of 22500 pixels is cut to the screen's edge; the upper limit is the width itself,
    // not one less.
    EXPECT_FLOAT_EQ(cursor.mousePos.x, 1000);
    EXPECT_FLOAT_EQ(cursor.mousePos.y, 0);
}

TEST_F(GuiFrame, WhileInputIsRefusedNoWidgetHearsOfTheMouseAndNothingIsDeliveredLater) {
    gui.CreateButton("W", "B", 0.1f, 0.1f, 0.2f, 0.1f);
    Update(0.31f, 0.30f, true, false, false);  // pressed while a name is typed
    // The state advances even while input is refused. If it stayed Idle, the next accepted update
    // would see a fresh press and deliver it to B.
    EXPECT_EQ(gui.buttonState, S::LeftPressed);
    EXPECT_EQ(gui.postedId, 0);
    Update(0.31f, 0.30f, true, false, true);
    // The state is now LeftHeld, which is no new press. The event is checked, not postedId, since
    // a window under the cursor can post its id without an event.
    EXPECT_EQ(gui.event, E::None) << "the press is not delivered later";
    Update(0.31f, 0.30f, false, false, true);
    EXPECT_EQ(gui.event, E::None) << "nor is its release a click";
}

TEST_F(GuiFrame, AWheelTurnChangesNothing) {
    gui.CreateButton("W", "B", 0.1f, 0.1f, 0.2f, 0.1f);
    // This is B's centre, so B would be the target if the wheel axis, lZ, were passed on.
    cursor.mousePos = {310, 300};
    DIMOUSESTATE s{};
    s.lZ = 120;
    gui.UpdateMouse(cursor, s, true, false);
    EXPECT_EQ(gui.event, E::None);
    EXPECT_EQ(gui.buttonState, S::Idle);
}

// Creating a button does not focus it, so the first Enter finds no receiver. That half has to run
// before SetFocused.
TEST_F(GuiFrame, KeysGoToTheFocusedWidgetOnly) {
    gui.CreateButton("W", "B", 0.1f, 0.1f, 0.2f, 0.1f);
    Keys({DIK_RETURN});
    EXPECT_EQ(gui.event, E::None) << "nothing focused";
    gui.SetFocused("B", true);
    Keys({DIK_RETURN});
    EXPECT_TRUE(Posted("B", E::KeyEnter));
}

}  // namespace
