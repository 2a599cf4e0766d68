// A player at the keyboard, for race tests: each frame it looks at the car
// against the waypoint line and holds or releases the arrow keys by DIK code
// through the input layer (DInputTest_FeedKey), as a person would. Feed the
// input to the scene afterwards as the front end does (poll, then OnKeyboard).
//
// It follows the line a little ahead of the car's foot point on its current
// segment, turns off the line towards a bonus item that lies close ahead,
// and brakes for sharp turns.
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
    float brakeAngle = 40.0f;    // heading error above which it brakes at speed
    float brakeSpeed = 5.0f;
    bool chaseBonuses = true;

    ~Autopilot() { ReleaseAll(); }

    // Sets the keys for this frame.
    void Drive(const CCar& car, const TNode_GameLogic& race) {
        const std::vector<Waypoint>& w = race.path.points;
        if (race.countdown > 0 || !car.active || w.size() < 2) {
            ReleaseAll();
            return;
        }
        float ax = 0.0f, az = 0.0f;
        AimOnLine(car, w, &ax, &az);
        if (chaseBonuses) AimAtBonus(car, race, &ax, &az);
        float diff = Heading(ax - car.position[0], az - car.position[2]) - car.heading;
        while (diff > 180.0f) diff -= 360.0f;
        while (diff < -180.0f) diff += 360.0f;
        // A larger heading is a turn to the left (negative steering angle).
        Hold(DIK_LEFT, diff > deadBand);
        Hold(DIK_RIGHT, diff < -deadBand);
        const bool brake = std::fabs(diff) > brakeAngle && car.speed > brakeSpeed;
        Hold(DIK_UP, !brake);
        Hold(DIK_DOWN, brake);
    }

    void ReleaseAll() {
        for (int dik : {DIK_LEFT, DIK_RIGHT, DIK_UP, DIK_DOWN}) Hold(dik, false);
    }

private:
    bool held_[256] = {};

    void Hold(int dik, bool down) {
        if (held_[dik] == down) return;
        held_[dik] = down;
        DInputTest_FeedKey(dik, down);
    }

    static float Heading(float dx, float dz) {
        if (dx == 0.0f && dz == 0.0f) return 0.0f;
        float a = std::atan2(dz, dx) * 57.2957795f;
        return a < 0.0f ? a + 360.0f : a;
    }

    // The point lookAhead along the loop from the car's foot on the segment
    // ending at its target waypoint.
    void AimOnLine(const CCar& car, const std::vector<Waypoint>& w, float* ax, float* az) const {
        const int n = (int)w.size();
        int t = WrapIndex(car.targetWaypoint, n);
        const Waypoint* p = &w[(size_t)WrapIndex(t - 1, n)];
        float dx = w[(size_t)t].x - p->x, dz = w[(size_t)t].z - p->z;
        float len = std::sqrt(dx * dx + dz * dz);
        float u = len > 0.0f ? ((car.position[0] - p->x) * dx + (car.position[2] - p->z) * dz) / len : 0.0f;
        u = u < 0.0f ? 0.0f : (u > len ? len : u);
        float left = lookAhead;
        float fx = p->x + (len > 0.0f ? dx / len * u : 0.0f), fz = p->z + (len > 0.0f ? dz / len * u : 0.0f);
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
            if (ahead < 4.0f || ahead > 60.0f || side > 0.5f * ahead) continue;
            if (ahead < best) {
                best = ahead;
                *ax = b.x;
                *az = b.z;
            }
        }
    }
};

}  // namespace race_test
