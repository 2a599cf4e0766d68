// The options screen: the pending display mode stepped through the
// adapter's modes, Apply resetting the device only for a real mode change,
// brightness and volumes live while the screen is up and put back by Back.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Sound.h"
#include "engine/Video.h"
#include "frontend/AppGlobals.h"
#include "frontend/Options.h"
#include "frontend/gui/GUI_Manager.h"
#include "platform/d3d8/testing_d3d8.h"
#include "tests/common/GameDevice.h"
#include "tests/frontend/gui_test_skin.h"

namespace {

// Counts restores; `real` runs the framework's own restore on the device.
class RestoreCounter : public ICore {
public:
    int restores = 0;
    // While this is false a restore is counted but the device is left alone, which is enough to
    // see whether Apply asked for one.
    bool real = false;
    void RestoreDevice() override {
        ++restores;
        if (real) ICore::RestoreDevice();
    }
};

DisplayMode M(UINT w, UINT h, D3DFORMAT f) { return DisplayMode{w, h, f}; }

// The video settings, volumes and GUI are globals of the program. SetUp saves the video settings
// and volumes before it puts known values in, and TearDown puts them back. The stored mode is
// entry 1 of four, which leaves a step in either direction.
class Options : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(device.device, nullptr);
        // VideoSettings is the base part of g_Video, so this copy leaves out the adapter table,
        // the count, the current adapter and d3d, which are saved one by one.
        savedVideo = g_Video;
        savedAdapter = g_Video.adapters[0];
        savedCount = g_Video.adapterCount;
        savedCurrent = g_Video.currentAdapter;
        savedD3D = g_Video.d3d;
        // The order counts, as TearDown reads these back by index 0 to 3.
        savedVolumes = {g_SoundVolume, g_MusicVolume, g_GraphicDetail, g_SavedBrightness};

        AdapterInfo& a = g_Video.adapters[0];
        // The two 800x600 modes both have 32 bits and differ in format alone, which gives a step
        // that is no real mode change.
        const DisplayMode modes[] = {M(640, 480, D3DFMT_X8R8G8B8), M(800, 600, D3DFMT_X8R8G8B8),
                                     M(800, 600, D3DFMT_A8R8G8B8), M(1024, 768, D3DFMT_R5G6B5)};
        a.modeCount = 4;
        for (int i = 0; i < 4; ++i) a.modes[i] = modes[i];
        g_Video.adapterCount = 1;
        g_Video.currentAdapter = 0;
        Stored(800, 600, D3DFMT_X8R8G8B8, 1);
        g_Video.brightness = 100;
        g_SoundVolume = 70;
        g_MusicVolume = 40;
        g_GraphicDetail = 6;

