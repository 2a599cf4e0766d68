// Sound synthesis for the generated sounds and music: float buffers, a few
// oscillators, filters and envelopes, and the two sound file writers (16-bit
// PCM .wav and Ogg Vorbis through libvorbisenc).
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "tools/content/ContentCommon.h"

namespace content {

struct Audio {
    int rate = 22050;
    int channels = 1;
    std::vector<float> samples;  // interleaved, -1..1

    Audio() = default;
    Audio(int rate_, int channels_, float seconds)
        : rate(rate_), channels(channels_), samples(size_t(std::lround(seconds * rate_)) * channels_, 0.0f) {}
    size_t Frames() const { return samples.size() / channels; }
    // Scales to the given peak (linear, e.g. 0.7).
    void Normalize(float peak);
};

void WriteWav(const std::string& path, const Audio& a);
void WriteOgg(const std::string& path, const Audio& a, float quality);

// ---- building blocks ---------------------------------------------------------------

inline float Sine(float phase) { return std::sin(phase * 2.0f * kPi); }  // phase in cycles

// Band-limited-enough sawtooth and square (polyBLEP), phase in cycles, dt = f / rate.
float Saw(float phase, float dt);
float Square(float phase, float dt);

inline float MidiToHz(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

// Attack-decay-sustain-release, t seconds since the note began, held for `hold` seconds.
float Adsr(float t, float hold, float a, float d, float s, float r);

// Two-pole state-variable filter (trapezoidal form: stable at any cutoff),
// cutoff in Hz, q ~ 0.5..10.
class Svf {
public:
    void Set(float cutoff, float q, int rate);
    float Low(float x) { Step(x); return low_; }
    float Band(float x) { Step(x); return band_; }
    float High(float x) { Step(x); return high_; }

private:
    void Step(float x);
    float a1_ = 1, a2_ = 0, a3_ = 0, k_ = 1;
    float ic1_ = 0, ic2_ = 0, low_ = 0, band_ = 0, high_ = 0;
};

// One-pole low pass.
class OnePole {
public:
    void Set(float cutoff, int rate) { a_ = 1.0f - std::exp(-2.0f * kPi * cutoff / rate); }
    float Low(float x) { return y_ += a_ * (x - y_); }
    float High(float x) { return x - Low(x); }

private:
    float a_ = 0.1f, y_ = 0;
};

// Feedback delay line, for echoes and a simple room.
class Delay {
public:
    explicit Delay(size_t length) : buf_(length ? length : 1, 0.0f) {}
    float Process(float x, float feedback) {
        float out = buf_[pos_];
        buf_[pos_] = x + out * feedback;
        pos_ = (pos_ + 1) % buf_.size();
        return out;
    }

private:
    std::vector<float> buf_;
    size_t pos_ = 0;
};

}  // namespace content
