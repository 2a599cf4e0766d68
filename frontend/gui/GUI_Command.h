// What a control tells the game: the listener every button, window button
// and slider posts its events to.
#pragma once

class Base_Widget;

// The code a control posts.
enum class GUI_Event : int {
    None = 0,
    LButtonDown = 1,
    LButtonUp = 2,
    RButtonDown = 3,
    RButtonUp = 4,
    KeyEnter = 5,
    KeyLeft = 6,
    KeyRight = 7,
    SliderChanged = 10,
};

class GUI_Command {
public:
    virtual ~GUI_Command() = default;
    virtual void OnEvent(Base_Widget* sender, GUI_Event code) = 0;
};
