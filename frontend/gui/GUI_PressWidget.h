// What the push button and the window button share: a press takes the mouse
// capture and posts, a release posts only when the press began on this
// widget, and every post goes to the one listener set with SetCommand.
#pragma once

#include "frontend/gui/Base_Widget.h"
#include "frontend/gui/GUI_Command.h"

class GUI_PressWidget : public Base_Widget {
public:
    void OnLButtonDown(float mx, float my, int keys) override;
    void OnLButtonUp(float mx, float my, int keys) override;

    virtual void SetCommand(GUI_Command* value) { command = value; }
    bool IsPressed() const { return pressed; }

protected:
    void ResetPress();
    void Post(GUI_Event code);
    void Press(GUI_Event code);
    void Release(GUI_Event code);

    bool pressed = false;

private:
    GUI_Command* command = nullptr;
};
