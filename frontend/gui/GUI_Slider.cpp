/*
 * Turns mouse positions into a whole number and draws that number as a thumb on a track. A press
 * computes the value, starts the drag and takes the mouse capture; moves recompute it while the
 * drag lasts, and the release ends both. Presses and drag moves notify the command, while SetMax
 * and SetValue change the value silently.
 */
#include "frontend/gui/GUI_Slider.h"

#include "frontend/gui/GUI_Colours.h"
#include "frontend/gui/GUI_Skin.h"

bool GUI_Slider::Init(const GUI_Skin& skin)
{
    max = 100;
    min = 0;
    value = 0;
    const GUI_SkinPiece* thumb = skin.Piece(7, 0);
    thumbWidth = thumb ? thumb->w : 0.0f;
    thumbHeight = thumb ? thumb->h : 0.0f;
    dragging = false;
    command = nullptr;
    return true;
}

void GUI_Slider::SetMax(int v)
{
    max = v;
    value = 0;
}

void GUI_Slider::SetValue(int v)
{
    value = v;
    if (value > max)
        value = max;
    // Tested after max, so min wins if max was set below it.
    if (value < min)
        value = min;
}

int GUI_Slider::ValueAt(float mx) const
{
    float ax = 0, ay = 0;
    GetAbsolutePos(ax, ay);
    float d = (mx - ax) - thumbWidth / 2;
    float span = w - thumbWidth / 2;
    // Written as negated comparisons so that a NaN position or width also gives 0.
    if (!(d >= 0.0f) || !(span > 0.0f))
        return 0;
    float f = d / span;
    if (f > 1.0f)
        f = 1.0f;
    // Rounds to the nearest step. With w 0.5, thumbWidth 0.1 and max 100, a point 0.275 from the
    // left gives d 0.225, span 0.45, f 0.5 and value 50.
    int v = (int)((float)max * f + 0.5f);
    return v > max ? max : v;
}

void GUI_Slider::OnLButtonDown(float mx, float my, int keys)
{
    if (!enabled)
        return;
    // Value and drag flag are set before the command runs, so its handler reads the new state.
    value = ValueAt(mx);
    dragging = true;
    if (command)
        command->OnEvent(this, GUI_Event::SliderChanged);
    SetCapture(this);
    Base_Widget::OnLButtonDown(mx, my, keys);
}

void GUI_Slider::OnMouseMove(float mx, float, int)
{
    if (!enabled || !dragging)
        return;
    value = ValueAt(mx);
    if (command)
        command->OnEvent(this, GUI_Event::SliderChanged);
}

void GUI_Slider::OnLButtonUp(float mx, float my, int keys)
{
    // Disabled in mid-drag, it still lets the mouse go.
    dragging = false;
    if (g_CaptureWidget == this)
        ReleaseCapture();
    if (enabled)
        Base_Widget::OnLButtonUp(mx, my, keys);
}

void GUI_Slider::Draw(const GUI_Skin& skin)
{
    float ax = 0, ay = 0;
    GetAbsolutePos(ax, ay);
    GUI_Rect clip = GetClientRect(false);
    D3DCOLOR white = GuiWhite(AlphaByte());
    // A max of 0 or less has no scale: the thumb rests at the left end.
    float offset = thumbWidth / 2;
    if (max > 0)
        offset += (w - thumbWidth) * (float)value / (float)max;
    skin.DrawElement(5, clip, ax, ay, w, h, white);
    GUI_Rect fill = clip;
    // The fill is drawn at full width and cut here, not squeezed.
    fill.w = offset;
    skin.DrawElement(6, fill, ax, ay, w, h, white);
    if (enabled)
        skin.DrawElement(7, clip, ax + offset - thumbWidth / 2, ay, thumbWidth, thumbHeight, white);
}
