#include "tools/content/Modules.h"
namespace content {
void BuildMeshes() {}
void SynthesiseSoundEffects() {}
void ComposeMusic() {}
}
