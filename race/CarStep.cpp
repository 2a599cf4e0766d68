// The car step around the physics: Update (timers, stuck test, the driver,
// speed and steering integration), SyncFromBody (pose read back, upside-down
// reset, wheels), and the placements shared with the race controller.
#include <cmath>
#include <cstdlib>

#include "race/Car.h"
#include "race/TNode_GameLogic.h"
#include "terrain/TNode_Terra.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = 180.0f / kPi;

// 32767 is RAND_MAX of the Microsoft runtime, so the result runs from 0 to 1 with both ends
// included.
float Random01() { return (float)std::rand() / 32767.0f; }

// A non-null result also proves that g_GameLogic is set; ProjectOnSegment and PlaceOnRoad rely on
// that when they ask for the terrain.
const std::vector<Waypoint>* Loop() {
    if (!g_GameLogic || g_GameLogic->path.points.empty()) return nullptr;
    return &g_GameLogic->path.points;
}

float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

// Acceleration factor A and top-speed offset B of the driver.
void DriverFactors(const CCar& c, float* a, float* b) {
    if (!c.isAI) {
        *a = c.bonusKind == BonusAcceleration ? 1.25f : 1.0f;
        *b = c.bonusKind == BonusAcceleration ? 2.0f : (c.bonusKind == BonusSlowDown ? -2.0f : 0.0f);
        return;
    }
    static const float levelA[3] = {0.9f, 1.55f, 1.95f};
    static const float levelB[3] = {-2.5f, 0.0f, 1.5f};
    // A level outside 0 to 2 takes the nearest one, which keeps the table index valid.
    const int level = c.aiLevel < 0 ? 0 : (c.aiLevel > 2 ? 2 : c.aiLevel);
    *a = levelA[level];
    *b = levelB[level];
    // The bonus works on top of the level: level 1 with acceleration gives A = 1.55 * 1.25 =
    // 1.9375 and B = 0 + 1.75.
    if (c.bonusKind == BonusAcceleration) {
        *a *= 1.25f;
        *b += 1.75f;
    } else if (c.bonusKind == BonusSlowDown) {
        *a *= 0.85f;
        *b -= 2.0f;
    }
}

}  // namespace

