// Owner of every texture, render target and depth surface of the game, in a
// fixed table of slots. Callers hold a TextureRef and hand it back to bind,
// query or release; they never hold a Direct3D pointer of their own.
#pragma once

#include <cstdint>

#include "platform/d3d8/d3d8.h"

// Handed out by value. Only index identifies the texture; name and dir are
// informational copies (empty for targets). index -1 = no texture.
struct TextureRef {
    char name[128];
    char dir[128];
    int index;

    TextureRef() : name{}, dir{}, index(-1) {}
};

struct TextureSlot {
    IDirect3DTexture8* texture;       // null for depth surfaces and failed loads
    IDirect3DSurface8* depthSurface;  // kind 2 only
    char name[128];                   // with dir, the sharing key; empty for targets
    char dir[128];
    uint8_t loaded;                   // 1 while a live texture or surface is held
    uint8_t fromMemory;
    int width, height;                // targets only; 0 for file textures
    int type;                         // 0 plain/file, 1 render target, 2 depth surface
    D3DFORMAT format;                 // targets: the display format
    uint8_t aliveAtInvalidate;        // a target released by InvalidateTargets, to come back on restore
};

class TextureManager {
public:
    enum { MaxSlots = 1000 };
    enum { Plain = 0, RenderTarget = 1, DepthSurface = 2 };

    TextureManager();

    // Called after device creation and after every reset. A null device
    // leaves the manager untouched.
    void SetDevice(IDirect3D8* d3d, IDirect3DDevice8* device, D3DFORMAT displayFormat, HWND window);

    // Loads dir + name (no separator added). "none", an empty name, no
    // device, a name or dir longer than 127 characters, or a full table give
    // index -1. A file that cannot be loaded keeps its slot (a valid index,
    // not loaded) and shows a "Warning!" box unless quiet is set. With share,
    // a slot of the same name and dir (byte for byte) is reused.
    TextureRef Load(const char* name, const char* dir, bool share = true);
    TextureRef LoadFromMemory(const void* data, int size, const char* name, const char* dir, bool share);
    void Reload(const char* name, const char* dir);

    // type: 0 plain texture, 1 render target, 2 depth surface (D16). With
    // share, a slot of the same kind and size (depth: at least that size) is
    // handed out again. No message on failure; the slot stays not loaded.
    TextureRef CreateTarget(int width, int height, int type, bool share);

    bool IsLoaded(const TextureRef& ref) const;
    // No reference count: one Release frees the texture for every holder.
    // Depth surfaces are not released here (only by ReleaseAll and a reset).
    void Release(const TextureRef& ref);
    void ReleaseAll();

    // Stage 0..7. Index -1 or a slot without a live texture unbinds the
    // stage; any other bad index or stage changes nothing.
    void SetTexture(int stage, const TextureRef& ref);

    D3DSURFACE_DESC GetLevelDesc(const TextureRef& ref);
    // Texture and render-target slots: a counted reference the caller
    // releases. Depth-surface slots: the surface itself, not counted.
    IDirect3DSurface8* GetSurface(const TextureRef& ref, int level);
    IDirect3DTexture8* GetTexture(const TextureRef& ref);

    // Around a device reset: default-pool targets alive before the reset are
    // released, then re-created after it.
    void InvalidateTargets();
    void RestoreTargets();
    // Counts RestoreTargets calls: a holder of a target whose contents matter
    // (a bake) compares it with the value it last saw to know the target came
    // back empty.
    uint32_t restoreCount = 0;

    uint8_t dxtSupported;
    D3DFORMAT displayFormat;
    D3DFORMAT dxtFormat;
    D3DFORMAT format16;
    int maxTextureWidth;
    int slotCount;
    TextureSlot slots[MaxSlots];
    HWND window;
    IDirect3DDevice8* device;
    // Set by tests and tools: load failures are logged, no message box.
    uint8_t quiet;

private:
    bool ValidIndex(int index) const { return index >= 0 && index < slotCount; }
    int TakeSlot();
    bool LoadSlotFromFile(int index, const char* path, bool mayCompressAlpha, bool showBox);
    bool CreateTargetInSlot(int index, bool retry);
    void WarnNotLoaded(const char* name, HRESULT code);
    IDirect3D8* d3d;
};

extern TextureManager g_TextureManager;
