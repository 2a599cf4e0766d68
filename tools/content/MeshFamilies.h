// The model families of the generator (Meshes.cpp runs them).
#pragma once

#include <string>
#include <vector>

namespace content {

// "Meshes/Sphere.emd", "Meshes/Cube.emd", "Meshes/cylinder.EMD": unit-sized.
void BuildPrimitiveMeshes();
// Start arch, trees, rocks, fence, barrel, crate, building.
void BuildSceneryMeshes();
// "Meshes/Cars/": bodies and wheels.
void BuildCarMeshes();

// What the car family made (filled by BuildCarMeshes), for the car files of
// the race's content: the body is sized by its height, so these give the
// other extents at that height.
struct CarModelInfo {
    std::string name;       // display name
    std::string bodyMesh;   // file under "Meshes/Cars/"
    std::string wheelMesh;  // file under "Meshes/Cars/"
    float length, width, height;  // body extents in model units (x, z, y)
    float wheelDiameter;
    float wheelBase, track;       // distance of the axles, of the wheel centres
};
const std::vector<CarModelInfo>& CarModels();

}  // namespace content
