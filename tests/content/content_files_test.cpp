// The generated content tree against the game's own readers: every file the
// game opens by name is there, every mesh reads through the .emd reader, the
// font and the loading screen have the layout their readers expect, the music
// lists name files that exist, and the generator writes the same bytes twice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/EmdFile.h"
#include "engine/Font.h"
#include "engine/TgaReader.h"
#include "platform/win32/FileOpen.h"
#include "tests/common/TestFolder.h"

namespace fs = std::filesystem;

namespace {

std::string Root() { return VD_BUILD_DIR; }

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Files under a folder of the tree with one of the extensions (lower case).
std::vector<std::string> FilesIn(const std::string& folder, const std::set<std::string>& exts) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(Root() + "/" + folder)) {
        if (!e.is_regular_file()) continue;
        std::string ext = e.path().extension().string();
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (exts.count(ext)) out.push_back(fs::relative(e.path(), Root()).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Resolved the way the game opens files ("\", "//" and letter case).
bool GameCanOpen(const std::string& path) {
    std::string resolved = Win32_ResolvePath((Root() + "/" + path).c_str());
    return fs::is_regular_file(resolved);
}

}  // namespace

TEST(ContentTree, HoldsEveryFileTheGameOpensByName) {
    // Spelled as the game's code spells them.
    const char* names[] = {
        "Data//GUI//FontWidth.ini", "Data\\GUI\\Font.tga",
        "Meshes/Sphere.emd", "Meshes/Sphere.EMD", "Meshes/Cube.emd", "Meshes/cylinder.EMD",
        "Texture/roller.tga", "Texture/Loading.tga", "Texture/Loading_bar.jpg", "Texture/Terra/Black.bmp",
        "Texture\\SimpleSh.jpg", "Texture/spheremap2.bmp", "Texture\\Env_cubemap.dds", "Texture/Bonuses.tga",
        "Sound//events//carcrash01.ogg", "Sound//events//carcrash02.ogg", "Sound//events//carcrash03.ogg",
        "Sound//events//carcrash04.ogg", "Sound//events//carcrash05.ogg", "Sound//events//carcrash06.ogg",
        "Sound//events//carcrash07.ogg", "Sound//events//take_bonus.wav", "Sound//events//beep01.ogg",
        "Sound//Events//MENU1.WAV", "Data//SoundTrack.txt", "Data//MenuSoundTrack.txt",
    };
    for (const char* n : names) EXPECT_TRUE(GameCanOpen(n)) << n;
    EXPECT_TRUE(fs::is_directory(Root() + "/Texture/TerraLayers"));
    EXPECT_TRUE(fs::is_directory(Root() + "/Data/Profiles"));
}

TEST(ContentMeshes, EveryMeshReadsThroughTheGameReaderWithItsTextures) {
    std::vector<std::string> meshes = FilesIn("Meshes", {".emd"});
    ASSERT_GE(meshes.size(), 20u);
    for (const std::string& m : meshes) {
        SCOPED_TRACE(m);
        std::vector<uint8_t> data = ReadAll(Root() + "/" + m);
        EmdModel model;
        ASSERT_EQ(EmdRead(data.data(), data.size(), model), 0);
        ASSERT_FALSE(model.parts.empty());
        ASSERT_FALSE(model.materials.empty());
        for (const EmdMaterial& mat : model.materials)
            EXPECT_TRUE(GameCanOpen(std::string("Texture\\") + mat.texture1.name)) << mat.texture1.name;
        for (const EmdMeshPart& part : model.parts) {
            EXPECT_GT(part.cornerCount, 0);
            for (const EmdFaceGroup& g : part.groups) {
                EXPECT_GT(g.faceCount, 0);
                EXPECT_GE(g.material, 0);
            }
        }
        EmdSource source = EmdToSource(model);
        for (const EmdSourcePart& part : source.parts)
            for (const EmdSourceVertex& v : part.vertices) {
                ASSERT_FALSE(v.normals.empty());
                for (const EmdSourceNormal& n : v.normals)
                    EXPECT_NEAR(std::sqrt(n.n[0] * n.n[0] + n.n[1] * n.n[1] + n.n[2] * n.n[2]), 1.0f, 1e-3f);
                ASSERT_EQ(v.channels.size(), 1u);  // one UV set
                EXPECT_FALSE(v.channels[0].empty());
            }
        // Writing back what was read gives the same file: the generator stores
        // exactly the reader's format.
        EXPECT_EQ(EmdWrite(source), data);
    }
}

namespace {

struct Extent {
    float size[3];
};

Extent MeshExtent(const std::string& path, EmdModel* out = nullptr) {
    std::vector<uint8_t> data = ReadAll(Root() + "/" + path);
    EmdModel model;
    EXPECT_EQ(EmdRead(data.data(), data.size(), model), 0) << path;
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const EmdMeshPart& p : model.parts)
        for (const EmdVertex& v : p.vertices)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v.position[k]);
                hi[k] = std::max(hi[k], v.position[k]);
            }
    if (out) *out = std::move(model);
    return {{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}};
}

}  // namespace

