// The widget base: positions through the tree, client-rectangle clipping,
// hit testing, fitting, the single focus and its walks (never onto a hidden
// widget), z-order, capture, hover, the drawing walk and deletion through the
// base class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/gui/Base_Widget.h"
#include "frontend/gui/GUI_Button.h"
#include "frontend/gui/GUI_Static.h"
#include "tests/frontend/gui_test_skin.h"

namespace {

// Remembers what reached it; can take the focus when asked to.
class Probe : public Base_Widget {
public:
    explicit Probe(bool focusable = false, std::vector<std::string>* log = nullptr, std::string name = "")
        : focusable_(focusable), log_(log), name_(std::move(name)) {}
    // The entry is written by the derived destructor, so it appears only if deletion through a
    // Base_Widget pointer reaches this class. The log must still exist at that moment.
    ~Probe() override {
        if (log_) log_->push_back("~" + name_);
    }
    bool CanFocus() const override { return focusable_; }
    void Draw(const GUI_Skin&) override {
        if (log_) log_->push_back("draw " + name_);
    }
    // The call is passed on after counting, because the base method hands it to the children and
    // keeps their hover flags. A window probe that stopped here would cut off the controls inside
    // it.
    void OnMouseMove(float x, float y, int k) override {
        ++moves;
        Base_Widget::OnMouseMove(x, y, k);
    }
    void OnLButtonDown(float x, float y, int k) override {
        ++presses;
        Base_Widget::OnLButtonDown(x, y, k);
    }
    int moves = 0, presses = 0;

private:
    bool focusable_;
    std::vector<std::string>* log_;
    std::string name_;
};

// Each test builds its tree under a bare root of 1 x 1, so positions directly under the root are
// also screen coordinates. Focus and capture live in globals outside the tree, hence the resets at
// both ends.
class WidgetTree : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::ResetGlobals();
        root.Init(skin);  // 1 x 1, no margins
    }
    void TearDown() override {
        // The children go first, while root, skin and log are still alive. The globals are cleared
        // last, so that no pointer to a deleted widget reaches the next test.
        root.DestroyChildren();
        guitest::ResetGlobals();
    }
    // A shown child of parent at (x, y, w, h).
    template <typename W = Probe, typename... A>
    W* Add(Base_Widget& parent, float x, float y, float w, float h, A... args) {
        // The tests do not delete this: after AddChild it goes when the parent's DestroyChildren
        // runs. The trailing arguments go to W's constructor, so a lone true makes a focusable
        // Probe.
        W* c = new W(args...);
        parent.AddChild(c);
        c->SetPos(x, y);
        c->SetSize(w, h);
        c->Show();
        return c;
    }

    std::vector<std::string> log;  // what the probes saw, outlives them
    GUI_Skin skin;
    Base_Widget root;
};

TEST_F(WidgetTree, AbsolutePositionsAddEachParentsPositionAndClientMargins) {
    Probe* window = Add(root, 0.2f, 0.1f, 0.5f, 0.5f);
    // The left and top margins shift what lies inside: control's x is 0.2 + 0.01 + 0.1 = 0.31 and
    // its y is 0.1 + 0.05 + 0.2 = 0.35. The right and bottom margins do not enter. control has no
    // margins, so inner adds just its own 0.01 and 0.02.
    window->SetMargins(0.01f, 0.05f, 0.02f, 0.03f);
    Probe* control = Add(*window, 0.1f, 0.2f, 0.1f, 0.1f);
    Probe* inner = Add(*control, 0.01f, 0.02f, 0.05f, 0.05f);
    float x = 0, y = 0;
    control->GetAbsolutePos(x, y);
    EXPECT_FLOAT_EQ(x, 0.31f);
    EXPECT_FLOAT_EQ(y, 0.35f);
    inner->GetAbsolutePos(x, y);
    EXPECT_FLOAT_EQ(x, 0.32f);
    EXPECT_FLOAT_EQ(y, 0.37f);
}

