// Temporary: D3DX entry points until the loaders land.
#include "platform/d3d8/d3d8.h"

struct D3DXIMAGE_INFO;
struct PALETTEENTRY;
enum D3DXIMAGE_FILEFORMAT : DWORD;

HRESULT D3DXCreateTexture(IDirect3DDevice8* device, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT fmt,
                          D3DPOOL pool, IDirect3DTexture8** out) {
    if (!device || !out) return D3DERR_INVALIDCALL;
    return device->CreateTexture(w, h, levels, usage, fmt, pool, out);
}
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8*, LPCSTR, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, DWORD,
                                     DWORD, D3DCOLOR, D3DXIMAGE_INFO*, PALETTEENTRY*, IDirect3DTexture8**) {
    return E_NOTIMPL;
}
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8*, LPCVOID, UINT, UINT, UINT, UINT, DWORD, D3DFORMAT,
                                            D3DPOOL, DWORD, DWORD, D3DCOLOR, D3DXIMAGE_INFO*, PALETTEENTRY*,
                                            IDirect3DTexture8**) {
    return E_NOTIMPL;
}
HRESULT D3DXCreateCubeTextureFromFileExA(IDirect3DDevice8*, LPCSTR, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, DWORD,
                                         DWORD, D3DCOLOR, D3DXIMAGE_INFO*, PALETTEENTRY*, IDirect3DCubeTexture8**) {
    return E_NOTIMPL;
}
HRESULT D3DXSaveSurfaceToFileA(LPCSTR, D3DXIMAGE_FILEFORMAT, IDirect3DSurface8*, const PALETTEENTRY*, const RECT*) {
    return E_NOTIMPL;
}
