// libFuzzer target: the track, tour, name, music and car-list readers and the
// car-file reader over arbitrary bytes. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "race/DataLists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1),
                          std::ios::in | std::ios::binary);
    switch (data[0] % 6) {
        case 0: ReadTrackList(in); break;
        case 1: ReadTourList(in); break;
        case 2: ReadAINames(in); break;
        case 3: ReadMenuMusicList(in); break;
        case 4: {
            std::vector<NameEntry> files;
            ReadCarListNames(in, &files);
            break;
        }
        default: {
            CarDesc car;
            if (ReadCarFile(in, &car)) g_CarList.push_back(car);
            break;
        }
    }
    g_TrackList.clear();
    g_TourList.clear();
    g_AINames.clear();
    g_MenuMusicList.clear();
    g_CarList.clear();
    return 0;
}
