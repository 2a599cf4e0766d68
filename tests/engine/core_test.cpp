// Application framework: the frame clock, "game.ini", the window messages,
// the shutdown order and start-up without a device.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/BufferManager.h"
#include "engine/Core.h"
#include "engine/Input.h"
#include "engine/MeshManager.h"
#include "engine/TextureManager.h"
#include "engine/Log.h"
#include "engine/Video.h"
#include "platform/win32/testing_win32.h"
#include "tests/engine/fake_device.h"
#include "tests/common/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Records the hooks the framework calls, in order.
class RecordingApp : public ICore {
public:
    // Tests compare the whole list, so an extra or missing call fails just as a wrong order does.
    std::vector<std::string> calls;
    // What SaveSettings writes; a test finds this text again in "game.ini" when the framework
    // passed the right stream.
    std::string saved = "100\n100\n6\n";
    std::string loaded;

    void SaveSettings(std::ostream& out) override
    {
        calls.push_back("SaveSettings");
        out << saved;
    }
    void LoadSettings(std::istream& in) override
    {
        calls.push_back("LoadSettings");
        std::stringstream ss;
        ss << in.rdbuf();
        loaded = ss.str();
    }
    void InitDevice() override
    {
        // Recorded before the base class runs, so the name is in the list even when no device can
        // be created. The real start-up work is still done, unlike in the hooks that only record.
        calls.push_back("InitDevice");
        ICore::InitDevice();
    }
    void InitRenderStates() override { calls.push_back("InitRenderStates"); }
    void SetDefaultSettings() override { calls.push_back("SetDefaultSettings"); }
    void LoadContent() override { calls.push_back("LoadContent"); }
    void OnDeviceLost() override { calls.push_back("OnDeviceLost"); }
    void OnDeviceRestored() override { calls.push_back("OnDeviceRestored"); }
    void ProcessKeyboard() override { calls.push_back("ProcessKeyboard"); }
    void ProcessMouse() override { calls.push_back("ProcessMouse"); }
    void ProcessCommands() override { calls.push_back("ProcessCommands"); }
    void UpdateLabels() override { calls.push_back("UpdateLabels"); }
    void Update(float step) override
    {
        calls.push_back("Update");
        // Kept apart from the names so that a test can check the exact milliseconds passed to each
        // Update.
        steps.push_back(step);
    }
    void Render() override { calls.push_back("Render"); }
    void OnShutdown() override { calls.push_back("OnShutdown"); }
    void Cleanup() override
    {
        calls.push_back("Cleanup");
        // The base class still does its own clean-up, so the shutdown test covers that too.
        ICore::Cleanup();
    }
    std::vector<float> steps;
};

// A Direct3D object whose every device creation fails.
class NoDeviceD3D : public IDirect3D8 {
public:
    // No references are counted: the object lives on the test's stack, and a Release by the
    // framework must not destroy it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 0; }
    UINT GetAdapterCount() override { return 0; }
    HRESULT GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER8*) override { return D3DERR_INVALIDCALL; }
    UINT GetAdapterModeCount(UINT) override { return 0; }
    HRESULT EnumAdapterModes(UINT, UINT, D3DDISPLAYMODE*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* m) override
    {
        *m = D3DDISPLAYMODE{800, 600, 60, D3DFMT_X8R8G8B8};
        return D3D_OK;
    }
    // The format checks all succeed, so it is CreateDevice that turns the framework down,
    // whichever mode it tries.
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override { return D3D_OK; }
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) override
    {
        return D3D_OK;
    }
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE) override
    {
        return D3D_OK;
    }
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS8*) override { return D3DERR_INVALIDCALL; }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice8** out) override
    {
        *out = nullptr;
        return D3DERR_NOTAVAILABLE;
    }
};

