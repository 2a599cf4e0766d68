// Start-up content of the application: the steps run in their order (seen
// through the log, where every picture that cannot be read leaves its line),
// and with the generated content every picture, sound and environment map
// is there and the splash is up with its pictures transparent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/BufferManager.h"
#include "engine/Log.h"
#include "engine/Sound.h"
#include "engine/Video.h"
#include "frontend/App.h"
#include "frontend/gui/GUI_Manager.h"
#include "race/DataLists.h"
#include "race/TNode_GameLogic.h"
#include "tests/common/GameDevice.h"
#include "tests/frontend/app_fixture.h"

namespace {

using apptest::AppFolder;

struct StartDevice : headless::GameDevice {
    StartDevice() : GameDevice("AppStartTest", "start test", 320, 240, true) {
        g_Video.backBufferFormat = D3DFMT_X8R8G8B8;
        // The lists as before the first start-up of a run.
        g_TrackList.clear();
        g_TourList.clear();
        g_CarList.clear();
        g_AINames.clear();
        g_MenuMusicList.clear();
        g_MenuMusicIndex = 0;
    }
    ~StartDevice() {
        // What the shutdown releases; this test has none.
        Release(g_ShowCaseEnvTexture);
        Release(g_SphereMapTexture);
        Release(g_EnvCubeTexture);
        g_Sound.Shutdown();
    }
    template <class T>
    static void Release(T*& t) {
        if (t) t->Release();
        t = nullptr;
    }
};

// The log lines of pictures that could not be read, and the geometry line.
std::vector<std::string> LoadLines(const std::string& log) {
    std::vector<std::string> out;
    for (const std::string& l : apptest::Lines(log)) {
        if (l == "Geometry was Loaded.") out.push_back("*geometry*");
        const std::string tail = " not loaded. There why some objects will be white color.";
        if (l.rfind("Texture ", 0) == 0 && l.size() > tail.size() &&
            l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
            out.push_back(l.substr(8, l.size() - 8 - tail.size()));
    }
    return out;
}

}  // namespace

TEST(AppStart, LoadsItsContentInTheOrderOfItsSteps) {
    AppFolder folder(AppFolder::Empty);
    StartDevice device;
    ASSERT_NE(device.device, nullptr);
    g_Log.Open("Log.txt");
    g_MenuMusicStream = 3;
    g_SlideshowIndex = -1;
    g_LastFrameTime = 0;
    const size_t streams = g_Sound.streams.size();
    g_App.LoadContent();
    const DWORD after = timeGetTime();
    g_Log.Close();

    // The skin and its font first, then the scene's font and loading
    // screen, the geometry line,
    // the credits, cursor, overlay, blob shadow and marks, and the ten
    // slideshow pictures before the two splash pictures.
    std::vector<std::string> lines = LoadLines(apptest::ReadText("Log.txt"));
    const std::vector<std::string> expected = {
        "gui_skin.tga", "Font.tga",      "Font.tga",   "Loading.tga",  "Loading_bar.jpg", "*geometry*", "colomn_3.jpg",
        "Cur.BMP",      "Cur_alpha.BMP", "Scraps.tga", "SimpleSh.jpg", "Completed.tga",   "Locked.tga", "Shot00.jpg",
        "Shot01.jpg",   "Shot02.jpg",    "Shot03.jpg", "Shot04.jpg",   "Shot05.jpg",      "Shot06.jpg", "Shot07.jpg",
        "Shot08.jpg",   "Shot09.jpg",    "Shot10.jpg", "Shot12.jpg"};
    EXPECT_EQ(lines, expected);

    // The menu camera: 25 units from (0, 1.5, 0), looking down 24 degrees.
    EXPECT_EQ(g_CameraYaw, 0.0f);
    EXPECT_EQ(g_CameraPitch, -24.0f);
    EXPECT_NEAR(g_CameraEye.x, -22.838f, 0.01f);
    EXPECT_NEAR(g_CameraEye.y, 11.668f, 0.01f);
    EXPECT_EQ(g_CameraEye.z, 0.0f);
    EXPECT_EQ(apptest::fs::path(g_StartDirectory), folder.Path());

    // The screen quad: four vertices at depth 0.99, rhw 0.5, white, with
    // the whole texture in strip order.
    ASSERT_TRUE(g_BufferManager.IsValidVB(g_ScreenQuadVB));
    const auto* v = static_cast<const ScreenVertex*>(g_BufferManager.LockVB(g_ScreenQuadVB));
    ASSERT_NE(v, nullptr);
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, 0.0f);
        EXPECT_EQ(v[i].y, 0.0f);
        EXPECT_EQ(v[i].z, 0.99f);
        EXPECT_EQ(v[i].rhw, 0.5f);
        EXPECT_EQ(v[i].diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(v[i].u, uv[i][0]);
        EXPECT_EQ(v[i].v, uv[i][1]);
    }
    g_BufferManager.UnlockVB(g_ScreenQuadVB);

