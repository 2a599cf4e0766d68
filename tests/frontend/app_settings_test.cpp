// "game.ini": the defaults chosen from the free texture memory, the three
// values read with the volumes kept in 0..100, and the round trip through
// the framework's save, which replaces the file or logs and keeps it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/Log.h"
#include "engine/Video.h"
#include "frontend/App.h"
#include "tests/engine/fake_device.h"
#include "tests/frontend/app_fixture.h"

namespace {

using apptest::AppFolder;

class MemoryDevice : public fake::Device {
public:
    UINT bytes = 0;
    UINT GetAvailableTextureMem() override { return bytes; }
};

// The fake device as the game's device while it lives.
struct PublishedDevice {
    MemoryDevice device;
    IDirect3DDevice8* saved;
    explicit PublishedDevice(UINT bytes) : saved(g_Video.device) {
        device.bytes = bytes;
        g_Video.device = &device;
    }
    ~PublishedDevice() { g_Video.device = saved; }
};

constexpr UINT MB = 1024u * 1024u;

}  // namespace

TEST(AppSettings, DefaultDetailFollowsTheFreeTextureMemory) {
    const struct {
        UINT bytes;
        int detail;
    } cases[] = {
        {0, 0},           {8 * MB - MB / 10, 0}, {8 * MB, 1},   {16 * MB - 1, 1}, {16 * MB, 2},      {32 * MB, 3},
        {64 * MB - 1, 3}, {64 * MB, 5},          {100 * MB, 5}, {128 * MB, 6},    {256 * MB - 1, 6}, {256 * MB, 7},
        {4095u * MB, 7},
    };
    for (const auto& c : cases) {
        PublishedDevice d(c.bytes);
        g_SoundVolume = g_MusicVolume = g_SavedBrightness = 1;
        g_App.SetDefaultSettings();
        EXPECT_EQ(g_GraphicDetail, c.detail) << c.bytes << " bytes";
        EXPECT_EQ(g_SoundVolume, 100);
        EXPECT_EQ(g_MusicVolume, 100);
        EXPECT_EQ(g_SavedBrightness, 100);
    }
}

TEST(AppSettings, ReadsThreeValuesWithTheVolumesKeptInRange) {
    const struct {
        const char* text;
        int sound, music, detail;
    } cases[] = {
        {"80\n40\n3\n", 80, 40, 3}, {"150\n-20\n9\n", 100, 0, 9},  // volumes clamped, the detail as read
        {"0\n100\n0\n", 0, 100, 0}, {"55\r\n66\r\n2\r\n", 55, 66, 2},
        {"40\n", 40, 100, 5},                                           // missing values keep their defaults
        {"", 100, 100, 5},          {"abc 1 2", 100, 100, 5},           // reading stops at the first non-number
        {"70 x 2", 70, 100, 5},     {"99999999999 20 3", 100, 100, 5},  // out of int range: not a number
    };
    for (const auto& c : cases) {
        g_SoundVolume = g_MusicVolume = 100;
        g_GraphicDetail = 5;
        std::istringstream in(c.text);
        g_App.LoadSettings(in);
        EXPECT_EQ(g_SoundVolume, c.sound) << c.text;
        EXPECT_EQ(g_MusicVolume, c.music) << c.text;
        EXPECT_EQ(g_GraphicDetail, c.detail) << c.text;
    }
}

TEST(AppSettings, GameIniRoundTripsThroughTheFramework) {
    AppFolder folder(AppFolder::Empty);
    PublishedDevice d(100 * MB);

    // No file: the defaults, written at once.
    g_App.SetDefaultSettings();
    g_App.LoadGameIni();
    EXPECT_EQ(apptest::ReadText("game.ini"), "100\n100\n5\n");

    // A file of the player's: read, and written back the same at exit.
    { std::ofstream("game.ini") << "80\n40\n3\n"; }
    g_App.SetDefaultSettings();
    g_App.LoadGameIni();
    EXPECT_EQ(g_SoundVolume, 80);
    EXPECT_EQ(g_MusicVolume, 40);
    EXPECT_EQ(g_GraphicDetail, 3);
    EXPECT_TRUE(g_App.SaveGameIni());
    EXPECT_EQ(apptest::ReadText("game.ini"), "80\n40\n3\n");

    // Out-of-range volumes come back in range.
    { std::ofstream("game.ini") << "300\n-1\n7\n"; }
    g_App.LoadGameIni();
    EXPECT_TRUE(g_App.SaveGameIni());
    EXPECT_EQ(apptest::ReadText("game.ini"), "100\n0\n7\n");
    // Nothing but the file is left in the folder.
    int entries = 0;
    for (const auto& e : apptest::fs::directory_iterator(".")) entries += e.path().filename() != "Log.txt";
    EXPECT_EQ(entries, 1);
}

TEST(AppSettings, AFailedSaveIsLoggedAndKeepsWhatWasThere) {
    AppFolder folder(AppFolder::Empty);
    // Something that cannot be replaced by a file stands at the name.
    apptest::fs::create_directories("game.ini/keep");
    g_Log.Open("Log.txt");
    EXPECT_FALSE(g_App.SaveGameIni());
    g_Log.Close();
    EXPECT_TRUE(apptest::fs::is_directory("game.ini/keep"));
    EXPECT_NE(apptest::ReadText("Log.txt").find("game.ini could not be saved"), std::string::npos);
    int entries = 0;
    for (const auto& e : apptest::fs::directory_iterator(".")) entries += e.path().filename() != "Log.txt";
    EXPECT_EQ(entries, 1) << "no temporary file is left";
}
