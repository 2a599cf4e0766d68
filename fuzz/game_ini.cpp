// libFuzzer target: "game.ini" as the game reads it at start-up.
#include <cstddef>
#include <cstdint>

#include "frontend/App.h"
#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzfile::Enter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfile::Write("game.ini", data, size);
    g_App.LoadGameIni();
    return 0;
}
