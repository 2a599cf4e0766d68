// D3DX texture creation, loading by content and saving.
#include "platform/d3d8/Device.h"
#include "platform/d3d8/ImageCodecs.h"
#include "platform/d3d8/d3dx8.h"
#include "platform/win32/FileOpen.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>

using namespace d3d8gl;

namespace {

constexpr long kMaxFileBytes = 256l << 20;

// Fails for an empty file and for one above the size limit. After a short read `out` still has its
// full size, so only the return value tells whether the bytes can be used. An allocation failure
// passes through as bad_alloc, which the callers turn into E_OUTOFMEMORY.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& out)
{
    if (!path || !*path)
        return false;
    FILE* f = Win32_fopen(path, "rb");
    if (!f)
        return false;
    bool ok = false;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long n = std::ftell(f);
        if (n > 0 && n <= kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0) {
            out.resize((size_t)n);
            ok = std::fread(out.data(), 1, out.size(), f) == out.size();
        }
    }
    std::fclose(f);
    return ok;
}

UINT Requested(UINT v, UINT file)
{
    return (v == 0 || v == D3DX_DEFAULT) ? file : v;
}

void FillInfo(const DecodedImage& img, D3DXIMAGE_INFO* info)
{
    if (!info)
        return;
    info->Width = img.width;
    info->Height = img.height;
    info->Depth = 1;
    info->MipLevels = img.levels;
    info->Format = img.format;
    info->ResourceType = img.cube ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
    info->ImageFileFormat = img.fileFormat;
}

// A key of 0 means no keying. The whole ARGB value is compared, alpha included, so 0xFF000000 hits
// opaque black but not black with another alpha. Hits become transparent black.
void ApplyColorKey(ArgbImage& img, D3DCOLOR key)
{
    if (!key)
        return;
    for (auto& p : img.px)
        if (p == key)
            p = 0;
}

// Fills every level of every face of `t` from the decoded image.
// A non-DDS image's pixels are moved into the first level, not copied.
HRESULT FillTexture(TextureBase* t, DecodedImage& img, D3DCOLOR key)
{
    const UINT faces = t->cube ? 6 : 1;
    const bool sameSize = t->width == img.width && t->height == img.height;
    for (UINT face = 0; face < faces; ++face) {
        // The first level still to be filled; it carries over from the direct copy to the encoding
        // loop below.
        UINT level = 0;
        // Levels stored in the file in the wanted format go in untouched.
        if (img.fileFormat == D3DXIFF_DDS && sameSize && t->format == img.format && !key) {
            // Surfaces lie face by face: with 4 levels in the file, level 1 of face 2 is surface 2
            // * 4 + 1 = 9.
            for (; level < std::min(t->levels, img.levels); ++level)
                if (!t->WriteLevel(face, level, img.surfaces[(size_t)face * img.levels + level]))
                    return D3DERR_INVALIDCALL;
        }
        if (level >= t->levels)
            continue;
        ArgbImage cur;
        // When the file supplied only some levels, the last of them is the source for the rest.
        // With 3 levels copied, level is 3, so level 2 is decoded and then halved.
        const UINT from = level == 0 ? 0 : level - 1;
        if (img.fileFormat != D3DXIFF_DDS && face == 0 && from == 0)
            cur = std::move(img.argb);
        else if (!DecodedLevelArgb(img, face, from, cur))
            return D3DXERR_INVALIDDATA;
        if (level == 0) {
            if (cur.width != t->width || cur.height != t->height)
                cur = Resample(cur, t->width, t->height);
            // Keying comes before the smaller levels are made, so that they derive from the keyed
            // pixels.
            ApplyColorKey(cur, key);
        }
        for (; level < t->levels; ++level) {
            // Level 0 is already at its size and goes straight to the encoder. Later levels halve
            // the previous one, with a resample only where the halved size isn't the one the
            // texture wants.
            if (level > 0 || cur.width != t->LevelW(level) || cur.height != t->LevelH(level)) {
                if (level > 0)
                    cur = HalfSize(cur);
                if (cur.width != t->LevelW(level) || cur.height != t->LevelH(level))
                    cur = Resample(cur, t->LevelW(level), t->LevelH(level));
            }
            std::vector<uint8_t> bytes;
            if (!EncodeFromArgb(t->format, cur, bytes) || !t->WriteLevel(face, level, bytes))
                return D3DERR_INVALIDCALL;
        }
    }
    return D3D_OK;
}

