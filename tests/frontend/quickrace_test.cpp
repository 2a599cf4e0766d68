// The quick race's car and track choices: every spinner's wrap, the lock
// test on continuing, and the screens they lead to.
#include <gtest/gtest.h>

#include "frontend/QuickRace.h"
#include "tests/frontend/tour_fixture.h"

namespace {

using tourtest::Screens;

// The tests rely on the lists that Screens supplies: six cars, of which 1 and 4 are locked and 2
// is unlocked, and three tracks, of which index 1 is locked and 2 is not.
class QuickRace : public Screens {};

// The direction gives only the sign; the step size belongs to the function. Laps move by two
// within 2 to 8, so 8 goes to 2 and back. Opponents run from 0 to 3, strength from 0 to 2, tracks
// over the list. A stored track 9 stepped down would give 8, still outside three tracks, and so
// lands on the last, 2.
TEST_F(QuickRace, SpinnersStepAndWrap) {
    struct Case {
        const char* what;
        // Points into g_Profile, so a row sets and checks the very field that its step function
        // changes.
        int* field;
        void (*step)(int);
        int from, dir, to;
    };
    const Case cases[] = {
        {"laps", &g_Profile.laps, StepQuickLaps, 4, +1, 6},
        {"laps", &g_Profile.laps, StepQuickLaps, 8, +1, 2},
        {"laps", &g_Profile.laps, StepQuickLaps, 2, -1, 8},
        {"laps", &g_Profile.laps, StepQuickLaps, 6, -1, 4},
        {"laps", &g_Profile.laps, StepQuickLaps, 7, +1, 2},  // odd count from a file
        {"opponents", &g_Profile.opponents, StepQuickOpponents, 3, +1, 0},
        {"opponents", &g_Profile.opponents, StepQuickOpponents, 0, -1, 3},
        {"opponents", &g_Profile.opponents, StepQuickOpponents, 1, +1, 2},
        {"strength", &g_Profile.aiStrength, StepQuickStrength, 0, -1, 2},
        {"strength", &g_Profile.aiStrength, StepQuickStrength, 2, +1, 0},
        {"track", &g_Profile.quickTrack, StepQuickTrack, 2, +1, 0},
        {"track", &g_Profile.quickTrack, StepQuickTrack, 0, -1, 2},
        {"track", &g_Profile.quickTrack, StepQuickTrack, 9, -1, 2},  // stored beyond the list
    };
    for (const Case& c : cases) {
        *c.field = c.from;
        c.step(c.dir);
        EXPECT_EQ(*c.field, c.to) << c.what << " from " << c.from << " by " << c.dir;
    }

    // An odd count stays odd while it fits: 3, 5, 7. The next would be 9, above 8, and wraps to
    // the even 2.
    g_Profile.laps = 3;
    for (int want : {5, 7, 2}) {
        StepQuickLaps(+1);
        EXPECT_EQ(g_Profile.laps, want);
    }

    g_Profile.quickTrack = 0;
    StepQuickTrack(+1);
    EXPECT_EQ(g_TopScoresTrack, 1) << "the top ten follows the track";

    g_Profile.direction = 0;
    ToggleQuickDirection();
    EXPECT_EQ(g_Profile.direction, 1);
    ToggleQuickDirection();
    EXPECT_EQ(g_Profile.direction, 0);
}

// Stepping ignores locks so that locked cars can be looked at; the lock is tested only on
// confirming. StepCar changes the index it is handed and returns false, leaving it alone, when the
// list is empty.
TEST_F(QuickRace, CarStepsReachLockedCarsAndWrapOverTheList) {
    int car = 5;
    ASSERT_TRUE(StepCar(&car, +1));
    EXPECT_EQ(car, 0);
    ASSERT_TRUE(StepCar(&car, -1));
    EXPECT_EQ(car, 5);
    ASSERT_TRUE(StepCar(&car, -1));
    EXPECT_EQ(car, 4);
    EXPECT_FALSE(IsCarUnlocked(4));

    g_CarList.clear();
    car = 2;
    EXPECT_FALSE(StepCar(&car, +1));
    EXPECT_EQ(car, 2);
    g_TrackList.clear();
    g_Profile.quickTrack = 1;
    StepQuickTrack(+1);
    EXPECT_EQ(g_Profile.quickTrack, 1) << "an empty list leaves the index alone";
    EXPECT_FALSE(QuickTrackChosen());
}

TEST_F(QuickRace, OnlyUnlockedChoicesGoOn) {
    OpenQuickCarSel();
    EXPECT_EQ(g_AppState, AppState::CarSel);
    EXPECT_FLOAT_EQ(g_ShowcaseAngle, 90.0f);
    EXPECT_TRUE(g_GUI.IsVisible("IDD_CarSel"));

    // Car 1 is in the list but locked, while 99 and -1 are outside it. All three are refused in
    // the same way, and the screen stays.
    for (int locked : {1, 99, -1}) {
        g_Profile.quickCar = locked;
        EXPECT_FALSE(ConfirmQuickCar()) << locked;
        EXPECT_EQ(g_AppState, AppState::CarSel);
    }

    g_Profile.quickCar = 2;
    // Set directly and not through StepQuickTrack, so the check on g_TopScoresTrack below shows
    // that opening the track screen updates it as well.
    g_Profile.quickTrack = 2;
    ASSERT_TRUE(ConfirmQuickCar());
    EXPECT_EQ(g_AppState, AppState::TrackSel);
    EXPECT_FALSE(g_GUI.IsVisible("IDD_CarSel"));
    EXPECT_TRUE(g_GUI.IsVisible("IDD_TrackSel"));
    EXPECT_FLOAT_EQ(g_GUI.GetY("IDD_TrackSel"), 0.645f - 0.15f);
    EXPECT_EQ(g_TopScoresTrack, 2);

    EXPECT_TRUE(QuickTrackChosen());
    g_Profile.quickTrack = 1;
    EXPECT_FALSE(QuickTrackChosen()) << "Beta is locked";

    BackToQuickCarSel();
    EXPECT_EQ(g_AppState, AppState::CarSel);
    EXPECT_TRUE(g_GUI.IsVisible("IDD_CarSel"));
    EXPECT_FALSE(g_GUI.IsVisible("IDD_TrackSel"));
}

// A blank is not the stored byte 0xE0, case counts, and the beginning "Ca" does not match "Car".
// An empty list unlocks nothing.
TEST_F(QuickRace, UnlockTestMatchesWholeNamesByteForByte) {
    const std::vector<NameEntry> list = {tourtest::Name("Wild\xE0West"), tourtest::Name("Car")};
    EXPECT_TRUE(IsNameUnlocked(list, "Wild\xE0West"));
    EXPECT_FALSE(IsNameUnlocked(list, "Wild West"));
    EXPECT_FALSE(IsNameUnlocked(list, "car"));
    EXPECT_FALSE(IsNameUnlocked(list, "Ca"));
    EXPECT_FALSE(IsNameUnlocked({}, "Car"));
}

}  // namespace
