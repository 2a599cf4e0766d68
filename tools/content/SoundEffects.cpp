// Sound effects: engine loops ("Sound/SFX/"), crashes, the bonus chime, the
// countdown and the menu click ("Sound/events/"). Samples the race places in
// 3D are mono; all effects are 22050 Hz.
#include <algorithm>
#include <cmath>

#include "tools/content/Modules.h"
#include "tools/content/Synth.h"

namespace content {

namespace {

const int kRate = 22050;

// ---- engine loops ---------------------------------------------------------------
//
// One second that repeats exactly: every component has a whole number of
// periods in it. The race plays the loop faster with speed (the car file's
// frequency at rest and at full speed), so the loop is voiced as a mid idle:
// around 0.5x it rumbles, around 2x it screams.
struct EngineSpec {
    const char* file;
    int firing;            // firing pulses per second at the native rate
    float resonance;       // exhaust resonance, Hz
    float decay;           // pulse decay, seconds
    float harmonics[6];    // hum partials of the firing rate
    float noise, noiseCut; // intake hiss
    float drive;
    float pattern[8];      // pulse strengths of one firing order
    uint64_t seed;
};

const EngineSpec kEngines[] = {
    // A big eight: low, uneven burble.
    {"Engine_V8.wav", 42, 190, 0.012f, {1.0f, 0.5f, 0.35f, 0.2f, 0.12f, 0.08f}, 0.25f, 900, 2.2f,
     {1.0f, 0.72f, 0.9f, 0.6f, 1.0f, 0.78f, 0.86f, 0.64f}, 801},
    // A revvy four: smoother, brighter.
    {"Engine_Sport.wav", 70, 320, 0.008f, {0.8f, 0.7f, 0.4f, 0.3f, 0.2f, 0.15f}, 0.3f, 1800, 1.8f,
     {1.0f, 0.95f, 1.0f, 0.92f, 1.0f, 0.95f, 1.0f, 0.92f}, 802},
    // A rally engine: gravelly, with more intake noise.
    {"Engine_Rally.wav", 50, 240, 0.01f, {1.0f, 0.6f, 0.5f, 0.3f, 0.2f, 0.1f}, 0.45f, 1300, 2.8f,
     {1.0f, 0.8f, 0.95f, 0.7f, 1.0f, 0.85f, 0.9f, 0.75f}, 803},
};

Audio EngineLoop(const EngineSpec& e) {
    const int n = kRate;  // one second
    const int period = kRate / e.firing;
    Rng rng(e.seed);
    std::vector<float> x(n, 0.0f);
    // Firing pulses: a decaying resonance per pulse, wrapped round the loop.
    for (int c = 0; c < e.firing; ++c) {
        float amp = e.pattern[c % 8] * rng.Range(0.85f, 1.0f);
        int start = c * period;
        for (int i = 0; i < period * 2; ++i) {
            float t = float(i) / kRate;
            float v = amp * std::exp(-t / e.decay) * Sine(e.resonance * t) + 0.6f * amp * std::exp(-t / (e.decay * 2.5f)) * Sine(e.resonance * 0.5f * t);
            x[(start + i) % n] += v;
        }
    }
    // Hum at multiples of half the firing rate; the rates are even, so every
    // partial has whole periods in the second.
    for (int i = 0; i < n; ++i) {
        float t = float(i) / kRate, h = 0;
        for (int k = 0; k < 6; ++k) h += e.harmonics[k] * Sine(e.firing * (k + 1) * t * 0.5f);
        x[i] += 0.25f * h;
    }
    // Intake noise, low-passed around the loop twice so its filter state wraps,
    // and pulsed by the firing.
    std::vector<float> noise(n);
    for (float& s : noise) s = rng.Range(-1, 1);
    OnePole lp;
    lp.Set(e.noiseCut, kRate);
    std::vector<float> filtered(n);
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < n; ++i) filtered[i] = lp.Low(noise[i]);
    for (int i = 0; i < n; ++i) {
        float phase = float(i % period) / period;
        x[i] += e.noise * filtered[i] * 3.0f * (0.4f + 0.6f * std::exp(-phase * 4));
    }
    Audio a(kRate, 1, 1.0f);
    for (int i = 0; i < n; ++i) a.samples[i] = std::tanh(x[i] * e.drive * 0.5f);
    // Remove any offset so the loop point never clicks.
    float mean = 0;
    for (float s : a.samples) mean += s;
    mean /= n;
    for (float& s : a.samples) s -= mean;
    a.Normalize(0.7f);
    return a;
}

// ---- crashes ---------------------------------------------------------------------

struct Partial {
    float hz, amp, decay;
};

// Adds decaying sines (metal ringing) from time `at`.
void Ring(Audio& a, float at, const std::vector<Partial>& parts) {
    size_t s0 = size_t(at * a.rate);
    for (size_t i = s0; i < a.samples.size(); ++i) {
        float t = float(i - s0) / a.rate, v = 0;
        for (const Partial& p : parts) v += p.amp * std::exp(-t / p.decay) * Sine(p.hz * t);
        a.samples[i] += v;
    }
}

// Adds a filtered noise burst: attack, exponential decay, band-pass sweep.
void Burst(Audio& a, Rng& rng, float at, float amp, float decay, float hzFrom, float hzTo, float q) {
    Svf f;
    size_t s0 = size_t(at * a.rate);
    for (size_t i = s0; i < a.samples.size(); ++i) {
        float t = float(i - s0) / a.rate;
        float env = std::min(1.0f, t * 400.0f) * std::exp(-t / decay);
        if (env < 1e-4f && t > 0.05f) break;
        f.Set(hzFrom * std::pow(hzTo / hzFrom, std::min(1.0f, t / (decay * 3))), q, a.rate);
        a.samples[i] += amp * env * f.Band(rng.Range(-1, 1));
    }
}

// Adds a low thump: a sine falling in pitch.
void Thump(Audio& a, float at, float amp, float hzFrom, float hzTo, float decay) {
    size_t s0 = size_t(at * a.rate);
    float phase = 0;
    for (size_t i = s0; i < a.samples.size(); ++i) {
        float t = float(i - s0) / a.rate;
        float hz = hzTo + (hzFrom - hzTo) * std::exp(-t / (decay * 0.4f));
        phase += hz / a.rate;
        a.samples[i] += amp * std::exp(-t / decay) * Sine(phase);
    }
}

// Adds short random clicks and pings: debris and glass.
void Debris(Audio& a, Rng& rng, float from, float to, int count, float hzLo, float hzHi, float amp) {
    for (int k = 0; k < count; ++k) {
        float at = from + (to - from) * std::pow(rng.Uniform(), 1.6f);
        float hz = rng.Range(hzLo, hzHi), dec = rng.Range(0.01f, 0.05f), g = amp * rng.Range(0.3f, 1.0f) * (1 - (at - from) / (to - from + 0.001f) * 0.6f);
        size_t s0 = size_t(at * a.rate);
        for (size_t i = s0; i < std::min(a.samples.size(), s0 + size_t(dec * 6 * a.rate)); ++i) {
            float t = float(i - s0) / a.rate;
            a.samples[i] += g * std::exp(-t / dec) * Sine(hz * t);
        }
    }
}

Audio Crash(int k) {
    Rng rng(900 + k);
    Audio a;
    switch (k) {
        case 1:  // heavy hit with crumpling metal
            a = Audio(kRate, 1, 1.1f);
            Thump(a, 0, 0.9f, 110, 38, 0.18f);
            Burst(a, rng, 0, 0.8f, 0.12f, 2500, 500, 1.2f);
            Ring(a, 0.01f, {{317, 0.2f, 0.25f}, {521, 0.15f, 0.2f}, {877, 0.1f, 0.15f}, {1243, 0.08f, 0.1f}});
            Debris(a, rng, 0.05f, 0.8f, 30, 800, 3000, 0.15f);
            break;
        case 2:  // sharp metallic clang
            a = Audio(kRate, 1, 1.3f);
            Burst(a, rng, 0, 0.5f, 0.03f, 4000, 2000, 1.0f);
            Ring(a, 0, {{612, 0.3f, 0.5f}, {1389, 0.25f, 0.4f}, {2211, 0.18f, 0.3f}, {3105, 0.1f, 0.2f}, {947, 0.15f, 0.45f}});
            Thump(a, 0, 0.4f, 160, 60, 0.08f);
            break;
        case 3:  // glass breaking
            a = Audio(kRate, 1, 1.2f);
            Thump(a, 0, 0.5f, 130, 50, 0.1f);
            Burst(a, rng, 0, 0.7f, 0.06f, 6000, 3000, 0.8f);
            Debris(a, rng, 0.02f, 1.0f, 90, 2500, 7500, 0.22f);
            break;
        case 4:  // long scrape along a barrier
            a = Audio(kRate, 1, 1.2f);
            for (int g = 0; g < 12; ++g) Burst(a, rng, 0.07f * g, 0.35f * (1 - g / 14.0f), 0.08f, 1400 - g * 60, 700, 3.0f);
            Ring(a, 0.0f, {{2400, 0.05f, 0.6f}, {3300, 0.04f, 0.5f}});
            Thump(a, 0, 0.35f, 90, 45, 0.12f);
            break;
        case 5:  // soft bump
            a = Audio(kRate, 1, 0.6f);
            Thump(a, 0, 0.9f, 85, 40, 0.1f);
            Burst(a, rng, 0, 0.5f, 0.05f, 900, 300, 0.9f);
            break;
        case 6:  // double impact with rattle
            a = Audio(kRate, 1, 1.1f);
            for (float t : {0.0f, 0.13f}) {
                Thump(a, t, 0.7f, 120, 45, 0.12f);
                Burst(a, rng, t, 0.6f, 0.07f, 2000, 600, 1.3f);
            }
            Debris(a, rng, 0.02f, 0.9f, 45, 600, 2400, 0.18f);
            Ring(a, 0.13f, {{433, 0.12f, 0.25f}, {689, 0.1f, 0.2f}});
            break;
        default:  // big crash: rumble, ring and falling parts
            a = Audio(kRate, 1, 1.6f);
            Thump(a, 0, 1.0f, 100, 30, 0.3f);
            Burst(a, rng, 0, 0.9f, 0.25f, 3000, 400, 0.9f);
            Ring(a, 0.02f, {{281, 0.2f, 0.6f}, {463, 0.18f, 0.5f}, {741, 0.12f, 0.4f}, {1187, 0.1f, 0.3f}, {1733, 0.06f, 0.25f}});
            Debris(a, rng, 0.1f, 1.4f, 70, 500, 4000, 0.18f);
            break;
    }
    // Short fade at the end so nothing is cut off.
    size_t n = a.samples.size(), fade = size_t(0.05f * a.rate);
    for (size_t i = 0; i < fade; ++i) a.samples[n - 1 - i] *= float(i) / fade;
    a.Normalize(0.85f);
    return a;
}

// ---- bonus, countdown, click -----------------------------------------------------

// A bell from frequency modulation: ratio 3.5 gives the inharmonic shimmer.
void Bell(Audio& a, float at, float hz, float amp, float decay) {
    size_t s0 = size_t(at * a.rate);
    for (size_t i = s0; i < a.samples.size(); ++i) {
        float t = float(i - s0) / a.rate;
        float env = std::min(1.0f, t * 300.0f) * std::exp(-t / decay);
        // Index kept low so the sidebands stay below the Nyquist limit.
        float mod = 1.4f * std::exp(-t / (decay * 0.5f)) * Sine(hz * 3.5f * t);
        a.samples[i] += amp * env * std::sin(2 * kPi * hz * t + mod);
    }
}

Audio BonusChime() {
    Audio a(kRate, 1, 1.0f);
    const float notes[4] = {72, 76, 79, 84};  // C5 E5 G5 C6
    for (int i = 0; i < 4; ++i) Bell(a, i * 0.07f, MidiToHz(notes[i]), 0.5f, 0.35f + i * 0.05f);
    a.Normalize(0.8f);
    return a;
}

// Beeps at 0, 1 and 2 seconds for 3, 2, 1, and a higher, longer one for the go.
Audio Countdown() {
    Audio a(kRate, 1, 3.8f);
    auto beep = [&](float at, float hz, float len) {
        size_t s0 = size_t(at * kRate);
        for (size_t i = s0; i < a.samples.size(); ++i) {
            float t = float(i - s0) / kRate;
            float env = Adsr(t, len, 0.005f, 0.05f, 0.8f, 0.06f);
            if (t > len + 0.1f) break;
            a.samples[i] += env * (0.8f * Sine(hz * t) + 0.2f * Sine(hz * 2 * t) + 0.08f * Sine(hz * 3 * t));
        }
    };
    for (int i = 0; i < 3; ++i) beep(float(i), 880, 0.2f);
    beep(3.0f, 1760, 0.6f);
    a.Normalize(0.75f);
    return a;
}

Audio MenuClick() {
    Audio a(kRate, 1, 0.08f);
    Rng rng(950);
    for (size_t i = 0; i < a.samples.size(); ++i) {
        float t = float(i) / kRate;
        float tick = std::exp(-t / 0.002f) * rng.Range(-1, 1) * 0.6f;
        float blip = std::exp(-t / 0.015f) * Sine(1900 * t) * std::min(1.0f, t * 2000);
        a.samples[i] = tick + blip;
    }
    a.Normalize(0.7f);
    return a;
}

}  // namespace

void SynthesiseSoundEffects() {
    for (const EngineSpec& e : kEngines) WriteWav(std::string("Sound/SFX/") + e.file, EngineLoop(e));
    for (int k = 1; k <= 7; ++k) WriteOgg("Sound/events/carcrash0" + std::to_string(k) + ".ogg", Crash(k), 0.4f);
    WriteWav("Sound/events/take_bonus.wav", BonusChime());
    WriteOgg("Sound/events/beep01.ogg", Countdown(), 0.4f);
    WriteWav("Sound/events/MENU1.WAV", MenuClick());
}

}  // namespace content
