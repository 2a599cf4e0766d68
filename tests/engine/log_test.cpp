/*
 * Runs CLog against a real file in a scratch folder and compares the raw contents, so header,
 * lines, blank lines and footer must match exactly. The tests drive Open, Write and Close in
 * order, and also check that Write and Close do nothing while no log is open. The fixture empties
 * the list of message boxes first, so a box found later comes from the test itself.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/Log.h"
#include "platform/testing.h"
#include "tests/common/TestFolder.h"

namespace fs = std::filesystem;

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratch.Dir();
        path = (dir / "Log.txt").string();
        Win32Test_TakeMessageBoxes();
    }

    // Binary mode keeps line ends as they were written. A file that cannot be opened reads as an
    // empty string.
    std::string Read() const
    {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    testdir::ScratchFolder scratch;
    fs::path dir;
    std::string path;
};

TEST_F(LogTest, WritesHeaderLinesAndFooterAndIgnoresWritesOutsideOpen)
{
    CLog log;
    log.Write("before open");
    log.Close();  // closed: nothing happens
    log.Open(path.c_str());
    log.Write("Creating D3DDevice successfull");
    log.Write("");
    log.Write("two  blanks\tand a tab");
    // Every write is on disk at once.
    EXPECT_EQ(Read(), "Log started\n\nCreating D3DDevice successfull\n\ntwo  blanks\tand a tab\n");
    log.Close();
    log.Write("after close");
    log.Close();
    EXPECT_EQ(Read(), "Log started\n\nCreating D3DDevice successfull\n\ntwo  blanks\tand a tab\n\nLog finished\n");
    EXPECT_TRUE(Win32Test_TakeMessageBoxes().empty());
}

TEST_F(LogTest, ASecondRunLeavesOnlyItsOwnLog)
{
    {
        CLog first;
        first.Open(path.c_str());
        first.Write("first run");
        first.Close();
    }
    // The same path is used again: Open has to empty an existing file, since appending would leave
    // the first run's text in front.
    CLog second;
    second.Open(path.c_str());
    second.Write("second run");
    second.Close();
    EXPECT_EQ(Read(), "Log started\n\nsecond run\n\nLog finished\n");
}

TEST_F(LogTest, UncreatableFileShowsOneBoxAndTheLogStaysClosed)
{
    // The parent folders do not exist and Open does not create them, so the file cannot be made.
    const std::string bad = (dir / "no" / "such" / "folder" / "Log.txt").string();
    CLog log;
    log.Open(bad.c_str());
    EXPECT_FALSE(log.IsOpen());
    log.Write("lost");
    log.Close();
    // The single box belongs to Open; the Write and Close after it add none.
    const auto boxes = Win32Test_TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].text, "Warning");
    EXPECT_EQ(boxes[0].caption, "Cant create log  file");
    EXPECT_EQ(boxes[0].type, (UINT)MB_OK);
    EXPECT_FALSE(fs::exists(bad));
}

}  // namespace
