/*
 * Keeps vertex and index buffers in two fixed tables and hands out slot numbers as ids, with -1
 * for no buffer. Creating picks a slot and marks it used only once the device has delivered the
 * buffer; locking, filling and binding check the id first and do nothing when it is not valid.
 * SetDevice has to come before the first create. It also stores the viewport that the quad writers
 * use to turn screen fractions into pixels. Screen quads need their depth and rhw written
 * beforehand, as InitScreenQuad does, because the quad writers leave those fields alone.
 */
#include "engine/BufferManager.h"

#include <cmath>
#include <cstring>

#include "engine/Log.h"

BufferManager g_BufferManager;

namespace {

// A result of 0 marks an unknown format, which CreateVB refuses.
UINT StrideOf(DWORD fvf) {
    switch (fvf) {
        case FVF_SCREENVERTEX: return sizeof(ScreenVertex);
        case FVF_BILLBOARDVERTEX: return sizeof(BillboardVertex);
        case FVF_MESHVERTEX: return sizeof(MeshVertex);
        default: return 0;
    }
}

// Slot choice shared by both tables: a valid id is re-used in place (its
// buffer released first), else the lowest free slot, else a new one.
template <class Slot, class ReleaseFn>
bool PickSlot(ResourceId& id, Slot* slots, int& count, ReleaseFn release, const char* what) {
    // Neither the id nor the count changes here, so a caller can recreate a buffer under the
    // number it already holds.
    if (id.id >= 0 && id.id < count) {
        release(slots[id.id]);
        return true;
    }
    // The slot is not marked used here; the creating method does that after the device call has
    // succeeded.
    for (int i = 0; i < count; ++i) {
        if (!slots[i].used) {
            id = i;
            return true;
        }
    }
    // Tested after the search for free slots, so a table that has reached its limit still serves
    // requests from released slots.
    if (count >= BufferManager::MaxBuffers) {
        g_Log.Write(what);
        id = -1;
        return false;
    }
    // The count is a high-water mark: releasing a buffer does not lower it, it only leaves a free
    // slot below it.
    id = count++;
    return true;
}

// Works on an empty slot too. The format and stride stay behind, but they mean nothing while used
// is 0.
void FreeVB(VBSlot& s) {
    if (s.vb) s.vb->Release();
    s.vb = nullptr;
    s.used = 0;
    s.bytes = 0;
}

void FreeIB(IBSlot& s) {
    if (s.ib) s.ib->Release();
    s.ib = nullptr;
    s.used = 0;
    s.bytes = 0;
}

}  // namespace

BufferManager::BufferManager()
    : vbCount(0), vbSlots{}, ibCount(0), ibSlots{}, window(nullptr), device(nullptr), viewport{} {}

// A null device is ignored and the old one kept. No reference is added, so the caller keeps the
// device alive. The viewport is copied once, so after a viewport change the quads follow only when
// this is called again.
void BufferManager::SetDevice(IDirect3DDevice8* dev, HWND wnd) {
    if (!dev) return;
    device = dev;
    window = wnd;
    device->GetViewport(&viewport);
}

// The range is tested first, so that -1 never indexes the table.
bool BufferManager::IsValidVB(ResourceId id) const {
    return id.id >= 0 && id.id < vbCount && vbSlots[id.id].used && vbSlots[id.id].vb;
}

bool BufferManager::IsValidIB(ResourceId id) const {
    return id.id >= 0 && id.id < ibCount && ibSlots[id.id].used && ibSlots[id.id].ib;
}

void BufferManager::CreateVB(ResourceId& id, DWORD fvf, int vertexCount) {
    UINT stride = StrideOf(fvf);
    // Multiplied in 64 bits so that a huge count cannot wrap to a small size before the limit is
    // tested; a negative count becomes 0 and is refused.
    uint64_t bytes = static_cast<uint64_t>(stride) * (vertexCount > 0 ? vertexCount : 0);
    if (!device || stride == 0 || bytes == 0 || bytes > 0x7fffffff) {
        // Nothing can be created; an id the caller held is given up all the same.
        if (id.id >= 0 && id.id < vbCount) FreeVB(vbSlots[id.id]);
        id = -1;
        return;
    }
    if (!PickSlot(id, vbSlots, vbCount, FreeVB, "Vertex buffer table is full.")) return;
    VBSlot& s = vbSlots[id.id];
    s.fvf = fvf;
    s.stride = stride;
    s.vb = nullptr;
    // A managed buffer is backed by a system memory copy, so Direct3D restores it after a device
    // reset. On failure the slot is free again for the next create.
    if (FAILED(device->CreateVertexBuffer(static_cast<UINT>(bytes), 0, fvf, D3DPOOL_MANAGED, &s.vb)) || !s.vb) {
        FreeVB(s);
        id = -1;
        return;
    }
    s.bytes = static_cast<UINT>(bytes);
    s.used = 1;
}

