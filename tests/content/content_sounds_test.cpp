// The generated sounds through the game's audio layer: every sample loads
// with the flags the race and the front end give it, every music piece opens
// as a stream and is heard, 3D samples are mono, the engine loops are
// seamless and the music is long enough.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bass/Decoder.h"
#include "platform/bass/bass.h"
#include "platform/bass/testing_bass.h"
#include "platform/win32/FileOpen.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
const DWORD k3D = BASS_SAMPLE_3D | BASS_SAMPLE_MUTEMAX;  // 0x28, as the race loads its 3D sounds

std::string Path(const std::string& rel) { return Win32_ResolvePath((std::string(VD_BUILD_DIR) + "/" + rel).c_str()); }

std::vector<std::string> Files(const std::string& folder, const std::string& ext) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(Path(folder))) {
        std::string x = e.path().extension().string();
        for (char& c : x) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (x == ext) out.push_back(folder + "/" + e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every frame of a file, through the layer's decoder (first channel).
std::vector<int16_t> Decode(const std::string& rel, int* rate, int* channels) {
    int err = 0;
    auto dec = bass::OpenDecoder(Path(rel).c_str(), &err);
    EXPECT_TRUE(dec) << rel << " error " << err;
    std::vector<int16_t> mono;
    if (!dec) return mono;
    *rate = dec->Rate();
    *channels = dec->Channels();
    std::vector<int16_t> buf(4096 * size_t(dec->Channels()));
    for (long n; (n = dec->Read(buf.data(), 4096)) > 0;)
        for (long i = 0; i < n; ++i) mono.push_back(buf[size_t(i) * dec->Channels()]);
    return mono;
}

float Peak(const std::vector<float>& v) {
    float m = 0;
    for (float s : v) m = std::max(m, std::fabs(s));
    return m;
}

class ContentSound : public ::testing::Test {
protected:
    void SetUp() override {
        if (!BassTest_UseLoopback(true)) GTEST_SKIP() << "OpenAL Soft has no loopback device";
        ASSERT_TRUE(BASS_Init(1, kRate, BASS_DEVICE_3D, nullptr, nullptr)) << BASS_ErrorGetCode();
        ASSERT_TRUE(BASS_Start());
    }
    void TearDown() override {
        BASS_Free();
        BassTest_UseLoopback(false);
    }
    static std::vector<float> Render(double seconds) {
        std::vector<float> out;
        BassTest_Render(int(seconds * kRate), &out);
        return out;
    }
};

}  // namespace

TEST_F(ContentSound, EverySampleLoadsWithTheFlagsTheGameUses) {
    struct Case {
        std::string file;
        DWORD flags;
    };
    std::vector<Case> cases = {{"Sound/events/take_bonus.wav", 0}, {"Sound/events/take_bonus.wav", k3D},
                               {"Sound/events/beep01.ogg", 0}, {"Sound/events/MENU1.WAV", 0}};
    for (int k = 1; k <= 7; ++k) cases.push_back({"Sound/events/carcrash0" + std::to_string(k) + ".ogg", k3D});
    std::vector<std::string> engines = Files("Sound/SFX", ".wav");
    ASSERT_GE(engines.size(), 1u);
    for (const std::string& e : engines) cases.push_back({e, k3D});
    for (const Case& c : cases) {
        HSAMPLE s = BASS_SampleLoad(FALSE, Path(c.file).c_str(), 0, 0, 1, c.flags);
        EXPECT_NE(s, 0u) << c.file << " error " << BASS_ErrorGetCode();
        // Positional samples must be mono: the game places them in 3D.
        if (c.flags & BASS_SAMPLE_3D) {
            int rate = 0, channels = 0;
            Decode(c.file, &rate, &channels);
            EXPECT_EQ(channels, 1) << c.file;
        }
    }
}

TEST_F(ContentSound, EffectsAndMusicAreHeard) {
    for (const char* f : {"Sound/events/carcrash01.ogg", "Sound/events/carcrash07.ogg", "Sound/events/beep01.ogg",
                          "Sound/events/take_bonus.wav", "Sound/events/MENU1.WAV"}) {
        HSAMPLE s = BASS_SampleLoad(FALSE, Path(f).c_str(), 0, 0, 1, 0);
        ASSERT_NE(s, 0u) << f;
        HCHANNEL ch = BASS_SampleGetChannel(s, FALSE);
        ASSERT_TRUE(BASS_ChannelPlay(ch, TRUE)) << f;
        EXPECT_GT(Peak(Render(0.08)), 0.05f) << f;
        BASS_ChannelStop(ch);
        BASS_SampleFree(s);
    }
    std::vector<std::string> music = Files("Sound/Music", ".ogg");
    ASSERT_GE(music.size(), 3u);
    for (const std::string& m : music) {
        HSTREAM st = BASS_StreamCreateFile(FALSE, Path(m).c_str(), 0, 0, 0);
        ASSERT_NE(st, 0u) << m << " error " << BASS_ErrorGetCode();
        ASSERT_TRUE(BASS_ChannelPlay(st, TRUE));
        Render(4.0);  // past the quiet intro
        EXPECT_GT(Peak(Render(2.0)), 0.05f) << m;
        BASS_StreamFree(st);
    }
}

TEST_F(ContentSound, EngineLoopsRepeatWithoutAClickAndPlayAcrossTheSpeedRange) {
    std::vector<std::string> engines = Files("Sound/SFX", ".wav");
    ASSERT_GE(engines.size(), 3u);
    for (const std::string& e : engines) {
        SCOPED_TRACE(e);
        int rate = 0, channels = 0;
        std::vector<int16_t> s = Decode(e, &rate, &channels);
        ASSERT_GT(s.size(), size_t(rate) / 4);
        // The jump from the last sample back to the first is no bigger than
        // the steps inside the loop.
        int maxStep = 0;
        for (size_t i = 1; i < s.size(); ++i) maxStep = std::max(maxStep, std::abs(s[i] - s[i - 1]));
        EXPECT_LE(std::abs(s.front() - s.back()), maxStep);
        double mean = 0;
        for (int16_t v : s) mean += v;
        EXPECT_LT(std::fabs(mean / s.size()), 200.0);  // no offset to click on

        // Idle and full speed, as the car files set the frequency.
        HSAMPLE smp = BASS_SampleLoad(FALSE, Path(e).c_str(), 0, 0, 1, k3D);
        ASSERT_NE(smp, 0u);
        HCHANNEL ch = BASS_SampleGetChannel(smp, FALSE);
        ASSERT_TRUE(BASS_ChannelPlay(ch, TRUE));
        BASS_ChannelSetFlags(smp, BASS_SAMPLE_LOOP);
        for (int freq : {rate / 2, rate * 2}) {
            BASS_ChannelSetAttributes(ch, freq, 100, -101);
            Render(1.2);  // more than one pass of the loop
            EXPECT_EQ(BASS_ChannelIsActive(ch), DWORD(BASS_ACTIVE_PLAYING)) << freq;
            EXPECT_GT(Peak(Render(0.2)), 0.02f) << freq;
        }
        BASS_SampleFree(smp);
    }
}

TEST(ContentMusicFiles, PiecesLastAMinuteAndLoopCleanly) {
    std::vector<std::string> music = Files("Sound/Music", ".ogg");
    ASSERT_GE(music.size(), 3u);
    for (const std::string& m : music) {
        SCOPED_TRACE(m);
        int rate = 0, channels = 0;
        std::vector<int16_t> s = Decode(m, &rate, &channels);
        ASSERT_GT(rate, 0);
        EXPECT_EQ(channels, 2);
        EXPECT_GE(double(s.size()) / rate, 60.0);
        // The end runs on into the start: the last and the first samples are
        // no further apart than neighbours in the piece usually are.
        double steps = 0;
        for (size_t i = 1; i < s.size(); ++i) steps += std::abs(s[i] - s[i - 1]);
        double meanStep = steps / double(s.size() - 1);
        EXPECT_LT(std::abs(s.front() - s.back()), 8 * meanStep + 200);
    }
}
