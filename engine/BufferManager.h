// Owner of every vertex and index buffer of the game, in two fixed tables,
// and the three vertex formats all geometry uses.
#pragma once

#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx8math.h"

// Index into a manager's table; -1 = none. Vertex and index buffer ids index
// different tables. A buffer id stays valid until its buffer is released.
struct ResourceId {
    int id;

    ResourceId() : id(-1) {}
    ResourceId(int value) : id(value) {}
    operator int() const { return id; }
};

// Pre-transformed screen vertex, FVF 0x144.
struct ScreenVertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;

    ScreenVertex() = default;
    ScreenVertex(const D3DXVECTOR3& p, float rhw_, float u_, float v_, DWORD colour)
        : x(p.x), y(p.y), z(p.z), rhw(rhw_), diffuse(colour), u(u_), v(v_) {}
};

// Four screen vertices at the origin, depth 0.99, rhw 0.5, white, with the
// whole texture in strip order (bottom-left, top-left, bottom-right,
// top-right): what a full-screen quad holds before WriteQuad places it.
void InitScreenQuad(ScreenVertex* v);

// World geometry vertex, FVF 0x152.
struct BillboardVertex {
    float x, y, z;
    float nx, ny, nz;
    DWORD diffuse;
    float u, v;

    BillboardVertex() = default;
    BillboardVertex(const D3DXVECTOR3& p, const D3DXVECTOR3& n, float u_, float v_, DWORD colour)
        : x(p.x), y(p.y), z(p.z), nx(n.x), ny(n.y), nz(n.z), diffuse(colour), u(u_), v(v_) {}
};

// Mesh vertex with two UV pairs, FVF 0x252.
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    DWORD diffuse;
    float u1, v1;
    float u2, v2;
};

static_assert(sizeof(ScreenVertex) == 28, "ScreenVertex layout");
static_assert(sizeof(BillboardVertex) == 36, "BillboardVertex layout");
static_assert(sizeof(MeshVertex) == 44, "MeshVertex layout");

enum : DWORD {
    FVF_SCREENVERTEX = 0x144,
    FVF_BILLBOARDVERTEX = 0x152,
    FVF_MESHVERTEX = 0x252,
};

struct VBSlot {
    DWORD fvf;
    UINT stride;
    IDirect3DVertexBuffer8* vb;
    uint8_t used;
    UINT bytes;  // size of the buffer, bounds FillVB and WriteQuad
};

struct IBSlot {
    IDirect3DIndexBuffer8* ib;
    uint8_t used;
    UINT bytes;
};

class BufferManager {
public:
    enum { MaxBuffers = 10000 };

    BufferManager();

    // Null device: nothing changes. Otherwise the device's current viewport
    // is read; screen quads are placed in fractions of it.
    void SetDevice(IDirect3DDevice8* device, HWND window);

    // A valid id re-creates that slot's buffer in place and keeps the id;
    // otherwise the lowest free slot (or a new one) is taken. When the buffer
    // cannot be created (no device, unknown format, bad count, full table,
    // device refusal) id becomes -1 and nothing is held.
    void CreateVB(ResourceId& id, DWORD fvf, int vertexCount);
    void CreateIB(ResourceId& id, int indexCount);  // 16-bit indices

    // Releases the buffer and sets the caller's id to -1, so that the id can
    // never name the slot's next owner. Bad ids are ignored.
    void ReleaseVB(ResourceId& id);
    void ReleaseIB(ResourceId& id);

    // Whole-buffer locks. Null for an id that holds no buffer; every other
    // operation does nothing for such an id.
    void* LockVB(ResourceId id);
    void UnlockVB(ResourceId id);
    void* LockIB(ResourceId id);
    void UnlockIB(ResourceId id);
    // Copies at most the buffer's size.
    void FillVB(ResourceId id, const void* src, int bytes);
    void FillIB(ResourceId id, const void* src, int bytes);

    // Sets the slot's FVF as the vertex shader and binds it with its stride.
    void SetStream(int stream, ResourceId id);
    void SetIndices(ResourceId id);  // base vertex index 0

    void ReleaseAll();  // buffers are managed and outlive the game; nothing to do

    bool IsValidVB(ResourceId id) const;
    bool IsValidIB(ResourceId id) const;

    // Four ScreenVertex records of a ScreenVertex buffer (strip order:
    // bottom-left, top-left, bottom-right, top-right), positions in fractions
    // of the viewport. z and rhw keep what the caller wrote at creation.
    void WriteQuad(ResourceId id, float x, float y, float w, float h, DWORD colour,
                   float u0, float v0, float u1, float v1);
    // Turned by angle degrees about (cx, cy), keeping its shape on a 4:3 screen.
    void WriteRotatedQuad(ResourceId id, float angle, float cx, float cy, float w, float h, DWORD colour,
                          float u0, float v0, float u1, float v1);

    int vbCount;
    VBSlot vbSlots[MaxBuffers];
    int ibCount;
    IBSlot ibSlots[MaxBuffers];
    HWND window;
    IDirect3DDevice8* device;
    D3DVIEWPORT8 viewport;
};

extern BufferManager g_BufferManager;
