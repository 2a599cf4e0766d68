// A push button (style 0, with caption and the keyboard focus) or an image
// button (styles 1 and 2, drawn with their own skin elements, never focused).
#pragma once

#include "frontend/gui/GUI_PressWidget.h"

class GUI_Button : public GUI_PressWidget {
public:
    bool CanFocus() const override { return style == 0; }
    bool Init(const GUI_Skin& skin) override;
    void Draw(const GUI_Skin& skin) override;
    void OnRButtonDown(float mx, float my, int keys) override;
    void OnRButtonUp(float mx, float my, int keys) override;
    // Down and Up move the focus in the parent; Enter, Left and Right post.
    void OnKeyboard(const unsigned char keys[256], const DIDEVICEOBJECTDATA* events, unsigned count) override;

    virtual void SetCentred(bool value) { centred = value; }
    virtual bool IsCentred() const { return centred; }
    virtual void SetStyle(int value) { style = value; }
    virtual int GetStyle() const { return style; }

private:
    bool centred = false;
    int style = 0;
};
