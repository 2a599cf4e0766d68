// Race keys through the input layer by DIK code, and the mouse-turned
// listener angles.
#include <gtest/gtest.h>

#include <memory>

#include "engine/Input.h"
#include "platform/dinput8/testing_dinput8.h"
#include "tests/race/PlayFixture.h"

namespace {

// Only the address of this variable is used, cast to HWND as a non-null window handle for
// CInput::Init; no window is created.
int g_windowTag;

// Drives one race node through the whole key path: a fed DIK code goes to the dinput8 test layer,
// CInput polls it, and the node's OnKeyboard reads the polled state and events. No physics step
// runs, so car fields change only through the tests and the key handling.
class RaceKeys : public ::testing::Test {
protected:
    void SetUp() override {
        DInputTest_Reset();
        ASSERT_TRUE(input.Init(reinterpret_cast<HWND>(&g_windowTag), false));
        race = std::make_unique<play::RaceNode>(std::initializer_list<play::Point>{{100, 0}, {0, 0}});
        play::PlayerAtTheGo();
        savedMode = g_CameraMode;
    }
    // gtest calls this even when the assertion in SetUp fails, so race may still be null here,
    // which reset() accepts.
    void TearDown() override {
        race.reset();
        input.Release();
        DInputTest_Reset();
        g_CameraMode = savedMode;
    }
    // One frame: the keys given change state, then the node reads the input.
    void Frame(std::initializer_list<std::pair<int, bool>> keys = {}) {
        // Keys are fed before the poll so that the change reaches the node in this same frame. A
        // key fed as down stays held over later frames until it is fed as up.
        for (const auto& k : keys) DInputTest_FeedKey(k.first, k.second);
        input.PollKeyboard();
        race->node.OnKeyboard(input.keys, input.events, (int)input.eventCount);
    }
    // Press and release take a frame each, so the node sees the key go down and the next Tap
    // starts with it up.
    void Tap(int dik) {
        Frame({{dik, true}});
        Frame({{dik, false}});
    }

