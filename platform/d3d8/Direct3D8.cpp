// The Direct3D object: one adapter, the GL implementation behind SDL's window.
#include "platform/d3d8/Device.h"
#include "platform/win32/win32_internal.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace d3d8gl {

namespace {

// Answers the adapter questions of Direct3D 8 from what OpenGL and SDL report, and creates
// devices. Direct3DCreate8 first has ProbeAdapter look at GL once through a hidden window, then
// fills the mode list that the enumeration methods read. The Check methods combine fixed format
// lists with the probe's result and accept nothing but adapter 0, with HAL as the usable device
// type. CreateDevice makes the lasting context on the application's window, loads the GL functions
// and hands both window and context to a Device. SDL keeps GL attributes globally, so they are set
// ahead of each context creation.
void SetContextAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// Decides by bit depth alone. A 15-bit or 16-bit mode is reported as R5G6B5, and 24 or 32 bits
// both come out as X8R8G8B8, so different SDL modes can map to the same result.
D3DFORMAT FormatOfSdl(Uint32 f)
{
    return SDL_BITSPERPIXEL(f) <= 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
}

}  // namespace

const AdapterInfoGL& ProbeAdapter()
{
    static AdapterInfoGL info;
    static bool probed = false;
    if (probed)
        return info;
    // Set before the work starts, so a failed probe is not repeated. Later calls get the same
    // record with ok still false.
    probed = true;
    if (!Win32_InitVideo())
        return info;
    // Creating a context makes it current, which would take GL away from a device already running.
    // The present pair is saved here and put back at the end.
    SDL_Window* cur = SDL_GL_GetCurrentWindow();
    SDL_GLContext curCtx = SDL_GL_GetCurrentContext();
    // Needed before the window as well as the context, since SDL chooses the window's pixel format
    // from these attributes.
    SetContextAttributes();
    SDL_Window* w = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w) {
        std::fprintf(stderr, "d3d8: no GL window: %s\n", SDL_GetError());
        return info;
    }
    SDL_GLContext c = SDL_GL_CreateContext(w);
    if (c) {
        auto copy = [](char* dst, size_t n, GLenum what) {
            // glGetString may return null, which the %s conversion cannot take; long strings are
            // cut to fit and stay terminated.
            const char* s = (const char*)glGetString(what);
            std::snprintf(dst, n, "%s", s ? s : "");
        };
        copy(info.renderer, sizeof info.renderer, GL_RENDERER);
        copy(info.vendor, sizeof info.vendor, GL_VENDOR);
        copy(info.version, sizeof info.version, GL_VERSION);
        GLint m = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m);
        // The query leaves m at 0 if it fails, and a limit of 0 would rule out every texture.
        info.maxTexture = m > 0 ? m : 2048;
        info.s3tc = HasGLExtension("GL_EXT_texture_compression_s3tc");
        int major = 0;
        std::sscanf(info.version, "%d", &major);
        // Framebuffer objects are part of GL from 3.0 on, so a newer context passes without
        // listing the extension. A 2.1 context passes only if it has the extension.
        const bool fbo = HasGLExtension("GL_ARB_framebuffer_object") || major >= 3;
        info.ok = major >= 2 && fbo;
        if (!info.ok)
            std::fprintf(stderr, "d3d8: GL %s lacks what the layer needs\n", info.version);
        SDL_GL_DeleteContext(c);
    } else {
        std::fprintf(stderr, "d3d8: no GL context: %s\n", SDL_GetError());
    }
    SDL_DestroyWindow(w);
    // With no earlier context there is nothing to restore, and the probe's own one has been
    // destroyed.
    if (cur && curCtx)
        SDL_GL_MakeCurrent(cur, curCtx);
    return info;
}

bool IsDisplayFormat(D3DFORMAT f)
{
    // Alpha formats are left out because a display has no alpha. Callers that allow A8R8G8B8 as a
    // back buffer test for it separately.
    return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5;
}

bool IsDepthFormat(D3DFORMAT f)
{
    return f == D3DFMT_D16 || f == D3DFMT_D24X8 || f == D3DFMT_D24S8 || f == D3DFMT_D32;
}

bool TextureFormatSupported(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4: case D3DFMT_L8: case D3DFMT_A8: case D3DFMT_A8L8:
        return true;
    case D3DFMT_DXT1: case D3DFMT_DXT2: case D3DFMT_DXT3: case D3DFMT_DXT4: case D3DFMT_DXT5:
        return true;  // decoded in software when GL cannot sample them
    default: return false;
    }
}

