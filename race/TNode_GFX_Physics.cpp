/*
 * Ties a scene node to a body in the physics world. Load or the editor fills the primitives, and
 * Start turns them into the geometries of a fixed or a rigid body. While a rigid body is active,
 * Render copies its pose into the owner before drawing it, so the owner's own pose is saved by
 * Start and put back by Stop. Update keeps the primitive sizes in step with the owner's scale,
 * with lastScale as the reference. With no active body, Render draws the primitives themselves in
 * editing mode.
 */
#include "race/TNode_GFX_Physics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>

#include "engine/Input.h"
#include "engine/Log.h"
#include "scene/SceneTokens.h"
#include "scene/TNode_Desc.h"
#include "terrain/BodyTokens.h"

neSimulator* g_Simulator = nullptr;

namespace {

class TNode_GFX_Physics_Desc : public TNode_GFX_Desc {
public:
    const char* GetTypeName() override { return "TokamakPhysics"; }
    const char* GetOwnerType() override { return "EMD"; }
    TNode_GFX* Create() override { return new TNode_GFX_Physics; }
    TNode_GFX* Clone(TNode_GFX* source) override {
        TNode_GFX_Physics* c = new TNode_GFX_Physics;
        c->CopyFrom(*static_cast<TNode_GFX_Physics*>(source));
        return c;
    }
    void CopySettings(TNode_GFX* source, TNode_GFX* destination) override {
        // Desc hands out one static descriptor, so equal pointers prove that both components are
        // of this kind and the casts below hold.
        if (!source || !destination || source->GetDesc() != this || destination->GetDesc() != this) return;
        static_cast<TNode_GFX_Physics*>(destination)->CopySettings(*static_cast<TNode_GFX_Physics*>(source));
    }
};

neM3 RotationFrom(const D3DXMATRIX& m) {
    neM3 r;
    r.SetFromRowMajor44(&m._11);
    return r;
}

void AddGeometries(neBodyBase* body, const std::vector<PhysicsPrimitive>& primitives) {
    for (const PhysicsPrimitive& p : primitives) {
        neGeometry* g = body->AddGeometry();
        if (!g) continue;
        if (p.type == 0) g->SetBoxSize(p.size[0], p.size[1], p.size[2]);
        else if (p.type == 1) g->SetSphereDiameter(p.size[0]);
        else if (p.type == 2) g->SetCylinder(p.size[0], p.size[1]);
        neT3 t;
        t.SetIdentity();
        t.pos.Set(p.pos[0], p.pos[1], p.pos[2]);
        g->SetTransform(t);
    }
    // The bounds are worked out from the geometries, so this comes after the last one is added.
    body->UpdateBoundingInfo();
}

}  // namespace

TNode_GFX_Desc* TNode_GFX_Physics::Desc() {
    static TNode_GFX_Physics_Desc desc;
    return &desc;
}

TNode_GFX_Desc* TNode_GFX_Physics::GetDesc() { return Desc(); }

// D3DXMATRIX does not initialise itself, so the identity is set here.
TNode_GFX_Physics::TNode_GFX_Physics() { D3DXMatrixIdentity(&savedRotation); }

// The order written here is the order Load reads: count, then position, size and type of each
// primitive, then mass and body kind.
void TNode_GFX_Physics::Save(std::ostream& out) {
    out << primitives.size() << "\n";
    for (const PhysicsPrimitive& p : primitives) {
        out << p.pos[0] << " " << p.pos[1] << " " << p.pos[2] << "\n";
        out << p.size[0] << " " << p.size[1] << " " << p.size[2] << "\n";
        out << p.type << "\n";
    }
    out << mass << "\n" << bodyKind << "\n";
}

