// The front end's frame: the clocks of Update with a table of steps, the
// menu music fade, and two drawn frames (the splash, and the main menu with
// the cursor) written to frames/.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Core.h"
#include "engine/TextTokens.h"
#include "engine/Sound.h"
#include "engine/Video.h"
#include "frontend/App.h"
#include "frontend/PlayerProfile.h"
#include "frontend/Tournament.h"
#include "frontend/gui/GUI_Manager.h"
#include "platform/d3d8/testing_d3d8.h"
#include "race/DataLists.h"
#include "race/RaceTextures.h"
#include "scene/TScene.h"
#include "tests/common/GameDevice.h"
#include "tests/frontend/app_fixture.h"

namespace {

// Drives the application's Update with chosen steps in milliseconds and compares the globals it
// moves with worked values. The drawing test goes further: it enters a scratch folder with
// content, creates a device, loads everything, and then takes frame after frame, comparing boxes
// of pixels between them. Between frames it changes only the globals and dialogs that decide what
// is drawn. The tests share the application's globals, so starting values are set before a step
// and several are put back at the end.
struct FrameClocks {
    float splash, slideshow, showcase, preview;
};

// The values are listed in the order of the struct's fields; a change to one order needs the same
// change to the other.
FrameClocks Clocks() { return {g_SplashClock, g_SlideshowTimer, g_ShowcaseAngle, g_TourPreviewTimer}; }

TEST(AppFrame, UpdateMovesEachClockByItsStep) {
    // The table fixes the rates: 1000 ms move the splash and preview clocks by 10, the turntable
    // by 20 degrees and the slideshow by the full 1000.
    struct Case {
        float step;
        FrameClocks moved;
    } cases[] = {
        {0.0f, {0, 0, 0, 0}},
        {1000.0f, {10, 1000, 20, 10}},
        {50.0f, {0.5f, 50, 1, 0.5f}},
    };
    g_Scene.Init(nullptr);
    g_TourList.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // The start values keep the table's steps clear of the loops: 90 + 20 stays below 360, and
        // 1000 ms stays below the slideshow's 4 s.
        g_SplashShown = 1;
        g_SplashClock = 0;
        g_SlideshowTimer = 0;
        g_SlideshowFading = 0;
        g_ShowcaseAngle = 90;
        g_TourPreviewTimer = 0;
        g_AppState = AppState::TourSel;
        const FrameClocks before = Clocks();
        g_App.Update(c.step);
        const FrameClocks after = Clocks();
        EXPECT_FLOAT_EQ(after.splash - before.splash, c.moved.splash);
        EXPECT_FLOAT_EQ(after.slideshow - before.slideshow, c.moved.slideshow);
        EXPECT_FLOAT_EQ(after.showcase - before.showcase, c.moved.showcase);
        EXPECT_FLOAT_EQ(after.preview - before.preview, c.moved.preview);
    }

    // The splash clock loops between 117 and 125; the turntable wraps at 360.
    g_SplashClock = 124.5f;
    g_ShowcaseAngle = 355.0f;
    // 500 ms add 5 to the splash clock, and 129.5 is past 125, so it restarts at exactly 117
    // without carrying the rest. The turntable does keep the rest: 355 + 10 = 365 becomes 5.
    g_App.Update(500.0f);
    EXPECT_EQ(g_SplashClock, 117.0f);
    EXPECT_FLOAT_EQ(g_ShowcaseAngle, 5.0f);

