// Scene nodes and their components. The scene manager drives every kind only
// through these virtual operations and base fields.
#pragma once

#include <iosfwd>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx8.h"
#include "platform/dinput8/dinput8.h"

class TNode;
class TNode_GFX;
class TNode_Desc;
class TNode_GFX_Desc;

// Result of the node searches; kept by pointer in the links lists by the kinds
// that look nodes up (those kinds free their own records). Names longer than
// 63 characters are cut.
struct NodeRef {
    TNode* node = nullptr;
    char name[64] = {};
    char typeName[64] = {};
};

// Every body reader and writer gets the one open scene-file stream, so the
// read and write position is shared with the scene reader and writer.
class TNode {
public:
    std::vector<NodeRef*> links;
    BYTE editing = 0;
    BYTE visible = 1;
    float radius = 0.0f;
    D3DXVECTOR3 scale;
    D3DXMATRIX rotation;
    D3DXVECTOR3 position;
    int32_t dirty = 2;
    char name[256] = {};
    BYTE frustumCull = 1;
    float bounds[6] = {};  // maxX, minX, maxY, minY, maxZ, minZ, relative to position
    D3DXMATRIX world;
    std::vector<TNode*> children;   // only the scene roots use it
    std::vector<TNode_GFX*> gfx;    // owned by the scene manager, not by the node

    TNode();
    virtual ~TNode();
    TNode(const TNode&) = delete;
    TNode& operator=(const TNode&) = delete;

    virtual void Init() {}
    virtual void Save(std::ostream&) {}
    virtual void Load(std::istream&) {}
    virtual void Render(IDirect3DDevice8*) {}
    virtual void RenderGFX(IDirect3DDevice8* device);
    virtual void Update(float dt);
    virtual void Reserved6(DWORD, DWORD, DWORD) {}
    virtual void OnSelect(bool) {}
    virtual void Reserved8() {}
    virtual void OnMouse(IDirect3DDevice8*, DIMOUSESTATE, int, float, float) {}
    virtual void OnKeyboard(const BYTE*, DIDEVICEOBJECTDATA*, int) {}
    virtual void Move(float dx, float dy, float dz);
    virtual void Rotate(float ax, float ay, float az);
    virtual void Scale(float dx, float dy, float dz);
    virtual void Start() {}
    virtual void Pause() {}
    virtual void Resume() {}
    virtual void Stop() {}
    virtual void Release() {}
    // The scene reader drops a node it could not read whole: what only this
    // node holds is freed, shared resources (meshes) stay for their other
    // holders.
    virtual void Discard() { Release(); }
    virtual TNode_Desc* GetDesc() { return nullptr; }

    // Copies the plain base fields. The lists are not copied: the copy must own
    // its own components and children (TNode_Desc::CloneNode clones them), and
    // links are looked up again by the kind that keeps them.
    void CopyBase(const TNode& source);

    // The descriptor's type name, or "" for a node without one (the roots).
    const char* TypeName();
};

class TNode_GFX {
public:
    TNode* owner = nullptr;
    float bounds[6] = {};
    BYTE editing = 0;
    std::vector<NodeRef*> links;

    TNode_GFX() = default;
    virtual ~TNode_GFX();
    TNode_GFX(const TNode_GFX&) = delete;
    TNode_GFX& operator=(const TNode_GFX&) = delete;

    virtual void Save(std::ostream&) {}
    virtual void Load(std::istream&) {}
    virtual void Attach(IDirect3DDevice8*, TNode*) {}
    virtual void Update(float) {}
    virtual void Render(IDirect3DDevice8*) {}
    virtual void Reserved5(DWORD, DWORD, DWORD) {}
    virtual void OnSelect(bool) {}
    virtual void Reserved7() {}
    virtual void OnMouse(IDirect3DDevice8*, DIMOUSESTATE, int, float, float) {}
    virtual void OnKeyboard(const BYTE*, DIDEVICEOBJECTDATA*, int) {}
    virtual void Start() {}
    virtual void Pause() {}
    virtual void Resume() {}
    virtual void Stop() {}
    virtual void Release() {}
    virtual TNode_GFX_Desc* GetDesc() { return nullptr; }

    // Body kind of a physics component ("TokamakPhysics"): 0 animated body,
    // 1 rigid body that the simulation moves, anything else no body. Every
    // other kind has no body and answers -1. The octree and the baked terrain
    // shadow ask it to leave simulated objects out.
    virtual int GetBodyKind() const { return -1; }

    // Copies owner, bounds and editing; links stay empty in the copy.
    void CopyBase(const TNode_GFX& source);

    const char* TypeName();
};

// True when one of the node's components is a "TokamakPhysics" whose body the
// simulation moves (body kind 1).
bool IsMovedByPhysics(TNode* node);