TEST(ContentMeshes, ShapesHaveTheSizesAndAxesTheGameAssumes) {
    // Primitives of the physics editor: one unit.
    for (const char* p : {"Meshes/Sphere.emd", "Meshes/Cube.emd", "Meshes/cylinder.EMD"}) {
        Extent e = MeshExtent(p);
        for (float s : e.size) EXPECT_NEAR(s, 1.0f, 1e-3f) << p;
    }
    // Cars: x forward, y up, z left, the size of the collision boxes.
    std::vector<std::string> bodies;
    for (const std::string& f : FilesIn("Meshes/Cars", {".emd"}))
        if (f.find("Wheel") == std::string::npos) bodies.push_back(f);
    ASSERT_GE(bodies.size(), 5u);
    for (const std::string& b : bodies) {
        SCOPED_TRACE(b);
        EmdModel model;
        Extent e = MeshExtent(b, &model);
        EXPECT_NEAR(e.size[0], 4.2f, 0.4f);
        EXPECT_NEAR(e.size[2], 1.9f, 0.15f);
        EXPECT_GT(e.size[1], 0.8f);
        EXPECT_LT(e.size[1], 1.8f);
        // Painted bodies are opaque: no group may land in the alpha pass.
        EXPECT_EQ(model.hasAlpha, 0);
    }
    // Wheels roll about z: round in x-y, narrow in z.
    for (const std::string& w : FilesIn("Meshes/Cars", {".emd"})) {
        if (w.find("Wheel") == std::string::npos) continue;
        Extent e = MeshExtent(w);
        EXPECT_NEAR(e.size[0], e.size[1], 1e-3f) << w;
        EXPECT_LT(e.size[2], e.size[0] * 0.7f) << w;
    }
    // Leaf cards are the one alpha material of the scenery.
    EmdModel birch;
    MeshExtent("Meshes/Tree_Birch.emd", &birch);
    EXPECT_EQ(birch.hasAlpha, 1);
}

TEST(ContentFont, TextureAndWidthsHaveTheLayoutTheFontReads) {
    TgaImage* img = LoadTga((Root() + "/Data/GUI/Font.tga").c_str());
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->status, TGA_OK);
    EXPECT_EQ(img->width, 512);
    EXPECT_EQ(img->height, 256);
    ASSERT_EQ(img->bitsPerPixel, 32);
    // Coverage in each glyph's cell: glyph g = byte g + 32, 16 cells a row, the
    // rows bottom-up in the file as the descriptor says.
    ASSERT_EQ(img->pixels != nullptr, true);
    auto coverage = [&](int glyph) {
        int cx = (glyph % 16) * 32, cy = (glyph / 16) * 32;
        long sum = 0;
        for (int y = cy; y < cy + 32; ++y)
            for (int x = cx; x < cx + 32; ++x) {
                int row = img->height - 1 - y;
                const uint8_t* p = &img->pixels[(size_t(row) * img->width + x) * 4];
                EXPECT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255) << "glyph " << glyph;  // white everywhere
                sum += p[3];
            }
        return sum;
    };
    EXPECT_EQ(coverage(0), 0);                        // blank
    EXPECT_GT(coverage('A' - 32), 32 * 32 * 255 / 10);
    EXPECT_GT(coverage('W' - 32), coverage('.' - 32));
    FreeTga(img);

    std::ifstream widths(Root() + "/Data/GUI/FontWidth.ini");
    std::vector<std::string> tokens{std::istream_iterator<std::string>(widths), {}};
    ASSERT_EQ(tokens.size(), 128u);
    for (size_t i = 0; i < tokens.size(); ++i) {
        int ch = -1, w = -1;
        ASSERT_EQ(std::sscanf(tokens[i].c_str(), "%i=%i", &ch, &w), 2) << tokens[i];
        EXPECT_EQ(ch, int(i) + 32);
        EXPECT_GE(w, 0);
        EXPECT_LE(w, 30);
    }
    CFont font;
    font.Init(128, 32, 32, 512, 256, 0.95f, "Font.tga", 0.8f, (Root() + "/Data//GUI//FontWidth.ini").c_str());
    EXPECT_GT(font.widths['W' - 32], font.widths['i' - 32]);
    EXPECT_GT(font.widths['m' - 32], font.widths['l' - 32]);
    EXPECT_GT(font.widths[0], 2);
    EXPECT_LE(font.widths['W' - 32], 32);
    // The loading screen's longest hint lines, drawn from x 0.23 at height
    // 0.045, stay on the screen.
    for (const char* hint : {"reset the car and have it placed back on the road",
                             "Avoid picking up the \"Slow down\" bonus because",
                             "Slow down before sharp turns using the brake or"})
        EXPECT_LT(0.23f + font.TextWidth(hint, 0.045f), 0.97f) << hint;
}

