// The controls through the manager's mouse and key dispatch: the events a
// button posts for each press-release sequence (a release counts only after
// a press on it), keys on buttons and window buttons, the slider's values
// and events, and what each control draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/gui/GUI_Button.h"
#include "frontend/gui/GUI_Slider.h"
#include "frontend/gui/GUI_Static.h"
#include "frontend/gui/GUI_WinButton.h"
#include "frontend/gui/GUI_Window.h"
#include "tests/frontend/gui_frame_fixture.h"

namespace {

using guitest::GuiFrame;
using S = MouseButtonState;
using E = GUI_Event;

// Cursor places: on the button B, on the window's bare area, off the window.
enum Place { On, Bare, Off };
// Rows follow the order of Place, since Run uses the enum value as the index; a new place needs
// its row at the same position.
const float kPlace[3][2] = {{0.31f, 0.30f}, {0.6f, 0.6f}, {0.9f, 0.9f}};

// One update and what it must leave behind. The two flags are button levels, not edges: the
// manager compares them with its state from the step before, so the same flags mean a press after
// Idle and a hold after LeftPressed.
struct Step {
    Place at;
    bool left, right;
    E event;        // posted by B in this update (None: nothing)
    S state;        // the manager's button state after it
};

// Steps build on the state left by the one before, so none can be moved or dropped on its own; the
// first expects an idle manager.
struct Sequence {
    const char* what;
    std::vector<Step> steps;
};

class ButtonEvents : public GuiFrame {
protected:
    void SetUp() override {
        GuiFrame::SetUp();
        gui.CreateButton("W", "B", 0.1f, 0.1f, 0.2f, 0.1f);  // 0.21..0.41 x 0.25..0.35
    }
    void Run(const Sequence& s) {
        SCOPED_TRACE(s.what);
        for (size_t i = 0; i < s.steps.size(); ++i) {
            const Step& st = s.steps[i];
            Update(kPlace[st.at][0], kPlace[st.at][1], st.left, st.right);
            EXPECT_EQ(gui.buttonState, st.state) << "step " << i;
            if (st.event == E::None) {
                EXPECT_EQ(gui.event, E::None) << "step " << i;
            } else {
                EXPECT_TRUE(Posted("B", st.event)) << "step " << i << " posted " << int(gui.event);
            }
        }
    }
};

TEST_F(ButtonEvents, PressReleaseSequences) {
    // A released state lasts one update whatever the buttons do. In the row with both buttons, the
    // right one is already down at LeftReleased, the next update gives Idle, and only the one
    // after that RightPressed.
    const Sequence sequences[] = {
        {"click", {{On, 1, 0, E::LButtonDown, S::LeftPressed}, {On, 0, 0, E::LButtonUp, S::LeftReleased},
                   {On, 0, 0, E::None, S::Idle}}},
        {"held, then released", {{On, 1, 0, E::LButtonDown, S::LeftPressed}, {On, 1, 0, E::None, S::LeftHeld},
                                 {On, 0, 0, E::LButtonUp, S::LeftReleased}}},
        {"dragged off and released elsewhere (the capture holds it)",
         {{On, 1, 0, E::LButtonDown, S::LeftPressed}, {Off, 1, 0, E::None, S::LeftHeld},
          {Off, 0, 0, E::LButtonUp, S::LeftReleased}}},
        {"pressed elsewhere, released on it: no click",
         {{Bare, 1, 0, E::None, S::LeftPressed}, {On, 1, 0, E::None, S::LeftHeld},
          {On, 0, 0, E::None, S::LeftReleased}}},
        {"held from before the dialog came, released on it: no click",
         {{Off, 1, 0, E::None, S::LeftPressed}, {On, 0, 0, E::None, S::LeftReleased}}},
        {"right click", {{On, 0, 1, E::RButtonDown, S::RightPressed}, {On, 0, 1, E::None, S::RightHeld},
                         {On, 0, 0, E::RButtonUp, S::RightReleased}}},
        {"both together: the left wins, the right waits for idle",
         {{On, 1, 1, E::LButtonDown, S::LeftPressed}, {On, 0, 1, E::LButtonUp, S::LeftReleased},
          {On, 0, 1, E::None, S::Idle}, {On, 0, 1, E::RButtonDown, S::RightPressed}}},
        {"a press right after a release is seen one update later",
         {{On, 1, 0, E::LButtonDown, S::LeftPressed}, {On, 0, 0, E::LButtonUp, S::LeftReleased},
          {On, 1, 0, E::None, S::Idle}, {On, 1, 0, E::LButtonDown, S::LeftPressed}}},
    };
    for (const Sequence& s : sequences) {
        Run(s);
        // A sequence may end in a pressed state, so two updates are needed: the first turns
        // LeftPressed into LeftReleased, the second that into Idle. After only one, the next
        // sequence's first press would go unseen.
        Update(kPlace[Off][0], kPlace[Off][1]);  // back to idle between sequences
        Update(kPlace[Off][0], kPlace[Off][1]);
    }
}

TEST_F(ButtonEvents, ImageButtonsPostAllFourMouseEventsButNeverTakeTheFocus) {
    gui.SetStyle("B", 1);
    Update(0.31f, 0.30f, true);
    EXPECT_TRUE(Posted("B", E::LButtonDown));
    EXPECT_EQ(g_FocusWidget, nullptr);
    Update(0.31f, 0.30f);
    EXPECT_TRUE(Posted("B", E::LButtonUp));
    // Takes the manager from LeftReleased to Idle; a right press already in this update would not
    // be posted.
    Update(0.31f, 0.30f);
    Update(0.31f, 0.30f, false, true);
    EXPECT_TRUE(Posted("B", E::RButtonDown));
    Update(0.31f, 0.30f);
    EXPECT_TRUE(Posted("B", E::RButtonUp));
}

TEST_F(ButtonEvents, DoubleAndTripleClicksActAsPresses) {
    // Presses well inside the double-click time count 1, 2, 3, then 1 again.
    int expected[] = {1, 2, 3, 1};
    for (int count : expected) {
        Win32Test_SetTime(200000 + 10 * count);
        cursor.mousePos = {310, 300};
        DIMOUSESTATE down{};
        // DirectInput marks a button as down by the high bit of its byte, and byte 0 is the left
        // button.
        down.rgbButtons[0] = 0x80;
        gui.UpdateMouse(cursor, down, true, false);
        EXPECT_EQ(g_ClickCount, count);
        EXPECT_TRUE(Posted("B", E::LButtonDown)) << count;
        DIMOUSESTATE up{};
        gui.UpdateMouse(cursor, up, true, false);  // release
        gui.UpdateMouse(cursor, up, true, false);  // idle
    }
}

// Only B1 and Ok can take the focus by key. The static, the image button and the hidden button lie
// between them in creation order, so one Down has to step over three controls.
class KeyFocus : public GuiFrame {
protected:
    void SetUp() override {
        GuiFrame::SetUp();
        gui.CreateButton("W", "B1", 0.0f, 0.0f, 0.2f, 0.05f);
        gui.CreateStatic("W", "Label", 0.0f, 0.1f, 0.2f, 0.05f);
        gui.CreateButton("W", "Arrow", 0.0f, 0.2f, 0.05f, 0.05f);
        gui.SetStyle("Arrow", 2);
        gui.CreateButton("W", "Hidden", 0.0f, 0.3f, 0.2f, 0.05f);
        gui.Show("Hidden", false);
        gui.CreateWinButton("W", "Ok", 0.3f, 0.0f, 0.15f, 0.04f);
        gui.FocusFirst("W");
    }
};

TEST_F(KeyFocus, ButtonsPostEnterAndArrowsWindowButtonsClickOnEnter) {
    ASSERT_TRUE(gui.IsFocused("B1"));
    struct Case {
        int dik;
        E code;
    } cases[] = {{DIK_RETURN, E::KeyEnter}, {DIK_LEFT, E::KeyLeft}, {DIK_RIGHT, E::KeyRight}};
    for (const Case& c : cases) {
        // An update with nothing to report sets gui.event back to None, so the key of the round
        // before cannot satisfy the check below.
        Update(0.9f, 0.9f);
        Keys({c.dik});
        EXPECT_TRUE(Posted("B1", c.code)) << c.dik;
    }
    Update(0.9f, 0.9f);
    Keys({DIK_ESCAPE});
    EXPECT_EQ(gui.event, E::None) << "other keys are not the buttons'";

    // A window button reports Enter as LButtonUp, the event of a finished click, where B1 posts
    // KeyEnter.
    gui.SetFocused("Ok", true);
    Update(0.9f, 0.9f);
    Keys({DIK_RETURN});
    EXPECT_TRUE(Posted("Ok", E::LButtonUp));
    Keys({DIK_LEFT});  // moves the focus on a window button
    EXPECT_TRUE(gui.IsFocused("B1"));
}

TEST_F(KeyFocus, DownAndUpWalkTheShownFocusableControlsAndWrap) {
    Keys({DIK_DOWN});  // skips the static, the image button and the hidden button
    EXPECT_TRUE(gui.IsFocused("Ok"));
    // Ok is the last control that can take the focus, so Down wraps to B1 and Up then wraps back.
    Keys({DIK_DOWN});
    EXPECT_TRUE(gui.IsFocused("B1"));
    Keys({DIK_UP});
    EXPECT_TRUE(gui.IsFocused("Ok"));
    EXPECT_FALSE(gui.IsFocused("Hidden"));
}

TEST_F(KeyFocus, TheButtonFocusedWhenTheCallBeganHandlesTheWholeBuffer) {
    Update(0.9f, 0.9f);
    Keys({DIK_DOWN, DIK_RETURN});  // the focus moves on; B1 still takes Enter
    EXPECT_TRUE(gui.IsFocused("Ok"));
    EXPECT_TRUE(Posted("B1", E::KeyEnter));
    // Ok has the focus now, and a press of Enter would post LButtonUp from it; None shows that the
    // key's release does not count.
    std::vector<DIDEVICEOBJECTDATA> release = {guitest::KeyEvent(DIK_RETURN, false)};
    Update(0.9f, 0.9f);
    gui.OnKeyboard(nullptr, release.data(), 1);
    EXPECT_EQ(gui.event, E::None) << "releases are ignored";
}

class SliderTest : public GuiFrame {
protected:
    void SetUp() override {
        GuiFrame::SetUp();
        // Absolute left edge 0.11, width 0.2; the plain skin's thumb is 0.02 wide.
        gui.CreateSlider("W", "S", 0.0f, 0.3f, 0.2f, 0.03f);
        gui.SetSliderMax("S", 180);
    }
    float Left() const { return 0.11f; }
    float MidY() const { return 0.15f + 0.3f + 0.015f; }
};

TEST_F(SliderTest, PressAndDragSetTheValueAndPostEveryUpdate) {
    // dx counts from the slider's left edge. The value is not a plain share of the width: 0.11 /
    // 0.2 * 180 would be 99, not 95. Near and beyond the ends it is held to 0 or 180.
    struct Case {
        float dx;
        int value;
    } cases[] = {{0.11f, 95}, {0.005f, 0}, {0.25f, 180}, {-0.05f, 0}};
    // The cases form one drag with the button down throughout. Only the first is a press, and it
    // has to lie on the slider to take the capture that lets the last two, beyond the ends, still
    // reach it.
    for (const Case& c : cases) {
        Update(Left() + c.dx, MidY(), true);  // dragging past the ends too: the capture holds it
        EXPECT_EQ(gui.GetSliderValue("S"), c.value) << c.dx;
        EXPECT_TRUE(Posted("S", E::SliderChanged));
    }
    Update(Left() + 0.25f, MidY(), true);  // held still: posts again
    EXPECT_TRUE(Posted("S", E::SliderChanged));
    // The release keeps the 180 of the last drag position. The next move comes with the button up,
    // so it must neither post nor set a value.
    Update(Left() + 0.25f, MidY());
    Update(Left() + 0.05f, MidY());
    EXPECT_EQ(gui.event, E::None);
    EXPECT_EQ(gui.GetSliderValue("S"), 180) << "moves after the release change nothing";
}

TEST_F(SliderTest, ADisabledSliderIgnoresPressesAndStillLetsADragGo) {
    gui.SetSliderValue("S", 40);
    gui.SetEnabled("S", false);
    Update(Left() + 0.11f, MidY(), true);
    EXPECT_EQ(gui.GetSliderValue("S"), 40);
    EXPECT_EQ(gui.event, E::None);
    EXPECT_EQ(g_CaptureWidget, nullptr);
    // Release, then idle, so that the press below counts as a new one.
    Update(0.9f, 0.9f);
    Update(0.9f, 0.9f);

    gui.SetEnabled("S", true);
    Update(Left() + 0.11f, MidY(), true);
    ASSERT_EQ(g_CaptureWidget, gui.FindWidget("S"));
    // Unlike a press, the release must still reach the slider now, or g_CaptureWidget would go on
    // pointing at it.
    gui.SetEnabled("S", false);  // disabled in mid-drag
    Update(Left() + 0.11f, MidY());
    EXPECT_EQ(g_CaptureWidget, nullptr) << "the mouse is not held by a disabled slider";
}

TEST_F(SliderTest, MaxAndValueSetters) {
    gui.SetSliderValue("S", 100);
    // A clamp would leave 50; the 0 shows that a new maximum resets the value, so the maximum has
    // to be set first.
    gui.SetSliderMax("S", 50);
    EXPECT_EQ(gui.GetSliderValue("S"), 0) << "SetMax drops the value";
    gui.SetSliderValue("S", 70);
    EXPECT_EQ(gui.GetSliderValue("S"), 50);
    gui.SetSliderValue("S", -3);
    EXPECT_EQ(gui.GetSliderValue("S"), 0);
}

// ---- drawing, on a recording skin

class ControlDrawing : public ::testing::Test {
protected:
    // Builds the tree of root, window and control without a manager, so the tests call the
    // controls directly. Absolute positions below start from the window's corner at 0.1, 0.1.
    void SetUp() override {
        guitest::ResetGlobals();
        guitest::FillPlainSkin(skin);
        skin.font.texture.index = 0;  // draw text calls
        root.Init(skin);
        window.Init(skin);
        root.AddChild(&window);
        window.SetPos(0.1f, 0.1f);
        window.SetSize(0.8f, 0.8f);
        window.Show();
    }
    void TearDown() override {
        // The window lives on the stack; take it out before root goes.
        window.DestroyChildren();
        guitest::ResetGlobals();
    }
    template <typename W>
    W* Add(float x, float y, float w, float h) {
        // The caller does not delete the control: it becomes a child of the window, and TearDown
        // calls DestroyChildren on that.
        W* c = new W;
        c->Init(skin);
        window.AddChild(c);
        c->SetPos(x, y);
        c->SetSize(w, h);
        c->Show();
        return c;
    }
    std::vector<int> Elements() const {
        std::vector<int> v;
        for (const auto& c : skin.elementCalls) v.push_back(c.index);
        return v;
    }

