// The BASS layer, heard through OpenAL Soft's loopback renderer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/bass/bass.h"
#include "platform/bass/testing_bass.h"
#include "tests/bass/audio_fixtures.h"

using namespace fixtures;

namespace {

// Device rate, and the factor that turns seconds into frames in Render and Frames. Changing one
// use without the others would shift the measured windows.
constexpr int kRate = 44100;

// Opens the layer on the loopback renderer for each test and closes it afterwards. Sound advances
// when a test calls Render, not with the clock, so positions and levels can be checked exactly at
// chosen times.
class Bass : public ::testing::Test {
protected:
    // Destroyed after TearDown has run, so the sound files outlive the streams that BASS_Free
    // closes.
    testdir::ScratchFolder scratch;

    void SetUp() override
    {
        // The renderer is chosen before BASS_Init opens it. A skip here still leads to TearDown,
        // which then runs with no device opened.
        if (!BassTest_UseLoopback(true))
            GTEST_SKIP() << "OpenAL Soft has no loopback device";
        ASSERT_TRUE(BASS_Init(1, kRate, BASS_DEVICE_3D, nullptr, nullptr)) << BASS_ErrorGetCode();
        // As the game starts it.
        ASSERT_TRUE(BASS_Start());
        BASS_SetConfig(BASS_CONFIG_BUFFER, 2000);
        // Negative factors leave distance and Doppler scaling as they are; the roll-off of 2 is
        // what the expected ratios in the distance test are built on.
        BASS_Set3DFactors(-1.0f, 2.0f, -1.0f);
        BASS_Apply3D();
    }

    void TearDown() override
    {
        BASS_Free();
        // VolumeZeroIsSilent ends with the stream volume at 0. Putting both volumes back keeps
        // such a setting from silencing a later test.
        BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE, 100);
        BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 100);
        BassTest_UseLoopback(false);
    }

    // Moves playback on by this much and returns the result as interleaved stereo, the layout the
    // measures in fixtures expect. It handles no messages, so an end sync that falls due here
    // waits for a pump.
    static std::vector<float> Render(double seconds)
    {
        std::vector<float> out;
        BassTest_Render((int)(seconds * kRate), &out);
        return out;
    }

    // Same truncation as in Render, so a window given in seconds lines up with the rendered
    // frames.
    static size_t Frames(double seconds) { return (size_t)(seconds * kRate); }
};

// 441 Hz at 44100 Hz is exactly 100 frames per cycle, and 0.1 s holds 44 full cycles and a bit. A
// further call in the same test rewrites the file.
std::string ToneWav()
{
    return Wav("tone.wav", kRate, 1, 16, Sine(kRate, 441, 0.1, 1));
}

// Takes a channel of the sample and starts it from the beginning. ASSERT macros can't be used in a
// function that returns a value, so a failure is recorded and the handle, possibly 0, still goes
// back to the test.
HCHANNEL Play(HSAMPLE s)
{
    const HCHANNEL ch = BASS_SampleGetChannel(s, FALSE);
    EXPECT_NE(ch, 0u) << BASS_ErrorGetCode();
    EXPECT_TRUE(BASS_ChannelPlay(ch, TRUE));
    return ch;
}

// Handed to CountEnd as the user pointer, so it must be alive whenever a pump may deliver a sync.
struct SyncLog {
    int calls = 0;
    // Starts as the id of no thread, so comparing it with the test's thread also fails if the
    // callback did not run.
    std::thread::id thread;
    DWORD channel = 0;
};

// Touches the log without a lock: the syncs are expected on the thread that pumps, which is also
// the one reading the log.
void CALLBACK CountEnd(HSYNC, DWORD channel, DWORD, void* user)
{
    auto* log = static_cast<SyncLog*>(user);
    ++log->calls;
    log->thread = std::this_thread::get_id();
    log->channel = channel;
}

// Empties the thread's message queue as a game loop would. The messages are removed but not
// dispatched, so the tests using this rely on syncs being delivered from within PeekMessageA.
void PumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

}  // namespace

