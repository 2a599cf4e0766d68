/*
 * Holds textures, render targets and depth surfaces in a fixed table of slots and hands out refs
 * that carry a slot index. SetDevice must come first, since loads and target creation return a ref
 * without a slot while there is no device. A load finds or takes a slot, asks D3DX for the texture
 * and records the outcome in loaded, which the getters test before giving anything out. Around a
 * device reset, InvalidateTargets drops the targets and RestoreTargets builds them again in the
 * same slots, so existing refs stay usable.
 */
#include "engine/TextureManager.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/Log.h"
#include "platform/d3d8/d3dx8.h"

TextureManager g_TextureManager;

namespace {

bool EndsWithAlphaMark(const char* name) {
    size_t n = std::strlen(name);
    if (n == 0) return false;
    // Only the last character counts, so with an extension it is the extension that decides:
    // wall.tga and wall.dds match, wall.bmp does not.
    char c = name[n - 1];
    return c == 'A' || c == 'a' || c == 's' || c == 'S';
}

bool Fits(const char* s, size_t field) { return std::strlen(s) < field; }

void CopyField(char* dst, size_t field, const char* src) { std::snprintf(dst, field, "%s", src); }

// The first of `count` slots holding `name` from `dir`, or -1.
int FindNamed(const TextureSlot* slots, int count, const char* name, const char* dir) {
    for (int i = 0; i < count; ++i)
        if (std::strcmp(slots[i].name, name) == 0 && std::strcmp(slots[i].dir, dir) == 0) return i;
    return -1;
}

}  // namespace

TextureManager::TextureManager()
    : dxtSupported(0),
      displayFormat(D3DFMT_UNKNOWN),
      dxtFormat(D3DFMT_UNKNOWN),
      format16(D3DFMT_UNKNOWN),
      maxTextureWidth(0),
      slotCount(0),
      slots{},
      window(nullptr),
      device(nullptr),
      quiet(0),
      d3d(nullptr) {}

void TextureManager::SetDevice(IDirect3D8* d3d_, IDirect3DDevice8* dev, D3DFORMAT format, HWND wnd) {
    if (!dev) return;
    window = wnd;
    device = dev;
    d3d = d3d_;
    D3DCAPS8 caps{};
    if (SUCCEEDED(device->GetDeviceCaps(&caps))) maxTextureWidth = static_cast<int>(caps.MaxTextureWidth);
    displayFormat = format;
    if (!d3d) return;
    format16 = SUCCEEDED(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, format, 0, D3DRTYPE_TEXTURE, D3DFMT_A1R5G5B5))
                   ? D3DFMT_A1R5G5B5
                   : D3DFMT_R5G6B5;
    // In order of preference: the first format the adapter accepts wins, so DXT1 is taken only if
    // DXT3 and DXT2 are both refused.
    const D3DFORMAT order[] = {D3DFMT_DXT3, D3DFMT_DXT2, D3DFMT_DXT1, D3DFMT_DXT4, D3DFMT_DXT5};
    for (D3DFORMAT f : order) {
        if (SUCCEEDED(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, format, 0, D3DRTYPE_TEXTURE, f))) {
            dxtFormat = f;
            dxtSupported = 1;
            break;
        }
    }
}

int TextureManager::TakeSlot() {
    if (slotCount >= MaxSlots) {
        g_Log.Write("Texture table is full.");
        return -1;
    }
    slots[slotCount] = TextureSlot{};
    return slotCount++;
}

void TextureManager::WarnNotLoaded(const char* name, HRESULT code) {
    std::string text = code == D3DERR_OUTOFVIDEOMEMORY
                           ? std::string("Not enought video memory to load ") + name +
                                 ". There why some objects will be white color."
                           : std::string("Texture ") + name + " not loaded. There why some objects will be white color.";
    LogOrShowWarning(window, text.c_str(), quiet != 0);
}

