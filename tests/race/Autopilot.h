// A player at the keyboard, for race tests: each frame it looks at the car
// against the waypoint line and holds or releases the arrow keys by DIK code
// through the input layer (DInputTest_FeedKey), as a person would. Feed the
// input to the scene afterwards as the front end does (poll, then OnKeyboard).
//
// It follows the line a little ahead of the car's foot point on its current
// segment, turns off the line towards a bonus item that lies close ahead,
// brakes for sharp turns, and presses R when the car has stopped moving.
#pragma once

#include <cmath>

#include "platform/dinput8/dinput8.h"
#include "platform/dinput8/testing_dinput8.h"
#include "race/Car.h"
#include "race/TNode_GameLogic.h"

namespace race_test {

class Autopilot {
public:
    float lookAhead = 25.0f;     // aim this far along the line beyond the foot point
    float deadBand = 3.0f;       // degrees of heading error left alone
    float fullLockAngle = 30.0f; // heading error that asks for full lock
    float brakeAngle = 30.0f;    // heading error above which it brakes at speed
    float cruiseSpeed = 8.0f;    // speed value it holds the throttle up to
    float wideLine = 10.0f;      // distance from the line above which it lifts (twice that: brakes)
    float brakeSpeed = 5.0f;
    bool chaseBonuses = true;
    int stuckFrames = 90;        // frames over which it must have moved...
    float stuckDistance = 3.0f;  // ...this far, or it presses R
    int resets = 0;              // R presses so far

    ~Autopilot() { ReleaseAll(); }

    // Sets the keys for this frame.
    void Drive(const CCar& car, const TNode_GameLogic& race) {
        const std::vector<Waypoint>& w = race.path.points;
        if (race.countdown > 0 || !car.active || w.size() < 2) {
            ReleaseAll();
            return;
        }
        // Caught on something: R puts the car back on the road.
        Hold(DIK_R, false);
        if (++frames_ % stuckFrames == 0) {
            const float mx = car.position[0] - lastX_, mz = car.position[2] - lastZ_;
            if (mx * mx + mz * mz < stuckDistance * stuckDistance && !car.resetRequested) Hold(DIK_R, true);
            lastX_ = car.position[0];
            lastZ_ = car.position[2];
        }
        float ax = 0.0f, az = 0.0f, offLine = 0.0f;
        AimOnLine(car, w, &ax, &az, &offLine);
        if (chaseBonuses) AimAtBonus(car, race, &ax, &az);
        float diff = Heading(ax - car.position[0], az - car.position[2]) - car.heading;
        while (diff > 180.0f) diff -= 360.0f;
        while (diff < -180.0f) diff += 360.0f;
        // A larger heading is a turn to the left (a negative steering angle).
        // The lock asked for grows with the error, full at fullLockAngle; a
        // released key lets the wheels come back towards the centre.
        float want = 0.0f;
        if (std::fabs(diff) > deadBand) want = -car.maxSteer * std::fmax(-1.0f, std::fmin(1.0f, diff / fullLockAngle));
        Hold(DIK_LEFT, want < 0.0f && car.steerAngle > want);
        Hold(DIK_RIGHT, want > 0.0f && car.steerAngle < want);
        // Off the line or turning hard: lift, and brake when fast.
        const bool wide = (offLine > wideLine || std::fabs(diff) > brakeAngle) && car.speed > 3.0f;
        const bool brake = (offLine > 2.0f * wideLine || std::fabs(diff) > brakeAngle) && car.speed > brakeSpeed;
        Hold(DIK_UP, !wide && car.speed < cruiseSpeed);
        Hold(DIK_DOWN, brake);
    }

    void ReleaseAll() {
        for (int dik : {DIK_LEFT, DIK_RIGHT, DIK_UP, DIK_DOWN, DIK_R}) Hold(dik, false);
    }

private:
    bool held_[256] = {};
    int frames_ = 0;
    float lastX_ = 0.0f, lastZ_ = 0.0f;

    void Hold(int dik, bool down) {
        if (held_[dik] == down) return;
        held_[dik] = down;
        if (dik == DIK_R && down) ++resets;
        DInputTest_FeedKey(dik, down);
    }

    static float Heading(float dx, float dz) {
        if (dx == 0.0f && dz == 0.0f) return 0.0f;
        float a = std::atan2(dz, dx) * 57.2957795f;
        return a < 0.0f ? a + 360.0f : a;
    }

    // The point lookAhead along the loop from the car's foot on the segment
    // ending at its target waypoint.
    void AimOnLine(const CCar& car, const std::vector<Waypoint>& w, float* ax, float* az, float* offLine) const {
        const int n = (int)w.size();
        int t = WrapIndex(car.targetWaypoint, n);
        const Waypoint* p = &w[(size_t)WrapIndex(t - 1, n)];
        float dx = w[(size_t)t].x - p->x, dz = w[(size_t)t].z - p->z;
        float len = std::sqrt(dx * dx + dz * dz);
        float u = len > 0.0f ? ((car.position[0] - p->x) * dx + (car.position[2] - p->z) * dz) / len : 0.0f;
        u = u < 0.0f ? 0.0f : (u > len ? len : u);
        float left = lookAhead;
        float fx = p->x + (len > 0.0f ? dx / len * u : 0.0f), fz = p->z + (len > 0.0f ? dz / len * u : 0.0f);
        *offLine = std::sqrt((car.position[0] - fx) * (car.position[0] - fx) + (car.position[2] - fz) * (car.position[2] - fz));
        for (int guard = 0; guard < n; ++guard) {
            const float rest = len - u;
            if (left <= rest || len == 0.0f) {
                if (len > 0.0f) {
                    fx += dx / len * left;
                    fz += dz / len * left;
                }
                break;
            }
            left -= rest;
            p = &w[(size_t)t];
            t = WrapIndex(t + 1, n);
            fx = p->x;
            fz = p->z;
            dx = w[(size_t)t].x - p->x;
            dz = w[(size_t)t].z - p->z;
            len = std::sqrt(dx * dx + dz * dz);
            u = 0.0f;
        }
        *ax = fx;
        *az = fz;
    }

    // A takeable item close ahead, with time to reach it, is aimed at
    // instead of the line.
    void AimAtBonus(const CCar& car, const TNode_GameLogic& race, float* ax, float* az) const {
        if (car.bonusKind != BonusNone) return;
        const float h = car.heading / 57.2957795f;
        float best = 1e9f;
        for (const BonusItem& b : race.bonuses) {
            if (b.kind == BonusNone || b.timer < 8.0f || b.timer > 90.0f) continue;
            const float dx = b.x - car.position[0], dz = b.z - car.position[2];
            const float ahead = dx * std::cos(h) + dz * std::sin(h);
            const float side = std::fabs(dx * std::sin(h) - dz * std::cos(h));
            if (ahead < 4.0f || ahead > 80.0f || side > ahead) continue;
            if (ahead < best) {
                best = ahead;
                *ax = b.x;
                *az = b.z;
            }
        }
    }
};

}  // namespace race_test