TEST_F(Bass, HandlesAreDistinctAndFreedHandlesFailHarmlessly)
{
    const std::string ogg = Ogg("tone.ogg", kRate, 2, Sine(kRate, 300, 0.2, 2));
    const HSAMPLE a = BASS_SampleLoad(FALSE, ToneWav().c_str(), 0, 0, 1, 0);
    const HSAMPLE b = BASS_SampleLoad(FALSE, ogg.c_str(), 0, 0, 1, BASS_SAMPLE_3D | BASS_SAMPLE_MUTEMAX);
    const HSTREAM st = BASS_StreamCreateFile(FALSE, ogg.c_str(), 0, 0, 0);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_NE(st, 0u);
    EXPECT_NE(a, b);
    EXPECT_NE(b, st);
    const HCHANNEL ch = Play(a);
    EXPECT_EQ(BASS_ChannelIsActive(ch), (DWORD)BASS_ACTIVE_PLAYING);
    // Two samples, one stream and the channel made by Play.
    EXPECT_EQ(BassTest_LiveObjects(), 4);

    EXPECT_TRUE(BASS_SampleFree(a));
    EXPECT_TRUE(BASS_StreamFree(st));
    // The channel went with its sample, so freeing a and st removes three of the four objects and
    // leaves b.
    EXPECT_EQ(BassTest_LiveObjects(), 1);

    // Freed handles and handle 0: every call fails with BASS_ERROR_HANDLE.
    for (DWORD h : {(DWORD)0, a, st, ch}) {
        EXPECT_FALSE(BASS_ChannelPlay(h, TRUE));
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
        // This call returns a state and has no failure value, so a dead handle reads as stopped.
        EXPECT_EQ(BASS_ChannelIsActive(h), (DWORD)BASS_ACTIVE_STOPPED);
        EXPECT_FALSE(BASS_ChannelPause(h));
        EXPECT_FALSE(BASS_ChannelStop(h));
        EXPECT_FALSE(BASS_ChannelSetFlags(h, BASS_SAMPLE_LOOP));
        EXPECT_FALSE(BASS_ChannelSetAttributes(h, 22050, 50, 0));
        EXPECT_FALSE(BASS_ChannelSet3DAttributes(h, 0, 50, 0, 360, 360, 20));
        EXPECT_FALSE(BASS_ChannelSet3DPosition(h, nullptr, nullptr, nullptr));
        EXPECT_EQ(BASS_ChannelSetSync(h, BASS_SYNC_END, 0, &CountEnd, nullptr), 0u);
        EXPECT_EQ(BASS_SampleGetChannel(h, FALSE), 0u);
        EXPECT_FALSE(BASS_SampleFree(h));
        EXPECT_FALSE(BASS_StreamFree(h));
        // Checks the code left by the last call in the row, BASS_StreamFree.
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    }
    // A new load never gets a handle that was freed.
    const HSAMPLE c = BASS_SampleLoad(FALSE, ToneWav().c_str(), 0, 0, 1, 0);
    EXPECT_NE(c, 0u);
    // If a's number came back, a stale copy of the old handle would act on the new sound.
    EXPECT_NE(c, a);
    EXPECT_TRUE(BASS_SampleFree(b));
    EXPECT_TRUE(BASS_SampleFree(c));
    EXPECT_EQ(BassTest_LiveObjects(), 0);
}

