// The race controller ("GameLogic", a scene controller): race settings that
// the front end writes after the scene is loaded, the closed waypoint loop and
// the painted dust cells of the scene file, the bonus items, countdown and
// race timers. Start creates the physics world and puts the cars of g_Cars on
// the grid; Update runs the race tick; Stop destroys the world.
//
// The node is split over files by concern:
//   GameLogic.cpp            node, descriptor, body, lifecycle, globals
//   GameLogic_Tick.cpp       the race tick, neighbour sensing, race positions, 3D sound
//   GameLogic_Grid.cpp       start grid, start line, waypoint line
//   GameLogic_Physics.cpp    physics world, terrain collision, collision rules, sub-steps
//   GameLogic_PlayHooks.cpp  input, camera, bonuses, music and sound set
//   GameLogic_DrawHooks.cpp  drawing, HUD values, dust
//   GameLogic_Editor.cpp     waypoint editor, dust-cell painting
#pragma once

#include <cstdint>
#include <vector>

#include "engine/BufferManager.h"
#include "engine/MeshManager.h"
#include "engine/Particles.h"
#include "engine/TextureManager.h"
#include "platform/bass/bass.h"
#include "platform/tokamak/tokamak.h"
#include "race/Car.h"
#include "race/TNode_GFX_Physics.h"
#include "scene/TNode.h"
#include "scene/TNode_Desc.h"

class TNode_Terra;

// One point of the closed loop; the last one is the start and finish line.
struct Waypoint {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float Spd_L = -1.0f;  // speed limit, -1 none
    int UseTr = 1;        // 1: heights of things placed on the segment ending here come from the terrain
};

struct WaypointPath {
    int selected = -1;
    uint16_t count = 0;  // always points.size()
    std::vector<Waypoint> points;
    ResourceId lineVB;  // line strip of count + 1 vertices; -1 none
};

struct DustCell {
    int x = 0;  // terrain column
    int z = 0;  // terrain row
};

// 0 none, 1 "Acceleration", 2 "Slow Down", 3 "Ghost Car", 4 "Slow Motion".
typedef int BonusKind;
enum { BonusNone = 0, BonusAcceleration = 1, BonusSlowDown = 2, BonusGhostCar = 3, BonusSlowMotion = 4 };

struct BonusItem {
    int kind = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float timer = 0.0f;  // one count per 100 ms of race time
};

// A sample with the place and base volume of its last start.
struct PositionalSound {
    ResourceId sample;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float volume = 0.0f;  // 0..100
};

class TNode_GameLogic : public TNode {
public:
    // Link slots (TNode::links), looked up by Init and again while null.
    enum { LinkTerra = 0, LinkStartLine = 1, LinkHud = 2, LinkFont = 3, LinkFade = 4, LinkCount = 5 };

    uint8_t terraLayerOnCars = 1;
    int shadowMode = 2;
    int reflectionMode = 2;
    int dustMode = 1;
    uint8_t slowMotionTrails = 1;
    uint8_t fastPhysics = 1;  // physics time factor 4.0 instead of 3.2
    TextureRef shadowTarget;
    TextureRef shadowDepth;
    int carType[4] = {0, 1, 2, 3};  // index into g_CarList per slot, -1 no car
    int viewedCar = 0;
    int countdown = 0;  // 5 down to 0 (0: the race runs)
    float countdownMs = 0.0f;
    float cameraDistance = 30.0f;
    float cameraYaw = 90.0f;
    float messageTimer = 0.0f;
    uint8_t editKeyZ = 0, editKeyC = 0, editKeyL = 0;
    float finishTimer = 0.0f;  // ms since the viewed car finished, held at 5000
    float dustTimer = 0.0f;
    int laps = 4;
    float bonusFlash = 0.0f;
    int bonusCount = 4;
    BonusItem bonuses[4];
    BillboardVertex bonusQuad[6];
    ResourceId bonusVB;
    TextureRef bonusTexture;
    int pickedCellX = -1, pickedCellZ = -1;
    uint8_t editorEnabled = 0;
    std::vector<DustCell> dustCells;
    WaypointPath path;
    int gizmoAxis = 0;
    MeshRef sphereMesh;

    // Terrain collision mesh handed to the physics world (kept while it lives).
    std::vector<neV3> terrainVertices;
    std::vector<neTriangle> terrainTriangles;

    TNode_GameLogic();
    ~TNode_GameLogic() override;

    void Init() override;
    void Save(std::ostream& out) override;
    void Load(std::istream& in) override;
    void Render(IDirect3DDevice8* device) override;
    void Update(float dt) override;
    void Reserved6(DWORD, DWORD, DWORD) override {}
    void OnSelect(bool) override {}
    void Reserved8() override {}
    void OnMouse(IDirect3DDevice8* device, DIMOUSESTATE state, int buttons, float x, float y) override;
    void OnKeyboard(const BYTE* keys, DIDEVICEOBJECTDATA* events, int count) override;
    void Start() override;
    void Pause() override;
    void Resume() override;
    void Stop() override;
    void Release() override;
    TNode_Desc* GetDesc() override;
    static TNode_Desc* Desc();

