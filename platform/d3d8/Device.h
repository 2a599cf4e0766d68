// The objects behind the Direct3D 8 interfaces. Internal to platform/d3d8.
#pragma once

#include "platform/d3d8/GLFuncs.h"
#include "platform/d3d8/PixelFormats.h"
#include "platform/d3d8/d3d8.h"

#include <cstdint>
#include <memory>
#include <vector>

// Puts the Direct3D 8 object model on top of an OpenGL context in an SDL window. A Direct3D object
// creates the Device, and the Device creates the textures, surfaces and vertex or index buffers.
// Those resources keep a back pointer to the Device, and their lifetime is decided by a Counted.
// The Device keeps the application's state in plain fields and marks changes in dirty flags, which
// the private Apply methods carry to GL ahead of a draw. The texture and buffer classes join an
// interface to a base class that does the GL work, and mostly forward to it.
struct SDL_Window;
union SDL_Event;

namespace d3d8gl {

class Device;
class TextureBase;

// Public references (AddRef/Release) and bindings to the device are kept
// apart: an object dies when it has neither, and only the public count is
// reported. Public references hold the device alive, as in Direct3D.
class Counted {
public:
    explicit Counted(Device* dev, D3DPOOL pool);
    virtual ~Counted();
    ULONG AddPublic();
    ULONG ReleasePublic();
    void Bind() { ++binds_; }
    // Each Bind needs exactly one Unbind, or the object leaks or dies while the device still
    // points at it. A new texture has refs_ 1 and binds_ 0; binding it to a stage gives 1 and 1.
    // The application's last Release leaves 0 and 1, so it lives on, and the final Unbind reaches
    // 0 and 0, which ends it.
    void Unbind();
    Device* device() const { return dev_; }
    D3DPOOL pool() const { return pool_; }
    ULONG publicRefs() const { return refs_; }
    // Counted is a member of its holder, not a base class, so it cannot delete the holder by
    // itself and needs this callback with self as the argument. Self must be stored as the same
    // pointer type that the callback casts back to: with two base classes, the parts of a Texture
    // can sit at different addresses.
    void (*onDead)(void*) = nullptr;
    void* self = nullptr;
protected:
    Device* dev_;
    D3DPOOL pool_;
    ULONG refs_ = 1;
    ULONG binds_ = 0;
};

// Tells which storage of a Surface is in use: owner for a texture level, colorTex for the back
// buffer, renderbuffer for depth surfaces and cpu for image surfaces.
enum class SurfaceKind { TextureLevel, BackBuffer, AutoDepth, Depth, Image };

class Surface final : public IDirect3DSurface8 {
public:
    // A level of a texture: counts go to the texture.
    Surface(TextureBase* owner, UINT face, UINT level);
    // A surface of its own (depth, image) or one the device owns (back
    // buffer, automatic depth buffer).
    Surface(Device* dev, SurfaceKind kind, UINT w, UINT h, D3DFORMAT f);
    ~Surface() override;

    // For a texture level the count belongs to the whole texture, so holding one level keeps all
    // its levels alive. Code that touches counts directly must check for null first, since levels
    // have none.
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
    HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect() override;

    SurfaceKind kind;
    // A plain back pointer is enough, because the texture owns its level surfaces and so outlives
    // them. It stays null for surfaces that stand on their own.
    TextureBase* owner = nullptr;
    UINT face = 0, level = 0;
    UINT width = 0, height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    Device* dev = nullptr;
    std::unique_ptr<Counted> counts;  // own surfaces only
    GLuint renderbuffer = 0;          // depth surfaces
    GLuint colorTex = 0;              // the back buffer
    std::vector<uint8_t> cpu;         // image surfaces
    // The back buffer's pixels live in a GL texture, which has no address to hand out, so a lock
    // needs this memory to stay put until UnlockRect.
    std::vector<uint8_t> lockBuf;     // back-buffer locks
    bool locked = false;
    // UnlockRect takes no arguments, so whatever it needs to know about the lock has to be
    // remembered from LockRect.
    DWORD lockFlags = 0;

    // Whole-surface pixels in the surface's format, top row first.
    bool Read(std::vector<uint8_t>& out);
    // Takes the layout that Read produces, so the output of one surface can feed another of the
    // same size and format. The result tells whether it worked.
    bool Write(const std::vector<uint8_t>& in);
    bool IsRenderTarget() const;
    void ReleaseGL();
    // The device's own surfaces at a Reset: GL storage freed, new size and
    // format; the object (and every pointer to it) stays.
    void NewStorage(UINT w, UINT h, D3DFORMAT f);
};

// Shared part of 2D and cube textures. Creation takes two steps, the constructor and then Create,
// because a constructor has no return value to report failure with.
class TextureBase {
public:
    TextureBase(Device* dev, bool cube, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool);
    virtual ~TextureBase();

