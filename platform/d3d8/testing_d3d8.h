// Test seam of the d3d8 layer (see platform/testing.h).
#pragma once
