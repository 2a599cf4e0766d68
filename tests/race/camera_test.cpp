// The race camera: eye and aim of each mode, the smoothing of distance and
// yaw, the front end's zero step, and a missing viewed car.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/common/GameDevice.h"
#include "tests/race/PlayFixture.h"

namespace {

constexpr float kRad = 3.14159265358979f / 180.0f;

// Runs UpdateCamera against a real headless device, because the view direction is read back from
// the device's view transform, and a simulator body, because the eye is placed from the car's
// body. The scene's device and the camera mode are globals, so they are saved and put back.
class Camera : public ::testing::Test {
protected:
    void SetUp() override {
        gpu = std::make_unique<headless::GameDevice>("RaceCamera", "camera", 64, 64);
        ASSERT_NE(gpu->device, nullptr);
        savedDevice = g_Scene.device;
        g_Scene.device = gpu->device;
        neSimulatorSizeInfo size;
        const neV3 gravity(0.0f, -10.0f, 0.0f);
        sim = neSimulator::CreateSimulator(size, nullptr, &gravity);
        race = std::make_unique<play::RaceNode>(std::initializer_list<play::Point>{{0, 0}, {100, 0}});
        CCar& car = g_Cars[0];
        car.body = sim->CreateRigidBody();
        car.body->SetPos(neV3(100.0f, 5.0f, 200.0f));
        savedMode = g_CameraMode;
        // Outside the countdown the distance glides at the race's rate; a test that wants the
        // other rate sets the countdown itself.
        race->node.countdown = 0;
        race->node.cameraDistance = 30.0f;
        race->node.cameraYaw = 0.0f;
    }
    void TearDown() override {
        // The simulator owns the body, so the global car must drop its pointer before the
        // simulator goes, or later tests would find a dangling one.
        g_Cars[0].body = nullptr;
        race.reset();
        // TearDown also runs when the device assertion ended SetUp early, before there was a
        // simulator.
        if (sim) neSimulator::DestroySimulator(sim);
        g_Scene.device = savedDevice;
        g_CameraMode = savedMode;
    }
    // Places the camera; returns the unit view direction of the device's view.
    D3DXVECTOR3 Place(float dt) {
        race->node.UpdateCamera(dt);
        D3DXMATRIX v;
        gpu->device->GetTransform(D3DTS_VIEW, &v);
        // The third column of a view matrix is the camera's forward axis in world space, already
        // of unit length.
        return D3DXVECTOR3(v._13, v._23, v._33);
    }
    static void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tol = 1e-3f) {
        EXPECT_NEAR(a.x, b.x, tol);
        EXPECT_NEAR(a.y, b.y, tol);
        EXPECT_NEAR(a.z, b.z, tol);
    }
    static D3DXVECTOR3 Unit(D3DXVECTOR3 v) {
        const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return v / l;
    }

    std::unique_ptr<headless::GameDevice> gpu;
    IDirect3DDevice8* savedDevice = nullptr;
    neSimulator* sim = nullptr;
    std::unique_ptr<play::RaceNode> race;
    int savedMode = 1;
};

// Behind the car along the yaw, above it by the pitch.
D3DXVECTOR3 Behind(const D3DXVECTOR3& aim, float distance, float yawDeg, float pitchDeg) {
    // A negative pitch puts the eye above the aim. For the aim (100, 5, 200), distance 30, yaw 0
    // and pitch -40, the eye is at about (77.0, 24.3, 200).
    const float y = yawDeg * kRad, p = pitchDeg * kRad;
    return aim - distance * D3DXVECTOR3(std::cos(y) * std::cos(p), std::sin(p), std::sin(y) * std::cos(p));
}

