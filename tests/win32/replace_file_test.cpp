// The one way files are saved: written beside, flushed and renamed over the
// old file; on any failure the old file stays as it was, no temporary file is
// left, and the caller is told.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/FileOpen.h"
#include "platform/win32/testing_win32.h"

namespace fs = std::filesystem;

namespace {

class ReplaceFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = "replace_file_" + std::to_string(::getpid());
        fs::remove_all(root);
        fs::create_directories(root / "Data");
    }
    void TearDown() override
    {
        Win32Test_FailNextReplaceFiles(0);
        fs::remove_all(root);
    }

    std::string P(const std::string& rel) const { return (root / rel).string(); }
    void Put(const std::string& rel, const std::string& text) { std::ofstream(root / rel, std::ios::binary) << text; }
    std::string Get(const std::string& rel) const
    {
        std::ifstream in(root / rel, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Every entry of the folder, so a leftover temporary file shows.
    std::vector<std::string> List(const std::string& rel) const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(root / rel))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path root;
};

bool WriteNew(FILE* f, void*)
{
    return std::fputs("new text", f) >= 0;
}

// Writes half and gives up, as a writer meeting an error would.
bool WriteHalfThenFail(FILE* f, void*)
{
    std::fputs("ne", f);
    return false;
}

using Names = std::vector<std::string>;

} // namespace

TEST_F(ReplaceFile, WritesANewFileAndReplacesAnOldOneInPlace)
{
    EXPECT_TRUE(Win32_ReplaceFile(P("Data/a.ini").c_str(), WriteNew, nullptr));
    EXPECT_EQ(Get("Data/a.ini"), "new text");

    Put("Data/b.ini", "old text, longer than the new one");
    EXPECT_TRUE(Win32_ReplaceFileBytes(P("Data/b.ini").c_str(), "short", 5));
    EXPECT_EQ(Get("Data/b.ini"), "short");
    EXPECT_TRUE(Win32_ReplaceFileBytes(P("Data/b.ini").c_str(), nullptr, 0));
    EXPECT_EQ(Get("Data/b.ini"), "");
    EXPECT_EQ(List("Data"), (Names{"a.ini", "b.ini"}));
}

TEST_F(ReplaceFile, NameIsResolvedAsForReading)
{
    // A "VIDEO.INI" written over the "video.ini" that reads find, not beside it.
    Put("Data/video.ini", "old");
    EXPECT_TRUE(Win32_ReplaceFileBytes(P("DATA\\VIDEO.INI").c_str(), "new", 3));
    EXPECT_EQ(Get("Data/video.ini"), "new");
    EXPECT_EQ(List(""), (Names{"Data"}));
    EXPECT_EQ(List("Data"), (Names{"video.ini"}));
}

TEST_F(ReplaceFile, EveryFailureKeepsTheOldFileAndLeavesNoTemporary)
{
    Put("Data/keep.ini", "old text");
    fs::create_directories(root / "Data" / "folder.ini" / "inside");
    Put("Data/plain", "a file, not a folder");

    // A writer that fails, a failing flush (a full disk, through the seam).
    EXPECT_FALSE(Win32_ReplaceFile(P("Data/keep.ini").c_str(), WriteHalfThenFail, nullptr));
    EXPECT_EQ(Get("Data/keep.ini"), "old text");
    Win32Test_FailNextReplaceFiles(1);
    EXPECT_FALSE(Win32_ReplaceFile(P("Data/keep.ini").c_str(), WriteNew, nullptr));
    EXPECT_EQ(Get("Data/keep.ini"), "old text");
    EXPECT_FALSE(Win32_ReplaceFileBytes(P("Data/keep.ini").c_str(), nullptr, 4));
    EXPECT_EQ(Get("Data/keep.ini"), "old text");

    // Real failures that hold for root too: the rename onto a folder, a
    // folder that is a file, a folder that is missing.
    EXPECT_FALSE(Win32_ReplaceFileBytes(P("Data/folder.ini").c_str(), "x", 1));
    EXPECT_TRUE(fs::is_directory(root / "Data" / "folder.ini" / "inside"));
    EXPECT_FALSE(Win32_ReplaceFileBytes(P("Data/plain/x.ini").c_str(), "x", 1));
    EXPECT_FALSE(Win32_ReplaceFileBytes(P("Missing/x.ini").c_str(), "x", 1));
    EXPECT_FALSE(Win32_ReplaceFileBytes("", "x", 1));
    EXPECT_FALSE(Win32_ReplaceFile(P("Data/keep.ini").c_str(), nullptr, nullptr));

    EXPECT_EQ(List("Data"), (Names{"folder.ini", "keep.ini", "plain"}));
    EXPECT_EQ(List(""), (Names{"Data"}));

    // The seam fails only the number of saves it was given.
    Win32Test_FailNextReplaceFiles(1);
    EXPECT_FALSE(Win32_ReplaceFileBytes(P("Data/keep.ini").c_str(), "one", 3));
    EXPECT_TRUE(Win32_ReplaceFileBytes(P("Data/keep.ini").c_str(), "two", 3));
    EXPECT_EQ(Get("Data/keep.ini"), "two");
}
