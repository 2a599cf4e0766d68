// The game's content for benchmarks: the Data, Meshes, Texture and Sound
// folders the build generates. A benchmark that reads them calls
// bench::EnterContent first thing in main; it then runs from any working
// folder. The content folder is, in this order: the one given as
// "--content DIR", the build folder holding the program (<build>/bench/),
// the build folder it was built in. It becomes the working folder, so the
// game's relative names ("Data/Scenes/Greenvale.txt") work as in the game.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

// `probe` is a file or folder the content must hold. "--content DIR" is
// taken out of argv. On failure prints why and `usage` and returns false.
inline bool EnterContent(int& argc, char** argv, const char* usage, const char* probe = "Data") {
    namespace fs = std::filesystem;
    std::vector<fs::path> tried;
    std::string given;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--content") != 0) continue;
        if (i + 1 >= argc) {
            std::fprintf(stderr, "--content needs a folder\nusage: %s\n", usage);
            return false;
        }
        given = argv[i + 1];
        for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
        argc -= 2;
        break;
    }
    if (!given.empty()) {
        tried.push_back(given);
    } else {
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        if (!ec) tried.push_back(exe.parent_path().parent_path());
#ifdef VD_BUILD_DIR
        tried.push_back(VD_BUILD_DIR);
#endif
    }
    for (const fs::path& dir : tried) {
        std::error_code ec;
        if (fs::exists(dir / probe, ec)) {
            fs::current_path(dir, ec);
            if (!ec) return true;
        }
    }
    std::fprintf(stderr, "no game content (%s) found in:", probe);
    for (const fs::path& dir : tried) std::fprintf(stderr, " %s", dir.c_str());
    std::fprintf(stderr, "\nbuild the content target, or name its folder\nusage: %s\n", usage);
    return false;
}

}  // namespace bench