// Runs each test in a folder of its own, since the framework writes its
// files into the working directory.
class CoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, which would otherwise write its files into the
        // real working directory.
        ASSERT_TRUE(folder.ok());
        dir = folder.Absolute();
        // Messages and boxes left by an earlier test would be counted in this one.
        Win32Test_ResetQueue();
        Win32Test_TakeMessageBoxes();
    }
    void TearDown() override
    {
        // The application was a local of the test body and is gone by now, so the global must not
        // keep pointing to it.
        g_Core = nullptr;
        Win32Test_ResetQueue();
        Win32Test_UseRealTime();
    }
    std::string Read(const char* name) const
    {
        // A missing file reads as an empty string, so comparing with some text also proves that
        // the file exists.
        std::ifstream in(dir / name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    testdir::ScratchWorkingFolder folder;
    fs::path dir;
};

} // namespace

TEST(CoreClock, StepIsTheUnsignedDifference)
{
    // The arguments are the time now and the time of the last frame. The subtraction is done
    // modulo 2^32, so 0x10 after 0xFFFFFFF0 gives 0x20, which is 32.
    EXPECT_EQ(FrameStep(1016, 1000), 16.0f);
    EXPECT_EQ(FrameStep(1000, 1000), 0.0f);
    // Across the wrap of the 32-bit count the step stays exact.
    EXPECT_EQ(FrameStep(0x00000010u, 0xFFFFFFF0u), 32.0f);
    // Far beyond 2^24 ms, where a float clock would have 2 ms steps or worse.
    EXPECT_EQ(FrameStep(0x7F000001u, 0x7F000000u), 1.0f);
    // Above 2^31, where a signed count would be negative. Converted to float before subtracting,
    // both times would round to the same value and give 0.
    EXPECT_EQ(FrameStep(3000000001u, 3000000000u), 1.0f);
    // A clock that goes back gives 0, never a negative step.
    EXPECT_EQ(FrameStep(1000, 1016), 0.0f);
}

TEST(CoreMouse, LParamIsTwoSignedWords)
{
    float x = 0, y = 0;
    // x is in the low word and y in the high word.
    ICore::SetMouseFromLParam((LPARAM)MAKELONG(120, 340), &x, &y);
    EXPECT_EQ(x, 120.0f);
    EXPECT_EQ(y, 340.0f);
    // The words must be sign-extended: -5 is stored as 0xFFFB, which would read as 65531 without a
    // sign.
    ICore::SetMouseFromLParam((LPARAM)MAKELONG(-5, -300), &x, &y);
    EXPECT_EQ(x, -5.0f);
    EXPECT_EQ(y, -300.0f);
}

TEST_F(CoreFixture, ConstructionSetsTheCursorDefaultsAndTheInstance)
{
    // Other values are put in first, so the defaults checked below can only come from the
    // constructor.
    g_MousePos = {1, 1};
    g_ScreenSize = {1, 1};
    RecordingApp app;
    EXPECT_EQ(g_Core, &app);
    EXPECT_EQ(g_MousePos.x, 200.0f);
    EXPECT_EQ(g_MousePos.y, 200.0f);
    EXPECT_EQ(g_ScreenSize.x, 640.0f);
    EXPECT_EQ(g_ScreenSize.y, 480.0f);
    EXPECT_EQ(app.ready, 0);
    EXPECT_EQ(app.active, 0);
    // The three lie together as one record.
    EXPECT_EQ((void*)&g_MousePos.x, (void*)&g_CursorState);
    // Two floats of cursor position and two of screen size come first, which puts the sensitivity
    // 16 bytes in.
    EXPECT_EQ((char*)&g_MouseSensitivity - (char*)&g_CursorState, (ptrdiff_t)(4 * sizeof(float)));
}

TEST_F(CoreFixture, MissingGameIniIsWrittenWithTheDefaults)
{
    RecordingApp app;
    app.LoadGameIni();
    // With no file to read, LoadSettings is not called at all.
    EXPECT_EQ(app.calls, std::vector<std::string>({"SaveSettings"}));
    EXPECT_EQ(Read("game.ini"), "100\n100\n6\n");
    EXPECT_FALSE(fs::exists(dir / "game.ini.tmp"));

    app.calls.clear();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // LoadGameIni opens the file.
    std::ofstream(dir / "game.ini") << "40\n60\n3\n";
    app.LoadGameIni();
    EXPECT_EQ(app.calls, std::vector<std::string>({"LoadSettings"}));
    EXPECT_EQ(app.loaded, "40\n60\n3\n");
}

