// The GUI's generated files: the description, the skin and the two pictures
// are where the game opens them, the pictures are 32-bit with the sizes the
// skin and the layout assume, and every picture the description names exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/TgaReader.h"
#include "platform/win32/FileOpen.h"

namespace fs = std::filesystem;

namespace {

std::string Root() { return VD_BUILD_DIR; }

bool GameCanOpen(const std::string& path) {
    return fs::is_regular_file(Win32_ResolvePath((Root() + "/" + path).c_str()));
}

}  // namespace

TEST(ContentGui, FilesLieWhereTheGameOpensThem) {
    for (const char* n : {"Data\\GUI\\GUI.txt", "Data/Skin.txt", "Texture/gui_skin.tga", "Texture/gui_logo.tga"})
        EXPECT_TRUE(GameCanOpen(n)) << n;
}

TEST(ContentGui, PicturesAre32BitWithTheirLayoutSizes) {
    struct Case {
        const char* file;
        int w, h;
    } cases[] = {{"Texture/gui_skin.tga", 512, 512}, {"Texture/gui_logo.tga", 1024, 256}};
    for (const Case& c : cases) {
        TgaImage* img = LoadTga((Root() + "/" + c.file).c_str());
        ASSERT_NE(img, nullptr) << c.file;
        ASSERT_EQ(img->status, TGA_OK) << c.file;
        EXPECT_EQ(img->bitsPerPixel, 32) << c.file;
        EXPECT_EQ(img->width, c.w) << c.file;
        EXPECT_EQ(img->height, c.h) << c.file;
        FreeTga(img);
    }
}

TEST(ContentGui, EveryPictureTheDescriptionNamesExists) {
    std::ifstream in(Root() + "/Data/GUI/GUI.txt", std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(text.empty());
    size_t named = 0;
    for (size_t at = text.find(".tga\""); at != std::string::npos; at = text.find(".tga\"", at + 1)) {
        size_t open = text.rfind('"', at);
        std::string file = text.substr(open + 1, at + 4 - open - 1);
        EXPECT_TRUE(GameCanOpen("Texture/" + file)) << file;
        ++named;
    }
    EXPECT_GE(named, 3u);
}
