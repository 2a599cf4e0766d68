// GetOpenFileNameA: the chooser's arguments, the runs without a chooser, and
// a stand-in chooser program that answers like zenity.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/FileDialog.h"
#include "platform/win32/win32.h"
#include "tests/common/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Sets or clears environment variables and puts them back afterwards.
class EnvGuard {
public:
    // Only the first Set of a name saves the old value, so setting it twice still brings back the
    // value from before the guard. A null value clears the variable.
    void Set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Runs on every way out of the scope, also when an ASSERT returns early.
    ~EnvGuard() {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    // Values from before the first change, by name; nullopt means the variable was not set, which
    // differs from set but empty.
    std::map<std::string, std::optional<std::string>> saved_;
};

// Keeps a filled OPENFILENAMEA whose pointers lead into the fixture's own buffers, so a test reads
// the results from file and title after the call. Tests change single fields of the record and
// rely on SetUp for the rest.
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch.Absolute();
        fs::create_directories(dir / "Texture" / "Terra");
        std::ofstream(dir / "Texture" / "Terra" / "Grass.bmp") << "x";
        // A wildcard is no initial choice: it adds nothing to the --filename argument. It also
        // serves as the mark that a refused call left the buffer alone.
        std::strcpy(file, "*.*");
        title[0] = 0;
        ofn = OPENFILENAMEA{};
        ofn.lStructSize = sizeof ofn;
        // Pairs of description and pattern, each ended by a zero, with an empty string after the
        // last pair. The literal's own terminator supplies that final zero.
        ofn.lpstrFilter = "Textures (*.*)\0*.*\0";
        // Filters count from 1, so this is the first pair.
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrFileTitle = title;
        ofn.nMaxFileTitle = sizeof title;
        ofn.lpstrTitle = "Select Texture to Add";
        ofn.Flags = OFN_FILEMUSTEXIST;
        ofn.lpstrDefExt = ".emd";
    }
    void TearDown() override {
        // The program is set through a free function and not held by the fixture, so it has to be
        // cleared here or a later test would start this test's script.
        Win32Test_SetFileDialogProgram(nullptr);
    }
    // A stand-in chooser: it writes its arguments one per line to "args",
    // prints reply and exits with status.
    std::string Chooser(const std::string& reply, int status) {
        // The number gives each script a file of its own (chooser1, chooser2). The reply goes into
        // the script as a shell command, not as text, so a case can use echo, a pipeline or
        // nothing at all.
        const std::string path = (dir / ("chooser" + std::to_string(++choosers))).string();
        std::ofstream(path) << "#!/bin/sh\n"
                            << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir / "args").string()
                            << "'\n"
                            << reply << "\nexit " << status << "\n";
        ::chmod(path.c_str(), 0755);
        // The path is returned and not yet in use; the caller hands it to
        // Win32Test_SetFileDialogProgram.
        return path;
    }
    // Shows the last run only, since each chooser run overwrites "args". An argument with a line
    // break in it would come back as two entries.
    std::vector<std::string> ArgsSeen() {
        std::ifstream in(dir / "args");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    testdir::ScratchFolder scratch;
    fs::path dir;
    char file[512];
    char title[512];
    OPENFILENAMEA ofn;
    int choosers = 0;
};

}  // namespace

// Compares the argument list alone; no chooser is started. The order of the entries matters, as
// whole vectors are compared.
TEST_F(FileDialogTest, ArgumentsComeFromTheRecord) {
    // The initial folder as the terrain editor builds it: Windows separators
    // and the wrong case still find the folder.
    const std::string initial = dir.string() + "\\TEXTURE\\terra\\";
    ofn.lpstrInitialDir = initial.c_str();
    const std::string folder = (dir / "Texture" / "Terra").string() + "/";
    EXPECT_EQ(Win32_FileDialogArgs(ofn), (std::vector<std::string>{"--file-selection", "--title=Select Texture to Add",
                                                                     "--filename=" + folder,
                                                                     "--file-filter=Textures (*.*) | *.*"}));

    // A file name in the buffer (no wildcard) is the initial choice; the
    // selected filter comes first and ';' separated patterns become zenity's.
    std::strcpy(file, "Grass.bmp");
    ofn.lpstrFilter = "Pictures\0*.bmp;*.tga\0All\0*\0";
    // Index 2 moves "All" to the front and leaves "Pictures" after it.
    ofn.nFilterIndex = 2;
    EXPECT_EQ(Win32_FileDialogArgs(ofn),
              (std::vector<std::string>{"--file-selection", "--title=Select Texture to Add",
                                        "--filename=" + folder + "Grass.bmp", "--file-filter=All | *",
                                        "--file-filter=Pictures | *.bmp *.tga"}));

    // Nothing given: only the chooser itself; an unterminated file buffer is
    // read only inside its size.
    OPENFILENAMEA bare{};
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    bare.lpstrFile = unterminated;
    bare.nMaxFile = sizeof unterminated;
    EXPECT_EQ(Win32_FileDialogArgs(bare), (std::vector<std::string>{"--file-selection", "--filename=abcd"}));
    // An index beyond the list selects nothing, so the filters keep their order.
    bare.nFilterIndex = 5;  // no such filter
    bare.lpstrFilter = "Only\0*.x\0";
    bare.lpstrFile = nullptr;
    EXPECT_EQ(Win32_FileDialogArgs(bare), (std::vector<std::string>{"--file-selection", "--file-filter=Only | *.x"}));
}