void FillCaps(D3DCAPS8* c)
{
    const AdapterInfoGL& a = ProbeAdapter();
    // Every capability not named below therefore reads as 0, meaning unsupported.
    std::memset(c, 0, sizeof *c);
    c->DeviceType = D3DDEVTYPE_HAL;
    c->AdapterOrdinal = 0;
    c->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    c->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TLVERTEXVIDEOMEMORY |
                 D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX |
                 D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION;
    c->MaxTextureWidth = c->MaxTextureHeight = (DWORD)a.maxTexture;
    c->MaxTextureAspectRatio = (DWORD)a.maxTexture;
    c->MaxAnisotropy = 1;
    c->FVFCaps = 8;  // texture coordinate sets
    // The eights here have to agree with the array sizes in Device, such as tss, textures and
    // lights. Raising one without the other would let an application index past the end.
    c->MaxTextureBlendStages = 8;
    c->MaxSimultaneousTextures = 8;
    c->MaxActiveLights = 8;
    c->MaxPrimitiveCount = 0xfffff;
    // The highest value of a 16-bit index, which tells applications that 32-bit indices are not
    // available.
    c->MaxVertexIndex = 0xffff;
    c->MaxStreams = 1;
    c->MaxStreamStride = 256;
    // What the GL implementation could run; the layer itself takes FVF
    // codes only (the game reads the version to pick hardware vertex processing).
    int major = 0;
    std::sscanf(a.version, "%d", &major);
    c->VertexShaderVersion = major >= 2 ? D3DVS_VERSION(1, 1) : 0;
    c->PixelShaderVersion = 0;
}

// ---------------------------------------------------------------- Direct3D

ULONG Direct3D::Release()
{
    if (refs == 0)
        return 0;
    if (--refs == 0) {
        // The object must come from new, as it does in Direct3DCreate8. The literal 0 is returned
        // because the member no longer exists after the delete.
        delete this;
        return 0;
    }
    return refs;
}

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* id)
{
    if (adapter != 0 || !id)
        return D3DERR_INVALIDCALL;
    const AdapterInfoGL& a = ProbeAdapter();
    std::memset(id, 0, sizeof *id);
    std::snprintf(id->Driver, sizeof id->Driver, "OpenGL %.200s", a.version);
    std::snprintf(id->Description, sizeof id->Description, "%.400s", a.renderer);
    id->WHQLLevel = 0;
    return D3D_OK;
}