    // No music list: no stream is opened and none is named; the click
    // sample still has its (silent) id.
    EXPECT_EQ((int)g_MenuMusicStream, -1);
    EXPECT_EQ(g_Sound.streams.size(), streams);
    EXPECT_GE((int)g_MenuClickSound, 0);
    EXPECT_GE(g_SlideshowIndex, 0);
    EXPECT_LT(g_SlideshowIndex, 10);
    EXPECT_EQ(g_ShowCaseEnvTexture, nullptr);
    EXPECT_EQ(g_EnvCubeTexture, nullptr);
    // The clock restarts at the end, so loading is not the first frame step.
    EXPECT_LE(after - g_LastFrameTime, 50u);
}

TEST(AppStart, WithTheContentTheSplashIsUpAndEveryPictureIsThere) {
    AppFolder folder(AppFolder::WithContent);
    StartDevice device;
    ASSERT_NE(device.device, nullptr);
    g_Log.Open("Log.txt");
    g_App.LoadContent();
    g_Log.Close();
    // Nothing the application loads itself is missing from the content.
    std::vector<std::string> lines = LoadLines(apptest::ReadText("Log.txt"));
    auto geometry = std::find(lines.begin(), lines.end(), "*geometry*");
    ASSERT_NE(geometry, lines.end());
    EXPECT_EQ(geometry + 1, lines.end()) << apptest::ReadText("Log.txt");

    for (const TextureRef* t : {&g_CreditsPicture, &g_CursorTexture, &g_CursorMaskTexture, &g_ScrapsTexture,
                                &g_BlobShadowTexture, &g_CompletedTexture, &g_LockedTexture})
        EXPECT_TRUE(g_TextureManager.IsLoaded(*t)) << t->name;
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12})
        EXPECT_TRUE(g_TextureManager.IsLoaded(g_SlideshowPictures[i])) << i;
    EXPECT_EQ(g_SlideshowPictures[11].index, -1);
    EXPECT_NE(g_ShowCaseEnvTexture, nullptr);
    EXPECT_NE(g_SphereMapTexture, nullptr);
    EXPECT_NE(g_EnvCubeTexture, nullptr);
    ASSERT_GE((int)g_MenuClickSound, 0);
    EXPECT_TRUE(g_Sound.samples[g_MenuClickSound].loaded);
    // The lists are read, and the menu music is open and silent until the
    // splash goes.
    EXPECT_FALSE(g_TrackList.empty());
    EXPECT_FALSE(g_TourList.empty());
    EXPECT_FALSE(g_CarList.empty());
    EXPECT_FALSE(g_AINames.empty());
    ASSERT_FALSE(g_MenuMusicList.empty());
    ASSERT_GE((int)g_MenuMusicStream, 0);
    const SoundRecord& music = g_Sound.streams[g_MenuMusicStream];
    EXPECT_TRUE(music.loaded);
    EXPECT_EQ(BASS_ChannelIsActive(music.handle), (DWORD)BASS_ACTIVE_STOPPED);
    EXPECT_EQ(std::string(music.name), g_MenuMusicList[0].name);
    // The start folder is where the content was loaded, also after the car files.
    EXPECT_EQ(apptest::fs::current_path(), folder.Path());

    // The splash over an empty scene: its pictures transparent, the key line
    // hidden, the name-confirm boxes hidden.
    EXPECT_TRUE(g_GUI.IsVisible("IDD_Splash"));
    for (const char* name : {"IDSP_SS", "IDSP_SS2", "IDSP_Splash"}) EXPECT_EQ(g_GUI.GetAlpha(name), 0.0f) << name;
    EXPECT_FALSE(g_GUI.IsVisible("IDSP_Anykey"));
    for (int slot = 1; slot <= 5; ++slot) {
        char name[16];
        std::snprintf(name, sizeof name, "IDPS_OkPL%i", slot);
        EXPECT_FALSE(g_GUI.IsVisible(name)) << name;
    }
    // The pictures handed to the GUI: the splash pair, the credits, and one
    // slideshow picture (never a splash picture) on both menus.
    EXPECT_EQ(g_GUI.GetTexture("IDSP_SS").index, g_SlideshowPictures[10].index);
    EXPECT_EQ(g_GUI.GetTexture("IDSP_SS2").index, g_SlideshowPictures[12].index);
    EXPECT_EQ(g_GUI.GetTexture("IDC_Static0").index, g_CreditsPicture.index);
    ASSERT_GE(g_SlideshowIndex, 0);
    ASSERT_LT(g_SlideshowIndex, 10);
    EXPECT_EQ(g_GUI.GetTexture("IDM_ScreenShot").index, g_SlideshowPictures[g_SlideshowIndex].index);
    EXPECT_EQ(g_GUI.GetTexture("IDGS_ScreenShot").index, g_SlideshowPictures[g_SlideshowIndex].index);
    EXPECT_EQ(g_GUI.GetAlpha("IDM_ScreenShot2"), 0.0f);
    EXPECT_EQ(g_GUI.GetAlpha("IDGS_ScreenShot2"), 0.0f);
}
