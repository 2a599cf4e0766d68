/*
 * Draws a caption in one of three styles picked anew at each Draw: over a frame, over a texture,
 * or plain. A frame takes precedence over a picture when both flags are set, and the highlight
 * colour applies to plain text only. Init clears the flags and the texture, so the setters must be
 * called after it.
 */
#include "frontend/gui/GUI_Static.h"

#include "frontend/gui/GUI_Colours.h"
#include "frontend/gui/GUI_Skin.h"

bool GUI_Static::Init(const GUI_Skin&)
{
    framed = false;
    picture = false;
    centred = false;
    highlighted = false;
    texture = TextureRef();
    return true;
}

void GUI_Static::Draw(const GUI_Skin& skin)
{
    float ax = 0, ay = 0;
    GetAbsolutePos(ax, ay);
    GUI_Rect clip = GetClientRect(false);
    unsigned a = AlphaByte();
    D3DCOLOR white = GuiWhite(a);
    if (framed || picture) {
        if (framed)
            skin.DrawElement(3, clip, ax, ay, w, h, white);
        else
            skin.DrawTexture(clip, ax, ay, w, h, white, texture);
        if (centred) {
            skin.DrawTextCentred(caption, clip, ax, ay, w, h, kGuiTextSize, white);
        } else {
            skin.DrawText(caption, clip, ax + kGuiTextInset, ay + h / 2 - kGuiTextSize / 2, kGuiTextSize, white);
        }
        return;
    }
    D3DCOLOR colour = highlighted ? GuiCyan(a) : white;
    if (centred)
        skin.DrawTextCentred(caption, clip, ax, ay, w, h, kGuiTextSize, colour);
    else
        skin.DrawText(caption, clip, ax, ay, kGuiTextSize, colour);
}