// Replaces the primitives. When the body ends early or a value cannot be read, the primitives read
// so far stay, and mass and bodyKind keep their former values if they were not reached.
void TNode_GFX_Physics::Load(std::istream& in) {
    primitives.clear();
    selectedPrimitive = 0;
    // The loaded sizes already fit the owner's present scale. With an old reference of 1 and a
    // scale of 2, the next Update would double them.
    if (owner) lastScale = owner->scale.x;
    long count = 0;
    BodyRead r = ReadBodyLong(in, &count);
    // Also covers a failed read: count stays 0, the loop is skipped and the check after it
    // returns.
    if (count < 0) count = 0;
    // The count is checked against the body: reading stops at its "End".
    for (long k = 0; r == Got && k < count; ++k) {
        PhysicsPrimitive p{};
        long type = 0;
        r = ReadBodyFloats(in, &p.pos[0], &p.pos[1], &p.pos[2], &p.size[0], &p.size[1], &p.size[2]);
        if (r == Got) r = ReadBodyLong(in, &type);
        if (r != Got) {
            if (r == BodyEnded) g_Log.Write("Physics: fewer primitives than counted");
            return;
        }
        for (float& v : p.pos) v = std::isfinite(v) ? v : 0.0f;
        for (float& v : p.size) v = std::isfinite(v) ? v : 0.0f;
        // Clamped while still a long so the cast cannot change it. A type of 7 becomes 3, which
        // like -1 selects no shape.
        p.type = (int)std::max(-1L, std::min(type, 3L));
        // Primitives past the limit are still read, which leaves the stream at the mass.
        if (primitives.size() < MaxPrimitives) primitives.push_back(p);
    }
    if (r != Got) return;
    float m = mass;
    if (ReadBodyFloat(in, &m) != Got) return;
    mass = std::isfinite(m) ? m : 1.0f;
    long kind = 0;
    if (ReadBodyLong(in, &kind) != Got) return;
    // The clamp makes the value fit an int; Start builds a body only for 0 and 1.
    bodyKind = (int)std::max(-1L, std::min(kind, 1000L));
}

// Resets the component to one box of the node's scale, mass 1 and a fixed body. Without a node the
// box has zero size. Load, when it follows, replaces these defaults.
void TNode_GFX_Physics::Attach(IDirect3DDevice8*, TNode* node) {
    editing = 0;
    owner = node;
    lastScale = node ? node->scale.x : 1.0f;
    editMode = 0;
    primitives.clear();
    PhysicsPrimitive box{};
    if (node) {
        box.size[0] = node->scale.x;
        box.size[1] = node->scale.y;
        box.size[2] = node->scale.z;
    }
    box.type = 0;
    primitives.push_back(box);
    mass = 1.0f;
    selectedPrimitive = 0;
    bodyKind = 0;
    cubeMesh = g_MeshManager.Load("Cube.emd", "Meshes/");
    sphereMesh = g_MeshManager.Load("Sphere.emd", "Meshes/");
    cylinderMesh = g_MeshManager.Load("cylinder.EMD", "Meshes/");
    bodyActive = 0;
    body = nullptr;
}

// Scales all three sizes by the change in the owner's x scale: from 2 to 3 they grow by 1.5. The
// primitives' positions are not scaled.
void TNode_GFX_Physics::Update(float) {
    if (!owner || owner->dirty <= 0) return;
    const float s = owner->scale.x;
    // A zero old scale gives no ratio; the primitives then keep their sizes.
    if (lastScale != 0.0f && std::isfinite(lastScale) && std::isfinite(s)) {
        const float f = s / lastScale;
        for (PhysicsPrimitive& p : primitives)
            for (float& v : p.size) v *= f;
    }
    lastScale = s;
}

