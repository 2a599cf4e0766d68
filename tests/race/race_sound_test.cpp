// The race's sound set: the music list file and its shuffle, and through the
// audio loopback the countdown beep, the music's start and its change of
// piece at the end, a crash, the pick-up chimes, the engine's pitch rising
// with speed, and nothing left loaded after a restart or a race.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Sound.h"
#include "platform/bass/testing_bass.h"
#include "race/MusicList.h"
#include "tests/race/PlayFixture.h"
#include "tests/race/TestTrack.h"

namespace fs = std::filesystem;

namespace {

// Tone files, rendered lengths and crossings per second all count by this one rate, so a second
// means the same number of frames in each.
constexpr int kRate = 44100;

// Turns the character arrays into strings, so that lists compare by content and a failed check
// prints readable names.
std::vector<std::string> Names(const std::vector<NameEntry>& list) {
    std::vector<std::string> out;
    for (const NameEntry& e : list) out.push_back(e.name);
    return out;
}

// Entries are taken token by token up to End or the end of the text. An empty name still makes an
// entry, so the list can hold names that lead to no file.
TEST(RaceMusicList, EntriesAreReadAsTheFileGivesThem) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> entries;
    };
    // Longer than the name field: of the 100 characters the entry keeps the first 63.
    const std::string longPath(100, 'p');
    const Case cases[] = {
        {"two entries, End stops", "Name=\"Sound/Music/A.ogg\"\nName=\"B.ogg\"\nEnd\nName=\"C.ogg\"\n",
         {"Sound/Music/A.ogg", "B.ogg"}},
        {"two quotes: an empty entry", "Name=\"\" End", {""}},
        {"a bare Name=\": an empty entry", "Name=\" End", {""}},
        {"other tokens are passed over", "Music Name=\"A.ogg\" Path=\"x\" End", {"A.ogg"}},
        {"no End: to the end of the text", "Name=\"A.ogg\"", {"A.ogg"}},
        {"a long path is cut to its field", "Name=\"" + longPath + "\" End", {std::string(63, 'p')}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<NameEntry> list;
        std::istringstream in(c.text);
        ReadMusicEntries(in, &list);
        EXPECT_EQ(Names(list), c.entries);
    }
}

// Gives each test its own folder for list and tone files and puts the global music list back
// afterwards, since reading a list replaces it.
class MusicFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Short: the music list keeps 63 characters of a path.
        dir = fs::path("test-tmp") / ("music_" + std::to_string(getpid()));
        // The process id in the name keeps test programs running at the same time out of each
        // other's files. The call also creates test-tmp, below the working directory, when it is
        // not there yet.
        fs::create_directories(dir);
        saved = g_RaceMusicList;
    }
    void TearDown() override {
        g_RaceMusicList = saved;
        // With an error code passed in, remove_all reports a failure instead of throwing out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // Returns a temporary string, so a c_str() taken from it holds only to the end of the calling
    // expression; keep the string itself if the path is needed longer.
    std::string P(const char* name) const { return (dir / name).string(); }
    fs::path dir;
    std::vector<NameEntry> saved;
};

TEST_F(MusicFolder, EachReadReplacesTheListAndAMissingFileKeepsIt) {
    // The unnamed stream closes at the end of the statement, so the file is complete before it is
    // read.
    std::ofstream(P("List.txt")) << "Name=\"a.ogg\"\nName=\"b.ogg\"\nEnd\n";
    play::RaceNode race({{0, 0}});
    g_RaceMusicList.clear();
    race.node.ReadRaceMusicList(P("List.txt").c_str());
    // Read twice on purpose: if entries were appended, the list would hold four names instead of
    // two.
    race.node.ReadRaceMusicList(P("List.txt").c_str());
    EXPECT_EQ(Names(g_RaceMusicList), (std::vector<std::string>{"a.ogg", "b.ogg"}));
    race.node.ReadRaceMusicList(P("Missing.txt").c_str());
    EXPECT_EQ(g_RaceMusicList.size(), 2u);
}