// The order matters: the stuck test feeds DriveAI, the driver sets throttle and steerInput, and
// these are then integrated into speed and steerAngle. The body is not moved here; ApplyForces
// later turns speed and frontWheelAxis into forces.
void CCar::Update(float dt, float k) {
    if (active) lapTime += dt;
    if (ghost) {
        ghostBlink += dt;
        // The phase runs from -0.15 to 0.15, so a ghost is hidden for half of each 0.3 s.
        // PlaceOnRoad starts it at 0, in the visible half.
        if (ghostBlink > 0.15f) ghostBlink -= 0.3f;
        ghostTimer += dt;
        if (ghostTimer > 1.2f) ghostTimer = 1.2f;
    }
    // DrivePlayer counts wrongWay up to 3. From 2 on the alpha rises to full in 255 / 150 = 1.7 s,
    // and it fades a little faster, in about 1.5 s.
    if (wrongWay >= 2) {
        wrongWayAlpha += 150.0f * dt;
        if (wrongWayAlpha > 255.0f) wrongWayAlpha = 255.0f;
    } else {
        wrongWayAlpha -= 175.0f * dt;
        if (wrongWayAlpha < 0.0f) wrongWayAlpha = 0.0f;
    }
    bonusTime -= dt;
    if (bonusTime <= 0.0f) {
        bonusTime = 0.0f;
        bonusKind = 0;
    }
    const float mx = position[0] - prevPosition[0], mz = position[2] - prevPosition[2];
    const float moved = std::sqrt(mx * mx + mz * mz);
    // Stuck means that speed asks for movement but the car moves less than 0.3 in a step, for more
    // than 3.2 s without a break. One step of normal movement starts the count again.
    if (isAI && active && moved < 0.3f && std::fabs(speed) > 2.0f) {
        stuckTime += dt;
        stuck = stuckTime > 3.2f;
    } else {
        stuckTime = 0.0f;
        stuck = 0;
    }
    prevPosition[0] = position[0];
    prevPosition[1] = position[1];
    prevPosition[2] = position[2];

    // An inactive car gets no driver. With throttle 0 it reaches the !active branch below, which
    // brakes to a stop at the player's braking rate instead of coasting.
    if (!active) {
        throttle = 0;
        steerInput = 0;
    } else if (isAI) {
        DriveAI();
    } else {
        DrivePlayer();
    }

    float a, b;
    DriverFactors(*this, &a, &b);
    const float c = rubberBand / 4.0f + 1.0f;
    float s = speed;
    if (throttle == 1) {
        // rubberBand raises the acceleration up to a ceiling of 4.5. With rubberBand 8, c is 3,
        // and level 2 would give 3 * 1.95 = 5.85, cut to 4.5.
        const float ca = c * a < 4.5f ? c * a : 4.5f;
        s += dt * accel * ca * 25.0f * k;
        if (!isAI) {
            if (s > b + maxSpeed) s = b + maxSpeed;
        } else {
            // The lowest of three ceilings counts. With timeScale 1, maxSpeed 20, rubberBand 1 and
            // level 0 the first is 18.5; a speedLimit of 12 lowers it to 14, and 1.4 * 20 = 28
            // changes nothing.
            float cap = (b + maxSpeed + rubberBand) * timeScale;
            if (speedLimit != -1.0f && speedLimit + 2.0f < cap) cap = speedLimit + 2.0f;
            if (1.4f * maxSpeed < cap) cap = 1.4f * maxSpeed;
            if (s > cap * timeScale) s = cap * timeScale;
        }
    } else if (throttle == -1) {
        if (!isAI) {
            // Braking and reversing are one movement: speed runs on through 0 down to
            // maxReverseSpeed, which is negative.
            s -= accel * 1.05f * dt * 25.0f * a * k;
            if (s < maxReverseSpeed) s = maxReverseSpeed;
        } else {
            s -= accel * 1.05f * dt * 25.0f * a * k * c;
            if (s < maxReverseSpeed * timeScale) s = maxReverseSpeed * timeScale;
        }
    } else if (!active) {
        s -= accel * 1.05f * dt * 25.0f * a * k;
        if (s < 0.0f) s = 0.0f;
    } else if (s > 0.0f) {
        // Without throttle the speed decays towards 0 from either side; the clamp keeps a long
        // step from carrying it past 0 into the other direction.
        s -= dt * accel * 10.0f * k;
        if (s < 0.0f) s = 0.0f;
    } else if (s < 0.0f) {
        s += dt * accel * 15.0f * k;
        if (s > 0.0f) s = 0.0f;
    }
    speed = s;

    const float turn = dt * steerRate * k * 1000.0f;
    if (steerInput == 1) {
        steerAngle += turn;
        if (steerAngle > maxSteer) steerAngle = maxSteer;
    } else if (steerInput == -1) {
        steerAngle -= turn;
        if (steerAngle < -maxSteer) steerAngle = -maxSteer;
    } else {
        // The wheels straighten at a fixed rate that does not depend on steerRate, and stop
        // exactly at 0 instead of swinging over.
        const float back = 12.5f * dt * k;
        if (steerAngle > 0.0f)
            steerAngle = steerAngle > back ? steerAngle - back : 0.0f;
        else if (steerAngle < 0.0f)
            steerAngle = steerAngle < -back ? steerAngle + back : 0.0f;
    }

    if (!body) return;
    const neM3 r = body->GetRotationM3();
    // The rolling direction of the front wheels in world space, used by ApplyForces for their
    // sideways grip. At steerAngle 0 it is the car's forward axis.
    frontWheelAxis = r * neV3(std::cos(steerAngle), 0.0f, -std::sin(steerAngle));
    const float v = body->GetVelocity().Length();
    // A drop from above 25 to below 10 within one step is taken as a crash, and the drive is cut
    // so that it does not go on pushing. PlaceOnRoad and Reset clear prevBodySpeed, so the stop
    // they cause does not count as one.
    if (std::fabs(prevBodySpeed) > 25.0f && v < 10.0f) speed = 0.0f;
    prevBodySpeed = v;
}

