// The computer driver: keeps the car's place on the waypoint loop and its
// laps, puts a car that left the track back at once, and sets throttle and
// steering towards the waypoint after the target.
#include <cmath>
#include <cstdlib>

#include "race/Car.h"
#include "race/TNode_GameLogic.h"

namespace {

float Distance(float ax, float az, float bx, float bz) {
    const float dx = bx - ax, dz = bz - az;
    return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

// Update calls this for an active computer car, after its own stuck test, so the stuck flag read
// here belongs to the same step.
void CCar::DriveAI() {
    if (!g_GameLogic || g_GameLogic->path.points.empty()) {
        throttle = 0;
        steerInput = 0;
        return;
    }
    const std::vector<Waypoint>& w = g_GameLogic->path.points;
    const int n = (int)w.size();
    if (stuck) {
        targetWaypoint = WrapIndex(targetWaypoint, n);
        PlaceOnRoad();
    }
    targetWaypoint = WrapIndex(targetWaypoint, n);
    ProjectOnSegment();
    const Waypoint& t = w[targetWaypoint];
    const Waypoint& p = w[WrapIndex(targetWaypoint - 1, n)];
    const float fx = segmentPoint[0], fz = segmentPoint[2];
    const float offLine = Distance(position[0], position[2], fx, fz);
    // ProjectOnSegment does not clamp the foot, so it can lie past either waypoint. From (0,0) to
    // (10,20), a foot at 1.2 of the way is (12,24): outside the box, so the car may be passing the
    // target.
    const bool beside =
        std::fmin(p.x, t.x) < fx && fx < std::fmax(p.x, t.x) && std::fmin(p.z, t.z) < fz && fz < std::fmax(p.z, t.z);
    if (beside) {
        const Waypoint& from = w[WrapIndex(reachedWaypoint - 1, n)];
        segmentProgress = Distance(fx, fz, from.x, from.z);
        if (offLine > 30.0f) {
            // The car goes back to the last waypoint reached in order, so leaving the track gains
            // no waypoints.
            targetWaypoint = WrapIndex(reachedWaypoint, n);
            PlaceOnRoad();
        }
    } else {
        segmentProgress = 0.0f;
        const float dT = Distance(position[0], position[2], t.x, t.z);
        if (dT < 25.0f) {
            const int next = PassTargetWaypoint(n);
            const Waypoint& after = w[WrapIndex(next + 1, n)];
            // -1 means no limit and is tested before the random part is added, so the marker stays
            // exact. A limit of 12 becomes 11.5 to 12.5.
            speedLimit = after.Spd_L == -1.0f ? -1.0f : after.Spd_L + ((float)std::rand() / 32767.0f - 0.5f);
        } else if (offLine > 25.0f) {
            targetWaypoint = WrapIndex(reachedWaypoint, n);
            PlaceOnRoad();
        }
    }

    throttle = 1;
    const Waypoint& aim = w[WrapIndex(targetWaypoint + 1, n)];
    const float a = SegmentHeading(aim.x - position[0], aim.z - position[2]);
    // The difference is brought into -180 to 180 to turn the short way: heading 350 and direction
    // 10 give -340, then 20, hence steerInput -1.
    float diff = a - heading;
    while (diff > 180.0f) diff -= 360.0f;
    while (diff < -180.0f) diff += 360.0f;
    steerInput = 0;
    if (diff > 7.0f) steerInput = -1;
    if (diff < -7.0f) steerInput = 1;
    if ((diff > 50.0f || diff < -50.0f) && speed > 3.0f) throttle = -1;
    // The braking tests come after throttle = 1 and can only replace it with -1, so one reason to
    // brake is enough.
    if (speedLimit != -1.0f && speed > speedLimit) throttle = -1;
    if (carAhead) {
        steerInput = 0;
        if (speed > 2.5f) throttle = -1;
    }
    if (carRightSide && speed > 2.5f) throttle = -1;
}
