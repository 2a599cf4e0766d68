// The race car: driving parameters from its car description, body and wheel
// meshes, a rigid body with two collision boxes and four wheel sensors, and
// all of its race state. Four of them live in g_Cars for the whole run; slot 0
// is the player's place on the grid.
//
// Car frame: x forward, y up, z to the car's left. heading is in degrees from
// +x towards +z, 0..360, so the forward direction is (cos h, 0, sin h).
#pragma once

#include <cstdint>

#include "engine/BufferManager.h"
#include "engine/MeshManager.h"
#include "engine/TextureManager.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx8math.h"
#include "platform/tokamak/tokamak.h"

struct CarDesc;

// Controller callback of every car body: finds the car in the body's user
// data and lets it set the step's force and torque.
class CControllerCB : public neRigidBodyControllerCallback {
public:
    void RigidBodyControllerCallback(neRigidBodyController* controller, float timeStep) override;
};

class CCar {
public:
    float shadowBounds[6] = {};  // maxX, minX, maxY, minY, maxZ, minZ of the terrain under the car
    ResourceId shadowVB;         // 150 BillboardVertex of the shadow receiver; -1 none
    int shadowTriangleCount = 0;
    float rubberBand = 0.0f;  // computer car's catch-up term -3..3; 1.0 after SetParams
    uint8_t active = 0;       // drives (from the go until it has finished)
    uint8_t started = 1;      // the force model applies its forces
    uint8_t isAI = 0;         // driven by the computer
    int aiLevel = 2;          // 0 easy, 1 medium, 2 hard
    int targetWaypoint = 0;
    int reachedWaypoint = 0;     // waypoints passed in loop order in this lap, 0..n
    int wrongWay = 0;            // 0..3
    float wrongWayAlpha = 0.0f;  // 0..255
    float timeScale = 0.0f;      // 0.45..1.0
    float segmentProgress = 0.0f;
    int carLeftSide = 0;
    int carRightSide = 0;
    int carAhead = 0;
    int bonusKind = 0;
    float bonusTime = 0.0f;      // seconds
    float segmentPoint[3] = {};  // foot of the perpendicular on the current segment
    float speedLimit = 0.0f;     // -1 none
    uint8_t resetRequested = 0;
    float lapTime = 0.0f;  // seconds
    float bestLap = 0.0f;  // seconds, -1 before the first full lap
    int lap = 0;           // 1 at the start; finished when above the race's laps
    uint8_t ghost = 0;
    float ghostBlink = 0.0f;
    float ghostTimer = 0.0f;
    float position[3] = {};
    float prevPosition[3] = {};
    D3DXMATRIX rotation;  // rows: the body's x, y and z axes
    float bodyOffsetWorld[3] = {};
    float stuckTime = 0.0f;
    uint8_t stuck = 0;
    float mass = 0.0f;
    float frontSpring = 0.0f;
    float rearSpring = 0.0f;
    float maxSpeed = 0.0f;
    float maxReverseSpeed = 0.0f;
    float accel = 0.0f;
    int throttle = 0;    // 1 accelerate, -1 brake or reverse, 0 coast
    float speed = 0.0f;  // signed drive of the front wheels
    float prevBodySpeed = 0.0f;
    float heading = 0.0f;      // degrees 0..360
    float maxSteer = 0.0f;     // radians
    float steerRate = 0.0f;    // radians per millisecond
    int steerInput = 0;        // 1 to a positive angle (right), -1 left, 0 centre
    float steerAngle = 0.0f;   // radians
    float suspension[4] = {};  // wheel point to ground along the sensor, at most 0.4
    neV3 frontWheelAxis{0.0f, 0.0f, 0.0f};
    float wheelSpin[4] = {};  // half turns
    float wheelTorque[4] = {};
    neV3 box1Size{0.0f, 0.0f, 0.0f}, box1Pos{0.0f, 0.0f, 0.0f};
    neV3 box2Size{0.0f, 0.0f, 0.0f}, box2Pos{0.0f, 0.0f, 0.0f};
    neT3 wheelTransforms[4];
    neV3 wheelPoints[4];          // car frame: 0 and 1 front, 2 and 3 rear
    int collisionId = 0;          // 15 + slot
    neRigidBody* body = nullptr;  // owned by the physics world
    char bodyMesh[128] = {};
    float bodyHeight = 0.0f;
    float bodyOffset[3] = {};
    MeshRef bodyMeshRef;
    char wheelMesh[128] = {};
    float wheelHeight = 0.0f;
    MeshRef wheelMeshRef;
    int racePosition = 0;  // 1..4, 0 before the first update

    CCar();

    // Set-up at the race start (slot 3 first): SetParams, LoadMeshes,
    // CreatePhysics(15 + slot), Reset, SetBodyPose.
    void SetParams(CarDesc desc);
    void LoadMeshes();
    void CreatePhysics(int id);
    void Reset();
    void SetBodyPose(const float pos[3], const float angles[3]);

    // Car step before the physics (dt seconds, k slow factor) and after it.
    void Update(float dt, float k);
    void ApplyForces(neRigidBodyController* controller);
    void SyncFromBody(float dt);

    // Place on the waypoint loop.
    void ProjectOnSegment();
    // The target waypoint (of a loop of n) is reached: the next one becomes
    // the target, the reached count follows when taken in order, and the
    // loop's end counts the lap and the best lap. Returns the new target.
    int PassTargetWaypoint(int n);
    void PlaceOnRoad();
    void DrivePlayer();
    void DriveAI();

    // Drawing (the race render pass).
    void RenderBody(IDirect3DDevice8* device, uint8_t trail, float dx, float dy, float dz);
    void RenderWheels(IDirect3DDevice8* device, uint8_t trail, float dx, float dy, float dz);
    void RenderBlobShadow(IDirect3DDevice8* device);
    void RenderProjectedShadow(IDirect3DDevice8* device, TextureRef target, TextureRef depth);
    void RenderShadowTexture(IDirect3DDevice8* device, TextureRef target, TextureRef depth);
    void BuildShadowReceiver(float x, float z, float w, float h);
    void BuildBlobShadow(float x, float z, float w, float h);
    void RenderLayerPass(IDirect3DDevice8* device);

    // Frees the shadow buffer.
    void Release();
};

extern CCar g_Cars[4];
extern CControllerCB g_ControllerCB;
