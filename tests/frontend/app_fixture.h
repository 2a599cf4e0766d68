// A folder of its own for each application test, below the build folder and
// named by the test and the process, entered for the test's lifetime. With
// content it holds a copy of the generated tree (what the program writes
// stays there) and the small GUI description of fixtures/app_gui.txt.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace apptest {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class AppFolder {
public:
    enum Content { Empty, WithContent };

    explicit AppFolder(Content content) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(VD_BUILD_DIR) / "test-tmp" /
               ("app_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (content == WithContent) {
            for (const char* sub : {"Data", "Meshes", "Texture", "Sound"}) {
                const fs::path src = fs::path(VD_BUILD_DIR) / sub;
                if (fs::exists(src)) fs::copy(src, dir_ / sub, fs::copy_options::recursive);
            }
            fs::create_directories(dir_ / "Data" / "GUI");
            fs::copy_file(fs::path(VD_FIXTURE_DIR) / "app_gui.txt", dir_ / "Data" / "GUI" / "GUI.txt",
                          fs::copy_options::overwrite_existing);
        }
        before_ = fs::current_path();
        fs::current_path(dir_);
    }
    ~AppFolder() {
        fs::current_path(before_);
        fs::remove_all(dir_);
    }
    AppFolder(const AppFolder&) = delete;
    AppFolder& operator=(const AppFolder&) = delete;

    const fs::path& Path() const { return dir_; }

    // A window of 640 x 480 for the framework's own start-up.
    static void WriteVideoIni() {
        std::ofstream("video.ini") << "FullScreen=0\nWidth=640\nHeigth=480\nBitCount=32\nZBuffer_Depth=16\n"
                                      "MultiSampleType=0\nBrightness=100\n";
    }

private:
    fs::path dir_, before_;
};

}  // namespace apptest
