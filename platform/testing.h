// Test seam of the platform layers. Used only by tests; the game never calls it.
#pragma once

#include "platform/win32/testing_win32.h"
#include "platform/d3d8/testing_d3d8.h"
#include "platform/dinput8/testing_dinput8.h"
#include "platform/bass/testing_bass.h"