TEST_F(Camera, EachModePlacesItsEyeAndAim) {
    const D3DXVECTOR3 p(100.0f, 5.0f, 200.0f);
    struct Case {
        int mode;
        D3DXVECTOR3 eye, aim;
        float distanceAfter;
    };
    // Mode 0 keeps a fixed yaw of 90 and aims 10 towards -z from the car. Modes 3 and 5 shift eye
    // and aim together, so the view direction stays that of the plain yaw and pitch.
    const D3DXVECTOR3 up4(0, 4, 0), ahead22(22, 0, 0), back10(0, 0, -10);
    const Case cases[] = {
        {0, Behind(p + back10, 30, 90, -40), p + back10, 30},
        {1, Behind(p, 30, 0, -40), p, 30},
        {2, Behind(p, 110, 0, -40), p, 110},
        {3, Behind(p, 65, 0, -30) + ahead22, p + ahead22, 65},
        {5, Behind(p, 15, 0, -10) + up4, p + up4, 15},
        {7, Behind(p, 30, 0, -40), p, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        g_CameraMode = c.mode;
        // Modes 2, 3 and 5 set a distance of their own, which would otherwise carry over into the
        // next case.
        race->node.cameraDistance = 30.0f;
        const D3DXVECTOR3 dir = Place(0.0f);
        ExpectNear(g_CameraEye, c.eye);
        ExpectNear(dir, Unit(c.aim - c.eye));
        EXPECT_FLOAT_EQ(race->node.cameraDistance, c.distanceAfter);
    }
}

TEST_F(Camera, BonnetViewFollowsTheBody) {
    neM3 r;
    // Turning about two axes tilts the body, so a camera that followed only the heading would fail
    // here.
    r.SetRotationXYZ(neV3(0.0f, -0.6f, 0.2f));
    g_Cars[0].body->SetRotation(r);
    g_CameraMode = 4;
    const D3DXVECTOR3 dir = Place(16.0f);
    const neT3 t = g_Cars[0].body->GetTransform();
    const D3DXVECTOR3 ax(t.rot[0][0], t.rot[0][1], t.rot[0][2]), ay(t.rot[1][0], t.rot[1][1], t.rot[1][2]);
    // The eye sits 3.2 along the body's x axis and 0.8 along its y axis, and looks on along that
    // same line from the body's centre. An unturned body would put it at (103.2, 5.8, 200).
    const D3DXVECTOR3 o = 3.2f * ax + 0.8f * ay;
    ExpectNear(g_CameraEye, D3DXVECTOR3(100, 5, 200) + o);
    ExpectNear(dir, Unit(o));
    EXPECT_EQ(race->node.cameraDistance, 2.0f);
}

TEST_F(Camera, DistanceGlidesTowardsTheSpeedsTarget) {
    g_CameraMode = 1;
    CCar& car = g_Cars[0];
    race->node.countdown = 5;
    race->node.cameraDistance = 125.0f;
    Place(1000.0f);
    EXPECT_NEAR(race->node.cameraDistance, 77.5f, 1e-3f) << "47.5 per second during the countdown";
    // A full step of 95 would lead to -17.5, so the glide must stop at its target.
    Place(2000.0f);
    EXPECT_EQ(race->node.cameraDistance, 30.0f) << "a car at rest: 30, never passed";

    race->node.countdown = 0;
    // Reversing pulls the camera back just as driving forward does. The rate is now 51 per second:
    // 30 becomes 81, and the next step would reach 132 but stops at 95.
    for (float speed : {8.0f, -8.0f}) {
        car.speed = speed;
        race->node.cameraDistance = 30.0f;
        Place(1000.0f);
        EXPECT_NEAR(race->node.cameraDistance, 81.0f, 1e-3f);
        Place(1000.0f);
        EXPECT_EQ(race->node.cameraDistance, 95.0f) << "110 is capped";
    }

    // From the far view back to mode 0: a glide, not a jump.
    g_CameraMode = 2;
    // Mode 2 takes its distance at once, even on a zero step. Mode 0 then starts from that 110 and
    // closes in by 51 * 0.1 = 5.1.
    Place(0.0f);
    ASSERT_EQ(race->node.cameraDistance, 110.0f);
    g_CameraMode = 0;
    car.speed = 0.0f;
    Place(100.0f);
    EXPECT_NEAR(race->node.cameraDistance, 110.0f - 5.1f, 1e-3f);
}

TEST_F(Camera, YawTurnsAtItsRateAndWrapsThroughZero) {
    g_CameraMode = 1;
    struct Case {
        float yaw, heading, dt, after;
    };
    // Mode 1: base rate 12 per 100 ms.
    const Case cases[] = {
        {100, 109, 100, 100.6f},      // below 10: 0.05 of the rate
        {100, 145, 100, 107.0125f},   // 10 to 90: rises with the difference
        {100, 200, 100, 112},         // above 90: the base rate
        {10, 350, 300, 359.65f},      // the target becomes -10; through 0 to just below 360
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        race->node.cameraYaw = c.yaw;
        g_Cars[0].heading = c.heading;
        Place(c.dt);
        EXPECT_NEAR(race->node.cameraYaw, c.after, 1e-3f);
    }
    // The difference of 100 asks for the full base rate, as in the third case, but here that is 5
    // per 100 ms instead of 12.
    g_CameraMode = 2;
    race->node.cameraYaw = 100;
    g_Cars[0].heading = 200;
    Place(100.0f);
    EXPECT_NEAR(race->node.cameraYaw, 105.0f, 1e-3f) << "the far view turns slowly";
}

TEST_F(Camera, AZeroStepMovesNothing) {
    g_CameraMode = 1;
    // Heading and speed ask for another yaw and distance than those set below, so any movement on
    // a zero step would show.
    g_Cars[0].heading = 60.0f;
    g_Cars[0].speed = 3.0f;
    race->node.cameraYaw = 20.0f;
    race->node.cameraDistance = 40.0f;
    const D3DXVECTOR3 dir = Place(0.0f);
    const D3DXVECTOR3 eye = g_CameraEye;
    // A second zero step must give the same view, so placing the camera adds nothing up from call
    // to call.
    const D3DXVECTOR3 again = Place(0.0f);
    EXPECT_EQ(race->node.cameraYaw, 20.0f);
    EXPECT_EQ(race->node.cameraDistance, 40.0f);
    ExpectNear(g_CameraEye, eye, 1e-6f);
    ExpectNear(again, dir, 1e-6f);
}

TEST_F(Camera, NoViewedCarLeavesTheCameraAlone) {
    g_CameraMode = 1;
    // A marker position the camera would not compute for this car; the zero tolerance below
    // demands that it stays untouched.
    g_CameraEye = D3DXVECTOR3(1, 2, 3);
    race->node.carType[0] = -1;
    race->node.cameraDistance = 50.0f;
    race->node.UpdateCamera(100.0f);
    ExpectNear(g_CameraEye, D3DXVECTOR3(1, 2, 3), 0.0f);
    EXPECT_EQ(race->node.cameraDistance, 50.0f);
    // The slot is filled again so that only the missing body can stop the update. The simulator
    // still owns that body and frees it in TearDown.
    race->node.carType[0] = 0;
    g_Cars[0].body = nullptr;
    race->node.UpdateCamera(100.0f);
    ExpectNear(g_CameraEye, D3DXVECTOR3(1, 2, 3), 0.0f);
}

}  // namespace
