#include "engine/Core.h"

// Owned by the front end; defined here because the scene and terrain code
// below it read and flip them as well.
uint32_t g_FrameParity = 1;
char g_StartDirectory[512] = {};