// Takes the file's own format when none was asked for. A format the textures can't have falls back
// to 32-bit colour without alpha rather than failing.
D3DFORMAT ChooseFormat(D3DFORMAT asked, const DecodedImage& img)
{
    D3DFORMAT f = asked == D3DFMT_UNKNOWN ? img.format : asked;
    return TextureFormatSupported(f) ? f : D3DFMT_X8R8G8B8;
}

// Halves both sides together to keep the proportions: 4096x1024 on a device with a 2048 limit
// becomes 2048x512. Sides and limits are held at 1 or more, so the loop ends and no side reaches
// zero.
void FitSize(IDirect3DDevice8* dev, UINT& w, UINT& h)
{
    D3DCAPS8 caps;
    dev->GetDeviceCaps(&caps);
    const UINT maxW = std::max<DWORD>(1, caps.MaxTextureWidth), maxH = std::max<DWORD>(1, caps.MaxTextureHeight);
    while (w > maxW || h > maxH) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
}

// Fills a new texture from the image and hands it out; on failure it is
// released and nothing is handed out.
template <class Texture>
HRESULT FillAndHandOut(Texture* tex, DecodedImage& img, D3DCOLOR key, Texture** out)
{
    // Catching here rather than in the callers is what lets the texture be released when memory
    // runs out halfway.
    HRESULT hr;
    try {
        hr = FillTexture(AsTextureBase(tex), img, key);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        tex->Release();
        return hr;
    }
    *out = tex;
    return D3D_OK;
}

// What a texture of this device can be: larger files are refused before
// their pixels are decoded.
ImageLimits DeviceImageLimits(IDirect3DDevice8* dev)
{
    D3DCAPS8 caps{};
    ImageLimits lim;
    if (SUCCEEDED(dev->GetDeviceCaps(&caps))) {
        // One limit serves both sides, so the smaller of the device's two maxima is taken.
        const UINT side = (UINT)std::max<DWORD>(1, std::min(caps.MaxTextureWidth, caps.MaxTextureHeight));
        // The device can only tighten the default limit. If the caps can't be read, the default
        // stands.
        lim.maxSide = std::min(lim.maxSide, side);
    }
    return lim;
}

HRESULT TextureFromImage(IDirect3DDevice8* dev, DecodedImage& img, UINT width, UINT height, UINT mips,
                         DWORD usage, D3DFORMAT format, D3DPOOL pool, D3DCOLOR key, IDirect3DTexture8** out)
{
    UINT w = Requested(width, img.width), h = Requested(height, img.height);
    // The size must be final before the levels are counted below, or a full chain would be
    // computed for the wrong size.
    FitSize(dev, w, h);
    const D3DFORMAT f = ChooseFormat(format, img);
    UINT levels = (mips == 0 || mips == D3DX_DEFAULT) ? FullChainLevels(w, h) : mips;
    IDirect3DTexture8* tex = nullptr;
    HRESULT hr = dev->CreateTexture(w, h, levels, usage, f, pool, &tex);
    return FAILED(hr) ? hr : FillAndHandOut(tex, img, key, out);
}

}  // namespace

