// The tracks' top ten: invented defaults, insertion of a lap, the record
// message and top-scores screens, and "Data/TopTen.txt" read, damaged and
// written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "frontend/App.h"
#include "engine/TextTokens.h"
#include "frontend/AppGlobals.h"
#include "frontend/PlayerProfile.h"
#include "frontend/TopTen.h"
#include "frontend/gui/GUI_Manager.h"
#include "tests/frontend/app_fixture.h"
#include "tests/frontend/gui_test_skin.h"

namespace {

namespace fs = std::filesystem;

// Checks the ten entries kept in each track of g_TrackList: how defaults are drawn, where a lap is
// placed, and what reading and writing the text form preserves. The TopTen fixture supplies three
// tracks, a name list and a player called Anna. g_TopScoresTrack selects the table that
// InsertTopTen changes. Defaults come from std::rand, so tests that compare two runs call
// std::srand with the same seed before each. TopTenScreens adds blank dialogs for the record
// message and the top-scores screen.
void SetTracks(std::initializer_list<const char*> names) {
    g_TrackList.clear();
    for (const char* n : names) {
        TrackDesc t;
        CopyText(t.Name, sizeof t.Name, n);
        g_TrackList.push_back(t);
    }
}

// Names repeat after distinct entries: 12 and 4 give AI0 to AI3 three times over. distinct must
// not be 0 when count is above 0, since it is the divisor.
void SetAINames(int count, int distinct) {
    g_AINames.clear();
    for (int i = 0; i < count; ++i) {
        NameEntry e;
        std::snprintf(e.name, sizeof e.name, "AI%i", i % distinct);
        g_AINames.push_back(e);
    }
}

// Entry i: name "N<i>", time 20 + i.
void FillPlain(TrackDesc& t) {
    // Times rise by one second from 20 to 29, so the place of an inserted lap can be read off
    // directly.
    for (int i = 0; i < 10; ++i) {
        std::snprintf(t.topTen[i].name, sizeof t.topTen[i].name, "N%i", i);
        t.topTen[i].time = 20.0f + (float)i;
    }
}

class TopTen : public ::testing::Test {
protected:
    void SetUp() override {
        // The literal is split because a hex escape takes in every hex digit that follows, and the
        // 2 would become part of it.
        SetTracks({"Alpha", "Beta\xE0"
                            "2", "Gamma"});
        SetAINames(12, 12);
        g_TopScoresTrack = 0;
        g_Profile = PlayerProfile();
        g_Profile.ResetDefaults("Anna");
    }
    void TearDown() override {
        g_TrackList.clear();
        g_AINames.clear();
        g_TopScoresTrack = 0;
        g_Profile = PlayerProfile();
    }
};

TEST_F(TopTen, DefaultsAreOrderedAndDistinctWhateverTheNameList) {
    // The pairs cover no names, fewer than ten, ten with repeats, exactly ten, and more than ten.
    const struct {
        int count, distinct;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}, {12, 4}, {10, 10}, {40, 40}};
    for (const auto& c : cases) {
        SetAINames(c.count, c.distinct);
        MakeTopTenDefaults();
        for (const TrackDesc& t : g_TrackList) {
            std::set<std::string> names;
            for (int i = 0; i < 10; ++i) {
                const TopTenEntry& e = t.topTen[i];
                // Entry i lies between 18.6 + 1.5i and 20.0 + 1.5i. The range is 1.4 wide and the
                // step 1.5, so neighbours cannot overlap: entry 0 ends at 20.0 and entry 1 starts
                // at 20.1. That is what keeps the list in order. The small margin allows for float
                // rounding.
                EXPECT_GE(e.time, 18.6f + 1.5f * i - 1e-4f) << c.count;
                EXPECT_LE(e.time, 20.0f + 1.5f * i + 1e-4f) << c.count;
                if (c.count == 0)
                    EXPECT_STREQ(e.name, kTopTenFallbackName);
                else
                    EXPECT_EQ(std::strncmp(e.name, "AI", 2), 0) << e.name;
                names.insert(e.name);
            }
            // Names repeat only once the list is used up: 12 names with 4 distinct must show all
            // 4, and 40 distinct ones fill the ten places without a repeat. An empty list gives
            // the fallback name alone.
            const int distinct = c.count == 0 ? 1 : c.distinct;
            EXPECT_EQ((int)names.size(), std::min(distinct, 10)) << c.count << " names, " << c.distinct;
        }
    }
}

TEST_F(TopTen, TheSameSeedGivesTheSameDefaults) {
    // The text form holds all the tracks, so comparing it compares every default at once.
    std::srand(7);
    MakeTopTenDefaults();
    const std::string first = WriteTopTenText();
    std::srand(7);
    MakeTopTenDefaults();
    EXPECT_EQ(WriteTopTenText(), first);
}

