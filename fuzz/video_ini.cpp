// libFuzzer target: "video.ini" over the adapters of the headless device.
#include <cstddef>
#include <cstdint>

#include "engine/Video.h"
#include "fuzz/FuzzFile.h"

namespace {
CVideo* g_video;
VideoSettings g_start;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzfile::Enter();
    g_video = new CVideo();
    g_video->d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (g_video->d3d) g_video->EnumerateAdapters();  // with no adapter only the brightness is read
    g_start = *g_video;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static_cast<VideoSettings&>(*g_video) = g_start;
    g_video->ReadIni(fuzzfile::Write("video.ini", data, size));
    g_video->WriteIni("video.ini");
    g_video->ReadIni("video.ini");
    return 0;
}