TEST_F(Bass, BadFilesGiveHandleZeroAndAnErrorCode)
{
    // Ogg writes straight to disk, so the file is read back to get bytes that can be cut.
    const std::string good = Ogg("good.ogg", kRate, 1, Sine(kRate, 300, 0.2, 1));
    std::string oggBytes;
    {
        FILE* f = std::fopen(good.c_str(), "rb");
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            oggBytes.append(buf, n);
        std::fclose(f);
    }
    const std::string wav = WavBytes(kRate, 1, 16, Sine(kRate, 300, 0.05, 1));
    std::string wav24 = wav;
    wav24[34] = 24;  // bits per sample
    // The first 36 bytes are the RIFF header (12) and the fmt chunk (24); the data chunk would
    // start right after them.
    std::string noData = wav.substr(0, 36);
    std::string hugeFmt = wav;
    // The low two bytes of the fmt size turn 16 into 65535, while the whole file has 4454 bytes.
    hugeFmt[16] = (char)0xFF;  // fmt chunk larger than the file
    hugeFmt[17] = (char)0xFF;

    struct Case {
        const char* name;
        std::string bytes;
        // When false the file is not written and bytes goes unused, so opening it has to fail.
        bool exists;
        int error;
    };
    // The cases fail at different depths: no file, no known signature, an unsupported sample size,
    // missing chunks, a size beyond the end, and Ogg data that begins correctly. The 60 bytes of
    // cut.ogg hold the first Vorbis header page, 58 bytes for this stream, but not the other two
    // headers.
    const Case cases[] = {
        {"missing.wav", "", false, BASS_ERROR_FILEOPEN},
        {"empty.ogg", "", true, BASS_ERROR_FILEFORM},
        {"text.wav", "this is not a sound file at all", true, BASS_ERROR_FILEFORM},
        {"wav24.wav", wav24, true, BASS_ERROR_FILEFORM},
        {"nodata.wav", noData, true, BASS_ERROR_FILEFORM},
        {"hugefmt.wav", hugeFmt, true, BASS_ERROR_FILEFORM},
        {"riffonly.wav", wav.substr(0, 12), true, BASS_ERROR_FILEFORM},
        {"cut.ogg", oggBytes.substr(0, 60), true, BASS_ERROR_FILEFORM},
        {"garbage.ogg", "OggS" + std::string(500, '\x5a'), true, BASS_ERROR_FILEFORM},
    };
    for (const Case& c : cases) {
        const std::string p = Path(c.name);
        std::remove(p.c_str());
        if (c.exists)
            WriteFile(p, c.bytes);
        // Samples and streams must both refuse the file, and with the same code, so callers can
        // treat the two alike.
        EXPECT_EQ(BASS_SampleLoad(FALSE, p.c_str(), 0, 0, 1, 0), 0u) << c.name;
        EXPECT_EQ(BASS_ErrorGetCode(), c.error) << c.name;
        EXPECT_EQ(BASS_StreamCreateFile(FALSE, p.c_str(), 0, 0, 0), 0u) << c.name;
        EXPECT_EQ(BASS_ErrorGetCode(), c.error) << c.name;
    }
    EXPECT_EQ(BASS_SampleLoad(FALSE, nullptr, 0, 0, 1, 0), 0u);
    // A failed load must give back whatever it had set up before it found the fault.
    EXPECT_EQ(BassTest_LiveObjects(), 0);

    // A data chunk that claims more than the file holds plays what is there.
    std::string longer = wav;
    // Sets the little-endian data size at offset 40 to 0x7FFFFFFF, about 2 GB, for a file with
    // 0.05 s of sound.
    longer[40] = (char)0xFF;
    longer[41] = (char)0xFF;
    longer[42] = (char)0xFF;
    longer[43] = (char)0x7F;
    WriteFile(Path("claims_more.wav"), longer);
    const HSAMPLE s = BASS_SampleLoad(FALSE, Path("claims_more.wav").c_str(), 0, 0, 1, 0);
    ASSERT_NE(s, 0u);
    Play(s);
    const auto out = Render(0.1);
    // The sound ends at 0.05 s; the two windows stay 0.01 s away from that edge on either side.
    EXPECT_GT(Rms(out, 0, 0, Frames(0.04)), 0.1);
    EXPECT_LT(Rms(out, 0, Frames(0.06)), 0.001);
}

TEST_F(Bass, SampleEndsUnlessItsChannelLoops)
{
    // 8-bit and 16-bit files, mono and stereo, all play.
    const std::string files[] = {ToneWav(), Wav("tone8.wav", kRate, 2, 8, Sine(kRate, 441, 0.1, 2)),
                                 Ogg("toneogg.ogg", kRate, 1, Sine(kRate, 441, 0.1, 1))};
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const HSAMPLE s = BASS_SampleLoad(FALSE, f.c_str(), 0, 0, 1, 0);
        ASSERT_NE(s, 0u);
        const HCHANNEL ch = Play(s);
        auto out = Render(0.3);
        // A sine of amplitude 0.5 has an RMS of about 0.35, so 0.2 leaves room for codec and
        // mixing losses.
        EXPECT_GT(Rms(out, 0, 0, Frames(0.09)), 0.2);
        EXPECT_LT(Rms(out, 0, Frames(0.15)), 0.001);
        EXPECT_EQ(BASS_ChannelIsActive(ch), (DWORD)BASS_ACTIVE_STOPPED);

        // Played again once finished, from the start; the loop is set on the
        // sample's handle right after the play, as the game does.
        const HCHANNEL again = Play(s);
        EXPECT_TRUE(BASS_ChannelSetFlags(s, BASS_SAMPLE_LOOP));
        out = Render(0.55);
        // From 0.45 s on the first 0.1 s pass is long over, so sound here can come from looping
        // alone.
        EXPECT_GT(Rms(out, 0, Frames(0.45)), 0.2);
        EXPECT_EQ(BASS_ChannelIsActive(again), (DWORD)BASS_ACTIVE_PLAYING);

        // With one channel at most, a playing sample gives no second channel.
        EXPECT_EQ(BASS_SampleGetChannel(s, FALSE), 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOCHAN);

        // Loop off: the current pass is the last one.
        EXPECT_TRUE(BASS_ChannelSetFlags(again, 0));
        // 0.55 s of looping stopped halfway through a pass, so about 0.05 s is still to play and
        // the output must be silent well before 0.15 s.
        out = Render(0.3);
        EXPECT_LT(Rms(out, 0, Frames(0.15)), 0.001);
        EXPECT_EQ(BASS_ChannelIsActive(again), (DWORD)BASS_ACTIVE_STOPPED);
        EXPECT_TRUE(BASS_SampleFree(s));
    }
}

