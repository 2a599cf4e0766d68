// Player profiles: the slot files on disk (create, load, save, delete), the
// name kept as one token, damaged files, and the profile screens.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "engine/TextTokens.h"
#include "frontend/AppGlobals.h"
#include "frontend/PlayerProfile.h"
#include "frontend/gui/GUI_Manager.h"
#include "tests/frontend/app_fixture.h"
#include "tests/frontend/gui_test_skin.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppFolder;
using apptest::ReadText;

const std::string kAnnaFile =
    "Anna\r\n1\r\n0\r\n1\r\n0\r\n4\r\n0\r\n3\r\n0\r\n-1\r\n1\r\n"
    "-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n"
    "0\r\n0\r\n0\r\n0\r\n-1\r\n-1\r\n-1\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"
    "Beemer\r\nMars\r\nEnd\r\n"
    "Countryside\xE0"
    "1\r\nWild\xE0West\xE0"
    "1\r\nGreece\r\nEnd\r\n"
    "Tour\xE0"
    "1\r\nEnd\r\n";

// Fixture for tests that touch slot files. Paths are relative, and g_Profile is replaced by a
// fresh object before and after each test, so neither a slot name nor changed settings carry over
// to the next one.
class ProfileFiles : public ::testing::Test {
protected:
    // The folder member is built in the initialiser list, so it exists before the body creates the
    // relative directory that the slots go into.
    ProfileFiles() : folder(AppFolder::Empty) { fs::create_directories("Data/Profiles"); }
    void SetUp() override { g_Profile = PlayerProfile(); }
    void TearDown() override { g_Profile = PlayerProfile(); }
    static std::string Slot(int n) { return ReadText("Data/Profiles/Slot" + std::to_string(n)); }
    AppFolder folder;
};

// Proves writing and reading against fixed bytes rather than only against each other: a mistake
// made the same way in both would survive a plain round trip.
TEST_F(ProfileFiles, NewProfileWritesTheDefaultFileAndReadsBackTheSameBytes) {
    ASSERT_TRUE(g_Profile.Create("Slot1", "Anna"));
    EXPECT_EQ(Slot(1), kAnnaFile);
    // Guards the line numbers used by WithLine and CutAfter below: 1 name, 32 numbers, 3 lines of
    // cars, 4 of tracks and 2 of tours make 42.
    EXPECT_EQ(apptest::Lines(Slot(1)).size(), 42u);

    PlayerProfile p;
    p.Load("Slot1");
    EXPECT_STREQ(p.fileName, "Slot1");
    EXPECT_STREQ(p.name, "Anna");
    ASSERT_EQ(p.unlockedTracks.size(), 3u);
    EXPECT_STREQ(p.unlockedTracks[1].name, "Wild\xE0West\xE0"
                                           "1");
    // With the old file gone, the bytes compared next can only come from what Load put into p, not
    // from what Create wrote.
    fs::remove("Data/Profiles/Slot1");
    ASSERT_TRUE(p.Save());
    EXPECT_EQ(Slot(1), kAnnaFile);
}

