// The front end's shared state. C_App holds no data: the screens, the frame
// and the start-up share these globals. Initial values are those before
// WinMain; start-up and the screens set the rest.
#pragma once

#include <cstdint>

#include "engine/BufferManager.h"
#include "engine/TextureManager.h"
#include "frontend/AppState.h"
#include "platform/d3d8/d3d8.h"
#include "race/RaceTextures.h"  // g_SphereMapTexture, g_EnvCubeTexture, g_BlobShadowTexture

// "game.ini", one value a line. Volumes are kept in 0..100; the detail is
// what the defaults chose (0..7) or what the file held.
extern int g_SoundVolume;      // 100
extern int g_MusicVolume;      // 100
extern int g_GraphicDetail;    // 6
extern int g_SavedBrightness;  // 0; 100 once the defaults are set

extern AppState g_AppState;         // Main
extern uint8_t g_SplashShown;       // 1
extern uint8_t g_MenuSceneActive;   // 1: the frame draws the GUI, pictures and cursor
extern float g_PendingMusicVolume;  // -1: no fade-out of the menu music runs
extern uint8_t g_TournamentRace;    // 0
extern float g_ShowcaseAngle;       // 90 degrees

extern int g_ProfileSlot;            // 0; 1..5 once a slot is chosen on "IDD_PlayerSelect"
extern uint8_t g_NameEntryMode;      // 0; 1 while a new profile's name is typed
extern int g_TourIndex;              // 0: tournament shown or played, index into g_TourList
extern int g_TopScoresTrack;         // 0: track whose top ten is shown and gets the next result
extern int g_TourTrackIndex;         // 0: stage of the tournament shown or raced next
extern float g_SplashClock;          // 0: tenths of a second since the splash began

// g_ScreenQuadVB, the one screen quad every front-end picture is drawn
// with, lives beside the GUI skin that draws with it (GUI_Skin.h).

// Entries 0..9 the slideshow, 10 and 12 the splash pictures, 11 unused.
constexpr int kSlideshowCount = 10;
constexpr int kSplashPictureA = 10;
constexpr int kSplashPictureB = 12;
extern TextureRef g_SlideshowPictures[13];
extern int g_SlideshowIndex;  // 0..9
extern float g_SlideshowTimer;     // 0: ms in the current phase
extern uint8_t g_SlideshowFading;  // 0 showing, 1 cross-fading to g_SlideshowIndex

extern TextureRef g_CreditsPicture;
extern TextureRef g_CursorTexture;
extern TextureRef g_CursorMaskTexture;
extern TextureRef g_ScrapsTexture;
extern TextureRef g_CompletedTexture;
extern TextureRef g_LockedTexture;

// Loaded straight through D3DX (managed pool) like the race cars' two
// environment maps; null when the file is missing.
extern IDirect3DTexture8* g_ShowCaseEnvTexture;

// The menu click sample; -1 (none) until loaded. The menu music stream is
// g_MenuMusicStream of the data lists.
extern ResourceId g_MenuClickSound;
