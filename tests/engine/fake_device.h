// A recording stand-in for the Direct3D device, for tests of the resource
// managers and the mesh renderer that check which states, bindings and draws
// they issue. Buffers and textures are plain memory.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace fake {

// Implements the Direct3D 8 interfaces in memory, so that code under test runs without graphics
// hardware. The create calls of Device hand out buffers, textures and surfaces whose shared base
// Counted deletes them at the last Release and adds to a counter in the device. The device must
// therefore outlive what it created. State calls store their values, and each draw call copies the
// current ones into a Draw record, so a test can run the code first and inspect draws, states and
// counters afterwards. Binding a resource takes no reference to it.
class Device;

// Reference counting for any of the resource interfaces. An object starts with one reference,
// which belongs to whoever asked for it.
template <class Base>
class Counted : public Base {
public:
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        // Held in a local because refs is gone once the object has deleted itself.
        ULONG r = --refs;
        if (r == 0) {
            // The creator must have pointed released at a counter before the last reference goes;
            // the create calls of Device do so.
            ++*released;
            delete this;
        }
        return r;
    }
    // Resources do not know their device, so code that asks them for it takes its failure path.
    HRESULT GetDevice(IDirect3DDevice8** out) override {
        *out = nullptr;
        return D3DERR_INVALIDCALL;
    }
    ULONG refs = 1;
    int* released = nullptr;  // counts objects destroyed
};

class VertexBuffer : public Counted<IDirect3DVertexBuffer8> {
public:
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    // Offset and size are ignored and the pointer is that of the first byte, which suits callers
    // that lock from 0. It stays valid as long as bytes is not resized.
    HRESULT Lock(UINT, UINT, BYTE** p, DWORD) override {
        *p = bytes.data();
        ++locks;
        return D3D_OK;
    }
    HRESULT Unlock() override {
        ++unlocks;
        return D3D_OK;
    }
    // Only the size and the vertex format are filled in; the other fields read as zero.
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* d) override {
        *d = D3DVERTEXBUFFER_DESC{};
        d->Size = static_cast<UINT>(bytes.size());
        d->FVF = fvf;
        return D3D_OK;
    }
    std::vector<BYTE> bytes;
    DWORD fvf = 0;
    // Equal counts show that each Lock was matched by an Unlock.
    int locks = 0, unlocks = 0;
};

class IndexBuffer : public Counted<IDirect3DIndexBuffer8> {
public:
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    // As with the vertex buffer, the whole memory is handed out whatever range is asked for, but
    // locks are not counted here.
    HRESULT Lock(UINT, UINT, BYTE** p, DWORD) override {
        *p = bytes.data();
        return D3D_OK;
    }
    HRESULT Unlock() override { return D3D_OK; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* d) override {
        *d = D3DINDEXBUFFER_DESC{};
        d->Size = static_cast<UINT>(bytes.size());
        // Reported whatever format the buffer was created with, as CreateIndexBuffer does not keep
        // it.
        d->Format = D3DFMT_INDEX16;
        return D3D_OK;
    }
    std::vector<BYTE> bytes;
};

class Surface : public Counted<IDirect3DSurface8> {
public:
    HRESULT GetDesc(D3DSURFACE_DESC* d) override {
        *d = desc;
        return D3D_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT* r, const RECT*, DWORD) override {
        // Memory is set up at the first lock and keeps its contents at later ones, as the size
        // stays the same. Four bytes per pixel are used for every format: 256 x 64 gives a pitch
        // of 1024 and 65536 bytes. The rectangle is ignored, so the pointer is that of the top
        // left pixel.
        pixels.resize(static_cast<size_t>(desc.Width) * desc.Height * 4);
        r->pBits = pixels.data();
        r->Pitch = static_cast<INT>(desc.Width * 4);
        return D3D_OK;
    }
    HRESULT UnlockRect() override { return D3D_OK; }
    // Must be filled in by the creator, since LockRect takes its size from here.
    D3DSURFACE_DESC desc{};
    std::vector<BYTE> pixels;
};

class Texture : public Counted<IDirect3DTexture8> {
public:
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return 1; }
    HRESULT GetLevelDesc(UINT, D3DSURFACE_DESC* d) override {
        *d = desc;
        return D3D_OK;
    }
    // Only level 0 exists, in line with GetLevelCount. The caller gets a reference of its own and
    // has to release it.
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** out) override {
        if (level != 0) return D3DERR_INVALIDCALL;
        surface.AddRef();
        *out = &surface;
        return D3D_OK;
    }
    HRESULT LockRect(UINT, D3DLOCKED_RECT* r, const RECT* rect, DWORD f) override {
        // The pixels live in the level surface, so locking the texture and locking its surface
        // reach the same memory.
        return surface.LockRect(r, rect, f);
    }
    HRESULT UnlockRect(UINT) override { return D3D_OK; }
    D3DSURFACE_DESC desc{};
    // Kept alive by the texture; the extra reference stops it deleting itself.
    struct LevelSurface : Surface {
        // The surface is a member, so deleting it on its own would be invalid. Balanced AddRef and
        // Release calls bring the count back to 1000, far from the zero at which Counted deletes.
        LevelSurface() { refs = 1000; }
    } surface;
};