TEST_F(WidgetTree, ClientRectanglesAreCutToTheParentsClientArea) {
    Probe* window = Add(root, 0.2f, 0.2f, 0.4f, 0.4f);
    window->SetMargins(0.02f, 0.04f, 0.02f, 0.02f);  // client area 0.22..0.58 x 0.24..0.58
    struct Case {
        float x, y, w, h;
        GUI_Rect expected;
    } cases[] = {
        {0.05f, 0.05f, 0.1f, 0.1f, {0.27f, 0.29f, 0.1f, 0.1f}},    // inside: unchanged
        {-0.05f, 0.05f, 0.1f, 0.1f, {0.22f, 0.29f, 0.1f, 0.1f}},   // left edge moved, width kept
        {0.30f, 0.05f, 0.2f, 0.1f, {0.52f, 0.29f, 0.06f, 0.1f}},   // cut at the right edge
        {0.05f, 0.30f, 0.1f, 0.2f, {0.27f, 0.54f, 0.1f, 0.04f}},   // cut at the bottom
        {0.05f, -0.1f, 0.1f, 0.1f, {0.27f, 0.24f, 0.1f, 0.1f}},    // top moved down, height kept
    };
    for (const Case& c : cases) {
        Probe* p = Add(*window, c.x, c.y, c.w, c.h);
        GUI_Rect r = p->GetClientRect(false);
        EXPECT_NEAR(r.x, c.expected.x, 1e-6f) << c.x << "," << c.y;
        EXPECT_NEAR(r.y, c.expected.y, 1e-6f) << c.x << "," << c.y;
        EXPECT_NEAR(r.w, c.expected.w, 1e-6f) << c.x << "," << c.y;
        EXPECT_NEAR(r.h, c.expected.h, 1e-6f) << c.x << "," << c.y;
    }
    // With true the window's own margins come off as well: the height is 0.4 - 0.04 - 0.02 = 0.34.
    GUI_Rect inset = window->GetClientRect(true);
    EXPECT_NEAR(inset.x, 0.22f, 1e-6f);
    EXPECT_NEAR(inset.h, 0.34f, 1e-6f);
}

