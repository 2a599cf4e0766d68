// Bonus items: renewal on a random segment, pick-up, the ghost state and the
// time scales of the player's Slow Motion and Slow Down.
#include <cmath>
#include <cstdlib>

#include "engine/Sound.h"
#include "race/TNode_GameLogic.h"
#include "terrain/TNode_Terra.h"

namespace {

// Runs the bonus items and their effects on the cars. RespawnBonus rolls an item's kind and place,
// PickUpBonuses moves the kind into the car that touches it, and the held kind then drives
// UpdateGhostStates and UpdateTimeScale. The timers are only set or compared here, so they have to
// be advanced between calls.
constexpr float kRadians = 3.14159265358979f / 180.0f;

// With a RAND_MAX of 32767 the result runs from 0 to 1, both ends included; RespawnBonus therefore
// caps the kind and the index it derives from it.
float Draw01() { return (float)std::rand() / 32767.0f; }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void TNode_GameLogic::RespawnBonus(int item) {
    if (item < 0 || item >= 4) return;
    BonusItem& b = bonuses[item];
    const float r1 = Draw01(), r2 = Draw01();
    const int n = (int)path.points.size();
    // About 55% of the rolls leave the item empty for 20 to 120 timer units, as does a path
    // without points. r2 is the wait here and the kind below, where 0.5 gives kind 3.
    if (r1 > 0.45f || n == 0) {
        b.kind = BonusNone;
        b.timer = 20.0f + 100.0f * r2;
        return;
    }
    int kind = 1 + (int)(4.0f * r2);
    b.kind = kind > 4 ? 4 : kind;
    // 95 lies above the 92 that PickUpBonuses accepts, so a fresh item cannot be taken until its
    // timer has dropped by more than 3.
    b.timer = 95.0f;
    int i = (int)((float)n * Draw01());
    if (i > n - 1) i = n - 1;
    const Waypoint& to = path.points[(size_t)i];
    const Waypoint& from = path.points[(size_t)WrapIndex(i - 1, n)];
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float a = SegmentHeading(dx, dz) * kRadians;
    const float q = 10.0f * Draw01() - 5.0f;
    const float along = std::sqrt(dx * dx + dz * dz) * Draw01();
    b.x = from.x + along * std::cos(a) + q * std::sin(a);
    b.z = from.z + along * std::sin(a) - q * std::cos(a);
    float ground = to.y;
    if (to.UseTr == 1)
        if (TNode_Terra* terra = Terrain()) terra->GetHeightAt(b.x, &ground, b.z);
    b.y = ground + 2.0f;
}

// Ghost states: the Ghost Car bonus, and the end of a ghost state once the
// car is clear of the others.
void TNode_GameLogic::UpdateGhostStates() {
    for (int i = 0; i < 4; ++i) {
        if (!IsPresent(i)) continue;
        CCar& c = g_Cars[i];
        if (c.bonusKind == BonusGhostCar) {
            c.ghost = 1;
            // Holding the timer at 1 keeps it under the 1.12 tested below, so the ghost state
            // cannot end while the bonus lasts.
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
            // A squared distance on the ground plane: 36 means 6 units, and height plays no part.
            if (dx * dx + dz * dz < 36.0f) near = true;
        }
        if (!near) c.ghost = 0;
    }
}

namespace {

// The chime of a pick-up: plain for the player, placed at the car for the
// others (unless it is still sounding).
void PlayPickUpSound(int slot, const CCar& car) {
    if (slot == 0) {
        g_Sound.PlaySample(g_BonusSound2D, 0);
        return;
    }
    if (g_Sound.IsSamplePlaying(g_BonusSound3D.sample)) return;
    PositionalSound& s = g_BonusSound3D;
    g_Sound.PlaySample(s.sample, 0);
    s.x = car.position[0];
    s.y = car.position[1];
    s.z = car.position[2];
    g_Sound.SetSample3DAttributes(s.sample, 50.0f, 0.0f, 360, 360, 20);
    g_Sound.SetSamplePosition(s.sample, s.x, s.y, s.z, 0.0f, 0.0f, 0.0f);
    const float dx = s.x - g_CameraEye.x, dy = s.y - g_CameraEye.y, dz = s.z - g_CameraEye.z;
    // Full volume up to 90 units from the eye and silence from 290; at 190, c is 100 and the
    // volume 50.
    const float c = Clamp(std::sqrt(dx * dx + dy * dy + dz * dz) - 90.0f, 0.0f, 200.0f);
    g_Sound.SetSampleAttributes(s.sample, -1, (int)(100.0f * (1.0f - c / 200.0f)), -1);
}

}  // namespace

void TNode_GameLogic::PickUpBonuses() {
    for (int i = 0; i < 4; ++i) {
        if (!IsPresent(i)) continue;
        CCar& car = g_Cars[i];
        if (car.lap > laps || car.bonusKind != BonusNone) continue;
        for (BonusItem& b : bonuses) {
            if (b.kind == BonusNone || !(b.timer > 3.0f && b.timer < 92.0f)) continue;
            const float dx = b.x - car.position[0], dy = b.y - car.position[1], dz = b.z - car.position[2];
            if (dx * dx + dy * dy + dz * dz >= 4.5f * 4.5f) continue;
            // UpdateTimeScale looks only at the bonus of slot 0, so an AI car gets Acceleration in
            // place of Slow Motion.
            car.bonusKind = (car.isAI && b.kind == BonusSlowMotion) ? BonusAcceleration : b.kind;
            if (i == 0) messageTimer = 1000.0f;
            car.bonusTime = 7.5f;
            if (i == viewedCar) bonusFlash = 1.5f;
            b.kind = BonusNone;
            PlayPickUpSound(i, car);
            break;
        }
    }
}

float TNode_GameLogic::UpdateTimeScale(int slot, float dt) {
    CCar& c = g_Cars[slot];
    // Slot 0's bonus decides for whichever slot is updated: Slow Motion lowers the scale of each
    // slot passed in, Slow Down that of slot 0 alone, and otherwise the scale climbs back to 1.
    const int held = IsPresent(0) ? g_Cars[0].bonusKind : BonusNone;
    if (held == BonusSlowMotion) {
        c.timeScale = std::fmax(c.timeScale - 0.00075f * dt, 0.45f);
        g_SlowEffect = 4;
        return slot == 0 ? 1.0f : 0.25f;
    }
    if (held == BonusSlowDown) g_SlowEffect = 2;
    if (held == BonusSlowDown && slot == 0) {
        c.timeScale = std::fmax(c.timeScale - 0.0005f * dt, 0.45f);
        return 1.0f;
    }
    c.timeScale = std::fmin(c.timeScale + 0.0005f * dt, 1.0f);
    return 1.0f;
}
