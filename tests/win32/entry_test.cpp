// The game program itself: it opens its window, keeps "Log.txt" and ends
// cleanly on SIGTERM and SIGINT (which SDL turns into a quit request).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/common/TestFolder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs the game in a folder of its own with a copy of the content, so that
// what it writes ("Log.txt", profiles, top ten) is not shared with other tests.
class EntryTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        dir = scratch.Absolute();
        for (const char* sub : {"Data", "Meshes", "Texture", "Sound"}) {
            const fs::path src = fs::path(VD_BUILD_DIR) / sub;
            if (fs::exists(src))
                fs::copy(src, dir / sub, fs::copy_options::recursive);
        }
    }
    testdir::ScratchFolder scratch;
    fs::path dir;
};

TEST_P(EntryTest, WritesTheLogAndEndsCleanlyOnASignal)
{
    const std::string exe = std::string(VD_BUILD_DIR) + "/valdrift";
    ASSERT_TRUE(fs::exists(exe)) << exe;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0)
            ::_exit(126);
        // A runner started in the background may have left these ignored,
        // which exec would keep; the game is meant to see them.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(120);
    const fs::path log = dir / "Log.txt";
    int status = 0;
    bool exited = false;
    while (steady_clock::now() < deadline && ReadAll(log).rfind("Log started\n\n", 0) != 0) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
    ASSERT_FALSE(exited) << "the game ended before it was asked to";
    // The log opens after the window, so the signal handlers are in place.
    std::this_thread::sleep_for(milliseconds(200));
    ::kill(pid, GetParam());
    while (steady_clock::now() < deadline && !exited) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            exited = true;
        else
            std::this_thread::sleep_for(milliseconds(20));
    }
    if (!exited) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the game did not end after the signal";
    }
    EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    const std::string text = ReadAll(log);
    EXPECT_EQ(text.rfind("Log started\n\n", 0), 0u) << text;
    const std::string tail = "\n\nLog finished\n";
    ASSERT_GE(text.size(), tail.size()) << text;
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

INSTANTIATE_TEST_SUITE_P(Signals, EntryTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

}  // namespace
