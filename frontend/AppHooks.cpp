// Until their owners land these steps do nothing; the start-up order that
// calls them is final.
#include "frontend/AppHooks.h"

void LoadGuiDescription(IDirect3DDevice8*) {}
void ShowSplash() {}
void HideNameConfirmBoxes() {}
void SetGuiTexture(const char*, const TextureRef&) {}
void SetGuiAlpha(const char*, float) {}
bool IsGuiVisible(const char*) { return false; }
void RenderMenus(IDirect3DDevice8*) {}

void ReadContentLists() {}
void ReadMenuMusic() {}

void SaveCurrentProfile() {}
void SaveTopTen() {}