TEST(RaceMusicShuffle, KeepsTheEntriesAndMovesThem) {
    std::vector<NameEntry> one(1);
    std::snprintf(one[0].name, sizeof one[0].name, "only.ogg");
    ShuffleMusicList(&one);
    EXPECT_STREQ(one[0].name, "only.ogg");

    std::vector<NameEntry> none;
    ShuffleMusicList(&none);
    EXPECT_TRUE(none.empty());

    std::vector<NameEntry> five(5);
    for (int i = 0; i < 5; ++i) std::snprintf(five[(size_t)i].name, sizeof five[0].name, "%d", i);
    bool moved = false;
    // A fixed seed for std::rand keeps the run repeatable.
    std::srand(77);
    // One shuffle may happen to give the starting order, so four rounds run, each going on from
    // the order the last one left.
    for (int round = 0; round < 4; ++round) {
        ShuffleMusicList(&five);
        std::vector<std::string> sorted = Names(five);
        // Compared before the sort below, which would hide any move.
        moved = moved || sorted != std::vector<std::string>{"0", "1", "2", "3", "4"};
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    }
    EXPECT_TRUE(moved);
}

// A 16-bit mono sine.
void WriteTone(const std::string& path, double seconds, double hz) {
    // A tone of 0.2 s has 8820 frames, and at 2 bytes a frame 17640 bytes of data.
    const uint32_t frames = (uint32_t)(seconds * kRate);
    std::string data;
    for (uint32_t i = 0; i < frames; ++i) {
        const int16_t s = (int16_t)(12000.0 * std::sin(2.0 * 3.14159265358979 * hz * i / kRate));
        // The sample is appended in the machine's own byte order, as are the header fields below.
        // WAV wants little-endian, so this holds on little-endian machines.
        data.append(reinterpret_cast<const char*>(&s), 2);
    }
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    // The RIFF size counts what follows the first 8 bytes: 4 for WAVE, 24 for the format chunk and
    // 8 for the data chunk's header make 36, plus the samples.
    u32(36 + (uint32_t)data.size());
    f.write("WAVEfmt ", 8);
    // The format chunk: 16 bytes long, PCM, one channel, the rate, bytes per second, bytes per
    // frame, and bits per sample. Changing the sample width or channel count means changing the
    // last three together.
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32((uint32_t)data.size());
    f.write(data.data(), (std::streamsize)data.size());
}

// The largest absolute sample over both channels, and 0 for an empty buffer; the tests use it to
// tell sound from silence.
float Peak(const std::vector<float>& v) {
    float m = 0.0f;
    for (float s : v) m = std::max(m, std::fabs(s));
    return m;
}

// Sign changes of the left channel per second.
float Crossings(const std::vector<float>& v) {
    int n = 0;
    // Samples are interleaved left and right, so stepping by 2 and looking back by 2 compares
    // neighbouring samples of the left channel.
    for (size_t i = 2; i < v.size(); i += 2)
        if ((v[i] >= 0.0f) != (v[i - 2] >= 0.0f)) ++n;
    // Half the sample count is the number of frames, and over kRate that is the time in seconds;
    // the buffer must not be empty. A sine crosses zero twice a period, so 220 Hz gives about 440
    // and 1760 Hz about 3520.
    return (float)n / ((float)v.size() / 2.0f / (float)kRate);
}

