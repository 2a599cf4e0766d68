// Display settings: adapter enumeration and its mode filter, "video.ini",
// mode stepping, gamma ramps and the device-creation fallbacks, against a
// scripted Direct3D object.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Video.h"
#include "platform/win32/testing_win32.h"
#include "tests/common/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// A Direct3D object whose answers come from its public fields, so a test sets them before calling
// CVideo. Device creation is recorded and then refused, which drives CVideo through its fallbacks.
class FakeD3D : public IDirect3D8 {
public:
    std::vector<D3DDISPLAYMODE> modes;
    std::set<int> badDisplayFormats;      // fail CheckDeviceType
    std::set<int> depthFormats = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32};
    // Holds just 0, no multisampling, until a test adds more types.
    std::set<int> multiSamples = {0};
    std::set<int> d24s8Formats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};  // pass the D24S8 match
    D3DFORMAT desktop = D3DFMT_X8R8G8B8;
    std::vector<D3DPRESENT_PARAMETERS> createCalls;
    std::vector<DWORD> createFlags;
    int released = 0;

    ULONG AddRef() override { return 1; }
    // Counts the call and deletes nothing, since the object lives in the fixture or on a test's
    // stack.
    ULONG Release() override
    {
        ++released;
        return 0;
    }
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER8* id) override
    {
        std::memset(id, 0, sizeof(*id));
        std::snprintf(id->Description, sizeof(id->Description), "Scripted adapter");
        return D3D_OK;
    }
    UINT GetAdapterModeCount(UINT) override { return (UINT)modes.size(); }
    HRESULT EnumAdapterModes(UINT, UINT m, D3DDISPLAYMODE* out) override
    {
        if (m >= modes.size())
            return D3DERR_INVALIDCALL;
        *out = modes[m];
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* out) override
    {
        *out = D3DDISPLAYMODE{1024, 768, 60, desktop};
        return D3D_OK;
    }
    // Judges by the display format alone; the back buffer format and windowed flag are ignored.
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT f, D3DFORMAT, BOOL) override
    {
        return badDisplayFormats.count(f) ? D3DERR_NOTAVAILABLE : D3D_OK;
    }
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT f) override
    {
        return depthFormats.count(f) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE t) override
    {
        return multiSamples.count(t) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    // D24S8 depends on the adapter format through its own set. Other depth formats get the same
    // answer as in CheckDeviceFormat, so the two checks can't disagree about them.
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT a, D3DFORMAT, D3DFORMAT ds) override
    {
        if (ds == D3DFMT_D24S8)
            return d24s8Formats.count(a) ? D3D_OK : D3DERR_NOTAVAILABLE;
        return depthFormats.count(ds) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS8* caps) override
    {
        // Zeroed caps report no hardware vertex processing or any other optional feature.
        std::memset(caps, 0, sizeof(*caps));
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD flags, D3DPRESENT_PARAMETERS* pp,
                         IDirect3DDevice8** out) override
    {
        // Stored by value, because the structure belongs to the caller and may be changed for the
        // next attempt. The flags go into a parallel list under the same index.
        createCalls.push_back(*pp);
        createFlags.push_back(flags);
        *out = nullptr;
        return D3DERR_NOTAVAILABLE;
    }
};

D3DDISPLAYMODE M(UINT w, UINT h, D3DFORMAT f, UINT hz = 60) { return D3DDISPLAYMODE{w, h, hz, f}; }

// Every size a desktop card lists, in a shuffled order, at two refresh rates.
std::vector<D3DDISPLAYMODE> DesktopModes()
{
    // Ten sizes in two formats at two refresh rates give 40 entries.
    std::vector<D3DDISPLAYMODE> v;
    const UINT sizes[][2] = {{1600, 1200}, {320, 240}, {800, 600}, {1280, 1024}, {640, 480}, {1152, 864},
                             {1280, 768}, {1024, 768}, {1280, 960}, {640, 400}};
    for (auto& s : sizes)
        for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
            for (UINT hz : {60u, 75u})
                v.push_back(M(s[0], s[1], f, hz));
    return v;
}