TEST_F(Bass, PauseResumeAndStop)
{
    // One second is more than the 0.4 s rendered below, so silence comes from the pause or the
    // stop and not from the end of the file.
    const std::string p = Wav("long.wav", kRate, 1, 16, Sine(kRate, 441, 1.0, 1));
    const HSAMPLE s = BASS_SampleLoad(FALSE, p.c_str(), 0, 0, 1, 0);
    const HCHANNEL ch = Play(s);
    Render(0.1);
    EXPECT_TRUE(BASS_ChannelPause(ch));
    EXPECT_EQ(BASS_ChannelIsActive(ch), (DWORD)BASS_ACTIVE_PAUSED);
    EXPECT_LT(RmsBoth(Render(0.1)), 0.001);
    // FALSE means go on from the current place; TRUE would restart.
    EXPECT_TRUE(BASS_ChannelPlay(ch, FALSE));
    EXPECT_EQ(BASS_ChannelIsActive(ch), (DWORD)BASS_ACTIVE_PLAYING);
    EXPECT_GT(RmsBoth(Render(0.1)), 0.1);
    EXPECT_TRUE(BASS_ChannelStop(ch));
    EXPECT_EQ(BASS_ChannelIsActive(ch), (DWORD)BASS_ACTIVE_STOPPED);
    EXPECT_FALSE(BASS_ChannelPause(ch));  // nothing to pause
    EXPECT_LT(RmsBoth(Render(0.1)), 0.001);
}

TEST_F(Bass, FrequencyChangesPitch)
{
    // 441 Hz recorded at 22050 Hz: played at 44100 Hz it sounds an octave up.
    const std::string p = Wav("tone22k.wav", 22050, 1, 16, Sine(22050, 441, 2.0, 1));
    const HSAMPLE s = BASS_SampleLoad(FALSE, p.c_str(), 0, 0, 1, 0);
    ASSERT_NE(s, 0u);
    const HCHANNEL ch = Play(s);
    DWORD freq = 0, vol = 0;
    int pan = 0;
    ASSERT_TRUE(BASS_ChannelGetAttributes(ch, &freq, &vol, &pan));
    EXPECT_EQ(freq, 22050u);
    const int base = ZeroCrossings(Render(0.25));
    // A sine changes sign twice per cycle: 2 * 441 over a quarter of a second is 220. At double
    // speed it becomes 441.
    EXPECT_NEAR(base, 2 * 441 / 4, 6);

    // Volume -1 and pan -101 lie outside their ranges and mean "leave as it is", so the frequency
    // changes alone.
    ASSERT_TRUE(BASS_ChannelSetAttributes(ch, 44100, -1, -101));
    const int up = ZeroCrossings(Render(0.25));
    EXPECT_NEAR(up, 2 * 882 / 4, 8);

    // -1 keeps the frequency, 0 goes back to the file's rate.
    ASSERT_TRUE(BASS_ChannelSetAttributes(ch, -1, 60, -101));
    ASSERT_TRUE(BASS_ChannelGetAttributes(ch, &freq, &vol, &pan));
    EXPECT_EQ(freq, 44100u);
    EXPECT_EQ(vol, 60u);
    ASSERT_TRUE(BASS_ChannelSetAttributes(ch, 0, -1, -101));
    ASSERT_TRUE(BASS_ChannelGetAttributes(ch, &freq, &vol, &pan));
    EXPECT_EQ(freq, 22050u);
    EXPECT_EQ(vol, 60u);
    // The pitch must follow the reported rate. Up to the end of this render 1 s of the 2 s file is
    // used (0.25 + 0.5 + 0.25), so the tone can't run out.
    EXPECT_NEAR(ZeroCrossings(Render(0.25)), base, 6);
}

