// A button on the bottom edge of its window: it sits 0.045 above the
// window's bottom whatever its own y.
#pragma once

#include "frontend/gui/GUI_PressWidget.h"

class GUI_WinButton : public GUI_PressWidget {
public:
    void GetAbsolutePos(float& ax, float& ay) const override;
    bool CanFocus() const override { return true; }
    bool Init(const GUI_Skin& skin) override;
    void Draw(const GUI_Skin& skin) override;
    // Arrows move the focus in the parent; Enter posts a click.
    void OnKeyboard(const unsigned char keys[256], const DIDEVICEOBJECTDATA* events, unsigned count) override;
};
