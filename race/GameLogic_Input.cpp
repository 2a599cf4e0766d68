// Race input: the player's car on the arrow keys and Space, R for a reset
// behind the fade, C for the next camera mode; the mouse turns the 3D sound
// listener.
#include "engine/Input.h"
#include "race/TNode_GameLogic.h"
#include "race/ResetFade.h"
#include "scene/TScene.h"

namespace {

// A change of direction waits until the wheels are back at the centre.
int SteeringFromKeys(const BYTE* keys, float steerAngle) {
    if (KeyHeld(keys, DIK_LEFT)) return steerAngle > 0.0f ? 0 : -1;
    if (KeyHeld(keys, DIK_RIGHT)) return steerAngle < 0.0f ? 0 : 1;
    return 0;
}

int ThrottleFromKeys(const BYTE* keys) {
    if (KeyHeld(keys, DIK_UP)) return 1;
    if (KeyHeld(keys, DIK_DOWN)) return -1;
    return 0;
}

}  // namespace

void TNode_GameLogic::OnKeyboard(const BYTE* keys, DIDEVICEOBJECTDATA* events, int count) {
    if (editing) OnEditorKeyboard(keys, events, count);
    if (!TScene::IsRunning()) return;
    CCar& car = g_Cars[0];
    if (IsPresent(0) && !car.isAI) {
        car.steerInput = SteeringFromKeys(keys, car.steerAngle);
        car.throttle = ThrottleFromKeys(keys);
        if (!fastPhysics && car.speedLimit != -1.0f && car.speed > car.speedLimit + 1.5f) car.throttle = -1;
        if (KeyHeld(keys, DIK_SPACE)) car.throttle = -1;
    }
    if (!events || count <= 0) return;
    if (count > kKeyEventCapacity) count = kKeyEventCapacity;
    for (int i = 0; i < count; ++i) {
        if (KeyPressed(&events[i], 1, DIK_R) && IsPresent(0) && !car.resetRequested && countdown == 0) {
            car.resetRequested = 1;
            StartResetFade(*this);
        }
        if (KeyPressed(&events[i], 1, DIK_C)) {
            ++g_CameraMode;
            if (g_CameraMode > 2) g_CameraMode = 0;
        }
    }
}

// The race camera does not read these angles; only the listener does.
void TNode_GameLogic::OnMouse(IDirect3DDevice8* device, DIMOUSESTATE state, int buttons, float x, float y) {
    if (editing) {
        OnEditorMouse(device, state, buttons, x, y);
        return;
    }
    g_CameraYaw -= (float)state.lX;
    if (g_CameraYaw > 359.0f) g_CameraYaw -= 360.0f;
    if (g_CameraYaw < 0.0f) g_CameraYaw += 359.0f;
    g_CameraPitch -= (float)state.lY;
    if (g_CameraPitch > 88.0f) g_CameraPitch = 88.0f;
    if (g_CameraPitch < -88.0f) g_CameraPitch = -88.0f;
}
