// Registers the race's node and component kinds (after the terrain's and the
// scene's). The game calls it before WinMain; tests of the race call it.
#pragma once

void RegisterRaceKinds();
