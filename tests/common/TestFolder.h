// Scratch folders for tests. The game opens short relative names from its own
// folder, and the engine bounds names and folders to fixed fields, so tests
// work the same way: in a folder of their own below the working folder (the
// build folder under ctest), handed to the engine by relative names. Each
// folder is named after the running test and the process id, so two runs of
// one test program side by side never share a folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

namespace testdir {

// "test-tmp/<tag>.<pid>", where the tag is the running test's name when none
// is given; characters that are not plain in a file name become '_' and the
// tag is cut short, so the relative name stays well inside the engine's
// bounds.
inline std::string UniqueName(std::string tag = {}) {
    if (tag.empty()) {
        const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
        tag = t ? t->name() : "scratch";
    }
    if (tag.size() > 40) tag.resize(40);
    for (char& c : tag)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') c = '_';
    return "test-tmp/" + tag + "." + std::to_string(::getpid());
}

// A fresh, empty folder below the working folder, removed again when it goes
// out of scope (kept when the test failed, to look at).
class ScratchFolder {
public:
    explicit ScratchFolder(std::string tag = {}) : dir_(UniqueName(std::move(tag))) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        std::filesystem::create_directories(dir_, ec);
        absolute_ = std::filesystem::absolute(dir_, ec);
    }
    ~ScratchFolder() {
        const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
        if (t && t->result() && t->result()->Failed()) return;
        std::error_code ec;
        std::filesystem::remove_all(absolute_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder relative to the working folder it was made in, ending in '/'.
    std::string Dir() const { return dir_ + "/"; }
    // A name inside it, relative to that working folder.
    std::string Path(const std::string& name) const { return Dir() + name; }
    // Where it lies, whatever the working folder is now.
    const std::filesystem::path& Absolute() const { return absolute_; }

private:
    std::string dir_;
    std::filesystem::path absolute_;
};

// Makes `dir` the working folder while it lives, and goes back after.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& dir) {
        std::error_code ec;
        before_ = std::filesystem::current_path(ec);
        std::filesystem::current_path(dir, ec);
        ok_ = !ec;
    }
    ~WorkingFolder() {
        std::error_code ec;
        std::filesystem::current_path(before_, ec);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    bool ok() const { return ok_; }
    // The working folder before this one.
    const std::filesystem::path& Before() const { return before_; }

private:
    std::filesystem::path before_;
    bool ok_ = false;
};

// A scratch folder that is the working folder while it lives, so the code
// under test opens its files by the same relative names the game uses.
class ScratchWorkingFolder {
public:
    explicit ScratchWorkingFolder(std::string tag = {}) : scratch_(std::move(tag)), cd_(scratch_.Absolute()) {}

    bool ok() const { return cd_.ok(); }
    const std::filesystem::path& Absolute() const { return scratch_.Absolute(); }
    // The working folder it was made from (the build folder under ctest).
    const std::filesystem::path& Before() const { return cd_.Before(); }

private:
    ScratchFolder scratch_;
    WorkingFolder cd_;
};

}  // namespace testdir
