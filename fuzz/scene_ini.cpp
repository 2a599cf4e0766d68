// libFuzzer target: "Scene.ini" (the last scene and the detail level), read
// and written back.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzFile.h"
#include "scene/TScene.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzfile::Enter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfile::Write("Scene.ini", data, size);
    g_Scene.ReadSceneIni();
    g_Scene.WriteSceneIni();
    g_Scene.ReadSceneIni();
    return 0;
}