TEST_F(FileDialogTest, WithoutAChooserItIsCancelledWithALogLine) {
    struct Case {
        const char* what;
        bool headless;
        const char* expected;
    } cases[] = {
        {"not installed", false, "zenity is not installed"},
        {"headless", true, "no display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one pass, so each case starts from the runner's own environment.
        EnvGuard env;
        env.Set("PATH", dir.string().c_str());  // a folder without zenity
        env.Set("VALDRIFT_HEADLESS", c.headless ? "1" : nullptr);
        // Drivers such as "dummy" count as headless and would hide the first case's reason.
        env.Set("SDL_VIDEODRIVER", nullptr);
        // Both cases name a display, so the first one gets past the display check and fails on the
        // missing program, while the second is headless by VALDRIFT_HEADLESS alone.
        env.Set("DISPLAY", ":97");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(GetOpenFileNameA(&ofn));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.expected), std::string::npos) << log;
        EXPECT_STREQ(file, "*.*");
        EXPECT_STREQ(title, "");
    }
    EXPECT_FALSE(GetOpenFileNameA(nullptr));
    ofn.nMaxFile = 0;
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
}

TEST_F(FileDialogTest, TheChosenPathComesBackFromTheChooser) {
    const std::string chosen = (dir / "Texture" / "Terra" / "Grass.bmp").string();
    Win32Test_SetFileDialogProgram(Chooser("echo '" + chosen + "'", 0).c_str());
    const std::string initial = dir.string() + "\\Texture\\Terra\\";
    ofn.lpstrInitialDir = initial.c_str();
    // Taken before the call, because a successful call replaces the wildcard in file with the
    // chosen path, and the arguments would then name that file.
    const std::vector<std::string> args = Win32_FileDialogArgs(ofn);
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(std::string(file), chosen);
    EXPECT_STREQ(title, "Grass.bmp");
    // Both offsets are indexes into file: for "/a/Grass.bmp" the name starts at 3 and the
    // extension, after its dot, at 9.
    EXPECT_EQ(std::string(file + ofn.nFileOffset), "Grass.bmp");
    EXPECT_EQ(std::string(file + ofn.nFileExtension), "bmp");
    // Every argument arrived whole, as given: no shell came between.
    EXPECT_EQ(ArgsSeen(), args);

    // A title that a shell would act on is one plain argument.
    ofn.lpstrTitle = "a; touch 'x' $(touch y) `touch z`";
    std::strcpy(file, "*.*");
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    ASSERT_GE(ArgsSeen().size(), 2u);
    // Entry 0 is "--file-selection"; the title follows it.
    EXPECT_EQ(ArgsSeen()[1], std::string("--title=") + ofn.lpstrTitle);
    // Had a shell run the title, touch would have left one of these in the current folder.
    for (const char* f : {"x", "y", "z"}) EXPECT_FALSE(fs::exists(fs::current_path() / f)) << f;
}

// A refusal must return FALSE and leave both buffers as they were, so a caller never sees half an
// answer. The failed chooser prints a good path but exits with 5, which shows that the status
// counts as well as the text.
TEST_F(FileDialogTest, RefusedAnswersChangeNothing) {
    const std::string chosen = (dir / "Texture" / "Terra" / "Grass.bmp").string();
    struct Case {
        const char* what;
        std::string reply;
        int status;
        // The sizes told to the call; the real buffers stay at 512. A path of chosen.size()
        // characters needs one more for its terminator, and "Grass.bmp" has 9 characters, so a
        // title size of 9 is one short.
        DWORD maxFile, maxTitle;
    } cases[] = {
        {"cancelled", "", 1, 512, 512},
        {"chooser failed", "echo '" + chosen + "'", 5, 512, 512},
        {"empty answer", "echo", 0, 512, 512},
        {"path does not fit", "echo '" + chosen + "'", 0, (DWORD)chosen.size(), 512},
        {"name does not fit", "echo '" + chosen + "'", 0, 512, 9},
        {"no such file", "echo '" + (dir / "Missing.bmp").string() + "'", 0, 512, 512},
        {"endless answer", "head -c 200000 /dev/zero | tr '\\0' a", 0, 512, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Win32Test_SetFileDialogProgram(Chooser(c.reply, c.status).c_str());
        std::strcpy(file, "*.*");
        // With a mark in it, an untouched title can be told from one that was emptied.
        std::strcpy(title, "-");
        ofn.nMaxFile = c.maxFile;
        ofn.nMaxFileTitle = c.maxTitle;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(GetOpenFileNameA(&ofn));
        // The text isn't compared here, but the capture must end before the next pass starts
        // another.
        testing::internal::GetCapturedStderr();
        EXPECT_STREQ(file, "*.*");
        EXPECT_STREQ(title, "-");
    }
    // Exactly room for the path and its terminator is enough.
    Win32Test_SetFileDialogProgram(Chooser("echo '" + chosen + "'", 0).c_str());
    ofn.nMaxFile = (DWORD)chosen.size() + 1;
    // Nine characters of "Grass.bmp" and the terminator.
    ofn.nMaxFileTitle = 10;
    EXPECT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(std::string(file), chosen);

    // A chooser program that cannot be started.
    Win32Test_SetFileDialogProgram((dir / "no-such-program").string().c_str());
    // The call above succeeded and left a path here, so the mark is needed again.
    std::strcpy(file, "*.*");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("could not be run"), std::string::npos);
    EXPECT_STREQ(file, "*.*");
}
