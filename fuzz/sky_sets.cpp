// libFuzzer target: the sky box's list of texture sets.
#include <cstddef>
#include <cstdint>

#include "engine/SkyBox.h"
#include "engine/TextureManager.h"
#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzfile::Enter();
    g_TextureManager.quiet = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SkyBox sky;
    sky.LoadSets(fuzzfile::Write("sky.txt", data, size));
    sky.LoadSets("sky.txt");  // again over the sets already read
    sky.ReleaseTextures();
    return 0;
}