    // The slideshow: after 4 s a different picture starts to fade in; the
    // fade ends at 3 s exactly.
    g_AppState = AppState::Main;
    // Twenty rounds give a repeated picture or an index out of range many chances to show up.
    for (int round = 0; round < 20; ++round) {
        g_SlideshowTimer = 0;
        g_SlideshowFading = 0;
        // Taken before the step, because Update changes the index as soon as the fade starts.
        const int shown = g_SlideshowIndex;
        g_App.Update(4001.0f);
        EXPECT_EQ(g_SlideshowFading, 1);
        EXPECT_NE(g_SlideshowIndex, shown);
        EXPECT_GE(g_SlideshowIndex, 0);
        EXPECT_LT(g_SlideshowIndex, kSlideshowCount);
        g_App.Update(3000.0f);
        EXPECT_EQ(g_SlideshowFading, 0);
    }
    g_AppState = AppState::Main;
    g_SplashShown = 1;
    g_SplashClock = 0;
    g_ShowcaseAngle = 90;
    g_TourPreviewTimer = 0;
}

TEST(AppFrame, TheMenuMusicFadesOutAndIsFreed) {
    g_Scene.Init(nullptr);
    g_MenuMusicStream = -1;
    // The volume falls by 0.01 per millisecond: 1275 ms take 12.75, so two such steps use up 25.5.
    // With no stream open (-1), only the countdown itself is watched.
    g_PendingMusicVolume = 25.5f;
    g_App.Update(1275.0f);
    EXPECT_FLOAT_EQ(g_PendingMusicVolume, 12.75f);
    g_App.Update(1275.0f);
    // The volume reaches zero here, but the idle mark -1 is set only by the next step.
    EXPECT_NEAR(g_PendingMusicVolume, 0.0f, 1e-4f);
    g_App.Update(16.0f);
    EXPECT_EQ(g_PendingMusicVolume, -1.0f);
    EXPECT_EQ((int)g_MenuMusicStream, -1);
    g_App.Update(16.0f);
    EXPECT_EQ(g_PendingMusicVolume, -1.0f) << "no fade runs until the next race";
}

// Empties the lists so that LoadContent starts from nothing. The destructor body runs before the
// base class's destructor, so the textures are released ahead of whatever the base tears down.
struct FrameDevice : headless::GameDevice {
    FrameDevice() : GameDevice("AppFrameTest", "frame test", 320, 240, true) {
        g_Video.backBufferFormat = D3DFMT_X8R8G8B8;
        g_TrackList.clear();
        g_TourList.clear();
        g_CarList.clear();
        g_AINames.clear();
        g_MenuMusicList.clear();
        g_MenuMusicIndex = 0;
    }
    ~FrameDevice() {
        for (IDirect3DTexture8** t : {&g_ShowCaseEnvTexture, &g_SphereMapTexture}) {
            // The pointers are globals that outlive this device, so each is set to null after its
            // release and cannot be released twice.
            if (*t) (*t)->Release();
            *t = nullptr;
        }
        if (g_EnvCubeTexture) g_EnvCubeTexture->Release();
        g_EnvCubeTexture = nullptr;
        g_Sound.Shutdown();
    }
};

// Every call also advances the clocks by 16 ms before drawing, so two frames differ in time as
// well as in what the test changed. A null name skips the PNG.
std::vector<uint8_t> DrawFrame(const char* png) {
    g_App.Update(16.0f);
    g_App.Render();
    std::vector<uint8_t> rgba;
    UINT w = 0, h = 0;
    EXPECT_TRUE(Testing_D3D8_ReadFrame(g_Device, rgba, w, h));
    if (png) {
        EXPECT_TRUE(Testing_WritePNG(std::string(VD_BUILD_DIR) + "/frames/" + png, w, h, rgba.data()));
    }
    return rgba;
}

// Sum of the colour differences of two frames inside a box (fractions).
int Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, float x, float y, float w, float h) {
    int sum = 0;
    // Fractions are cut down to whole pixels of the fixed 320 x 240 frame, with the end excluded:
    // y 0.5 and h 0.04 cover rows 120 to 128. Alpha, the fourth byte, is left out.
    for (int py = (int)(y * 240); py < (int)((y + h) * 240); ++py)
        for (int px = (int)(x * 320); px < (int)((x + w) * 320); ++px)
            for (int c = 0; c < 3; ++c) sum += std::abs(a[(py * 320 + px) * 4 + c] - b[(py * 320 + px) * 4 + c]);
    return sum;
}

