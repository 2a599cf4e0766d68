// Saving "game.ini" and "video.ini": through the one replace-file function,
// under the name reads resolve, while the log is open, and a failed save is
// logged with the old file kept.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Core.h"
#include "engine/Log.h"
#include "engine/Video.h"
#include "platform/win32/testing_win32.h"
#include "platform/win32/win32.h"

namespace fs = std::filesystem;

namespace {

class SettingsApp : public ICore {
public:
    void SaveSettings(std::ostream& out) override { out << "new settings\n"; }
};

// A folder of its own below the working directory, entered for the test.
class SettingsSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        before = fs::current_path();
        dir = before / ("settings_save_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        Win32Test_ResetQueue();
        savedLog = g_Video.log;
        g_Video.log = &g_Log;
    }
    void TearDown() override
    {
        Win32Test_FailNextReplaceFiles(0);
        g_Log.Close();
        g_Video.log = savedLog;
        g_Core = nullptr;
        Win32Test_ResetQueue();
        fs::current_path(before);
        fs::remove_all(dir);
    }
    static std::string Read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path before, dir;
    CLog* savedLog = nullptr;
};

} // namespace

TEST_F(SettingsSave, FailedSavesAtShutdownAreLoggedAndKeepTheOldFiles)
{
    Put("game.ini", "old game\n");
    Put("video.ini", "old video\n");
    SettingsApp app;
    g_Log.Open("Log.txt");
    Win32Test_FailNextReplaceFiles(2);  // as a full disk would fail both
    app.WindowProc(nullptr, WM_DESTROY, 0, 0);
    EXPECT_EQ(Read("game.ini"), "old game\n");
    EXPECT_EQ(Read("video.ini"), "old video\n");
    EXPECT_EQ(Read("Log.txt"), "Log started\n\n"
                               "game.ini could not be saved; the old settings are kept\n"
                               "video.ini could not be saved; the old settings are kept\n"
                               "\nLog finished\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Log.txt", "game.ini", "video.ini"}));
    MSG msg = {};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST_F(SettingsSave, SavesGoToTheFileReadsFindAndRealFailuresAreTold)
{
    // A "VIDEO.INI" and a "Game.Ini" are read, so they are the ones written.
    Put("VIDEO.INI", "old video\n");
    Put("Game.Ini", "old game\n");
    SettingsApp app;
    g_Log.Open("Log.txt");
    EXPECT_TRUE(g_Video.WriteIni());
    EXPECT_TRUE(app.SaveGameIni());
    EXPECT_NE(Read("VIDEO.INI").find("Brightness="), std::string::npos);
    EXPECT_EQ(Read("Game.Ini"), "new settings\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Game.Ini", "Log.txt", "VIDEO.INI"}));

    // A folder in the file's place fails the rename, for root too.
    fs::remove("Game.Ini");
    fs::create_directories("game.ini/inside");
    EXPECT_FALSE(app.SaveGameIni());
    EXPECT_FALSE(g_Video.WriteIni("Missing/video.ini"));
    g_Log.Close();
    EXPECT_NE(Read("Log.txt").find("game.ini could not be saved"), std::string::npos);
    EXPECT_NE(Read("Log.txt").find("Missing/video.ini could not be saved"), std::string::npos);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Log.txt", "VIDEO.INI", "game.ini"}));
}
