/*
 * Keeps a tree of GUI elements and runs drawing, hit testing and mouse calls through it from
 * parent to child. The order of a child list is the z-order: DrawTree goes first to last, ChildAt
 * last to first, and BringToFront moves entries. A captured widget takes mouse calls ahead of the
 * tree walk, and focus changes go through SetFocused, which keeps the global and the per-widget
 * flag in step. DestroyChildren has to run before a parent goes away, because the destructor
 * leaves the children alone.
 */
#include "frontend/gui/Base_Widget.h"

#include <algorithm>
#include <cstring>

Base_Widget* g_FocusWidget = nullptr;
Base_Widget* g_CaptureWidget = nullptr;

Base_Widget::Base_Widget()
{
    caption[0] = '\0';
}

Base_Widget::~Base_Widget()
{
    // A widget that goes away never stays named by the focus or the capture.
    if (g_FocusWidget == this)
        g_FocusWidget = nullptr;
    if (g_CaptureWidget == this)
        g_CaptureWidget = nullptr;
}

void Base_Widget::GetParentPos(float& px, float& py) const
{
    if (!parent)
        return;
    px = parent->x;
    py = parent->y;
}

void Base_Widget::GetAbsolutePos(float& ax, float& ay) const
{
    ax = x;
    ay = y;
    if (!parent)
        return;
    // A child at x 0.1 in a window at 0.2 with a left margin of 0.05, under a root at 0, comes out
    // at 0.1 + 0.2 + 0.05 = 0.35.
    float px = 0, py = 0;
    parent->GetAbsolutePos(px, py);
    ax += px + parent->marginLeft;
    ay += py + parent->marginTop;
}

GUI_Rect Base_Widget::GetClientRect(bool inset) const
{
    GUI_Rect r;
    GetAbsolutePos(r.x, r.y);
    r.w = w;
    r.h = h;
    if (inset) {
        r.x += marginLeft;
        r.y += marginTop;
        r.w -= marginLeft + marginRight;
        r.h -= marginTop + marginBottom;
    }
    if (parent) {
        GUI_Rect p = parent->GetClientRect(true);
        if (r.x < p.x)
            r.x = p.x;
        if (r.y < p.y)
            r.y = p.y;
        // A widget at 0.8 that is 0.4 wide, in a parent ending at 1.0, keeps a width of 0.2.
        if (r.x + r.w > p.x + p.w)
            r.w = p.x + p.w - r.x;
        if (r.y + r.h > p.y + p.h)
            r.h = p.y + p.h - r.y;
    }
    return r;
}

GUI_Rect Base_Widget::GetParentRect() const
{
    if (!parent)
        return GUI_Rect{0, 0, 1, 1};
    return parent->GetClientRect(true);
}

bool Base_Widget::HitTest(float px, float py) const
{
    float ax = 0, ay = 0;
    GetAbsolutePos(ax, ay);
    return ax < px && px < ax + w && ay < py && py < ay + h;
}

bool Base_Widget::Init(const GUI_Skin&)
{
    w = 1.0f;
    h = 1.0f;
    return true;
}

void Base_Widget::SetTopmost(bool value)
{
    topmost = value;
    if (value)
        BringToFront();
}

void Base_Widget::SetFocused(bool value)
{
    // SetFocus may take this flag back when it refuses. With false, KillFocus clears the focus
    // even if another widget holds it.
    focused = value;
    if (value)
        SetFocus(this);
    else
        KillFocus(this);
}

void Base_Widget::Hide()
{
    visible = false;
    // Climbing from the focus holder finds it at any depth below this widget, without searching
    // the subtree.
    for (Base_Widget* w = g_FocusWidget; w; w = w->parent) {
        if (w == this) {
            g_FocusWidget->SetFocused(false);
            break;
        }
    }
}

