/*
 * Places, draws and handles keys for a button tied to its window's bottom edge. Draw gets its
 * position from GetAbsolutePos, so the button follows the window when that moves or changes
 * height. Key presses either shift the focus through the parent or post the same LButtonUp event
 * that stands for a click.
 */
#include "frontend/gui/GUI_WinButton.h"

#include "engine/Input.h"
#include "frontend/gui/GUI_Colours.h"
#include "frontend/gui/GUI_Skin.h"

// A window button sits this far above its window's bottom edge.
constexpr float kWinButtonRise = 0.045f;

void GUI_WinButton::GetAbsolutePos(float& ax, float& ay) const
{
    if (!parent) {
        ax = x;
        ay = y;
        return;
    }
    float px = 0, py = 0;
    parent->GetAbsolutePos(px, py);
    ax = px + x;
    // A parent at y 0.2 with height 0.5 puts the button at 0.2 + 0.5 - 0.045 = 0.655.
    ay = py + parent->GetHeight() - kWinButtonRise;
}

bool GUI_WinButton::Init(const GUI_Skin&)
{
    ResetPress();
    return true;
}

void GUI_WinButton::OnKeyboard(const unsigned char*, const DIDEVICEOBJECTDATA* events, unsigned count)
{
    if (!events)
        return;
    if (count > (unsigned)kKeyEventCapacity)
        count = kKeyEventCapacity;
    // The remaining events of the batch are still handled here after one of them has moved the
    // focus.
    for (unsigned i = 0; i < count; ++i) {
        const DIDEVICEOBJECTDATA* e = &events[i];
        if (KeyPressed(e, 1, DIK_DOWN) || KeyPressed(e, 1, DIK_RIGHT)) {
            if (parent)
                parent->FocusNext();
        } else if (KeyPressed(e, 1, DIK_UP) || KeyPressed(e, 1, DIK_LEFT)) {
            if (parent)
                parent->FocusPrev();
        } else if (KeyPressed(e, 1, DIK_RETURN)) {
            Post(GUI_Event::LButtonUp);
        }
    }
}

void GUI_WinButton::Draw(const GUI_Skin& skin)
{
    float ax = 0, ay = 0;
    GetAbsolutePos(ax, ay);
    GUI_Rect clip = parent ? parent->GetClientRect(false) : GetClientRect(false);
    unsigned a = AlphaByte();
    skin.DrawElement(hover ? 9 : 3, clip, ax, ay, w, h, focused ? GuiGrey(a) : GuiWhite(a));
    float tx = ax, ty = ay;
    skin.CentreText(caption, tx, ty, w, h, kGuiTextSize);
    skin.DrawText(caption, clip, tx, ty, kGuiTextSize, GuiWhite(a));
}
