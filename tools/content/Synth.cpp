/*
 * Turns float sample buffers into sound files and supplies the oscillators, envelope and filter
 * used to fill them. Both writers build the whole file in memory and pass it to WriteFile at the
 * end. The oscillators and the envelope depend only on their arguments, while the filter carries
 * state from sample to sample and must be fed in order.
 */
#include "tools/content/Synth.h"

#include <algorithm>

#include <vorbis/vorbisenc.h>

namespace content {

void Audio::Normalize(float peak) {
    float m = 0;
    for (float s : samples) m = std::max(m, std::fabs(s));
    // A silent or empty buffer stays as it is; dividing by its zero peak would turn the samples
    // into NaN.
    if (m <= 0) return;
    float k = peak / m;
    for (float& s : samples) s *= k;
}

void WriteWav(const std::string& path, const Audio& a) {
    Bytes b;
    uint32_t dataSize = uint32_t(a.samples.size() * 2);
    b.Str("RIFF");
    // The 36 counts what follows this field ahead of the samples: 4 for WAVE, 24 for the fmt
    // chunk, 8 for the data header.
    b.U32(36 + dataSize);
    b.Str("WAVE");
    b.Str("fmt ");
    b.U32(16);
    b.U16(1);  // PCM
    b.U16(uint16_t(a.channels));
    b.U32(uint32_t(a.rate));
    b.U32(uint32_t(a.rate * a.channels * 2));
    b.U16(uint16_t(a.channels * 2));
    b.U16(16);
    b.Str("data");
    b.U32(dataSize);
    // Clamping first keeps the value within -32767..32767, so the 16-bit cast cannot wrap.
    for (float s : a.samples) b.U16(uint16_t(int16_t(std::lround(Clamp(s, -1.0f, 1.0f) * 32767.0f))));
    WriteFile(path, b.data);
}

void WriteOgg(const std::string& path, const Audio& a, float quality) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, a.channels, a.rate, quality) != 0) Fail("vorbis encoder refused " + path);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "vd_content");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // A fixed serial number: the same bytes at every run.
    ogg_stream_init(&os, 0x56440000 + int(path.size()));
    Bytes out;
    ogg_page og;
    ogg_packet op, opComment, opCode;
    vorbis_analysis_headerout(&vd, &vc, &op, &opComment, &opCode);
    ogg_stream_packetin(&os, &op);
    ogg_stream_packetin(&os, &opComment);
    ogg_stream_packetin(&os, &opCode);
    // Flushing, unlike pageout, forces out part-filled pages, so the audio starts on a fresh page
    // as Ogg Vorbis requires.
    while (ogg_stream_flush(&os, &og)) {
        out.Raw(og.header, size_t(og.header_len));
        out.Raw(og.body, size_t(og.body_len));
    }
    const size_t chunk = 4096;
    size_t frames = a.Frames(), done = 0;
    bool eos = false;
    while (!eos) {
        // 10000 frames go in as 4096, 4096, 1808 and then 0; the 0 tells the encoder that the
        // input has ended, and the loop runs on until the end-of-stream page is out.
        size_t n = std::min(chunk, frames - done);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < a.channels; ++c) buf[c][i] = a.samples[(done + i) * a.channels + c];
            vorbis_analysis_wrote(&vd, int(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) {
                    out.Raw(og.header, size_t(og.header_len));
                    out.Raw(og.body, size_t(og.body_len));
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    // The DSP state refers to vi, so vi is cleared last.
    vorbis_info_clear(&vi);
    WriteFile(path, out.data);
}

namespace {
float PolyBlep(float t, float dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}
}  // namespace

float Saw(float phase, float dt) {
    float t = phase - std::floor(phase);
    // The saw drops at the wrap, so the correction for a rising step is subtracted.
    return 2.0f * t - 1.0f - PolyBlep(t, dt);
}

float Square(float phase, float dt) {
    float t = phase - std::floor(phase);
    float s = t < 0.5f ? 1.0f : -1.0f;
    // The square rises at phase 0, so this is added; it falls at 0.5, so the half-cycle shifted
    // one is subtracted.
    s += PolyBlep(t, dt);
    float t2 = t + 0.5f;
    s -= PolyBlep(t2 - std::floor(t2), dt);
    return s;
}

float Adsr(float t, float hold, float a, float d, float s, float r) {
    if (t < 0) return 0;
    auto level = [&](float x) {
        if (x < a) return x / a;
        if (x < a + d) return 1.0f - (1.0f - s) * (x - a) / d;
        return s;
    };
    if (t < hold) return level(t);
    float rel = (t - hold) / r;
    if (rel >= 1) return 0;
    // Release starts from the level reached, so a note let go in mid-attack does not jump: a = 0.1
    // and hold = 0.05 fall from 0.5.
    return level(hold) * (1 - rel);
}

void Svf::Set(float cutoff, float q, int rate) {
    // The tangent grows without limit towards half the rate, hence the cap, 9922.5 Hz at 22050.
    // The integrator state is left alone, so the cutoff can be swept during a sound.
    float g = std::tan(kPi * Clamp(cutoff, 10.0f, rate * 0.45f) / rate);
    k_ = 1.0f / std::max(q, 0.5f);
    a1_ = 1.0f / (1.0f + g * (g + k_));
    a2_ = g * a1_;
    a3_ = g * a2_;
}

void Svf::Step(float x) {
    float v3 = x - ic2_;
    float v1 = a1_ * ic1_ + a2_ * v3;
    float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2 * v1 - ic1_;
    ic2_ = 2 * v2 - ic2_;
    low_ = v2;
    band_ = v1;
    high_ = x - k_ * v1 - v2;
}

}  // namespace content