TEST_F(WidgetTree, HitTestIsStrictlyInside) {
    // Quarters and halves are exact in binary, so the points on the edges test the comparison
    // itself and not rounding. A point on any of the four edges counts as outside.
    Probe* p = Add(root, 0.25f, 0.5f, 0.25f, 0.25f);
    struct Case {
        float x, y;
        bool inside;
    } cases[] = {
        {0.3f, 0.6f, true}, {0.25f, 0.6f, false}, {0.3f, 0.5f, false}, {0.5f, 0.6f, false},
        {0.3f, 0.75f, false}, {0.2f, 0.6f, false}, {0.49f, 0.74f, true},
    };
    for (const Case& c : cases) EXPECT_EQ(p->HitTest(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST_F(WidgetTree, FitToParentCoversTheParentWithOrWithoutTheOwnFrame) {
    Probe* window = Add(root, 0.3f, 0.3f, 0.2f, 0.2f);
    window->SetMargins(0.02f, 0.02f, 0.02f, 0.02f);
    // With true the frame lies outside the parent: the position is minus the left and top margins
    // and the size is 1 + 0.02 + 0.02 = 1.04. That leaves the client area covering the parent
    // exactly.
    window->FitToParent(true);
    EXPECT_FLOAT_EQ(window->GetX(), -0.02f);
    EXPECT_FLOAT_EQ(window->GetY(), -0.02f);
    EXPECT_FLOAT_EQ(window->GetWidth(), 1.04f);
    EXPECT_FLOAT_EQ(window->GetHeight(), 1.04f);
    GUI_Rect client = window->GetClientRect(true);
    EXPECT_NEAR(client.x, 0.0f, 1e-6f);
    EXPECT_NEAR(client.w, 1.0f, 1e-6f);
    window->FitToParent(false);
    EXPECT_FLOAT_EQ(window->GetX(), 0.0f);
    EXPECT_FLOAT_EQ(window->GetWidth(), 1.0f);
    root.FitToParent(true);  // no parent: the whole screen
    EXPECT_FLOAT_EQ(root.GetWidth(), 1.0f);
}

TEST_F(WidgetTree, FocusWalksWrapAndSkipWhatCannotTakeTheFocus) {
    Probe* window = Add(root, 0, 0, 1, 1);
    // The walk follows the order of adding: going forward from a it passes over the static and the
    // hidden probe and lands on d.
    Probe* a = Add(*window, 0, 0, 0.1f, 0.1f, true);
    Add(*window, 0, 0, 0.1f, 0.1f, false);       // a static: never focused
    Probe* hidden = Add(*window, 0, 0, 0.1f, 0.1f, true);
    hidden->Hide();                              // a hidden button: skipped
    Probe* d = Add(*window, 0, 0, 0.1f, 0.1f, true);

    window->FocusFirst();
    EXPECT_EQ(g_FocusWidget, a);
    EXPECT_TRUE(a->IsFocused());
    window->FocusNext();
    EXPECT_EQ(g_FocusWidget, d);
    EXPECT_FALSE(a->IsFocused());
    window->FocusNext();  // past the last: the first again
    EXPECT_EQ(g_FocusWidget, a);
    window->FocusPrev();  // before the first: the last
    EXPECT_EQ(g_FocusWidget, d);
    EXPECT_FALSE(hidden->IsFocused());

    // A single focusable child keeps the focus; none at all changes nothing.
    Probe* lone = Add(root, 0, 0, 1, 1);
    Probe* only = Add(*lone, 0, 0, 0.1f, 0.1f, true);
    Add(*lone, 0, 0, 0.1f, 0.1f, false);
    lone->FocusFirst();
    // With one candidate the walk comes back to where it began. The flag has to end up set, so
    // clearing the old holder after setting the new one would fail here.
    lone->FocusNext();
    EXPECT_EQ(g_FocusWidget, only);
    EXPECT_TRUE(only->IsFocused());
    Probe* bare = Add(root, 0, 0, 1, 1);
    Add(*bare, 0, 0, 0.1f, 0.1f, false);
    // Without a candidate the focus stays in the other window and is not cleared.
    bare->FocusFirst();
    EXPECT_EQ(g_FocusWidget, only);
}

TEST_F(WidgetTree, FocusNeverLandsOnAHiddenWidget) {
    Probe* window = Add(root, 0, 0, 1, 1);
    Probe* button = Add(*window, 0, 0, 0.1f, 0.1f, true);
    button->Hide();
    // SetFocused itself refuses a hidden widget, so the rule does not rest on the walks alone.
    button->SetFocused(true);
    EXPECT_EQ(g_FocusWidget, nullptr);
    EXPECT_FALSE(button->IsFocused());
    window->FocusFirst();
    EXPECT_EQ(g_FocusWidget, nullptr);

    // Inside a hidden window, a visible control is hidden too.
    button->Show();
    window->Hide();
    // The button's own state is shown here; it is passed over because its parent is hidden.
    window->FocusFirst();
    EXPECT_EQ(g_FocusWidget, nullptr);
    window->Show();
    window->FocusFirst();
    EXPECT_EQ(g_FocusWidget, button);
}

TEST_F(WidgetTree, HidingDropsTheFocusHeldInsideTheWidget) {
    Probe* window = Add(root, 0, 0, 1, 1);
    Probe* control = Add(*window, 0, 0, 0.5f, 0.5f, true);
    Probe* inner = Add(*control, 0, 0, 0.1f, 0.1f, true);
    Probe* other = Add(root, 0, 0, 1, 1);
    Probe* outside = Add(*other, 0, 0, 0.1f, 0.1f, true);

    control->SetFocused(true);
    // Hiding does not hand the focus on: it becomes null although outside could take it.
    window->Hide();
    EXPECT_EQ(g_FocusWidget, nullptr);
    EXPECT_FALSE(control->IsFocused());

    window->Show();
    inner->SetFocused(true);  // a grandchild of the window
    window->Hide();
    EXPECT_EQ(g_FocusWidget, nullptr);
    EXPECT_FALSE(inner->IsFocused());

    window->Show();
    outside->SetFocused(true);
    window->Hide();  // the focus elsewhere stays
    EXPECT_EQ(g_FocusWidget, outside);
}

TEST_F(WidgetTree, BringToFrontStaysBelowTopmostSiblingsAndTakesTheFocus) {
    Probe* a = Add(root, 0, 0, 1, 1);
    Probe* b = Add(root, 0, 0, 1, 1);
    Probe* c = Add(root, 0, 0, 1, 1);
    Probe* d = Add(root, 0, 0, 1, 1);
    d->SetTopmost(true);  // d on top already
    // This is a swap of two places and not a shift of those between: a b c d becomes c b a d, so b
    // keeps index 1 and c drops to the bottom.
    a->BringToFront();    // swaps with c, the last that is not topmost
    EXPECT_EQ(root.IndexOfChild(a), 2);
    EXPECT_EQ(root.IndexOfChild(c), 0);
    EXPECT_EQ(root.IndexOfChild(b), 1);
    EXPECT_EQ(root.IndexOfChild(d), 3);
    EXPECT_EQ(g_FocusWidget, a);

    c->SetTopmost(true);  // c goes up to a's place; a lies below it now
    EXPECT_EQ(root.IndexOfChild(c), 2);
    EXPECT_EQ(root.IndexOfChild(a), 0);
    b->SetTopmost(false);
    b->BringToFront();  // b at 1, only topmost siblings above: unchanged, focused
    EXPECT_EQ(root.IndexOfChild(b), 1);
    EXPECT_EQ(g_FocusWidget, b);
    EXPECT_FALSE(c->IsFocused());
}

TEST_F(WidgetTree, MouseCallsGoToTheTopmostHitChildOrToTheCaptureHolder) {
    Probe* back = Add(root, 0.0f, 0.0f, 0.6f, 0.6f);
    Probe* front = Add(root, 0.4f, 0.4f, 0.6f, 0.6f);
    Probe* hidden = Add(root, 0.0f, 0.0f, 1.0f, 1.0f);
    // This probe covers the whole root and lies above the other two, so it would take the calls if
    // hidden widgets could be hit.
    hidden->Hide();
    root.OnMouseMove(0.5f, 0.5f, 0);  // both hit: the later child lies on top
    EXPECT_EQ(front->moves, 1);
    EXPECT_EQ(back->moves, 0);
    EXPECT_EQ(hidden->moves, 0);
    EXPECT_TRUE(front->IsHovered());
    root.OnMouseMove(0.2f, 0.2f, 0);
    EXPECT_TRUE(back->IsHovered());
    EXPECT_FALSE(front->IsHovered());

    // From here the position no longer decides: back ends at 0.6, yet the calls at 0.9 reach it.
    // Its two moves are the hit at 0.2 and the captured one.
    back->SetCapture(back);
    root.OnMouseMove(0.9f, 0.9f, 0);
    root.OnLButtonDown(0.9f, 0.9f, 0);
    EXPECT_EQ(back->moves, 2);
    EXPECT_EQ(back->presses, 1);
    EXPECT_EQ(front->presses, 0);
    EXPECT_TRUE(back->IsHovered());  // hover flags do not change under a capture
    EXPECT_FALSE(front->IsHovered());
    back->ReleaseCapture();
    root.OnLButtonDown(0.9f, 0.9f, 0);
    EXPECT_EQ(front->presses, 1);
}

TEST_F(WidgetTree, AControlKeepsItsHoverWhenTheCursorLeavesItsWindowDirectly) {
    Probe* window = Add(root, 0.0f, 0.0f, 0.5f, 0.5f);
    Probe* control = Add(*window, 0.1f, 0.1f, 0.2f, 0.2f);
    root.OnMouseMove(0.2f, 0.2f, 0);
    EXPECT_TRUE(control->IsHovered());
    // The window is not hit and gets no call, so nothing reaches the flag of the control inside
    // it. The later move at 0.4 goes through the window again and clears it.
    root.OnMouseMove(0.8f, 0.8f, 0);  // onto the bare screen
    EXPECT_TRUE(control->IsHovered());
    root.OnMouseMove(0.4f, 0.4f, 0);  // inside the window again, off the control
    EXPECT_FALSE(control->IsHovered());
}

TEST_F(WidgetTree, APressFocusesThePressedControlAndABareWindowLeavesTheFocus) {
    Probe* window = Add(root, 0.0f, 0.0f, 1.0f, 1.0f);
    Probe* a = Add(*window, 0.1f, 0.1f, 0.1f, 0.1f, true);
    Probe* b = Add(*window, 0.5f, 0.5f, 0.1f, 0.1f, true);
    a->SetFocused(true);
    root.OnLButtonDown(0.55f, 0.55f, 0);
    EXPECT_EQ(g_FocusWidget, b);
    EXPECT_FALSE(a->IsFocused());
    // The window probe cannot take the focus, so b keeps it.
    root.OnLButtonDown(0.8f, 0.2f, 0);  // the window's bare area
    EXPECT_EQ(g_FocusWidget, b);
}

TEST_F(WidgetTree, DrawingWalksShownChildrenInOrder) {
    Probe* w1 = Add(root, 0, 0, 1, 1, false, &log, std::string("w1"));
    Add(*w1, 0, 0, 1, 1, false, &log, std::string("c1"));
    Probe* c2 = Add(*w1, 0, 0, 1, 1, false, &log, std::string("c2"));
    c2->Hide();
    Add(*w1, 0, 0, 1, 1, false, &log, std::string("c3"));
    Probe* w2 = Add(root, 0, 0, 1, 1, false, &log, std::string("w2"));
    w2->Hide();
    // c4 is itself shown, but the walk does not go below the hidden w2.
    Add(*w2, 0, 0, 1, 1, false, &log, std::string("c4"));
    root.DrawTree(skin);
    EXPECT_EQ(log, (std::vector<std::string>{"draw w1", "draw c1", "draw c3"}));
}

TEST_F(WidgetTree, DestroyChildrenRunsEveryControlsOwnDestructor) {
    Probe* window = Add(root, 0, 0, 1, 1, false, &log, std::string("window"));
    Probe* control = Add(*window, 0, 0, 1, 1, true, &log, std::string("control"));
    control->SetFocused(true);
    root.DestroyChildren();  // deletes through Base_Widget pointers
    // The control is deleted before the window's own destructor body runs. Leaving the children to
    // the base destructor would reverse the two entries, as that runs after ~Probe.
    EXPECT_EQ(log, (std::vector<std::string>{"~control", "~window"}));
    EXPECT_EQ(root.GetChildCount(), 0u);
    EXPECT_EQ(g_FocusWidget, nullptr) << "a deleted widget is not left holding the focus";
}

TEST_F(WidgetTree, CaptionsAreCutTo255Bytes) {
    Probe* p = Add(root, 0, 0, 1, 1);
    std::string longText(400, 'x');
    p->SetText(longText.c_str());
    EXPECT_EQ(std::string(p->GetText()), std::string(255, 'x'));
    // Null empties the caption and does not leave the earlier 255 bytes in place.
    p->SetText(nullptr);
    EXPECT_STREQ(p->GetText(), "");
}

}  // namespace