        guitest::ResetGlobals();
        g_GUI.Clear();
        g_ActiveGUI = &g_GUI;
        guitest::FillPlainSkin(g_GUI.skin);
        g_GUI.root.Init(g_GUI.skin);
        g_GUI.CreateWindow("IDD_Main", 0, 0, 1, 1);
        g_GUI.CreateWindow("IDD_Options", 0.2f, 0.2f, 0.6f, 0.5f);
        for (const char* b : {"IDO_Resolution", "IDO_Fullscreen", "IDO_GraphicDet", "IDO_Brightness", "IDO_Sound",
                              "IDO_Music", "IDO_Back", "IDO_Apply"})
            g_GUI.CreateButton("IDD_Options", b, 0, 0, 0.2f, 0.04f);
        for (const char* s : {"IDO_TrBright", "IDO_TrGrDet", "IDO_TrSound", "IDO_TrMusic"})
            g_GUI.CreateSlider("IDD_Options", s, 0.3f, 0, 0.2f, 0.04f);
        // g_Sound holds volumes of its own beside the stored globals. They start equal, so that a
        // later difference comes from the options screen.
        g_Sound.SetSampleVolume(g_SoundVolume);
        g_Sound.SetStreamVolume(g_MusicVolume);
    }
    void TearDown() override {
        // One test leaves the device lost, and that state is ended before the settings go back.
        Testing_D3D8_EndLoss(device.device);
        g_GUI.Clear();
        guitest::ResetGlobals();
        g_AppState = AppState::Main;
        g_Video.adapters[0] = savedAdapter;
        g_Video.adapterCount = savedCount;
        g_Video.currentAdapter = savedCurrent;
        g_Video.d3d = savedD3D;
        static_cast<VideoSettings&>(g_Video) = savedVideo;
        g_SoundVolume = savedVolumes[0];
        g_MusicVolume = savedVolumes[1];
        g_GraphicDetail = savedVolumes[2];
        g_SavedBrightness = savedVolumes[3];
        g_PendingDisplayMode = VideoSettings();
    }
    static void Stored(int w, int h, D3DFORMAT f, int windowed) {
        g_Video.width = w;
        g_Video.height = h;
        g_Video.backBufferFormat = f;
        // The bit count is derived from the format, so the two cannot disagree.
        g_Video.bitCount = CVideo::BitCountOf(f);
        g_Video.windowed = windowed;
    }
    // The letter after the bit count tells the two 800x600 modes apart: "800x600x32a win" is the
    // A8R8G8B8 one in a window.
    static std::string Mode(const VideoSettings& s) {
        return std::to_string(s.width) + "x" + std::to_string(s.height) + "x" + std::to_string(s.bitCount) +
               (s.backBufferFormat == D3DFMT_A8R8G8B8 ? "a" : "") + (s.windowed ? " win" : " full");
    }
    // This leaves the GUI as a user's action would, with the control's id and the event, for
    // ProcessOptionsCommands to read. A name that matches no control leaves the earlier id in
    // place.
    static void Post(const char* name, GUI_Event code) {
        for (int i = 0; i < g_GUI.count; ++i)
            if (std::string(g_GUI.controls[i].name) == name) g_GUI.postedId = g_GUI.controls[i].controlId;
        g_GUI.event = code;
    }

    headless::GameDevice device{"OptionsTest", "options test", 320, 240, true};
    VideoSettings savedVideo;
    AdapterInfo savedAdapter;
    int savedCount = 0, savedCurrent = 0;
    IDirect3D8* savedD3D = nullptr;
    std::vector<int> savedVolumes;
    RestoreCounter core;
};

TEST_F(Options, OpeningTakesTheStoredSettingsEachTime) {
    // The first round leaves with a changed pending mode, and the second opening has to drop it
    // and take the stored one.
    for (int round = 0; round < 2; ++round) {
        OpenOptionsScreen();
        EXPECT_EQ(g_AppState, AppState::Options);
        EXPECT_TRUE(g_GUI.IsVisible("IDD_Options"));
        EXPECT_EQ(Mode(g_PendingDisplayMode), "800x600x32 win") << round;
        EXPECT_EQ(g_SavedBrightness, 100);
        EXPECT_EQ(g_GUI.GetSliderMax("IDO_TrBright"), 180);
        // The slider counts from the lower end of the brightness range: 100 - 10 = 90, and its top
        // is 190 - 10 = 180.
        EXPECT_EQ(g_GUI.GetSliderValue("IDO_TrBright"), 90);
        EXPECT_EQ(g_GUI.GetSliderMax("IDO_TrGrDet"), 7);
        EXPECT_EQ(g_GUI.GetSliderValue("IDO_TrGrDet"), 6);
        EXPECT_EQ(g_GUI.GetSliderValue("IDO_TrSound"), 70);
        EXPECT_EQ(g_GUI.GetSliderValue("IDO_TrMusic"), 40);
        OptionsNextMode();
        OptionsToggleFullscreen();
        OptionsBack();
        EXPECT_EQ(g_AppState, AppState::Main);
        EXPECT_FALSE(g_GUI.IsVisible("IDD_Options"));
    }
    EXPECT_EQ(core.restores, 0);
}