// Steps 5 to 11 of a file load into slot index; dir and name already copied.
bool TextureManager::LoadSlotFromFile(int index, const char* path, bool mayCompressAlpha, bool showBox) {
    TextureSlot& s = slots[index];
    // The slot may be a reused one that still owns a texture, as in Reload, and overwriting the
    // pointer would leak it.
    if (s.texture) s.texture->Release();
    s.texture = nullptr;
    s.fromMemory = 0;
    D3DFORMAT requested = dxtSupported ? dxtFormat : D3DFMT_UNKNOWN;
    // A name with the alpha mark is compressed only as DXT2 or DXT3, which store four bits of
    // alpha per texel; otherwise D3DX takes the format from the file. With dxtFormat at DXT1,
    // wall.bmp asks for DXT1 and wall.tga for D3DFMT_UNKNOWN.
    if (EndsWithAlphaMark(s.name) && (!mayCompressAlpha || (requested != D3DFMT_DXT2 && requested != D3DFMT_DXT3)))
        requested = D3DFMT_UNKNOWN;
    HRESULT hr = D3DXCreateTextureFromFileExA(device, path, 0, 0, 0, 0, requested, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                              D3DX_DEFAULT, 0, nullptr, nullptr, &s.texture);
    if (FAILED(hr)) {
        s.texture = nullptr;
        // The second attempt gives up compression and asks for a small square: 128 if the device
        // limit is 128, 256 if it is 2048 or still unknown (0).
        UINT side = static_cast<UINT>(maxTextureWidth > 0 && maxTextureWidth < 256 ? maxTextureWidth : 256);
        hr = D3DXCreateTextureFromFileExA(device, path, side, side, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                          D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &s.texture);
    }
    bool ok = SUCCEEDED(hr) && s.texture;
    if (!ok) s.texture = nullptr;
    s.loaded = ok ? 1 : 0;
    if (!ok && showBox) WarnNotLoaded(s.name, hr);
    // Zero sizes keep file textures out of CreateTarget's search, which looks for positive sizes.
    s.width = s.height = 0;
    s.type = Plain;
    return ok;
}

TextureRef TextureManager::Load(const char* name, const char* dir, bool share) {
    TextureRef ref;
    if (!name) name = "";
    if (!dir) dir = "";
    CopyField(ref.name, sizeof(ref.name), name);
    CopyField(ref.dir, sizeof(ref.dir), dir);
    if (std::strcmp(name, "none") == 0 || !device || name[0] == 0) return ref;
    // A key that does not fit the slot could never be shared; refuse it
    // rather than store a truncated one.
    if (!Fits(name, sizeof(ref.name)) || !Fits(dir, sizeof(ref.dir))) {
        WarnNotLoaded(name, E_FAIL);
        return ref;
    }

    // With share, a slot found but not loaded is filled again below, so a failed or released
    // texture gets a new try without using up another slot.
    int index = share ? FindNamed(slots, slotCount, name, dir) : -1;
    if (index >= 0 && slots[index].loaded) {
        ref.index = index;
        return ref;
    }
    if (index < 0) index = TakeSlot();
    if (index < 0) return ref;

    TextureSlot& s = slots[index];
    CopyField(s.name, sizeof(s.name), name);
    CopyField(s.dir, sizeof(s.dir), dir);
    // Joined without a separator, so dir has to end with its own.
    std::string path = std::string(dir) + name;
    LoadSlotFromFile(index, path.c_str(), true, true);
    ref.index = index;
    return ref;
}

TextureRef TextureManager::LoadFromMemory(const void* data, int size, const char* name, const char* dir,
                                          bool share) {
    TextureRef ref;
    if (!name) name = "";
    if (!dir) dir = "";
    CopyField(ref.name, sizeof(ref.name), name);
    CopyField(ref.dir, sizeof(ref.dir), dir);
    if (!device) return ref;
    if (!Fits(name, sizeof(ref.name)) || !Fits(dir, sizeof(ref.dir)) || !data || size <= 0) {
        WarnNotLoaded(name, E_FAIL);
        return ref;
    }
    if (share) {
        ref.index = FindNamed(slots, slotCount, name, dir);
        // Unlike in Load, a match is returned even when its texture is not loaded.
        if (ref.index >= 0) return ref;
    }
    int index = TakeSlot();
    if (index < 0) return ref;
    TextureSlot& s = slots[index];
    CopyField(s.name, sizeof(s.name), name);
    CopyField(s.dir, sizeof(s.dir), dir);
    s.fromMemory = 1;
    D3DFORMAT requested = dxtSupported && !EndsWithAlphaMark(name) ? dxtFormat : D3DFMT_UNKNOWN;
    HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(device, data, static_cast<UINT>(size), 0, 0, 0, 0, requested,
                                                     D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                                     nullptr, &s.texture);
    if (FAILED(hr)) {
        s.texture = nullptr;
        UINT side = static_cast<UINT>(maxTextureWidth > 0 && maxTextureWidth < 256 ? maxTextureWidth : 256);
        hr = D3DXCreateTextureFromFileInMemoryEx(device, data, static_cast<UINT>(size), side, side, 0, 0, format16,
                                                 D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                                 &s.texture);
    }
    bool ok = SUCCEEDED(hr) && s.texture;
    if (!ok) s.texture = nullptr;
    s.loaded = ok ? 1 : 0;
    if (!ok) WarnNotLoaded(s.name, hr);
    s.width = s.height = 0;
    s.type = Plain;
    ref.index = index;
    return ref;
}

