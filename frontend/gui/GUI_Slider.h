// A horizontal value slider 0..max: track, fill up to the thumb's centre and
// the thumb (skin elements 5, 6, 7). Only an enabled slider reacts.
#pragma once

#include "frontend/gui/Base_Widget.h"
#include "frontend/gui/GUI_Command.h"

class GUI_Slider : public Base_Widget {
public:
    bool CanFocus() const override { return false; }
    // The thumb's size comes from piece 0 of skin element 7 (0 without one).
    bool Init(const GUI_Skin& skin) override;
    void Draw(const GUI_Skin& skin) override;
    // While dragged, every move posts SliderChanged (moved or not).
    void OnMouseMove(float mx, float my, int keys) override;
    void OnLButtonDown(float mx, float my, int keys) override;
    void OnLButtonUp(float mx, float my, int keys) override;

    virtual void SetCommand(GUI_Command* value) { command = value; }
    // Also sets the value to 0.
    virtual void SetMax(int value);
    virtual int GetMax() const { return max; }
    // Clamped to min..max.
    virtual void SetValue(int value);
    virtual int GetValue() const { return value; }
    bool IsDragging() const { return dragging; }
    float GetThumbWidth() const { return thumbWidth; }

private:
    int ValueAt(float mx) const;

    int max = 100;
    int min = 0;
    int value = 0;
    float thumbWidth = 0, thumbHeight = 0;
    bool dragging = false;
    GUI_Command* command = nullptr;
};
