// libFuzzer target: the top-ten reader over arbitrary bytes on three tracks,
// then the writer.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "engine/TextTokens.h"
#include "frontend/TopTen.h"

// The reader works on global lists, so they are rebuilt before each input and emptied after it;
// otherwise one input's result could depend on the last.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const tracks[] = {"Alpha", "Beta", "Gamma"};
    g_TrackList.clear();
    for (const char* n : tracks) {
        TrackDesc t;
        CopyText(t.Name, sizeof t.Name, n);
        g_TrackList.push_back(t);
    }
    g_AINames.resize(4);
    // The four names become one letter each, "a" to "d", so that they differ.
    for (size_t i = 0; i < g_AINames.size(); ++i) g_AINames[i].name[0] = (char)('a' + i);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::in | std::ios::binary);
    ReadTopTen(in);
    (void)WriteTopTenText();
    g_TrackList.clear();
    g_AINames.clear();
    return 0;
}
