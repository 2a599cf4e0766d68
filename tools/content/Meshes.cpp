// All models of the game, by family; each family also paints the material
// textures its models use.
#include "tools/content/MeshFamilies.h"
#include "tools/content/Modules.h"

namespace content {

void BuildMeshes() {
    BuildPrimitiveMeshes();
    BuildSceneryMeshes();
    BuildCarMeshes();
}

}  // namespace content
