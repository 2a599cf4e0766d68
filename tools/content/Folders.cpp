// Folders the game writes into: the baked terrain shadows and the profiles.
#include "tools/content/ContentCommon.h"
#include "tools/content/Modules.h"

namespace content {

void MakeWritableFolders() {
    MakeFolder("Texture/TerraLayers");
    MakeFolder("Data/Profiles");
}

}  // namespace content