    void CopyFrom(const TNode_GameLogic& source);

    // Front end.
    void SetAiLevel(int level);
    int GetPlayerPosition();
    float GetPlayerBestLap();

    // The linked terrain, or null.
    TNode_Terra* Terrain() const;
    // A slot holds a car that takes part in the race.
    bool IsPresent(int slot) const { return slot >= 0 && slot < 4 && carType[slot] != -1; }

    // Physics world.
    void CreatePhysicsWorld();
    void BuildTerrainCollision();
    static void OnCollision(const neCollisionInfo& info);
    void ApplyCollisionRules();
    // Advances the world for a frame of dt ms; returns the number of steps.
    int AdvancePhysics(float dt);

    // Tick.
    void UpdatePositions();
    void SenseNeighbours();
    void UpdateSound();

    // Grid, start line, waypoint line.
    void PlaceCarsOnGrid();
    void PlaceStartLine();
    void RebuildWaypointLine();
    void FillWaypointLine();

    // Bonuses.
    void RespawnBonus(int item);
    void UpdateGhostStates();
    void PickUpBonuses();
    // Eases the car's time scale and returns its slow factor for the car step.
    float UpdateTimeScale(int slot, float dt);
    void RenderBonuses(IDirect3DDevice8* device);

    // Music and sound set.
    void LoadRaceSounds();
    void StartRaceSounds();
    void ReadRaceMusicList(const char* path);
    static void CALLBACK OnRaceMusicEnd(HSYNC handle, DWORD channel, DWORD data, void* user);
    // Stop: stops and frees the engine loops and the music stream of Start.
    void StopRaceSounds();

    // Camera, HUD values, dust.
    void UpdateCamera(float dt);
    void UpdateHud();
    void UpdateDust(float dt);

    // Waypoint editor and dust-cell painting (GameLogic_Editor.cpp); they act
    // only while the editing flag is set, which the game never sets here.
    void OnEditorKeyboard(const BYTE* keys, DIDEVICEOBJECTDATA* events, int count);
    void OnEditorMouse(IDirect3DDevice8* device, const DIMOUSESTATE& state, int buttons, float x, float y);
    void DragWaypoint(float dx, float dz);
    void MoveWaypointToEye(float x, float z);
    void InsertWaypoint(float x, float z);
    void DeleteWaypoint();
    void SelectNextWaypoint();
    void SelectPrevWaypoint();
    void AdjustSpeedLimit(float delta);
    void ToggleSpeedLimit();
    void ToggleUseTerrain();
    void RotateWaypointsLeft();
    void RotateWaypointsRight();
    void ReverseWaypoints();
    void PickWaypoint(IDirect3DDevice8* device, float px, float py);
};

class TNode_GameLogic_Desc : public TNode_Desc {
public:
    bool GetTypeFlag() override { return false; }
    const char* GetTypeName() override { return "GameLogic"; }
    const char* GetCategory() override { return "SceneController"; }
    TNode* Create() override;
    TNode* Clone(TNode* source) override;
};

// The fixed sub-steps of a frame of dtMs milliseconds: returns the number of
// whole steps of kPhysicsStep and writes the final, shorter step (never below
// 0.8 of a whole step) into *finalStep.
constexpr float kPhysicsStep = 0.003125f;
int PlanSubSteps(float dtMs, bool fastPhysics, float* finalStep);

// Heading in degrees of the direction (dx, dz), from +x towards +z, 0..360;
// 0 when both are 0.
float SegmentHeading(float dx, float dz);
// Waypoint index i wrapped into a loop of n (n > 0).
inline int WrapIndex(int i, int n) { return n > 0 ? ((i % n) + n) % n : 0; }

extern TNode_GameLogic* g_GameLogic;
extern int g_RaceOrder[4];
extern CParticles g_DustParticles;
extern int g_SlowEffect;
extern PositionalSound g_CrashSounds[7];
extern ResourceId g_BonusSound2D;
extern PositionalSound g_BonusSound3D;
extern ResourceId g_BeepSample;
extern ResourceId g_EngineChannels[4];
extern ResourceId g_MusicStream;
extern std::vector<struct NameEntry> g_RaceMusicList;
extern int g_RaceMusicIndex;
extern float g_AudioTimer;

// Race camera: mode 0..5, eye, and the mouse-turned listener angles.
extern int g_CameraMode;
extern D3DXVECTOR3 g_CameraEye;
extern float g_CameraYaw;
extern float g_CameraPitch;
