/*
 * Turns right-button calls and keys into events and draws the button in the look its style
 * selects. Mouse calls report the event first and then go on through Base_Widget's dispatch, which
 * handles focus and children. Keys come from GUI_Manager, which sends them to the focus holder.
 */
#include "frontend/gui/GUI_Button.h"

#include "engine/Input.h"
#include "frontend/gui/GUI_Colours.h"
#include "frontend/gui/GUI_Skin.h"

bool GUI_Button::Init(const GUI_Skin&)
{
    ResetPress();
    centred = false;
    style = 0;
    return true;
}

void GUI_Button::OnRButtonDown(float mx, float my, int keys)
{
    Press(GUI_Event::RButtonDown);
    Base_Widget::OnRButtonDown(mx, my, keys);
}

void GUI_Button::OnRButtonUp(float mx, float my, int keys)
{
    Release(GUI_Event::RButtonUp);
    Base_Widget::OnRButtonUp(mx, my, keys);
}

void GUI_Button::OnKeyboard(const unsigned char*, const DIDEVICEOBJECTDATA* events, unsigned count)
{
    if (!events)
        return;
    if (count > (unsigned)kKeyEventCapacity)
        count = kKeyEventCapacity;
    for (unsigned i = 0; i < count; ++i) {
        const DIDEVICEOBJECTDATA* e = &events[i];
        if (KeyPressed(e, 1, DIK_DOWN)) {
            // FocusNext starts from the current holder, so two Down presses in one batch move the
            // focus two places.
            if (parent)
                parent->FocusNext();
        } else if (KeyPressed(e, 1, DIK_UP)) {
            if (parent)
                parent->FocusPrev();
        } else if (KeyPressed(e, 1, DIK_RETURN)) {
            Post(GUI_Event::KeyEnter);
        } else if (KeyPressed(e, 1, DIK_LEFT)) {
            Post(GUI_Event::KeyLeft);
        } else if (KeyPressed(e, 1, DIK_RIGHT)) {
            Post(GUI_Event::KeyRight);
        }
    }
}

void GUI_Button::Draw(const GUI_Skin& skin)
{
    float ax = 0, ay = 0;
    GetAbsolutePos(ax, ay);
    GUI_Rect clip = GetClientRect(false);
    unsigned a = AlphaByte();
    switch (style) {
    case 0: {
        D3DCOLOR frame = focused ? GuiGrey(a) : GuiWhite(a);
        skin.DrawElement((pressed || hover) ? 4 : 3, clip, ax, ay, w, h, frame);
        D3DCOLOR text = pressed ? GuiLightGrey(a) : GuiWhite(a);
        if (centred) {
            skin.DrawTextCentred(caption, clip, ax, ay, w, h, kGuiTextSize, text);
        } else {
            float tx = ax, ty = ay;
            // Only ty is used afterwards: the left edge stays the button's own plus the fixed
            // inset.
            skin.CentreText(caption, tx, ty, w, h, kGuiTextSize);
            skin.DrawText(caption, clip, ax + kGuiTextInset, ty, kGuiTextSize, text);
        }
        break;
    }
    case 1:
        // Pressed is tested before hover, so a button that is both draws element 12.
        skin.DrawElement(pressed ? 12 : hover ? 11 : 10, clip, ax, ay, w, h, GuiWhite(a));
        break;
    case 2:
        skin.DrawElement(pressed ? 15 : hover ? 14 : 13, clip, ax, ay, w, h, GuiWhite(a));
        break;
    default:
        // Another style, such as 7 from a description file, draws nothing and cannot take the
        // focus.
        break;
    }
}
