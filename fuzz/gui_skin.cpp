// libFuzzer target: the skin reader over arbitrary bytes, then every element
// drawn clipped and unclipped (headless: the quads are cut, not drawn).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "frontend/gui/GUI_Skin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GUI_Skin skin;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::in | std::ios::binary);
    skin.Read(in);
    GUI_Rect all{0, 0, 1, 1}, part{0.2f, 0.2f, 0.3f, 0.1f};
    for (int i = -1; i <= (int)skin.elements.size() && i < 64; ++i) {
        skin.DrawElement(i, all, 0.1f, 0.1f, 0.5f, 0.4f, 0xFFFFFFFF);
        skin.DrawElement(i, part, 0.1f, 0.1f, 0.5f, 0.4f, 0xFFFFFFFF);
    }
    return 0;
}
