// Registers the terrain's node and component kinds (after the scene's own).
// Tests of the terrain call it; the race's registration calls it first.
#pragma once

void RegisterTerrainKinds();
