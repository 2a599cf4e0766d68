// libFuzzer target: the profile reader over arbitrary bytes, with small
// lists loaded so that the index clamping is exercised; what it reads is
// written again.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "frontend/PlayerProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_CarList.resize(2);
    g_TrackList.resize(3);
    g_TourList.resize(1);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::in | std::ios::binary);
    PlayerProfile p;
    p.ResetDefaults("Player");
    p.Read(in);
    std::istringstream again(p.Write());
    PlayerProfile q;
    q.Read(again);
    if (q.Write() != p.Write()) __builtin_trap();
    g_CarList.clear();
    g_TrackList.clear();
    g_TourList.clear();
    return 0;
}