// Every value set here differs from the default file, so a field that is not saved or not loaded
// shows up as its default, for example 4 laps instead of 8.
TEST_F(ProfileFiles, ChangedFieldsAndAnEmptyListRoundTrip) {
    ASSERT_TRUE(g_Profile.Create("Slot4", "Bo"));
    g_Profile.cameraMode = 3;
    g_Profile.laps = 8;
    g_Profile.direction = 1;
    g_Profile.opponents = 0;
    CopyText(g_Profile.tourName, sizeof g_Profile.tourName, "Tour\xE0"
                                                            "1");
    g_Profile.stageResults[2] = 1;
    g_Profile.scores[3] = 17;
    CopyText(g_Profile.aiNames[1], sizeof g_Profile.aiNames[1], "Zed");
    g_Profile.unlockedTours.clear();
    ASSERT_TRUE(g_Profile.Save());
    // One "End" closes the track list, the next one the empty tour list. An empty list still needs
    // its own "End" line, since that is what marks it as present.
    EXPECT_NE(Slot(4).find("Greece\r\nEnd\r\nEnd\r\n"), std::string::npos);

    PlayerProfile p;
    p.Load("Slot4");
    EXPECT_EQ(p.cameraMode, 3);
    EXPECT_EQ(p.laps, 8);
    EXPECT_EQ(p.direction, 1);
    EXPECT_EQ(p.opponents, 0);
    EXPECT_STREQ(p.tourName, g_Profile.tourName);
    EXPECT_EQ(p.stageResults[2], 1);
    EXPECT_EQ(p.scores[3], 17);
    EXPECT_STREQ(p.aiNames[1], "Zed");
    // The default profile holds one tour, so an empty result shows that the stored empty list was
    // taken over and the default entry did not come back.
    EXPECT_TRUE(p.unlockedTours.empty());
    EXPECT_EQ(p.unlockedCars.size(), 2u);
}

// A typed blank must not split the name into two tokens of the file.
TEST_F(ProfileFiles, ABlankInTheNameIsStoredAsOneToken) {
    ASSERT_TRUE(g_Profile.Create("Slot2", "Anna Lee"));
    // Ten bytes are four for "Anna", one for 0xE0, three for "Lee" and two for the line end.
    EXPECT_EQ(Slot(2).substr(0, 10), "Anna\xE0Lee\r\n");
    PlayerProfile p;
    p.Load("Slot2");
    EXPECT_STREQ(p.name, "Anna\xE0Lee");
    // If the name were split, "Lee" would be read as the camera mode and each later value would
    // move by one. The default camera mode and the single tour show that the reader is still in
    // step.
    EXPECT_EQ(p.cameraMode, 1);
    EXPECT_EQ(p.unlockedTours.size(), 1u);
}

// Names are matched whole and with case: "Slot10" starts with a valid name and "slot1" differs
// only in one letter, yet both fail, as do names with path parts.
TEST_F(ProfileFiles, OnlyTheFiveSlotNamesReachAPath) {
    for (const char* bad : {"", "Slot0", "Slot6", "Slot10", "../Slot1", "Slot1/../x", "slot1"})
        EXPECT_FALSE(g_Profile.Create(bad, "Eve")) << bad;
    // Checked once after the loop, so it covers every refused name: none of them may leave a file
    // behind.
    EXPECT_TRUE(fs::is_empty("Data/Profiles"));

    char file[16];
    // Slot numbers run from 1 to 5; 0 and 6 are the nearest values outside and must be refused.
    EXPECT_FALSE(ProfileSlotFile(0, file, sizeof file));
    EXPECT_FALSE(ProfileSlotFile(6, file, sizeof file));
    ASSERT_TRUE(ProfileSlotFile(5, file, sizeof file));
    EXPECT_STREQ(file, "Slot5");

    // A refused name still resets the profile to the defaults, named "Player", and leaves the slot
    // name empty. The Save that follows therefore has no target and returns false.
    g_Profile.Load("../../etc/passwd");
    EXPECT_STREQ(g_Profile.fileName, "");
    EXPECT_STREQ(g_Profile.name, "Player");
    EXPECT_FALSE(g_Profile.Save());
}

TEST_F(ProfileFiles, NoSaveWithoutASlotAndAMissingFileLoadsTheDefaults) {
    ASSERT_TRUE(g_Profile.Create("Slot1", "Anna"));
    g_Profile.ClearFileName();
    // Changed so that a wrongly performed Save would be visible as a difference from kAnnaFile.
    g_Profile.cameraMode = 5;
    EXPECT_FALSE(g_Profile.Save());
    EXPECT_EQ(Slot(1), kAnnaFile);

    // Loading a missing slot keeps the slot name but writes nothing; the file appears only with
    // the Save below.
    g_Profile.Load("Slot3");
    EXPECT_STREQ(g_Profile.name, "Player");
    EXPECT_STREQ(g_Profile.fileName, "Slot3");
    EXPECT_FALSE(fs::exists("Data/Profiles/Slot3"));
    ASSERT_TRUE(g_Profile.Save());
    EXPECT_TRUE(fs::exists("Data/Profiles/Slot3"));
}

