// The road and shadow components' descriptors; RegisterTerrainKinds calls it.
#pragma once

void RegisterRoadsShadowsKinds();