TEST_F(TopTen, InsertionPlacesTheLapAfterEqualTimesAndDropsTheLast) {
    // A lap of 23.0 equals entry 3 and goes behind it, to place 4. 29.0 equals the last entry, so
    // its place would be past the end and it is not recorded. Zero, negative, NaN and infinite
    // laps are refused too.
    const struct {
        float lap;
        int at;  // -1: not recorded
    } cases[] = {{18.5f, 0}, {23.0f, 4}, {23.5f, 4}, {29.0f, -1}, {30.0f, -1},
                 {-1.0f, -1}, {0.0f, -1}, {NAN, -1}, {INFINITY, -1}};
    for (const auto& c : cases) {
        // The previous case may have shifted the table, so it is filled again.
        FillPlain(g_TrackList[0]);
        EXPECT_EQ(g_App.InsertTopTen(c.lap), c.at >= 0) << c.lap;
        const TopTenEntry* l = g_TrackList[0].topTen;
        if (c.at < 0) {
            for (int i = 0; i < 10; ++i) EXPECT_EQ(l[i].time, 20.0f + i) << c.lap;
            continue;
        }
        for (int i = 0; i < c.at; ++i) EXPECT_EQ(l[i].time, 20.0f + i) << c.lap;
        EXPECT_STREQ(l[c.at].name, "Anna");
        EXPECT_EQ(l[c.at].time, c.lap);
        // Entries behind the new lap move down by one: after 18.5 at place 0, place 9 holds N8
        // with 28.0, and N9 is gone.
        for (int i = c.at + 1; i < 10; ++i) {
            EXPECT_EQ(l[i].time, 20.0f + (i - 1)) << c.lap;
            EXPECT_EQ(l[i].name, "N" + std::to_string(i - 1));
        }
    }
    // Beta was never filled, so its entries still hold their initial time of 0.
    EXPECT_EQ(g_TrackList[1].topTen[0].time, 0.0f) << "other tracks untouched";
}

TEST_F(TopTen, TheTrackIndexIsCheckedAndTheNameKeptAsOneToken) {
    for (auto& t : g_TrackList) FillPlain(t);
    // With three tracks the valid indexes are 0 to 2; both the first index past the end and -1 are
    // refused, even for a lap that would lead any table.
    g_TopScoresTrack = 3;
    EXPECT_FALSE(g_App.InsertTopTen(1.0f));
    g_TopScoresTrack = -1;
    EXPECT_FALSE(g_App.InsertTopTen(1.0f));

    g_TopScoresTrack = 2;
    // A space would split the name into two tokens in the file, so the insertion stores the byte
    // 0xE0 in its place.
    CopyText(g_Profile.name, sizeof g_Profile.name, "Al Bo");
    ASSERT_TRUE(g_App.InsertTopTen(1.0f));
    ASSERT_TRUE(g_App.InsertTopTen(2.0f));
    EXPECT_STREQ(g_TrackList[2].topTen[1].name, "Al\xE0"
                                                "Bo");
    std::istringstream in(WriteTopTenText());
    ReadTopTen(in);
    EXPECT_STREQ(g_TrackList[2].topTen[0].name, "Al\xE0"
                                                "Bo");
    // The laps of 1.0 and 2.0 moved everything down by two: the old first entry is now at 2, and
    // N7 is the last one left.
    EXPECT_EQ(g_TrackList[2].topTen[2].time, 20.0f);
    EXPECT_STREQ(g_TrackList[2].topTen[9].name, "N7");
}

// ---- the file

TEST_F(TopTen, WritingThenReadingKeepsNamesAndSixDigits) {
    MakeTopTenDefaults();
    // Has more digits than the file keeps; it is written as 12.3457.
    g_TrackList[1].topTen[0].time = 12.3456789f;
    // Copies, because ReadTopTen overwrites the tables in g_TrackList.
    TrackDesc before[3] = {g_TrackList[0], g_TrackList[1], g_TrackList[2]};
    const std::string text = WriteTopTenText();
    EXPECT_EQ(text.substr(0, 7), "Alpha\r\n");
    EXPECT_EQ(text.substr(text.size() - 5), "End\r\n");
    EXPECT_NE(text.find("\r\n12.3457\r\n"), std::string::npos);

    std::srand(99);  // other defaults under the file
    std::istringstream in(text);
    ReadTopTen(in);
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 10; ++i) {
            EXPECT_STREQ(g_TrackList[t].topTen[i].name, before[t].topTen[i].name);
            // Six significant digits are off by at most 5 parts in a million, so a relative
            // tolerance of 1e-5 is enough. For 12.3456789 it allows about 0.00012, while the
            // rounding changes about 0.00002.
            EXPECT_NEAR(g_TrackList[t].topTen[i].time, before[t].topTen[i].time,
                        before[t].topTen[i].time * 1e-5f);
        }
}

