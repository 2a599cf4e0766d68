// The race tracks of "Data/TrackList.txt", in list order. Names show a blank
// where they hold the byte 0xE0. Each track has two scenes under
// "Data/Scenes/" (scene + ".txt" forward, scene + "_Back.txt" backward) and
// a map picture "Texture/Maps/" + scene + ".tga".
#pragma once

#include <string>

namespace content {

struct RaceTrack {
    const char* name;
    const char* scene;
};

inline constexpr RaceTrack kRaceTracks[] = {
    {"Countryside\xE0" "1", "Greenvale"},
    {"Wild\xE0West\xE0" "1", "WildWest1"},
    {"Greece", "Greece"},
    {"Highland", "Highland"},  // unlocked by winning the first tournament
};

inline std::string ForwardScene(const RaceTrack& t) { return std::string(t.scene) + ".txt"; }
inline std::string BackwardScene(const RaceTrack& t) { return std::string(t.scene) + "_Back.txt"; }
inline std::string MapPicture(const RaceTrack& t) { return std::string("Texture/Maps/") + t.scene + ".tga"; }

}  // namespace content
