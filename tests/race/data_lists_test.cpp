// The content lists: the generated files read as the game needs them, damaged
// files keep the readers in step and inside their fields, bad car files are
// turned away, and the menu music moves on to the next piece.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Sound.h"
#include "platform/bass/testing_bass.h"
#include "platform/win32/FileOpen.h"
#include "race/DataLists.h"

namespace fs = std::filesystem;

namespace {

// Feeds text to the list and car file readers, from files on disk or from string streams, and
// checks the records that come out. The list readers fill global lists, so the fixture empties
// those before and after each test. Small builders put together well-formed records, and a case
// spoils one part of them to see whether the reader still finds the next record. The music tests
// add a loopback audio device and short generated tones, then drive OnMenuMusicEnd either by
// rendering a piece to its end or by calling it directly.
void ClearLists() {
    g_TrackList.clear();
    g_TourList.clear();
    g_CarList.clear();
    g_AINames.clear();
    g_MenuMusicList.clear();
    g_MenuMusicIndex = 0;
    // -1 stands for no stream: Playing() gives an empty name for it, and the end handler is
    // expected to leave it behind when the list is empty.
    g_MenuMusicStream = -1;
}

class ListsTest : public ::testing::Test {
protected:
    void SetUp() override { ClearLists(); }
    void TearDown() override { ClearLists(); }
};

// A folder of this test's own below the working folder, short enough for
// the paths to fit a list name.
std::string TestDir() {
    // The process id keeps test programs running side by side apart, and the counter separates
    // calls within one process, so process 123 gets lists123_1, then lists123_2.
    static int serial = 0;
    std::string d = "test-tmp/lists" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    // A process id can come round again, so files left by an earlier run are removed before the
    // folder is made.
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// The binary mode writes the bytes as given, which the WAV data needs. A failed ASSERT_NE leaves
// just this helper: the failure is recorded, but the calling test runs on.
void WriteFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The name goes through Win32_ResolvePath before the check, since the names tested include
// spellings such as "Sound//SFX//". A folder counts as not existing.
bool Exists(const std::string& path) { return fs::is_regular_file(Win32_ResolvePath(path.c_str())); }

// Gives the first exact match, or nullptr when there is none. The pointer leads into g_TrackList,
// so it must not be kept across a clear or another read.
const TrackDesc* Track(const char* name) {
    for (const TrackDesc& t : g_TrackList)
        if (std::strcmp(t.Name, name) == 0) return &t;
    return nullptr;
}

// The literal is split before the 1 because a hex escape takes in every hex digit that follows:
// "\xE01" would be a single escape too big for a char. In kWildWest the W is no hex digit, so that
// part needs no split.
const char* kCountryside = "Countryside\xE0" "1";
const char* kWildWest = "Wild\xE0West\xE0" "1";
const char* kTour1 = "Tour\xE0" "1";

}  // namespace

// ---- the generated content ----------------------------------------------------

TEST_F(ListsTest, GeneratedListsGiveWhatANewProfileAndTheTournamentsNeed) {
    // The paths are relative, so the test has to run in the folder that holds Data, Meshes and
    // Sound.
    ReadTrackList("Data/TrackList.txt");
    ReadTourList("Data/TourList.txt");
    ReadAINames("Data/AI Names.txt");
    ReadCarList("Data/CarList.txt");
    ReadMenuMusicList("Data//MenuSoundTrack.txt");

    // Asserted, not expected, because the next check indexes the list. Four is the three starting
    // tracks plus one left to unlock.
    ASSERT_GE(g_TrackList.size(), 4u);
    EXPECT_STREQ(g_TrackList[0].Name, kCountryside);
    ASSERT_NE(Track(kWildWest), nullptr);
    ASSERT_NE(Track("Greece"), nullptr);
    for (const TrackDesc& t : g_TrackList) {
        SCOPED_TRACE(t.Name);
        EXPECT_TRUE(Exists(std::string("Data/Scenes/") + t.Track_Fwd));
        EXPECT_TRUE(Exists(std::string("Data/Scenes/") + t.Track_Bck));
        EXPECT_STRNE(t.Track_Fwd, t.Track_Bck);
        EXPECT_TRUE(Exists(t.MapTexture));
    }

    ASSERT_GE(g_TourList.size(), 2u);
    const TourDesc& first = g_TourList[0];
    EXPECT_STREQ(first.Name, kTour1);
    std::set<std::string> starting = {kCountryside, kWildWest, "Greece"};
    // A new profile owns just the starting tracks, so a stage of the first tour on another track
    // could not be raced.
    for (int s = 0; s < first.Num_Tracks; ++s) EXPECT_TRUE(starting.count(first.stages[s].TrackName)) << s;
    // Winning the first tour opens a car, the fourth track and a second tour.
    ASSERT_EQ(first.unlockCars.size(), 1u);
    ASSERT_EQ(first.unlockTracks.size(), 1u);
    ASSERT_EQ(first.unlockTours.size(), 1u);
    // The prize has to be new to the player and also be a track in the list; a misspelt name would
    // pass the first check and fail the second.
    EXPECT_FALSE(starting.count(first.unlockTracks[0].name));
    EXPECT_NE(Track(first.unlockTracks[0].name), nullptr);
    // The search starts at the second tour, so the first cannot count as its own prize. The size
    // check above makes begin() + 1 valid.
    EXPECT_TRUE(std::any_of(g_TourList.begin() + 1, g_TourList.end(),
                            [&](const TourDesc& t) { return std::strcmp(t.Name, first.unlockTours[0].name) == 0; }));
    for (const TourDesc& t : g_TourList) {
        SCOPED_TRACE(t.Name);
        // Both bounds are asserted because the loop below uses Num_Tracks to index the stages.
        ASSERT_GE(t.Num_Tracks, 1);
        ASSERT_LE(t.Num_Tracks, kMaxTourStages);
        for (int s = 0; s < t.Num_Tracks; ++s) {
            EXPECT_NE(Track(t.stages[s].TrackName), nullptr) << s;
            EXPECT_GE(t.stages[s].Difficulty, 0);
            EXPECT_LE(t.stages[s].Difficulty, 2);
            EXPECT_GT(t.stages[s].Laps, 0);
        }
    }

    // The tournament draws three other cars and three names.
    ASSERT_GE(g_CarList.size(), 5u);
    EXPECT_STREQ(g_CarList[0].Name, "Beemer");
    EXPECT_STREQ(g_CarList[1].Name, "Mars");
    std::set<std::string> carNames;
    for (const CarDesc& c : g_CarList) {
        SCOPED_TRACE(c.Name);
        carNames.insert(c.Name);
        EXPECT_TRUE(Exists(std::string("Meshes/Cars/") + c.bodyMesh));
        EXPECT_TRUE(Exists(std::string("Meshes/Cars/") + c.wheelMesh));
        EXPECT_TRUE(Exists(std::string("Sound//SFX//") + c.Sound));
        EXPECT_GT(c.MASS, 0);
        // Strictly less: equal low and high frequencies fail too.
        EXPECT_LT(c.EngineFreqLow, c.EngineFreqHigh);
        for (float r : {c.ratingSpeed, c.ratingAccel, c.ratingHandling, c.ratingMass}) {
            EXPECT_GE(r, 0);
            EXPECT_LE(r, 100);
        }
    }
    // The set holds each name once, so two cars sharing a name make it smaller than the list.
    // Unlocks refer to cars by name, and a shared name would be ambiguous.
    EXPECT_EQ(carNames.size(), g_CarList.size());
    for (const TourDesc& t : g_TourList)
        for (const NameEntry& n : t.unlockCars) EXPECT_TRUE(carNames.count(n.name)) << n.name;

    std::set<std::string> names;
    for (const NameEntry& n : g_AINames) names.insert(n.name);
    // Counted through the set, so a repeated name does not help to reach 13.
    EXPECT_GE(names.size(), 13u);

    ASSERT_FALSE(g_MenuMusicList.empty());
    // Music entries carry their whole path, unlike the scene, mesh and engine sound names above,
    // which are joined to a folder first.
    for (const NameEntry& m : g_MenuMusicList) EXPECT_TRUE(Exists(m.name)) << m.name;
}

TEST_F(ListsTest, MissingFilesLeaveTheListsEmpty) {
    ReadTrackList("test-tmp/no such folder/TrackList.txt");
    ReadTourList("test-tmp/no such folder/TourList.txt");
    ReadAINames("test-tmp/no such folder/AI Names.txt");
    ReadCarList("test-tmp/no such folder/CarList.txt");
    ReadMenuMusicList("test-tmp/no such folder/MenuSoundTrack.txt");
    EXPECT_TRUE(g_TrackList.empty());
    EXPECT_TRUE(g_TourList.empty());
    EXPECT_TRUE(g_AINames.empty());
    EXPECT_TRUE(g_CarList.empty());
    EXPECT_TRUE(g_MenuMusicList.empty());
}

TEST_F(ListsTest, CarListDropsACarFileThatIsMissingAndKeepsTheOrder) {
    std::string dir = TestDir();
    // The folder gets the list file alone, so Mars.txt and Beemer.txt have to be found in the
    // game's content and not beside the list. Their order is the reverse of the generated list's,
    // which shows that the order comes from this file.
    WriteFile(dir + "/CarList.txt", "Name=\"Mars.txt\"\nName=\"Nothing.txt\"\nName=\"Beemer.txt\"\nEnd\n");
    ReadCarList((dir + "/CarList.txt").c_str());
    ASSERT_EQ(g_CarList.size(), 2u);
    EXPECT_STREQ(g_CarList[0].Name, "Mars");
    EXPECT_STREQ(g_CarList[1].Name, "Beemer");
}

// ---- track list -------------------------------------------------------------

namespace {

// Builds a record whose four values follow from the tag: "b" gives b.txt, b_Back.txt and b.tga.
std::string TrackRecord(const std::string& name, const std::string& tag) {
    return "Name=\"" + name + "\" Track_Fwd=\"" + tag + ".txt\" Track_Bck=\"" + tag + "_Back.txt\" MapTexture=\"" +
           tag + ".tga\"\n";
}

struct TrackCase {
    const char* what;
    std::string text;
    std::vector<std::vector<std::string>> tracks;  // Name, Track_Fwd, Track_Bck, MapTexture
};

}  // namespace

TEST_F(ListsTest, TrackListReadsTokensInOrderWhateverTheFileHolds) {
    const std::string longName(100, 'n');
    // The reader takes four tokens per record by position, and a token with the wrong key leaves
    // its field empty. In the missing token case, MapTexture arrives where Track_Bck is due and
    // the second Name where MapTexture is due. The second record then gets Track_Fwd, Track_Bck,
    // MapTexture and End, each one place off, so its four fields are empty.
    const TrackCase cases[] = {
        {"two records, tabs and line ends alike",
         "Name=\"A\"\tTrack_Fwd=\"a.txt\"\n\nTrack_Bck=\"ab.txt\" MapTexture=\"Texture/a.tga\"\n" + TrackRecord("B", "b") + "End\n",
         {{"A", "a.txt", "ab.txt", "Texture/a.tga"}, {"B", "b.txt", "b_Back.txt", "b.tga"}}},
        {"what follows End is ignored", TrackRecord("A", "a") + "End\n" + TrackRecord("B", "b"),
         {{"A", "a.txt", "a_Back.txt", "a.tga"}}},
        {"a missing token shifts the fields after it",
         "Name=\"A\" Track_Fwd=\"a.txt\" MapTexture=\"a.tga\" " + TrackRecord("B", "b") + "End\n",
         {{"A", "a.txt", "", ""}, {"", "", "", ""}}},
        {"names with 0xE0 stay as they are", TrackRecord("Wild\xE0West", "w") + "End",
         {{"Wild\xE0West", "w.txt", "w_Back.txt", "w.tga"}}},
        {"a record cut by the end of the file is left out", TrackRecord("A", "a") + "Name=\"B\" Track_Fwd=\"b.txt\"",
         {{"A", "a.txt", "a_Back.txt", "a.tga"}}},
        {"no End: the file's end closes the list", TrackRecord("A", "a"), {{"A", "a.txt", "a_Back.txt", "a.tga"}}},
        {"a long name is cut to its field and the next record stays in step",
         TrackRecord(longName, "a") + TrackRecord("B", "b") + "End",
         {{longName.substr(0, 63), "a.txt", "a_Back.txt", "a.tga"}, {"B", "b.txt", "b_Back.txt", "b.tga"}}},
        {"a value without its quotes matches nothing", "Name=A Track_Fwd=\"a.txt\" Track_Bck=\"\" MapTexture=\"\"\" End",
         {{"", "a.txt", "", "\""}}},
        {"empty", "", {}},
    };
    for (const TrackCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty list, so the count below belongs to its own text.
        g_TrackList.clear();
        std::istringstream in(c.text);
        ReadTrackList(in);
        ASSERT_EQ(g_TrackList.size(), c.tracks.size());
        for (size_t i = 0; i < c.tracks.size(); ++i) {
            // The expected value is a std::string, so this compares text and not addresses.
            EXPECT_EQ(g_TrackList[i].Name, c.tracks[i][0]);
            EXPECT_EQ(g_TrackList[i].Track_Fwd, c.tracks[i][1]);
            EXPECT_EQ(g_TrackList[i].Track_Bck, c.tracks[i][2]);
            EXPECT_EQ(g_TrackList[i].MapTexture, c.tracks[i][3]);
        }
    }
}

// ---- tour list --------------------------------------------------------------

namespace {

std::string Stage(const std::string& track, int direction, int laps, int difficulty) {
    return "TrackName=\"" + track + "\" Direction=" + std::to_string(direction) + " Laps=" + std::to_string(laps) +
           " Difficulty=" + std::to_string(difficulty) + "\n";
}

// The count goes into the header as given and need not match the stages written after it; the
// damaged cases rely on that.
std::string TourHead(const std::string& name, int stages) {
    return "Name=\"" + name + "\" Laps=3 Difficulty=1 Num_Tracks=" + std::to_string(stages) + "\n";
}

// The values vary with the index so that a slip by one stage shows: stage 9 is T9 with direction
// 1, 11 laps and difficulty 0.
std::string Stages(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += Stage("T" + std::to_string(i), i % 2, 2 + i, i % 3);
    return s;
}

}  // namespace

TEST_F(ListsTest, TourWithThreeStagesAndNoUnlocks) {
    // The three End words close the three unlock lists, cars first, and have to be there even when
    // the lists are empty. The End after the stages closes the tour list itself.
    std::istringstream in(TourHead(kTour1, 3) + "End End End\n" + Stage("A", 1, 2, 0) + Stage("B", 0, 4, 1) +
                          Stage("C", 1, 6, 2) + "End\n");
    ReadTourList(in);
    ASSERT_EQ(g_TourList.size(), 1u);
    const TourDesc& t = g_TourList[0];
    EXPECT_STREQ(t.Name, kTour1);
    EXPECT_EQ(t.Laps, 3);
    EXPECT_EQ(t.Difficulty, 1);
    EXPECT_EQ(t.Num_Tracks, 3);
    EXPECT_TRUE(t.unlockCars.empty() && t.unlockTracks.empty() && t.unlockTours.empty());
    EXPECT_STREQ(t.stages[1].TrackName, "B");
    EXPECT_EQ(t.stages[1].Direction, 0);
    EXPECT_EQ(t.stages[1].Laps, 4);
    EXPECT_EQ(t.stages[2].Difficulty, 2);
}

TEST_F(ListsTest, TourListKeepsInStepPastDamagedBlocks) {
    // Twice as long as a name field can hold: 63 characters and the terminator are kept.
    const std::string longUnlock(127, 'u');
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> tours;  // names read
        int firstStages;                 // Num_Tracks of the first tour read
    } cases[] = {
        {"more than ten stages: ten kept, the rest read past",
         TourHead("Long", 12) + "End End End\n" + Stages(12) + TourHead("Next", 2) + "End End End\n" + Stages(2) + "End",
         {"Long", "Next"}, 10},
        {"no stage: left out", TourHead("Empty", 0) + "End End End\n" + TourHead("Next", 1) + "End End End\n" + Stages(1),
         {"Next"}, 1},
        {"a negative stage count: left out, no stage read",
         TourHead("Bad", -5) + "End End End\n" + TourHead("Next", 1) + "End End End\n" + Stages(1), {"Next"}, 1},
        {"unlock names with blanks as 0xE0 and long ones cut",
         TourHead("U", 1) + "Car\xE0One " + longUnlock + " End End End\n" + Stages(1), {"U"}, 1},
        {"cut in an unlock list: the block is left out",
         TourHead("A", 1) + "End End End\n" + Stages(1) + TourHead("Cut", 1) + "Car", {"A"}, 1},
        {"cut in its stages: the block is left out",
         TourHead("A", 1) + "End End End\n" + Stages(1) + TourHead("Cut", 3) + "End End End\n" + Stages(2), {"A"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_TourList.clear();
        std::istringstream in(c.text);
        ReadTourList(in);
        ASSERT_EQ(g_TourList.size(), c.tours.size());
        for (size_t i = 0; i < c.tours.size(); ++i) EXPECT_EQ(g_TourList[i].Name, c.tours[i]);
        // Each case expects at least one tour, so once the size check has passed the first entry
        // exists.
        EXPECT_EQ(g_TourList[0].Num_Tracks, c.firstStages);
    }
    // The long tour's tenth stage is its own, and the next tour starts at its
    // own first stage.
    {
        g_TourList.clear();
        // Picks its case by index, so a case inserted ahead of it would change what is read here.
        // T10 and T11 have to be consumed though they are not stored, or the next tour's header
        // would be looked for among them.
        std::istringstream in(cases[0].text);
        ReadTourList(in);
        ASSERT_EQ(g_TourList.size(), 2u);
        EXPECT_STREQ(g_TourList[0].stages[9].TrackName, "T9");
        EXPECT_EQ(g_TourList[0].stages[9].Laps, 11);
        EXPECT_STREQ(g_TourList[1].stages[0].TrackName, "T0");
        EXPECT_STREQ(g_TourList[1].stages[1].TrackName, "T1");
    }
    {
        g_TourList.clear();
        // Also picked by index. The names stand before the first End, so they belong to the car
        // unlocks, and that End must still be recognised after the cut name.
        std::istringstream in(cases[3].text);
        ReadTourList(in);
        ASSERT_EQ(g_TourList[0].unlockCars.size(), 2u);
        EXPECT_STREQ(g_TourList[0].unlockCars[0].name, "Car\xE0One");
        EXPECT_EQ(std::string(g_TourList[0].unlockCars[1].name), longUnlock.substr(0, 63));
    }
}

// ---- names and music --------------------------------------------------------

TEST_F(ListsTest, NameAndMusicListsStopAtEndAndKeepNamesInTheirField) {
    const std::string longName(90, 'x');
    // Line end, tab and blank each separate names, while 0xE0 does not, which is how a name of two
    // words stays one token.
    std::istringstream names("Rosa\xE0Kettle\n" + longName + "\tIvo End Never");
    ReadAINames(names);
    ASSERT_EQ(g_AINames.size(), 3u);
    EXPECT_STREQ(g_AINames[0].name, "Rosa\xE0Kettle");
    EXPECT_EQ(std::string(g_AINames[1].name), longName.substr(0, 63));
    EXPECT_STREQ(g_AINames[2].name, "Ivo");

    // A token with another key is passed over without making an entry, unlike in the track list,
    // where it uses up a field.
    std::istringstream music("Name=\"Sound/Music/a.ogg\" Other=\"b.ogg\" Name=\"Sound/Music/c.ogg\" End Name=\"d.ogg\"");
    ReadMenuMusicList(music);
    ASSERT_EQ(g_MenuMusicList.size(), 2u);
    EXPECT_STREQ(g_MenuMusicList[0].name, "Sound/Music/a.ogg");
    EXPECT_STREQ(g_MenuMusicList[1].name, "Sound/Music/c.ogg");
}

// ---- car files --------------------------------------------------------------

namespace {

// The defaults make a file that is accepted. A test changes one member and leaves the others, so
// the outcome can be put down to that change.
struct CarText {
    std::string name = "Name=Test";
    std::string maxSpeed = "MAX_SPEED=10.5";
    std::string reverse = "MAX_REVERSE_SPEED=-3.5";
    std::string bodyMesh = "Body.emd";
    // The first five lines are the body offset, then size and position of box 1, then size and
    // position of box 2. After the wheel mesh and its height come four wheel points, the engine
    // sound, its two frequencies and the four ratings.
    std::string tail = "0 0.5 0\n4 0.5 1.8\n0 0.2 0\n3.9 1.1 1.7\n0 0.5 0\nWheel.emd\nHeight=0.74\n"
                       "1.35 0 0.9\n1.35 0 -0.9\n-1.35 0 0.9\n-1.35 0 -0.9\nEngine.wav\n15000 40000\n58 50 60 76\n";

    std::string Text() const {
        return name + "\n" + maxSpeed + "\n" + reverse +
               "\nACCEL=0.08\nMAX_STEER=0.5\nSTEER=0.003\nMASS=1.6\nfront_spring=6.2\nrear_spring=6.1\n"
               "Refraction=1\n" +
               bodyMesh + "\nHeight=1.21\n" + tail;
    }
};

}  // namespace

TEST_F(ListsTest, CarFileFillsEveryFieldInFileOrder) {
    CarDesc c;
    std::istringstream in(CarText().Text());
    ASSERT_TRUE(ReadCarFile(in, &c));
    EXPECT_STREQ(c.Name, "Test");
    EXPECT_FLOAT_EQ(c.MAX_SPEED, 10.5f);
    EXPECT_FLOAT_EQ(c.MAX_REVERSE_SPEED, -3.5f);
    EXPECT_FLOAT_EQ(c.ACCEL, 0.08f);
    EXPECT_FLOAT_EQ(c.MAX_STEER, 0.5f);
    EXPECT_FLOAT_EQ(c.STEER, 0.003f);
    EXPECT_FLOAT_EQ(c.MASS, 1.6f);
    EXPECT_FLOAT_EQ(c.front_spring, 6.2f);
    EXPECT_FLOAT_EQ(c.rear_spring, 6.1f);
    EXPECT_EQ(c.Refraction, 1);
    EXPECT_STREQ(c.bodyMesh, "Body.emd");
    // The key Height occurs twice in the file and just its place tells the two apart: 1.21 follows
    // the body mesh and 0.74 the wheel mesh.
    EXPECT_FLOAT_EQ(c.bodyHeight, 1.21f);
    EXPECT_FLOAT_EQ(c.bodyOffset[1], 0.5f);
    EXPECT_FLOAT_EQ(c.box1Size[0], 4.0f);
    EXPECT_FLOAT_EQ(c.box1Pos[1], 0.2f);
    EXPECT_FLOAT_EQ(c.box2Size[2], 1.7f);
    EXPECT_FLOAT_EQ(c.box2Pos[1], 0.5f);
    EXPECT_STREQ(c.wheelMesh, "Wheel.emd");
    EXPECT_FLOAT_EQ(c.wheelHeight, 0.74f);
    EXPECT_FLOAT_EQ(c.wheelPoints[0][0], 1.35f);
    // The last component of the last wheel point; a reader that took too few numbers would fail
    // here and at the sound name after it.
    EXPECT_FLOAT_EQ(c.wheelPoints[3][2], -0.9f);
    EXPECT_STREQ(c.Sound, "Engine.wav");
    EXPECT_FLOAT_EQ(c.EngineFreqLow, 15000);
    EXPECT_FLOAT_EQ(c.EngineFreqHigh, 40000);
    EXPECT_FLOAT_EQ(c.ratingSpeed, 58);
    EXPECT_FLOAT_EQ(c.ratingAccel, 50);
    EXPECT_FLOAT_EQ(c.ratingHandling, 60);
    EXPECT_FLOAT_EQ(c.ratingMass, 76);
}

TEST_F(ListsTest, CarFilesTheRaceCannotUseAreTurnedAway) {
    struct Case {
        const char* what;
        CarText car;
        bool kept;
    };
    std::vector<Case> cases;
    // Starts each case from a fresh good file and lets the lambda spoil it. The parameter is auto
    // because every lambda has a type of its own.
    auto add = [&](const char* what, bool kept, auto change) {
        CarText c;
        change(c);
        cases.push_back({what, c, kept});
    };
    add("a good file", true, [](CarText&) {});
    add("top speed 0", false, [](CarText& c) { c.maxSpeed = "MAX_SPEED=0"; });
    add("top speed below 0", false, [](CarText& c) { c.maxSpeed = "MAX_SPEED=-4"; });
    // NaN compares false both ways, so a check written as speed <= 0 would let it through.
    add("top speed not a number", false, [](CarText& c) { c.maxSpeed = "MAX_SPEED=nan"; });
    add("top speed under another key", false, [](CarText& c) { c.maxSpeed = "SPEED=10"; });
    add("reverse speed 0", false, [](CarText& c) { c.reverse = "MAX_REVERSE_SPEED=0"; });
    add("reverse speed above 0", false, [](CarText& c) { c.reverse = "MAX_REVERSE_SPEED=3"; });
    // rfind finds the 58 that opens the ratings line, so the text ends just after the engine
    // frequencies.
    add("cut before its ratings", false, [](CarText& c) { c.tail = c.tail.substr(0, c.tail.rfind("58")); });
    // Text() still writes its fixed lines, so after the name come blank lines and then ACCEL where
    // the top speed is due.
    add("cut after its name", false, [](CarText& c) { c.maxSpeed = c.reverse = c.bodyMesh = c.tail = ""; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarDesc out;
        std::istringstream in(c.car.Text());
        EXPECT_EQ(ReadCarFile(in, &out), c.kept);
        // The name must reach the caller exactly when the file is kept. A new CarDesc per case
        // keeps an earlier "Test" from lingering.
        EXPECT_EQ(std::strcmp(out.Name, "Test") == 0, c.kept);
    }
}

TEST_F(ListsTest, CarFileNamesStayInTheirFields) {
    CarText car;
    car.name = "Name=\"Quoted\"";
    car.bodyMesh = std::string(200, 'b');
    CarDesc c;
    std::istringstream in(car.Text());
    ASSERT_TRUE(ReadCarFile(in, &c));
    // The name is taken whole: a quoted one keeps its quotes (and so matches
    // no unlock entry).
    EXPECT_STREQ(c.Name, "\"Quoted\"");
    // The mesh field is longer than the name field: 127 characters of the 200 are kept here,
    // against 63 for a name.
    EXPECT_EQ(std::string(c.bodyMesh), std::string(127, 'b'));
    EXPECT_FLOAT_EQ(c.bodyHeight, 1.21f);  // still in step after the long token
    EXPECT_STREQ(c.Sound, "Engine.wav");

    car.name = "Name=" + std::string(100, 'n');
    std::istringstream longName(car.Text());
    ASSERT_TRUE(ReadCarFile(longName, &c));
    EXPECT_EQ(std::string(c.Name), std::string(63, 'n'));
    EXPECT_FLOAT_EQ(c.MAX_SPEED, 10.5f);
}

TEST_F(ListsTest, CarListNamesItsFilesInOrderUpToEnd) {
    std::vector<NameEntry> files;
    // These files need not exist: the names are gathered as written, and Junk is skipped without
    // ending the list.
    std::istringstream in("Name=\"A.txt\" Junk Name=\"B.txt\" End Name=\"C.txt\"");
    ReadCarListNames(in, &files);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_STREQ(files[0].name, "A.txt");
    EXPECT_STREQ(files[1].name, "B.txt");
}

// ---- menu music -------------------------------------------------------------

namespace {

constexpr int kRate = 44100;

// A mono 16-bit tone of `seconds`.
void WriteTone(const std::string& path, double seconds, double hz) {
    // The length has to be known first because the header states it twice. At 0.05 s there are
    // about 2205 frames, so about 4410 bytes of samples.
    const uint32_t frames = (uint32_t)(seconds * kRate);
    std::string b = "RIFF";
    // Appends the bytes in the machine's own order; WAV is little-endian, so this holds on a
    // little-endian machine.
    auto u32 = [&](uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8 is 36, plus 2 bytes
    // per frame.
    u32(36 + frames * 2);
    b += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    b += "data";
    u32(frames * 2);
    // The step through int16_t is needed because converting a negative double straight to an
    // unsigned type is undefined. The amplitude of 8000 fits well within 16 bits.
    for (uint32_t i = 0; i < frames; ++i) u16((uint16_t)(int16_t)(8000.0 * std::sin(2.0 * M_PI * hz * i / kRate)));
    WriteFile(path, b);
}

class MenuMusicTest : public ListsTest {
protected:
    void SetUp() override {
        ListsTest::SetUp();
        dir = TestDir();
        for (int i = 0; i < 3; ++i) {
            pieces.push_back(dir + "/piece" + std::to_string(i) + ".wav");
            WriteTone(pieces.back(), 0.05, 300.0 + 100 * i);
        }
        // The loopback device has to be chosen before Init. A skip returns from SetUp here, yet
        // TearDown still runs, so inited stays false to keep it from shutting down a sound system
        // that was not started.
        if (!BassTest_UseLoopback(true)) GTEST_SKIP() << "no loopback audio device";
        g_Sound.Init(nullptr);
        ASSERT_EQ(g_Sound.enabled, 1);
        inited = true;
    }
    void TearDown() override {
        if (inited) g_Sound.Shutdown();
        ListsTest::TearDown();
    }

    void UseList(int count) {
        for (int i = 0; i < count; ++i) {
            NameEntry e;
            // snprintf cuts a path that does not fit, and the comparisons with pieces would then
            // fail; this is why TestDir keeps its paths short.
            std::snprintf(e.name, sizeof e.name, "%s", pieces[i].c_str());
            g_MenuMusicList.push_back(e);
        }
    }
    std::string Playing() const {
        // The range check covers both the -1 of no stream and an id beyond the present streams.
        if (g_MenuMusicStream < 0 || g_MenuMusicStream >= (int)g_Sound.streams.size()) return "";
        return g_Sound.streams[g_MenuMusicStream].name;
    }
    std::vector<std::string> Order() const {
        std::vector<std::string> o;
        for (const NameEntry& e : g_MenuMusicList) o.push_back(e.name);
        return o;
    }

    std::string dir;
    std::vector<std::string> pieces;
    bool inited = false;
};

}  // namespace

TEST_F(MenuMusicTest, APieceThatEndsHandsOverToTheNext) {
    UseList(3);
    g_MenuMusicStream = g_Sound.LoadStream(pieces[0].c_str(), 0);
    // The end notification is set before playback starts, so even a very short piece cannot finish
    // unnoticed.
    g_Sound.SetStreamSync(g_MenuMusicStream, BASS_SYNC_END, 0, OnMenuMusicEnd);
    g_Sound.PlayStream(g_MenuMusicStream, 0);
    ResourceId first = g_MenuMusicStream;

    std::vector<float> out;
    BassTest_Render(kRate / 5, &out);  // past the 50 ms piece
    BassTest_Pump();
    EXPECT_EQ(g_MenuMusicIndex, 1);
    EXPECT_EQ(Playing(), pieces[1]);
    EXPECT_NE(g_MenuMusicStream, first);
    // A freed stream keeps its slot with a flag set, so the old id can still be looked up.
    EXPECT_TRUE(g_Sound.streams[first].freed);

    // The second ends too: the notification was set again on the new stream.
    BassTest_Render(kRate / 5, &out);
    BassTest_Pump();
    EXPECT_EQ(g_MenuMusicIndex, 2);
    EXPECT_EQ(Playing(), pieces[2]);
}

TEST_F(MenuMusicTest, ThePassPlaysInFileOrderThenWrapsShuffled) {
    UseList(3);
    // A fixed seed makes the run repeatable as far as the shuffle draws on rand.
    std::srand(7);
    // Called directly, with no stream playing yet, so the handler has to cope with the -1 left by
    // ClearLists.
    OnMenuMusicEnd(0, 0, 0, nullptr);
    EXPECT_EQ(g_MenuMusicIndex, 1);
    OnMenuMusicEnd(0, 0, 0, nullptr);
    EXPECT_EQ(g_MenuMusicIndex, 2);
    EXPECT_EQ(Order(), std::vector<std::string>(pieces.begin(), pieces.end()));  // no shuffle within a pass
    bool reordered = false;
    // Each pass starts at index 2: the first call wraps to 0 and the two at the end move on to 2
    // again. Six wraps are tried because a single fair shuffle of three pieces gives file order
    // one time in six.
    for (int pass = 0; pass < 6; ++pass) {
        OnMenuMusicEnd(0, 0, 0, nullptr);
        ASSERT_EQ(g_MenuMusicIndex, 0);
        std::vector<std::string> o = Order();
        EXPECT_EQ(Playing(), o[0]);
        std::vector<std::string> sorted = o;
        std::sort(sorted.begin(), sorted.end());
        // pieces is already in sorted order, since the names differ just in their digit.
        EXPECT_EQ(sorted, pieces);  // the same pieces, each once
        reordered = reordered || o != pieces;
        OnMenuMusicEnd(0, 0, 0, nullptr);
        OnMenuMusicEnd(0, 0, 0, nullptr);
    }
    EXPECT_TRUE(reordered);
}

TEST_F(MenuMusicTest, OnePieceRepeatsAndAnEmptyListPlaysNothing) {
    UseList(1);
    for (int i = 0; i < 3; ++i) {
        // With one entry the next index, 1, is already past the end, so each call wraps to 0 and
        // starts the same piece again.
        OnMenuMusicEnd(0, 0, 0, nullptr);
        EXPECT_EQ(g_MenuMusicIndex, 0);
        EXPECT_EQ(Playing(), pieces[0]);
    }
    ResourceId last = g_MenuMusicStream;

    // The list is emptied while a stream is still held: the handler has to free that stream and
    // must not index the empty list.
    g_MenuMusicList.clear();
    OnMenuMusicEnd(0, 0, 0, nullptr);
    EXPECT_EQ(g_MenuMusicStream, -1);
    EXPECT_EQ(g_MenuMusicIndex, 0);
    EXPECT_TRUE(g_Sound.streams[last].freed);
}
