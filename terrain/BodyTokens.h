// The body readers live in the engine, so every layer shares them.
#pragma once

#include "engine/BodyTokens.h"
