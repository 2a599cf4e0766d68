// The base of every GUI element: caption, flags, rectangle, the widget tree,
// hit testing, the one keyboard focus and the one mouse capture, keyboard
// walks among siblings, z-order, the drawing walk and mouse dispatch.
//
// Positions are fractions of the back buffer (1.0 = its width for x and w,
// its height for y and h). A widget's x and y are relative to its parent's
// client origin: the parent's absolute position moved by the parent's left
// and top margins.
#pragma once

#include <vector>

#include "platform/dinput8/dinput8.h"

class GUI_Skin;

struct GUI_Rect {
    float x, y, w, h;
};

class Base_Widget {
public:
    Base_Widget();
    // Frees the child list only; DestroyChildren deletes the children.
    virtual ~Base_Widget();
    Base_Widget(const Base_Widget&) = delete;
    Base_Widget& operator=(const Base_Widget&) = delete;

    virtual bool IsTopmost() const { return topmost; }
    virtual bool IsVisible() const { return visible; }
    virtual bool IsFocused() const { return focused; }
    virtual bool IsEnabled() const { return enabled; }
    virtual float GetWidth() const { return w; }
    virtual float GetHeight() const { return h; }
    virtual float GetX() const { return x; }
    virtual float GetY() const { return y; }
    virtual void GetParentPos(float& px, float& py) const;
    virtual void GetAbsolutePos(float& ax, float& ay) const;
    // The widget's rectangle (inset by its own margins when inset is true),
    // cut to its parent's client rectangle. Controls draw clipped to it.
    virtual GUI_Rect GetClientRect(bool inset) const;
    virtual GUI_Rect GetParentRect() const;
    virtual int GetTag() const { return tag; }
    virtual char* GetText() { return caption; }
    virtual float GetAlpha() const { return alpha; }
    virtual bool GetFlag() const { return flag; }
    virtual Base_Widget* GetParent() const { return parent; }
    virtual unsigned GetChildCount() const { return (unsigned)children.size(); }
    virtual bool CanFocus() const { return false; }
    // Strictly inside: a point on an edge is outside.
    virtual bool HitTest(float px, float py) const;

    virtual bool Init(const GUI_Skin& skin);
    // True also brings the widget to the front (and gives it the focus).
    virtual void SetTopmost(bool value);
    virtual void SetFocused(bool value);
    virtual void SetEnabled(bool value) { enabled = value; }
    virtual void Show() { visible = true; }
    // Drops the focus when this widget or one inside it holds it.
    virtual void Hide();
    virtual void FitToParent(bool withMargins);
    virtual void SetTag(int value) { tag = value; }
    virtual void SetText(const char* text);  // cut to 255 bytes
    virtual void SetWidth(float value) { w = value; }
    virtual void SetHeight(float value) { h = value; }
    virtual void SetSize(float width, float height);
    virtual void SetX(float value) { x = value; }
    virtual void SetY(float value) { y = value; }
    virtual void SetPos(float px, float py);
    virtual void SetParent(Base_Widget* value) { parent = value; }
    // The widget belongs to this one from now on (DestroyChildren deletes it).
    virtual bool AddChild(Base_Widget* child);
    // Takes the child out of the list (after destroying its own children)
    // without deleting it.
    virtual void RemoveChild(Base_Widget* child);
    virtual void DestroyChildren();
    // Focus walks take only children that can take the focus and are shown.
    virtual void FocusFirst();
    virtual void FocusNext();
    virtual void FocusPrev();
    virtual int IndexOfChild(const Base_Widget* child) const;
    virtual void SetAlpha(float value) { alpha = value; }
    virtual void SetFlag(bool value) { flag = value; }
    // Never moves the widget above a topmost sibling; always gives it the focus.
    virtual void BringToFront();
    virtual void SetCapture(Base_Widget* widget);
    virtual void ReleaseCapture();

    virtual void DrawTree(const GUI_Skin& skin);
    virtual void Draw(const GUI_Skin& skin);

    // Cursor in screen fractions; keys is always 0. While a widget holds the
    // capture every call goes to it alone.
    virtual void OnMouseMove(float mx, float my, int keys);
    virtual void OnLButtonDown(float mx, float my, int keys);
    virtual void OnLButtonUp(float mx, float my, int keys);
    virtual void OnRButtonDown(float mx, float my, int keys);
    virtual void OnRButtonUp(float mx, float my, int keys);
    virtual void OnDoubleClick(float mx, float my, int keys) { OnLButtonDown(mx, my, keys); }
    virtual void OnTripleClick(float mx, float my, int keys) { OnLButtonDown(mx, my, keys); }
    virtual void OnMouseWheel(int, int) {}
    virtual void OnKeyboard(const unsigned char keys[256], const DIDEVICEOBJECTDATA* events, unsigned count);

    virtual void KillFocus(Base_Widget* unused);
    // Refused while the widget is not shown: focus never lands on a hidden widget.
    virtual void SetFocus(Base_Widget* widget);

    // Visible, and every ancestor below the root visible too (the root
    // itself is never shown and does not count).
    bool IsShown() const;
    bool IsHovered() const { return hover; }
    void SetHovered(bool value) { hover = value; }
    float GetMarginLeft() const { return marginLeft; }
    float GetMarginTop() const { return marginTop; }
    float GetMarginRight() const { return marginRight; }
    float GetMarginBottom() const { return marginBottom; }
    void SetMargins(float left, float top, float right, float bottom);
    Base_Widget* GetChild(unsigned index) const { return index < children.size() ? children[index] : nullptr; }

protected:
    using MouseHandler = void (Base_Widget::*)(float, float, int);
    // A button call goes to the capture holder while one is set; otherwise a
    // press (takesFocus) gives this widget the focus when it can take it, and
    // the call passes on to the child under the cursor.
    void DispatchButton(MouseHandler handler, bool takesFocus, float mx, float my, int keys);
    // The walk behind FocusNext and FocusPrev: from the focused child round
    // the list to the next one that can take the focus.
    void FocusStep(bool forward);
    // The last shown child under the cursor (the one drawn on top), or null.
    Base_Widget* ChildAt(float mx, float my) const;
    bool CanTakeFocus() const { return CanFocus() && IsShown(); }
    // The alpha as the alpha byte of a colour.
    unsigned AlphaByte() const;

    char caption[256];
    int tag = 0;
    bool visible = false;
    bool focused = false;
    bool enabled = true;
    bool topmost = false;
    bool hover = false;
    float x = 0, y = 0, w = 0, h = 0;
    float marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    float alpha = 255.0f;
    bool flag = true;
    Base_Widget* parent = nullptr;
    std::vector<Base_Widget*> children;
};

// The one widget holding the keyboard focus, and the one receiving every
// mouse call while set.
extern Base_Widget* g_FocusWidget;
extern Base_Widget* g_CaptureWidget;
