// Test seam of the bass layer (see platform/testing.h).
#pragma once