    CInput input;
    std::unique_ptr<play::RaceNode> race;
    // The value TearDown writes back if SetUp stops before it has saved the real mode.
    int savedMode = 1;
};

// Up wins over Down, Space over Up, and Left over Right. Steering against the way the wheels still
// point gives 0 first: with steerAngle -0.1, Right yields 0, and it yields 1 once the angle is 0
// or positive.
TEST_F(RaceKeys, ArrowsAndSpaceSetThrottleAndSteering) {
    struct Case {
        const char* what;
        std::initializer_list<int> held;
        float steerAngle;
        int steer;
        int throttle;
    };
    const Case cases[] = {
        {"nothing", {}, 0.0f, 0, 0},
        {"Up", {DIK_UP}, 0.0f, 0, 1},
        {"Down", {DIK_DOWN}, 0.0f, 0, -1},
        {"Up and Down", {DIK_UP, DIK_DOWN}, 0.0f, 0, 1},
        {"Up and Space", {DIK_UP, DIK_SPACE}, 0.0f, 0, -1},
        {"Left", {DIK_LEFT}, 0.0f, -1, 0},
        {"Right", {DIK_RIGHT}, 0.0f, 1, 0},
        {"Left and Right", {DIK_LEFT, DIK_RIGHT}, 0.0f, -1, 0},
        {"Right while the wheels still point left", {DIK_RIGHT}, -0.1f, 0, 0},
        {"Left while the wheels still point right", {DIK_LEFT}, 0.1f, 0, 0},
        {"Right once the wheels point right", {DIK_RIGHT}, 0.1f, 1, 0},
    };
    CCar& car = g_Cars[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        car.steerAngle = c.steerAngle;
        for (int dik : c.held) DInputTest_FeedKey(dik, true);
        Frame();
        EXPECT_EQ(car.steerInput, c.steer);
        EXPECT_EQ(car.throttle, c.throttle);
        // Released in a frame of their own, otherwise the keys would still be held in the next
        // case.
        for (int dik : c.held) DInputTest_FeedKey(dik, false);
        Frame();
    }
}

// Only without the fast physics: the player's car brakes down to the
// waypoint limit (plus 1.5), whatever Up says.
TEST_F(RaceKeys, SlowPhysicsBrakesAboveTheSpeedLimit) {
    CCar& car = g_Cars[0];
    car.speedLimit = 5.0f;
    // With limit 5 the threshold is 6.5, so 6.6 brakes and 6.4 still accelerates. A limit of -1
    // does not brake even at 20, and with fastPhysics set the limit of 5 is ignored.
    const struct {
        uint8_t fast;
        float speed, limit;
        int throttle;
    } cases[] = {{0, 6.6f, 5.0f, -1}, {0, 6.4f, 5.0f, 1}, {0, 20.0f, -1.0f, 1}, {1, 20.0f, 5.0f, 1}};
    for (const auto& c : cases) {
        race->node.fastPhysics = c.fast;
        car.speed = c.speed;
        car.speedLimit = c.limit;
        Frame({{DIK_UP, true}});
        EXPECT_EQ(car.throttle, c.throttle) << "fast " << (int)c.fast << " speed " << c.speed;
        Frame({{DIK_UP, false}});
    }
}

TEST_F(RaceKeys, AComputerDrivenCarIgnoresTheDrivingKeys) {
    CCar& car = g_Cars[0];
    car.isAI = 1;
    car.throttle = 0;
    Frame({{DIK_UP, true}, {DIK_LEFT, true}});
    EXPECT_EQ(car.throttle, 0);
    EXPECT_EQ(car.steerInput, 0);
    Frame({{DIK_UP, false}, {DIK_LEFT, false}});
    // R needs the countdown at 0, so it is set here to leave isAI as the only condition under
    // test.
    race->node.countdown = 0;
    Tap(DIK_R);
    EXPECT_EQ(car.resetRequested, 1) << "R still works";
}

TEST_F(RaceKeys, ResetOnlyAfterTheGoAndOncePerRequest) {
    race->LinkFade(30.0f);
    CCar& car = g_Cars[0];
    race->node.countdown = 2;
    Tap(DIK_R);
    EXPECT_EQ(car.resetRequested, 0) << "not during the countdown";
    EXPECT_EQ(race->fade.fadeIn, 0);

    race->node.countdown = 0;
    // A non-zero alpha makes the restart of the fade visible as a drop to 0.
    race->fade.alpha = 40.0f;
    Tap(DIK_R);
    EXPECT_EQ(car.resetRequested, 1);
    EXPECT_EQ(race->fade.alpha, 0.0f);
    EXPECT_EQ(race->fade.fadeIn, 1);

    // resetRequested is still 1 from the R before, since no scene update has run to handle it; an
    // alpha that stays at 120 shows that the fade was not restarted.
    race->fade.alpha = 120.0f;
    Tap(DIK_R);
    EXPECT_EQ(race->fade.alpha, 120.0f) << "a second R while the reset is pending starts nothing";
}

TEST_F(RaceKeys, CWrapsThroughTheFirstThreeCameraModes) {
    // Pairs of mode before and mode after. Modes beyond the first three go to 0 rather than one
    // further, so 5 and 7 both give 0.
    const int cases[][2] = {{0, 1}, {1, 2}, {2, 0}, {5, 0}, {7, 0}};
    for (const auto& c : cases) {
        g_CameraMode = c[0];
        Tap(DIK_C);
        EXPECT_EQ(g_CameraMode, c[1]) << "from " << c[0];
    }
    g_CameraMode = 0;
    race->node.countdown = 4;
    g_Cars[0].isAI = 1;
    Tap(DIK_C);
    EXPECT_EQ(g_CameraMode, 1) << "no condition on the car or the countdown";
}

TEST_F(RaceKeys, NothingWhileTheSceneDoesNotRun) {
    g_Scene.running = 0;
    // With the countdown at 0, R would work in a running scene, so only the stopped scene can hold
    // it back.
    race->node.countdown = 0;
    g_CameraMode = 1;
    Frame({{DIK_UP, true}, {DIK_C, true}, {DIK_R, true}});
    EXPECT_EQ(g_Cars[0].throttle, 0);
    EXPECT_EQ(g_CameraMode, 1);
    EXPECT_EQ(g_Cars[0].resetRequested, 0);
    // g_Scene is shared by the tests of this program, so the flag is put back for the next one.
    g_Scene.running = 1;
}

// Moving right lowers the yaw: 5 - 10 = -5, and -5 + 359 = 354. Above 360 a full 360 comes off, so
// 355 + 10 = 365 becomes 5. The pitch falls as dy grows and is held within -88 and 88.
TEST(RaceMouse, TurnsTheListenerAngles) {
    play::RaceNode race({{100, 0}, {0, 0}});
    struct Case {
        float yaw, pitch;
        LONG dx, dy;
        float yawAfter, pitchAfter;
    };
    // Below 0 the yaw gains 359, not 360.
    const Case cases[] = {
        {5, 0, 10, 0, 354, 0},
        {0, 0, 0, -100, 0, 88},
        {0, 0, 0, 100, 0, -88},
        {355, 0, -10, 0, 5, 0},
        {100, 10, 20, 5, 80, 5},
    };
    for (const Case& c : cases) {
        g_CameraYaw = c.yaw;
        g_CameraPitch = c.pitch;
        DIMOUSESTATE m{};
        m.lX = c.dx;
        m.lY = c.dy;
        race.node.OnMouse(nullptr, m, 0, 0.5f, 0.5f);
        EXPECT_FLOAT_EQ(g_CameraYaw, c.yawAfter);
        EXPECT_FLOAT_EQ(g_CameraPitch, c.pitchAfter);
    }
}

}  // namespace
