// Start-up content and shutdown of the application.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "engine/BufferManager.h"
#include "engine/Log.h"
#include "engine/Sound.h"
#include "engine/TextureManager.h"
#include "engine/Video.h"
#include "frontend/App.h"
#include "frontend/PlayerProfile.h"
#include "frontend/TopTen.h"
#include "frontend/RandomIndex.h"
#include "frontend/gui/GUI_Manager.h"
#include "platform/d3d8/d3dx8.h"
#include "race/DataLists.h"
#include "race/TNode_GameLogic.h"
#include "scene/TScene.h"

// The eye is found by stepping 25 units back from (0, 1.5, 0) against the view direction. With cos
// about 0.914 and sin about -0.407 for -24 degrees, that is about (-22.8, 11.7, 0). C_App::Update
// rebuilds the view matrix from these three globals in each frame without a running scene.
void SetMenuCamera() {
    g_CameraYaw = 0.0f;
    g_CameraPitch = -24.0f;
    const float pitch = g_CameraPitch * 0.017453292f;
    g_CameraEye = D3DXVECTOR3(-25.0f * std::cos(pitch), 1.5f - 25.0f * std::sin(pitch), 0.0f);
}

namespace {

// The steps after this one address controls by name, so the layout is read before them.
void LoadGui() {
    g_GUI.Init(g_Device);
    g_GUI.LoadGUI("Data\\GUI\\GUI.txt");
}

// The splash comes up over the empty scene; its pictures fade in from
// transparent and the "any key" line shows later.
void ShowSplash() {
    g_GUI.FitToParent("IDD_Splash", true);
    g_GUI.Show("IDD_Splash", true);
    g_GUI.SetAlpha("IDSP_SS", 0.0f);
    g_GUI.SetAlpha("IDSP_SS2", 0.0f);
    g_GUI.SetAlpha("IDSP_Splash", 0.0f);
    g_GUI.Show("IDSP_Anykey", false);
}

void HideNameConfirmBoxes() {
    for (int slot = 1; slot <= 5; ++slot) {
        char name[16];
        // The longest name, such as "IDPS_OkPL5", takes 11 bytes with its null, so 16 are enough.
        std::snprintf(name, sizeof name, "IDPS_OkPL%i", slot);
        g_GUI.Show(name, false);
    }
}

// The top ten read here is changed in memory during play and goes back to the same file in
// OnShutdown.
void ReadLists() {
    ReadTrackList("Data/TrackList.txt");
    ReadTourList("Data/TourList.txt");
    ReadAINames("Data/AI Names.txt");
    ReadCarList("Data/CarList.txt");
    ReadTopTen("Data/TopTen.txt");
}

// Four vertices make the two-triangle strip that DrawQuad draws. DrawQuad rewrites the box and
// colour before each picture, so this one buffer serves them all.
void CreateScreenQuad() {
    g_ScreenQuadVB = -1;
    g_BufferManager.CreateVB(g_ScreenQuadVB, FVF_SCREENVERTEX, 4);
    // The vertices are filled, and the buffer unlocked, only when the lock gave a pointer.
    if (auto* v = static_cast<ScreenVertex*>(g_BufferManager.LockVB(g_ScreenQuadVB))) {
        InitScreenQuad(v);
        g_BufferManager.UnlockVB(g_ScreenQuadVB);
    }
}

void LoadEnvironmentMaps() {
    // The 2D maps and the cube map are asked for in the back buffer's format. The managed pool
    // keeps a system-memory copy, so they outlive a device reset without being read again.
    const D3DFORMAT format = g_Video.backBufferFormat;
    D3DXCreateTextureFromFileExA(g_Device, "Texture/ShowCase_Env.BMP", D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                 format, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                 &g_ShowCaseEnvTexture);
    D3DXCreateTextureFromFileExA(g_Device, "Texture/spheremap2.bmp", D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                 format, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                 &g_SphereMapTexture);
    D3DXCreateCubeTextureFromFileExA(g_Device, "Texture\\Env_cubemap.dds", D3DX_DEFAULT, D3DX_DEFAULT, 0, format,
                                     D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                     &g_EnvCubeTexture);
}

// A template because 2D and cube textures have different interface types. The pointer comes by
// reference so that the global itself becomes null, which makes a second call harmless.
template <class Texture>
void ReleaseTexture(Texture*& t) {
    if (t) {
        t->Release();
        t = nullptr;
    }
}

// Nothing owns them but the application: released before the device goes.
void ReleaseEnvironmentMaps() {
    ReleaseTexture(g_ShowCaseEnvTexture);
    ReleaseTexture(g_SphereMapTexture);
    ReleaseTexture(g_EnvCubeTexture);
}

// Init comes before the volumes, and LoadContent calls this before it opens any stream or sample.
void StartSound() {
    g_Sound.Init(g_hWnd);
    g_Sound.SetSampleVolume(g_SoundVolume);
    g_Sound.SetStreamVolume(g_MusicVolume);
}

// The menu music is opened here and started when the splash goes. Without
// a list entry there is nothing to open: the stream stays none.
void OpenMenuMusic() {
    ReadMenuMusicList("Data//MenuSoundTrack.txt");
    g_MenuMusicStream = -1;
    // The range test also covers an empty list: with size 0 no index passes, and the -1 set above
    // stays as the mark for "no stream" that StreamPlaying turns away.
    if (g_MenuMusicIndex >= 0 && g_MenuMusicIndex < (int)g_MenuMusicList.size())
        g_MenuMusicStream = g_Sound.LoadStream(g_MenuMusicList[g_MenuMusicIndex].name, 0);
}

void LoadSlideshow() {
    // The first picture is drawn at random; the seed set earlier in LoadContent is what makes it
    // differ between starts.
    g_SlideshowIndex = RandomIndex(kSlideshowCount);
    for (int i = 0; i < kSlideshowCount; ++i) {
        char name[32];
        // The index follows a fixed 0, so picture 3 is "Shot03.jpg".
        std::snprintf(name, sizeof name, "Shot0%i.jpg", i);
        g_SlideshowPictures[i] = g_TextureManager.Load(name, "Texture\\Shots\\");
    }
    // The two splash pictures share the slideshow's array under their own indexes.
    g_SlideshowPictures[kSplashPictureA] = g_TextureManager.Load("Shot10.jpg", "Texture\\");
    g_SlideshowPictures[kSplashPictureB] = g_TextureManager.Load("Shot12.jpg", "Texture\\");
    g_GUI.SetTexture("IDSP_SS", g_SlideshowPictures[kSplashPictureA]);
    g_GUI.SetTexture("IDSP_SS2", g_SlideshowPictures[kSplashPictureB]);

    // Two screens show the same slideshow, each with two stacked controls. The first holds the
    // current picture; the second starts transparent because UpdateSlideshow fades the next
    // picture in on it.
    const TextureRef& shown = g_SlideshowPictures[g_SlideshowIndex];
    g_GUI.SetTexture("IDM_ScreenShot", shown);
    g_GUI.SetAlpha("IDM_ScreenShot2", 0.0f);
    g_GUI.SetTexture("IDGS_ScreenShot", shown);
    g_GUI.SetAlpha("IDGS_ScreenShot2", 0.0f);
}

}  // namespace