TEST_F(Bass, ThreeDSourceIsHeardOnTheSideItIsOn)
{
    // A stereo file loaded as a 3D sample is mixed down to mono so it can be placed.
    const std::string p = Wav("engine.wav", kRate, 2, 16, Sine(kRate, 300, 0.5, 2));
    // front is where the listener looks, source is where the sound stands, and right tells which
    // ear must be louder.
    struct Case {
        BASS_3DVECTOR front;
        BASS_3DVECTOR source;
        bool right;
    };
    // With y up in a left-handed world, right is top x front: front (0,0,1) gives (1,0,0), and
    // front (1,0,0) gives (0,0,-1).
    const Case cases[] = {
        {{0, 0, 1}, {10, 0, 0}, true},
        {{0, 0, 1}, {-10, 0, 0}, false},
        // Facing +x in a left-handed world, -z is to the right.
        {{1, 0, 0}, {0, 0, -10}, true},
        {{1, 0, 0}, {0, 0, 10}, false},
        // Facing -z, +z is behind and -x on the right.
        {{0, 0, -1}, {-10, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "front " << c.front.x << "," << c.front.z << " source " << c.source.x
                                          << "," << c.source.z);
        const HSAMPLE s = BASS_SampleLoad(FALSE, p.c_str(), 0, 0, 1, BASS_SAMPLE_3D | BASS_SAMPLE_MUTEMAX);
        ASSERT_NE(s, 0u);
        const BASS_3DVECTOR origin{0, 0, 0}, top{0, 1, 0};
        ASSERT_TRUE(BASS_Set3DPosition(&origin, nullptr, &c.front, &top));
        const HCHANNEL ch = Play(s);
        // At 10 units the source is inside the minimum distance of 50, so distance does not weaken
        // it, and full 360-degree cones keep the outside volume of 20 out of play. What differs
        // between the ears is direction.
        ASSERT_TRUE(BASS_ChannelSet3DAttributes(ch, BASS_3DMODE_NORMAL, 50.0f, 0.0f, 360, 360, 20));
        ASSERT_TRUE(BASS_ChannelSet3DPosition(ch, &c.source, nullptr, &origin));
        // Listener and source changes are gathered until this call, so it has to come before the
        // render.
        BASS_Apply3D();
        const auto out = Render(0.2);
        // The first 0.05 s is skipped, so a transient at the start does not affect the comparison.
        const double l = Rms(out, 0, Frames(0.05)), r = Rms(out, 1, Frames(0.05));
        // Makes sure there is a real signal behind the ratio tested next.
        EXPECT_GT(l + r, 0.05);
        if (c.right)
            EXPECT_GT(r, 2 * l);
        else
            EXPECT_GT(l, 2 * r);
        BASS_SampleFree(s);
    }
}

TEST_F(Bass, DistanceAttenuatesAndMuteMaxSilences)
{
    const std::string p = Wav("hum.wav", kRate, 1, 16, Sine(kRate, 300, 1.0, 1));
    const BASS_3DVECTOR origin{0, 0, 0}, front{0, 0, 1}, top{0, 1, 0};
    ASSERT_TRUE(BASS_Set3DPosition(&origin, nullptr, &front, &top));
    // Plays the hum straight ahead at the given distance and returns its level. A fresh sample
    // each time keeps attributes from carrying over from one measurement to the next.
    auto heard = [&](DWORD flags, float distance) {
        const HSAMPLE s = BASS_SampleLoad(FALSE, p.c_str(), 0, 0, 1, flags);
        const HCHANNEL ch = Play(s);
        const BASS_3DVECTOR at{0, 0, distance};
        // Minimum distance 10, maximum 50; -1 leaves the cone settings alone.
        BASS_ChannelSet3DAttributes(ch, BASS_3DMODE_NORMAL, 10.0f, 50.0f, -1, -1, -1);
        BASS_ChannelSet3DPosition(ch, &at, nullptr, nullptr);
        BASS_Apply3D();
        const double v = RmsBoth(Render(0.1), Frames(0.02));
        BASS_SampleFree(s);
        return v;
    };
    const double near = heard(BASS_SAMPLE_3D, 5.0f);  // inside the minimum distance: full level
    const double mid = heard(BASS_SAMPLE_3D, 30.0f);
    const double far = heard(BASS_SAMPLE_3D, 100.0f);
    ASSERT_GT(near, 0.05);
    // Inverse distance with roll-off 2: 10 / (10 + 2 (d - 10)), clamped at the maximum.
    EXPECT_NEAR(mid / near, 10.0 / 50.0, 0.05);
    // At 30 the formula gives 10 / (10 + 2 * 20) = 0.2. At 100 the distance is held at 50, which
    // gives 10 / (10 + 2 * 40), about 0.11.
    EXPECT_NEAR(far / near, 10.0 / 90.0, 0.04);
    // 40 is still inside the maximum of 50, so the flag changes nothing. At 100 the same flag cuts
    // the sound off instead of holding it at the level for 50.
    EXPECT_GT(heard(BASS_SAMPLE_3D | BASS_SAMPLE_MUTEMAX, 40.0f), 0.01);
    EXPECT_LT(heard(BASS_SAMPLE_3D | BASS_SAMPLE_MUTEMAX, 100.0f), 0.0005);
}

TEST_F(Bass, VolumeZeroIsSilent)
{
    const std::string p = Wav("vol.wav", kRate, 1, 16, Sine(kRate, 441, 1.0, 1));
    // The three volumes multiply, so a single 0 must silence the sound whatever the other two are.
    struct Case {
        const char* what;
        DWORD master, gvolSample, channel;
    };
    const Case cases[] = {
        {"all full", 100, 100, 100},
        {"master 0", 0, 100, 100},
        {"sample volume 0", 100, 0, 100},
        {"channel 0", 100, 100, 0},
    };
    double full = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(BASS_SetVolume(c.master));
        EXPECT_EQ(BASS_GetVolume(), c.master);
        ASSERT_TRUE(BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE, c.gvolSample));
        const HSAMPLE s = BASS_SampleLoad(FALSE, p.c_str(), 0, 0, 1, 0);
        const HCHANNEL ch = Play(s);
        // Set after the play on the channel itself, since this is the volume of one playing sound.
        ASSERT_TRUE(BASS_ChannelSetAttributes(ch, -1, (int)c.channel, -101));
        const double v = RmsBoth(Render(0.1));
        // The full-volume case also supplies the reference level for the half-volume check after
        // the loop.
        if (c.master == 100 && c.gvolSample == 100 && c.channel == 100) {
            full = v;
            EXPECT_GT(v, 0.1);
        } else {
            // Far below the limit used for silence elsewhere: a gain of 0 must leave nothing, not
            // just something quiet.
            EXPECT_LT(v, 1e-6);
        }
        BASS_SampleFree(s);
    }
    // Half the volume is half the level; the stream volume leaves samples alone.
    BASS_SetVolume(100);
    BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE, 100);
    BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 0);
    const HSAMPLE s = BASS_SampleLoad(FALSE, p.c_str(), 0, 0, 1, 0);
    const HCHANNEL ch = Play(s);
    BASS_ChannelSetAttributes(ch, -1, 50, -101);
    // Volume 50 of 100 is a linear gain of 0.5. A sample affected by the stream volume of 0 would
    // give 0 here.
    EXPECT_NEAR(RmsBoth(Render(0.1)) / full, 0.5, 0.05);
    EXPECT_FALSE(BASS_SetVolume(101));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
}