// The game's sound service on the loopback renderer, with the race's sound
// globals cleared around each test.
class RaceAudio : public MusicFolder {
protected:
    void SetUp() override {
        MusicFolder::SetUp();
        // The loopback has to be chosen before g_Sound.Init opens the device. A skip returns from
        // here, and TearDown still runs.
        if (!BassTest_UseLoopback(true)) GTEST_SKIP() << "no loopback audio device";
        g_Sound.enabled = 1;
        g_Sound.Init(nullptr);
        ASSERT_EQ(g_Sound.enabled, 1);
        savedEye = g_CameraEye;
        Forget();
    }
    // The track and the race node go first, while the sound service they loaded their sounds
    // through is still up.
    void TearDown() override {
        track.reset();
        race.reset();
        g_Sound.Shutdown();
        g_Sound.samples.clear();
        g_Sound.streams.clear();
        BassTest_UseLoopback(false);
        Forget();
        g_CameraEye = savedEye;
        MusicFolder::TearDown();
    }
    // The ids index g_Sound's sample and stream lists. TearDown empties those lists, so an id left
    // over would point at nothing or at another test's sound.
    static void Forget() {
        for (PositionalSound& s : g_CrashSounds) s.sample = ResourceId();
        g_BonusSound3D.sample = ResourceId();
        for (ResourceId& e : g_EngineChannels) e = ResourceId();
        g_BonusSound2D = g_BeepSample = g_MusicStream = ResourceId();
    }
    // Renders this much sound as interleaved stereo. Rendering also moves the playing sounds on,
    // which is why some tests call it and drop the result.
    static std::vector<float> Render(double seconds) {
        std::vector<float> out;
        BassTest_Render((int)(seconds * kRate), &out);
        return out;
    }
    // The race track with only the given slots present.
    void StartTrack(std::initializer_list<int> present) {
        track = std::make_unique<race_test::TestTrack>(2, 2);
        ASSERT_NE(track->race, nullptr);
        // The track comes up already started, so the scene is stopped, the slots are set, and the
        // scene starts again to build only the wanted cars. Slot i takes car type i, and an empty
        // list leaves all four slots empty.
        g_Scene.Stop();
        for (int i = 0; i < 4; ++i) track->race->carType[i] = -1;
        for (int i : present) track->race->carType[i] = i;
        g_Scene.Start();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) g_Scene.Update(1000.0f / 60.0f);
    }
    void FramesUntilCountdown(int value) {
        // At most 600 frames, ten seconds of scene time, so a countdown that never gets there
        // fails the check below instead of looping on. Within one start, ask for the values in
        // falling order.
        for (int i = 0; i < 600 && track->race->countdown != value; ++i) Frames(1);
        ASSERT_EQ(track->race->countdown, value);
    }
    bool MusicPlays() const {
        // The id is checked first because a negative one means no music and must not be used as an
        // index.
        return g_MusicStream >= 0 && BASS_ChannelIsActive(g_Sound.streams[(size_t)(int)g_MusicStream].handle) ==
                                         BASS_ACTIVE_PLAYING;
    }

    std::unique_ptr<race_test::TestTrack> track;
    std::unique_ptr<play::RaceNode> race;
    D3DXVECTOR3 savedEye;
};

TEST_F(RaceAudio, CountdownBeepsAtThreeAndTheMusicStartsAtOne) {
    // No cars, so no engine covers the silence or the beep that are measured below.
    StartTrack({});
    FramesUntilCountdown(4);
    EXPECT_LT(Peak(Render(0.1)), 0.01f) << "the grid is silent without cars";
    EXPECT_FALSE(g_Sound.IsSamplePlaying(g_BeepSample));
    EXPECT_FALSE(MusicPlays());
    FramesUntilCountdown(3);
    EXPECT_GT(Peak(Render(0.1)), 0.05f) << "the beeps";
    FramesUntilCountdown(2);
    EXPECT_FALSE(MusicPlays());
    FramesUntilCountdown(1);
    EXPECT_TRUE(MusicPlays());
    EXPECT_GT(Peak(Render(0.5)), 0.01f);
}

// Two short tones eight times apart in pitch stand for the music, so a change of piece can be
// heard as well as read from the index. The order in the list is not relied on, since the pieces
// may be shuffled.
TEST_F(RaceAudio, TheMusicMovesToTheNextPieceAtItsEnd) {
    WriteTone(P("low.wav"), 0.2, 220.0);
    WriteTone(P("high.wav"), 0.2, 1760.0);
    std::ofstream(P("List.txt")) << "Name=\"" << P("low.wav") << "\"\nName=\"" << P("high.wav") << "\"\nEnd\n";
    race = std::make_unique<play::RaceNode>(std::initializer_list<play::Point>{{0, 0}});
    // Without cars there are no engine sounds, so the count of live objects further down is that
    // of the music alone.
    for (int& t : race->node.carType) t = -1;
    race->node.ReadRaceMusicList(P("List.txt").c_str());
    race->node.StartRaceSounds();
    ASSERT_GE(g_MusicStream, 0);
    // Copied into a string, so the name outlives whatever the change of piece does to the stream's
    // entry.
    const std::string first = g_Sound.streams[(size_t)(int)g_MusicStream].name;
    // What the countdown's step to 1 does.
    g_Sound.SetStreamSync(g_MusicStream, BASS_SYNC_END, 0, &TNode_GameLogic::OnRaceMusicEnd);
    g_Sound.PlayStream(g_MusicStream, 0);
    const float firstPitch = Crossings(Render(0.1));
    // Together with the 0.1 s before, 0.3 s have been rendered, which is past the end of the 0.2 s
    // piece.
    Render(0.2);
    // The end of the piece is acted on during the pump, so the index and the stream are checked
    // only after it.
    BassTest_Pump();
    ASSERT_GE(g_MusicStream, 0);
    EXPECT_EQ(g_RaceMusicIndex, 1);
    const std::string second = g_Sound.streams[(size_t)(int)g_MusicStream].name;
    EXPECT_NE(second, first);
    EXPECT_TRUE(MusicPlays());
    const float secondPitch = Crossings(Render(0.1));
    // The tones lie a factor of 8 apart, so asking for 4 leaves room for crossings miscounted in a
    // short render. Taking the larger over the smaller makes the check hold whichever piece came
    // first.
    EXPECT_GT(std::max(firstPitch, secondPitch), 4.0f * std::min(firstPitch, secondPitch)) << "a different piece is heard";
    EXPECT_EQ(BassTest_LiveObjects(), 1) << "the finished piece was freed";

    // At the end of the list it starts over.
    Render(0.3);
    BassTest_Pump();
    EXPECT_EQ(g_RaceMusicIndex, 0);
    EXPECT_TRUE(MusicPlays());
}