TEST(ContentLoadingScreen, BackgroundLeavesTheBarWindowOpen) {
    TgaImage* img = LoadTga((Root() + "/Texture/Loading.tga").c_str());
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->status, TGA_OK);
    ASSERT_EQ(img->bitsPerPixel, 32);
    auto alphaAt = [&](float fx, float fy) {
        int x = int(fx * img->width), y = int(fy * img->height);
        int row = img->height - 1 - y;
        return img->pixels[(size_t(row) * img->width + x) * 4 + 3];
    };
    // The bar lies at x 0.1875 .. 0.8125, y 0.63 .. 0.6633 of the screen.
    for (float x : {0.2f, 0.5f, 0.8f}) EXPECT_EQ(alphaAt(x, 0.646f), 0) << x;
    for (auto [x, y] : {std::pair{0.5f, 0.6f}, {0.5f, 0.7f}, {0.1f, 0.646f}, {0.9f, 0.646f}, {0.3f, 0.1f}})
        EXPECT_EQ(alphaAt(x, y), 255) << x << "," << y;
    FreeTga(img);

    TgaImage* bonus = LoadTga((Root() + "/Texture/Bonuses.tga").c_str());
    ASSERT_EQ(bonus->status, TGA_OK);
    EXPECT_EQ(bonus->width, 4 * bonus->height);  // four square icons side by side
    FreeTga(bonus);
}

TEST(ContentMusic, ListsNameMusicFilesThatExist) {
    for (const char* list : {"Data/SoundTrack.txt", "Data/MenuSoundTrack.txt"}) {
        SCOPED_TRACE(list);
        std::ifstream f(Root() + "/" + list);
        std::vector<std::string> tokens{std::istream_iterator<std::string>(f), {}};
        ASSERT_GE(tokens.size(), 2u);
        EXPECT_EQ(tokens.back(), "End");
        for (size_t i = 0; i + 1 < tokens.size(); ++i) {
            const std::string& t = tokens[i];
            ASSERT_EQ(t.rfind("Name=\"", 0), 0u) << t;
            ASSERT_EQ(t.back(), '"');
            std::string path = t.substr(6, t.size() - 7);
            EXPECT_LE(path.size(), 62u);
            EXPECT_TRUE(GameCanOpen(path)) << path;
        }
    }
    std::ifstream race(Root() + "/Data/SoundTrack.txt");
    std::vector<std::string> tokens{std::istream_iterator<std::string>(race), {}};
    EXPECT_GE(tokens.size(), 4u);  // three pieces and "End"
}

TEST(ContentGenerator, WritesTheSameBytesEveryRun) {
    std::string exe = Root() + "/tools/content/vd_content";
    ASSERT_TRUE(fs::exists(exe));
    testdir::ScratchFolder scratch;
    const fs::path out = scratch.Absolute();
    std::string cmd = "'" + exe + "' '" + out.string() + "' > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    size_t compared = 0;
    for (const auto& e : fs::recursive_directory_iterator(out)) {
        if (!e.is_regular_file()) continue;
        std::string rel = fs::relative(e.path(), out).string();
        EXPECT_EQ(ReadAll(e.path().string()), ReadAll(Root() + "/" + rel)) << rel;
        ++compared;
    }
    EXPECT_GT(compared, 60u);
}