// Joins a CVideo to the scripted object and a scratch folder. A test adjusts `fake` first, then
// calls Enumerate, and after that reads settings or steps modes, which work on the enumerated
// list.
struct VideoFixture : ::testing::Test {
    std::unique_ptr<CVideo> video = std::make_unique<CVideo>();
    FakeD3D fake;
    testdir::ScratchFolder scratch;
    fs::path dir;

    void SetUp() override
    {
        dir = scratch.Dir();
        fake.modes = DesktopModes();
        // Takes away boxes left by earlier tests so that later counts start from zero.
        Win32Test_TakeMessageBoxes();
    }
    void Enumerate()
    {
        // The pointer is borrowed; `fake` stays a member of the fixture.
        video->d3d = &fake;
        ASSERT_EQ(video->EnumerateAdapters(), 0);
    }
    std::string Ini() const { return (dir / "video.ini").string(); }
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // ReadIni opens the file.
    void WriteIni(const std::string& text) const { std::ofstream(Ini()) << text; }
    // A file that can't be opened yields an empty string.
    std::string ReadFile(const fs::path& p) const
    {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

// Writes the modes as "640x480x16 " and so on. A space follows the last one too, which is why the
// expected strings end in a space.
std::string ModeList(const AdapterInfo& a)
{
    std::string s;
    for (int i = 0; i < a.modeCount; ++i)
        s += std::to_string(a.modes[i].width) + "x" + std::to_string(a.modes[i].height) + "x" +
             std::to_string(CVideo::BitCountOf(a.modes[i].format)) + " ";
    return s;
}

} // namespace

TEST_F(VideoFixture, ModeFilterKeepsOfferedSizesSortedWithSixteenBitFirst)
{
    Enumerate();
    ASSERT_EQ(video->adapterCount, 1);
    // The 40 raw entries shrink to 10: the refresh rates merge, and 320x240, 640x400, 1152x864,
    // 1280x960 and 1280x1024 are dropped.
    EXPECT_EQ(ModeList(video->adapters[0]),
              "640x480x16 640x480x32 800x600x16 800x600x32 1024x768x16 1024x768x32 "
              "1280x768x16 1280x768x32 1600x1200x16 1600x1200x32 ");
    // First defaults: the first mode, full screen, the deepest depth format.
    EXPECT_EQ(video->width, 640);
    EXPECT_EQ(video->height, 480);
    EXPECT_EQ(video->bitCount, 16);
    EXPECT_EQ(video->windowed, 0);
    EXPECT_EQ(video->depthFormat, D3DFMT_D32);
    EXPECT_EQ(video->brightness, 100);
}

TEST_F(VideoFixture, FormatsFailingTheDeviceTestAreDropped)
{
    // With the 16-bit format refused, the five sizes remain in 32 bits alone.
    fake.badDisplayFormats = {D3DFMT_R5G6B5};
    Enumerate();
    EXPECT_EQ(ModeList(video->adapters[0]), "640x480x32 800x600x32 1024x768x32 1280x768x32 1600x1200x32 ");
}

TEST_F(VideoFixture, NoUsableAdapterIsReported)
{
    // Only modes below 640 x 480, then only formats that fail: both leave no adapter.
    for (int round = 0; round < 2; ++round) {
        // A new object each round keeps the refused formats of the second round away from the
        // first.
        FakeD3D d3d;
        if (round == 0)
            d3d.modes = {M(320, 240, D3DFMT_X8R8G8B8), M(640, 400, D3DFMT_X8R8G8B8)};
        else {
            d3d.modes = DesktopModes();
            d3d.badDisplayFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
        }
        CVideo& v = *video;
        v.d3d = &d3d;
        EXPECT_EQ(v.EnumerateAdapters(), kErrNoCompatibleDevice);
        EXPECT_EQ(v.adapterCount, 0);
    }
    EXPECT_STREQ(CVideo::ErrorText(kErrNoCompatibleDevice), "Could not find any compatible Direct3D\ndevices.");
    video->ShowError(kErrNoCompatibleDevice);
    auto boxes = Win32Test_TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error!");
    EXPECT_EQ(boxes[0].text, "Could not find any compatible Direct3D\ndevices.");
    // A code without a text of its own falls back to the generic message.
    EXPECT_STREQ(CVideo::ErrorText((HRESULT)0x12345678), "Generic application error.");
}

TEST_F(VideoFixture, TablesStayBoundedOnHugeModeLists)
{
    fake.modes.clear();
    // 300 distinct sizes in 30 formats: more than the local lists hold.
    for (UINT i = 0; i < 300; ++i)
        fake.modes.push_back(M(1300 + i, 1000, (D3DFORMAT)(D3DFMT_R8G8B8 + (i % 30))));
    Enumerate();
    const AdapterInfo& a = video->adapters[0];
    EXPECT_GT(a.modeCount, 0);
    // The list stops at 100 modes however many the adapter reports.
    EXPECT_LE(a.modeCount, 100);
}

TEST_F(VideoFixture, MissingIniWritesTheDefaults)
{
    Enumerate();
    fake.depthFormats = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32};
    // With no file to read, the settings become 800x600x32 with a 24-bit depth buffer instead of
    // the enumerated 640x480x16 with D32, and that choice is written out.
    video->ReadIni(Ini().c_str());
    EXPECT_EQ(video->width, 800);
    EXPECT_EQ(video->height, 600);
    EXPECT_EQ(video->bitCount, 32);
    EXPECT_EQ(video->backBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(video->depthFormat, D3DFMT_D24X8);
    // The key is spelled "Heigth" in the file; reader and writer must agree on it, or saved
    // heights are lost.
    EXPECT_EQ(ReadFile(Ini()), "FullScreen=1\nWidth=800\nHeigth=600\nBitCount=32\nZBuffer_Depth=24\n"
                               "MultiSampleType=0\nBrightness=100\n");
    // No temporary file may stay beside the finished one.
    EXPECT_FALSE(fs::exists(Ini() + ".tmp"));
}

TEST_F(VideoFixture, ReadTable)
{
    struct Case {
        // The keys are separated by spaces here and by newlines in the written file; the reader
        // takes both.
        const char* file;
        // `windowed` is the inverse of the file's FullScreen, so FullScreen=0 expects 1. `depth`
        // holds a D3DFORMAT value, not a number of bits.
        int windowed, width, height, bits, depth, multiSample, brightness;
    };
    // Enumerated defaults: full screen 640x480x16, D32, no multisampling, 100.
    const Case cases[] = {
        {"FullScreen=0 Width=1024 Heigth=768 BitCount=32 ZBuffer_Depth=16 MultiSampleType=0 Brightness=120", 1,
         1024, 768, 32, D3DFMT_D16, 0, 120},
        // 1280 x 1024 is never enumerated: the mode stays.
        {"FullScreen=1 Width=1280 Heigth=1024 BitCount=32 ZBuffer_Depth=24 MultiSampleType=0 Brightness=100", 0,
         640, 480, 16, D3DFMT_D24X8, 0, 100},
        // Out-of-range brightness is clamped; unknown values keep their settings.
        {"FullScreen=7 Width=800 Heigth=600 BitCount=24 ZBuffer_Depth=8 MultiSampleType=2 Brightness=500", 0, 640,
         480, 16, D3DFMT_D32, 0, 190},
        {"FullScreen=1 Width=800 Heigth=600 BitCount=16 ZBuffer_Depth=32 MultiSampleType=1 Brightness=-40", 0, 800,
         600, 16, D3DFMT_D32, 0, 10},
        // Tokens that do not parse leave the enumerated values.
        {"Fullscreen=0 Width=abc Heigth=600 BitCount=16 ZBuffer_Depth= MultiSampleType=x Brightness=", 0, 640, 480,
         16, D3DFMT_D32, 0, 100},
        // A short file: what is there counts.
        {"FullScreen=0", 1, 640, 480, 16, D3DFMT_D32, 0, 100},
        {"", 0, 640, 480, 16, D3DFMT_D32, 0, 100},
    };
    // Size and bit count are accepted together or not at all: 1280x1024x32 isn't listed, so
    // 640x480x16 stays, yet the depth of 24 from the same file is taken.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Settings the file doesn't change keep their old values, so a reused object would carry
        // the previous case into this one.
        video = std::make_unique<CVideo>();
        Enumerate();
        WriteIni(c.file);
        video->ReadIni(Ini().c_str());
        EXPECT_EQ(video->windowed, c.windowed);
        EXPECT_EQ(video->width, c.width);
        EXPECT_EQ(video->height, c.height);
        EXPECT_EQ(video->bitCount, c.bits);
        // The format and the bit count describe the same thing and must change together.
        EXPECT_EQ(CVideo::BitCountOf(video->backBufferFormat), c.bits);
        EXPECT_EQ(video->depthFormat, c.depth);
        EXPECT_EQ((int)video->multiSampleType, c.multiSample);
        EXPECT_EQ(video->brightness, c.brightness);
    }
}