void BufferManager::CreateIB(ResourceId& id, int indexCount) {
    // 16-bit indices take 2 bytes each and reach vertices 0 to 65535. The largest count accepted
    // is 1073741823, which gives 2147483646 bytes.
    uint64_t bytes = 2ull * (indexCount > 0 ? indexCount : 0);
    if (!device || bytes == 0 || bytes > 0x7fffffff) {
        if (id.id >= 0 && id.id < ibCount) FreeIB(ibSlots[id.id]);
        id = -1;
        return;
    }
    if (!PickSlot(id, ibSlots, ibCount, FreeIB, "Index buffer table is full.")) return;
    IBSlot& s = ibSlots[id.id];
    s.ib = nullptr;
    if (FAILED(device->CreateIndexBuffer(static_cast<UINT>(bytes), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &s.ib)) ||
        !s.ib) {
        FreeIB(s);
        id = -1;
        return;
    }
    s.bytes = static_cast<UINT>(bytes);
    s.used = 1;
}

// Only the caller's variable is set to -1. Copies of the id keep the old number, which a later
// create may hand out again, so they must be dropped.
void BufferManager::ReleaseVB(ResourceId& id) {
    if (id.id >= 0 && id.id < vbCount && vbSlots[id.id].used) {
        FreeVB(vbSlots[id.id]);
        id = -1;
    }
}

void BufferManager::ReleaseIB(ResourceId& id) {
    if (id.id >= 0 && id.id < ibCount && ibSlots[id.id].used) {
        FreeIB(ibSlots[id.id]);
        id = -1;
    }
}

// Locks the whole buffer. Null means an invalid id or a failed lock; after any other result
// UnlockVB has to follow.
void* BufferManager::LockVB(ResourceId id) {
    if (!IsValidVB(id)) return nullptr;
    BYTE* p = nullptr;
    if (FAILED(vbSlots[id.id].vb->Lock(0, 0, &p, 0))) return nullptr;
    return p;
}

void BufferManager::UnlockVB(ResourceId id) {
    if (IsValidVB(id)) vbSlots[id.id].vb->Unlock();
}

void* BufferManager::LockIB(ResourceId id) {
    if (!IsValidIB(id)) return nullptr;
    BYTE* p = nullptr;
    if (FAILED(ibSlots[id.id].ib->Lock(0, 0, &p, 0))) return nullptr;
    return p;
}

void BufferManager::UnlockIB(ResourceId id) {
    if (IsValidIB(id)) ibSlots[id.id].ib->Unlock();
}

void BufferManager::FillVB(ResourceId id, const void* src, int bytes) {
    if (!src || bytes <= 0) return;
    void* p = LockVB(id);
    if (!p) return;
    // Cut to the size of the buffer: 200 bytes for a 128-byte buffer copy 128. Shorter data leaves
    // the rest of the buffer as it was.
    UINT n = static_cast<UINT>(bytes) < vbSlots[id.id].bytes ? static_cast<UINT>(bytes) : vbSlots[id.id].bytes;
    std::memcpy(p, src, n);
    UnlockVB(id);
}

void BufferManager::FillIB(ResourceId id, const void* src, int bytes) {
    if (!src || bytes <= 0) return;
    void* p = LockIB(id);
    if (!p) return;
    UINT n = static_cast<UINT>(bytes) < ibSlots[id.id].bytes ? static_cast<UINT>(bytes) : ibSlots[id.id].bytes;
    std::memcpy(p, src, n);
    UnlockIB(id);
}