TEST_F(TopTen, OnDiskThroughTheReplaceFunctionAndAMissingFileKeepsTheDefaults) {
    apptest::AppFolder folder(apptest::AppFolder::Empty);
    // Needed before writing, since WriteTopTen does not create a missing folder, as the end of
    // this test shows.
    fs::create_directories("Data");
    // Seeding with 3 before both calls shows that reading a missing file leaves exactly what
    // MakeTopTenDefaults would draw.
    std::srand(3);
    ReadTopTen("Data/TopTen.txt");
    const std::string defaults = WriteTopTenText();
    std::srand(3);
    MakeTopTenDefaults();
    EXPECT_EQ(WriteTopTenText(), defaults);

    FillPlain(g_TrackList[0]);
    WriteTopTen("Data/TopTen.txt");
    EXPECT_EQ(apptest::ReadText("Data/TopTen.txt"), WriteTopTenText());
    // Changed in memory alone, so the 20.0 found after reading must come from the file.
    g_TrackList[0].topTen[0].time = 99.0f;
    ReadTopTen("Data/TopTen.txt");
    EXPECT_EQ(g_TrackList[0].topTen[0].time, 20.0f);

    WriteTopTen("NoFolder/TopTen.txt");
    EXPECT_FALSE(fs::exists("NoFolder"));
}

// Builds a track name line followed by name and time pairs, without the closing End, which callers
// add where they want it. With base 10 the times are 10 + i, below the lowest default of 18.6 +
// 1.5i, so a file entry cannot be mistaken for a default.
std::string Block(const char* track, int pairs, float base = 10.0f) {
    std::string s = std::string(track) + "\n";
    for (int i = 0; i < pairs; ++i) s += "F" + std::to_string(i) + " " + std::to_string(base + i) + "\n";
    return s;
}

TEST_F(TopTen, MalformedFilesStopAtTheirEndAndKeepWholeEntries) {
    // The counts tell how many leading entries come from the file; the rest must still be
    // defaults. A bad time ends the reading altogether, so in "time not a number" Alpha keeps two
    // entries and the Gamma block after it is not reached. An unknown track is passed over with
    // its ten pairs, and Gamma is still read. In "Beta 2" the space makes the 2 a token of its
    // own, which puts the pairs after it out of step.
    const struct {
        const char* what;
        std::string text;
        int alphaFromFile, gammaFromFile;  // leading entries taken from the file
    } cases[] = {
        {"empty", "", 0, 0},
        {"End alone", "End\n", 0, 0},
        {"both blocks", Block("Alpha", 10) + Block("Gamma", 10) + "End\n", 10, 10},
        {"no End", Block("Alpha", 10) + Block("Gamma", 10), 10, 10},
        {"cut in a block", Block("Alpha", 4), 4, 0},
        {"cut after a name", Block("Alpha", 3) + "Lone", 3, 0},
        {"time not a number", Block("Alpha", 2) + "X abc\n" + Block("Gamma", 10), 2, 0},
        {"time nan", Block("Alpha", 1) + "X nan\n", 1, 0},
        {"unknown track skipped", Block("Omega", 10) + Block("Gamma", 10) + "End\n", 0, 10},
        {"unknown track cut short", Block("Omega", 3), 0, 0},
        {"name not made of bytes", Block("Beta 2", 10) + Block("Gamma", 10), 0, 0},
        {"stops at End", Block("Alpha", 10) + "End\n" + Block("Gamma", 10), 10, 0},
        {"overlong name", "Alpha\n" + std::string(3000, 'z') + " 1.5\n", 1, 0},
    };
    for (const auto& c : cases) {
        // The same seed is set before both calls, so the defaults ReadTopTen starts from equal the
        // copies taken here, and entries missing from the file can be compared exactly.
        std::srand(5);
        MakeTopTenDefaults();
        const TrackDesc alpha = g_TrackList[0], gamma = g_TrackList[2];
        std::srand(5);
        std::istringstream in(c.text);
        ReadTopTen(in);
        for (int i = 0; i < 10; ++i) {
            const bool a = i < c.alphaFromFile, g = i < c.gammaFromFile;
            // Only the overlong name contains "zzz", and its single entry has the time 1.5 instead
            // of 10.
            const float at = a ? (c.text.find("zzz") != std::string::npos ? 1.5f : 10.0f + i) : alpha.topTen[i].time;
            EXPECT_EQ(g_TrackList[0].topTen[i].time, at) << c.what << " alpha " << i;
            EXPECT_EQ(g_TrackList[2].topTen[i].time, g ? 10.0f + i : gamma.topTen[i].time)
                << c.what << " gamma " << i;
            // The 3000-character name must be cut to fit its array, terminator included, while its
            // entry is still taken.
            EXPECT_LT(std::strlen(g_TrackList[0].topTen[i].name), sizeof(TopTenEntry::name)) << c.what;
        }
    }
}

