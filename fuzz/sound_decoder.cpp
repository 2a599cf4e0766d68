// libFuzzer target: the sound layer's WAV and Ogg Vorbis decoders: the whole
// file decoded, then a seek from the input's first bytes and a read after it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzFile.h"
#include "platform/bass/Decoder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzfile::Enter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int error = 0;
    std::unique_ptr<bass::Decoder> d = bass::OpenDecoder(fuzzfile::Write("in.snd", data, size), &error);
    if (!d) return 0;
    if (d->Channels() <= 0 || d->Channels() > 8) return 0;
    std::vector<int16_t> buf(4096 * (size_t)d->Channels());
    uint64_t total = 0;
    for (int i = 0; i < 4096; ++i) {  // bounded: a stream that never ends is cut here
        const long n = d->Read(buf.data(), 4096);
        if (n <= 0) break;
        total += (uint64_t)n;
    }
    uint32_t to = 0;
    std::memcpy(&to, data, size < sizeof to ? size : sizeof to);
    if (d->Seek(total ? to % (total + 1) : 0)) d->Read(buf.data(), 4096);
    d->Seek(0);
    d->Read(buf.data(), 64);
    return 0;
}
