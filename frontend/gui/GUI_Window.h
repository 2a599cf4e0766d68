// A dialog: skin elements 1, 2 and 0 and a centred caption; its client
// margins are those of skin element 1.
#pragma once

#include "frontend/gui/Base_Widget.h"

class GUI_Window : public Base_Widget {
public:
    bool CanFocus() const override { return false; }
    bool Init(const GUI_Skin& skin) override;
    void Draw(const GUI_Skin& skin) override;
};
