// libFuzzer target: the scene reader over arbitrary bytes with the terrain and
// race kinds registered (terrain bodies, its components, the physics
// component, the race controller), without a device; one update runs the
// started race.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "race/RegisterRaceKinds.h"
#include "scene/TScene.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    RegisterRaceKinds();
    g_Scene.Init(nullptr);  // registries, level tables and the loading screen, headless
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::in | std::ios::binary);
    g_Scene.ReadScene(in);
    g_Scene.Update(16.0f);
    g_Scene.Update(16.0f);
    g_Scene.Start();
    g_Scene.Update(16.0f);
    g_Scene.Render();
    g_Scene.Stop();
    g_Scene.Clear();
    return 0;
}
