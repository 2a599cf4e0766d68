/*
 * Holds the shared behaviour of scene nodes and their components: passing on render calls, moving,
 * turning, scaling and copying base fields for clones. Move, Rotate and Scale set dirty to 2 and
 * Update counts it down to 0, one per call. They do not touch the world matrix.
 */
#include "scene/TNode.h"

#include <cmath>
#include <cstring>

#include "engine/Math3D.h"
#include "scene/TNode_Desc.h"

TNode::TNode() {
    scale = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXMatrixIdentity(&rotation);
    D3DXMatrixIdentity(&world);
}

TNode::~TNode() = default;

void TNode::RenderGFX(IDirect3DDevice8* device) {
    for (TNode_GFX* c : gfx) c->Render(device);
}

void TNode::Update(float) {
    if (dirty > 0) --dirty;
}

void TNode::Move(float dx, float dy, float dz) {
    position.x += dx;
    position.y -= dy;  // the editor's y drag runs the other way
    position.z += dz;
    dirty = 2;
}

void TNode::Rotate(float ax, float ay, float az) {
    // Degrees to radians: 90 becomes about 1.5708. The turns are applied in the order x, y, z, and
    // another order would give a different orientation.
    const float k = 0.017453292f;
    D3DXMATRIX r;
    float a = ax * k;
    D3DXMatrixIdentity(&r);
    r._22 = std::cos(a); r._23 = std::sin(a); r._32 = -std::sin(a); r._33 = std::cos(a);
    MatrixMultiply(&rotation, &rotation, &r);
    a = ay * k;
    D3DXMatrixIdentity(&r);
    r._11 = std::cos(a); r._13 = -std::sin(a); r._31 = std::sin(a); r._33 = std::cos(a);
    MatrixMultiply(&rotation, &rotation, &r);
    a = az * k;
    D3DXMatrixIdentity(&r);
    r._11 = std::cos(a); r._12 = std::sin(a); r._21 = -std::sin(a); r._22 = std::cos(a);
    MatrixMultiply(&rotation, &rotation, &r);
    dirty = 2;
}

void TNode::Scale(float dx, float dy, float dz) {
    float s = scale.x;
    // Scaling is uniform, and the first nonzero argument wins: from 1.0, the call (0, 0.2, 0.5)
    // gives 1.2 on all axes. The floor of 0.01 keeps a node from vanishing or turning inside out.
    float d = dx != 0.0f ? dx : (dy != 0.0f ? dy : dz);
    if (d != 0.0f) {
        s += d;
        if (s < 0.01f) s = 0.01f;
    }
    scale.x = scale.y = scale.z = s;
    float ex = bounds[0] - bounds[1], ey = bounds[2] - bounds[3], ez = bounds[4] - bounds[5];
    // The radius is 0.35 of the bounds' diagonal: extents 2, 2 and 1 give a diagonal of 3 and a
    // radius of 1.05.
    radius = 0.35f * std::sqrt(ex * ex + ey * ey + ez * ez);
    dirty = 2;
}

void TNode::CopyBase(const TNode& s) {
    editing = s.editing;
    visible = s.visible;
    radius = s.radius;
    scale = s.scale;
    rotation = s.rotation;
    position = s.position;
    dirty = s.dirty;
    std::memcpy(name, s.name, sizeof name);
    frustumCull = s.frustumCull;
    std::memcpy(bounds, s.bounds, sizeof bounds);
    world = s.world;
}

const char* TNode::TypeName() {
    TNode_Desc* d = GetDesc();
    return d ? d->GetTypeName() : "";
}

TNode_GFX::~TNode_GFX() = default;

void TNode_GFX::CopyBase(const TNode_GFX& s) {
    owner = s.owner;
    std::memcpy(bounds, s.bounds, sizeof bounds);
    editing = s.editing;
}

const char* TNode_GFX::TypeName() {
    TNode_GFX_Desc* d = GetDesc();
    return d ? d->GetTypeName() : "";
}

bool IsMovedByPhysics(TNode* node) {
    for (TNode_GFX* c : node->gfx)
        if (std::strcmp(c->TypeName(), "TokamakPhysics") == 0 && c->GetBodyKind() == 1) return true;
    return false;
}
