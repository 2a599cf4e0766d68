// libFuzzer target: the terrain editor's brushes ("Data/Brushes.txt").
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzFile.h"
#include "terrain/TNode_Terra.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzfile::Enter();
    return 0;
}

// The node lives for a single input, and Release runs before the next file replaces this one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TNode_Terra t;
    t.LoadBrushes(fuzzfile::Write("Brushes.txt", data, size));
    t.Release();
    return 0;
}
