// The whole-file reader the mesh and animation loaders share.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/WholeFile.h"
#include "tests/common/TestFolder.h"

TEST(WholeFile, ReadsAFileAndRefusesAFolderOrAMissingName) {
    testdir::ScratchFolder scratch;
    const std::string file = scratch.Path("three.bin");
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("abc", f);
    std::fclose(f);

    size_t size = 99;
    auto data = ReadWholeFile(file.c_str(), size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.get()), 3), "abc");

    // A folder opens like a file but must not be read as one.
    EXPECT_EQ(ReadWholeFile(scratch.Dir().c_str(), size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(ReadWholeFile(scratch.Path("missing.bin").c_str(), size), nullptr);
}
