// A button on the bottom edge of its window: it sits 0.045 above the
// window's bottom whatever its own y.
#pragma once

#include "frontend/gui/Base_Widget.h"
#include "frontend/gui/GUI_Command.h"

class GUI_WinButton : public Base_Widget {
public:
    void GetAbsolutePos(float& ax, float& ay) const override;
    bool CanFocus() const override { return true; }
    bool Init(const GUI_Skin& skin) override;
    void Draw(const GUI_Skin& skin) override;
    // A release posts only when the press began on this button.
    void OnLButtonDown(float mx, float my, int keys) override;
    void OnLButtonUp(float mx, float my, int keys) override;
    // Arrows move the focus in the parent; Enter posts a click.
    void OnKeyboard(const unsigned char keys[256], const DIDEVICEOBJECTDATA* events, unsigned count) override;

    virtual void SetCommand(GUI_Command* value) { command = value; }

private:
    void Post(GUI_Event code);

    bool pressed = false;
    GUI_Command* command = nullptr;
};