HRESULT D3DXCreateTexture(IDirect3DDevice8* dev, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT fmt,
                          D3DPOOL pool, IDirect3DTexture8** out)
{
    if (!dev || !out)
        return D3DERR_INVALIDCALL;
    if (w == 0 || w == D3DX_DEFAULT)
        w = 256;
    if (h == 0 || h == D3DX_DEFAULT)
        h = 256;
    FitSize(dev, w, h);
    // CreateTexture reads 0 as the full chain.
    if (levels == D3DX_DEFAULT)
        levels = 0;
    if (fmt == D3DFMT_UNKNOWN)
        fmt = D3DFMT_A8R8G8B8;
    return dev->CreateTexture(w, h, levels, usage, fmt, pool, out);
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* dev, LPCVOID data, UINT size, UINT w, UINT h,
                                            UINT mips, DWORD usage, D3DFORMAT fmt, D3DPOOL pool, DWORD, DWORD,
                                            D3DCOLOR key, D3DXIMAGE_INFO* info, PALETTEENTRY*,
                                            IDirect3DTexture8** out)
{
    if (!dev || !out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    try {
        DecodedImage img;
        // Cube images are refused here; D3DXCreateCubeTextureFromFileExA takes them, and in turn
        // refuses flat ones.
        if (!data || !DecodeImage((const uint8_t*)data, size, img, DeviceImageLimits(dev)) || img.cube)
            return D3DXERR_INVALIDDATA;
        // Reports the image as it is in the file, before defaults, size limits or format fallback
        // change what the texture gets.
        FillInfo(img, info);
        return TextureFromImage(dev, img, w, h, mips, usage, fmt, pool, key, out);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;  // the one file fails, the game goes on
    }
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* dev, LPCSTR path, UINT w, UINT h, UINT mips, DWORD usage,
                                     D3DFORMAT fmt, D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR key,
                                     D3DXIMAGE_INFO* info, PALETTEENTRY* pal, IDirect3DTexture8** out)
{
    if (!dev || !out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    std::vector<uint8_t> bytes;
    try {
        if (!ReadWholeFile(path, bytes))
            return D3DXERR_INVALIDDATA;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3DXCreateTextureFromFileInMemoryEx(dev, bytes.data(), (UINT)bytes.size(), w, h, mips, usage, fmt, pool,
                                               filter, mipFilter, key, info, pal, out);
}

HRESULT D3DXCreateCubeTextureFromFileExA(IDirect3DDevice8* dev, LPCSTR path, UINT size, UINT mips, DWORD usage,
                                         D3DFORMAT fmt, D3DPOOL pool, DWORD, DWORD, D3DCOLOR key,
                                         D3DXIMAGE_INFO* info, PALETTEENTRY*, IDirect3DCubeTexture8** out)
{
    if (!dev || !out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    std::vector<uint8_t> bytes;
    // Declared outside the try block because the texture is created and filled from it further
    // down.
    DecodedImage img;
    try {
        if (!ReadWholeFile(path, bytes) || !DecodeImage(bytes.data(), bytes.size(), img, DeviceImageLimits(dev)) ||
            !img.cube)
            return D3DXERR_INVALIDDATA;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    FillInfo(img, info);
    // FitSize wants two sides and a cube face has one. Both start equal and are halved together,
    // so edge alone holds the result.
    UINT edge = Requested(size, img.width), dummy = edge;
    FitSize(dev, edge, dummy);
    const D3DFORMAT f = ChooseFormat(fmt, img);
    const UINT levels = (mips == 0 || mips == D3DX_DEFAULT) ? FullChainLevels(edge, edge) : mips;
    IDirect3DCubeTexture8* tex = nullptr;
    HRESULT hr = dev->CreateCubeTexture(edge, levels, usage, f, pool, &tex);
    return FAILED(hr) ? hr : FillAndHandOut(tex, img, key, out);
}

HRESULT D3DXSaveSurfaceToFileA(LPCSTR path, D3DXIMAGE_FILEFORMAT fmt, IDirect3DSurface8* surface,
                               const PALETTEENTRY*, const RECT* rect)
{
    Surface* s = static_cast<Surface*>(surface);
    if (!path || !s || fmt != D3DXIFF_BMP)
        return D3DERR_INVALIDCALL;
    std::vector<uint8_t> bytes;
    ArgbImage img;
    if (!s->Read(bytes) ||
        !DecodeToArgb(s->format, bytes.data(), bytes.size(), RowPitch(s->format, s->width), s->width, s->height, img))
        return D3DERR_INVALIDCALL;
    // Right and bottom are exclusive, and an empty or out-of-range rectangle fails instead of
    // being clipped.
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > (LONG)s->width || rect->bottom > (LONG)s->height ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        ArgbImage part;
        part.width = (UINT)(rect->right - rect->left);
        part.height = (UINT)(rect->bottom - rect->top);
        part.px.resize((size_t)part.width * part.height);
        // Copies row by row, since the source rows are wider than the part: with left 10, top 20
        // and a source width of 256, the first pixel read is 20 * 256 + 10 = 5130.
        for (UINT y = 0; y < part.height; ++y)
            std::copy_n(&img.px[(size_t)(rect->top + y) * img.width + rect->left], part.width,
                        &part.px[(size_t)y * part.width]);
        img = std::move(part);
    }
    std::vector<uint8_t> file;
    EncodeBmp24(img, file);
    // The whole file is built in memory first, so a failure in the steps above leaves an existing
    // file as it was.
    return Win32_ReplaceFileBytes(path, file.data(), file.size()) ? D3D_OK : D3DERR_INVALIDCALL;
}
