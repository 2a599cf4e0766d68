// The screens of the front end, one value each; g_AppState holds the one shown.
#pragma once

#include <cstdint>

enum class AppState : uint32_t {
    Main = 0,
    Options = 1,
    Help = 2,
    Credits = 3,
    CarSel = 4,
    TrackSel = 5,
    Race = 6,
    QuitMenu = 7,
    PlayerSelect = 8,
    GameSelect = 9,
    GameQuitMenu = 10,
    TourSel = 11,
    TourCarSel = 12,
    SelTourDifficulty = 13,
    ContTour = 14,
    TourTrackSel = 15,
    UnlockMessage = 16,
    TourStat = 17,
    TopScores = 18,
    RecordMessage = 19,
    TourRecordMessage = 20,
    TourEndRecordMessage = 21,
    DelProfile = 22,
};
