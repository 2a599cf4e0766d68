// The token readers live in the engine, so every layer shares them.
#pragma once

#include "engine/TextTokens.h"