void Base_Widget::FitToParent(bool withMargins)
{
    if (!parent) {
        SetPos(0, 0);
        SetSize(1, 1);
    } else if (withMargins) {
        // These are the widget's own margins: with 0.01 left and right in a parent 0.5 wide, x is
        // -0.01 and the width 0.52, so the inset area starts at 0 and is 0.5 wide.
        SetPos(-marginLeft, -marginTop);
        SetSize(parent->w + marginLeft + marginRight, parent->h + marginTop + marginBottom);
    } else {
        SetPos(0, 0);
        SetSize(parent->w, parent->h);
    }
}

void Base_Widget::SetText(const char* text)
{
    size_t n = text ? strnlen(text, sizeof(caption) - 1) : 0;
    // Skipped for null or empty text; memmove allows text that lies inside caption itself.
    if (n)
        std::memmove(caption, text, n);
    caption[n] = '\0';
}

void Base_Widget::SetSize(float width, float height)
{
    w = width;
    h = height;
}

void Base_Widget::SetPos(float px, float py)
{
    x = px;
    y = py;
}

void Base_Widget::SetMargins(float left, float top, float right, float bottom)
{
    marginLeft = left;
    marginTop = top;
    marginRight = right;
    marginBottom = bottom;
}

bool Base_Widget::AddChild(Base_Widget* child)
{
    if (!child || child == this)
        return false;
    // The caller adds a widget once and takes it out of an earlier parent first, because
    // DestroyChildren deletes each entry it finds.
    child->parent = this;
    children.push_back(child);
    return true;
}

void Base_Widget::RemoveChild(Base_Widget* child)
{
    auto it = std::find(children.begin(), children.end(), child);
    if (it == children.end())
        return;
    children.erase(it);
    child->DestroyChildren();
    child->parent = nullptr;
}

void Base_Widget::DestroyChildren()
{
    // Taken out first: a child's destructor may look at its parent's list.
    std::vector<Base_Widget*> list;
    list.swap(children);
    for (Base_Widget* child : list) {
        child->DestroyChildren();
        delete child;
    }
}

void Base_Widget::FocusFirst()
{
    for (Base_Widget* child : children) {
        if (child->CanTakeFocus()) {
            child->SetFocused(true);
            return;
        }
    }
}

void Base_Widget::FocusStep(bool forward)
{
    if (!g_FocusWidget || !g_FocusWidget->parent)
        return;
    int start = IndexOfChild(g_FocusWidget);
    if (start < 0)
        return;
    int n = (int)children.size();
    // Going back is n - 1 steps forward, which keeps the index from turning negative: with 4
    // children, the walk from 1 visits 0, 3 and 2.
    int step = forward ? 1 : n - 1;
    for (int i = (start + step) % n; i != start; i = (i + step) % n) {
        if (children[i]->CanTakeFocus()) {
            children[i]->SetFocused(true);
            return;
        }
    }
    if (children[start]->CanTakeFocus())
        children[start]->SetFocused(true);
}

void Base_Widget::FocusNext()
{
    FocusStep(true);
}

void Base_Widget::FocusPrev()
{
    FocusStep(false);
}

int Base_Widget::IndexOfChild(const Base_Widget* child) const
{
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i] == child)
            return (int)i;
    return -1;
}

void Base_Widget::BringToFront()
{
    if (!parent)
        return;
    int i = parent->IndexOfChild(this);
    if (i < 0)
        return;
    std::vector<Base_Widget*>& siblings = parent->children;
    // The widget trades places with the last sibling that is not topmost: in A, B, C, T with T
    // topmost, bringing A forward gives C, B, A, T.
    for (int j = (int)siblings.size() - 1; j > i; --j) {
        if (!siblings[j]->IsTopmost()) {
            std::swap(siblings[i], siblings[j]);
            break;
        }
    }
    // This widget is in the loop too, so it has to take the focus after the loop or it would lose
    // it again.
    for (Base_Widget* sibling : siblings)
        sibling->SetFocused(false);
    SetFocused(true);
}

void Base_Widget::SetCapture(Base_Widget* widget)
{
    g_CaptureWidget = widget;
}

