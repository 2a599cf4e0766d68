// libFuzzer target: D3DX textures filled from a decoded image on the headless
// device: the first bytes choose the texture format, the level count, the
// colour key and whether a cube map is asked for; the rest is the file.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzFile.h"
#include "platform/d3d8/ImageCodecs.h"
#include "tests/common/HeadlessDevice.h"

namespace {
IDirect3DDevice8* g_device;

const D3DFORMAT kFormats[] = {D3DFMT_UNKNOWN,  D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5,
                              D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_DXT1,
                              D3DFMT_DXT3,     D3DFMT_DXT5,     D3DFMT_L8,       D3DFMT_A8};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzfile::Enter();
    HWND w = headless::MakeWindow("fuzz", "fuzz", 64, 64);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!w || !d3d) return 0;
    D3DPRESENT_PARAMETERS pp = headless::PresentParams(w, 64, 64);
    if (FAILED(headless::CreateDevice(d3d, pp, &g_device))) g_device = nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_device || size < 4) return 0;
    const D3DFORMAT format = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
    const UINT mips = data[1] & 7;  // 0: the whole chain
    const D3DCOLOR key = (data[2] & 1) ? 0xFF000000u | ((D3DCOLOR)data[3] << 8) : 0;
    const bool cube = data[2] & 2;
    const uint8_t* file = data + 4;
    const size_t bytes = size - 4;
    // Large pictures only make the run slow.
    d3d8gl::DecodedImage probe;
    if (!d3d8gl::DecodeImage(file, bytes, probe) || (uint64_t)probe.width * probe.height > (1u << 18)) return 0;
    if (cube) {
        IDirect3DCubeTexture8* t = nullptr;
        if (SUCCEEDED(D3DXCreateCubeTextureFromFileExA(g_device, fuzzfile::Write("in.img", file, bytes), 0, mips, 0,
                                                       format, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, key,
                                                       nullptr, nullptr, &t)))
            t->Release();
    } else {
        IDirect3DTexture8* t = nullptr;
        D3DXIMAGE_INFO info;
        if (SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(g_device, file, (UINT)bytes, D3DX_DEFAULT, D3DX_DEFAULT, mips,
                                                          0, format, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, key,
                                                          &info, nullptr, &t)))
            t->Release();
    }
    return 0;
}
