/*
 * Paints a dialog from skin elements 1, 2 and 0 in that order, later ones over earlier ones, and
 * the caption last. Init copies the margins of element 1 and leaves them unchanged if the skin has
 * none.
 */
#include "frontend/gui/GUI_Window.h"

#include "frontend/gui/GUI_Colours.h"
#include "frontend/gui/GUI_Skin.h"

bool GUI_Window::Init(const GUI_Skin& skin)
{
    if (const GUI_SkinElement* e = skin.Element(1))
        SetMargins(e->marginLeft, e->marginTop, e->marginRight, e->marginBottom);
    return true;
}

void GUI_Window::Draw(const GUI_Skin& skin)
{
    float ax = 0, ay = 0;
    GetAbsolutePos(ax, ay);
    GUI_Rect clip = GetClientRect(false);
    D3DCOLOR white = GuiWhite(AlphaByte());
    skin.DrawElement(1, clip, ax, ay, w, h, white);
    skin.DrawElement(2, clip, ax, ay, w, h, white);
    skin.DrawElement(0, clip, ax, ay, w, h, white);
    skin.DrawTextCentred(caption, clip, ax, ay + 0.0125f, w, 0.045f, kGuiTextSize, white);
}
