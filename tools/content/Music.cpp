// Music: a small step sequencer over synthesised instruments renders four
// pieces (three for races, one for the menu) of a little over a minute, as
// 44.1 kHz stereo Ogg Vorbis, and the two music lists that name them.
//
// Every piece loops cleanly: notes that ring past the end wrap round to its
// start, and the echo and room run over two passes so their tails do too.
#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

#include "tools/content/Modules.h"
#include "tools/content/Synth.h"

namespace content {

namespace {

// Renders four songs in parallel and then writes the lists that name them. ComposeMusic gives each
// Song a thread; Render lays out its bars and calls the instrument functions, which add their
// samples to a Mix through Add. Once the last bar is in, Render runs echo and room over the
// finished buffers, bounds the sum and writes the Ogg. The Mix and the Rng are local to Render, so
// songs do not disturb one another. Notes are MIDI numbers, lengths are seconds and positions are
// frames at this rate.
const int kRate = 44100;

// Holds the dry stereo sum and, apart from it, what goes to the echo. The length is fixed at
// construction and is the loop length, so it must be above zero: Add takes a remainder by it.
class Mix {
public:
    explicit Mix(size_t frames) : left(frames, 0), right(frames, 0), sendL(frames, 0), sendR(frames, 0) {}
    // Adds a mono sample at frame i (wrapped), panned -1..1, with an echo send.
    void Add(size_t i, float v, float pan, float send) {
        i %= left.size();
        // Equal-power pan: the squares of the two gains add up to 1. Pan 0 gives 0.707 on both
        // sides, pan 1 gives 0 left and 1 right. Beyond -1..1 a root would be taken of a negative
        // number.
        float l = v * std::sqrt(0.5f * (1 - pan)), r = v * std::sqrt(0.5f * (1 + pan));
        left[i] += l;
        right[i] += r;
        sendL[i] += l * send;
        sendR[i] += r * send;
    }
    size_t Frames() const { return left.size(); }
    std::vector<float> left, right, sendL, sendR;
};

// ---- instruments: each renders one note into the mix ----------------------------------

void Kick(Mix& m, size_t at, float gain) {
    float phase = 0;
    for (int i = 0; i < int(0.45f * kRate); ++i) {
        float t = float(i) / kRate;
        // Pitch drops from 155 Hz at the start to about 85 Hz after 30 ms and settles towards 45
        // Hz.
        float hz = 45 + 110 * std::exp(-t / 0.03f);
        // Phase counts cycles and is summed step by step because the pitch moves; hz * t would
        // give the wrong pitch during the drop.
        phase += hz / kRate;
        float v = std::exp(-t / 0.16f) * Sine(phase) + 0.3f * std::exp(-t / 0.004f);
        m.Add(at + i, gain * std::tanh(v * 1.5f), 0, 0);
    }
}

void Snare(Mix& m, Rng& rng, size_t at, float gain) {
    Svf f;
    f.Set(2200, 0.8f, kRate);
    for (int i = 0; i < int(0.3f * kRate); ++i) {
        float t = float(i) / kRate;
        // The noise comes from the song's one Rng, so adding or dropping a hit changes the noise
        // of later ones.
        float noise = f.Band(rng.Range(-1, 1)) * std::exp(-t / 0.07f);
        float tone = 0.5f * Sine(185 * t) * std::exp(-t / 0.05f);
        m.Add(at + i, gain * (noise * 1.6f + tone), 0.05f, 0.15f);
    }
}

void Hat(Mix& m, Rng& rng, size_t at, float gain, bool open) {
    Svf f;
    f.Set(8000, 0.7f, kRate);
    float dec = open ? 0.12f : 0.025f;
    // Six time constants leave e^-6, about 0.25 %, of the level, so the cut is hardly heard: 0.15
    // s closed, 0.72 s open.
    for (int i = 0; i < int(dec * 6 * kRate); ++i) {
        float t = float(i) / kRate;
        m.Add(at + i, gain * f.High(rng.Range(-1, 1)) * std::exp(-t / dec), -0.3f, 0.05f);
    }
}

void Bass(Mix& m, size_t at, float note, float len, float gain, float bright) {
    float hz = MidiToHz(note), dt = hz / kRate;
    Svf f;
    int n = int((len + 0.08f) * kRate);
    for (int i = 0; i < n; ++i) {
        float t = float(i) / kRate;
        float env = Adsr(t, len, 0.004f, 0.1f, 0.7f, 0.06f);
        f.Set(180 + bright * 1400 * std::exp(-t / 0.12f), 2.0f, kRate);
        float ph = hz * t;
        float v = f.Low(Saw(ph, dt)) * 0.8f + 0.5f * Sine(ph);
        m.Add(at + i, gain * env * v, 0, 0);
    }
}

// Two detuned saws through a low pass, a little vibrato.
void Lead(Mix& m, size_t at, float note, float len, float gain, float cutoff, float pan) {
    float hz = MidiToHz(note);
    Svf f;
    f.Set(cutoff, 1.5f, kRate);
    int n = int((len + 0.25f) * kRate);
    float p1 = 0, p2 = 0;
    for (int i = 0; i < n; ++i) {
        float t = float(i) / kRate;
        // Vibrato of 0.4 % at 5.5 Hz, faded in over the first third of a second, so short notes
        // stay almost steady.
        float vib = 1 + 0.004f * Sine(5.5f * t) * std::min(1.0f, t * 3);
        float h = hz * vib;
        p1 += h * 1.003f / kRate;
        p2 += h * 0.997f / kRate;
        float env = Adsr(t, len, 0.01f, 0.15f, 0.65f, 0.2f);
        float v = f.Low(Saw(p1, h / kRate) + Saw(p2, h / kRate)) * 0.5f;
        m.Add(at + i, gain * env * v, pan, 0.35f);
    }
}

// Soft chord pad: three detuned saws per note, slow swell.
void Pad(Mix& m, size_t at, const std::vector<float>& notes, float len, float gain) {
    Svf fl, fr;
    fl.Set(1400, 0.7f, kRate);
    fr.Set(1400, 0.7f, kRate);
    int n = int((len + 0.8f) * kRate);
    std::vector<float> ph(notes.size() * 3, 0);
    for (int i = 0; i < n; ++i) {
        float t = float(i) / kRate;
        float env = Adsr(t, len, 0.4f, 0.5f, 0.8f, 0.8f);
        float l = 0, r = 0;
        for (size_t k = 0; k < notes.size(); ++k) {
            float hz = MidiToHz(notes[k]);
            for (int d = 0; d < 3; ++d) {
                float det = 1 + (d - 1) * 0.004f;
                float& p = ph[k * 3 + d];
                p += hz * det / kRate;
                float s = Saw(p, hz / kRate);
                (d == 0 ? l : (d == 2 ? r : l)) += s * (d == 1 ? 0.5f : 1.0f);
                // The low saw goes left, the high one right, and the middle one at half strength
                // to both; this line adds its right half.
                if (d == 1) r += s * 0.5f;
            }
        }
        // Dividing by the note count keeps larger chords from getting louder in proportion; notes
        // must not be empty.
        float g = gain * env / notes.size();
        m.Add(at + i, g * fl.Low(l), -0.6f, 0.3f);
        m.Add(at + i, g * fr.Low(r), 0.6f, 0.3f);
    }
}

void Pluck(Mix& m, size_t at, float note, float gain, float pan) {
    float hz = MidiToHz(note);
    Svf f;
    for (int i = 0; i < int(0.5f * kRate); ++i) {
        float t = float(i) / kRate;
        f.Set(600 + 4000 * std::exp(-t / 0.05f), 1.2f, kRate);
        float v = f.Low(Square(hz * t, hz / kRate)) * std::exp(-t / 0.16f);
        m.Add(at + i, gain * v, pan, 0.4f);
    }
}

// Distorted power chord: root, fifth, octave.
void PowerChord(Mix& m, size_t at, float root, float len, float gain) {
    Svf f;
    f.Set(2400, 0.9f, kRate);
    int n = int((len + 0.1f) * kRate);
    for (int i = 0; i < n; ++i) {
        float t = float(i) / kRate;
        float env = Adsr(t, len, 0.003f, 0.2f, 0.75f, 0.08f);
        float v = 0;
        for (float iv : {0.0f, 7.0f, 12.0f}) {
            float hz = MidiToHz(root + iv);
            v += Saw(hz * t * 1.002f, hz / kRate) + Saw(hz * t * 0.998f, hz / kRate);
        }
        // The sum of all six saws is driven, not each saw alone, so the intervals grind against
        // one another; tanh also bounds the result before the filter and gain.
        float dist = std::tanh(v * 1.8f);
        m.Add(at + i, gain * env * f.Low(dist), (i & 1) ? 0.35f : -0.35f, 0.1f);
    }
}

// ---- songs ---------------------------------------------------------------------------

struct Chord {
    int root;    // semitones above the key's tonic
    bool minor;
};

// One piece. style indexes the four-entry pattern tables in Render and must be 0 to 3; progression
// must not be empty, as the bar number is reduced modulo its size.
struct Song {
    const char* file;
    float bpm;
    int tonic;  // midi note of the key's tonic in the bass octave
    std::vector<Chord> progression;  // one chord per bar, repeated
    int bars;
    int style;  // 0 electro, 1 rock, 2 breakbeat, 3 chill
    uint64_t seed;
};

// Sections by bar, so every piece has a shape: intro, groove, melody, break, return.
enum Part { kIntro = 1, kDrums = 2, kBass = 4, kMelody = 8, kArp = 16, kPad = 32 };
int Arrangement(int bar, int bars) {
    // Integer division allows uneven sections: of 36 bars, 0 to 4 fall in section 0 and 5 to 8 in
    // section 1. With bar below bars the result is at most 7.
    int section = bar * 8 / bars;  // eight sections
    switch (section) {
        case 0: return kPad | kArp;
        case 1: return kPad | kDrums | kBass;
        case 2: return kDrums | kBass | kMelody;
        case 3: return kDrums | kBass | kMelody | kPad;
        case 4: return kPad | kArp | kBass;
        case 5: return kDrums | kBass | kArp | kMelody;
        case 6: return kDrums | kBass | kMelody | kPad | kArp;
        default: return kDrums | kBass | kPad;
    }
}

// Root, third and fifth as MIDI notes. Tonic 33, octave 2 and a major chord at 8 give 65, 69, 72.
std::vector<float> ChordNotes(const Song& s, const Chord& c, int octave) {
    int base = s.tonic + 12 * octave + c.root;
    return {float(base), float(base + (c.minor ? 3 : 4)), float(base + 7)};
}

void Render(const Song& s) {
    const float beat = 60.0f / s.bpm, step = beat / 4;
    // Rounded once, so bars and loop are exact multiples of a step. At 128 bpm a step is 5168
    // frames and 36 bars make 2976768, or 67.5 s.
    const size_t stepFrames = size_t(std::lround(step * kRate));
    const size_t frames = stepFrames * 16 * s.bars;
    Mix mix(frames);
    // Draws come in order: first the motif, then the drum noise bar by bar. An extra draw early on
    // changes what follows.
    Rng rng(s.seed);

    // Drum patterns, sixteen steps: kick, snare, closed hat, open hat.
    const char* kicks[4] = {"x...x...x...x...", "x.......x.x.....", "x.....x...x.....", "x.......x......."};
    const char* snares[4] = {"....x.......x...", "....x.......x...", "....x..x.x..x...", "........x......."};
    const char* hats[4] = {"..x...x...x...x.", "x.x.x.x.x.x.x.x.", "x.xxx.xxx.xxx.x.", "x...x...x...x..."};
    const char* opens[4] = {"..............x.", "......x.......x.", "..........x.....", "......x........."};

    // A two-bar motif, varied every other pair of bars: steps and scale degrees.
    const int minorScale[7] = {0, 2, 3, 5, 7, 8, 10}, majorScale[7] = {0, 2, 4, 5, 7, 9, 11};
    const int* scale = s.style == 3 ? majorScale : minorScale;
    struct MotifNote {
        int step, degree, length;
    };
    std::vector<MotifNote> motif;
    {
        int deg = 4;
        for (int st = 0; st < 32;) {
            // On average half the draws give 2 steps, a quarter 4 and a quarter 6. The lengths are
            // even, so st stays even.
            int len = (rng.Uniform() < 0.5f) ? 2 : (rng.Uniform() < 0.5f ? 4 : 6);
            // A rest: two steps pass, the length just drawn is dropped and deg is kept.
            if (rng.Uniform() < 0.2f) {
                st += 2;
                continue;
            }
            motif.push_back({st, deg, len});
            deg += rng.Int(-2, 2);
            deg = std::clamp(deg, 0, 9);
            st += len;
        }
    }

    for (int bar = 0; bar < s.bars; ++bar) {
        int parts = Arrangement(bar, s.bars);
        const Chord& chord = s.progression[bar % s.progression.size()];
        size_t barStart = size_t(bar) * 16 * stepFrames;
        auto at = [&](int st) { return barStart + size_t(st) * stepFrames; };
        int st4 = s.style;
        if (parts & kDrums) {
            bool fill = bar % 8 == 7;
            for (int i = 0; i < 16; ++i) {
                if (kicks[st4][i] == 'x') Kick(mix, at(i), 0.9f);
                // In a fill bar, the last of eight, steps 12 and 14 get a softer snare. One
                // condition covers pattern and fill, so a step hit by both sounds once.
                if (snares[st4][i] == 'x' || (fill && i >= 12 && i % 2 == 0)) Snare(mix, rng, at(i), fill && i >= 12 ? 0.35f : 0.5f);
                if (hats[st4][i] == 'x') Hat(mix, rng, at(i), i % 4 == 0 ? 0.22f : 0.14f, false);
                if (opens[st4][i] == 'x') Hat(mix, rng, at(i), 0.18f, true);
            }
        }
        if (parts & kBass) {
            float root = float(s.tonic + chord.root);
            static const char* bassRhythm[4] = {"x.x.x.x.x.x.x.x.", "x...x...x...x.x.", "x..x..x...x..x..", "x.......x...x..."};
            for (int i = 0; i < 16; ++i)
                if (bassRhythm[st4][i] == 'x') {
                    float n = root + ((st4 == 0 && i % 4 == 2) ? 12.0f : 0.0f);
                    Bass(mix, at(i), n, step * (st4 == 3 ? 3.5f : 1.6f), 0.45f, st4 == 3 ? 0.3f : 0.8f);
                }
            if (st4 == 1)
                for (int i = 0; i < 16; i += 4) PowerChord(mix, at(i), float(s.tonic + 24 + chord.root), step * 3.2f, 0.12f);
        }
        if (parts & kPad) Pad(mix, at(0), ChordNotes(s, chord, 2), step * 15.5f, st4 == 1 ? 0.12f : 0.22f);
        if (parts & kArp) {
            std::vector<float> tones = ChordNotes(s, chord, 3);
            for (int i = 0; i < 16; ++i) {
                int idx = (i % 4 == 3) ? 1 : (i % 4);
                float n = tones[idx % 3] + ((i / 4) % 2 == 1 ? 12.0f : 0.0f);
                Pluck(mix, at(i), n, 0.12f, (i % 2) ? 0.5f : -0.5f);
            }
        }
        if (parts & kMelody) {
            int half = bar % 2;
            bool answer = (bar / 2) % 2 == 1;
            for (const MotifNote& mn : motif) {
                if (mn.step / 16 != half) continue;
                // The answer comes in the last two bars of each four: notes on steps divisible by
                // 8 drop two degrees, the others rise one.
                int deg = mn.degree + (answer ? (mn.step % 8 == 0 ? -2 : 1) : 0);
                // Lowering degree 0 or 1 by two would make the scale index negative.
                deg = std::clamp(deg, 0, 11);
                // Degrees above 6 carry into the next octave: degree 9 in minor is 3 + 12
                // semitones.
                float n = float(s.tonic + 36 + scale[deg % 7] + 12 * (deg / 7));
                Lead(mix, at(mn.step % 16), n, step * mn.length * 0.9f, 0.22f, st4 == 1 ? 2600.0f : 3200.0f, 0.15f);
            }
        }
    }

    // Echo (dotted eighth) and a small room over two passes of the loop.
    size_t echo = size_t(std::lround(beat * 0.75f * kRate));
    // The right echo is 331 frames, about 7.5 ms, longer, so the two sides do not repeat together.
    Delay dl(echo), dr(echo + 331);
    Delay rooms[4] = {Delay(1557), Delay(1617), Delay(1491), Delay(1422)};
    OnePole damp;
    damp.Set(3500, kRate);
    Audio out(kRate, 2, float(frames) / kRate);
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < frames; ++i) {
            float el = dl.Process(mix.sendL[i], 0.35f), er = dr.Process(mix.sendR[i], 0.35f);
            float in = (mix.left[i] + mix.right[i]) * 0.5f;
            float room = 0;
            for (Delay& r : rooms) room += r.Process(in * 0.15f, 0.72f);
            room = damp.Low(room);
            // The first pass just fills the delay lines. When the second starts they hold the end
            // of the piece, as they would when the loop comes round.
            if (pass == 1) {
                out.samples[i * 2] = mix.left[i] + el * 0.5f + room * 0.25f;
                out.samples[i * 2 + 1] = mix.right[i] + er * 0.5f + room * 0.25f;
            }
        }
    // Overlapping notes can sum past 1; tanh bends them back under it.
    for (float& v : out.samples) v = std::tanh(v * 1.2f);
    out.Normalize(0.8f);
    WriteOgg(std::string("Sound/Music/") + s.file, out, 0.1f);
}

std::string MusicList(const std::vector<std::string>& files) {
    std::string text;
    for (const std::string& f : files) text += "Name=\"Sound/Music/" + f + "\"\n";
    return text + "End\n";
}

}  // namespace

void ComposeMusic() {
    const Song songs[] = {
        {"Drift.ogg", 128, 33, {{0, true}, {8, false}, {3, false}, {10, false}}, 36, 0, 1001},
        {"Highland.ogg", 112, 28, {{0, true}, {8, false}, {3, false}, {10, false}}, 32, 1, 1002},
        {"NightRun.ogg", 150, 26, {{0, true}, {8, false}, {10, false}, {7, true}}, 40, 2, 1003},
        {"Garage.ogg", 96, 36, {{0, false}, {9, true}, {5, false}, {7, false}}, 28, 3, 1004},
    };
    // The pieces are independent: render them side by side.
    std::vector<std::thread> workers;
    // The lambda refers to the song in the array, so songs must outlive the threads; the joins
    // below make sure of it.
    for (const Song& s : songs) workers.emplace_back([&s] { Render(s); });
    for (std::thread& w : workers) w.join();
    WriteText("Data/SoundTrack.txt", MusicList({"Drift.ogg", "Highland.ogg", "NightRun.ogg"}));
    WriteText("Data/MenuSoundTrack.txt", MusicList({"Garage.ogg", "Highland.ogg"}));
}

}  // namespace content
