// Steps of start-up, frame and shutdown that other parts of the front end
// carry out: the GUI toolkit, the data lists, the top ten and the player
// profile. Each is one small function so that its owner drops it in.
#pragma once

#include "engine/TextureManager.h"
#include "platform/d3d8/d3d8.h"

// GUI_Manager::Init with the device, then "Data\GUI\GUI.txt".
void LoadGuiDescription(IDirect3DDevice8* device);
// "IDD_Splash" fitted and shown, its three pictures transparent and the
// "any key" line hidden.
void ShowSplash();
// The five name-confirm boxes of the player selection hidden.
void HideNameConfirmBoxes();
void SetGuiTexture(const char* name, const TextureRef& texture);
void SetGuiAlpha(const char* name, float alpha);
bool IsGuiVisible(const char* name);
// The GUI while the menus are up.
void RenderMenus(IDirect3DDevice8* device);

// The track, tour, AI-name and car lists, then the top ten, in that order.
void ReadContentLists();
// The menu music list.
void ReadMenuMusic();

// At shutdown: the current profile, then "Data/TopTen.txt".
void SaveCurrentProfile();
void SaveTopTen();