void BufferManager::SetStream(int stream, ResourceId id) {
    if (!device || !IsValidVB(id)) return;
    const VBSlot& s = vbSlots[id.id];
    // In Direct3D 8 a vertex format code passed here selects fixed-function processing, so the
    // format always changes together with the stream. An invalid id leaves the previous binding in
    // place.
    device->SetVertexShader(s.fvf);
    device->SetStreamSource(static_cast<UINT>(stream), s.vb, s.stride);
}

void BufferManager::SetIndices(ResourceId id) {
    if (!device || !IsValidIB(id)) return;
    device->SetIndices(ibSlots[id.id].ib, 0);
}

void BufferManager::ReleaseAll() {}

namespace {

// The four corners in strip order with their texture coordinates; xs/ys are
// viewport fractions.
void WriteCorners(ScreenVertex* v, const D3DVIEWPORT8& vp, const float* xs, const float* ys, DWORD colour,
                  float u0, float v0, float u1, float v1) {
    // The order is bottom left, top left, bottom right, top right, so v1 belongs to the bottom
    // edge. z and rhw are not written and keep what the buffer held.
    const float us[4] = {u0, u0, u1, u1};
    const float vs[4] = {v1, v0, v1, v0};
    for (int i = 0; i < 4; ++i) {
        v[i].x = static_cast<float>(vp.X) + static_cast<float>(vp.Width) * xs[i];
        v[i].y = static_cast<float>(vp.Y) + static_cast<float>(vp.Height) * ys[i];
        v[i].diffuse = colour;
        v[i].u = us[i];
        v[i].v = vs[i];
    }
}

}  // namespace

void BufferManager::WriteQuad(ResourceId id, float x, float y, float w, float h, DWORD colour, float u0, float v0,
                              float u1, float v1) {
    // The format and size are checked because four ScreenVertex records are written straight into
    // the locked memory.
    if (!IsValidVB(id) || vbSlots[id.id].fvf != FVF_SCREENVERTEX || vbSlots[id.id].bytes < 4 * sizeof(ScreenVertex))
        return;
    ScreenVertex* v = static_cast<ScreenVertex*>(LockVB(id));
    if (!v) return;
    // x and y are the top left corner in fractions of the viewport: at a width of 800, x = 0.25
    // and w = 0.5 cover pixels 200 to 600.
    const float xs[4] = {x, x, x + w, x + w};
    const float ys[4] = {y + h, y, y + h, y};
    WriteCorners(v, viewport, xs, ys, colour, u0, v0, u1, v1);
    UnlockVB(id);
}

void BufferManager::WriteRotatedQuad(ResourceId id, float angle, float cx, float cy, float w, float h, DWORD colour,
                                     float u0, float v0, float u1, float v1) {
    if (!IsValidVB(id) || vbSlots[id.id].fvf != FVF_SCREENVERTEX || vbSlots[id.id].bytes < 4 * sizeof(ScreenVertex))
        return;
    ScreenVertex* v = static_cast<ScreenVertex*>(LockVB(id));
    if (!v) return;
    const float a = angle * 0.017453292f;
    const float s = std::sin(a), c = std::cos(a);
    // Widening by 4/3 here and narrowing by 0.75 after the rotation cancel out at angle 0, giving
    // the plain width w. At 90 degrees, height h spans 0.75h of the width: on 800x600 that is 600h
    // pixels, the same as before turning, so the shape holds on a 4:3 viewport.
    const float W = w * 1.3333334f;
    const float dx[4] = {-W, -W, W, W};
    const float dy[4] = {h, -h, h, -h};
    float xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        // Screen y points down, so a positive angle in degrees turns the quad clockwise.
        float rx = dx[i] * c - dy[i] * s;
        float ry = dx[i] * s + dy[i] * c;
        xs[i] = rx * 0.5f * 0.75f + cx;
        ys[i] = ry * 0.5f + cy;
    }
    WriteCorners(v, viewport, xs, ys, colour, u0, v0, u1, v1);
    UnlockVB(id);
}

// Corners follow the same strip order as WriteCorners. All positions are 0, so the quad covers
// nothing until one of the quad writers places it. The equal rhw at all corners keeps the texture
// free of perspective.
void InitScreenQuad(ScreenVertex* v) {
    static const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        v[i].x = v[i].y = 0.0f;
        v[i].z = 0.99f;
        v[i].rhw = 0.5f;
        v[i].diffuse = 0xFFFFFFFF;
        v[i].u = uv[i][0];
        v[i].v = uv[i][1];
    }
}