TEST_F(VideoFixture, MultiSampleNeedsItsFlag)
{
    // Type 4 is now offered by the device, so the file's value is kept; in the table above, types
    // 1 and 2 are refused and fall to 0.
    fake.multiSamples = {0, 4};
    Enumerate();
    WriteIni("FullScreen=1 Width=640 Heigth=480 BitCount=16 ZBuffer_Depth=32 MultiSampleType=4 Brightness=100");
    video->ReadIni(Ini().c_str());
    EXPECT_EQ(video->multiSampleType, (D3DMULTISAMPLE_TYPE)4);
}

TEST_F(VideoFixture, WrittenIniReadsBackTheSameSettings)
{
    Enumerate();
    // The values differ from the enumerated defaults, so a setting lost on the way out or in would
    // show up as 0, 640, 480, 16, D32 or 100.
    video->windowed = 1;
    video->width = 1024;
    video->height = 768;
    video->backBufferFormat = D3DFMT_X8R8G8B8;
    video->bitCount = 32;
    video->depthFormat = D3DFMT_D16;
    video->brightness = 42;
    video->WriteIni(Ini().c_str());

    // A second object, enumerated on its own, can have these values from the file alone.
    auto other = std::make_unique<CVideo>();
    other->d3d = &fake;
    ASSERT_EQ(other->EnumerateAdapters(), 0);
    other->ReadIni(Ini().c_str());
    EXPECT_EQ(other->windowed, 1);
    EXPECT_EQ(other->width, 1024);
    EXPECT_EQ(other->height, 768);
    EXPECT_EQ(other->bitCount, 32);
    EXPECT_EQ(other->depthFormat, D3DFMT_D16);
    EXPECT_EQ(other->brightness, 42);
}

