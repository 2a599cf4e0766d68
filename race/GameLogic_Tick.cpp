// The race tick: links, countdown, timers, collision rules, neighbour
// sensing, the car steps around the physics sub-steps, race positions with
// the catch-up term, and the 3D sound kept in step with the camera.
#include <cmath>

#include "engine/Sound.h"
#include "race/DataLists.h"
#include "race/TNode_GameLogic.h"
#include "scene/TScene.h"
#include "terrain/TNode_Terra.h"

namespace {

// Advances the race by one frame, with dt in milliseconds and the cars stepped in seconds. Update
// leaves early until the terrain is found and the scene runs, then handles timers, collision rules
// and sensing, steps the cars, runs the physics and copies the bodies' results back. Places, HUD
// and sound follow, since they read the moved cars. g_RaceOrder lasts between frames and is only
// corrected by UpdatePositions, never rebuilt there.
constexpr float kRadians = 3.14159265358979f / 180.0f;

// Searches the scene only while the link is empty, so a node that turns up later is picked up on a
// following tick.
void Refill(NodeRef* link, const char* name, bool byType) {
    if (link && !link->node) *link = byType ? TScene::FindNodeByType(name) : TScene::FindNodeByName(name);
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float DistanceToEye(float x, float y, float z) {
    const float dx = x - g_CameraEye.x, dy = y - g_CameraEye.y, dz = z - g_CameraEye.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Volume of a positional sample by its distance from the eye.
void KeepVolume(const PositionalSound& s, float base) {
    // Repeats the distance fade that OnCollision applies at the start, so a sample still playing
    // follows the moving eye.
    if (g_Sound.IsSamplePlaying(s.sample) == false) return;
    const float c = Clamp(DistanceToEye(s.x, s.y, s.z) - 90.0f, 0.0f, 200.0f);
    g_Sound.SetSampleAttributes(s.sample, -1, (int)(base * (1.0f - c / 200.0f)), -1);
}

}  // namespace

void TNode_GameLogic::Update(float dt) {
    if (links.size() < LinkCount) return;  // not initialised
    Refill(links[LinkTerra], "Terra", true);
    if (!Terrain()) return;
    PlaceStartLine();
    Refill(links[LinkHud], "HUD", false);
    Refill(links[LinkFont], "Font", false);
    Refill(links[LinkFade], "Fade", false);
    if (dirty > 0) --dirty;
    if (!TScene::IsRunning()) return;

    // Each count lasts just over a second: at 16 ms per frame the timer reaches 1008 after 63
    // frames and the next tick counts down. The excess is dropped, and at 0 the countdown stays
    // finished.
    if (countdown != 0 && countdownMs > 1000.0f) {
        --countdown;
        countdownMs = 0.0f;
        if (countdown == 3) {
            g_Sound.PlaySample(g_BeepSample, 0);
        } else if (countdown == 1) {
            g_Sound.SetStreamSync(g_MusicStream, BASS_SYNC_END, 0, &TNode_GameLogic::OnRaceMusicEnd);
            g_Sound.PlayStream(g_MusicStream, 0);
        } else if (countdown == 0) {
            for (int i = 0; i < 4; ++i) {
                if (!IsPresent(i)) continue;
                g_Cars[i].active = 1;
                g_Cars[i].started = 1;
                g_Cars[i].Reset();
            }
        }
    }
    countdownMs += dt;
    bonusFlash -= dt * 0.003f;
    if (bonusFlash < 0.0f) bonusFlash = 0.0f;
    if (countdown == 0)
        for (int i = 0; i < 4; ++i) {
            // Timers run in tenths of a second, so a value of 100 lasts 10 seconds.
            bonuses[i].timer -= dt * 0.01f;
            if (bonuses[i].timer < 0.0f) RespawnBonus(i);
        }
    messageTimer -= dt;
    if (messageTimer < 0.0f) messageTimer = 0.0f;
    if (IsPresent(viewedCar) && g_Cars[viewedCar].lap > laps) {
        finishTimer += dt;
        if (finishTimer > 5000.0f) finishTimer = 5000.0f;
    }
    const float s = dt * 0.001f;

    // Ghost flags must be settled before the collision rules read them, and both before the
    // physics steps.
    UpdateGhostStates();
    ApplyCollisionRules();
    SenseNeighbours();
    PickUpBonuses();

    // Taken before the cars move, so the finish message below starts only on the tick in which car
    // 0 passes its last lap.
    const bool playerRacing = g_Cars[0].lap <= laps;
    for (int i = 0; i < 4; ++i) {
        if (!IsPresent(i)) continue;
        CCar& car = g_Cars[i];
        const float f = UpdateTimeScale(i, dt);
        car.Update(s, f);
        // A car that has fallen below -20 is put back on the road.
        if (car.body && car.body->GetPos()[1] < -20.0f) {
            car.PlaceOnRoad();
            car.ghostTimer = 1.2f;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (!IsPresent(i) || g_Cars[i].lap <= laps) continue;
        g_Cars[i].active = 0;
        if (i == 0 && playerRacing) messageTimer = 1000.0f;
    }

    // The cars have had their step and the bodies now move; SyncFromBody has to come afterwards to
    // read the new state.
    AdvancePhysics(dt);

    for (int i = 0; i < 4; ++i) {
        if (!IsPresent(i)) continue;
        // While car 0 holds the slow-motion bonus, the others sync with a quarter of the time: 16
        // ms count as 4.
        const float f2 = (i != 0 && IsPresent(0) && g_Cars[0].bonusKind == BonusSlowMotion) ? 0.25f : 1.0f;
        g_Cars[i].SyncFromBody(s * f2);
    }

    UpdateDust(dt);
    UpdateCamera(dt);
    UpdatePositions();
    UpdateHud();

    g_AudioTimer -= dt;
    if (g_AudioTimer < 0.0f) UpdateSound();
}

// Splits the offset to each other car into f, along the heading, and q, to the right. At heading 0
// a car at dx = 5, dz = -3 has f = 5 and q = 3, which sets both carAhead and carRightSide.
void TNode_GameLogic::SenseNeighbours() {
    for (int i = 0; i < 4; ++i) {
        if (!IsPresent(i)) continue;
        CCar& c = g_Cars[i];
        c.carAhead = c.carLeftSide = c.carRightSide = 0;
        const float h = c.heading * kRadians;
        const float ch = std::cos(h), sh = std::sin(h);
        for (int j = 0; j < 4; ++j) {
            if (j == i || !IsPresent(j)) continue;
            const float dx = g_Cars[j].position[0] - c.position[0], dz = g_Cars[j].position[2] - c.position[2];
            const float f = dx * ch + dz * sh;
            const float q = dx * sh - dz * ch;
            if (2.0f < f && f < 15.0f && -4.0f < q && q < 4.0f) c.carAhead = 1;
            if (-8.0f < f && f < 9.0f && -10.0f < q && q < -2.0f) {
                c.carLeftSide = 1;
                if (j == 0) c.carRightSide = 1;
            }
            if (-8.0f < f && f < 9.0f && 2.0f < q && q < 10.0f) c.carRightSide = 1;
        }
    }
}

void TNode_GameLogic::UpdatePositions() {
    auto racing = [this](int slot) { return IsPresent(slot) && g_Cars[slot].lap <= laps; };
    auto ahead = [](const CCar& b, const CCar& a) {
        if (b.lap != a.lap) return b.lap > a.lap;
        if (b.reachedWaypoint != a.reachedWaypoint) return b.reachedWaypoint > a.reachedWaypoint;
        return b.segmentProgress > a.segmentProgress;
    };
    // Swaps only when one car is strictly ahead, so ties keep their order. Finished cars take no
    // part and keep their slot in the order.
    for (int p = 0; p < 4; ++p)
        for (int q = p + 1; q < 4; ++q) {
            const int a = g_RaceOrder[p], b = g_RaceOrder[q];
            if (!racing(a) || !racing(b)) continue;
            if (ahead(g_Cars[b], g_Cars[a])) {
                g_RaceOrder[p] = b;
                g_RaceOrder[q] = a;
            }
        }
    int place = 1;
    for (int p = 0; p < 4; ++p)
        if (IsPresent(g_RaceOrder[p])) g_Cars[g_RaceOrder[p]].racePosition = place++;
    const int n = path.count;
    for (int i = 1; i < 4; ++i) {
        if (!IsPresent(i)) continue;
        float gap = 0.0f;
        if (IsPresent(0))
            gap =
                (float)((g_Cars[0].lap - g_Cars[i].lap) * n + (g_Cars[0].reachedWaypoint - g_Cars[i].reachedWaypoint));
        // The gap counts waypoints and is positive when car 0 leads. With 40 waypoints, one lap
        // more and 10 waypoints fewer make 30, giving 2.5; the limit of 3 is reached at 36.
        g_Cars[i].rubberBand = Clamp(gap / 12.0f, -3.0f, 3.0f);
    }
}

void TNode_GameLogic::UpdateSound() {
    const float yaw = g_CameraYaw * kRadians, pitch = g_CameraPitch * kRadians;
    // The top vector is the front vector pitched up by another 90 degrees, which keeps the two
    // perpendicular: level at yaw 0 they are (1, 0, 0) and (0, 1, 0).
    const float up = pitch + 90.0f * kRadians;
    BASS_3DVECTOR pos = {g_CameraEye.x, g_CameraEye.y, g_CameraEye.z};
    BASS_3DVECTOR front = {std::cos(yaw) * std::cos(pitch), std::sin(pitch), std::sin(yaw) * std::cos(pitch)};
    BASS_3DVECTOR top = {std::cos(yaw) * std::cos(up), std::sin(up), std::sin(yaw) * std::cos(up)};
    BASS_Set3DPosition(&pos, nullptr, &front, &top);
    // The timer counts milliseconds, so any frame longer than 2 ms refreshes the sound again.
    g_AudioTimer = 2.0f;
    for (int i = 0; i < 4; ++i) {
        if (!IsPresent(i)) continue;
        const CCar& car = g_Cars[i];
        const ResourceId engine = g_EngineChannels[i];
        g_Sound.SetSamplePosition(engine, car.position[0], car.position[1], car.position[2], 0.0f, 0.0f, 0.0f);
        // The view is a rigid transform: the length of the car's place in
        // view space is its distance from the eye.
        const float d = DistanceToEye(car.position[0], car.position[1], car.position[2]);
        // Full volume up to 45 units, silence from 295. At 170 units c is 0.5, which gives 45 for
        // car 0 and 37 for the others.
        const float c = Clamp(d - 45.0f, 0.0f, 250.0f) / 250.0f;
        const int volume = (int)((1.0f - c) * (i == 0 ? 90.0f : 75.0f));
        const float top = car.maxSpeed + (i == 0 ? 0.0f : 1.2f);
        // The speed share moves the engine's pitch between its low and high frequency; a top speed
        // of 0 would divide by zero and counts as standing still.
        const float r = top > 0.0f ? std::fabs(car.speed) / top : 0.0f;
        float lo = 0.0f, hi = 0.0f;
        if (carType[i] >= 0 && carType[i] < (int)g_CarList.size()) {
            lo = g_CarList[carType[i]].EngineFreqLow;
            hi = g_CarList[carType[i]].EngineFreqHigh;
        }
        g_Sound.SetSampleAttributes(engine, (int)(lo + (hi - lo) * r), volume, -1);
    }
    for (const PositionalSound& s : g_CrashSounds) KeepVolume(s, s.volume);
    KeepVolume(g_BonusSound3D, 100.0f);
}
