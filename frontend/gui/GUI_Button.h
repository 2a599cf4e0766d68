// A push button (style 0, with caption and the keyboard focus) or an image
// button (styles 1 and 2, drawn with their own skin elements, never focused).
#pragma once

#include "frontend/gui/Base_Widget.h"
#include "frontend/gui/GUI_Command.h"

class GUI_Button : public Base_Widget {
public:
    bool CanFocus() const override { return style == 0; }
    bool Init(const GUI_Skin& skin) override;
    void Draw(const GUI_Skin& skin) override;
    // A release posts only when the press began on this button.
    void OnLButtonDown(float mx, float my, int keys) override;
    void OnLButtonUp(float mx, float my, int keys) override;
    void OnRButtonDown(float mx, float my, int keys) override;
    void OnRButtonUp(float mx, float my, int keys) override;
    // Down and Up move the focus in the parent; Enter, Left and Right post.
    void OnKeyboard(const unsigned char keys[256], const DIDEVICEOBJECTDATA* events, unsigned count) override;

    virtual void SetCentred(bool value) { centred = value; }
    virtual bool IsCentred() const { return centred; }
    virtual void SetStyle(int value) { style = value; }
    virtual int GetStyle() const { return style; }
    virtual void SetCommand(GUI_Command* value) { command = value; }
    bool IsPressed() const { return pressed; }

private:
    void Post(GUI_Event code);

    bool pressed = false;
    bool centred = false;
    int style = 0;
    GUI_Command* command = nullptr;
};