    // Declared first and therefore destroyed last, after the surfaces and the pixel data. Moving
    // it down would change that order.
    Counted counts;
    bool cube;
    UINT width, height, levels;
    DWORD usage;
    D3DFORMAT format;
    GLuint tex = 0;
    GLenum target;
    // Layer-format copies of each face's levels; empty for render targets.
    std::vector<std::vector<uint8_t>> data;
    // Owned here, so a level's Surface dies with the texture and not when its own interface
    // pointer is released.
    std::vector<std::unique_ptr<Surface>> surfaces;
    std::vector<int> lockedLevels;

    // The GL sampler state last applied to this texture.
    GLint minF = -1, magF = -1, wrapS = -1, wrapT = -1;
    // The starting value is also a valid colour, opaque white, so it cannot serve as a mark for
    // "not applied yet". That is what borderSet is for.
    DWORD border = 0xffffffff;
    bool borderSet = false;

    bool Create();
    bool IsRenderTarget() const { return usage & D3DUSAGE_RENDERTARGET; }
    // Levels of one face lie next to each other. With 4 levels, face 2 level 1 gives 2 * 4 + 1 =
    // 9; a 2D texture uses face 0, so the index is the level. The level must be below levels: face
    // 0 level 4 would give 4, which is face 1 level 0.
    size_t Index(UINT face, UINT level) const { return (size_t)face * levels + level; }
    UINT LevelW(UINT l) const { return LevelDim(width, l); }
    UINT LevelH(UINT l) const { return LevelDim(height, l); }
    void Upload(UINT face, UINT level);
    bool ReadLevel(UINT face, UINT level, std::vector<uint8_t>& out);
    bool WriteLevel(UINT face, UINT level, const std::vector<uint8_t>& in);
    Surface* GetSurface(UINT face, UINT level);
    HRESULT Lock(UINT face, UINT level, D3DLOCKED_RECT* lr, const RECT* r, DWORD flags);
    HRESULT Unlock(UINT face, UINT level);
    void Desc(UINT level, D3DSURFACE_DESC* d) const;
    // TextureBase does not derive from the Direct3D interface, so the concrete class has to supply
    // that pointer, with the address adjusted by the compiler. AsTextureBase goes the opposite
    // way.
    virtual IDirect3DBaseTexture8* Interface() = 0;
};

class Texture final : public IDirect3DTexture8, public TextureBase {
public:
    Texture(Device* dev, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool)
        : TextureBase(dev, false, w, h, levels, usage, f, pool) {}
    ULONG AddRef() override { return counts.AddPublic(); }
    ULONG Release() override { return counts.ReleasePublic(); }
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return levels; }
    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface8** ppSurfaceLevel) override;
    HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect(UINT Level) override;
    IDirect3DBaseTexture8* Interface() override { return this; }
};

class CubeTexture final : public IDirect3DCubeTexture8, public TextureBase {
public:
    // Cube faces are square, so the one edge length is passed as both width and height.
    CubeTexture(Device* dev, UINT edge, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool)
        : TextureBase(dev, true, edge, edge, levels, usage, f, pool) {}
    ULONG AddRef() override { return counts.AddPublic(); }
    ULONG Release() override { return counts.ReleasePublic(); }
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD GetLevelCount() override { return levels; }
    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES FaceType, UINT Level, IDirect3DSurface8** ppCubeMapSurface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES FaceType, UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                     DWORD Flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES FaceType, UINT Level) override;
    IDirect3DBaseTexture8* Interface() override { return this; }
};

// The interface and TextureBase are unrelated types joined only in Texture and CubeTexture. A
// plain reinterpretation of the pointer would give a wrong address, so the conversion has to pass
// through the concrete class, which GetType can tell apart.
TextureBase* AsTextureBase(IDirect3DBaseTexture8* t);

