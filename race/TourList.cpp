/*
 * Reads tours from a text list and appends them to g_TourList. The path overload loads the whole
 * text and passes it to the stream overload, which reads block by block: name, numbers, three name
 * lists and then the stages. Values are taken by position, so the token order is fixed. A tour is
 * stored only after its whole block has been read, so a text that breaks off loses just the
 * unfinished one.
 */
#include <sstream>
#include <string>

#include "engine/Log.h"
#include "race/DataLists.h"
#include "race/ListTokens.h"
#include "engine/TextTokens.h"

namespace {

// Bare names up to "End"; false when the text ends first.
bool ReadNames(std::istream& in, std::vector<NameEntry>* names) {
    char t[kListLongTokenSize];
    while (NextListToken(in, t, sizeof t)) {
        if (IsListEnd(t)) return true;
        NameEntry e;
        CopyText(e.name, sizeof e.name, t);
        names->push_back(e);
    }
    return false;
}

bool ReadStage(std::istream& in, TourTrackEntry* s) {
    char t[kListTokenSize];
    if (!NextListToken(in, t, sizeof t)) return false;
    QuotedValue(t, "TrackName", s->TrackName, sizeof s->TrackName);
    if (!NextListToken(in, t, sizeof t)) return false;
    IntValue(t, "Direction", &s->Direction);
    if (!NextListToken(in, t, sizeof t)) return false;
    IntValue(t, "Laps", &s->Laps);
    if (!NextListToken(in, t, sizeof t)) return false;
    IntValue(t, "Difficulty", &s->Difficulty);
    return true;
}

// One block after its Name token; false when the text ends inside it.
bool ReadTour(std::istream& in, TourDesc* d) {
    char t[kListTokenSize];
    if (!NextListToken(in, t, sizeof t)) return false;
    IntValue(t, "Laps", &d->Laps);
    if (!NextListToken(in, t, sizeof t)) return false;
    IntValue(t, "Difficulty", &d->Difficulty);
    if (!NextListToken(in, t, sizeof t)) return false;
    IntValue(t, "Num_Tracks", &d->Num_Tracks);
    // The three lists are told apart only by their order, each closed by its own end token.
    if (!ReadNames(in, &d->unlockCars) || !ReadNames(in, &d->unlockTracks) || !ReadNames(in, &d->unlockTours))
        return false;
    // Stages past the tenth are read, so the next block starts where it should,
    // and not kept.
    for (int i = 0; i < d->Num_Tracks; ++i) {
        TourTrackEntry extra;
        // With Num_Tracks at 12, passes 0 to 9 fill the tour and passes 10 and 11 go to extra.
        if (!ReadStage(in, i < kMaxTourStages ? &d->stages[i] : &extra)) return false;
    }
    return true;
}

}  // namespace

void ReadTourList(std::istream& in) {
    char t[kListTokenSize];
    while (NextListToken(in, t, sizeof t) && !IsListEnd(t)) {
        TourDesc d;
        QuotedValue(t, "Name", d.Name, sizeof d.Name);
        if (!ReadTour(in, &d)) return;
        // The count is cut only after ReadTour has used it in full; cut earlier, the surplus
        // stages would be read as the next tour.
        if (d.Num_Tracks > kMaxTourStages) {
            g_Log.Write((std::string("Tour list: ") + d.Name + " has more than 10 stages; the first 10 are kept").c_str());
            d.Num_Tracks = kMaxTourStages;
        }
        if (d.Num_Tracks < 1) {
            g_Log.Write((std::string("Tour list: ") + d.Name + " has no stage and is left out").c_str());
            continue;
        }
        g_TourList.push_back(d);
    }
}

void ReadTourList(const char* path) {
    std::string text;
    if (!ReadListText(path, &text)) return;
    std::istringstream in(text);
    ReadTourList(in);
}
