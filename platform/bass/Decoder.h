// Sound file decoders of the bass layer: RIFF WAVE (PCM 8/16-bit) and Ogg
// Vorbis, both giving interleaved signed 16-bit frames.
#pragma once

#include <cstdint>
#include <memory>

namespace bass {

class Decoder {
public:
    virtual ~Decoder() = default;
    // Up to `frames` frames into out (frames * Channels() values). 0 at the end
    // of the file; a decoding error also ends the sound.
    virtual long Read(int16_t* out, long frames) = 0;
    virtual bool Seek(uint64_t frame) = 0;
    int Rate() const { return rate; }
    int Channels() const { return channels; }

protected:
    int rate = 0;
    int channels = 0;
};

// Opens a file by its content (RIFF or Ogg header). Null on failure, with a
// BASS error code in *error: BASS_ERROR_FILEOPEN or BASS_ERROR_FILEFORM.
std::unique_ptr<Decoder> OpenDecoder(const char* path, int* error);

}  // namespace bass
