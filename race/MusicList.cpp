#include "race/MusicList.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "scene/SceneTokens.h"

namespace {

// Index 0..n-1 from one draw of the runtime's generator.
size_t DrawIndex(size_t n) {
    size_t i = (size_t)((float)n * ((float)std::rand() / 32767.0f));
    return i < n ? i : n - 1;
}

}  // namespace

void ReadMusicEntries(std::istream& in, std::vector<NameEntry>* list) {
    static const char kKey[] = "Name=\"";
    const size_t keyLength = sizeof kKey - 1;
    char token[kSceneTokenSize];
    while (ReadSceneToken(in, token, sizeof token)) {
        if (std::strcmp(token, "End") == 0) break;
        if (std::strncmp(token, kKey, keyLength) != 0) continue;
        const char* path = token + keyLength;
        size_t length = std::strlen(path);
        // The closing quote is dropped; without one the entry stays empty.
        length = (length > 0 && path[length - 1] == '"') ? length - 1 : 0;
        NameEntry entry;
        if (length > sizeof entry.name - 1) length = sizeof entry.name - 1;
        std::memcpy(entry.name, path, length);
        entry.name[length] = '\0';
        list->push_back(entry);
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