void TextureManager::Reload(const char* name, const char* dir) {
    if (!device || !name || !name[0]) return;
    if (!dir) dir = "";
    int i = FindNamed(slots, slotCount, name, dir);
    if (i < 0) return;
    std::string path = std::string(dir) + name;
    // The slot keeps its index, so existing refs see the new texture. Alpha-marked names stay
    // uncompressed, and a failure gives no warning. A slot first filled from memory is now read
    // from the file.
    LoadSlotFromFile(i, path.c_str(), false, false);
}

bool TextureManager::CreateTargetInSlot(int index, bool retry) {
    TextureSlot& s = slots[index];
    HRESULT hr = E_FAIL;
    for (int attempt = 0; attempt < (retry ? 2 : 1); ++attempt) {
        UINT w = static_cast<UINT>(s.width), h = static_cast<UINT>(s.height);
        // The second try is a square of at most 128; s.width and s.height keep the requested size,
        // which CreateTarget matches on.
        if (attempt == 1) w = h = static_cast<UINT>(maxTextureWidth > 0 && maxTextureWidth < 128 ? maxTextureWidth : 128);
        // Plain textures are managed and survive a device reset; render targets must be in the
        // default pool and cannot, hence InvalidateTargets.
        if (s.type == Plain)
            hr = D3DXCreateTexture(device, w, h, 1, 0, s.format, D3DPOOL_MANAGED, &s.texture);
        else if (s.type == RenderTarget)
            hr = D3DXCreateTexture(device, w, h, 1, D3DUSAGE_RENDERTARGET, s.format, D3DPOOL_DEFAULT, &s.texture);
        else if (s.type == DepthSurface)
            hr = device->CreateDepthStencilSurface(w, h, D3DFMT_D16, D3DMULTISAMPLE_NONE, &s.depthSurface);
        else
            return false;
        if (SUCCEEDED(hr)) break;
        s.texture = nullptr;
        s.depthSurface = nullptr;
    }
    s.loaded = SUCCEEDED(hr) && (s.texture || s.depthSurface) ? 1 : 0;
    return s.loaded != 0;
}

TextureRef TextureManager::CreateTarget(int width, int height, int type, bool share) {
    TextureRef ref;
    if (!device || width <= 0 || height <= 0 || type < Plain || type > DepthSurface) return ref;
    int index = -1;
    // An unloaded slot of the same size and type is taken over first, whatever share says.
    for (int i = 0; i < slotCount && index < 0; ++i)
        if (!slots[i].loaded && slots[i].width == width && slots[i].height == height && slots[i].type == type)
            index = i;
    if (index < 0 && share) {
        for (int i = 0; i < slotCount; ++i) {
            const TextureSlot& s = slots[i];
            // A depth surface may be larger than the target it serves, so a loaded 512x512 one
            // answers a request for 256x256; the other types need the exact size.
            bool sizeOk = type == DepthSurface ? (s.width >= width && s.height >= height)
                                               : (s.width == width && s.height == height);
            if (s.type == type && sizeOk && s.width > 0) {
                if (s.loaded) {
                    ref.index = i;
                    return ref;
                }
                // Reached for a larger depth slot that is not loaded, as exact matches were found
                // above; it is rebuilt at the requested size.
                index = i;
                break;
            }
        }
    }
    if (index < 0) index = TakeSlot();
    if (index < 0) return ref;

    TextureSlot& s = slots[index];
    if (s.texture) s.texture->Release();
    if (s.depthSurface) s.depthSurface->Release();
    s = TextureSlot{};
    s.width = width;
    s.height = height;
    s.type = type;
    s.format = displayFormat;
    CreateTargetInSlot(index, true);
    ref.index = index;
    return ref;
}

bool TextureManager::IsLoaded(const TextureRef& ref) const {
    return ValidIndex(ref.index) && slots[ref.index].loaded;
}

