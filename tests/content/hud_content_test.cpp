// The race HUD's textures, and the HUD and Font nodes of every race scene:
// each names the elements and labels the race fills, and textures that exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/TgaReader.h"
#include "platform/win32/FileOpen.h"

namespace fs = std::filesystem;

namespace {

// Checks the race HUD on disk in two parts: a fixed set of textures must load as 32-bit TGA, and
// the race scenes must name what the HUD needs. For the scenes, NodeBody cuts one node's lines out
// of the file and Quoted turns them into a set of names, which the test looks up and, for
// textures, follows to the files. Paths start at the build directory.
std::string Root() { return VD_BUILD_DIR; }

// The lines of a scene file between a node's "Begin" and its "End".
std::vector<std::string> NodeBody(const std::string& path, const std::string& type) {
    std::ifstream in(path);
    std::vector<std::string> lines, body;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // A header is three lines: the type, a line that is not compared, then "Begin". Only the first
    // node of the type is used. Adding 2 to i, not subtracting it from size(), keeps a file of
    // under three lines from wrapping the unsigned bound.
    for (size_t i = 0; i + 2 < lines.size(); ++i) {
        if (lines[i] != type || lines[i + 2] != "Begin") continue;
        for (size_t k = i + 3; k < lines.size() && lines[k] != "End"; ++k) body.push_back(lines[k]);
        break;
    }
    return body;
}

std::set<std::string> Quoted(const std::vector<std::string>& body) {
    std::set<std::string> out;
    for (const std::string& l : body)
        if (l.size() >= 2 && l.front() == '"' && l.back() == '"') out.insert(l.substr(1, l.size() - 2));
    return out;
}

}  // namespace

TEST(ContentHud, TexturesReadAsTga) {
    for (const char* name : {"SpeedDial.tga", "SpeedNeedle.tga", "BonusMeter.tga", "Ring.tga", "Dot_Player.tga",
                             "Dot_Cpu.tga", "Panel.tga", "Bonuses.tga"}) {
        std::string path = Win32_ResolvePath((Root() + "/Texture//HUD//" + name).c_str());
        TgaImage* img = LoadTga(path.c_str());
        ASSERT_NE(img, nullptr) << name;
        EXPECT_EQ(img->status, TGA_OK) << name;
        EXPECT_EQ(img->bitsPerPixel, 32) << name;
        FreeTga(img);
    }
}

TEST(ContentHud, EveryRaceSceneHasTheElementsAndLabelsTheRaceFills) {
    int scenes = 0;
    for (const auto& e : fs::directory_iterator(Root() + "/Data/Scenes")) {
        std::string path = e.path().string();
        // An empty body, whether the node is absent or holds nothing, marks a scene to skip.
        if (NodeBody(path, "GameLogic").empty()) continue;  // not a race scene
        std::vector<std::string> hud = NodeBody(path, "HUD");
        std::vector<std::string> font = NodeBody(path, "Font");
        ASSERT_FALSE(hud.empty()) << path;
        ++scenes;
        std::set<std::string> quoted = Quoted(hud);
        for (const char* name : {"SpeedArrow", "Speed", "Map", "Pl_dot", "Cpu_dot1", "Cpu_dot2", "Cpu_dot3",
                                 "Bonusmeter", "Bn_Accel", "Bn_TimeSlow", "Bn_Ghost", "Bn_SlowMotion", "Circle"})
            EXPECT_TRUE(quoted.count(name)) << path << ": " << name;
        for (const std::string& q : quoted) {
            // The length test must come first: size() - 4 would wrap for a name such as "Map".
            if (q.size() < 4 || q.compare(q.size() - 4, 4, ".tga") != 0) continue;
            EXPECT_TRUE(fs::is_regular_file(Win32_ResolvePath((Root() + "/Texture//HUD//" + q).c_str())))
                << path << ": " << q;
        }
        std::set<std::string> labels = Quoted(font);
        for (const char* name : {"Position", "Laps", "Time", "Label1", "Label2"})
            EXPECT_TRUE(labels.count(name)) << path << ": " << name;
        // The minimap is the track's own (a track's two directions share it).
        std::string stem = e.path().stem().string();
        // For "Canyon_Back", 11 characters, rfind gives 6, which equals 11 - 5, so the track is
        // "Canyon" and the scene must quote "Map_Canyon.tga".
        std::string track = stem.substr(0, stem.rfind("_Back") == stem.size() - 5 ? stem.size() - 5 : stem.size());
        EXPECT_TRUE(quoted.count("Map_" + track + ".tga")) << path;
    }
    // Skipped files check nothing, so without this a folder with no race scene would pass.
    EXPECT_GT(scenes, 0);
}
