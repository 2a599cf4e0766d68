// The race camera: follows the viewed car with a smoothed distance and yaw in
// one of six modes, and publishes its eye for the 3D sound.
#include <cmath>

#include "engine/Math3D.h"
#include "scene/TScene.h"
#include "race/TNode_GameLogic.h"

namespace {

// Turns the viewed car's pose, speed and heading into a view matrix. UpdateCamera first eases
// cameraDistance and cameraYaw, which persist between calls, then lets the mode override the
// distance and place eye and aim. The easing also runs in modes that ignore its result, so the yaw
// is already near the car's heading when the mode changes.
constexpr float kRadians = 3.14159265358979f / 180.0f;

struct CameraMode {
    float pitch;    // degrees, negative looks down
    float yawRate;  // degrees per 100 ms
    float fixedDistance;  // 0: smoothed towards the speed's target
};

// Any mode outside 0..5 is mode 1.
CameraMode ModeOf(int mode) {
    switch (mode) {
    case 0: return {-40.0f, 12.0f, 0.0f};
    case 2: return {-40.0f, 5.0f, 110.0f};
    case 3: return {-30.0f, 20.0f, 65.0f};
    case 4: return {-40.0f, 12.0f, 2.0f};
    case 5: return {-10.0f, 25.0f, 15.0f};
    default: return {-40.0f, 12.0f, 0.0f};
    }
}

// Moves by at most step and stops on the target instead of passing it; step must not be negative.
float Approach(float value, float target, float step) {
    if (value > target) return std::fmax(value - step, target);
    return std::fmin(value + step, target);
}

// Turning rate for a difference d between target and yaw.
float YawRate(float q, float d) {
    if (d < 10.0f) return q * 0.05f;
    if (d > 90.0f) return q;
    // For q = 12 and d = 40 the factor is 0.05 + 0.475, a rate of 6.3.
    return q * (0.05f + 0.95f * d / 80.0f);
}

}  // namespace

void TNode_GameLogic::UpdateCamera(float dt) {
    if (!IsPresent(viewedCar) || !g_Cars[viewedCar].body) return;
    const CCar& car = g_Cars[viewedCar];
    // Milliseconds become units of 100 ms, the unit of yawRate.
    const float s = dt * 0.01f;
    const CameraMode mode = ModeOf(g_CameraMode);
    const neT3 body = car.body->GetTransform();
    const D3DXVECTOR3 p(body.pos[0], body.pos[1], body.pos[2]);
    D3DXVECTOR3 aim = p;
    if (g_CameraMode == 0) aim.z -= 10.0f;

    // 30 units at rest, growing by 10 per unit of speed up to the cap of 95, reached at 6.5.
    const float distanceTarget = std::fmin(30.0f + 10.0f * std::fabs(car.speed), 95.0f);
    cameraDistance = Approach(cameraDistance, distanceTarget, s * (countdown > 0 ? 4.75f : 5.1f));
    if (g_CameraMode == 2) cameraDistance = 110.0f;

    float target = car.heading;
    float yaw = cameraYaw;
    // Takes the short way round: yaw 350 and heading 10 differ by 340, so the target becomes 370
    // and the camera turns 20 degrees forward.
    if (std::fabs(target - yaw) > 180.0f) target += target <= yaw ? 360.0f : -360.0f;
    yaw = Approach(yaw, target, s * YawRate(mode.yawRate, std::fabs(target - yaw)));
    if (yaw < 0.0f) yaw += 360.0f;
    if (yaw > 360.0f) yaw -= 360.0f;
    cameraYaw = yaw;
    if (g_CameraMode == 3 || g_CameraMode == 5) cameraDistance = mode.fixedDistance;

    D3DXVECTOR3 eye;
    if (g_CameraMode == 4) {
        cameraDistance = 2.0f;
        const D3DXVECTOR3 ax(body.rot[0][0], body.rot[0][1], body.rot[0][2]);
        const D3DXVECTOR3 ay(body.rot[1][0], body.rot[1][1], body.rot[1][2]);
        const D3DXVECTOR3 offset = 3.2f * ax + 0.8f * ay;
        eye = p + offset;
        aim = eye + offset;
    } else {
        const float y = (g_CameraMode == 0 ? 90.0f : yaw) * kRadians;
        const float pitch = mode.pitch * kRadians;
        const D3DXVECTOR3 view(std::cos(y) * std::cos(pitch), std::sin(pitch), std::sin(y) * std::cos(pitch));
        eye = aim - cameraDistance * view;
        // Eye and aim rise together, which keeps the viewing direction; mode 3 below shifts both
        // forward for the same reason.
        if (g_CameraMode == 5) {
            eye.y += 4.0f;
            aim.y += 4.0f;
        }
        if (g_CameraMode == 3) {
            const D3DXVECTOR3 ahead(22.0f * std::cos(y), 0.0f, 22.0f * std::sin(y));
            eye += ahead;
            aim += ahead;
        }
    }
    // Published even without a device, since the pick-up sound and the waypoint editor read the
    // eye.
    g_CameraEye = eye;
    D3DXMATRIX view;
    MatrixLookAt(view, eye, aim, D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    if (g_Scene.device) g_Scene.device->SetTransform(D3DTS_VIEW, &view);
}
