// The one way a dialog comes to the front: centred across, its top edge at
// `top` (a screen fraction), topmost, shown, its first control focused.
#pragma once

void OpenDialog(const char* dialog, float top);
// `top` for a dialog placed by its centre: centre - height / 2.
float DialogTopForCentre(const char* dialog, float centre);
