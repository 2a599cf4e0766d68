// CSound over the BASS layer rendering into memory: ids across frees, a
// looping sample, end-of-stream procedures on the game thread, volumes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/Sound.h"
#include "platform/bass/testing_bass.h"
#include "tests/common/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Sample rate of the written WAV files, also used by Render to turn seconds into the count it asks
// for, so 0.5 s of rendering matches 0.5 s of file.
constexpr int kRate = 44100;

// A mono 16-bit sine of `seconds`.
void WriteWav(const fs::path& path, double seconds, double hz = 440.0)
{
    // The cast drops a partial frame: 0.05 s gives 2205 frames and 0.25 s gives 11025.
    const uint32_t frames = (uint32_t)(seconds * kRate);
    std::vector<int16_t> pcm(frames);
    // An amplitude of 12000 out of 32768 is about 0.37 of full scale, well over the 0.05 the tests
    // listen for and far from clipping.
    for (uint32_t i = 0; i < frames; ++i)
        pcm[i] = (int16_t)(12000.0 * std::sin(2.0 * 3.14159265358979 * hz * i / kRate));
    FILE* f = std::fopen(path.string().c_str(), "wb");
    // A fatal assertion returns from the enclosing function, so this helper has to return void.
    ASSERT_NE(f, nullptr);
    // Numbers go out in the host's byte order, which matches the format's little-endian fields on
    // the x86 platform.
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t bytes = frames * 2;
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of format chunk and 8 of data
    // header make 36, then the samples.
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    // Bytes per second: one channel of 2 bytes a frame, so 88200.
    u32(kRate * 2);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    std::fwrite(pcm.data(), 2, frames, f);
    std::fclose(f);
}

// Largest magnitude from index `from` to the end; an empty range gives 0.
float Peak(const std::vector<float>& v, size_t from = 0)
{
    float p = 0.0f;
    for (size_t i = from; i < v.size(); ++i)
        p = std::max(p, std::fabs(v[i]));
    return p;
}

// What OnTrackEnd leaves for the test to check. The test stores its own thread id in `caller`
// before playing; `onCallerThread` reflects the latest call.
struct SyncLog {
    int calls = 0;
    bool onCallerThread = false;
    std::thread::id caller;
};
SyncLog g_sync;
// Borrowed from the running fixture, because the procedure is a plain function and takes nothing
// from its user pointer.
CSound* g_sound = nullptr;
std::string g_nextTrack;
ResourceId g_music;

// Like the game's music lists: free the finished track, open the next one.
void OnTrackEnd(HSYNC, DWORD, DWORD, void*)
{
    ++g_sync.calls;
    g_sync.onCallerThread = std::this_thread::get_id() == g_sync.caller;
    // The free must come before the reassignment below, which overwrites the only id the procedure
    // has for the finished track.
    g_sound->FreeStream(g_music);
    g_music = g_sound->LoadStream(g_nextTrack.c_str(), 0);
    g_sound->PlayStream(g_music, 0);
}

class SoundFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratch.Dir();
        WriteWav(dir / "short.wav", 0.05);
        WriteWav(dir / "tone.wav", 0.25);
        WriteWav(dir / "other.wav", 0.25, 660.0);
        // Skipping returns here with `sound` still null; TearDown runs all the same and checks for
        // that.
        if (!BassTest_UseLoopback(true))
            GTEST_SKIP() << "no loopback audio device";
        sound = std::make_unique<CSound>();
        sound->Init(nullptr);
        ASSERT_EQ(sound->enabled, 1);
        g_sound = sound.get();
    }
    void TearDown() override
    {
        if (sound)
            sound->Shutdown();
        g_sound = nullptr;
    }
    std::string P(const char* name) const { return (dir / name).string(); }
    // Moves playback forward by this much and returns what was heard, so the tests control time
    // without sleeping.
    std::vector<float> Render(double seconds)
    {
        std::vector<float> out;
        BassTest_Render((int)(seconds * kRate), &out);
        return out;
    }

    // Declared before `sound`, so it is destroyed after it and the files outlast the object that
    // loaded them.
    testdir::ScratchFolder scratch;
    fs::path dir;
    std::unique_ptr<CSound> sound;
};

} // namespace

TEST_F(SoundFixture, IdsKeepNamingTheirSoundAcrossFrees)
{
    ResourceId a = sound->LoadSample(P("short.wav").c_str(), 0);
    ResourceId b = sound->LoadSample(P("tone.wav").c_str(), 0);
    // A load that fails still uses up an id, so the next good one gets 3 rather than 2.
    ResourceId missing = sound->LoadSample(P("nothing.wav").c_str(), 0);
    ResourceId c = sound->LoadSample(P("other.wav").c_str(), 0);
    EXPECT_EQ((int)a, 0);
    EXPECT_EQ((int)b, 1);
    EXPECT_EQ((int)missing, 2);
    EXPECT_EQ((int)c, 3);
    EXPECT_EQ(sound->samples[2].loaded, 0);
    // An id with nothing behind it answers true; the loaded but silent `b` below answers false.
    EXPECT_TRUE(sound->IsSamplePlaying(missing));

    sound->FreeSample(a);
    sound->FreeSample(missing);
    EXPECT_STREQ(sound->samples[(int)b].name, P("tone.wav").c_str());
    EXPECT_STREQ(sound->samples[(int)c].name, P("other.wav").c_str());
    // A freed id names nothing: ignored, and answers like an invalid one.
    sound->PlaySample(a, 0);
    EXPECT_TRUE(sound->IsSamplePlaying(a));
    sound->FreeSample(a);

    sound->PlaySample(c, 0);
    EXPECT_FALSE(sound->IsSamplePlaying(b));
    EXPECT_TRUE(sound->IsSamplePlaying(c));
    sound->StopSample(c);
    EXPECT_FALSE(sound->IsSamplePlaying(c));

    // New sounds never take a freed id.
    ResourceId d = sound->LoadSample(P("short.wav").c_str(), 0);
    // Four loads came before, so the fifth gets 4 although 0 and 2 are free again.
    EXPECT_EQ((int)d, 4);

    for (int bad : {-1, 99})
        EXPECT_TRUE(sound->IsSamplePlaying(ResourceId(bad)));

    // The same for streams.
    ResourceId s0 = sound->LoadStream(P("tone.wav").c_str(), 0);
    ResourceId s1 = sound->LoadStream(P("other.wav").c_str(), 0);
    sound->FreeStream(s0);
    EXPECT_STREQ(sound->streams[(int)s1].name, P("other.wav").c_str());
    sound->PlayStream(s1, 0);
    EXPECT_NE(BASS_ChannelIsActive(sound->streams[(int)s1].handle), (DWORD)BASS_ACTIVE_STOPPED);
    sound->StopStream(s0);  // freed: nothing
    EXPECT_NE(BASS_ChannelIsActive(sound->streams[(int)s1].handle), (DWORD)BASS_ACTIVE_STOPPED);
}

