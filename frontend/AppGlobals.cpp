/*
 * Gives the shared front-end variables their storage and static starting values, so code may read
 * them before start-up sets them. Volume 0 and sample id 0 are both usable, so -1 marks nothing
 * pending or loaded.
 */
#include "frontend/AppGlobals.h"

int g_SoundVolume = 100;
int g_MusicVolume = 100;
int g_GraphicDetail = 6;
int g_SavedBrightness = 0;

AppState g_AppState = AppState::Main;
uint8_t g_SplashShown = 1;
uint8_t g_MenuSceneActive = 1;
float g_PendingMusicVolume = -1.0f;
uint8_t g_TournamentRace = 0;
float g_ShowcaseAngle = 90.0f;

int g_ProfileSlot = 0;
uint8_t g_NameEntryMode = 0;
int g_TourIndex = 0;
int g_TopScoresTrack = 0;
int g_TourTrackIndex = 0;
float g_SplashClock = 0;

TextureRef g_SlideshowPictures[13];
int g_SlideshowIndex = 0;

TextureRef g_CreditsPicture;
TextureRef g_CursorTexture;
TextureRef g_CursorMaskTexture;
TextureRef g_ScrapsTexture;
TextureRef g_CompletedTexture;
TextureRef g_LockedTexture;

IDirect3DTexture8* g_ShowCaseEnvTexture = nullptr;

ResourceId g_MenuClickSound = -1;
