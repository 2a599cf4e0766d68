// Tiny sound files written by the tests themselves, and measures of what the
// loopback renderer produced.
#pragma once

#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/TestFolder.h"

namespace fixtures {

// The running test's scratch folder (a testdir::ScratchFolder in the test
// removes it again).
inline std::string Dir()
{
    // create_directories accepts a folder that already exists, so Path can call this for each
    // file; a real failure throws and fails the test.
    const std::string d = testdir::UniqueName();
    std::filesystem::create_directories(d);
    return d;
}

inline std::string Path(const std::string& name)
{
    return Dir() + "/" + name;
}

// Interleaved samples in -1..1.
inline std::vector<float> Sine(int rate, double hz, double seconds, int channels, float amp = 0.5f)
{
    // Cut to whole frames: 22050 Hz for 0.05 s gives 1102 frames, not 1102.5.
    const int n = (int)(rate * seconds);
    std::vector<float> v((size_t)n * channels);
    // All channels carry the same value, so mixing a stereo tone down to mono leaves it unchanged.
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
            v[(size_t)i * channels + c] = amp * (float)std::sin(2.0 * M_PI * hz * i / rate);
    return v;
}

// Least significant byte first whatever the host's byte order, as RIFF needs: 0x11223344 becomes
// 44 33 22 11.
inline void Put32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back((char)((v >> (8 * i)) & 0xFF));
}

inline void Put16(std::string& s, uint16_t v)
{
    s.push_back((char)(v & 0xFF));
    s.push_back((char)(v >> 8));
}

// Builds a 44-byte header and the PCM data in memory, so tests can patch bytes at fixed offsets
// before writing. bits must be 8 or 16.
inline std::string WavBytes(int rate, int channels, int bits, const std::vector<float>& samples)
{
    std::string data;
    for (float f : samples) {
        // Without the clamp 1.5 would round to 49151 and wrap to -16385 as a 16-bit sample.
        const float c = f < -1 ? -1 : (f > 1 ? 1 : f);
        // 8-bit WAV samples are unsigned around 128: -1, 0 and 1 become 1, 128 and 255. 16-bit
        // ones are signed.
        if (bits == 8)
            data.push_back((char)(uint8_t)std::lround(c * 127.0f + 128.0f));
        else
            Put16(data, (uint16_t)(int16_t)std::lround(c * 32767.0f));
    }
    std::string s = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36.
    Put32(s, (uint32_t)(36 + data.size()));
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);
    Put16(s, (uint16_t)channels);
    Put32(s, (uint32_t)rate);
    // Bytes per second, then bytes per frame: 176400 and 4 for 16-bit stereo at 44100 Hz.
    Put32(s, (uint32_t)(rate * channels * bits / 8));
    Put16(s, (uint16_t)(channels * bits / 8));
    Put16(s, (uint16_t)bits);
    s += "data";
    Put32(s, (uint32_t)data.size());
    return s + data;
}

// Replaces an existing file completely. A file that can't be opened ends the whole run, so no test
// goes on without its input.
inline void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline std::string Wav(const std::string& name, int rate, int channels, int bits, const std::vector<float>& samples)
{
    const std::string p = Path(name);
    WriteFile(p, WavBytes(rate, channels, bits, samples));
    return p;
}

inline std::string Ogg(const std::string& name, int rate, int channels, const std::vector<float>& samples)
{
    const std::string p = Path(name);
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f)
        std::abort();
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, channels, rate, 0.4f);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);
    ogg_packet h0, h1, h2;
    vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
    // A decoder needs the three headers in this order before any audio packet.
    ogg_stream_packetin(&os, &h0);
    ogg_stream_packetin(&os, &h1);
    ogg_stream_packetin(&os, &h2);
    ogg_page og;
    // Flushing forces the headers out even on a part-filled page, so audio starts on a fresh page
    // as Vorbis requires.
    while (ogg_stream_flush(&os, &og)) {
        std::fwrite(og.header, 1, og.header_len, f);
        std::fwrite(og.body, 1, og.body_len, f);
    }
    const long frames = (long)(samples.size() / channels);
    long at = 0;
    bool eos = false;
    while (!eos) {
        // 4410 frames go in as four slices of 1024, one of 314, then 0 to mark the end.
        const long n = std::min(1024L, frames - at);
        if (n > 0) {
            // The encoder wants one array per channel, so the samples are de-interleaved here.
            float** buf = vorbis_analysis_buffer(&vd, (int)n);
            for (long i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buf[c][i] = samples[(size_t)(at + i) * channels + c];
            vorbis_analysis_wrote(&vd, (int)n);
            at += n;
        } else {
            // Zero frames tells the encoder that the input is over; it then marks its last packet
            // as the end of the stream.
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) {
                    std::fwrite(og.header, 1, og.header_len, f);
                    std::fwrite(og.body, 1, og.body_len, f);
                    if (ogg_page_eos(&og))
                        eos = true;
                }
            }
        }
        // Writes what is still held back and ends the loop even if no end-of-stream page appeared.
        if (n <= 0 && !eos) {
            while (ogg_stream_flush(&os, &og)) {
                std::fwrite(og.header, 1, og.header_len, f);
                std::fwrite(og.body, 1, og.body_len, f);
            }
            eos = true;
        }
    }
    // The block and the encoder state refer to vi, so vi is cleared after them.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    std::fclose(f);
    return p;
}

// Root mean square of one channel (0 left, 1 right) of interleaved stereo,
// over frames [from, to).
inline double Rms(const std::vector<float>& st, int channel, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min(to, st.size() / 2);
    // An empty range counts as silence and avoids a division by zero.
    if (from >= to)
        return 0.0;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += (double)st[i * 2 + channel] * st[i * 2 + channel];
    return std::sqrt(sum / (double)(to - from));
}

// Averages power, not level: 0.3 left and 0.4 right give about 0.354.
inline double RmsBoth(const std::vector<float>& st, size_t from = 0, size_t to = SIZE_MAX)
{
    const double l = Rms(st, 0, from, to), r = Rms(st, 1, from, to);
    return std::sqrt((l * l + r * r) / 2);
}

// Sign changes of the left channel (with a little hysteresis against noise).
inline int ZeroCrossings(const std::vector<float>& st, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min(to, st.size() / 2);
    // sign keeps the last clear side, so 0.3, 0.005, -0.2 counts once and 0.3, 0.005, 0.3 not at
    // all.
    int count = 0, sign = 0;
    for (size_t i = from; i < to; ++i) {
        const float v = st[i * 2];
        const int s = v > 0.01f ? 1 : (v < -0.01f ? -1 : 0);
        if (s != 0 && sign != 0 && s != sign)
            ++count;
        if (s != 0)
            sign = s;
    }
    return count;
}

}  // namespace fixtures
