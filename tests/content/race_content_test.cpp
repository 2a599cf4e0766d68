// The race's generated content: the lists, car files, race scenes and map
// pictures the game opens by name are there, and every race scene holds a
// race the race controller can run: a waypoint loop on its road ending at the
// start arch, reversed in the backward scene, dust on grid points, a fade.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/TgaReader.h"
#include "platform/win32/FileOpen.h"

namespace fs = std::filesystem;

namespace {

// Follows the track list from names to files to scene contents. Quoted pulls file names out of the
// list text that ReadText returns; the first test opens those files and measures the map pictures,
// the second parses each forward and backward scene with ReadRaceScene and compares the two.
// Forward and backward scenes are paired by their position in the list, so both tests require
// lists of equal length before indexing them.
std::string Root() { return VD_BUILD_DIR; }

bool GameCanOpen(const std::string& path) {
    return fs::is_regular_file(Win32_ResolvePath((Root() + "/" + path).c_str()));
}

std::string ReadText(const std::string& path) {
    // A file that cannot be opened yields an empty string, not an error, so callers notice it only
    // through what they fail to find in the text.
    std::ifstream f(Win32_ResolvePath((Root() + "/" + path).c_str()), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Values of key="value" tokens of a list file, in file order.
std::vector<std::string> Quoted(const std::string& text, const std::string& key) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string t;
    // Tokens end at white space, so a value must contain none. The key has to start the token. For
    // key Name, the 12-character token Name="a.txt" gives 5 characters from position 6, which is
    // a.txt without its quotes.
    while (in >> t)
        if (t.rfind(key + "=\"", 0) == 0 && t.size() > key.size() + 2) out.push_back(t.substr(key.size() + 2, t.size() - key.size() - 3));
    return out;
}

// The members are not in file order: a scene stores useTerrain before limit.
struct Waypoint {
    float x, y, z, limit;
    int useTerrain;
};

// Defaults stand for nodes that were not found, so the has flags must be checked before the start
// position or grid size is relied on.
struct RaceScene {
    std::vector<Waypoint> waypoints;
    std::vector<std::pair<int, int>> dust;
    int gridSize = 0;
    float startX = 0, startZ = 0;
    bool hasStart = false, hasFade = false, hasTerrain = false;
};

// The parts of a scene file this test looks at, found by their node headers.
RaceScene ReadRaceScene(const std::string& text) {
    RaceScene s;
    std::istringstream in(text);
    std::string t, prev, prev2;
    while (in >> t) {
        // Here t is the token after the type. One more token is skipped before the texture count,
        // and the count then tells how many names to step over to reach the grid size.
        if (prev == "Terra" && t != "Begin") {
            std::string b;
            int textures = 0;
            in >> b >> textures;
            for (int k = 0; k < textures; ++k) in >> b;
            float sx, sz;
            in >> sx >> sz >> s.gridSize;
            s.hasTerrain = true;
        }
        if (prev2 == "EMD" && prev == "st_line" && t == "Begin") {
            // Nine numbers precede the position and must be read to get past them. The height is
            // read but dropped, since the arch is compared in x and z only.
            float m[9];
            for (float& v : m) in >> v;
            float y;
            in >> s.startX >> y >> s.startZ;
            s.hasStart = true;
        }
        if (prev2 == "GameLogic" && t == "Begin") {
            // Both counts start at 0, so a node that ends early adds no entries for a count it
            // lacks.
            int n = 0, m = 0;
            in >> n;
            for (int i = 0; i < n; ++i) {
                Waypoint w;
                in >> w.x >> w.y >> w.z >> w.useTerrain >> w.limit;
                s.waypoints.push_back(w);
            }
            in >> m;
            for (int i = 0; i < m; ++i) {
                int x, z;
                in >> x >> z;
                s.dust.push_back({x, z});
            }
        }
        if (prev2 == "Fade" && t == "Begin") s.hasFade = true;
        // prev2 must take the old prev before prev is overwritten, or the three-token header
        // window collapses.
        prev2 = prev;
        prev = t;
    }
    return s;
}

}  // namespace

TEST(RaceContent, HoldsEveryListCarFileSceneAndMapTheGameOpens) {
    const char* lists[] = {"Data/TrackList.txt", "Data/TourList.txt", "Data/CarList.txt", "Data/AI Names.txt",
                           "Data//MenuSoundTrack.txt"};
    for (const char* n : lists) EXPECT_TRUE(GameCanOpen(n)) << n;
    for (const char* t : {"DryGrass.jpg", "Canyon.jpg", "Sea.jpg"}) EXPECT_TRUE(GameCanOpen(std::string("Texture/Terra/") + t)) << t;

    std::vector<std::string> cars = Quoted(ReadText("Data/CarList.txt"), "Name");
    ASSERT_GE(cars.size(), 5u);
    for (const std::string& c : cars) EXPECT_TRUE(GameCanOpen("Data\\Cars\\" + c)) << c;

    std::string tracks = ReadText("Data/TrackList.txt");
    std::vector<std::string> fwd = Quoted(tracks, "Track_Fwd"), bck = Quoted(tracks, "Track_Bck");
    std::vector<std::string> maps = Quoted(tracks, "MapTexture");
    ASSERT_GE(fwd.size(), 4u);
    ASSERT_EQ(bck.size(), fwd.size());
    ASSERT_EQ(maps.size(), fwd.size());
    for (size_t i = 0; i < fwd.size(); ++i) {
        EXPECT_TRUE(GameCanOpen("Data/Scenes/" + fwd[i])) << fwd[i];
        EXPECT_TRUE(GameCanOpen("Data/Scenes/" + bck[i])) << bck[i];
        // Map names in the list are already relative to the build directory, unlike the scene
        // names, which need a folder in front.
        ASSERT_TRUE(GameCanOpen(maps[i])) << maps[i];
        TgaImage* img = LoadTga(Win32_ResolvePath((Root() + "/" + maps[i]).c_str()).c_str());
        ASSERT_NE(img, nullptr) << maps[i];
        EXPECT_EQ(img->status, 0);
        EXPECT_EQ(img->width, 207);
        EXPECT_EQ(img->height, 184);
        FreeTga(img);
    }
}

TEST(RaceContent, EveryRaceSceneHoldsARaceOnItsRoad) {
    std::string tracks = ReadText("Data/TrackList.txt");
    std::vector<std::string> fwd = Quoted(tracks, "Track_Fwd"), bck = Quoted(tracks, "Track_Bck");
    ASSERT_EQ(fwd.size(), bck.size());
    for (size_t i = 0; i < fwd.size(); ++i) {
        SCOPED_TRACE(fwd[i]);
        RaceScene f = ReadRaceScene(ReadText("Data/Scenes/" + fwd[i]));
        RaceScene b = ReadRaceScene(ReadText("Data/Scenes/" + bck[i]));
        ASSERT_TRUE(f.hasTerrain && f.hasStart);
        EXPECT_TRUE(f.hasFade);
        EXPECT_TRUE(b.hasFade);
        // The lower bound also keeps n - 1 and n - 2 - k below from wrapping.
        ASSERT_GE(f.waypoints.size(), 10u);
        ASSERT_LE(f.waypoints.size(), 20u);
        ASSERT_EQ(b.waypoints.size(), f.waypoints.size());
        size_t n = f.waypoints.size();
        // Both directions finish at the start arch.
        EXPECT_LT(std::hypot(f.waypoints[n - 1].x - f.startX, f.waypoints[n - 1].z - f.startZ), 1.0f);
        EXPECT_LT(std::hypot(b.waypoints[n - 1].x - f.startX, b.waypoints[n - 1].z - f.startZ), 1.0f);
        // Backward is the same loop the other way round.
        for (size_t k = 0; k + 1 < n; ++k) {
            // The shared last point is left out of the reversal. With n = 10, backward 0 matches
            // forward 8 and backward 8 matches forward 0, while index 9 is the arch in both.
            EXPECT_NEAR(b.waypoints[k].x, f.waypoints[n - 2 - k].x, 0.01f) << k;
            EXPECT_NEAR(b.waypoints[k].z, f.waypoints[n - 2 - k].z, 0.01f) << k;
        }
        int limited = 0;
        for (size_t k = 0; k < n; ++k) {
            const Waypoint& w = f.waypoints[k];
            // The modulo closes the loop, so the gap from the last waypoint to the first is
            // measured too.
            const Waypoint& next = f.waypoints[(k + 1) % n];
            // Far enough apart for the cars' early turn to the next one.
            EXPECT_GT(std::hypot(next.x - w.x, next.z - w.z), 30.0f) << k;
            // Exactly -1 marks a waypoint without a limit, which the count below leaves out; a
            // value such as 0 or 0.5 fails.
            EXPECT_TRUE(w.limit == -1.0f || w.limit >= 1.0f) << k;
            limited += w.limit > 0;
        }
        EXPECT_GT(limited, 0);  // every loop has bends worth braking for
        EXPECT_FALSE(f.dust.empty());
        for (const auto& d : f.dust) {
            // Dust points are grid indices, so gridSize itself is already out of range.
            EXPECT_GE(d.first, 0);
            EXPECT_LT(d.first, f.gridSize);
            EXPECT_GE(d.second, 0);
            EXPECT_LT(d.second, f.gridSize);
        }
        // Vector equality also demands the same order of points, although the waypoints are
        // reversed.
        EXPECT_EQ(b.dust, f.dust);
    }
}
