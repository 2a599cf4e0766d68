/*
 * Appends one track per block of four tokens to g_TrackList and drops a block that breaks off.
 * Only the path overload loads map textures, after the whole text has been read.
 */
#include <sstream>
#include <string>

#include "race/DataLists.h"
#include "race/ListTokens.h"

void ReadTrackList(std::istream& in) {
    char t[kListTokenSize];
    while (NextListToken(in, t, sizeof t) && !IsListEnd(t)) {
        TrackDesc d;
        QuotedValue(t, "Name", d.Name, sizeof d.Name);
        if (!NextListToken(in, t, sizeof t)) return;
        QuotedValue(t, "Track_Fwd", d.Track_Fwd, sizeof d.Track_Fwd);
        if (!NextListToken(in, t, sizeof t)) return;
        QuotedValue(t, "Track_Bck", d.Track_Bck, sizeof d.Track_Bck);
        if (!NextListToken(in, t, sizeof t)) return;
        QuotedValue(t, "MapTexture", d.MapTexture, sizeof d.MapTexture);
        g_TrackList.push_back(d);
    }
}

void ReadTrackList(const char* path) {
    std::string text;
    if (!ReadListText(path, &text)) return;
    std::istringstream in(text);
    // Tracks already in the list before this call keep their texture references; only those from
    // this index on are loaded.
    size_t first = g_TrackList.size();
    ReadTrackList(in);
    // Every track a slot of its own, the path as written.
    for (size_t i = first; i < g_TrackList.size(); ++i)
        g_TrackList[i].mapTextureRef = g_TextureManager.Load(g_TrackList[i].MapTexture, "", false);
}