// Vertex and index data live in memory (the draw path reads pre-transformed
// vertices there) and in a GL buffer object.
class Buffer {
public:
    Buffer(Device* dev, bool index, UINT length, DWORD usage, DWORD fvf, D3DFORMAT f, D3DPOOL pool);
    ~Buffer();
    Counted counts;
    bool index;
    UINT length;
    // An index buffer passes 0 as fvf, and a vertex buffer passes D3DFMT_VERTEXDATA as format, so
    // each of these fields carries information for one of the two kinds only.
    DWORD usage, fvf;
    D3DFORMAT format;
    GLuint vbo = 0;
    std::vector<uint8_t> data;
    bool locked = false;
    // Bounds of the changed part of data. The memory copy and the GL buffer are separate, so
    // changes to the first must be carried to the second. Equal bounds, as at the start, mean an
    // empty range.
    UINT dirtyLo = 0, dirtyHi = 0;
    HRESULT Lock(UINT off, UINT size, BYTE** out, DWORD flags);
    HRESULT Unlock();
};

class VertexBuffer final : public IDirect3DVertexBuffer8, public Buffer {
public:
    VertexBuffer(Device* dev, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
        : Buffer(dev, false, length, usage, fvf, D3DFMT_VERTEXDATA, pool) {}
    ULONG AddRef() override { return counts.AddPublic(); }
    ULONG Release() override { return counts.ReleasePublic(); }
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) override
    {
        // The qualified name is required. A bare Lock with these arguments would find this
        // override again and recurse without end.
        return Buffer::Lock(OffsetToLock, SizeToLock, ppbData, Flags);
    }
    HRESULT Unlock() override { return Buffer::Unlock(); }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override;
};

class IndexBuffer final : public IDirect3DIndexBuffer8, public Buffer {
public:
    IndexBuffer(Device* dev, UINT length, DWORD usage, D3DFORMAT f, D3DPOOL pool)
        : Buffer(dev, true, length, usage, 0, f, pool) {}
    ULONG AddRef() override { return counts.AddPublic(); }
    ULONG Release() override { return counts.ReleasePublic(); }
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) override
    {
        return Buffer::Lock(OffsetToLock, SizeToLock, ppbData, Flags);
    }
    // Qualified for the same reason as in Lock: the bare name would call this very method.
    HRESULT Unlock() override { return Buffer::Unlock(); }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) override;
};

// What Direct3DCreate8 learnt from a GL context.
struct AdapterInfoGL {
    // Stays false unless the probe finds a usable GL, so the defaults here are what callers see
    // after a failed probe.
    bool ok = false;
    char renderer[256] = {};
    char vendor[256] = {};
    char version[256] = {};
    int maxTexture = 2048;
    bool s3tc = false;
};
const AdapterInfoGL& ProbeAdapter();

class Direct3D;

class Device final : public IDirect3DDevice8 {
public:
    Device(Direct3D* d3d, HWND hwnd, SDL_Window* win, void* ctx, const D3DPRESENT_PARAMETERS& pp);
    ~Device() override;
    // Second half of construction, able to report failure. CreateDevice calls it once right after
    // new and releases the device if it returns false, so the destructor must cope with a device
    // that is only partly set up.
    bool Init();

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT GetDirect3D(IDirect3D8** ppD3D8) override;
    HRESULT GetDeviceCaps(D3DCAPS8* pCaps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* pMode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* pp) override;
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override;
    HRESULT GetBackBuffer(UINT BackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface8** ppBackBuffer) override;
    void SetGammaRamp(DWORD Flags, const D3DGAMMARAMP* pRamp) override;
    void GetGammaRamp(D3DGAMMARAMP* pRamp) override;
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                          IDirect3DTexture8** ppTexture) override;
    HRESULT CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DCubeTexture8** ppCubeTexture) override;
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer8** ppVertexBuffer) override;
    HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DIndexBuffer8** ppIndexBuffer) override;
    HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                      IDirect3DSurface8** ppSurface) override;
    HRESULT CreateImageSurface(UINT Width, UINT Height, D3DFORMAT Format, IDirect3DSurface8** ppSurface) override;
    HRESULT CopyRects(IDirect3DSurface8* pSourceSurface, const RECT* pSourceRectsArray, UINT cRects,
                      IDirect3DSurface8* pDestinationSurface, const POINT* pDestPointsArray) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* pRenderTarget, IDirect3DSurface8* pNewZStencil) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** ppRenderTarget) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** ppZStencilSurface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* pViewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* pMaterial) override;
    HRESULT GetMaterial(D3DMATERIAL8* pMaterial) override;
    HRESULT SetLight(DWORD Index, const D3DLIGHT8* pLight) override;
    HRESULT GetLight(DWORD Index, D3DLIGHT8* pLight) override;
    HRESULT LightEnable(DWORD Index, BOOL Enable) override;
    HRESULT GetLightEnable(DWORD Index, BOOL* pEnable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture8** ppTexture) override;
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) override;
    HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override;
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT MinIndex, UINT NumVertices, UINT StartIndex,
                                 UINT PrimitiveCount) override;
    HRESULT SetVertexShader(DWORD Handle) override;
    HRESULT GetVertexShader(DWORD* pHandle) override;
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData, UINT Stride) override;
    HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8** ppStreamData, UINT* pStride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* pIndexData, UINT BaseVertexIndex) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8** ppIndexData, UINT* pBaseVertexIndex) override;

    // Internal.
    const D3DPRESENT_PARAMETERS& Params() const { return pp; }
    void MakeCurrent();
    // Only the default pool is counted, because Direct3D requires those objects to be gone before
    // a Reset, while managed ones survive it. Creating two default textures and a managed one
    // leaves the count at 2.
    void ObjectCreated(D3DPOOL pool) { if (pool == D3DPOOL_DEFAULT) ++defaultPoolAlive; }
    // Must be given the same pool as the matching ObjectCreated call, and once per object, or the
    // count drifts and no longer tells whether default-pool objects remain.
    void ObjectDestroyed(D3DPOOL pool) { if (pool == D3DPOOL_DEFAULT) --defaultPoolAlive; }
    void TextureDestroyed(TextureBase* t);
    GLuint ScratchFbo();
    void RebindTarget();
    // The change is signed, so one call serves both directions: positive when storage is added,
    // negative when it goes away.
    void TrackMemory(long long delta) { textureBytes += delta; }

    // Test seam.
    void ResyncGL();
    void ForceLost();
    void EndForcedLoss();
    bool ReadFrame(std::vector<uint8_t>& rgba, UINT& w, UINT& h);
    // True when a ramp is in force and SDL does not apply it, which leaves the job to the layer's
    // own drawing. With both flags set the answer is false, so the ramp is not applied twice.
    bool gammaPostPass() const { return gammaActive && !sdlGamma; }
    bool captureFrames = false;
    // Triangles handed to GL since the last reset (the benchmark).
    unsigned long long drawnTriangles = 0;

    // Follows Direct3D's two stages of loss: a Lost device cannot be reset yet, while a NotReset
    // one is waiting for the application to call Reset.
    enum class State { Ok, Lost, NotReset };