void CCar::SyncFromBody(float dt) {
    if (!body) return;
    const neT3 t = body->GetTransform();
    const neV3 f = t.rot[0], u = t.rot[1], l = t.rot[2];
    // Heading of the forward axis in the horizontal plane (a car lying on its
    // nose keeps its last heading).
    if (f[0] != 0.0f || f[2] != 0.0f) {
        float h = std::atan2(f[2], f[0]) * kDegrees;
        if (h < 0.0f) h += 360.0f;
        // A tiny negative angle plus 360 can round to exactly 360 in float; this folds it back to
        // 0.
        if (h >= 360.0f) h -= 360.0f;
        heading = h;
    }
    position[0] = t.pos[0];
    position[1] = t.pos[1];
    position[2] = t.pos[2];
    t.rot.GetRowMajor44(&rotation._11);
    for (int k = 0; k < 3; ++k) bodyOffsetWorld[k] = bodyOffset[0] * f[k] + bodyOffset[1] * u[k] + bodyOffset[2] * l[k];
    // The up axis is then tilted by more than about 96 degrees. PlaceOnRoad moves the body, so the
    // wheels below read the transform again, while position and rotation follow at the next call.
    if (u[1] < -0.1f) PlaceOnRoad();

    const float sg = Sign(speed);
    wheelSpin[3] -= sg * body->GetVelocity().Length() * dt * 1.5f;
    const neT3 pose = body->GetTransform();
    for (int i = 0; i < 4; ++i) {
        // wheelSpin counts half turns, as it is multiplied by kPi below, so 2.0 is one whole turn.
        // wheelTorque comes from ApplyForces.
        wheelSpin[i] -= sg * wheelTorque[i] * dt * 100.4f;
        // Whole turns change nothing of the picture; keep the value small.
        wheelSpin[i] = std::fmod(wheelSpin[i], 2.0f);
        neT3 move;
        move.SetIdentity();
        // ApplyForces limits suspension to 0.4, its value when a sensor touches nothing. With
        // wheelHeight 0.7 such a wheel hangs at 0.35 - 0.4 = -0.05 from its mounting point.
        move.pos = wheelPoints[i] + neV3(0.0f, wheelHeight / 2.0f - suspension[i], 0.0f);
        static const float yaw[4] = {0.0f, kPi, 0.0f, kPi};
        neT3 turn;
        turn.SetIdentity();
        // Wheels 0 and 1 steer. Wheels 1 and 3 are turned by half a turn to face the other side,
        // which is why their spin is negated below: they then roll the same way as the others.
        turn.rot.SetRotationY(i == 0 ? steerAngle : (i == 1 ? steerAngle + kPi : yaw[i]));
        neT3 spin;
        spin.SetIdentity();
        spin.rot.SetRotationZ((i == 1 || i == 3 ? -wheelSpin[i] : wheelSpin[i]) * kPi);
        // Applied from right to left: spin about the axle, turn, move to the mounting point, then
        // the car's pose.
        wheelTransforms[i] = pose * (move * (turn * spin));
    }
}

void CCar::Reset() {
    wrongWay = 0;
    segmentProgress = 0.0f;
    bonusKind = 0;
    bonusTime = 0.0f;
    throttle = 0;
    speed = 0.0f;
    steerInput = 0;
    steerAngle = 0.0f;
    prevBodySpeed = 0.0f;
    wrongWayAlpha = 0.0f;
    lapTime = 0.0f;
    racePosition = 0;
    stuckTime = 0.0f;
    reachedWaypoint = 0;
    resetRequested = 0;
    ghost = 0;
    stuck = 0;
    bestLap = -1.0f;
    lap = 1;
    timeScale = 1.0f;
    const std::vector<Waypoint>* loop = Loop();
    const int n = loop ? (int)loop->size() : 0;
    // The car starts towards the last waypoint with reachedWaypoint 0. With n = 10, passing
    // waypoint 9 sets the target to 0 and counts no lap, as reachedWaypoint is not 10; passing 0
    // then makes both 1.
    targetWaypoint = n > 0 ? n - 1 : 0;
    speedLimit = -1.0f;
    if (n > 0) {
        const Waypoint& w = (*loop)[WrapIndex(1, n)];
        if (w.Spd_L != -1.0f) speedLimit = w.Spd_L + (Random01() - 0.5f);
    }
    // Only the velocity is cleared; the pose is left for SetBodyPose.
    if (body) body->SetVelocity(neV3(0.0f, 0.0f, 0.0f));
}

