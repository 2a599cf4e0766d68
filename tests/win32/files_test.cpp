/*
 * Checks that paths with Windows separators and the wrong case find the right file on a
 * case-sensitive disk. PathTest builds a small tree in a scratch folder, and its tests compare the
 * results with the spelling used there, first for resolving alone, then for opening, deleting and
 * changing folder. The last test needs no tree: it expects the file dialog to report a cancel.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/FileOpen.h"
#include "platform/win32/win32.h"
#include "tests/common/TestFolder.h"

namespace fs = std::filesystem;

namespace {

class PathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = scratch.Absolute();
        fs::create_directories(root / "Data" / "Profiles");
        fs::create_directories(root / "Meshes");
        fs::create_directories(root / "Texture" / "Terra");
        Touch("Meshes/Sphere.emd");
        // Names mix upper and lower case, so turning a path into one fixed case would not find
        // them.
        Touch("Texture/Terra/grass.TGA");
        Touch("Data/Profiles/Slot1");
    }

    // The folder must exist already, since ofstream creates files but no folders.
    void Touch(const std::string& rel) { std::ofstream(root / rel) << "x"; }
    std::string R(const std::string& rel) const { return root.string() + "/" + rel; }

    testdir::ScratchFolder scratch;
    fs::path root;
};

TEST_F(PathTest, SeparatorsAndCaseResolveToTheFileOnDisk)
{
    struct Case { const char* given; const char* want; };
    const Case cases[] = {
        {"/Meshes/Sphere.emd", "Meshes/Sphere.emd"},
        {"\\Meshes\\Sphere.emd", "Meshes/Sphere.emd"},
        {"//Meshes//Sphere.emd", "Meshes/Sphere.emd"},
        {"/Data//Profiles//Slot1", "Data/Profiles/Slot1"},
        {"\\Data/Profiles\\\\Slot1", "Data/Profiles/Slot1"},
        {"/Meshes/Sphere.EMD", "Meshes/Sphere.emd"},
        {"/MESHES\\sphere.Emd", "Meshes/Sphere.emd"},
        {"\\texture\\TERRA\\Grass.tga", "Texture/Terra/grass.TGA"},
        {"/Meshes/", "Meshes"},
        // Missing: the folders found keep their spelling, the rest stays as given.
        {"/meshes/Nothing.emd", "Meshes/Nothing.emd"},
        {"/Nope\\Sphere.emd", "Nope/Sphere.emd"},
    };
    // The root goes in front unchanged and only the tail needs correcting:
    // "\texture\TERRA\Grass.tga" becomes "Texture/Terra/grass.TGA".
    for (const Case& c : cases)
        EXPECT_EQ(Win32_ResolvePath((root.string() + c.given).c_str()), R(c.want)) << c.given;
    EXPECT_EQ(Win32_ResolvePath(""), "");
    EXPECT_EQ(Win32_ResolvePath(nullptr), "");
}

TEST_F(PathTest, OpenReadsMatchesAndCreatesInTheMatchingFolder)
{
    FILE* f = Win32_fopen((root.string() + "\\MESHES\\SPHERE.EMD").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 'x');
    std::fclose(f);

    EXPECT_EQ(Win32_fopen((root.string() + "/Meshes/Missing.emd").c_str(), "rb"), nullptr);
    EXPECT_EQ(Win32_fopen("", "rb"), nullptr);

    // Slot2 doesn't exist yet, so only its folders can be matched; the new file takes its name as
    // given.
    f = Win32_fopen((root.string() + "\\data\\PROFILES\\Slot2").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(fs::exists(root / "Data" / "Profiles" / "Slot2"));
}

TEST_F(PathTest, CurrentDirectoryRelativePathsAndDeletion)
{
    char before[512];
    const DWORD n = GetCurrentDirectoryA(sizeof before, before);
    ASSERT_GT(n, 0u);
    // A cut-off path could not be used to go back at the end.
    ASSERT_LT(n, sizeof before);
    char tiny[2];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof tiny, tiny), n + 1);  // size needed, with the terminator

    ASSERT_TRUE(SetCurrentDirectoryA((root.string() + "\\DATA").c_str()));
    char now[512];
    GetCurrentDirectoryA(sizeof now, now);
    // The system reports the current folder with links resolved, so the expected path is made
    // canonical too.
    EXPECT_EQ(fs::path(now), fs::canonical(root / "Data"));

    // A relative path is matched from the current folder and stays relative.
    EXPECT_EQ(Win32_ResolvePath("profiles\\SLOT1"), "Profiles/Slot1");
    EXPECT_TRUE(DeleteFileA("Profiles\\slot1"));
    EXPECT_FALSE(fs::exists(root / "Data" / "Profiles" / "Slot1"));
    EXPECT_FALSE(DeleteFileA("Profiles\\slot1"));
    EXPECT_FALSE(SetCurrentDirectoryA("NoSuchFolder"));

    // The current folder belongs to the whole process, so later tests depend on this step.
    ASSERT_TRUE(SetCurrentDirectoryA(before));
}

TEST(FileDialog, ReportsCancelled)
{
    char file[512] = "*.*";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = OFN_FILEMUSTEXIST;
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_STREQ(file, "*.*");
}

}  // namespace
