// The game program itself on the generated content: it starts, loads every
// picture and sound of its own, and on a quit request ends cleanly with a
// complete log and its settings written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/frontend/app_fixture.h"

namespace {

using apptest::AppFolder;

bool Contains(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

}  // namespace

TEST(AppProgram, StartsOnTheContentAndEndsCleanlyOnAQuitRequest) {
    AppFolder folder(AppFolder::Empty);
    for (const char* sub : {"Data", "Meshes", "Texture", "Sound"}) {
        const apptest::fs::path src = apptest::fs::path(VD_BUILD_DIR) / sub;
        ASSERT_TRUE(apptest::fs::exists(src)) << src;
        apptest::fs::copy(src, sub, apptest::fs::copy_options::recursive);
    }
    AppFolder::WriteVideoIni();
    const std::string exe = std::string(VD_BUILD_DIR) + "/valdrift";
    ASSERT_TRUE(apptest::fs::exists(exe));

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGTERM, SIG_DFL);
        ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(120);
    int status = 0;
    bool exited = false;
    // Start-up is over once the content is loaded; frames run from then on.
    while (steady_clock::now() < deadline && !Contains(apptest::ReadText("Log.txt"), "Geometry was Loaded.")) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
    ASSERT_FALSE(exited) << "the game ended during start-up:\n" << apptest::ReadText("Log.txt");
    std::this_thread::sleep_for(milliseconds(300));
    ::kill(pid, SIGTERM);
    while (steady_clock::now() < deadline && !exited) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            exited = true;
        else
            std::this_thread::sleep_for(milliseconds(20));
    }
    if (!exited) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the game did not end after the quit request";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string log = apptest::ReadText("Log.txt");
    EXPECT_EQ(log.rfind("Log started\n\n", 0), 0u) << log;
    const std::string tail = "\n\nLog finished\n";
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
    // Every picture the application loads after the geometry line is there.
    const std::string afterGeometry = log.substr(log.find("Geometry was Loaded."));
    EXPECT_FALSE(Contains(afterGeometry, " not loaded.")) << log;
    EXPECT_FALSE(Contains(log, "could not be saved")) << log;
    // The settings: three lines, the volumes at their defaults.
    const auto lines = apptest::Lines(apptest::ReadText("game.ini"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "100");
    EXPECT_EQ(lines[1], "100");
    EXPECT_TRUE(apptest::fs::exists("video.ini"));
}
