// Application framework: the frame clock, "game.ini", the window messages,
// the shutdown order and start-up without a device.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Core.h"
#include "engine/Log.h"
#include "engine/Video.h"
#include "platform/win32/testing_win32.h"

namespace fs = std::filesystem;

namespace {

// Records the hooks the framework calls, in order.
class RecordingApp : public ICore {
public:
    std::vector<std::string> calls;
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
        steps.push_back(step);
    }
    void Render() override { calls.push_back("Render"); }
    void OnShutdown() override { calls.push_back("OnShutdown"); }
    void Cleanup() override
    {
        calls.push_back("Cleanup");
        ICore::Cleanup();
    }
    std::vector<float> steps;
};

// A Direct3D object whose every device creation fails.
class NoDeviceD3D : public IDirect3D8 {
public:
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
        char cwd[512] = {};
        GetCurrentDirectoryA(sizeof(cwd), cwd);
        before = cwd;
        dir = fs::path(VD_BUILD_DIR) / "test-tmp" /
              ("core_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_TRUE(SetCurrentDirectoryA(dir.string().c_str()));
        Win32Test_ResetQueue();
        Win32Test_TakeMessageBoxes();
    }
    void TearDown() override
    {
        g_Core = nullptr;
        Win32Test_ResetQueue();
        Win32Test_UseRealTime();
        SetCurrentDirectoryA(before.c_str());
    }
    std::string Read(const char* name) const
    {
        std::ifstream in(dir / name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string before;
    fs::path dir;
};

} // namespace

TEST(CoreClock, StepIsTheUnsignedDifference)
{
    EXPECT_EQ(FrameStep(1016, 1000), 16.0f);
    EXPECT_EQ(FrameStep(1000, 1000), 0.0f);
    // Across the wrap of the 32-bit count the step stays exact.
    EXPECT_EQ(FrameStep(0x00000010u, 0xFFFFFFF0u), 32.0f);
    // Far beyond 2^24 ms, where a float clock would have 2 ms steps or worse.
    EXPECT_EQ(FrameStep(0x7F000001u, 0x7F000000u), 1.0f);
    EXPECT_EQ(FrameStep(3000000001u, 3000000000u), 1.0f);
    // A clock that goes back gives 0, never a negative step.
    EXPECT_EQ(FrameStep(1000, 1016), 0.0f);
}

TEST(CoreMouse, LParamIsTwoSignedWords)
{
    float x = 0, y = 0;
    ICore::SetMouseFromLParam((LPARAM)MAKELONG(120, 340), &x, &y);
    EXPECT_EQ(x, 120.0f);
    EXPECT_EQ(y, 340.0f);
    ICore::SetMouseFromLParam((LPARAM)MAKELONG(-5, -300), &x, &y);
    EXPECT_EQ(x, -5.0f);
    EXPECT_EQ(y, -300.0f);
}

TEST_F(CoreFixture, ConstructionSetsTheCursorDefaultsAndTheInstance)
{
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
    EXPECT_EQ((char*)&g_MouseSensitivity - (char*)&g_CursorState, (ptrdiff_t)(4 * sizeof(float)));
}

TEST_F(CoreFixture, MissingGameIniIsWrittenWithTheDefaults)
{
    RecordingApp app;
    app.LoadGameIni();
    EXPECT_EQ(app.calls, std::vector<std::string>({"SaveSettings"}));
    EXPECT_EQ(Read("game.ini"), "100\n100\n6\n");
    EXPECT_FALSE(fs::exists(dir / "game.ini.tmp"));

    app.calls.clear();
    std::ofstream(dir / "game.ini") << "40\n60\n3\n";
    app.LoadGameIni();
    EXPECT_EQ(app.calls, std::vector<std::string>({"LoadSettings"}));
    EXPECT_EQ(app.loaded, "40\n60\n3\n");
}

TEST_F(CoreFixture, WindowMessages)
{
    RecordingApp app;
    app.frameCount = 57.0f;
    app.WindowProc(nullptr, WM_TIMER, 7, 0);
    EXPECT_EQ(app.fps, 57.0f);
    EXPECT_EQ(app.frameCount, 0.0f);

    app.WindowProc(nullptr, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(app.active, 1);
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
    EXPECT_EQ(g_MousePos.x, 30.0f);
    g_Windowed = savedWindowed;

    // Coming back from the background restarts the frame clock.
    app.WindowProc(nullptr, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(app.active, 0);
    Win32Test_SetTime(5000);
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
    EXPECT_EQ(app.calls, std::vector<std::string>({"SaveSettings", "OnShutdown", "Cleanup"}));
    // The log is closed first, complete; both settings files are written.
    EXPECT_EQ(Read("Log.txt"), "Log started\n\nrunning\n\nLog finished\n");
    EXPECT_EQ(Read("game.ini"), "100\n100\n6\n");
    EXPECT_TRUE(fs::exists(dir / "video.ini"));
    MSG msg = {};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
}

TEST_F(CoreFixture, StartWithoutADeviceLeavesBeforeTheContent)
{
    RecordingApp app;
    NoDeviceD3D d3d;
    g_Log.Open("Log.txt");
    g_Video.log = &g_Log;
    g_Video.d3d = &d3d;
    EXPECT_NE(app.Run(), 0);
    EXPECT_EQ(app.calls, std::vector<std::string>({"InitDevice"}));
    EXPECT_EQ(g_Device, nullptr);
    EXPECT_EQ(g_D3D, nullptr);
    auto boxes = Win32Test_TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error!");
    std::string log = Read("Log.txt");
    EXPECT_NE(log.find("Cant create any HAL D3D_Device!"), std::string::npos);
    EXPECT_NE(log.find("Log finished"), std::string::npos);
    // Nothing was written for a run that never started.
    EXPECT_FALSE(fs::exists(dir / "game.ini"));
}
