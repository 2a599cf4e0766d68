// libFuzzer target: the engine's TGA reader and its grey conversion.
#include <cstddef>
#include <cstdint>

#include "engine/TgaReader.h"
#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzfile::Enter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TgaImage* img = LoadTga(fuzzfile::Write("in.tga", data, size));
    if (!img) return 0;
    // Pixels are touched only after a successful read; a failed image is still freed below.
    if (img->status == TGA_OK) {
        const size_t bytes = (size_t)img->width * img->height * (img->bitsPerPixel / 8);
        // Volatile keeps the compiler from dropping the loop, so every pixel byte really is read.
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < bytes; ++i) sum += img->pixels[i];
        TgaToGrey(img);
    }
    FreeTga(img);
    return 0;
}
