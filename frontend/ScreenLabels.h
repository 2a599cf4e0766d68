// Texts shared by the screen labels.
#pragma once

#include <string>

// A lap time in seconds as "mm:ss:d" (83.47 gives "01:23:4"); 100 minutes
// or more show "99:" as the minutes.
std::string FormatLapTime(float seconds);
