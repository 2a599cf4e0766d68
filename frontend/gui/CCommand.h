// The game's one command: posts (control id, event) into the GUI manager.
#pragma once

#include "frontend/gui/GUI_Command.h"

class CCommand : public GUI_Command {
public:
    // The first entry of g_ActiveGUI's table whose widget is the sender gives
    // the posted id; a sender in no entry changes nothing.
    void OnEvent(Base_Widget* sender, GUI_Event code) override;
};

// Given by the control creators to every button, window button and slider.
extern CCommand g_Command;
