/*
 * Turns a WAV or Ogg Vorbis file into interleaved 16-bit frames. OpenDecoder reads the first
 * twelve bytes, picks a decoder by them and hands the open FILE over; from then on that decoder
 * closes it, also when its Open fails. Open must succeed before Read or Seek, because it sets the
 * channel count that sizes their buffers and offsets. The WAV decoder keeps its position as a
 * frame counter, the Ogg one inside libvorbisfile. Once either has ended, Read gives 0 until Seek
 * moves it back.
 */
#include "platform/bass/Decoder.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/bass/bass.h"
#include "platform/win32/FileOpen.h"

namespace bass {

namespace {

// Built byte by byte, so neither host byte order nor alignment matters. The casts come before the
// shifts because a top byte of 0x80 or more would overflow an int. Bytes 44 AC 00 00 give 0xAC44,
// or 44100.
uint32_t Le32(const unsigned char* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

uint16_t Le16(const unsigned char* p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

class WavDecoder final : public Decoder {
public:
    ~WavDecoder() override
    {
        if (file)
            std::fclose(file);
    }

    // Walks the chunks; every size is checked against the file's length.
    bool Open(FILE* f)
    {
        file = f;
        if (std::fseek(f, 0, SEEK_END) != 0)
            return false;
        const long fileLen = std::ftell(f);
        if (fileLen < 12 || std::fseek(f, 12, SEEK_SET) != 0)
            return false;
        // The data chunk can't be cut into frames before the sample size and channel count are
        // known, so a "data" that comes before "fmt " is refused.
        bool haveFormat = false;
        long pos = 12;
        while (pos + 8 <= fileLen) {
            unsigned char head[8];
            if (std::fseek(f, pos, SEEK_SET) != 0 || std::fread(head, 1, 8, f) != 8)
                return false;
            const uint32_t size = Le32(head + 4);
            const long body = pos + 8;
            if (std::memcmp(head, "fmt ", 4) == 0) {
                unsigned char fmt[40] = {};
                if (size < 16 || (long)size > fileLen - body)
                    return false;
                // Reads at most 40 bytes; a shorter chunk leaves the rest of fmt zero, a longer
                // one is skipped through pos.
                const size_t want = size < sizeof fmt ? size : sizeof fmt;
                if (std::fread(fmt, 1, want, f) != want)
                    return false;
                uint16_t tag = Le16(fmt);
                if (tag == 0xFFFE && size >= 40)
                    tag = Le16(fmt + 24);  // extensible: the sub-format's first two bytes
                channels = Le16(fmt + 2);
                rate = (int)Le32(fmt + 4);
                const int bits = Le16(fmt + 14);
                if (tag != 1 || (bits != 8 && bits != 16) || channels < 1 || channels > 8 || rate < 1000 ||
                    rate > 384000)
                    return false;
                bytesPerSample = bits / 8;
                haveFormat = true;
            } else if (std::memcmp(head, "data", 4) == 0) {
                if (!haveFormat)
                    return false;
                dataStart = body;
                const long avail = fileLen - body;
                const long len = (long)size > avail ? avail : (long)size;  // a cut-off file plays what is there
                const long frameBytes = (long)channels * bytesPerSample;
                // The division drops an incomplete last frame: 1002 bytes of 16-bit stereo, 4
                // bytes a frame, give 250 frames.
                totalFrames = (uint64_t)(len / frameBytes);
                return std::fseek(f, dataStart, SEEK_SET) == 0;
            }
            // Chunks are padded to an even length: a body at 20 with size 5 puts the next header
            // at 26.
            pos = body + (long)size + (size & 1);
            // Where long has 32 bits, a size of 0xFFFFFFF8 becomes -8 and would lead back to this
            // same header for ever.
            if (pos < body)
                return false;
        }
        return false;
    }

    long Read(int16_t* out, long frames) override
    {
        // Can't wrap below zero: Read and Seek both keep `at` within totalFrames.
        const uint64_t left = totalFrames - at;
        if ((uint64_t)frames > left)
            frames = (long)left;
        if (frames <= 0)
            return 0;
        const size_t values = (size_t)frames * channels;
        size_t got;
        if (bytesPerSample == 2) {
            raw.resize(values * 2);
            got = std::fread(raw.data(), 2, values, file);
            for (size_t i = 0; i < got; ++i)
                out[i] = (int16_t)Le16(&raw[i * 2]);
        } else {
            raw.resize(values);
            got = std::fread(raw.data(), 1, values, file);
            // 8-bit WAV is unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            for (size_t i = 0; i < got; ++i)
                out[i] = (int16_t)((raw[i] - 128) * 256);
        }
        const long n = (long)(got / channels);
        at += n;
        if (n < frames)
            at = totalFrames;  // read error: end the sound here
        return n;
    }

    bool Seek(uint64_t frame) override
    {
        if (frame > totalFrames)
            frame = totalFrames;
        if (std::fseek(file, dataStart + (long)(frame * channels * bytesPerSample), SEEK_SET) != 0)
            return false;
        at = frame;
        return true;
    }

private:
    FILE* file = nullptr;
    int bytesPerSample = 2;
    long dataStart = 0;
    uint64_t totalFrames = 0;
    uint64_t at = 0;
    std::vector<unsigned char> raw;
};

class OggDecoder final : public Decoder {
public:
    ~OggDecoder() override
    {
        if (open)
            ov_clear(&vf);
    }

    bool Open(FILE* f)
    {
        // OpenDecoder has already read the magic bytes, and ov_open needs the stream from its
        // start.
        std::rewind(f);
        if (ov_open(f, &vf, nullptr, 0) != 0) {
            std::fclose(f);
            return false;
        }
        open = true;  // vf owns the file now
        const vorbis_info* vi = ov_info(&vf, -1);
        // Returning false here leaves `open` set, so the destructor's ov_clear closes the file.
        if (!vi || vi->channels < 1 || vi->channels > 8 || vi->rate < 1000 || vi->rate > 384000)
            return false;
        channels = vi->channels;
        rate = (int)vi->rate;
        return true;
    }

    long Read(int16_t* out, long frames) override
    {
        long done = 0;
        // ov_read hands out a packet's worth at a time, often less than asked, so it is called
        // until the request is filled.
        while (done < frames && !ended) {
            int section = 0;
            const long bytes = ov_read(&vf, reinterpret_cast<char*>(out + done * channels),
                                       (int)((frames - done) * channels * 2), 0, 2, 1, &section);
            // The count runs over the decoder's whole life, since Seek doesn't reset it; the 64th
            // gap ends the sound.
            if (bytes == OV_HOLE && ++holes < 64)
                continue;  // a gap in the data; go on after it
            if (bytes <= 0) {
                ended = true;  // end of file or a damaged stream
                break;
            }
            const vorbis_info* vi = ov_info(&vf, section);
            if (!vi || vi->channels != channels || vi->rate != rate) {
                ended = true;  // a chained file that changes format: stop here
                break;
            }
            done += bytes / (2 * channels);
        }
        return done;
    }

    bool Seek(uint64_t frame) override
    {
        ended = false;
        if (frame == 0)
            return ov_raw_seek(&vf, 0) == 0;
        return ov_pcm_seek(&vf, (ogg_int64_t)frame) == 0;
    }

private:
    OggVorbis_File vf{};
    bool open = false;
    bool ended = false;
    int holes = 0;
};

}  // namespace

std::unique_ptr<Decoder> OpenDecoder(const char* path, int* error)
{
    *error = BASS_ERROR_FILEOPEN;
    if (!path || !path[0])
        return nullptr;
    FILE* f = Win32_fopen(path, "rb");
    if (!f)
        return nullptr;
    *error = BASS_ERROR_FILEFORM;
    unsigned char magic[12] = {};
    const size_t n = std::fread(magic, 1, sizeof magic, f);
    if (n == 12 && std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WAVE", 4) == 0) {
        auto d = std::make_unique<WavDecoder>();
        if (!d->Open(f))
            return nullptr;  // the decoder closes the file
        *error = BASS_OK;
        return d;
    }
    if (n >= 4 && std::memcmp(magic, "OggS", 4) == 0) {
        auto d = std::make_unique<OggDecoder>();
        if (!d->Open(f))
            return nullptr;
        *error = BASS_OK;
        return d;
    }
    // No decoder has taken the file over on this path.
    std::fclose(f);
    return nullptr;
}

}  // namespace bass
