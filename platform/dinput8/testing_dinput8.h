// Test seam of the dinput8 layer (see platform/testing.h).
#pragma once
