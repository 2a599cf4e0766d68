// The device states the application sets after creation and after every
// reset, and what a lost device does: in the menus the music pauses and the
// menu draws the same after the reset, with the render targets rebuilt and
// the managed pictures and the screen quad kept; in a race the race pauses
// unless the player's own pause menu is up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/BufferManager.h"
#include "engine/Log.h"
#include "engine/Sound.h"
#include "engine/TextureManager.h"
#include "engine/Video.h"
#include "frontend/App.h"
#include "frontend/gui/GUI_Manager.h"
#include "platform/bass/testing_bass.h"
#include "platform/d3d8/d3dx8math.h"
#include "platform/d3d8/testing_d3d8.h"
#include "platform/win32/testing_win32.h"
#include "race/DataLists.h"
#include "scene/TScene.h"
#include "tests/common/GameDevice.h"
#include "tests/frontend/app_fixture.h"

namespace {

using apptest::AppFolder;

// Every value the start-up states set, read back from the device.
std::vector<float> ReadStates(IDirect3DDevice8* d) {
    // The values go in a fixed order, 120 in all: 16 render states, 12 states for each of 4
    // texture stages, 17 material values, 7 of the light and two 16-value matrices. Two sets can
    // therefore be compared with a plain ==, and a new state must be read here to be covered.
    std::vector<float> out;
    auto rs = [&](D3DRENDERSTATETYPE s) {
        DWORD v = 0;
        d->GetRenderState(s, &v);
        // The state's number is converted, not its bits. A float holds whole numbers exactly only
        // up to 2^24, so a colour such as 0xFFA0A0A0 is stored rounded; two reads of the same
        // value still round alike.
        out.push_back((float)v);
    };
    for (D3DRENDERSTATETYPE s :
         {D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC, D3DRS_DITHERENABLE, D3DRS_SPECULARENABLE,
          D3DRS_NORMALIZENORMALS, D3DRS_SHADEMODE, D3DRS_FOGTABLEMODE, D3DRS_FOGVERTEXMODE, D3DRS_FOGSTART,
          D3DRS_FOGEND, D3DRS_FOGCOLOR, D3DRS_ZENABLE, D3DRS_LIGHTING, D3DRS_FOGENABLE})
        rs(s);
    for (DWORD stage = 0; stage < 4; ++stage)
        for (D3DTEXTURESTAGESTATETYPE t : {D3DTSS_COLORARG1, D3DTSS_COLOROP, D3DTSS_COLORARG2, D3DTSS_ALPHAARG1,
                                           D3DTSS_ALPHAOP, D3DTSS_ALPHAARG2, D3DTSS_MINFILTER, D3DTSS_MIPFILTER,
                                           D3DTSS_MAGFILTER, D3DTSS_ADDRESSU, D3DTSS_ADDRESSV, D3DTSS_TEXCOORDINDEX}) {
            DWORD v = 0;
            d->GetTextureStageState(stage, t, &v);
            out.push_back((float)v);
        }
    D3DMATERIAL8 m{};
    d->GetMaterial(&m);
    for (const D3DCOLORVALUE& c : {m.Diffuse, m.Ambient, m.Specular, m.Emissive})
        out.insert(out.end(), {c.r, c.g, c.b, c.a});
    out.push_back(m.Power);
    // Light 0 stands for the set: its type, its direction and the red channel of each of its
    // colours.
    D3DLIGHT8 l{};
    d->GetLight(0, &l);
    out.insert(out.end(),
               {(float)l.Type, l.Direction.x, l.Direction.y, l.Direction.z, l.Diffuse.r, l.Specular.r, l.Ambient.r});
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_PROJECTION}) {
        D3DMATRIX mx{};
        d->GetTransform(t, &mx);
        // Indexing from _11 walks the sixteen floats row by row, up to _44.
        for (int i = 0; i < 16; ++i) out.push_back((&mx._11)[i]);
    }
    return out;
}

// Starts from 0, so a read that stores nothing gives 0 rather than a stray value.
DWORD RenderState(IDirect3DDevice8* d, D3DRENDERSTATETYPE s) {
    DWORD v = 0;
    d->GetRenderState(s, &v);
    return v;
}

DWORD StageState(IDirect3DDevice8* d, DWORD stage, D3DTEXTURESTAGESTATETYPE s) {
    DWORD v = 0;
    d->GetTextureStageState(stage, s, &v);
    return v;
}

}  // namespace