TEST_F(Options, ModeStepsWrapAndAnUnlistedModeStartsAtAnEnd) {
    // 1280x1024 is not in the table: a step forward then begins at the first mode, 640x480x32, and
    // a step back at the last, 1024x768x16.
    const struct {
        int w, h;
        D3DFORMAT f;
        bool next;
        const char* result;
    } cases[] = {
        {640, 480, D3DFMT_X8R8G8B8, true, "800x600x32 win"},     {800, 600, D3DFMT_X8R8G8B8, true, "800x600x32a win"},
        {1024, 768, D3DFMT_R5G6B5, true, "640x480x32 win"},      {640, 480, D3DFMT_X8R8G8B8, false, "1024x768x16 win"},
        {1024, 768, D3DFMT_R5G6B5, false, "800x600x32a win"},    {1280, 1024, D3DFMT_X8R8G8B8, true, "640x480x32 win"},
        {1280, 1024, D3DFMT_X8R8G8B8, false, "1024x768x16 win"},
    };
    for (const auto& c : cases) {
        OpenOptionsScreen();
        g_PendingDisplayMode.width = c.w;
        g_PendingDisplayMode.height = c.h;
        g_PendingDisplayMode.backBufferFormat = c.f;
        g_PendingDisplayMode.bitCount = CVideo::BitCountOf(c.f);
        c.next ? OptionsNextMode() : OptionsPrevMode();
        EXPECT_EQ(Mode(g_PendingDisplayMode), c.result) << c.w << "x" << c.h << (c.next ? " next" : " prev");
    }
}

TEST_F(Options, ApplyResetsTheDeviceOnlyForARealModeChange) {
    // A restore takes a change of size, bit count or windowed flag. From the stored mode
    // OptionsNextMode goes to A8R8G8B8 at the same 800x600x32, so nothing is reset and the stored
    // format stays, as the missing "a" shows. Two full screen toggles cancel out.
    const struct {
        const char* what;
        void (*edit)();
        int restores;
        const char* stored;
    } cases[] = {
        {"brightness only", [] { OptionsStepBrightness(15); }, 0, "800x600x32 win"},
        {"full screen twice",
         [] {
             OptionsToggleFullscreen();
             OptionsToggleFullscreen();
         },
         0, "800x600x32 win"},
        {"format only", [] { OptionsNextMode(); }, 0, "800x600x32 win"},
        {"full screen once", [] { OptionsToggleFullscreen(); }, 1, "800x600x32 full"},
        {"size", [] { OptionsPrevMode(); }, 1, "640x480x32 win"},
        {"bit count",
         [] {
             OptionsPrevMode();
             OptionsPrevMode();
         },
         1, "1024x768x16 win"},
    };
    for (const auto& c : cases) {
        Stored(800, 600, D3DFMT_X8R8G8B8, 1);
        core.restores = 0;
        OpenOptionsScreen();
        c.edit();
        EXPECT_TRUE(OptionsApply(core)) << c.what;
        EXPECT_EQ(core.restores, c.restores) << c.what;
        EXPECT_EQ(Mode(g_Video), c.stored) << c.what;
        EXPECT_EQ(g_AppState, AppState::Main) << c.what;
    }
}

