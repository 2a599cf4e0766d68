/*
 * Gives the two sound entry points empty bodies that write nothing.
 */
#include "tools/content/Modules.h"
namespace content {
void SynthesiseSoundEffects() {}
void ComposeMusic() {}
}
