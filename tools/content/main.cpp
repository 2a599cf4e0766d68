// vd_content <root>: writes the game's content tree (Data, Meshes, Texture,
// Sound) under <root>. Every run writes the same bytes.
//
// Each module writes one kind of asset; a new module adds its file to this
// folder and one line to the list below.
#include <chrono>
#include <cstdio>

#include "tools/content/ContentCommon.h"
#include "tools/content/Modules.h"

namespace {

struct Module {
    const char* name;
    void (*run)();
};

const Module kModules[] = {
    {"folders", content::MakeWritableFolders},
    {"font", content::BakeFont},
    {"terrain textures", content::PaintTerrainTextures},
    {"effect textures", content::PaintEffectTextures},
    {"loading screen", content::PaintLoadingScreen},
    {"meshes", content::BuildMeshes},
    {"car files", content::WriteCarFiles},
    {"track textures", content::PaintTrackTextures},
    {"demo scene", content::WriteDemoScene},
    {"tracks", content::WriteTracks},
    {"HUD textures", content::PaintHudTextures},
    {"race lists", content::WriteRaceLists},
    {"sound effects", content::SynthesiseSoundEffects},
    {"music", content::ComposeMusic},
    {"gui", content::MakeGui},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vd_content <output folder>\n");
        return 2;
    }
    content::SetContentRoot(argv[1]);
    auto start = std::chrono::steady_clock::now();
    for (const Module& m : kModules) {
        auto t0 = std::chrono::steady_clock::now();
        m.run();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("vd_content: %-18s %.2f s\n", m.name, s);
    }
    double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("vd_content: done in %.2f s\n", total);
    return 0;
}