TEST_F(VideoFixture, NextAndPrevModeWrap)
{
    Enumerate();
    const AdapterInfo& a = video->adapters[0];
    VideoSettings s;
    // This is the last listed mode, so the next one wraps to 640x480x16 and going back returns
    // here.
    s.width = 1600, s.height = 1200, s.bitCount = 32;
    video->NextMode(s);
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.bitCount, 16);
    video->PrevMode(s);
    EXPECT_EQ(s.width, 1600);
    EXPECT_EQ(s.bitCount, 32);
    // Two steps from the end: first 640x480x16, then the same size in 32 bits.
    video->NextMode(s);
    video->NextMode(s);
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.bitCount, 32);
    EXPECT_EQ(s.backBufferFormat, D3DFMT_X8R8G8B8);

    // 1280x1024 isn't in the list, so there is no place to step from: NextMode gives the first
    // mode and PrevMode the last.
    s.width = 1280, s.height = 1024, s.bitCount = 32, s.brightness = 77, s.windowed = 1;
    video->NextMode(s);
    EXPECT_EQ(s.width, (int)a.modes[0].width);
    s.width = 1280, s.height = 1024;
    video->PrevMode(s);
    EXPECT_EQ(s.width, (int)a.modes[a.modeCount - 1].width);
    // Stepping replaces the mode and leaves brightness and windowed as they were.
    EXPECT_EQ(s.brightness, 77);
    EXPECT_EQ(s.windowed, 1);
}