// A free slot and a player called "-1" both yield the text "-1", so callers must decide by the
// return value: false for no file, true for a stored profile.
TEST_F(ProfileFiles, PeekNameTellsAFreeSlotFromAPlayerNamedLikeTheMarker) {
    char name[256];
    EXPECT_FALSE(PlayerProfile::PeekName("Slot1", name, sizeof name));
    EXPECT_STREQ(name, "-1");
    ASSERT_TRUE(g_Profile.Create("Slot1", "-1"));
    EXPECT_TRUE(PlayerProfile::PeekName("Slot1", name, sizeof name));
    EXPECT_STREQ(name, "-1");
}

// ---- damaged files

// The default file with line `line` (1-based) replaced, or cut after it.
std::string WithLine(int line, const std::string& value) {
    auto lines = apptest::Lines(kAnnaFile);
    // There is no range check, so line must be from 1 to 42.
    lines[line - 1] = value;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// Cuts only between lines: CutAfter(34) ends with the first car, "Beemer", and has no "End" after
// it. The count may be 0 to 42, as the loop does not check it.
std::string CutAfter(int lines) {
    auto all = apptest::Lines(kAnnaFile);
    std::string out;
    for (int i = 0; i < lines; ++i) out += all[i] + "\n";
    return out;
}

// The lists the indexes are clamped to: empty unless a test fills them.
class ProfileRead : public ::testing::Test {
protected:
    void SetUp() override { ClearLists(); }
    void TearDown() override { ClearLists(); }
    // Read limits the car, track and tour indexes by these global lists, so leftovers from another
    // test would change the expected numbers.
    static void ClearLists() {
        g_CarList.clear();
        g_TrackList.clear();
        g_TourList.clear();
    }
};

// Each row damages one place and lists all the results, so a fault that spreads into neighbouring
// fields is caught too. Numbers out of range are pulled to the nearest limit: camera mode 99 gives
// 5 and -7 gives 0, laps 1000 give 8 and 0 gives 2. Odd laps go down to an even count, 5 to 4.
// Text, or a number too big for int, leaves the default instead, so 99999999999 gives camera mode
// 1, not 5. With the lists empty, car index 40 and tour index -3 both end at 0.
TEST_F(ProfileRead, DamagedFilesStopOrAreClampedWithoutHanging) {
    const struct {
        const char* what;
        std::string text;
        int cameraMode, laps, quickCar, tourIndex, opponents;
        size_t cars, tracks, tours;
    } cases[] = {
        {"empty", "", 1, 4, 0, 0, 3, 2, 3, 1},
        {"cut in the values", CutAfter(5), 1, 4, 0, 0, 3, 2, 3, 1},
        {"cut in the car list", CutAfter(34), 1, 4, 0, 0, 3, 1, 3, 1},
        {"track list without End", CutAfter(38), 1, 4, 0, 0, 3, 2, 2, 1},
        {"laps not a number", WithLine(6, "four"), 1, 4, 0, 0, 3, 2, 3, 1},
        {"camera mode too large", WithLine(2, "99"), 5, 4, 0, 0, 3, 2, 3, 1},
        {"camera mode negative", WithLine(2, "-7"), 0, 4, 0, 0, 3, 2, 3, 1},
        {"laps too many", WithLine(6, "1000"), 1, 8, 0, 0, 3, 2, 3, 1},
        {"laps zero", WithLine(6, "0"), 1, 2, 0, 0, 3, 2, 3, 1},
        {"laps odd", WithLine(6, "5"), 1, 4, 0, 0, 3, 2, 3, 1},
        {"car index past the list", WithLine(29, "40"), 1, 4, 0, 0, 3, 2, 3, 1},
        {"tour index negative", WithLine(9, "-3"), 1, 4, 0, 0, 3, 2, 3, 1},
        {"too many opponents", WithLine(8, "12"), 1, 4, 0, 0, 3, 2, 3, 1},
        {"number past int", WithLine(2, "99999999999"), 1, 4, 0, 0, 3, 2, 3, 1},
        {"overlong name", WithLine(1, std::string(5000, 'x')), 1, 4, 0, 0, 3, 2, 3, 1},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        PlayerProfile p;
        p.ResetDefaults("Player");
        p.Read(in);
        EXPECT_EQ(p.cameraMode, c.cameraMode) << c.what;
        EXPECT_EQ(p.laps, c.laps) << c.what;
        EXPECT_EQ(p.quickCar, c.quickCar) << c.what;
        EXPECT_EQ(p.tourIndex, c.tourIndex) << c.what;
        EXPECT_EQ(p.opponents, c.opponents) << c.what;
        EXPECT_EQ(p.unlockedCars.size(), c.cars) << c.what;
        EXPECT_EQ(p.unlockedTracks.size(), c.tracks) << c.what;
        EXPECT_EQ(p.unlockedTours.size(), c.tours) << c.what;
        // The 5000-character name has to be shortened with room left for the terminating zero,
        // hence less than the buffer size and not equal to it.
        EXPECT_LT(std::string(p.name).size(), sizeof p.name) << c.what;
    }
}

// With lists that are not empty the upper limit is the last index: track 7 of two tracks becomes
// 1, and tour car 9 of three cars becomes 2.
TEST_F(ProfileRead, IndexesAreKeptInsideTheLoadedLists) {
    g_CarList.resize(3);
    g_TrackList.resize(2);
    g_TourList.resize(1);
    std::istringstream in(WithLine(3, "7") /* quickTrack */);
    PlayerProfile p;
    p.ResetDefaults("Player");
    p.Read(in);
    EXPECT_EQ(p.quickTrack, 1);
    std::istringstream in2(WithLine(30, "9") /* tourCar */);
    p.Read(in2);
    EXPECT_EQ(p.tourCar, 2);
}

// ---- the profile screens

class ProfileScreens : public ProfileFiles {
protected:
    // The base goes first, because the screens need the slot folder and a fresh g_Profile. Only
    // the windows and controls these tests look up are created, and the skin is filled before the
    // root is initialised with it.
    void SetUp() override {
        ProfileFiles::SetUp();
        guitest::ResetGlobals();
        g_GUI.Clear();
        g_ActiveGUI = &g_GUI;
        guitest::FillPlainSkin(g_GUI.skin);
        g_GUI.root.Init(g_GUI.skin);
        g_GUI.CreateWindow("IDD_Main", 0, 0, 1, 1);
        g_GUI.CreateWindow("IDD_GameSelect", 0, 0, 1, 1);
        g_GUI.CreateStatic("IDD_GameSelect", "IDGS_User", 0.1f, 0.1f, 0.2f, 0.05f);
        g_GUI.CreateWindow("IDD_DelProfile", 0.3f, 0.3f, 0.4f, 0.2f);
        g_GUI.CreateWindow("IDD_PlayerSelect", 0.2f, 0.2f, 0.6f, 0.4f);
        // Control names end in the slot number, 1 to 5, the same numbering as the files; Caption
        // and Shown rebuild the names in this way.
        for (int n = 1; n <= 5; ++n) {
            const std::string s = std::to_string(n);
            g_GUI.CreateButton("IDD_PlayerSelect", ("IDPS_PLSEL" + s).c_str(), 0.0f, 0.05f * n, 0.3f, 0.04f);
            g_GUI.CreateButton("IDD_PlayerSelect", ("IDPS_DelPL" + s).c_str(), 0.3f, 0.05f * n, 0.1f, 0.04f);
            g_GUI.CreateStatic("IDD_PlayerSelect", ("IDPS_OkPL" + s).c_str(), 0.4f, 0.05f * n, 0.1f, 0.04f);
        }
        g_AppState = AppState::Main;
        g_NameEntryMode = 0;
        g_ProfileSlot = 0;
        // Deliberately not 0, so that the tests can see a created or loaded profile set the index
        // to 0.
        g_TourIndex = 7;
    }
    // Undoes SetUp in reverse, with the base last, and puts g_TourIndex back to 0.
    void TearDown() override {
        g_GUI.Clear();
        guitest::ResetGlobals();
        g_AppState = AppState::Main;
        g_NameEntryMode = 0;
        g_ProfileSlot = 0;
        g_TourIndex = 0;
        ProfileFiles::TearDown();
    }
    static std::string Caption(const char* prefix, int n) {
        const char* t = g_GUI.GetText((prefix + std::to_string(n)).c_str());
        // GetText can give null, from which a std::string must not be built; the empty string
        // makes the comparison fail normally instead.
        return t ? t : "";
    }
    static bool Shown(const char* prefix, int n) { return g_GUI.IsVisible((prefix + std::to_string(n)).c_str()); }
};

TEST_F(ProfileScreens, OpeningShowsNamesAndFreeSlotsAndChoosesNoProfile) {
    // Created through temporaries, so g_Profile is untouched until the Load two lines below.
    ASSERT_TRUE(PlayerProfile().Create("Slot2", "Anna"));
    ASSERT_TRUE(PlayerProfile().Create("Slot4", "-1"));
    // Gives g_Profile a slot name first; otherwise the later check that opening the screen empties
    // it would prove nothing.
    g_Profile.Load("Slot2");
    OpenPlayerSelect();
    EXPECT_EQ(g_AppState, AppState::PlayerSelect);
    EXPECT_TRUE(g_GUI.IsVisible("IDD_PlayerSelect"));
    EXPECT_STREQ(g_Profile.fileName, "");
    const char* expected[] = {"New Player", "Anna", "New Player", "-1", "New Player"};
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(Caption("IDPS_PLSEL", n), expected[n - 1]) << n;
        // Only the taken slots 2 and 4 offer deletion. Slot 4, whose player is named "-1", would
        // be missed if the screen judged by the name.
        EXPECT_EQ(Shown("IDPS_DelPL", n), n == 2 || n == 4) << n;
        EXPECT_FALSE(Shown("IDPS_OkPL", n)) << n;
    }
}