void TNode_GFX_Physics::Render(IDirect3DDevice8* device) {
    if (!owner) return;
    if (bodyActive && body) {
        neT3 t = body->GetTransform();
        D3DXMATRIX r;
        t.rot.GetRowMajor44(&r._11);
        D3DXVECTOR3 o(0.0f, 0.0f, 0.0f);
        if (selectedPrimitive >= 0 && selectedPrimitive < (int)primitives.size()) {
            const float* p = primitives[selectedPrimitive].pos;
            // Row vector times matrix, which turns the primitive's centre from the body's frame
            // into world directions.
            o = D3DXVECTOR3(p[0] * r._11 + p[1] * r._21 + p[2] * r._31, p[0] * r._12 + p[1] * r._22 + p[2] * r._32,
                            p[0] * r._13 + p[1] * r._23 + p[2] * r._33);
        }
        owner->position = D3DXVECTOR3(t.pos.X() + o.x, t.pos.Y() + o.y, t.pos.Z() + o.z);
        owner->rotation = r;
        owner->dirty = 2;
        owner->Render(device);
        return;
    }
    if (!editing || !device) return;
    // Editor: the primitives as translucent meshes at the owner's place.
    for (size_t k = 0; k < primitives.size(); ++k) {
        const PhysicsPrimitive& p = primitives[k];
        CMesh* m = nullptr;
        float sx = p.size[0], sy = p.size[1], sz = p.size[2];
        // A sphere takes its x size on all axes and a cylinder its x size for z as well, matching
        // what AddGeometries uses. Other types leave m null and are skipped.
        if (p.type == 0) m = g_MeshManager.GetMesh(cubeMesh);
        else if (p.type == 1) { m = g_MeshManager.GetMesh(sphereMesh); sy = sz = sx; }
        else if (p.type == 2) { m = g_MeshManager.GetMesh(cylinderMesh); sz = sx; }
        if (!m) continue;
        auto extent = [&](int a) {
            float e = m->boundsMax[a] - m->boundsMin[a];
            return e > 0.0f ? e : 1.0f;
        };
        // Dividing by the mesh's own extent makes the drawn size equal the primitive's: size 3 on
        // a mesh 2 wide gives scale 1.5. A flat axis counts as 1 to avoid dividing by zero.
        m->SetScale(sx / extent(0), sy / extent(1), sz / extent(2));
        m->SetRotationMatrix(owner->rotation);
        const D3DXMATRIX& r = owner->rotation;
        m->SetPosition(owner->position.x + p.pos[0] * r._11 + p.pos[1] * r._21 + p.pos[2] * r._31,
                       owner->position.y + p.pos[0] * r._12 + p.pos[1] * r._22 + p.pos[2] * r._32,
                       owner->position.z + p.pos[0] * r._13 + p.pos[1] * r._23 + p.pos[2] * r._33);
        m->blendOpaquePass = 1;
        m->showAxes = (int)k == selectedPrimitive;
        m->Render(device);
        // The mesh comes from the shared manager, so the flag is cleared for whoever draws it
        // next.
        m->showAxes = 0;
    }
}

// Records which axis keys are held; OnMouse reads them to decide where its movement goes.
void TNode_GFX_Physics::OnKeyboard(const BYTE* keys, DIDEVICEOBJECTDATA*, int) {
    if (!editing || !keys) return;
    editKeyZ = KeyHeld(keys, DIK_Z) ? 1 : 0;
    editKeyX = KeyHeld(keys, DIK_X) ? 1 : 0;
    editKeyC = KeyHeld(keys, DIK_C) ? 1 : 0;
}

// Horizontal movement drives x and z, vertical movement drives y with its sign reversed because lY
// grows downwards. With Z held, 10 counts to the right give 2.5 units in x. Edit mode 0 resizes
// and any other value moves.
void TNode_GFX_Physics::OnMouse(IDirect3DDevice8*, DIMOUSESTATE state, int, float, float) {
    if (!editing) return;
    const float dx = editKeyZ ? 0.25f * state.lX : 0.0f;
    const float dy = editKeyX ? -0.25f * state.lY : 0.0f;
    const float dz = editKeyC ? 0.25f * state.lX : 0.0f;
    if (editMode == 0) ResizePrimitive(dx, dy, dz);
    else MovePrimitive(dx, dy, dz);
}