// There is no count of users: every ref to a shared slot loses the texture. The name stays, so a
// shared Load can fill the same slot again. Depth surfaces are left to ReleaseAll and
// InvalidateTargets.
void TextureManager::Release(const TextureRef& ref) {
    if (!device || !ValidIndex(ref.index)) return;
    TextureSlot& s = slots[ref.index];
    if (s.loaded && s.texture) {
        s.texture->Release();
        s.texture = nullptr;
        s.loaded = 0;
    }
}

void TextureManager::ReleaseAll() {
    for (int i = 0; i < slotCount; ++i) {
        TextureSlot& s = slots[i];
        if (s.loaded && s.texture) {
            s.texture->Release();
            s.texture = nullptr;
            s.loaded = 0;
        }
        if (s.type == DepthSurface && s.loaded) {
            if (s.depthSurface) s.depthSurface->Release();
            s.depthSurface = nullptr;
            s.loaded = 0;
        }
        // Otherwise RestoreTargets would bring back a target that was dropped by InvalidateTargets
        // before this call.
        s.aliveAtInvalidate = 0;
    }
}

void TextureManager::SetTexture(int stage, const TextureRef& ref) {
    if (!device || stage < 0 || stage > 7) return;
    // An index of -1 clears the stage, while another invalid index leaves it as it was.
    if (ref.index == -1) {
        device->SetTexture(static_cast<DWORD>(stage), nullptr);
        return;
    }
    if (!ValidIndex(ref.index)) return;
    const TextureSlot& s = slots[ref.index];
    device->SetTexture(static_cast<DWORD>(stage), s.loaded ? s.texture : nullptr);
}

D3DSURFACE_DESC TextureManager::GetLevelDesc(const TextureRef& ref) {
    D3DSURFACE_DESC desc{};
    if (!ValidIndex(ref.index)) return desc;
    const TextureSlot& s = slots[ref.index];
    if (!s.loaded || !s.texture) return desc;
    if (FAILED(s.texture->GetLevelDesc(0, &desc))) desc = D3DSURFACE_DESC{};
    return desc;
}

IDirect3DSurface8* TextureManager::GetSurface(const TextureRef& ref, int level) {
    if (!ValidIndex(ref.index) || level < 0) return nullptr;
    const TextureSlot& s = slots[ref.index];
    if (!s.loaded) return nullptr;
    // This hands out the slot's own pointer with no added reference, and level is ignored. The
    // texture branch below returns a surface with its own reference, which the caller must
    // release.
    if (s.type == DepthSurface) return s.depthSurface;
    if (!s.texture) return nullptr;
    IDirect3DSurface8* surface = nullptr;
    if (FAILED(s.texture->GetSurfaceLevel(static_cast<UINT>(level), &surface))) return nullptr;
    return surface;
}

IDirect3DTexture8* TextureManager::GetTexture(const TextureRef& ref) {
    if (!ValidIndex(ref.index)) return nullptr;
    return slots[ref.index].loaded ? slots[ref.index].texture : nullptr;
}

// Direct3D refuses to reset a device while default-pool resources exist, so this has to run before
// the reset. Only loaded targets are flagged for rebuilding.
void TextureManager::InvalidateTargets() {
    for (int i = 0; i < slotCount; ++i) {
        TextureSlot& s = slots[i];
        if (s.type == RenderTarget && s.loaded) {
            if (s.texture) s.texture->Release();
            s.texture = nullptr;
            s.loaded = 0;
            s.aliveAtInvalidate = 1;
        } else if (s.type == DepthSurface && s.loaded) {
            if (s.depthSurface) s.depthSurface->Release();
            s.depthSurface = nullptr;
            s.loaded = 0;
            s.aliveAtInvalidate = 1;
        }
    }
}

void TextureManager::RestoreTargets() {
    if (!device) return;
    ++restoreCount;
    for (int i = 0; i < slotCount; ++i) {
        TextureSlot& s = slots[i];
        if ((s.type == RenderTarget || s.type == DepthSurface) && s.aliveAtInvalidate) {
            // Cleared before the attempt, so a target that fails is not tried again by the next
            // call.
            s.aliveAtInvalidate = 0;
            // Without the retry the target comes back at its recorded size or not at all; its
            // contents have to be drawn again.
            CreateTargetInSlot(i, false);
        }
    }
}