// Follows a free slot from activation to a saved file: the caption becomes the input field, with
// "_" as its cursor, and a refused confirmation keeps the entry mode on.
TEST_F(ProfileScreens, TypedNameCreatesTheProfileAndStartsAtTheFirstTournament) {
    OpenPlayerSelect();
    ActivateProfileSlot(3);
    EXPECT_EQ(g_ProfileSlot, 3);
    EXPECT_EQ(g_NameEntryMode, 1);
    EXPECT_EQ(Caption("IDPS_PLSEL", 3), "_");
    EXPECT_TRUE(Shown("IDPS_OkPL", 3));

    EXPECT_FALSE(ConfirmProfileName()) << "the cursor alone is no name";
    EXPECT_EQ(g_NameEntryMode, 1);

    // Replaces keyboard input. The trailing "_" is the cursor and must not become part of the
    // name, and the blank is stored as 0xE0.
    g_GUI.SetText("IDPS_PLSEL3", "Al Bo_");
    ASSERT_TRUE(ConfirmProfileName());
    EXPECT_EQ(g_NameEntryMode, 0);
    EXPECT_EQ(g_AppState, AppState::GameSelect);
    EXPECT_EQ(g_TourIndex, 0);
    EXPECT_FALSE(g_GUI.IsVisible("IDD_PlayerSelect"));
    EXPECT_TRUE(g_GUI.IsVisible("IDD_GameSelect"));
    EXPECT_STREQ(g_GUI.GetText("IDGS_User"), "Al\xE0"
                                             "Bo");
    EXPECT_STREQ(g_Profile.fileName, "Slot3");
    EXPECT_EQ(Slot(3).substr(0, 7), "Al\xE0"
                                    "Bo\r\n");
}