UINT Direct3D::GetAdapterModeCount(UINT adapter)
{
    return adapter == 0 ? (UINT)modes.size() : 0;
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* m)
{
    if (adapter != 0 || !m || mode >= modes.size())
        return D3DERR_INVALIDCALL;
    *m = modes[mode];
    return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* m)
{
    if (adapter != 0 || !m)
        return D3DERR_INVALIDCALL;
    *m = desktop;
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT back, BOOL)
{
    if (adapter != 0)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || !IsDisplayFormat(display))
        return D3DERR_NOTAVAILABLE;
    // The back buffer must match the display, with two exceptions: alpha may be added to X8R8G8B8,
    // and D3DFMT_UNKNOWN passes. An X8R8G8B8 back buffer on an R5G6B5 display is refused.
    if (back != display && !(display == D3DFMT_X8R8G8B8 && back == D3DFMT_A8R8G8B8) && back != D3DFMT_UNKNOWN)
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, DWORD usage,
                                    D3DRESOURCETYPE rtype, D3DFORMAT f)
{
    if (adapter != 0)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || !IsDisplayFormat(display))
        return D3DERR_NOTAVAILABLE;
    // Tested first, so a request with both usages is judged by the depth rule. Depth formats are
    // granted for surfaces only, not for textures.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return rtype == D3DRTYPE_SURFACE && IsDepthFormat(f) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET)
        return (f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 ||
                f == D3DFMT_A1R5G5B5)
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    if (rtype == D3DRTYPE_VOLUMETEXTURE || rtype == D3DRTYPE_VOLUME)
        return D3DERR_NOTAVAILABLE;
    const FormatInfo fi = GetFormatInfo(f);
    // Stricter than TextureFormatSupported: without S3TC the layer could still decode these
    // formats, but saying no here lets an application that asks choose an uncompressed one.
    if (fi.compressed && !ProbeAdapter().s3tc)
        return D3DERR_NOTAVAILABLE;
    return TextureFormatSupported(f) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, BOOL,
                                             D3DMULTISAMPLE_TYPE ms)
{
    if (adapter != 0)
        return D3DERR_INVALIDCALL;
    return type == D3DDEVTYPE_HAL && ms == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT rt,
                                         D3DFORMAT ds)
{
    if (adapter != 0)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || !IsDisplayFormat(display) || !IsDepthFormat(ds))
        return D3DERR_NOTAVAILABLE;
    const bool rtOk = rt == D3DFMT_X8R8G8B8 || rt == D3DFMT_A8R8G8B8 || rt == D3DFMT_R5G6B5 ||
                      rt == D3DFMT_X1R5G5B5 || rt == D3DFMT_A1R5G5B5;
    // Colour and depth formats are checked separately, so mixed depths pass, for example R5G6B5
    // with D24S8.
    return rtOk ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps)
{
    if (adapter != 0 || !caps)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    FillCaps(caps);
    return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD, D3DPRESENT_PARAMETERS* pp,
                               IDirect3DDevice8** out)
{
    // Checked alone so that the result can be set to null before the other failures return.
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (adapter != 0 || !pp)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    if (pp->EnableAutoDepthStencil && !IsDepthFormat(pp->AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    if (pp->BackBufferFormat != D3DFMT_UNKNOWN && !IsDisplayFormat(pp->BackBufferFormat) &&
        pp->BackBufferFormat != D3DFMT_A8R8G8B8)
        return D3DERR_INVALIDCALL;
    HWND hwnd = pp->hDeviceWindow ? pp->hDeviceWindow : focus;
    SDL_Window* win = Win32_GetSDLWindow(hwnd);
    if (!win)
        return D3DERR_INVALIDCALL;
    SetContextAttributes();
    SDL_GLContext ctx = SDL_GL_CreateContext(win);
    if (!ctx) {
        std::fprintf(stderr, "d3d8: no GL context on the window: %s\n", SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
    SDL_GL_MakeCurrent(win, ctx);
    // The functions are looked up for the current context, so this follows SDL_GL_MakeCurrent. On
    // failure no Device exists yet, and the context must be deleted here.
    if (!LoadGLFuncs()) {
        SDL_GL_DeleteContext(ctx);
        return D3DERR_NOTAVAILABLE;
    }
    Device* d = new Device(this, hwnd, win, ctx, *pp);
    if (!d->Init()) {
        // The Device has been given the context by now, so cleanup goes through its one reference
        // and not through SDL directly.
        d->Release();
        return D3DERR_NOTAVAILABLE;
    }
    // Recorded only after Init has succeeded. The parameters are then copied back so that the
    // caller sees the values the device really uses.
    device = d;
    *pp = d->Params();
    *out = d;
    return D3D_OK;
}

}  // namespace d3d8gl

using namespace d3d8gl;

IDirect3D8* Direct3DCreate8(UINT sdk)
{
    if (sdk != D3D_SDK_VERSION)
        return nullptr;
    // Also guarantees that SDL video is running, since ok can only be true after Win32_InitVideo
    // has succeeded. The display queries below depend on that.
    if (!ProbeAdapter().ok)
        return nullptr;
    Direct3D* d = new Direct3D();
    SDL_DisplayMode dm;
    if (SDL_GetDesktopDisplayMode(0, &dm) == 0)
        d->desktop = {(UINT)dm.w, (UINT)dm.h, (UINT)dm.refresh_rate, FormatOfSdl(dm.format)};
    else
        d->desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    if (Win32_IsHeadless()) {
        // No display to ask: the usual modes, in both formats.
        static const UINT sizes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},
                                        {1280, 768},  {1280, 960},  {1280, 1024}, {1600, 1200}};
        // Gives 16 modes, the eight sizes in 32-bit first and then again in 16-bit.
        for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
            for (const auto& s : sizes)
                d->modes.push_back({s[0], s[1], 60, f});
    } else {
        const int n = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < n; ++i) {
            if (SDL_GetDisplayMode(0, i, &dm) != 0)
                continue;
            const D3DDISPLAYMODE m = {(UINT)dm.w, (UINT)dm.h, (UINT)dm.refresh_rate, FormatOfSdl(dm.format)};
            // SDL modes that differ only in pixel format can become equal once FormatOfSdl has
            // reduced them, so the comparison is made on the converted mode.
            const bool dup = std::any_of(d->modes.begin(), d->modes.end(), [&](const D3DDISPLAYMODE& o) {
                return o.Width == m.Width && o.Height == m.Height && o.Format == m.Format &&
                       o.RefreshRate == m.RefreshRate;
            });
            if (!dup)
                d->modes.push_back(m);
        }
        // Also covers a failed mode count, which is negative and skips the loop. The list thus has
        // at least one entry for EnumAdapterModes.
        if (d->modes.empty())
            d->modes.push_back(d->desktop);
    }
    return d;
}
