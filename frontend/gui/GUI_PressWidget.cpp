#include "frontend/gui/GUI_PressWidget.h"

void GUI_PressWidget::ResetPress()
{
    pressed = false;
    command = nullptr;
}

void GUI_PressWidget::Post(GUI_Event code)
{
    if (command)
        command->OnEvent(this, code);
}

void GUI_PressWidget::Press(GUI_Event code)
{
    pressed = true;
    Post(code);
    SetCapture(this);
}

void GUI_PressWidget::Release(GUI_Event code)
{
    // A release whose press began elsewhere (say, on the splash that this
    // dialog replaced) is no click.
    bool wasPressed = pressed;
    pressed = false;
    if (wasPressed)
        Post(code);
    ReleaseCapture();
}

void GUI_PressWidget::OnLButtonDown(float mx, float my, int keys)
{
    Press(GUI_Event::LButtonDown);
    Base_Widget::OnLButtonDown(mx, my, keys);
}

void GUI_PressWidget::OnLButtonUp(float mx, float my, int keys)
{
    Release(GUI_Event::LButtonUp);
    Base_Widget::OnLButtonUp(mx, my, keys);
}