TEST(AppRenderStates, SetTheDefaultsEveryPassRelies) {
    headless::GameDevice device("AppStatesTest", "states", 64, 64, true);
    ASSERT_NE(device.device, nullptr);
    IDirect3DDevice8* d = device.device;
    // Fog is put into a known state first, so that the FOGENABLE row below shows InitRenderStates
    // leaves it off.
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    g_App.InitRenderStates();

    // Fog start and end are floats whose bits travel in a DWORD, so their expected values go
    // through FtoDW instead of a cast.
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } states[] = {
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_ONE},
        {D3DRS_ALPHAREF, 48},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
        {D3DRS_DITHERENABLE, TRUE},
        {D3DRS_SPECULARENABLE, FALSE},
        {D3DRS_NORMALIZENORMALS, TRUE},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_FOGTABLEMODE, D3DFOG_LINEAR},
        {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
        {D3DRS_FOGSTART, FtoDW(0.0f)},
        {D3DRS_FOGEND, FtoDW(2200.0f)},
        {D3DRS_FOGCOLOR, 0xFFA0A0A0},
        {D3DRS_ZENABLE, FALSE},
        {D3DRS_LIGHTING, FALSE},
        {D3DRS_FOGENABLE, FALSE},  // fog set up, never on
    };
    for (const auto& s : states) EXPECT_EQ(RenderState(d, s.state), s.value) << "render state " << s.state;

    // Stage 1 multiplies its texture by CURRENT, the result of stage 0, and takes texture
    // coordinate set 0, so both stages share one set of coordinates. Its own alpha operation is
    // disabled.
    const struct {
        DWORD stage;
        D3DTEXTURESTAGESTATETYPE state;
        DWORD value;
    } stages[] = {
        {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},   {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
        {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},   {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
        {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},   {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
        {0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR},  {0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP},
        {0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP}, {1, D3DTSS_TEXCOORDINDEX, 0},
        {1, D3DTSS_COLORARG1, D3DTA_TEXTURE},   {1, D3DTSS_COLOROP, D3DTOP_MODULATE},
        {1, D3DTSS_COLORARG2, D3DTA_CURRENT},   {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
        {1, D3DTSS_MIPFILTER, D3DTEXF_LINEAR},  {1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP},
        {1, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP},
    };
    for (const auto& s : stages)
        EXPECT_EQ(StageState(d, s.stage, s.state), s.value) << "stage " << s.stage << " state " << s.state;
    // The minifying and magnifying filters are expected on four stages, while the table above
    // covers only the first two.
    for (DWORD stage = 0; stage < 4; ++stage) {
        EXPECT_EQ(StageState(d, stage, D3DTSS_MINFILTER), (DWORD)D3DTEXF_LINEAR) << stage;
        EXPECT_EQ(StageState(d, stage, D3DTSS_MAGFILTER), (DWORD)D3DTEXF_LINEAR) << stage;
    }

    // One or two channels are checked from each colour. The emissive channels are summed, since
    // four zeros are what is wanted there.
    D3DMATERIAL8 m{};
    d->GetMaterial(&m);
    EXPECT_EQ(m.Diffuse.r, 0.95f);
    EXPECT_EQ(m.Diffuse.a, 1.0f);
    EXPECT_EQ(m.Ambient.g, 0.65f);
    EXPECT_EQ(m.Specular.b, 0.85f);
    EXPECT_EQ(m.Emissive.r + m.Emissive.g + m.Emissive.b + m.Emissive.a, 0.0f);
    EXPECT_EQ(m.Power, 75.0f);
    D3DLIGHT8 l{};
    ASSERT_EQ(d->GetLight(0, &l), D3D_OK);
    EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(l.Direction.x, 0.5f);
    EXPECT_EQ(l.Direction.y, -0.75f);
    EXPECT_EQ(l.Direction.z, 0.5f);
    EXPECT_EQ(l.Diffuse.r, 0.95f);
    EXPECT_EQ(l.Specular.g, 0.9f);
    EXPECT_EQ(l.Ambient.b, 0.45f);
    // The light is enabled although D3DRS_LIGHTING is off in the table above, so a pass that wants
    // it has only to switch lighting on.
    BOOL on = FALSE;
    d->GetLightEnable(0, &on);
    EXPECT_TRUE(on);

    D3DXMATRIX world, proj;
    d->GetTransform(D3DTS_WORLD, &world);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // Compared byte for byte, so even a negative zero in the world matrix would fail.
    EXPECT_EQ(0, std::memcmp(&world, &identity, sizeof world));
    d->GetTransform(D3DTS_PROJECTION, &proj);
    // The scales are the cotangents of the half angles: 27 degrees gives about 1.963 across and 22
    // degrees about 2.475 down, a view of 54 by 44 degrees. They differ although this target is
    // square.
    EXPECT_NEAR(proj._11, 1.0f / std::tan(27.0f * 0.017453292f), 1e-5f);
    EXPECT_NEAR(proj._22, 1.0f / std::tan(22.0f * 0.017453292f), 1e-5f);
    // w is view z + 1; the near plane maps to depth 0, the far one just below 1.
    auto clip = [&](float z, float* depth) {
        // Direct3D multiplies a row vector by the matrix, so for the point (0, 0, z, 1) only the
        // third and fourth rows count. At z = 1 the expected w is 1 * 1 + 1 = 2, and at z = 300
        // the depth is 300 / 301, about 0.9967.
        float cz = z * proj._33 + proj._43, cw = z * proj._34 + proj._44;
        *depth = cz / cw;
        return cw;
    };
    float depth = 0;
    EXPECT_FLOAT_EQ(clip(1.0f, &depth), 2.0f);
    clip(0.05f, &depth);
    EXPECT_NEAR(depth, 0.0f, 1e-6f);
    clip(300.0f, &depth);
    EXPECT_NEAR(depth, 300.0f / 301.0f, 1e-5f);
}

namespace {

// The whole framework on a real device: the menus come up, the device is
// lost after the first frame for three frames, and the frame after the
// reset is read back and compared with the first.
class LossApp : public C_App {
public:
    std::vector<std::vector<float>> stateSets;  // after every InitRenderStates
    // One entry for each call of the matching device hook, taken after the base class has done its
    // work.
    std::vector<DWORD> musicAtLoss, musicAfterRestore;
    std::vector<uint8_t> before, after;
    UINT width = 0, height = 0;
    int frames = 0, lostFrames = 0, restored = 0;
    TextureRef target;
    uint32_t restoresBefore = 0, restoresAfter = 0;
    bool keptAfterReset = false;  // the target, the pictures and the quad after the reset

    // 99 means no menu stream is loaded. It is no BASS_ACTIVE value, so it cannot pass for a
    // paused or playing channel.
    DWORD MusicState() const {
        if (g_MenuMusicStream < 0 || g_MenuMusicStream >= (int)g_Sound.streams.size()) return 99;
        return BASS_ChannelIsActive(g_Sound.streams[g_MenuMusicStream].handle);
    }
    // Runs at start-up and again for the reset, so a full run leaves two sets. The base call comes
    // first because the snapshot must hold what it set.
    void InitRenderStates() override {
        C_App::InitRenderStates();
        stateSets.push_back(ReadStates(g_Device));
    }
    void LoadContent() override {
        C_App::LoadContent();
        // What dismissing the splash does: the main menu, and the music.
        g_GUI.Show("IDD_Splash", false);
        g_GUI.FitToParent("IDD_Main", true);
        g_GUI.Show("IDD_Main", true);
        g_SplashShown = 0;
        // Loads the stream only if the menu has none yet; a negative index means none.
        if (g_MenuMusicStream < 0) g_MenuMusicStream = g_Sound.LoadStream("Sound/Music/Drift.ogg", 0);
        g_Sound.PlayStream(g_MenuMusicStream, 0);
        // A render target of the test's own, so that there is one to rebuild. The restore count is
        // noted here, before the loss, as the base for the later comparison.
        target = g_TextureManager.CreateTarget(64, 64, TextureManager::RenderTarget, false);
        restoresBefore = g_TextureManager.restoreCount;
    }
    void OnDeviceLost() override {
        C_App::OnDeviceLost();
        musicAtLoss.push_back(MusicState());
        // The third lost frame ends the simulated loss, after its music state has been recorded.
        // This gives exactly three entries and lets the main loop go on to the reset.
        if (++lostFrames == 3) Testing_D3D8_EndLoss(g_Device);
    }
    void OnDeviceRestored() override {
        C_App::OnDeviceRestored();
        musicAfterRestore.push_back(MusicState());
        ++restored;
    }
    void Render() override {
        C_App::Render();
        ++frames;
        if (frames == 1) {
            // The frame must be read back before the device is lost. It also sets width and
            // height, which the pixel checks use later.
            Testing_D3D8_ReadFrame(g_Device, before, width, height);
            Testing_D3D8_LoseDevice(g_Device);
        } else if (frames == 2) {
            // The second frame's size goes into locals, so width and height stay those of the
            // first; the test compares the byte counts of the two frames instead.
            UINT w = 0, h = 0;
            Testing_D3D8_ReadFrame(g_Device, after, w, h);
            restoresAfter = g_TextureManager.restoreCount;
            keptAfterReset = g_TextureManager.IsLoaded(target) &&
                             g_TextureManager.IsLoaded(g_SlideshowPictures[g_SlideshowIndex]) &&
                             g_TextureManager.IsLoaded(g_CursorTexture) && g_BufferManager.IsValidVB(g_ScreenQuadVB);
            // Ends the message loop, so that Run returns to the test after the second frame.
            PostMessageA(g_hWnd, WM_CLOSE, 0, 0);
        }
    }
};

}  // namespace

TEST(AppDevice, LossInTheMenusPausesTheMusicAndTheMenuDrawsTheSameAfterTheReset) {
    AppFolder folder(AppFolder::WithContent);
    AppFolder::WriteVideoIni();
    ASSERT_TRUE(BassTest_UseLoopback(true)) << "no loopback audio device";
    Win32Test_TakeMessageBoxes();
    LossApp app;
    g_TextureManager.quiet = 1;
    app.Create(nullptr);
    ASSERT_NE(g_D3D, nullptr);
    EXPECT_EQ(app.Run(), 0);
    // Switched off before the checks below, because a failing ASSERT returns from the test at
    // once.
    BassTest_UseLoopback(false);

    ASSERT_EQ(app.frames, 2);
    EXPECT_EQ(app.lostFrames, 3);
    EXPECT_EQ(app.restored, 1);
    // The music paused in every frame of the loss and plays on after it.
    EXPECT_EQ(app.musicAtLoss, std::vector<DWORD>(3, BASS_ACTIVE_PAUSED));
    // Braces make a vector with the one state in it; the parentheses above make three copies of
    // one.
    EXPECT_EQ(app.musicAfterRestore, std::vector<DWORD>{BASS_ACTIVE_PLAYING});
    // The reset applied the start-up states again, the same as at start-up.
    ASSERT_EQ(app.stateSets.size(), 2u);
    EXPECT_EQ(app.stateSets[0], app.stateSets[1]);
    // Render targets were released and made again; managed pictures and
    // the screen quad came through as they were.
    EXPECT_EQ(app.restoresAfter, app.restoresBefore + 1);
    EXPECT_TRUE(app.keptAfterReset);

    // The menu frame after the reset is the menu frame before it: the
    // slideshow picture in its box on the menu.
    ASSERT_GT(app.width, 0u);
    ASSERT_EQ(app.before.size(), app.after.size());
    EXPECT_TRUE(Testing_WritePNG(std::string(VD_BUILD_DIR) + "/frames/app-menu-after-reset.png", app.width, app.height,
                                 app.after.data()));
    int differing = 0;
    // Counts colour bytes, not pixels. A difference of up to 2 in a byte is let through as
    // rounding, and 3 already counts.
    for (size_t i = 0; i < app.before.size(); ++i) differing += std::abs(app.before[i] - app.after[i]) > 2;
    EXPECT_EQ(differing, 0);
    // Takes a place as fractions of the frame, each below 1, at four bytes a pixel. In a 640 by
    // 480 frame, (0.72, 0.35) is column 460 of row 168, so byte (168 * 640 + 460) * 4 = 431920.
    auto px = [&](float fx, float fy) {
        return &app.after[((size_t)(fy * app.height) * app.width + (size_t)(fx * app.width)) * 4];
    };
    const uint8_t* box = px(0.72f, 0.35f);
    EXPECT_GT(box[0] + box[1] + box[2], 60) << "the picture is drawn";
    // A point away from the picture. The two must differ clearly, so a screen filled with one
    // colour fails even if it is bright.
    const uint8_t* side = px(0.2f, 0.8f);
    EXPECT_GT(std::abs(box[0] - side[0]) + std::abs(box[1] - side[1]) + std::abs(box[2] - side[2]), 30);

    std::string log = apptest::ReadText("Log.txt");
    // Both messages are searched for as one text, so nothing may be logged between them. The 14
    // characters cut off below are the length of the closing line with its two line breaks.
    EXPECT_NE(log.find("Restoring device.\nRestore state to complete.\n"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 14), "\nLog finished\n");
    // The environment maps went before the device.
    EXPECT_EQ(g_ShowCaseEnvTexture, nullptr);
    EXPECT_EQ(g_SphereMapTexture, nullptr);
    EXPECT_EQ(g_EnvCubeTexture, nullptr);
}

// Each case: where the loss finds the game, and what it pauses and resumes.
TEST(AppDevice, LossPausesWhatRunsAndTheResetResumesOnlyThat) {
    AppFolder folder(AppFolder::WithContent);
    headless::GameDevice device("AppLossTest", "loss", 64, 64, true);
    ASSERT_NE(device.device, nullptr);
    ASSERT_TRUE(BassTest_UseLoopback(true)) << "no loopback audio device";
    g_Sound.Init(nullptr);
    g_GUI.Init(device.device);
    g_GUI.LoadGUI("Data\\GUI\\GUI.txt");

    enum class Where { RaceRunning, RacePausedByPlayer, MenuMusicPlaying, SplashMusicSilent };
    const struct {
        Where where;
        const char* what;
    } cases[] = {
        {Where::RaceRunning, "a running race pauses and resumes"},
        {Where::RacePausedByPlayer, "the player's pause stays, with its menu"},
        {Where::MenuMusicPlaying, "the menu music pauses and plays on"},
        {Where::SplashMusicSilent, "music not yet started stays silent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool race = c.where == Where::RaceRunning || c.where == Where::RacePausedByPlayer;
        // The device itself is never lost in this test: the two hooks are called directly, and the
        // application state set here tells them whether a race or the menus are up.
        g_AppState = race ? AppState::Race : AppState::Main;
        // Clears what the previous case left, a running or paused scene and an open game menu. The
        // stream is loaded afresh for every case, races included, so that they can show it is left
        // alone.
        g_Scene.Stop();
        g_GUI.Show("IDD_GameMenu", false);
        g_MenuMusicStream = g_Sound.LoadStream("Sound/Music/Drift.ogg", 0);
        if (race) {
            g_Scene.Start();
            // A player's pause is a paused scene with the game menu showing. The running race has
            // no menu up, which is what tells a pause made by the loss from the player's own.
            if (c.where == Where::RacePausedByPlayer) {
                g_Scene.Pause();
                g_GUI.Show("IDD_GameMenu", true);
            }
        } else if (c.where == Where::MenuMusicPlaying) {
            g_Sound.PlayStream(g_MenuMusicStream, 0);
        }
        const DWORD handle = g_Sound.streams[g_MenuMusicStream].handle;
        const DWORD musicBefore = BASS_ChannelIsActive(handle);

        // The hook runs once per lost frame, so it must bear repeating: the later calls find
        // everything already paused, and the single restore must still know what to resume.
        for (int frame = 0; frame < 3; ++frame) g_App.OnDeviceLost();
        const bool pausedInLoss = TScene::IsPaused();
        const DWORD musicInLoss = BASS_ChannelIsActive(handle);
        g_App.OnDeviceRestored();
        const bool pausedAfter = TScene::IsPaused();
        const DWORD musicAfter = BASS_ChannelIsActive(handle);

        switch (c.where) {
        case Where::RaceRunning:
            EXPECT_TRUE(pausedInLoss);
            EXPECT_FALSE(pausedAfter);
            break;
        case Where::RacePausedByPlayer:
            EXPECT_TRUE(pausedInLoss);
            EXPECT_TRUE(pausedAfter);
            EXPECT_TRUE(g_GUI.IsVisible("IDD_GameMenu"));
            break;
        case Where::MenuMusicPlaying:
            EXPECT_EQ(musicBefore, (DWORD)BASS_ACTIVE_PLAYING);
            EXPECT_EQ(musicInLoss, (DWORD)BASS_ACTIVE_PAUSED);
            EXPECT_EQ(musicAfter, (DWORD)BASS_ACTIVE_PLAYING);
            break;
        // The stream is loaded but never played, so it reads as stopped. The restore must not
        // start it, as it would if it played the music without regard to what the loss had paused.
        case Where::SplashMusicSilent:
            EXPECT_EQ(musicInLoss, (DWORD)BASS_ACTIVE_STOPPED);
            EXPECT_EQ(musicAfter, (DWORD)BASS_ACTIVE_STOPPED);
            break;
        }
        // Both race cases end here as well: the stream was never played, and neither hook may
        // change that.
        if (race) {
            EXPECT_EQ(musicAfter, musicBefore) << "the menu music is not touched in a race";
        }
        g_Sound.FreeStream(g_MenuMusicStream);
    }
    // The globals outlive the test. The stream is already freed, so its index goes back to -1, the
    // value that means none is loaded.
    g_Scene.Stop();
    g_AppState = AppState::Main;
    g_MenuMusicStream = -1;
    g_Sound.Shutdown();
    BassTest_UseLoopback(false);
}