// The order matters: the GUI is loaded before the splash and the slideshow name its controls, the
// random seed is set before LoadSlideshow draws a picture, and the sound is started before the
// music and the click sample are opened.
void C_App::LoadContent() {
    SetMenuCamera();
    GetCurrentDirectoryA(sizeof(g_StartDirectory), g_StartDirectory);
    LoadGui();
    ShowSplash();
    HideNameConfirmBoxes();
    g_Scene.Init(g_Device);
    ReadLists();
    // Everything drawn before this point comes out the same at every start.
    std::srand((unsigned)std::time(nullptr));
    CreateScreenQuad();
    g_Log.Write("Geometry was Loaded.");
    g_Log.Write("");

    g_CreditsPicture = g_TextureManager.Load("colomn_3.jpg", "Texture\\");
    g_CursorTexture = g_TextureManager.Load("Cur.BMP", "Texture\\");
    g_CursorMaskTexture = g_TextureManager.Load("Cur_alpha.BMP", "Texture\\");
    LoadEnvironmentMaps();
    g_ScrapsTexture = g_TextureManager.Load("Scraps.tga", "Texture\\");
    g_BlobShadowTexture = g_TextureManager.Load("SimpleSh.jpg", "Texture\\");
    g_GUI.SetTexture("IDC_Static0", g_CreditsPicture);
    g_CompletedTexture = g_TextureManager.Load("Completed.tga", "Texture\\");
    g_LockedTexture = g_TextureManager.Load("Locked.tga", "Texture\\");

    StartSound();
    OpenMenuMusic();
    g_MenuClickSound = g_Sound.LoadSample("Sound//Events//MENU1.WAV", 0);
    LoadSlideshow();
    // Taken last, so the time spent loading lies before this mark.
    g_LastFrameTime = timeGetTime();
}

// The profile and the top ten are written out here. Only the three environment maps are released
// by hand, as the other pictures were loaded through g_TextureManager.
void C_App::OnShutdown() {
    g_Sound.Shutdown();
    SaveCurrentProfile();
    WriteTopTen("Data/TopTen.txt");
    ReleaseEnvironmentMaps();
}
