// libFuzzer target: the font's widths file ("FontWidth.ini") and its font
// description file, then the layout of a line of every byte.
#include <cstddef>
#include <cstdint>

#include "engine/Font.h"
#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzfile::Enter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = fuzzfile::Write("FontWidth.ini", data, size);
    char text[256];
    for (int i = 0; i < 255; ++i) text[i] = (char)(i + 1);
    text[255] = 0;
    CFont widths;
    widths.Init(128, 32, 32, 512, 256, 0.95f, "Font.tga", 0.8f, path);
    (void)widths.TextWidth(text, 0.05f);
    CFont described;
    described.Init(128, 32, 32, 512, 256, 0.95f, "Font.tga", 0.8f, "none.ini");
    described.ReadFontFile(path);
    (void)described.TextWidth(text, 0.05f);
    return 0;
}
