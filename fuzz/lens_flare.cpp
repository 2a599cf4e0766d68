// libFuzzer target: the lens flare file (sun and flare elements).
#include <cstddef>
#include <cstdint>

#include "engine/LensFlare.h"
#include "engine/TextureManager.h"
#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzfile::Enter();
    g_TextureManager.quiet = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LensFlare flare;
    flare.Load(fuzzfile::Write("flare.txt", data, size));
    flare.Load("flare.txt");  // again over what was read
    flare.ReleaseResources();
    g_TextureManager.ReleaseAll();
    return 0;
}