void TNode_GFX_Physics::ResizePrimitive(float dx, float dy, float dz) {
    if (selectedPrimitive < 0 || selectedPrimitive >= (int)primitives.size()) return;
    float* s = primitives[selectedPrimitive].size;
    // The floor keeps sizes positive: 1 with a change of -2.5 becomes 0.01. It applies to all
    // three axes, even those with no change.
    s[0] = std::max(0.01f, s[0] + dx);
    s[1] = std::max(0.01f, s[1] + dy);
    s[2] = std::max(0.01f, s[2] + dz);
}

void TNode_GFX_Physics::MovePrimitive(float dx, float dy, float dz) {
    if (selectedPrimitive < 0 || selectedPrimitive >= (int)primitives.size()) return;
    float* p = primitives[selectedPrimitive].pos;
    p[0] += dx;
    p[1] += dy;
    p[2] += dz;
}

// Needs the physics world to exist already. A fixed body is not remembered, so bodyActive stays 0
// and Stop leaves that node alone; only the rigid kind hands the owner's pose to the simulation.
void TNode_GFX_Physics::Start() {
    if (!g_Simulator || !owner) return;
    const neV3 pos(owner->position.x, owner->position.y, owner->position.z);
    if (bodyKind == 0) {
        neAnimatedBody* b = g_Simulator->CreateAnimatedBody();
        if (!b) return;
        AddGeometries(b, primitives);
        b->SetPos(pos);
        b->SetRotation(RotationFrom(owner->rotation));
        b->SetCollisionID(1);
    } else if (bodyKind == 1) {
        neRigidBody* b = g_Simulator->CreateRigidBody();
        if (!b) return;
        body = b;
        if (primitives.size() > 1) b->CollideConnected(true);
        AddGeometries(b, primitives);
        const float e = lastScale;
        // The inertia is that of a solid cube with edge lastScale, whatever the primitives are; a
        // scale of 2 gives a 2 x 2 x 2 cube of the full mass.
        b->SetInertiaTensor(neBoxInertiaTensor(e, e, e, mass));
        b->SetMass(mass);
        b->SetPos(pos);
        b->SetCollisionID(1);
        b->SetRotation(RotationFrom(owner->rotation));
        // Saved before the body becomes active, since Render then overwrites the owner's position
        // and rotation each time.
        savedPosition[0] = owner->position.x;
        savedPosition[1] = owner->position.y;
        savedPosition[2] = owner->position.z;
        savedRotation = owner->rotation;
        owner->visible = 0;
        bodyActive = 1;
    }
}

// Undoes what Start did to the owner of a rigid body. A second call does nothing because
// bodyActive is already 0.
void TNode_GFX_Physics::Stop() {
    if (!bodyActive || !owner) return;
    owner->position = D3DXVECTOR3(savedPosition[0], savedPosition[1], savedPosition[2]);
    owner->rotation = savedRotation;
    owner->visible = 1;
    owner->dirty = 2;
    owner->Update(0.0f);
    bodyActive = 0;
    // The body goes with the physics world.
    body = nullptr;
}

void TNode_GFX_Physics::Release() { primitives.clear(); }

void TNode_GFX_Physics::CopyFrom(const TNode_GFX_Physics& s) {
    CopyBase(s);
    cubeMesh = s.cubeMesh;
    sphereMesh = s.sphereMesh;
    cylinderMesh = s.cylinderMesh;
    std::memcpy(savedPosition, s.savedPosition, sizeof savedPosition);
    lastScale = s.lastScale;
    editMode = s.editMode;
    bodyKind = s.bodyKind;
    editKeyZ = s.editKeyZ;
    editKeyX = s.editKeyX;
    editKeyC = s.editKeyC;
    selectedPrimitive = s.selectedPrimitive;
    primitives = s.primitives;
    mass = s.mass;
    savedRotation = s.savedRotation;
    body = s.body;
    bodyActive = s.bodyActive;
}

// Takes only what describes the body. The destination keeps its own lastScale, so its next rescale
// is still measured from its own node, and its saved pose and edit state are untouched.
void TNode_GFX_Physics::CopySettings(const TNode_GFX_Physics& s) {
    bodyKind = s.bodyKind;
    mass = s.mass;
    primitives = s.primitives;
}
