// The menu music's advance at the end of each piece.
#include <cstdlib>
#include <utility>

#include "engine/Sound.h"
#include "race/DataLists.h"

namespace {

// 0 to n - 1, each equally likely, from the runtime's generator (0..32767).
int RandomIndex(int n) {
    // The largest multiple of n within 32768, with n above 0. For n = 5 it is 32765, and draws
    // from there up are repeated because they would favour the remainders 0, 1 and 2.
    const int span = 32768 - 32768 % n;
    int r;
    do r = std::rand(); while (r >= span);
    return r % n;
}

void Shuffle(std::vector<NameEntry>& list) {
    int n = (int)list.size();
    for (int k = 0; k < 50; ++k) {
        int a = RandomIndex(n);
        int b = RandomIndex(n);
        std::swap(list[a], list[b]);
    }
}

}  // namespace

// Frees the finished stream before opening the next one, then registers itself on the new stream;
// without that the chain would stop after one piece. Running past the last entry starts again at 0
// in a new order.
void CALLBACK OnMenuMusicEnd(HSYNC, DWORD, DWORD, void*) {
    g_Sound.StopStream(g_MenuMusicStream);
    g_Sound.FreeStream(g_MenuMusicStream);
    g_MenuMusicStream = -1;
    if (g_MenuMusicList.empty()) {
        g_MenuMusicIndex = 0;
        return;
    }
    ++g_MenuMusicIndex;
    if (g_MenuMusicIndex >= (int)g_MenuMusicList.size() || g_MenuMusicIndex < 0) {
        g_MenuMusicIndex = 0;
        if (g_MenuMusicList.size() > 1) Shuffle(g_MenuMusicList);
    }
    g_MenuMusicStream = g_Sound.LoadStream(g_MenuMusicList[g_MenuMusicIndex].name, 0);
    g_Sound.SetStreamSync(g_MenuMusicStream, BASS_SYNC_END, 0, OnMenuMusicEnd);
    g_Sound.PlayStream(g_MenuMusicStream, 0);
}
