// A scratch folder of its own for each application test, entered for the
// test's lifetime. With content it holds a copy of the generated tree (what
// the program writes stays there) and the small GUI description of
// fixtures/app_gui.txt.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/TestFolder.h"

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
        if (content == WithContent) {
            for (const char* sub : {"Data", "Meshes", "Texture", "Sound"}) {
                const fs::path src = fs::path(VD_BUILD_DIR) / sub;
                if (fs::exists(src)) fs::copy(src, scratch_.Absolute() / sub, fs::copy_options::recursive);
            }
            fs::create_directories(scratch_.Absolute() / "Data" / "GUI");
            fs::copy_file(fs::path(VD_FIXTURE_DIR) / "app_gui.txt", scratch_.Absolute() / "Data" / "GUI" / "GUI.txt",
                          fs::copy_options::overwrite_existing);
        }
        inside_ = std::make_unique<testdir::WorkingFolder>(scratch_.Absolute());
    }

    const fs::path& Path() const { return scratch_.Absolute(); }

    // A window of 640 x 480 for the framework's own start-up.
    static void WriteVideoIni() {
        std::ofstream("video.ini") << "FullScreen=0\nWidth=640\nHeigth=480\nBitCount=32\nZBuffer_Depth=16\n"
                                      "MultiSampleType=0\nBrightness=100\n";
    }

private:
    testdir::ScratchFolder scratch_;
    std::unique_ptr<testdir::WorkingFolder> inside_;
};

}  // namespace apptest