// One DrawIndexedPrimitive or DrawPrimitive with the states it saw.
struct Draw {
    // False for DrawPrimitive, which also leaves numVertices at 0.
    bool indexed;
    D3DPRIMITIVETYPE type;
    // start is the first index for an indexed draw and the first vertex otherwise.
    UINT numVertices, primitives, start;
    // Plain pointers without a reference: they can always be compared, but followed only while the
    // resource still exists.
    IDirect3DBaseTexture8* texture0;
    IDirect3DVertexBuffer8* stream;
    IDirect3DIndexBuffer8* indices;
    DWORD fvf;
    DWORD alphaBlend, alphaTest, srcBlend, destBlend, alphaRef, lighting, zEnable, fog;
    // Addressing modes of texture stage 0, the only stage whose states are kept.
    DWORD addressU, addressV;
    D3DMATRIX world;
};

class Device : public IDirect3DDevice8 {
public:
    Device() {
        // The world matrix starts as the identity, so a draw before any SetTransform records an
        // untransformed world.
        std::memset(&world, 0, sizeof(world));
        world._11 = world._22 = world._33 = world._44 = 1.0f;
        viewport = {0, 0, 800, 600, 0.0f, 1.0f};
        // Written straight into the map, so stateLog starts empty. These are not all the defaults
        // of Direct3D, whose blend factors start as ONE and ZERO. States not listed here read as
        // 0.
        states[D3DRS_SRCBLEND] = D3DBLEND_SRCALPHA;
        states[D3DRS_DESTBLEND] = D3DBLEND_ONE;
        states[D3DRS_ALPHAFUNC] = D3DCMP_GREATEREQUAL;
        states[D3DRS_LIGHTING] = TRUE;
        states[D3DRS_ZENABLE] = TRUE;
        stage0[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        stage0[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    }
    ~Device() override = default;

    // The device belongs to the test, often as a local variable, so the count is fixed and Release
    // never deletes it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT TestCooperativeLevel() override { return D3D_OK; }
    // 64 shifted left by 20 is 64 MB, or 67108864 bytes.
    UINT GetAvailableTextureMem() override { return 64u << 20; }
    HRESULT GetDirect3D(IDirect3D8** out) override {
        *out = nullptr;
        return D3DERR_INVALIDCALL;
    }
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override {
        *caps = D3DCAPS8{};
        // Only the largest texture side is reported; the other capabilities are zero. A test can
        // change maxTexture before the code under test asks.
        caps->MaxTextureWidth = caps->MaxTextureHeight = maxTexture;
        return D3D_OK;
    }
    HRESULT GetDisplayMode(D3DDISPLAYMODE* m) override {
        *m = D3DDISPLAYMODE{800, 600, 60, D3DFMT_X8R8G8B8};
        return D3D_OK;
    }
    HRESULT Reset(D3DPRESENT_PARAMETERS*) override { return D3D_OK; }
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override { return D3D_OK; }
    HRESULT GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface8** out) override {
        *out = nullptr;
        return D3DERR_INVALIDCALL;
    }
    void SetGammaRamp(DWORD, const D3DGAMMARAMP*) override {}
    void GetGammaRamp(D3DGAMMARAMP* r) override { *r = D3DGAMMARAMP{}; }

    HRESULT CreateTexture(UINT w, UINT h, UINT, DWORD usage, D3DFORMAT fmt, D3DPOOL pool,
                          IDirect3DTexture8** out) override {
        *out = nullptr;
        // The side limit holds for width and height separately: with 512, a 512 x 512 texture is
        // created and a 1024 x 16 one fails. The out pointer is already null at this point.
        if (failCreate || (maxCreateSide && (w > maxCreateSide || h > maxCreateSide))) return D3DERR_OUTOFVIDEOMEMORY;
        Texture* t = new Texture;
        t->released = &releasedTextures;
        t->desc.Width = w;
        t->desc.Height = h;
        t->desc.Format = fmt;
        t->desc.Usage = usage;
        t->desc.Pool = pool;
        t->desc.Type = D3DRTYPE_TEXTURE;
        // The level surface needs its own copy of the description; without it LockRect would set
        // up zero pixels.
        t->surface.desc = t->desc;
        ++createdTextures;
        *out = t;
        return D3D_OK;
    }
    HRESULT CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture8** out) override {
        *out = nullptr;
        return D3DERR_INVALIDCALL;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD, DWORD fvf, D3DPOOL, IDirect3DVertexBuffer8** out) override {
        *out = nullptr;
        if (failCreate) return D3DERR_OUTOFVIDEOMEMORY;
        VertexBuffer* vb = new VertexBuffer;
        vb->released = &releasedBuffers;
        // Filled with a nonzero pattern, so bytes that the code under test did not write do not
        // pass for zeros.
        vb->bytes.assign(length, 0xCD);
        vb->fvf = fvf;
        ++createdBuffers;
        *out = vb;
        return D3D_OK;
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer8** out) override {
        *out = nullptr;
        if (failCreate) return D3DERR_OUTOFVIDEOMEMORY;
        IndexBuffer* ib = new IndexBuffer;
        // Index and vertex buffers share one pair of counters, so a test sees their sum.
        ib->released = &releasedBuffers;
        ib->bytes.assign(length, 0xCD);
        ++createdBuffers;
        *out = ib;
        return D3D_OK;
    }
    HRESULT CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT fmt, D3DMULTISAMPLE_TYPE,
                                      IDirect3DSurface8** out) override {
        *out = nullptr;
        if (failCreate || (maxCreateSide && (w > maxCreateSide || h > maxCreateSide))) return D3DERR_OUTOFVIDEOMEMORY;
        // A surface of its own starts with one reference and deletes itself at the last Release,
        // unlike the one inside a texture. It is counted among the textures.
        Surface* s = new Surface;
        s->released = &releasedTextures;
        s->desc.Width = w;
        s->desc.Height = h;
        s->desc.Format = fmt;
        ++createdTextures;
        *out = s;
        return D3D_OK;
    }
    HRESULT CreateImageSurface(UINT, UINT, D3DFORMAT, IDirect3DSurface8** out) override {
        *out = nullptr;
        return D3DERR_INVALIDCALL;
    }
    // Reports success without moving any pixels.
    HRESULT CopyRects(IDirect3DSurface8*, const RECT*, UINT, IDirect3DSurface8*, const POINT*) override {
        return D3D_OK;
    }
    HRESULT SetRenderTarget(IDirect3DSurface8*, IDirect3DSurface8*) override { return D3D_OK; }
    // No render target or depth surface can be fetched, so code that saves and restores them has
    // to cope with the failure.
    HRESULT GetRenderTarget(IDirect3DSurface8** out) override {
        *out = nullptr;
        return D3DERR_INVALIDCALL;
    }
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** out) override {
        *out = nullptr;
        return D3DERR_INVALIDCALL;
    }
    HRESULT BeginScene() override { return D3D_OK; }
    HRESULT EndScene() override { return D3D_OK; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return D3D_OK; }

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX* m) override {
        // Only the world matrix is kept; view, projection and texture matrices are accepted and
        // dropped.
        if (s == D3DTS_WORLD) world = *m;
        return D3D_OK;
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE s, D3DMATRIX* m) override {
        // For other transforms the caller's matrix is left as it was, although the call succeeds.
        if (s == D3DTS_WORLD) *m = world;
        return D3D_OK;
    }
    HRESULT SetViewport(const D3DVIEWPORT8* v) override {
        viewport = *v;
        return D3D_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT8* v) override {
        *v = viewport;
        return D3D_OK;
    }
    HRESULT SetMaterial(const D3DMATERIAL8*) override {
        // Counts the calls; the material itself is not stored, and GetMaterial returns zeros.
        ++materialsSet;
        return D3D_OK;
    }
    HRESULT GetMaterial(D3DMATERIAL8* m) override {
        *m = D3DMATERIAL8{};
        return D3D_OK;
    }
    HRESULT SetLight(DWORD, const D3DLIGHT8*) override { return D3D_OK; }
    HRESULT GetLight(DWORD, D3DLIGHT8* l) override {
        *l = D3DLIGHT8{};
        return D3D_OK;
    }
    HRESULT LightEnable(DWORD, BOOL) override { return D3D_OK; }
    HRESULT GetLightEnable(DWORD, BOOL* e) override {
        *e = FALSE;
        return D3D_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
        states[s] = v;
        // The map holds the latest value of a state, while the log keeps each call in order,
        // including those that set a value already in force.
        stateLog.push_back({s, v});
        return D3D_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) override {
        *v = states.count(s) ? states[s] : 0;
        return D3D_OK;
    }
    // No reference is added here or in SetTexture, so a texture's count changes only through its
    // creation and explicit AddRef and Release calls.
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** out) override {
        *out = stage < 8 ? textures[stage] : nullptr;
        return D3D_OK;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* t) override {
        if (stage >= 8) return D3DERR_INVALIDCALL;
        textures[stage] = t;
        // Counts every accepted call, also one that clears the stage or binds the same texture
        // again.
        ++textureSets;
        return D3D_OK;
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD* v) override {
        *v = stage == 0 && stage0.count(t) ? stage0[t] : 0;
        return D3D_OK;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD v) override {
        // Settings for the higher stages are accepted but not stored, and read back as 0.
        if (stage == 0) stage0[t] = v;
        return D3D_OK;
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
        // The states are copied now, because the code under test may change them again before the
        // test looks at the draw.
        draws.push_back(Snapshot(false, type, 0, count, start));
        return D3D_OK;
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT, UINT numVertices, UINT start, UINT count) override {
        draws.push_back(Snapshot(true, type, numVertices, count, start));
        return D3D_OK;
    }
    HRESULT SetVertexShader(DWORD h) override {
        // In Direct3D 8 the handle may be a vertex format code instead of a shader, which is why
        // it is kept as fvf.
        fvf = h;
        return D3D_OK;
    }
    HRESULT GetVertexShader(DWORD* h) override {
        *h = fvf;
        return D3D_OK;
    }
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer8* vb, UINT s) override {
        // The stream number is ignored, so the latest call wins whatever stream it names.
        stream = vb;
        stride = s;
        return D3D_OK;
    }
    HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer8** vb, UINT* s) override {
        *vb = stream;
        *s = stride;
        return D3D_OK;
    }
    HRESULT SetIndices(IDirect3DIndexBuffer8* ib, UINT) override {
        // The base vertex index is dropped; GetIndices reports 0 for it.
        indices = ib;
        return D3D_OK;
    }
    HRESULT GetIndices(IDirect3DIndexBuffer8** ib, UINT* base) override {
        *ib = indices;
        *base = 0;
        return D3D_OK;
    }

    Draw Snapshot(bool indexed, D3DPRIMITIVETYPE type, UINT nv, UINT count, UINT start) {
        // The values are listed in the order in which Draw declares its members, so a new member
        // must go to the same position in both. Looking up a state that was never set adds it to
        // the map as 0.
        Draw d{indexed, type, nv, count, start, textures[0], stream, indices, fvf,
               states[D3DRS_ALPHABLENDENABLE], states[D3DRS_ALPHATESTENABLE], states[D3DRS_SRCBLEND],
               states[D3DRS_DESTBLEND], states[D3DRS_ALPHAREF], states[D3DRS_LIGHTING], states[D3DRS_ZENABLE],
               states[D3DRS_FOGENABLE], stage0[D3DTSS_ADDRESSU], stage0[D3DTSS_ADDRESSV], world};
        return d;
    }

    std::map<DWORD, DWORD> states;
    std::vector<std::pair<DWORD, DWORD>> stateLog;
    std::map<DWORD, DWORD> stage0;
    IDirect3DBaseTexture8* textures[8] = {};
    int textureSets = 0;
    int materialsSet = 0;
    D3DMATRIX world;
    D3DVIEWPORT8 viewport;
    DWORD fvf = 0;
    IDirect3DVertexBuffer8* stream = nullptr;
    UINT stride = 0;
    IDirect3DIndexBuffer8* indices = nullptr;
    std::vector<Draw> draws;
    // Makes the creation of textures, buffers and depth surfaces fail while true; it can be
    // switched between calls.
    bool failCreate = false;
    UINT maxCreateSide = 0;  // creations larger than this fail (0: no limit)
    DWORD maxTexture = 2048;
    // Created minus released is the number of objects still alive, which should be 0 after a full
    // clean-up.
    int createdBuffers = 0, releasedBuffers = 0;
    int createdTextures = 0, releasedTextures = 0;
};

// Direct3D itself, only for the texture manager's format probes.
class D3D : public IDirect3D8 {
public:
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER8* id) override {
        *id = D3DADAPTER_IDENTIFIER8{};
        return D3D_OK;
    }
    UINT GetAdapterModeCount(UINT) override { return 0; }
    HRESULT EnumAdapterModes(UINT, UINT, D3DDISPLAYMODE*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE*) override { return D3DERR_INVALIDCALL; }
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override { return D3D_OK; }
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT f) override {
        // Every question is recorded in order, refused ones too, so a test can check the sequence
        // of probes. With accepted left empty, all formats are refused.
        probed.push_back(f);
        for (D3DFORMAT a : accepted)
            if (a == f) return D3D_OK;
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE) override {
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS8* c) override {
        *c = D3DCAPS8{};
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice8** out) override {
        *out = nullptr;
        return D3DERR_INVALIDCALL;
    }
    std::vector<D3DFORMAT> accepted;
    std::vector<D3DFORMAT> probed;
};

}  // namespace fake
