// The race's lists: "Data/TrackList.txt", "Data/TourList.txt" and
// "Data/AI Names.txt". Names show a blank where they hold the byte 0xE0.
#include <string>
#include <vector>

#include "tools/content/ContentCommon.h"
#include "tools/content/Modules.h"
#include "tools/content/RaceTracks.h"

namespace content {

namespace {

// Builds the track, tour and AI name lists as strings and writes each with one WriteText call, a
// closing End line after its entries. Track names come from kRaceTracks in both the track list and
// the tour stages, so the two agree. The byte here joins the parts of tour and AI names at run
// time.
const char kBlank[] = "\xE0";

// The value is not escaped, so it must not contain a quote.
std::string Quoted(const char* key, const std::string& value) { return std::string(key) + "=\"" + value + "\"\n"; }

struct Stage {
    const char* track;
    int direction;  // 1 forward, 0 backward
    int laps;
    int difficulty;
};

struct Tour {
    std::string name;
    int laps, difficulty;
    std::vector<std::string> cars, tracks, tours;  // what winning it unlocks
    std::vector<Stage> stages;
};

void WriteTrackList() {
    std::string t;
    for (const RaceTrack& r : kRaceTracks) {
        t += Quoted("Name", r.name);
        t += Quoted("Track_Fwd", ForwardScene(r));
        t += Quoted("Track_Bck", BackwardScene(r));
        t += Quoted("MapTexture", MapPicture(r));
    }
    WriteText("Data/TrackList.txt", t + "End\n");
}

void WriteTourList() {
    // Joined from pieces, because in one literal the digit after \xE0 would be read as part of the
    // hex escape.
    const std::string tour1 = std::string("Tour") + kBlank + "1", tour2 = std::string("Tour") + kBlank + "2";
    // Picked by position: reordering kRaceTracks would change which track a tour uses without an
    // error.
    const char* countryside = kRaceTracks[0].name;
    const char* west = kRaceTracks[1].name;
    const char* greece = kRaceTracks[2].name;
    const char* highland = kRaceTracks[3].name;
    // The first tour names the second as its prize through the same variable, so the names match.
    const Tour tours[] = {
        {tour1, 3, 0, {"Falcon"}, {highland}, {tour2},
         {{countryside, 1, 3, 0}, {west, 1, 3, 0}, {greece, 0, 3, 1}}},
        {tour2, 4, 1, {"Rambler", "Gecko"}, {}, {},
         {{highland, 1, 4, 1}, {greece, 1, 4, 1}, {countryside, 0, 4, 2}, {west, 0, 4, 2}}},
    };
    std::string t;
    for (const Tour& r : tours) {
        t += Quoted("Name", r.name);
        t += "Laps=" + std::to_string(r.laps) + "\n";
        t += "Difficulty=" + std::to_string(r.difficulty) + "\n";
        // The stages have no End line of their own, so their count comes first.
        t += "Num_Tracks=" + std::to_string(r.stages.size()) + "\n";
        // An empty list still writes its End. The second tour gives Rambler, Gecko and then three
        // End lines.
        for (const auto* list : {&r.cars, &r.tracks, &r.tours}) {
            for (const std::string& n : *list) t += n + "\n";
            t += "End\n";
        }
        for (const Stage& s : r.stages) {
            t += Quoted("TrackName", s.track);
            t += "Direction=" + std::to_string(s.direction) + "\n";
            t += "Laps=" + std::to_string(s.laps) + "\n";
            t += "Difficulty=" + std::to_string(s.difficulty) + "\n";
        }
    }
    WriteText("Data/TourList.txt", t + "End\n");
}

void WriteAINames() {
    // First and last names, stored as one token.
    const char* names[][2] = {
        {"Rosa", "Kettle"}, {"Ivo", "Brand"},   {"Mara", "Stein"}, {"Tomas", "Vale"},  {"Lena", "Frost"},
        {"Oskar", "Dunn"},  {"Nina", "Rook"},   {"Piet", "Haller"}, {"Jules", "Marek"}, {"Aiko", "Sand"},
        {"Bruno", "Kai"},   {"Edda", "Lind"},   {"Felix", "Rowe"}, {"Greta", "Moss"},  {"Hugo", "Treml"},
        {"Iris", "Valen"},
    };
    std::string t;
    for (const auto& n : names) t += std::string(n[0]) + kBlank + n[1] + "\n";
    WriteText("Data/AI Names.txt", t + "End\n");
}

}  // namespace

void WriteRaceLists() {
    WriteTrackList();
    WriteTourList();
    WriteAINames();
}

}  // namespace content