TEST_F(CoreFixture, WindowMessages)
{
    RecordingApp app;
    app.frameCount = 57.0f;
    // The timer message moves the frames counted so far into fps and starts the count again from
    // 0.
    app.WindowProc(nullptr, WM_TIMER, 7, 0);
    EXPECT_EQ(app.fps, 57.0f);
    EXPECT_EQ(app.frameCount, 0.0f);

    app.WindowProc(nullptr, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(app.active, 1);
    // Run is not called here, so the ready flag that it would set is set by hand.
    app.ready = 1;
    int savedWindowed = g_Windowed;
    g_Windowed = 1;
    g_MousePos = {0, 0};
    app.WindowProc(nullptr, WM_MOUSEMOVE, 0, (LPARAM)MAKELONG(30, 40));
    EXPECT_EQ(g_MousePos.x, 30.0f);
    EXPECT_EQ(g_MousePos.y, 40.0f);
    // Full screen: the GUI moves the cursor from the mouse deltas instead.
    g_Windowed = 0;
    app.WindowProc(nullptr, WM_MOUSEMOVE, 0, (LPARAM)MAKELONG(300, 400));
    // Still the 30 of the windowed move; the 300 was ignored.
    EXPECT_EQ(g_MousePos.x, 30.0f);
    // The flag is global and later tests see it. A failed EXPECT does not leave the test, so this
    // line is reached.
    g_Windowed = savedWindowed;

    // Coming back from the background restarts the frame clock.
    app.WindowProc(nullptr, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(app.active, 0);
    Win32Test_SetTime(5000);
    // Without the restart the first frame after coming back would step 5000 - 1000 = 4000 ms at
    // once.
    g_LastFrameTime = 1000;
    app.WindowProc(nullptr, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(g_LastFrameTime, 5000u);
}

TEST_F(CoreFixture, ShutdownOrder)
{
    RecordingApp app;
    g_Log.Open("Log.txt");
    g_Log.Write("running");
    EXPECT_EQ(app.WindowProc(nullptr, WM_DESTROY, 0, 0), 0);
    // The settings are saved first, while all they are taken from still exists.
    EXPECT_EQ(app.calls, std::vector<std::string>({"SaveSettings", "OnShutdown", "Cleanup"}));
    // The log is closed complete; both settings files are written.
    EXPECT_EQ(Read("Log.txt"), "Log started\n\nrunning\n\nLog finished\n");
    EXPECT_EQ(Read("game.ini"), "100\n100\n6\n");
    EXPECT_TRUE(fs::exists(dir / "video.ini"));
    MSG msg = {};
    // PeekMessageA does not wait, so a missing quit message fails the test instead of hanging it.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
}

TEST_F(CoreFixture, StartWithoutADeviceLeavesBeforeTheContent)
{
    RecordingApp app;
    NoDeviceD3D d3d;
    g_Log.Open("Log.txt");
    g_Video.log = &g_Log;
    // Setting the Direct3D object beforehand makes the framework use this one for its start-up.
    g_Video.d3d = &d3d;
    EXPECT_NE(app.Run(), 0);
    // Run leaves right after the failed InitDevice: no settings, content or shutdown hooks.
    EXPECT_EQ(app.calls, std::vector<std::string>({"InitDevice"}));
    EXPECT_EQ(g_Device, nullptr);
    // The object is a local of this test, so a global still pointing to it would dangle
    // afterwards.
    EXPECT_EQ(g_D3D, nullptr);
    auto boxes = Win32Test_TakeMessageBoxes();
    // The whole failed start shows one box only.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error!");
    std::string log = Read("Log.txt");
    EXPECT_NE(log.find("Cant create any HAL D3D_Device!"), std::string::npos);
    EXPECT_NE(log.find("Log finished"), std::string::npos);
    // Nothing was written for a run that never started.
    EXPECT_FALSE(fs::exists(dir / "game.ini"));
}

namespace {

// A device whose cooperative-level answer and reset result are scripted.
class ScriptedDevice : public fake::Device {
public:
    HRESULT coop = D3D_OK;
    // Each Reset uses up one entry, so two failures cover two calls and the third succeeds.
    std::vector<HRESULT> resetResults;  // taken in order; D3D_OK once empty
    int resets = 0;
    // 0 keeps the size that was asked for. Another value plays a device that comes back with a
    // different one.
    UINT resetWidth = 0, resetHeight = 0;
    D3DGAMMARAMP lastRamp = {};

    HRESULT TestCooperativeLevel() override { return coop; }
    HRESULT Reset(D3DPRESENT_PARAMETERS* pp) override
    {
        ++resets;
        HRESULT hr = D3D_OK;
        if (!resetResults.empty()) {
            hr = resetResults.front();
            resetResults.erase(resetResults.begin());
        }
        // A failed reset leaves the parameters as they were, so the caller can change them and try
        // again.
        if (SUCCEEDED(hr)) {
            pp->BackBufferWidth = resetWidth ? resetWidth : pp->BackBufferWidth;
            pp->BackBufferHeight = resetHeight ? resetHeight : pp->BackBufferHeight;
        }
        return hr;
    }
    // The table is copied because the pointer belongs to the caller and may not outlive the call.
    void SetGammaRamp(DWORD, const D3DGAMMARAMP* r) override { lastRamp = *r; }
};

class DeviceD3D : public fake::D3D {
public:
    IDirect3DDevice8* device = nullptr;
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice8** out) override
    {
        *out = device;
        // No reference is added, since the device is a member of the fixture and not owned by the
        // framework.
        return device ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
};

// Its address serves as a window handle that is not null; there is no window behind it.
int g_windowTag;

// The framework over a scripted device, full screen 1024 x 768.
class CoreDeviceFixture : public CoreFixture {
protected:
    void SetUp() override
    {
        // The base class comes first, so that "Log.txt" is opened in the scratch folder.
        CoreFixture::SetUp();
        savedHwnd = g_hWnd;
        g_hWnd = reinterpret_cast<HWND>(&g_windowTag);
        d3d.device = &device;
        g_Video.d3d = &d3d;
        // g_Video is shared by all tests in the program, so the fields these tests depend on are
        // set each time rather than left from the last one.
        g_Video.device = nullptr;
        g_Video.adapterCount = 0;
        g_Video.windowed = 0;
        g_Video.width = 1024;
        g_Video.height = 768;
        g_Video.backBufferFormat = D3DFMT_X8R8G8B8;
        g_Video.brightness = 100;
        g_Video.log = &g_Log;
        g_Log.Open("Log.txt");
    }
    void TearDown() override
    {
        g_Input.Release();
        g_Video.device = nullptr;
        g_Video.d3d = nullptr;
        // The managers are global and would keep a pointer to the fixture's device after it is
        // destroyed.
        g_TextureManager.device = nullptr;
        g_BufferManager.device = nullptr;
        g_MeshManager.device = nullptr;
        // Closed before the base class ends its part, the reverse of the order in SetUp.
        g_Log.Close();
        g_hWnd = savedHwnd;
        CoreFixture::TearDown();
    }
    HWND savedHwnd = nullptr;
    ScriptedDevice device;
    DeviceD3D d3d;
};

// These four run in each frame that has a device, whatever state the device is in.
const std::vector<std::string> kInputHooks = {"ProcessMouse", "ProcessKeyboard", "ProcessCommands", "UpdateLabels"};

// The list is taken by value, so kInputHooks itself is not changed.
std::vector<std::string> With(std::vector<std::string> v, std::initializer_list<const char*> more)
{
    for (const char* m : more)
        v.push_back(m);
    return v;
}

} // namespace

TEST_F(CoreDeviceFixture, StartUpHookOrder)
{
    RecordingApp app;
    // The quit message is in the queue before Run begins, so no frame runs and the list holds the
    // start-up hooks alone.
    PostQuitMessage(0);  // the loop ends at once
    Win32Test_SetTime(4242);
    EXPECT_EQ(app.Run(), 0);
    // The folder has no "game.ini", so the defaults are set and then saved. LoadContent comes
    // last, when the device and its render states are ready.
    EXPECT_EQ(app.calls, std::vector<std::string>({"InitDevice", "SetDefaultSettings", "SaveSettings",
                                                   "InitRenderStates", "LoadContent"}));
    EXPECT_EQ(app.ready, 1);
    EXPECT_EQ(g_Device, &device);
    // The first frame will step from here and not from 0.
    EXPECT_EQ(g_LastFrameTime, 4242u);
    EXPECT_EQ(g_ScreenSize.x, 1024.0f);
    EXPECT_EQ(g_ScreenSize.y, 768.0f);
    // The cursor starts a fifth of the way across and down, at 204.8 and 153.6.
    EXPECT_FLOAT_EQ(g_MousePos.x, 0.2f * 1024.0f);
    EXPECT_FLOAT_EQ(g_MousePos.y, 0.2f * 768.0f);
    EXPECT_FLOAT_EQ(g_MouseSensitivity, 2.25f);
    // Cleanup belongs to WM_DESTROY and not to the end of Run, so the managers still hold the
    // device.
    EXPECT_EQ(g_TextureManager.device, &device);
    EXPECT_EQ(g_BufferManager.device, &device);
    EXPECT_EQ(g_MeshManager.device, &device);
    EXPECT_NE(g_Input.keyboard, nullptr);
    EXPECT_EQ(Read("game.ini"), "100\n100\n6\n");
    EXPECT_NE(Read("Log.txt").find("Creating D3DDevice successfull\n\n"), std::string::npos);
}

TEST_F(CoreDeviceFixture, CooperativeLevelChoosesTheHooks)
{
    // One row is one frame: the state the device reports, the results of the resets tried in it
    // and the hooks expected.
    struct Case {
        HRESULT coop;
        std::vector<HRESULT> resets;
        std::vector<std::string> hooks;
    };
    const Case cases[] = {
        {D3D_OK, {}, With(kInputHooks, {"Update", "Render"})},
        {D3DERR_DEVICELOST, {}, With(kInputHooks, {"OnDeviceLost"})},
        {D3DERR_DEVICENOTRESET, {}, With(kInputHooks, {"InitRenderStates", "OnDeviceRestored"})},
        // Both resets fail (the mode, then the safe mode): nothing is restored.
        {D3DERR_DEVICENOTRESET, {D3DERR_INVALIDCALL, D3DERR_INVALIDCALL}, kInputHooks},
        {D3DERR_DRIVERINTERNALERROR, {}, kInputHooks},
    };
    RecordingApp app;
    ASSERT_EQ(g_Video.CreateDevice(g_hWnd), 0);
    for (const Case& c : cases) {
        // The rows share one set of checks, so the trace names the row that failed.
        SCOPED_TRACE(::testing::Message() << std::hex << (uint32_t)c.coop << " resets failing " << c.resets.size());
        device.coop = c.coop;
        device.resetResults = c.resets;
        app.calls.clear();
        // A lost device cannot be reset yet, so only OnDeviceLost follows the input hooks. Once it
        // can be, the frame is spent on the reset and has neither Update nor Render.
        app.Frame();
        EXPECT_EQ(app.calls, c.hooks);
    }
    // Without a device no hook runs at all.
    g_Video.device = nullptr;
    app.calls.clear();
    app.Frame();
    EXPECT_TRUE(app.calls.empty());
}

TEST_F(CoreDeviceFixture, FailedResetIsTriedAgainNextFrame)
{
    RecordingApp app;
    ASSERT_EQ(g_Video.CreateDevice(g_hWnd), 0);
    Win32Test_SetTime(1000);
    g_LastFrameTime = 1000;
    g_FrameParity = 0;
    device.coop = D3DERR_DEVICENOTRESET;
    // One frame uses up both results, the first for the chosen mode and the second for the safe
    // mode.
    device.resetResults = {D3DERR_INVALIDCALL, D3DERR_INVALIDCALL};
    app.Frame();
    EXPECT_EQ(device.resets, 2);
    // A frame whose reset failed does not flip the parity; the one that restores the device does.
    EXPECT_EQ(g_FrameParity, 0u);
    EXPECT_NE(g_Input.keyboard, nullptr);  // input stays usable meanwhile

    Win32Test_SetTime(3000);
    app.calls.clear();
    app.Frame();
    // The script is empty now, so this third reset succeeds at the first try.
    EXPECT_EQ(device.resets, 3);
    EXPECT_EQ(app.calls, With(kInputHooks, {"InitRenderStates", "OnDeviceRestored"}));
    EXPECT_EQ(g_FrameParity, 1u);
    EXPECT_EQ(g_LastFrameTime, 3000u);  // the reset is not a frame step

    device.coop = D3D_OK;
    Win32Test_SetTime(3016);
    app.steps.clear();
    app.Frame();
    ASSERT_EQ(app.steps.size(), 1u);
    // 3016 - 3000. Had the restore left the clock at 1000, this step would be 2016 ms.
    EXPECT_EQ(app.steps[0], 16.0f);
    // The log is still open, so its lines must reach the file as they are written. One search for
    // the whole block also checks their order.
    std::string log = Read("Log.txt");
    EXPECT_NE(log.find("Restoring device.\nCant create HAL D3D_Device, try use safe mode.\n"
                       "Cant create any HAL D3D_Device!\nRestoring device.\nRestore state to complete.\n\n"),
              std::string::npos);
}

TEST_F(CoreDeviceFixture, RestoreKeepsTheCursorWhereItWasOnTheScreen)
{
    RecordingApp app;
    // Sets the screen size to 1024 x 768, which the cursor position is measured against.
    app.InitDevice();
    g_MousePos = {512.0f, 192.0f};
    device.resetWidth = 800;
    device.resetHeight = 600;
    // The cursor is at 512 / 1024 = 0.5 across and 192 / 768 = 0.25 down, which is (400, 150) on
    // 800 x 600. The old size has to be used before the new one replaces it.
    app.RestoreDevice();
    EXPECT_FLOAT_EQ(g_MousePos.x, 400.0f);
    EXPECT_FLOAT_EQ(g_MousePos.y, 150.0f);
    EXPECT_EQ(g_ScreenSize.x, 800.0f);
    EXPECT_EQ(g_ScreenSize.y, 600.0f);
}

TEST_F(CoreDeviceFixture, FrameStepsFollowTheClock)
{
    RecordingApp app;
    ASSERT_EQ(g_Video.CreateDevice(g_hWnd), 0);
    const DWORD times[] = {0xFFFFFFF0u, 0x00000008u, 0x00000008u, 0x00000004u, 0x00000104u};
    g_LastFrameTime = 0xFFFFFFE0u;
    for (DWORD t : times) {
        Win32Test_SetTime(t);
        app.Frame();
    }
    // The second step crosses the wrap: 0x08 - 0xFFFFFFF0 = 24. The fourth time goes back and
    // gives 0 but still becomes the last time, so the final step is 0x104 - 0x04 = 256 and not
    // 252.
    EXPECT_EQ(app.steps, std::vector<float>({16.0f, 24.0f, 0.0f, 0.0f, 256.0f}));
}

TEST_F(CoreDeviceFixture, BrightnessSetsTheRampAndReleaseRestoresIdentity)
{
    g_Video.brightness = 150;
    ASSERT_EQ(g_Video.CreateDevice(g_hWnd), 0);
    // Above 100 the ramp is lifted, so even entry 0 is no longer black, while the top entry stays
    // within the 65535 that a WORD can hold.
    EXPECT_EQ(device.lastRamp.red[0], 19200);
    EXPECT_EQ(device.lastRamp.blue[255], 65355);
    g_Video.brightness = 10;
    g_Video.ApplyBrightness();
    // Below 100 the top entry falls, here from the identity's 65280 to 19380.
    EXPECT_EQ(device.lastRamp.green[255], 19380);
    g_Video.d3d = nullptr;  // not ours to release
    g_Video.Release();
    // In the identity ramp entry i is i * 256, so 255 gives 65280 and 1 gives 256. It is set
    // through the device, so this must happen before the device is let go.
    EXPECT_EQ(device.lastRamp.red[255], 65280);
    EXPECT_EQ(device.lastRamp.red[1], 256);
    EXPECT_EQ(g_Device, nullptr);
}