TEST_F(SoundFixture, LoopFlagKeepsThePlayingChannelGoing)
{
    ResourceId looped = sound->LoadSample(P("short.wav").c_str(), 0);
    ResourceId once = sound->LoadSample(P("tone.wav").c_str(), 0);
    sound->PlaySample(looped, 1);
    // Ten times the length of the file, so a single pass would have ended long ago.
    std::vector<float> out = Render(0.5);
    EXPECT_TRUE(sound->IsSamplePlaying(looped));
    EXPECT_GT(Peak(out, out.size() / 2), 0.05f);  // still heard long after 0.05 s

    sound->StopSample(looped);
    sound->PlaySample(once, 0);
    Render(0.5);
    EXPECT_FALSE(sound->IsSamplePlaying(once));
    // Finished: the next play starts it again.
    sound->PlaySample(once, 0);
    EXPECT_TRUE(sound->IsSamplePlaying(once));
}

TEST_F(SoundFixture, PlayingSampleIsNotRestarted)
{
    ResourceId id = sound->LoadSample(P("tone.wav").c_str(), 0);
    sound->PlaySample(id, 0);
    // Kept to show that the second play leaves the running channel in place instead of opening
    // another.
    DWORD channel = sound->samples[(int)id].channel;
    Render(0.1);
    sound->PlaySample(id, 0);
    EXPECT_EQ(sound->samples[(int)id].channel, channel);
    sound->PauseSample(id);
    // About 0.15 s of the tone is left, so without the pause it would have ended within this
    // render.
    Render(0.3);
    EXPECT_TRUE(sound->IsSamplePlaying(id));  // paused counts as active
    sound->ResumeSample(id);
    Render(0.3);
    EXPECT_FALSE(sound->IsSamplePlaying(id));
}

TEST_F(SoundFixture, EndSyncRunsOnTheGameThreadAndMayChangeTheStreamList)
{
    ResourceId other = sound->LoadStream(P("other.wav").c_str(), 0);
    g_music = sound->LoadStream(P("tone.wav").c_str(), 0);
    g_nextTrack = P("other.wav");
    g_sync = SyncLog();
    g_sync.caller = std::this_thread::get_id();
    sound->SetStreamSync(g_music, BASS_SYNC_END, 0, OnTrackEnd);
    // The procedure overwrites g_music, so the old id is saved for the comparison.
    ResourceId first = g_music;
    sound->PlayStream(g_music, 0);

    // The 0.25 s track ends inside this render, but its procedure waits for the pump.
    Render(0.5);
    EXPECT_EQ(g_sync.calls, 0);  // only the pump delivers it
    BassTest_Pump();
    EXPECT_EQ(g_sync.calls, 1);
    EXPECT_TRUE(g_sync.onCallerThread);
    EXPECT_NE((int)g_music, (int)first);
    EXPECT_STREQ(sound->streams[(int)other].name, P("other.wav").c_str());
    EXPECT_STREQ(sound->streams[(int)g_music].name, P("other.wav").c_str());
    EXPECT_NE(BASS_ChannelIsActive(sound->streams[(int)g_music].handle), (DWORD)BASS_ACTIVE_STOPPED);
    // The end was delivered once, and the new track has no procedure attached, so a further pump
    // adds no call.
    BassTest_Pump();
    EXPECT_EQ(g_sync.calls, 1);
}

TEST_F(SoundFixture, SampleVolumeZeroSilencesSamplesOnly)
{
    ResourceId s = sound->LoadSample(P("tone.wav").c_str(), 0);
    ResourceId m = sound->LoadStream(P("other.wav").c_str(), 0);
    sound->SetSampleVolume(0);
    sound->PlaySample(s, 0);
    EXPECT_LT(Peak(Render(0.1)), 1e-4f);
    sound->SetSampleVolume(100);
    sound->SetStreamVolume(0);
    // Sample volume is back at 100, so the sample must stop or it would spoil the silence expected
    // from the stream.
    sound->StopSample(s);
    sound->PlayStream(m, 0);
    EXPECT_LT(Peak(Render(0.1)), 1e-4f);
    sound->SetStreamVolume(100);
    sound->PlaySample(s, 0);
    EXPECT_GT(Peak(Render(0.1)), 0.05f);
    EXPECT_EQ(sound->sampleVolume, 100);
    EXPECT_EQ(sound->streamVolume, 100);
}
