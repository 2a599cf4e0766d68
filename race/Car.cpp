// The car record: construction, set-up from its car description, meshes,
// the rigid body with its boxes and wheel sensors, and release.
#include <cstring>

#include "engine/Mesh.h"
#include "race/Car.h"
#include "race/DataLists.h"
#include "race/TNode_GFX_Physics.h"

// Takes a car from its description to something the race can draw and simulate. SetParams copies
// the description into the car, and LoadMeshes and CreatePhysics then read only those copies, so
// it must run before both. Release gives back just the shadow buffer; the body stays with the
// physics world.
CCar g_Cars[4];
CControllerCB g_ControllerCB;

namespace {

neV3 V3(const float* p) { return neV3(p[0], p[1], p[2]); }

// Scales the mesh to the given height before loading its textures; when the manager yields no mesh
// for the reference, both steps are skipped.
void LoadScaled(MeshRef& ref, const char* name, float height) {
    // No name, no mesh (the folder itself is not a mesh file).
    if (!name[0]) {
        ref = MeshRef();
        return;
    }
    ref = g_MeshManager.Load(name, "Meshes/Cars/");
    if (CMesh* m = g_MeshManager.GetMesh(ref)) {
        m->ScaleToSizeY(height);
        m->LoadTextures();
    }
}

}  // namespace

// Covers the members that have no initialiser in the class.
CCar::CCar() {
    D3DXMatrixIdentity(&rotation);
    for (neT3& t : wheelTransforms) t.SetIdentity();
    for (neV3& p : wheelPoints) p.SetZero();
}

void CCar::SetParams(CarDesc d) {
    maxSpeed = d.MAX_SPEED;
    maxReverseSpeed = d.MAX_REVERSE_SPEED;
    accel = d.ACCEL;
    maxSteer = d.MAX_STEER;
    steerRate = d.STEER;
    mass = d.MASS;
    frontSpring = d.front_spring;
    rearSpring = d.rear_spring;
    std::memcpy(bodyMesh, d.bodyMesh, sizeof bodyMesh);
    // A name that fills the whole array is cut to 127 characters, so it still ends in a zero.
    bodyMesh[sizeof bodyMesh - 1] = '\0';
    bodyHeight = d.bodyHeight;
    std::memcpy(bodyOffset, d.bodyOffset, sizeof bodyOffset);
    box1Size = V3(d.box1Size);
    box1Pos = V3(d.box1Pos);
    box2Size = V3(d.box2Size);
    box2Pos = V3(d.box2Pos);
    std::memcpy(wheelMesh, d.wheelMesh, sizeof wheelMesh);
    wheelMesh[sizeof wheelMesh - 1] = '\0';
    wheelHeight = d.wheelHeight;
    for (int i = 0; i < 4; ++i) wheelPoints[i] = V3(d.wheelPoints[i]);
    rubberBand = 1.0f;
}

void CCar::LoadMeshes() {
    LoadScaled(bodyMeshRef, bodyMesh, bodyHeight);
    LoadScaled(wheelMeshRef, wheelMesh, wheelHeight);
    shadowTriangleCount = 0;
    // A restart keeps the buffer of the earlier start.
    if (shadowVB < 0) g_BufferManager.CreateVB(shadowVB, 0x152, 150);
}

void CCar::CreatePhysics(int id) {
    collisionId = id;
    // Cleared first, so a failed set-up leaves null and not a body from an earlier race.
    body = nullptr;
    if (!g_Simulator) return;
    neRigidBody* b = g_Simulator->CreateRigidBody();
    if (!b) return;
    b->CollideConnected(true);
    const neV3* sizes[2] = {&box1Size, &box2Size};
    const neV3* places[2] = {&box1Pos, &box2Pos};
    for (int k = 0; k < 2; ++k) {
        neGeometry* g = b->AddGeometry();
        g->SetBoxSize(*sizes[k]);
        neT3 t;
        t.SetIdentity();
        t.pos = *places[k];
        g->SetTransform(t);
    }
    // Sensors are added in wheelPoints order, front pair first, each pointing straight down in the
    // car frame.
    for (int i = 0; i < 4; ++i) b->AddSensor()->SetLineSensor(wheelPoints[i], neV3(0.0f, -1.0f, 0.0f));
    b->AddController(&g_ControllerCB, 0);
    b->UpdateBoundingInfo();
    // Only the second box and the mass shape the inertia; the first box affects collisions alone.
    b->SetInertiaTensor(neBoxInertiaTensor(box2Size, mass));
    b->SetMass(mass);
    // Stores the car's address for the controller callback, so the car must not move while the
    // body lives.
    b->SetUserData(this);
    body = b;
    b->SetCollisionID(collisionId);
}

void CCar::Release() {
    if (shadowVB >= 0) g_BufferManager.ReleaseVB(shadowVB);
    // Back to no buffer: a second Release does nothing, and the next LoadMeshes creates a new one.
    shadowVB = ResourceId();
    shadowTriangleCount = 0;
}
