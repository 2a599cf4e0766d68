// Race input, player driving, camera, bonuses, music and the race's sound
// set. Placeholders until those arrive: the race runs without them (a car
// driven by a person stands still, the camera stays where it is, no bonus
// appears and nothing sounds).
#include "race/TNode_GameLogic.h"

void TNode_GameLogic::OnKeyboard(const BYTE*, DIDEVICEOBJECTDATA*, int) {}

void TNode_GameLogic::OnMouse(IDirect3DDevice8*, DIMOUSESTATE, int, float, float) {}

void CCar::DrivePlayer() {}

void TNode_GameLogic::UpdateCamera(float) {}

void TNode_GameLogic::RespawnBonus(int item) {
    if (item < 0 || item >= 4) return;
    bonuses[item].kind = 0;
    bonuses[item].timer = 100.0f;
}

// Ghost states: the Ghost Car bonus, and the end of a ghost state once the
// car is clear of the others.
void TNode_GameLogic::UpdateGhostStates() {
    for (int i = 0; i < 4; ++i) {
        if (!IsPresent(i)) continue;
        CCar& c = g_Cars[i];
        if (c.bonusKind == BonusGhostCar) {
            c.ghost = 1;
            c.ghostTimer = 1.0f;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (!IsPresent(i)) continue;
        CCar& c = g_Cars[i];
        if (!c.ghost || c.ghostTimer < 1.12f) continue;
        bool near = false;
        for (int j = 0; j < 4; ++j) {
            if (j == i || !IsPresent(j)) continue;
            const float dx = g_Cars[j].position[0] - c.position[0], dz = g_Cars[j].position[2] - c.position[2];
            if (dx * dx + dz * dz < 36.0f) near = true;
        }
        if (!near) c.ghost = 0;
    }
}

void TNode_GameLogic::PickUpBonuses() {}

float TNode_GameLogic::UpdateTimeScale(int slot, float dt) {
    CCar& c = g_Cars[slot];
    c.timeScale += 0.0005f * dt;
    if (c.timeScale > 1.0f) c.timeScale = 1.0f;
    return 1.0f;
}


void TNode_GameLogic::LoadRaceSounds() {}

void TNode_GameLogic::StartRaceSounds() {}

void TNode_GameLogic::ReadRaceMusicList(const char*) {}

void CALLBACK TNode_GameLogic::OnRaceMusicEnd(HSYNC, DWORD, DWORD, void*) {}