TEST_F(ProfileScreens, EscapeWhileTypingFreesTheSlotAgain) {
    OpenPlayerSelect();
    ActivateProfileSlot(1);
    CancelProfileName();
    EXPECT_EQ(g_NameEntryMode, 0);
    EXPECT_EQ(Caption("IDPS_PLSEL", 1), "New Player");
    EXPECT_FALSE(Shown("IDPS_OkPL", 1));
    // Activating a free slot must not leave a file behind if the entry is given up.
    EXPECT_FALSE(fs::exists("Data/Profiles/Slot1"));
}

// A player named "-1" (the marker of a free slot) is loaded, not overwritten.
TEST_F(ProfileScreens, ATakenSlotLoadsItsProfileWhateverItsName) {
    PlayerProfile minus;
    ASSERT_TRUE(minus.Create("Slot5", "-1"));
    minus.tourIndex = 0;
    // Differs from the default 1, so it tells a loaded profile from one that was created anew over
    // the slot.
    minus.cameraMode = 4;
    ASSERT_TRUE(minus.Save());
    const std::string before = Slot(5);
    OpenPlayerSelect();
    ActivateProfileSlot(5);
    EXPECT_EQ(g_NameEntryMode, 0);
    EXPECT_EQ(g_AppState, AppState::GameSelect);
    EXPECT_EQ(g_Profile.cameraMode, 4);
    EXPECT_STREQ(g_Profile.fileName, "Slot5");
    EXPECT_EQ(g_TourIndex, 0);
    EXPECT_EQ(Slot(5), before);

    for (int bad : {0, 6, -1}) {
        // Set again on each pass, since the slot loaded above has already moved the state to
        // GameSelect. Both functions must ignore the numbers 0, 6 and -1.
        g_AppState = AppState::PlayerSelect;
        ActivateProfileSlot(bad);
        OpenDeleteProfile(bad);
        EXPECT_EQ(g_AppState, AppState::PlayerSelect) << bad;
    }
}

