// The GUI's caption and face colours; the alpha byte is the widget's.
#pragma once

#include "platform/d3d8/d3d8.h"

constexpr float kGuiTextSize = 0.03f;   // every caption, screen fractions of height
constexpr float kGuiTextInset = 0.0075f; // left inset of left-aligned captions

inline D3DCOLOR GuiWhite(unsigned alpha) { return (D3DCOLOR)(alpha << 24) | 0xFFFFFFu; }
inline D3DCOLOR GuiGrey(unsigned alpha) { return (D3DCOLOR)(alpha << 24) | 0x7D7D7Du; }
inline D3DCOLOR GuiLightGrey(unsigned alpha) { return (D3DCOLOR)(alpha << 24) | 0xE1E1E1u; }
inline D3DCOLOR GuiCyan(unsigned alpha) { return (D3DCOLOR)(alpha << 24) | 0x37FFFFu; }