// With a single entry the next piece is the same one again, so the index stays 0 while the music
// goes on. With no entry there is nothing to move on to, and the stream id stays negative.
TEST_F(RaceAudio, OnePieceRepeatsAndAnEmptyListPlaysNothing) {
    WriteTone(P("only.wav"), 0.2, 440.0);
    std::ofstream(P("One.txt")) << "Name=\"" << P("only.wav") << "\"\nEnd\n";
    std::ofstream(P("None.txt")) << "End\n";
    race = std::make_unique<play::RaceNode>(std::initializer_list<play::Point>{{0, 0}});
    for (int& t : race->node.carType) t = -1;
    race->node.ReadRaceMusicList(P("One.txt").c_str());
    race->node.StartRaceSounds();
    g_Sound.SetStreamSync(g_MusicStream, BASS_SYNC_END, 0, &TNode_GameLogic::OnRaceMusicEnd);
    g_Sound.PlayStream(g_MusicStream, 0);
    // Longer than the 0.2 s piece, so its end is reached before the pump.
    Render(0.3);
    BassTest_Pump();
    EXPECT_EQ(g_RaceMusicIndex, 0);
    EXPECT_TRUE(MusicPlays());
    EXPECT_STREQ(g_Sound.streams[(size_t)(int)g_MusicStream].name, P("only.wav").c_str());

    // Stopped before the next list is read, so that the stream of the old list is gone by the
    // count of live objects at the end.
    race->node.StopRaceSounds();
    race->node.ReadRaceMusicList(P("None.txt").c_str());
    ASSERT_TRUE(g_RaceMusicList.empty());
    race->node.StartRaceSounds();
    EXPECT_LT(g_MusicStream, 0) << "no entry 0 of an empty list";
    // Called by hand, since without a stream no end would ever be reported; the handler has to
    // cope with an empty list.
    TNode_GameLogic::OnRaceMusicEnd(0, 0, 0, nullptr);
    EXPECT_LT(g_MusicStream, 0);
    EXPECT_EQ(BassTest_LiveObjects(), 0);
}

TEST_F(RaceAudio, ACrashSoundsAtTheCarAndNoMoreThanFourAtOnce) {
    StartTrack({0});
    // The engine would drown the silence check before the crash and add to the peak after it.
    g_Sound.StopSample(g_EngineChannels[0]);
    CCar& car = g_Cars[0];
    ASSERT_NE(car.body, nullptr);
    // The listener sits 10 above the car, near enough for the crash to be heard.
    g_CameraEye = D3DXVECTOR3(car.position[0], car.position[1] + 10.0f, car.position[2]);
    BASS_3DVECTOR eye = {g_CameraEye.x, g_CameraEye.y, g_CameraEye.z};
    BASS_Set3DPosition(&eye, nullptr, nullptr, nullptr);
    // BASS applies changed 3D positions only on this call.
    BASS_Apply3D();
    EXPECT_LT(Peak(Render(0.05)), 0.01f);
    // Zeroed except for bodyA, by which the crash is matched to the car.
    neCollisionInfo contact{};
    contact.bodyA = car.body;
    TNode_GameLogic::OnCollision(contact);
    EXPECT_GT(Peak(Render(0.1)), 0.02f) << "a crash";
    // With the crash above this makes seven, and nothing is rendered between these six, so none of
    // them can end before the count.
    for (int k = 0; k < 6; ++k) TNode_GameLogic::OnCollision(contact);
    int playing = 0;
    for (const PositionalSound& s : g_CrashSounds) playing += g_Sound.IsSamplePlaying(s.sample) ? 1 : 0;
    EXPECT_EQ(playing, 4);
}

