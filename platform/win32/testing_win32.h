// Test seam of the win32 layer (see platform/testing.h).
#pragma once