// ---- screens

class TopTenScreens : public TopTen {
protected:
    void SetUp() override {
        TopTen::SetUp();
        guitest::ResetGlobals();
        g_GUI.Clear();
        g_ActiveGUI = &g_GUI;
        guitest::FillPlainSkin(g_GUI.skin);
        g_GUI.root.Init(g_GUI.skin);
        // Empty windows are enough, as the screens are judged by visibility, position and label
        // text.
        for (const char* d : {"IDD_Main", "IDD_GameSelect", "IDD_Message", "IDD_TourTrackSel", "IDD_TourStat",
                              "IDD_TopScores"})
            g_GUI.CreateWindow(d, 0.1f, 0.1f, 0.4f, 0.3f);
        g_GUI.CreateStatic("IDD_Message", "IDM_Label1", 0, 0, 0.3f, 0.05f);
        g_GUI.CreateStatic("IDD_Message", "IDM_Label2", 0, 0.1f, 0.3f, 0.05f);
    }
    void TearDown() override {
        g_GUI.Clear();
        guitest::ResetGlobals();
        g_AppState = AppState::Main;
        TopTen::TearDown();
    }
};

TEST_F(TopTenScreens, TheRecordMessageLeadsToTheScreenOfItsState) {
    const struct {
        AppState state, next;
        const char* shown;
    } cases[] = {
        {AppState::RecordMessage, AppState::GameSelect, "IDD_GameSelect"},
        {AppState::TourRecordMessage, AppState::TourTrackSel, "IDD_TourTrackSel"},
        {AppState::TourEndRecordMessage, AppState::TourStat, "IDD_TourStat"},
    };
    for (const auto& c : cases) {
        ShowRecordMessage();
        EXPECT_TRUE(g_GUI.IsVisible("IDD_Message"));
        // The fixture created the window at 0.1, 0.1, so these values show that ShowRecordMessage
        // moves it.
        EXPECT_FLOAT_EQ(g_GUI.GetY("IDD_Message"), 0.355f);
        EXPECT_FLOAT_EQ(g_GUI.GetX("IDD_Message"), 0.3f);
        EXPECT_STREQ(g_GUI.GetText("IDM_Label1"), "Congratulations!");
        EXPECT_STREQ(g_GUI.GetText("IDM_Label2"), "Your time has been recorded in the Top Racers list");
        // Set before closing, because CloseRecordMessage chooses the next screen by the current
        // state.
        g_AppState = c.state;
        CloseRecordMessage();
        EXPECT_EQ(g_AppState, c.next);
        EXPECT_FALSE(g_GUI.IsVisible("IDD_Message"));
        EXPECT_TRUE(g_GUI.IsVisible(c.shown)) << c.shown;
        g_GUI.Show(c.shown, false);
    }
}

TEST_F(TopTenScreens, TopScoresStepsAndWrapsOverEveryTrack) {
    // Starts on the last track, so the 0 below shows that opening goes back to the first.
    g_TopScoresTrack = 2;
    OpenTopScores();
    EXPECT_EQ(g_AppState, AppState::TopScores);
    EXPECT_TRUE(g_GUI.IsVisible("IDD_TopScores"));
    EXPECT_EQ(g_TopScoresTrack, 0);
    // With three tracks, a step back from 0 wraps to 2 and a step forward from 2 wraps to 0.
    StepTopScoresTrack(-1);
    EXPECT_EQ(g_TopScoresTrack, 2);
    StepTopScoresTrack(+1);
    EXPECT_EQ(g_TopScoresTrack, 0);
    StepTopScoresTrack(+1);
    EXPECT_EQ(g_TopScoresTrack, 1);
    CloseTopScores();
    EXPECT_EQ(g_AppState, AppState::Main);
    EXPECT_FALSE(g_GUI.IsVisible("IDD_TopScores"));

    // With no tracks there is nothing to wrap over, and the index must come to rest at 0.
    g_TrackList.clear();
    StepTopScoresTrack(-1);
    EXPECT_EQ(g_TopScoresTrack, 0);
}

}  // namespace
