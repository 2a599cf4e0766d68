// The layer boundary of the source tree: third-party headers (SDL, GL, AL,
// Bullet, vorbis) only inside platform/, and includes that point down the
// stack platform <- engine <- scene <- terrain <- race <- frontend, where
// frontend/gui sees the engine (and the platform below it) only. Tests, benchmarks, fuzz targets and
// tools may look anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Rank of a layer by the first folders of a path relative to the source
// root; -1 for what is not part of the stack.
int Rank(const std::string& rel) {
    static const char* const kStack[] = {"platform/", "engine/", "scene/", "terrain/", "race/", "frontend/"};
    for (int i = 0; i < 6; ++i)
        if (StartsWith(rel, kStack[i])) return i;
    return -1;
}

bool IsGui(const std::string& rel) { return StartsWith(rel, "frontend/gui/"); }

bool IsThirdParty(const std::string& header) {
    static const char* const kFolders[] = {"SDL2/",       "GL/",     "EGL/",    "GLES2/",           "GLES3/",
                                           "KHR/",        "AL/",     "bullet/", "BulletCollision/", "BulletDynamics/",
                                           "LinearMath/", "vorbis/", "ogg/"};
    for (const char* f : kFolders)
        if (StartsWith(header, f)) return true;
    // SDL's own headers by their folder-less names, and Bullet's top headers.
    return header == "SDL.h" || StartsWith(header, "SDL_") || StartsWith(header, "btBullet");
}

// The name of an #include line and whether it was quoted; false for any other line.
bool ParseInclude(const std::string& line, std::string& name, bool& quoted) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return false;
    quoted = line[i] == '"';
    const size_t end = line.find(quoted ? '"' : '>', i + 1);
    if (end == std::string::npos) return false;
    name = line.substr(i + 1, end - i - 1);
    return true;
}

// What is wrong with `line` in the file `from` (a path relative to the
// source root); "" when nothing is. A quoted name is looked up beside the
// file first, then (unless it climbs with "..") from the root; `exists`
// answers for a path relative to the root.
template <class Exists>
std::string Violation(const std::string& from, const std::string& line, Exists exists) {
    std::string header;
    bool quoted = false;
    if (!ParseInclude(line, header, quoted)) return "";
    const int fromRank = Rank(from);
    if (fromRank < 0) return "";
    if (fromRank > 0 && IsThirdParty(header)) return "third-party header <" + header + "> outside platform/";
    if (!quoted) return "";
    std::string target = (fs::path(from).parent_path() / header).lexically_normal().generic_string();
    if (!exists(target) && header.find("..") == std::string::npos)
        target = fs::path(header).lexically_normal().generic_string();
    const int toRank = Rank(target);
    if (toRank < 0) return "";
    if (IsGui(from) && !IsGui(target) && toRank > 1)
        return "frontend/gui includes \"" + header + "\" (it sees the engine and what is below only)";
    if (toRank > fromRank) return "\"" + header + "\" lies above this layer";
    return "";
}

TEST(LayerBoundary, RuleCatchesEachKindOfBreach) {
    const auto exists = [](const std::string& rel) {
        return rel == "scene/TScene.h" || rel == "engine/Input.h" || rel == "frontend/gui/Widget.h";
    };
    struct Case {
        const char* from;
        const char* line;
        bool bad;
    } cases[] = {
        {"scene/TScene.cpp", "#include <SDL.h>", true},
        {"engine/Input.cpp", "#include <SDL2/SDL_events.h>", true},
        {"engine/Video.cpp", "# include <GL/gl.h>", true},
        {"race/Car.cpp", "#include <btBulletDynamicsCommon.h>", true},
        {"race/Car.h", "#include <BulletCollision/CollisionShapes/btBoxShape.h>", true},
        {"engine/Sound.cpp", "#include <AL/al.h>", true},
        {"engine/Sound.cpp", "#include <vorbis/vorbisfile.h>", true},
        {"frontend/App.cpp", "#include <SDL_keyboard.h>", true},
        {"engine/Core.cpp", "#include \"scene/TScene.h\"", true},
        {"scene/TScene.cpp", "#include \"race/Car.h\"", true},
        {"terrain/Terra.cpp", "#include \"../race/Car.h\"", true},
        {"frontend/gui/Button.cpp", "#include \"scene/TScene.h\"", true},
        {"frontend/gui/Button.cpp", "#include \"terrain/TNode_Terra.h\"", true},
        {"frontend/gui/Button.cpp", "#include \"frontend/App.h\"", true},
        // What is allowed.
        {"platform/win32/Window.cpp", "#include <SDL.h>", false},
        {"platform/tokamak/Internal.h", "#include <btBulletDynamicsCommon.h>", false},
        {"engine/Core.cpp", "#include <cstdio>", false},
        {"engine/Core.cpp", "#include \"platform/d3d8/d3d8.h\"", false},
        {"race/Car.cpp", "#include \"terrain/TNode_Terra.h\"", false},
        {"frontend/App.cpp", "#include \"race/Car.h\"", false},
        {"frontend/App.cpp", "#include \"frontend/gui/Widget.h\"", false},
        {"frontend/gui/Button.cpp", "#include \"engine/Input.h\"", false},
        {"frontend/gui/Button.cpp", "#include \"platform/dinput8/dinput8.h\"", false},
        {"frontend/gui/Button.cpp", "#include \"Widget.h\"", false},
        {"scene/TScene.cpp", "#include \"TScene.h\"", false},
        {"scene/TScene.cpp", "// #include <SDL.h> was here", false},
        {"tests/scene/x_test.cpp", "#include <SDL.h>", false},
        {"bench/terrain.cpp", "#include \"race/Car.h\"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!Violation(c.from, c.line, exists).empty(), c.bad) << c.from << ": " << c.line;
}

TEST(LayerBoundary, GameCodeKeepsToItsLayers) {
    const fs::path root = VD_SOURCE_DIR;
    const auto exists = [&](const std::string& rel) { return fs::exists(root / rel); };
    std::vector<std::string> breaches;
    size_t files = 0;
    for (const char* top : {"platform", "engine", "scene", "terrain", "race", "frontend"}) {
        if (!fs::exists(root / top)) continue;
        for (const auto& e : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".h" && ext != ".hpp" && ext != ".cpp" && ext != ".c")) continue;
            ++files;
            const std::string rel = fs::relative(e.path(), root).generic_string();
            std::ifstream in(e.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n) {
                const std::string why = Violation(rel, line, exists);
                if (!why.empty()) breaches.push_back(rel + ":" + std::to_string(n) + ": " + why);
            }
        }
    }
    EXPECT_GT(files, 0u) << "no sources under " << root;
    std::string all;
    for (const std::string& b : breaches) all += "\n  " + b;
    EXPECT_TRUE(breaches.empty()) << all;
}

}  // namespace
