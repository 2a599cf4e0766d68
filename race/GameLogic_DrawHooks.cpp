// Drawing of the race (cars, shadows, dust, trails), the HUD values and the
// dust. Placeholders until those arrive: the race runs and draws nothing of
// its own.
#include "race/TNode_GameLogic.h"

void TNode_GameLogic::Render(IDirect3DDevice8*) {}

void TNode_GameLogic::UpdateHud() {}

void TNode_GameLogic::UpdateDust(float) {}

void CCar::RenderBody(IDirect3DDevice8*, uint8_t, float, float, float) {}

void CCar::RenderWheels(IDirect3DDevice8*, uint8_t, float, float, float) {}

void CCar::RenderBlobShadow(IDirect3DDevice8*) {}

void CCar::RenderProjectedShadow(IDirect3DDevice8*, TextureRef, TextureRef) {}

void CCar::RenderShadowTexture(IDirect3DDevice8*, TextureRef, TextureRef) {}

void CCar::BuildShadowReceiver(float, float, float, float) {}

void CCar::BuildBlobShadow(float, float, float, float) {}

void CCar::RenderLayerPass(IDirect3DDevice8*) {}