// The player's own pick-up uses the plain chime and another car's the positional one, so the state
// of g_BonusSound3D tells which of the two was played.
TEST_F(RaceAudio, PickUpsChimeForThePlayerAndAtTheOtherCar) {
    StartTrack({0, 1});
    for (int i = 0; i < 2; ++i) g_Sound.StopSample(g_EngineChannels[i]);
    TNode_GameLogic& node = *track->race;
    node.countdown = 0;
    EXPECT_LT(Peak(Render(0.05)), 0.01f);
    g_Cars[0].lap = g_Cars[1].lap = 1;
    // The bonus is put at the car's own position, so the next PickUpBonuses call finds it without
    // a frame being run.
    node.bonuses[0] = {BonusAcceleration, g_Cars[0].position[0], g_Cars[0].position[1], g_Cars[0].position[2], 50};
    node.PickUpBonuses();
    ASSERT_EQ(g_Cars[0].bonusKind, BonusAcceleration);
    EXPECT_TRUE(!g_Sound.IsSamplePlaying(g_BonusSound3D.sample));
    EXPECT_GT(Peak(Render(0.1)), 0.02f) << "the player's chime";
    // Lets the player's chime play on before the other car's pick-up.
    Render(1.5);

    const CCar& other = g_Cars[1];
    // The listener is moved 390 away along x. The chime still starts at the car but at volume 0,
    // so that it plays and how loud it is are checked apart.
    g_CameraEye = D3DXVECTOR3(other.position[0] + 390.0f, other.position[1], other.position[2]);
    node.bonuses[1] = {BonusGhostCar, other.position[0], other.position[1], other.position[2], 50};
    node.PickUpBonuses();
    ASSERT_EQ(other.bonusKind, BonusGhostCar);
    EXPECT_TRUE(g_Sound.IsSamplePlaying(g_BonusSound3D.sample));
    EXPECT_EQ(g_BonusSound3D.x, other.position[0]);
    DWORD freq = 0, volume = 0;
    int pan = 0;
    BASS_ChannelGetAttributes(g_Sound.samples[(size_t)(int)g_BonusSound3D.sample].channel, &freq, &volume, &pan);
    EXPECT_EQ(volume, 0u) << "290 beyond the 90 of full volume: silent";
}

// Zero crossings per second stand in for the pitch. Going from 15000 to 40000 Hz is a factor of
// about 2.7, and the test asks for more than 1.8, since an engine recording is no pure tone.
TEST_F(RaceAudio, TheEngineRisesInPitchWithSpeed) {
    StartTrack({0});
    CCar& car = g_Cars[0];
    TNode_GameLogic& node = *track->race;
    g_CameraEye = D3DXVECTOR3(car.position[0], car.position[1] + 5.0f, car.position[2]);
    // Set by hand and handed on by UpdateSound alone; no scene frame runs that could change the
    // speed again.
    car.speed = 0.0f;
    node.UpdateSound();
    // Dropped, so that sound from before the change does not enter the measurement.
    Render(0.1);
    const float atRest = Crossings(Render(0.25));
    car.speed = car.maxSpeed;
    node.UpdateSound();
    Render(0.1);
    const float flatOut = Crossings(Render(0.25));
    EXPECT_GT(atRest, 0.0f);
    EXPECT_GT(flatOut, 1.8f * atRest) << "15000 Hz at rest, 40000 Hz at full speed";
}

TEST_F(RaceAudio, RestartsAndRacesLeaveNothingLoaded) {
    // The later counts are compared with this one, so the test does not depend on the sound
    // service starting with no live objects.
    const int before = BassTest_LiveObjects();
    StartTrack({0, 1, 2, 3});
    Frames(10);
    const int racing = BassTest_LiveObjects();
    g_Scene.Stop();
    const int stopped = BassTest_LiveObjects();
    EXPECT_LT(stopped, racing) << "Stop frees the engines and the music";
    g_Scene.Start();
    Frames(10);
    // Equal to the first start with the same four cars: a larger count would mean that Stop had
    // left something loaded or that Start had loaded something twice.
    EXPECT_EQ(BassTest_LiveObjects(), racing) << "a restart loads them once more, no more";
    track.reset();
    EXPECT_EQ(BassTest_LiveObjects(), before);
    // A race with other slots filled, to show that cleaning up does not depend on all four cars
    // being there.
    StartTrack({0, 2});
    track.reset();
    EXPECT_EQ(BassTest_LiveObjects(), before) << "a second race leaves nothing behind either";
}

}  // namespace