TEST_F(Bass, StreamEndRunsItsSyncOnceFromTheMessagePump)
{
    const std::string p = Ogg("music.ogg", kRate, 2, Sine(kRate, 441, 0.3, 2));
    const HSTREAM st = BASS_StreamCreateFile(FALSE, p.c_str(), 0, 0, 0);
    ASSERT_NE(st, 0u);
    SyncLog log;
    ASSERT_NE(BASS_ChannelSetSync(st, BASS_SYNC_END, 0, &CountEnd, &log), 0u);
    ASSERT_TRUE(BASS_ChannelPlay(st, TRUE));
    EXPECT_TRUE(BASS_ChannelSetFlags(st, 0));
    // Twice the length of the 0.3 s stream, so the end falls inside this render.
    auto out = Render(0.6);
    EXPECT_GT(RmsBoth(out, 0, Frames(0.25)), 0.1);
    EXPECT_LT(RmsBoth(out, Frames(0.35)), 0.001);
    EXPECT_EQ(BASS_ChannelIsActive(st), (DWORD)BASS_ACTIVE_STOPPED);
    EXPECT_EQ(log.calls, 0);  // not from the renderer: only the pump delivers

    PumpMessages();
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.thread, std::this_thread::get_id());
    EXPECT_EQ(log.channel, st);
    // More rendering and pumping after the end must not report the same end again.
    Render(0.3);
    PumpMessages();
    EXPECT_EQ(log.calls, 1);

    // Played again from the start, it ends again.
    ASSERT_TRUE(BASS_ChannelPlay(st, TRUE));
    out = Render(0.5);
    EXPECT_GT(RmsBoth(out, 0, Frames(0.25)), 0.1);
    BassTest_Pump();
    // The sync stays set after it has run, so a replay needs no new BASS_ChannelSetSync.
    EXPECT_EQ(log.calls, 2);
}

namespace {

// What the game's end-of-music procedures do: free the stream, open the next
// and play it.
struct Playlist {
    std::string file;
    // Replaced by NextTrack on each end, so a test that needs an earlier handle must copy it
    // first.
    HSTREAM current = 0;
    int ended = 0;
};

// Runs while the layer is delivering the sync of the very stream it frees, so the delivery must
// not depend on that stream once the callback returns.
void CALLBACK NextTrack(HSYNC, DWORD, DWORD, void* user)
{
    auto* pl = static_cast<Playlist*>(user);
    ++pl->ended;
    BASS_ChannelStop(pl->current);
    BASS_StreamFree(pl->current);
    pl->current = BASS_StreamCreateFile(FALSE, pl->file.c_str(), 0, 0, 0);
    // The sync belonged to the freed stream; without a new one the chain would stop after the next
    // track.
    BASS_ChannelSetSync(pl->current, BASS_SYNC_END, 0, &NextTrack, pl);
    BASS_ChannelPlay(pl->current, TRUE);
}

}  // namespace