TEST_F(Options, BrightnessIsLiveWithinItsRangeAndBackPutsItBack) {
    OpenOptionsScreen();
    // Each step starts from the result of the one before, and the result is held to 10..190: 85 -
    // 200 stops at 10 and 25 + 500 at 190.
    const struct {
        int step;
        int brightness;
    } steps[] = {{15, 115}, {-15, 100}, {-15, 85}, {-200, 10}, {-15, 10}, {15, 25}, {500, 190}, {15, 190}};
    for (const auto& s : steps) {
        OptionsStepBrightness(s.step);
        EXPECT_EQ(g_Video.brightness, s.brightness) << s.step;
    }
    // Setting the slider and then calling its handler stands for a drag to the left end, where
    // position 0 means brightness 10.
    g_GUI.SetSliderValue("IDO_TrBright", 0);
    OptionsBrightnessChanged();
    EXPECT_EQ(g_Video.brightness, 10);
    OptionsBack();
    EXPECT_EQ(g_Video.brightness, 100);

    // Apply makes 130 the value to go back to, so the step of -60 is undone to 130 and not to the
    // first 100.
    OpenOptionsScreen();
    OptionsStepBrightness(30);
    OptionsApply(core);
    EXPECT_EQ(g_Video.brightness, 130);
    OpenOptionsScreen();
    EXPECT_EQ(g_SavedBrightness, 130);
    OptionsStepBrightness(-60);
    OptionsBack();
    EXPECT_EQ(g_Video.brightness, 130);
}

TEST_F(Options, VolumesAndDetailAreKeptOnlyByApply) {
    OpenOptionsScreen();
    // The live volume changes at once while g_SoundVolume waits for Apply, so Back still has the
    // 70 to return to.
    OptionsStepSound(10);
    EXPECT_EQ(g_Sound.sampleVolume, 80);
    OptionsStepMusic(-10);
    EXPECT_EQ(g_Sound.streamVolume, 30);
    OptionsStepDetail(1);
    OptionsStepDetail(1);  // stops at 7
    OptionsBack();
    EXPECT_EQ(g_Sound.sampleVolume, 70);
    EXPECT_EQ(g_Sound.streamVolume, 40);
    EXPECT_EQ(g_GraphicDetail, 6);
    EXPECT_EQ(g_SoundVolume, 70);

    // 70 + 50 and 40 - 50 run past the ends and are held to 100 and 0, in the live and the stored
    // volumes alike.
    OpenOptionsScreen();
    OptionsStepSound(50);   // stops at 100
    OptionsStepMusic(-50);  // stops at 0
    OptionsStepDetail(1);
    OptionsStepDetail(1);
    OptionsApply(core);
    EXPECT_EQ(g_SoundVolume, 100);
    EXPECT_EQ(g_MusicVolume, 0);
    EXPECT_EQ(g_GraphicDetail, 7);
    EXPECT_EQ(g_Sound.sampleVolume, 100);
    EXPECT_EQ(g_Sound.streamVolume, 0);
}

TEST_F(Options, AFailedRestorePutsTheOldModeBackAndSaysSo) {
    // The framework's restore really runs here, so g_Video is pointed at the test device's own
    // IDirect3D8. TearDown puts the old pointer back.
    g_Video.d3d = device.d3d;
    core.real = true;
    OpenOptionsScreen();
    OptionsPrevMode();
    OptionsToggleFullscreen();
    OptionsStepBrightness(15);
    Testing_D3D8_LoseDevice(device.device);  // the reset cannot succeed
    // The process id keeps test runs in the same folder from sharing a log.
    const std::string log = "options_log_" + std::to_string(getpid()) + ".txt";
    g_Log.Open(log.c_str());
    EXPECT_FALSE(OptionsApply(core));
    g_Log.Close();
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    std::remove(log.c_str());
    EXPECT_NE(text.str().find("Display mode 640x480x32 could not be set; back to 800x600x32."), std::string::npos)
        << text.str();
    // The one call is the failed attempt; going back to the old mode does not ask the core for a
    // second. The pending mode goes back as well.
    EXPECT_EQ(core.restores, 1);
    EXPECT_EQ(Mode(g_Video), "800x600x32 win");
    EXPECT_EQ(Mode(g_PendingDisplayMode), "800x600x32 win");
    // The rest of the settings are still taken.
    EXPECT_EQ(g_Video.brightness, 115);
    EXPECT_EQ(g_AppState, AppState::Main);
}