    // Members are destroyed in reverse order, so the skin outlives the two widgets that were
    // initialised with it.
    guitest::RecordingSkin skin;
    Base_Widget root;
    Base_Widget window;
};

TEST_F(ControlDrawing, ButtonFacesByStyleAndState) {
    GUI_Button* b = Add<GUI_Button>(0.1f, 0.1f, 0.2f, 0.05f);
    // Style 0 has one face, 4, for both hover and press. Style 1 has one for each, and the press
    // wins when both are set: 12, not 11.
    struct Case {
        int style;
        bool hover, pressed;
        int element;
    } cases[] = {{0, false, false, 3}, {0, true, false, 4}, {0, false, true, 4}, {1, false, false, 10},
                 {1, true, false, 11}, {1, true, true, 12}, {2, false, false, 13}, {2, true, false, 14},
                 {2, false, true, 15}};
    for (const Case& c : cases) {
        b->SetStyle(c.style);
        b->SetHovered(c.hover);
        // The press is undone at the end of the round, or the rows after it would draw the pressed
        // face too.
        if (c.pressed) b->OnLButtonDown(0, 0, 0);
        skin.Forget();
        b->Draw(skin);
        ASSERT_FALSE(skin.elementCalls.empty()) << c.style;
        EXPECT_EQ(skin.elementCalls[0].index, c.element) << c.style << c.hover << c.pressed;
        EXPECT_EQ(skin.textCalls.empty(), c.style != 0) << "only style 0 has a caption";
        if (c.pressed) b->OnLButtonUp(0, 0, 0);
    }
    b->SetStyle(7);
    skin.Forget();
    b->Draw(skin);
    EXPECT_TRUE(skin.elementCalls.empty());
}

TEST_F(ControlDrawing, FocusGreysTheFrameAndPressingTheCaption) {
    GUI_Button* b = Add<GUI_Button>(0.1f, 0.1f, 0.2f, 0.05f);
    b->SetText("Go");
    // 128 is the 0x80 in the top byte of the colours below. Focus dims the frame to 0x7D a channel
    // and leaves the caption white; only the press takes that to 0xE1.
    b->SetAlpha(128);
    b->SetFocused(true);
    b->Draw(skin);
    EXPECT_EQ(skin.elementCalls[0].colour, 0x807D7D7Du);
    EXPECT_EQ(skin.textCalls[0].colour, 0x80FFFFFFu);
    b->OnLButtonDown(0, 0, 0);
    skin.Forget();
    b->Draw(skin);
    EXPECT_EQ(skin.textCalls[0].colour, 0x80E1E1E1u);
    b->OnLButtonUp(0, 0, 0);
}

TEST_F(ControlDrawing, StaticsDrawFramedPictureOrPlainText) {
    GUI_Static* s = Add<GUI_Static>(0.2f, 0.2f, 0.3f, 0.1f);
    s->SetText("Hi");
    float ax = 0, ay = 0;
    s->GetAbsolutePos(ax, ay);

    s->SetHighlighted(true);  // plain, not centred: cyan at its own corner
    s->Draw(skin);
    ASSERT_EQ(skin.textCalls.size(), 1u);
    EXPECT_EQ(skin.textCalls[0].colour, 0xFF37FFFFu);
    EXPECT_FLOAT_EQ(skin.textCalls[0].x, ax);
    EXPECT_FLOAT_EQ(skin.textCalls[0].y, ay);
    EXPECT_TRUE(skin.elementCalls.empty());

    s->SetFramed(true);  // framed and highlighted: white, inset and centred in height
    skin.Forget();
    s->Draw(skin);
    EXPECT_EQ(Elements(), std::vector<int>{3});
    EXPECT_EQ(skin.textCalls[0].colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(skin.textCalls[0].x, ax + 0.0075f);
    // Half the static's height of 0.1 less half the text's height of 0.03.
    EXPECT_FLOAT_EQ(skin.textCalls[0].y, ay + 0.05f - 0.015f);

    s->SetFramed(false);
    s->SetPicture(true);
    TextureRef picture;
    picture.index = 5;
    s->SetTexture(picture);
    skin.Forget();
    s->Draw(skin);
    ASSERT_FALSE(skin.quads.empty());
    EXPECT_EQ(skin.quads[0].texture, 5);
    EXPECT_FLOAT_EQ(skin.quads[0].u0, 0.001f);
    EXPECT_FLOAT_EQ(skin.quads[0].v1, 0.999f);
}

TEST_F(ControlDrawing, SliderDrawsTrackFillUpToTheThumbAndTheThumbWhileEnabled) {
    GUI_Slider* s = Add<GUI_Slider>(0.1f, 0.1f, 0.2f, 0.03f);
    s->SetMax(100);
    s->SetValue(50);
    s->Draw(skin);
    EXPECT_EQ(Elements(), (std::vector<int>{5, 6, 7}));
    // Half the thumb plus half its travel, 0.01 + 0.18 * 0.5 = 0.1, is the thumb's centre from the
    // track's left end. The fill is clipped there, and the thumb starts half its width before it,
    // at 0.09.
    float offset = 0.01f + (0.2f - 0.02f) * 0.5f;
    EXPECT_FLOAT_EQ(skin.elementCalls[1].clip.w, offset);
    EXPECT_FLOAT_EQ(skin.elementCalls[2].x, skin.elementCalls[0].x + offset - 0.01f);
    EXPECT_FLOAT_EQ(skin.elementCalls[2].w, 0.02f);

    s->SetEnabled(false);
    skin.Forget();
    s->Draw(skin);
    EXPECT_EQ(Elements(), (std::vector<int>{5, 6}));

    s->SetEnabled(true);
    s->SetMax(0);  // no scale: the thumb rests at the left end, no division by 0
    skin.Forget();
    s->Draw(skin);
    EXPECT_FLOAT_EQ(skin.elementCalls[2].x, skin.elementCalls[0].x);
}

TEST_F(ControlDrawing, AWindowButtonSitsOnItsWindowsBottomWhateverItsY) {
    GUI_WinButton* b = Add<GUI_WinButton>(0.05f, 0.3f, 0.1f, 0.04f);
    float ax = 0, ay = 0;
    b->GetAbsolutePos(ax, ay);
    EXPECT_FLOAT_EQ(ax, 0.15f);  // the window's x, its margins not added
    // The y of 0.3 plays no part: the top lies 0.045 above the window's bottom at 0.9, which
    // leaves 0.005 below the 0.04 high button.
    EXPECT_FLOAT_EQ(ay, 0.1f + 0.8f - 0.045f);
    b->SetY(0.7f);
    b->GetAbsolutePos(ax, ay);
    EXPECT_FLOAT_EQ(ay, 0.855f);
    b->SetHovered(true);
    b->Draw(skin);
    EXPECT_EQ(skin.elementCalls[0].index, 9);
}

TEST_F(ControlDrawing, AWindowDrawsItsThreeElementsAndItsCaption) {
    GUI_Window* w = Add<GUI_Window>(0.2f, 0.2f, 0.4f, 0.3f);
    w->SetText("Options");
    EXPECT_FLOAT_EQ(w->GetMarginTop(), 0.05f) << "client margins from skin element 1";
    skin.Forget();
    w->Draw(skin);
    EXPECT_EQ(Elements(), (std::vector<int>{1, 2, 0}));
    ASSERT_EQ(skin.textCalls.size(), 1u);
    EXPECT_EQ(skin.textCalls[0].text, "Options");
}

}  // namespace