TEST_F(Bass, SyncMayFreeItsStreamAndStartTheNext)
{
    Playlist pl;
    pl.file = Wav("track.wav", kRate, 2, 16, Sine(kRate, 441, 0.2, 2));
    pl.current = BASS_StreamCreateFile(FALSE, pl.file.c_str(), 0, 0, 0);
    ASSERT_NE(pl.current, 0u);
    BASS_ChannelSetSync(pl.current, BASS_SYNC_END, 0, &NextTrack, &pl);
    BASS_ChannelPlay(pl.current, TRUE);
    // Kept because NextTrack overwrites current; the old handle must later read as stopped.
    const HSTREAM first = pl.current;
    // Each round renders past the end of a 0.2 s track, and the pump then starts the next. That
    // one makes no progress until the following render, so every round brings exactly one end.
    for (int i = 0; i < 3; ++i) {
        Render(0.3);
        PumpMessages();
    }
    EXPECT_EQ(pl.ended, 3);
    EXPECT_NE(pl.current, first);
    EXPECT_EQ(BASS_ChannelIsActive(pl.current), (DWORD)BASS_ACTIVE_PLAYING);
    EXPECT_EQ(BASS_ChannelIsActive(first), (DWORD)BASS_ACTIVE_STOPPED);
    // Three streams were freed from their own callbacks; the fourth is the one left.
    EXPECT_EQ(BassTest_LiveObjects(), 1);
    EXPECT_GT(RmsBoth(Render(0.1)), 0.1);
}

TEST_F(Bass, StreamRestartsLoopsAndResumes)
{
    // A tone for 0.25 s, then silence for 0.25 s.
    std::vector<float> v = Sine(kRate, 441, 0.5, 1);
    // The file is mono, so a frame number is also an index into v.
    for (size_t i = Frames(0.25); i < v.size(); ++i)
        v[i] = 0;
    const std::string p = Ogg("halves.ogg", kRate, 1, v);
    const HSTREAM st = BASS_StreamCreateFile(FALSE, p.c_str(), 0, 0, 0);
    ASSERT_NE(st, 0u);
    SyncLog log;
    BASS_ChannelSetSync(st, BASS_SYNC_END, 0, &CountEnd, &log);

    ASSERT_TRUE(BASS_ChannelPlay(st, TRUE));
    Render(0.3);  // into the silent half
    BASS_ChannelPlay(st, FALSE);  // already playing: nothing changes
    // From 0.3 s to 0.4 s the file is silent; a restart by mistake would bring the tone back.
    // Vorbis is lossy, so the silent half is not required to be exactly zero.
    EXPECT_LT(RmsBoth(Render(0.1)), 0.01);
    BASS_ChannelPlay(st, TRUE);  // from the start again
    EXPECT_GT(RmsBoth(Render(0.1)), 0.1);

    // Paused streams keep their place.
    ASSERT_TRUE(BASS_ChannelPause(st));
    EXPECT_EQ(BASS_ChannelIsActive(st), (DWORD)BASS_ACTIVE_PAUSED);
    // The stream was paused at 0.1 s. Had it moved on during these 0.2 s, the render after
    // resuming would fall into the silent half.
    EXPECT_LT(RmsBoth(Render(0.2)), 0.001);
    ASSERT_TRUE(BASS_ChannelPlay(st, FALSE));
    EXPECT_GT(RmsBoth(Render(0.1)), 0.1);  // still in the tone half

    // Looping: the sync runs at every pass and the stream goes on.
    BASS_ChannelPlay(st, TRUE);
    ASSERT_TRUE(BASS_ChannelSetFlags(st, BASS_SAMPLE_LOOP));
    // Two full passes of 0.5 s and 0.2 s of a third: the ends at 0.5 s and 1.0 s give the two
    // calls. The earlier restarts came before the end was reached, so they add none.
    const auto out = Render(1.2);
    BassTest_Pump();
    EXPECT_EQ(log.calls, 2);
    EXPECT_EQ(BASS_ChannelIsActive(st), (DWORD)BASS_ACTIVE_PLAYING);
    EXPECT_GT(RmsBoth(out, Frames(1.0), Frames(1.2)), 0.1);  // the third pass's tone
    // Corresponds to 0.3 s to 0.45 s of the second pass, the silent half.
    EXPECT_LT(RmsBoth(out, Frames(0.8), Frames(0.95)), 0.01);
}