TEST_F(Options, ControlEventsReachTheirSettings) {
    OpenOptionsScreen();
    // The rows build on each other, as the screen is not opened again between them. Left click and
    // KeyRight step up, right click and KeyLeft step down. On IDO_Fullscreen KeyLeft toggles and
    // KeyEnter changes nothing. The SliderChanged rows change no value, since the slider was not
    // moved, but they give the focus to the setting's button.
    const struct {
        const char* control;
        GUI_Event code;
        const char* mode;
        int brightness, sound, music, detail;
        const char* focused;
    } cases[] = {
        {"IDO_Resolution", GUI_Event::LButtonUp, "800x600x32a win", 100, 70, 40, 6, nullptr},
        {"IDO_Resolution", GUI_Event::KeyLeft, "640x480x32 win", 100, 70, 40, 6, nullptr},
        {"IDO_Resolution", GUI_Event::RButtonUp, "1024x768x16 win", 100, 70, 40, 6, nullptr},
        {"IDO_Resolution", GUI_Event::KeyRight, "640x480x32 win", 100, 70, 40, 6, nullptr},
        {"IDO_Fullscreen", GUI_Event::KeyLeft, "640x480x32 full", 100, 70, 40, 6, nullptr},
        {"IDO_Fullscreen", GUI_Event::KeyEnter, "640x480x32 full", 100, 70, 40, 6, nullptr},
        {"IDO_Brightness", GUI_Event::KeyRight, "640x480x32 full", 115, 70, 40, 6, nullptr},
        {"IDO_Brightness", GUI_Event::RButtonUp, "640x480x32 full", 100, 70, 40, 6, nullptr},
        {"IDO_Sound", GUI_Event::KeyLeft, "640x480x32 full", 100, 60, 40, 6, nullptr},
        {"IDO_Music", GUI_Event::LButtonUp, "640x480x32 full", 100, 60, 50, 6, nullptr},
        {"IDO_GraphicDet", GUI_Event::RButtonUp, "640x480x32 full", 100, 60, 50, 5, nullptr},
        {"IDO_TrGrDet", GUI_Event::SliderChanged, "640x480x32 full", 100, 60, 50, 5, "IDO_GraphicDet"},
        {"IDO_TrBright", GUI_Event::SliderChanged, "640x480x32 full", 100, 60, 50, 5, "IDO_Brightness"},
        {"IDO_TrSound", GUI_Event::SliderChanged, "640x480x32 full", 100, 60, 50, 5, "IDO_Sound"},
        {"IDO_TrMusic", GUI_Event::SliderChanged, "640x480x32 full", 100, 60, 50, 5, "IDO_Music"},
    };
    for (const auto& c : cases) {
        Post(c.control, c.code);
        ProcessOptionsCommands(core);
        const std::string at = std::string(c.control) + " " + std::to_string((int)c.code);
        EXPECT_EQ(Mode(g_PendingDisplayMode), c.mode) << at;
        EXPECT_EQ(g_Video.brightness, c.brightness) << at;
        EXPECT_EQ(g_Sound.sampleVolume, c.sound) << at;
        EXPECT_EQ(g_Sound.streamVolume, c.music) << at;
        // The detail is read from its slider, because g_GraphicDetail takes the value at Apply.
        EXPECT_EQ(g_GUI.GetSliderValue("IDO_TrGrDet"), c.detail) << at;
        if (c.focused) {
            EXPECT_TRUE(g_GUI.IsFocused(c.focused)) << at;
        }
    }
    Post("IDO_Apply", GUI_Event::RButtonUp);  // not a click
    ProcessOptionsCommands(core);
    EXPECT_EQ(g_AppState, AppState::Options);
    Post("IDO_Apply", GUI_Event::LButtonUp);
    ProcessOptionsCommands(core);
    EXPECT_EQ(g_AppState, AppState::Main);
    // No row of the table asked for a restore; this one belongs to Apply, for going from 800x600
    // in a window to 640x480 full screen.
    EXPECT_EQ(core.restores, 1);
    EXPECT_EQ(Mode(g_Video), "640x480x32 full");
    EXPECT_EQ(g_GraphicDetail, 5);
}

}  // namespace