// ConfirmDeleteProfile takes no argument and acts on the slot given to OpenDeleteProfile, so the
// two calls belong together. Cancelling comes first, to show that opening the question alone
// removes nothing.
TEST_F(ProfileScreens, DeletingASlotLeavesTheOtherFilesAlone) {
    for (int n = 1; n <= 5; ++n) ASSERT_TRUE(PlayerProfile().Create(("Slot" + std::to_string(n)).c_str(), "P"));
    OpenPlayerSelect();

    OpenDeleteProfile(3);
    EXPECT_EQ(g_AppState, AppState::DelProfile);
    EXPECT_TRUE(g_GUI.IsVisible("IDD_DelProfile"));
    EXPECT_FALSE(g_GUI.IsVisible("IDD_PlayerSelect"));
    CancelDeleteProfile();
    EXPECT_EQ(g_AppState, AppState::PlayerSelect);
    EXPECT_TRUE(fs::exists("Data/Profiles/Slot3"));

    OpenDeleteProfile(3);
    ConfirmDeleteProfile();
    EXPECT_EQ(g_AppState, AppState::PlayerSelect);
    EXPECT_FALSE(g_GUI.IsVisible("IDD_DelProfile"));
    EXPECT_TRUE(g_GUI.IsVisible("IDD_PlayerSelect"));
    EXPECT_EQ(Caption("IDPS_PLSEL", 3), "New Player");
    EXPECT_FALSE(Shown("IDPS_DelPL", 3));
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(fs::exists("Data/Profiles/Slot" + std::to_string(n)), n != 3) << n;

    // Leaving and reopening shows that the free slot lasts beyond the refresh made right after the
    // deletion.
    LeavePlayerSelect();
    OpenPlayerSelect();
    EXPECT_EQ(Caption("IDPS_PLSEL", 3), "New Player");
    LeavePlayerSelect();
    EXPECT_EQ(g_AppState, AppState::Main);
}

}  // namespace