TEST(AppFrame, TheSplashAndTheMenuWithItsCursorAreDrawn) {
    apptest::AppFolder folder(apptest::AppFolder::WithContent);
    // Declared after the folder, so it is destroyed first, while the scratch folder is still
    // there.
    FrameDevice device;
    ASSERT_NE(device.device, nullptr);
    g_App.InitRenderStates();
    g_App.LoadContent();
    // The same size as the device, so mouse positions are plain pixels.
    g_ScreenSize = {320.0f, 240.0f};
    g_MousePos = {160.0f, 120.0f};
    g_AppState = AppState::Main;
    g_MenuSceneActive = 1;
    ASSERT_EQ(g_SplashShown, 1);

    const std::vector<uint8_t> splash = DrawFrame("app-frame-splash.png");
    // Difference indexes both frames without a bounds check, so the size must be right before any
    // comparison.
    ASSERT_EQ(splash.size(), 320u * 240u * 4u);

    g_GUI.Show("IDD_Splash", false);
    g_GUI.FitToParent("IDD_Main", true);
    g_GUI.Show("IDD_Main", true);
    g_SplashShown = 0;
    const std::vector<uint8_t> menu = DrawFrame("app-frame-menu.png");
    EXPECT_GT(Difference(splash, menu, 0, 0, 1, 1), 0) << "the menu is not the splash";
    g_MousePos = {40.0f, 200.0f};
    const std::vector<uint8_t> moved = DrawFrame(nullptr);
    // The cursor left the middle and arrived at the bottom left.
    EXPECT_GT(Difference(menu, moved, 0.495f, 0.5f, 0.03f, 0.04f), 0);
    // Both boxes begin at the mouse position: the first near (158, 120) for 160, 120, this one
    // near (38, 200) for 40, 200.
    EXPECT_GT(Difference(menu, moved, 0.12f, 0.834f, 0.03f, 0.04f), 0);
    EXPECT_EQ(Difference(menu, moved, 0.8f, 0.1f, 0.1f, 0.1f), 0) << "nothing else moved";

    // The car selection turns the car of the profile; a locked one gets the
    // Locked mark over it.
    ASSERT_FALSE(g_CarList.empty());
    g_AppState = AppState::CarSel;
    g_Profile.quickCar = 0;
    g_Profile.unlockedCars = {NameEntry()};
    // The car is unlocked by name, so the entry must carry the same name as the car at quickCar.
    CopyText(g_Profile.unlockedCars[0].name, sizeof g_Profile.unlockedCars[0].name, g_CarList[0].Name);
    g_ShowcaseAngle = 90.0f;
    const std::vector<uint8_t> car = DrawFrame(nullptr);
    EXPECT_GT(Difference(moved, car, 0.4f, 0.46f, 0.2f, 0.24f), 0) << "the car stands in the middle";
    g_Profile.unlockedCars.clear();
    const std::vector<uint8_t> locked = DrawFrame("app-frame-showcase.png");
    EXPECT_GT(Difference(car, locked, 0.4f, 0.46f, 0.2f, 0.24f), 0) << "the Locked mark";
    g_AppState = AppState::Main;

    // During a race (no menu up) neither the GUI nor the cursor is drawn.
    g_MenuSceneActive = 0;
    const std::vector<uint8_t> race = DrawFrame(nullptr);
    int lit = 0;
    // The sum is compared with 0 before it is added, so each pixel with any colour counts as one.
    for (size_t i = 0; i < race.size(); i += 4) lit += race[i] + race[i + 1] + race[i + 2] > 0;
    EXPECT_EQ(lit, 0) << "an empty scene without menus is black";
    g_MenuSceneActive = 1;
    g_SplashShown = 1;
    g_GUI.Clear();
}

}  // namespace
