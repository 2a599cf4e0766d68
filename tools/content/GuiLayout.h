// Sizes shared by the GUI skin and the GUI description, in pixels of the
// 1024 x 768 layout.
#pragma once

namespace content {

// Client margins of every window (skin element 1): the caption band above,
// a thin frame round the rest.
constexpr int kClientLeft = 16, kClientTop = 52, kClientRight = 16, kClientBottom = 16;
constexpr int kCaptionBand = 52;
// Slider rows are as tall as the thumb, which skin element 7 gives.
constexpr int kSliderHeight = 24;
constexpr int kThumbWidth = 18;

// The GUI description "Data/GUI/GUI.txt" (GuiDescription.cpp).
void WriteGuiDescription();
// The skin "Data/Skin.txt" with "Texture/gui_skin.tga", and the title picture
// "Texture/gui_logo.tga" (GuiSkin.cpp).
void PaintGuiSkin();

}  // namespace content