// The angles are in radians.
void CCar::SetBodyPose(const float pos[3], const float angles[3]) {
    if (!body) return;
    neM3 m;
    m.SetRotationXYZ(neV3(angles[0], angles[1], angles[2]));
    body->SetPos(neV3(pos[0], pos[1], pos[2]));
    body->SetRotation(m);
}

void CCar::ProjectOnSegment() {
    const std::vector<Waypoint>* loop = Loop();
    if (!loop) {
        segmentPoint[0] = position[0];
        segmentPoint[1] = position[1];
        segmentPoint[2] = position[2];
        return;
    }
    const int n = (int)loop->size();
    const Waypoint& t = (*loop)[WrapIndex(targetWaypoint, n)];
    const Waypoint& p = (*loop)[WrapIndex(targetWaypoint - 1, n)];
    const float dx = t.x - p.x, dz = t.z - p.z;
    const float len2 = dx * dx + dz * dz;
    float fx = p.x, fz = p.z;
    // Two waypoints in one place: the foot is that place.
    if (len2 > 0.0f) {
        // The share of the way from p to t, not clamped. From (0,0) to (10,0), a car at (4,3)
        // gives 40 / 100 = 0.4 and the foot (4,0).
        const float u = ((position[0] - p.x) * dx + (position[2] - p.z) * dz) / len2;
        fx = p.x + u * dx;
        fz = p.z + u * dz;
    }
    segmentPoint[0] = fx;
    segmentPoint[2] = fz;
    float y = position[1];
    if (TNode_Terra* terra = g_GameLogic->Terrain()) terra->GetHeightAt(fx, &y, fz);
    segmentPoint[1] = y;
}

// Moves the target on and returns its new index. reachedWaypoint follows only when waypoints come
// in order, and a lap counts only when it gets to n this way: with n = 10, target and
// reachedWaypoint 9 become 0 and lap goes up. bestLap is taken before lapTime is cleared.
int CCar::PassTargetWaypoint(int n) {
    int next = targetWaypoint + 1;
    if (reachedWaypoint + 1 == next) {
        reachedWaypoint = next;
        segmentProgress = 0.0f;
    }
    if (next >= n) {
        next = 0;
        if (reachedWaypoint == n) {
            ++lap;
            reachedWaypoint = 0;
            if (bestLap == -1.0f || bestLap > lapTime) bestLap = lapTime;
            lapTime = 0.0f;
        }
    }
    targetWaypoint = next;
    return next;
}

// Puts the car at the waypoint before the target, facing the target, so callers set targetWaypoint
// first. Only the body is moved; position and heading follow in SyncFromBody.
void CCar::PlaceOnRoad() {
    wrongWay = 0;
    ghost = 1;
    ghostBlink = 0.0f;
    ghostTimer = 0.0f;
    throttle = 0;
    speed = 0.0f;
    steerInput = 0;
    steerAngle = 0.0f;
    prevBodySpeed = 0.0f;
    wrongWayAlpha = 0.0f;
    const std::vector<Waypoint>* loop = Loop();
    if (!loop || !body) return;
    const int n = (int)loop->size();
    const Waypoint& t = (*loop)[WrapIndex(targetWaypoint, n)];
    const Waypoint& p = (*loop)[WrapIndex(targetWaypoint - 1, n)];
    float pos[3] = {p.x, t.UseTr == 1 ? p.y + 3.0f : t.y + 3.5f, p.z};
    // Never below the ground where the car is put down.
    if (TNode_Terra* terra = g_GameLogic->Terrain()) {
        float ground = pos[1];
        terra->GetHeightAt(pos[0], &ground, pos[2]);
        if (pos[1] < ground + 1.75f) pos[1] = ground + 1.75f;
    }
    const float a = SegmentHeading(t.x - p.x, t.z - p.z);
    // A positive turn about y takes the forward axis towards -z, while heading grows towards +z,
    // hence the minus sign.
    const float angles[3] = {0.0f, -a * kPi / 180.0f, 0.0f};
    SetBodyPose(pos, angles);
    body->SetVelocity(neV3(0.0f, 0.0f, 0.0f));
}