TEST(BassDevice, PlaysOnTheDefaultDeviceAndDeliversSyncsOnTheGameThread)
{
    // Not the loopback renderer: the device (null under the headless set-up)
    // and the layer's own streaming thread.
    testdir::ScratchFolder scratch;
    BassTest_UseLoopback(false);
    // Before BASS_Init the missing device is reported, not the bad handle.
    EXPECT_FALSE(BASS_ChannelPlay(1, TRUE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    if (!BASS_Init(1, kRate, BASS_DEVICE_3D, nullptr, nullptr))
        GTEST_SKIP() << "no audio device, error " << BASS_ErrorGetCode();
    // A second start is refused and leaves the running device usable, as the playback below shows.
    EXPECT_FALSE(BASS_Init(1, kRate, BASS_DEVICE_3D, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    const std::string p = Ogg("short.ogg", kRate, 2, Sine(kRate, 441, 0.2, 2));
    const HSTREAM st = BASS_StreamCreateFile(FALSE, p.c_str(), 0, 0, 0);
    ASSERT_NE(st, 0u);
    SyncLog log;
    BASS_ChannelSetSync(st, BASS_SYNC_END, 0, &CountEnd, &log);
    ASSERT_TRUE(BASS_ChannelPlay(st, TRUE));
    // Playback runs in real time here, so the test polls: up to 500 waits of 10 ms, about 5 s for
    // a 0.2 s stream, and it stops at the first sync.
    for (int i = 0; i < 500 && log.calls == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        PumpMessages();
    }
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.thread, std::this_thread::get_id());
    EXPECT_EQ(BASS_ChannelIsActive(st), (DWORD)BASS_ACTIVE_STOPPED);
    EXPECT_TRUE(BASS_Free());
    // With nothing left to close, a second call reports failure.
    EXPECT_FALSE(BASS_Free());
}

TEST_F(Bass, DamagedFilesNeverCrash)
{
    // Good files with bytes overwritten at places spread over the whole file,
    // headers included: each load either fails with a code or plays.
    const std::string wav = WavBytes(22050, 2, 16, Sine(22050, 300, 0.05, 2));
    std::string ogg;
    {
        const std::string p = Ogg("mutate.ogg", 22050, 2, Sine(22050, 300, 0.1, 2));
        FILE* f = std::fopen(p.c_str(), "rb");
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            ogg.append(buf, n);
        std::fclose(f);
    }
    // A fixed seed damages the same bytes on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, the lowest one simply alternating, and
        // next() & 1 below would show it. The shift drops them.
        return seed >> 8;
    };
    int loaded = 0, failed = 0;
    const std::string* goods[] = {&wav, &ogg};
    for (const std::string* good : goods) {
        for (int i = 0; i < 150; ++i) {
            std::string bad = *good;
            const int hits = 1 + (int)(next() % 4);
            for (int k = 0; k < hits; ++k) {
                // Half the hits go into the first 64 bytes, where the headers are.
                const size_t at = (next() & 1) ? next() % 64 : next() % bad.size();
                bad[at] = (char)next();
            }
            // One file in ten, so 15 of each 150; the new length may even be 0.
            if (i % 10 == 9)
                bad.resize(next() % bad.size());  // and some are cut short
            const std::string p = Path("damaged.bin");
            WriteFile(p, bad);
            // Odd rounds load as 3D, so the mix-down to mono meets damaged data too.
            const HSAMPLE s = BASS_SampleLoad(FALSE, p.c_str(), 0, 0, 1, i % 2 ? BASS_SAMPLE_3D : 0);
            if (s) {
                ++loaded;
                const HCHANNEL ch = BASS_SampleGetChannel(s, FALSE);
                // The result is not checked: a damaged file that loads is not required to play.
                BASS_ChannelPlay(ch, TRUE);
            } else {
                ++failed;
                EXPECT_NE(BASS_ErrorGetCode(), BASS_OK);
            }
            const HSTREAM st = BASS_StreamCreateFile(FALSE, p.c_str(), 0, 0, 0);
            if (st)
                BASS_ChannelPlay(st, TRUE);
            else
                EXPECT_NE(BASS_ErrorGetCode(), BASS_OK);
            // Decoding errors may show up while playing, so a little of each file is rendered
            // before it is freed.
            Render(0.02);
            // Either handle may be 0 after a failed load; freeing 0 just fails.
            BASS_SampleFree(s);
            BASS_StreamFree(st);
        }
    }
    // Both outcomes must occur, otherwise the damage was too heavy or too light to test one of the
    // two paths.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(failed, 0);
    // After 300 damaged files, failed and half-played ones included, no object may be left.
    EXPECT_EQ(BassTest_LiveObjects(), 0);
}
