// The HUD and Font nodes of a race scene (its PostEffects section).
#pragma once

#include <string>

namespace content {

// Appends the race scene's HUD and Font nodes; returns how many nodes and
// components it wrote, for the scene's total.
int WriteRaceHudNodes(std::string& out, const char* trackName);

}  // namespace content