private:
    // Static because an event callback has no object of its own; the device travels in the user
    // pointer.
    static void OnEvent(const SDL_Event* ev, void* user);
    void SetDefaults();
    // The parameter hides the member of the same name, so inside this method the stored copy has
    // to be written as this->pp.
    void ApplyPresentParams(const D3DPRESENT_PARAMETERS& pp, bool first);
    void UnbindAll();
    // The rhw argument says that the vertices are already in screen space, so the transform and
    // lighting steps differ from those of an ordinary draw. The same flag is handed on to the
    // transform and stage methods.
    bool SetupDraw(bool rhw);
    void ApplyTransforms(bool rhw);
    void ApplyLights();
    void ApplyMaterial();
    void ApplyRenderStates();
    void ApplyStages(bool rhw);
    void ApplyStage(int s, bool rhw);
    void ApplySampler(int s, TextureBase* t);
    // GL reads a pointer argument as a byte offset when a buffer object is bound and as an address
    // otherwise. The useVbo flag tells which reading fits base, while cpuBase is ordinary memory.
    void SetPointers(const uint8_t* base, const uint8_t* cpuBase, bool useVbo, GLuint vbo, UINT stride,
                     const float* rhwPos);
    void GLViewport();
    void DrawGamma();
    // Common path of both draw calls. The start value counts indices when indexed is set and
    // vertices when it is not; minIndex and numVerts have a meaning for indexed draws.
    HRESULT DrawCommon(D3DPRIMITIVETYPE type, UINT count, bool indexed, UINT start, UINT minIndex, UINT numVerts);

    ULONG refs = 1;
    Direct3D* d3d;
    HWND hwnd;
    SDL_Window* win;
    void* ctx;
    D3DPRESENT_PARAMETERS pp{};
    State state = State::Ok;
    bool forcedLoss = false;
    bool focused = true, minimised = false;
    bool inScene = false;
    int defaultPoolAlive = 0;
    long long textureBytes = 0;

    std::unique_ptr<Surface> backBuffer, autoDepth;
    // A raw pointer: it is the binding count that keeps the surface alive after the application
    // has released it.
    Surface* target = nullptr;  // colour target (bound)
    Surface* depth = nullptr;   // depth target (bound), may be null
    GLuint fbo = 0, scratchFbo = 0, autoDepthRb = 0;
    UINT autoDepthW = 0, autoDepthH = 0;
    bool flipY = false;  // drawing into a texture: rows top first
    UINT targetW = 0, targetH = 0;

    // Indexed directly by the render state number, so callers must keep it below 256; for tss the
    // stage must be below 8 and the type below 32. Neither these arrays nor the matrices have an
    // initialiser here, so they need filling before the first read.
    DWORD rs[256];
    DWORD tss[8][32];
    D3DMATRIX world, view, proj, texm[8];
    D3DVIEWPORT8 vp{};
    D3DMATERIAL8 material{};
    D3DLIGHT8 lights[8]{};
    // Kept apart because Direct3D lets a light be switched off and on again without losing its
    // parameters.
    bool lightSet[8]{}, lightOn[8]{};
    DWORD fvf = 0;
    VertexBuffer* stream = nullptr;
    UINT streamStride = 0;
    IndexBuffer* indices = nullptr;
    UINT baseVertex = 0;
    TextureBase* textures[8]{};
    GLuint whiteTex = 0;
    // Per-unit sampler objects (when GL has them) and what they hold.
    GLuint samplers[8]{};
    // A GL sampler object overrides the sampler state of the texture bound to its unit, so the
    // applied values are remembered per unit here, beside the per-texture copy in TextureBase. The
    // -1 values match no GL setting, which makes the first comparison differ.
    struct SamplerCache {
        GLint minF = -1, magF = -1, wrapS = -1, wrapT = -1;
        DWORD border = 0;
        bool borderSet = false;
    } samplerCache[8];

    // Dirty flags: what must go to GL before the next draw.
    bool dirtyTransforms = true, dirtyLights = true, dirtyMaterial = true, dirtyRS = true;
    // All eight are spelled out because a shorter list would leave the remaining stages false, and
    // their first state would never be sent.
    bool dirtyStage[8] = {true, true, true, true, true, true, true, true};
    // Neither 0 nor 1, so the first draw counts as a change of vertex kind whichever it is.
    int lastRhw = -1;
    DWORD lastMatFvf = 0xffffffff;
    int activeUnit = -1;
    int enabledUnits = 0;
    DWORD unitTarget[8]{};

    D3DGAMMARAMP gamma{};
    bool gammaActive = false, sdlGamma = false;
    GLuint gammaProg = 0, gammaTex = 0, gammaSceneTex = 0;
    UINT gammaSceneW = 0, gammaSceneH = 0;
    bool gammaRampDirty = true;

    uint32_t clientArrays = 0;   // enabled vertex arrays: position, normal, colour, coordinates 0..7
    // While false, clientArrays says nothing reliable about GL, so the arrays must be set outright
    // and not by difference.
    bool clientArraysKnown = false;
    uint32_t fixedCoord = 0;     // units whose current coordinate is (0, 0, 0, 1)
    std::vector<float> rhwScratch;
    std::vector<uint8_t> lastFrame;
    UINT lastFrameW = 0, lastFrameH = 0;

    // Surfaces and textures work on the private GL bookkeeping directly, so a change to the
    // binding or target fields has to be checked against those two classes as well.
    friend class Surface;
    friend class TextureBase;
};

