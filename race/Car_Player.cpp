// The player's half of the car step: place on the waypoint loop, laps and
// the best lap, the wrong-way count, the reset behind the fade, and the speed
// aid of the easy and medium levels.
#include <cmath>

#include "race/Car.h"
#include "race/ResetFade.h"
#include "race/TNode_GameLogic.h"

namespace {

float Distance(float ax, float az, float bx, float bz) {
    const float dx = bx - ax, dz = bz - az;
    return std::sqrt(dx * dx + dz * dz);
}

// Speed limit ahead for the level: the waypoint's limit plus a margin on
// levels 0 and 1, none on the others.
float AidedLimit(int aiLevel, const Waypoint& w) {
    if (w.Spd_L == -1.0f) return -1.0f;
    if (aiLevel == 0) return w.Spd_L + 2.0f;
    if (aiLevel == 1) return w.Spd_L + 4.0f;
    return -1.0f;
}

}  // namespace

void CCar::DrivePlayer() {
    if (!g_GameLogic || g_GameLogic->path.points.empty()) return;
    const std::vector<Waypoint>& w = g_GameLogic->path.points;
    const int n = (int)w.size();
    TNode_Fade* fade = ResetFade(*g_GameLogic);

    if (resetRequested) {
        if (fade && fade->alpha != 255.0f) return;
        resetRequested = 0;
        if (fade) fade->fadeIn = 0;
        targetWaypoint = WrapIndex(reachedWaypoint, n);
        PlaceOnRoad();
        ghostTimer = 1.2f;
        return;
    }

    targetWaypoint = WrapIndex(targetWaypoint, n);
    ProjectOnSegment();
    const Waypoint& t = w[(size_t)targetWaypoint];
    const Waypoint& p = w[(size_t)WrapIndex(targetWaypoint - 1, n)];
    const float fx = segmentPoint[0], fz = segmentPoint[2];
    const float offLine = Distance(position[0], position[2], fx, fz);
    const bool moving = std::fabs(speed) > 1.2f;
    const bool beside = std::fmin(p.x, t.x) < fx && fx < std::fmax(p.x, t.x) && std::fmin(p.z, t.z) < fz &&
                        fz < std::fmax(p.z, t.z);
    bool startReset = false;
    if (beside) {
        const Waypoint& from = w[(size_t)WrapIndex(reachedWaypoint - 1, n)];
        segmentProgress = Distance(fx, fz, from.x, from.z);
        startReset = offLine > 35.0f && moving;
    } else {
        segmentProgress = 0.0f;
        const float dT = Distance(position[0], position[2], t.x, t.z);
        const float dP = Distance(position[0], position[2], p.x, p.z);
        if (dT < dP && dT < 30.0f) {
            wrongWay = 0;
            const int next = PassTargetWaypoint(n);
            speedLimit = AidedLimit(aiLevel, w[(size_t)WrapIndex(next + 1, n)]);
        } else if (offLine > 30.0f && moving) {
            startReset = true;
        } else {
            targetWaypoint = WrapIndex(targetWaypoint - 1, n);
            if (wrongWay < 3) ++wrongWay;
        }
    }
    if (speedLimit != -1.0f && speed > speedLimit) throttle = -1;
    if (startReset) {
        resetRequested = 1;
        if (fade) {
            fade->alpha = 0.0f;
            fade->fadeIn = 1;
        }
    }
}