void Base_Widget::ReleaseCapture()
{
    g_CaptureWidget = nullptr;
}

void Base_Widget::DrawTree(const GUI_Skin& skin)
{
    Draw(skin);
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i]->visible)
            children[i]->DrawTree(skin);
}

void Base_Widget::Draw(const GUI_Skin&) {}

Base_Widget* Base_Widget::ChildAt(float mx, float my) const
{
    for (size_t i = children.size(); i-- > 0;)
        if (children[i]->IsVisible() && children[i]->HitTest(mx, my))
            return children[i];
    return nullptr;
}

void Base_Widget::OnMouseMove(float mx, float my, int keys)
{
    // The holder itself goes past this test and handles the call normally; without the second
    // condition it would call itself without end.
    if (g_CaptureWidget && g_CaptureWidget != this) {
        g_CaptureWidget->OnMouseMove(mx, my, keys);
        return;
    }
    for (Base_Widget* child : children)
        child->hover = false;
    if (Base_Widget* child = ChildAt(mx, my)) {
        child->hover = true;
        hover = false;
        child->OnMouseMove(mx, my, keys);
    }
}

void Base_Widget::DispatchButton(MouseHandler handler, bool takesFocus, float mx, float my, int keys)
{
    if (g_CaptureWidget && g_CaptureWidget != this) {
        (g_CaptureWidget->*handler)(mx, my, keys);
        return;
    }
    if (takesFocus && CanFocus()) {
        if (g_FocusWidget)
            g_FocusWidget->KillFocus(nullptr);
        SetFocused(true);
    }
    // The call goes down after the focus was taken, so a focusable child takes it over from its
    // parent. The pointer names a virtual method, so the child's override runs.
    if (Base_Widget* child = ChildAt(mx, my))
        (child->*handler)(mx, my, keys);
}

void Base_Widget::OnLButtonDown(float mx, float my, int keys)
{
    DispatchButton(&Base_Widget::OnLButtonDown, true, mx, my, keys);
}

void Base_Widget::OnLButtonUp(float mx, float my, int keys)
{
    DispatchButton(&Base_Widget::OnLButtonUp, false, mx, my, keys);
}

void Base_Widget::OnRButtonDown(float mx, float my, int keys)
{
    DispatchButton(&Base_Widget::OnRButtonDown, true, mx, my, keys);
}

void Base_Widget::OnRButtonUp(float mx, float my, int keys)
{
    DispatchButton(&Base_Widget::OnRButtonUp, false, mx, my, keys);
}

void Base_Widget::OnKeyboard(const unsigned char*, const DIDEVICEOBJECTDATA*, unsigned) {}

void Base_Widget::KillFocus(Base_Widget*)
{
    // Another holder is asked in turn and lands in the first branch, so no widget holds the focus
    // afterwards.
    if (g_FocusWidget == this)
        g_FocusWidget = nullptr;
    else if (g_FocusWidget)
        g_FocusWidget->KillFocus(nullptr);
    focused = false;
}

void Base_Widget::SetFocus(Base_Widget* widget)
{
    if (!IsShown()) {
        // A hidden widget never holds the focus; asking it to take it
        // leaves the focus where it was.
        focused = (g_FocusWidget == this);
        return;
    }
    if (g_FocusWidget && g_FocusWidget != this)
        g_FocusWidget->KillFocus(nullptr);
    // Expects widget to be this: the global takes the argument while the flag is set on this
    // object.
    g_FocusWidget = widget;
    focused = true;
}

bool Base_Widget::IsShown() const
{
    for (const Base_Widget* w = this; w && w->parent; w = w->parent)
        if (!w->visible)
            return false;
    return true;
}

unsigned Base_Widget::AlphaByte() const
{
    float a = alpha;
    // Both ends are tested before the cast, since converting a float outside the unsigned range is
    // undefined; 127.9 becomes 127.
    if (!(a > 0.0f))
        return 0;  // also NaN
    if (a >= 255.0f)
        return 255;
    return (unsigned)a;
}