class Direct3D final : public IDirect3D8 {
public:
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override;
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER8* pIdentifier) override;
    UINT GetAdapterModeCount(UINT Adapter) override;
    HRESULT EnumAdapterModes(UINT Adapter, UINT Mode, D3DDISPLAYMODE* pMode) override;
    HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override;
    HRESULT CheckDeviceType(UINT Adapter, D3DDEVTYPE CheckType, D3DFORMAT DisplayFormat, D3DFORMAT BackBufferFormat,
                            BOOL Windowed) override;
    HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                              D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat, BOOL Windowed,
                                       D3DMULTISAMPLE_TYPE MultiSampleType) override;
    HRESULT CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                   D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS8* pCaps) override;
    HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                         D3DPRESENT_PARAMETERS* pPresentationParameters,
                         IDirect3DDevice8** ppReturnedDeviceInterface) override;

    // The comparison protects a live device. One that fails in Init was never stored in the device
    // field, so its end must not clear a pointer to another.
    void DeviceGone(Device* d) { if (device == d) device = nullptr; }
    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE desktop{};
    Device* device = nullptr;
private:
    ULONG refs = 1;
};

void FillCaps(D3DCAPS8* caps);
bool IsDisplayFormat(D3DFORMAT f);
bool IsDepthFormat(D3DFORMAT f);
bool TextureFormatSupported(D3DFORMAT f);

// The device whose context is current (for the test seam); may be null.
Device* CurrentDevice();

}  // namespace d3d8gl
