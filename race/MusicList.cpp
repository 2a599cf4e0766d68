/*
 * Fills a music list from Name tokens and mixes its order by repeated random swaps, working only
 * on the stream and list passed in.
 */
#include "race/MusicList.h"

#include <cstdlib>
#include <utility>

#include "race/ListTokens.h"

namespace {

// Index 0..n-1 from one draw of the runtime's generator.
size_t DrawIndex(size_t n) {
    // A draw of 32767 makes the fraction exactly 1, so n = 5 would give index 5; the next line
    // turns that into 4. An n of 0 would wrap n - 1, which is why the shuffle returns early on an
    // empty list.
    size_t i = (size_t)((float)n * ((float)std::rand() / 32767.0f));
    return i < n ? i : n - 1;
}

}  // namespace

void ReadMusicEntries(std::istream& in, std::vector<NameEntry>* list) {
    char token[kListTokenSize];
    while (NextListToken(in, token, sizeof token) && !IsListEnd(token)) {
        NameEntry entry;
        if (QuotedValue(token, "Name", entry.name, sizeof entry.name)) list->push_back(entry);
    }
}

void ShuffleMusicList(std::vector<NameEntry>* list) {
    const size_t n = list->size();
    if (n == 0) return;
    for (int i = 0; i < 50; ++i) {
        const size_t a = DrawIndex(n);
        const size_t b = DrawIndex(n);
        std::swap((*list)[a], (*list)[b]);
    }
}
