// Physics component of a mesh node ("TokamakPhysics" in scene files): its
// collision primitives, mass and body kind. When the scene starts it gives
// the node a body in the race's physics world: kind 0 a fixed (animated)
// body, kind 1 a rigid body that the simulation moves and that the component
// then draws the node from; any other kind builds nothing.
#pragma once

#include <iosfwd>
#include <vector>

#include "engine/MeshManager.h"
#include "platform/tokamak/tokamak.h"
#include "scene/TNode.h"

// The race's physics world; null while no race runs. The race controller
// creates and destroys it; components only add bodies to it.
extern neSimulator* g_Simulator;

struct PhysicsPrimitive {
    float pos[3];   // centre in the owner's frame
    float size[3];  // box: full sizes; sphere: diameter in x; cylinder: diameter x, height y
    int type;       // 0 box, 1 sphere, 2 cylinder
};

class TNode_GFX_Physics : public TNode_GFX {
public:
    // Primitives beyond this in one body are dropped.
    enum { MaxPrimitives = 256 };

    MeshRef cubeMesh;
    MeshRef sphereMesh;
    MeshRef cylinderMesh;
    float savedPosition[3] = {};
    float lastScale = 1.0f;
    int editMode = 0;
    int bodyKind = 0;
    uint8_t editKeyZ = 0, editKeyX = 0, editKeyC = 0;
    int selectedPrimitive = 0;
    std::vector<PhysicsPrimitive> primitives;
    float mass = 1.0f;
    D3DXMATRIX savedRotation;
    neRigidBody* body = nullptr;  // kind 1 only; owned by the physics world
    uint8_t bodyActive = 0;

    TNode_GFX_Physics();

    void Save(std::ostream& out) override;
    void Load(std::istream& in) override;
    void Attach(IDirect3DDevice8* device, TNode* owner) override;
    void Update(float dt) override;
    void Render(IDirect3DDevice8* device) override;
    void OnMouse(IDirect3DDevice8* device, DIMOUSESTATE state, int buttons, float x, float y) override;
    void OnKeyboard(const BYTE* keys, DIDEVICEOBJECTDATA* events, int count) override;
    void Start() override;
    void Stop() override;
    void Release() override;
    TNode_GFX_Desc* GetDesc() override;
    int GetBodyKind() const override { return bodyKind; }
    static TNode_GFX_Desc* Desc();

    void CopyFrom(const TNode_GFX_Physics& source);
    void CopySettings(const TNode_GFX_Physics& source);
    void ResizePrimitive(float dx, float dy, float dz);
    void MovePrimitive(float dx, float dy, float dz);
};
