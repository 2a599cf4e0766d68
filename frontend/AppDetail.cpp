// The detail levels a race scene is loaded with.
#include <cstring>

#include "engine/Video.h"
#include "frontend/App.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"

namespace {

// Looks only at the first textLen bytes, so the text needs no closing null. For 10 bytes and an
// 8-byte pattern, starts 0 to 2 are tried.
bool Holds(const char* text, size_t textLen, const char* what) {
    const size_t n = std::strlen(what);
    if (textLen < n) return false;
    for (size_t i = 0; i + n <= textLen; ++i)
        if (std::memcmp(text + i, what, n) == 0) return true;
    return false;
}

}  // namespace

bool C_App::IsWeakAdapter() {
    const char* d = g_Video.adapters[0].identifier.Description;
    // The length stops at the array's end even if no null is found.
    const size_t len = strnlen(d, sizeof g_Video.adapters[0].identifier.Description);
    return Holds(d, len, "GeForce2") || Holds(d, len, "GeForce4 44");
}

void C_App::SetRaceDetailLevels() {
    const bool weak = IsWeakAdapter();
    TScene::SetSceneLOD(g_GraphicDetail);
    // Roads need level 5 or more, projected shadows 6 or more and a stronger adapter; decals
    // depend on the adapter alone.
    const int level = TScene::GetSceneLOD();
    SetGfxLevel("TerraRoad", level > 4 ? 1 : 0, 0);
    SetGfxLevel("TerraProjShadow", (level > 5 && !weak) ? 1 : 0, 0);
    SetGfxLevel("TerraDecal", weak ? 0 : 1, 0);
}
