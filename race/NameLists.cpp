// The computer-driver names and the menu music list.
#include <sstream>
#include <string>

#include "race/DataLists.h"
#include "race/ListTokens.h"
#include "engine/TextTokens.h"

// Each token is a name as it stands, without a key, and is cut to the entry's field. Names are
// appended, so a second read adds to g_AINames instead of replacing it.
void ReadAINames(std::istream& in) {
    char t[kListTokenSize];
    while (NextListToken(in, t, sizeof t) && !IsListEnd(t)) {
        NameEntry e;
        CopyText(e.name, sizeof e.name, t);
        g_AINames.push_back(e);
    }
}

// A file that cannot be read leaves the names as they were.
void ReadAINames(const char* path) {
    std::string text;
    if (!ReadListText(path, &text)) return;
    std::istringstream in(text);
    ReadAINames(in);
}

// Appends to g_MenuMusicList; tokens without a quoted Name value are skipped and do not end the
// list.
void ReadMenuMusicList(std::istream& in) {
    char t[kListTokenSize];
    while (NextListToken(in, t, sizeof t) && !IsListEnd(t)) {
        NameEntry e;
        if (QuotedValue(t, "Name", e.name, sizeof e.name)) g_MenuMusicList.push_back(e);
    }
}

void ReadMenuMusicList(const char* path) {
    std::string text;
    if (!ReadListText(path, &text)) return;
    std::istringstream in(text);
    ReadMenuMusicList(in);
}