TEST(VideoGamma, RampRows)
{
    struct Row {
        int brightness;
        int entry;
        WORD value;
    };
    // At 100 an entry rises by 256 a step, so 255 gives 65280; at 10 it rises by 76, and 255 x 76
    // = 19380. Above 100 the low end is lifted, to 19200 at 150, while the top stays at 65355.
    const Row rows[] = {
        {100, 0, 0},     {100, 1, 256},   {100, 255, 65280}, {10, 255, 19380},  {10, 1, 76},
        {101, 0, 585},   {101, 255, 65355}, {150, 0, 19200}, {190, 0, 34500},   {190, 255, 65355},
        // Outside the options screen's range a file value is held to it.
        {500, 0, 34500}, {0, 255, 19380},
    };
    for (const Row& r : rows) {
        D3DGAMMARAMP ramp;
        CVideo::BuildGammaRamp(r.brightness, ramp);
        EXPECT_EQ(ramp.red[r.entry], r.value) << "brightness " << r.brightness << " entry " << r.entry;
        EXPECT_EQ(ramp.green[r.entry], r.value);
        EXPECT_EQ(ramp.blue[r.entry], r.value);
    }
    // Every ramp rises.
    for (int b = 10; b <= 190; ++b) {
        D3DGAMMARAMP ramp;
        CVideo::BuildGammaRamp(b, ramp);
        // Strictly greater, so two equal neighbours already fail; this holds for all 181
        // brightness levels from 10 to 190.
        for (int i = 1; i < 256; ++i)
            ASSERT_GT(ramp.red[i], ramp.red[i - 1]) << b;
    }
}

TEST_F(VideoFixture, CreateFallsBackToSafeModeThenReportsFailure)
{
    Enumerate();
    video->width = 1024, video->height = 768, video->backBufferFormat = D3DFMT_X8R8G8B8;
    video->multiSampleType = (D3DMULTISAMPLE_TYPE)4;  // not offered: dropped
    fake.d24s8Formats = {D3DFMT_R5G6B5};              // 32 bits has no D24S8 match
    CLog log;
    log.Open((dir / "Log.txt").string().c_str());
    video->log = &log;

    // The result is 2 once both attempts, the chosen mode and the safe one, have been refused.
    EXPECT_EQ(video->CreateDevice(nullptr), 2);
    ASSERT_EQ(fake.createCalls.size(), 2u);
    const D3DPRESENT_PARAMETERS& first = fake.createCalls[0];
    EXPECT_FALSE(first.Windowed);
    // The first attempt keeps the chosen size and gives up 32-bit colour, because R5G6B5 is the
    // format that has a D24S8 match.
    EXPECT_EQ(first.BackBufferWidth, 1024u);
    EXPECT_EQ(first.BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(first.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(first.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(first.SwapEffect, D3DSWAPEFFECT_COPY_VSYNC);
    // The second attempt ignores the settings: 640x480 in 16 bits, a 16-bit depth buffer and
    // software vertex processing.
    const D3DPRESENT_PARAMETERS& safe = fake.createCalls[1];
    EXPECT_EQ(safe.BackBufferWidth, 640u);
    EXPECT_EQ(safe.BackBufferHeight, 480u);
    EXPECT_EQ(safe.BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(safe.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(fake.createFlags[1], (DWORD)D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    EXPECT_EQ(video->device, nullptr);
    // The user's choice is kept for the next start.
    EXPECT_EQ(video->width, 1024);

    // Closing adds the "Log finished" line, so it has to come before the file is read and
    // compared.
    log.Close();
    EXPECT_EQ(ReadFile(dir / "Log.txt"), "Log started\n\nCant create HAL D3D_Device, try use safe mode.\n"
                                         "Cant create any HAL D3D_Device!\n\nLog finished\n");
    video->d3d = nullptr;
}
