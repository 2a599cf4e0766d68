// The window, device and start-up render states every drawing test needs,
// made the way the game makes them: a windowed X8R8G8B8 back buffer with a
// depth buffer, software vertex processing, on the offscreen video driver.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx8.h"
#include "platform/win32/win32.h"

namespace headless {

// A plain window of class `cls` (registered on first use; registering again
// is refused harmlessly).
inline HWND MakeWindow(const char* cls, const char* title, int w, int h, WNDPROC proc = DefWindowProcA) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = cls;
    RegisterClassA(&wc);
    return CreateWindowExA(0, cls, title, 0, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
}

// Windowed present parameters for a w x h back buffer on `hwnd`.
inline D3DPRESENT_PARAMETERS PresentParams(HWND hwnd, UINT w, UINT h, D3DFORMAT depth = D3DFMT_D16,
                                           D3DFORMAT back = D3DFMT_X8R8G8B8) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = back;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = hwnd;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = depth;
    return pp;
}

inline HRESULT CreateDevice(IDirect3D8* d3d, D3DPRESENT_PARAMETERS& pp, IDirect3DDevice8** device) {
    return d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, pp.hDeviceWindow,
                             D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, device);
}

// The blend, alpha-test and stage-0 defaults the application sets after
// creating the device and after every reset.
inline void SetAppDefaults(IDirect3DDevice8* d) {
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    d->SetRenderState(D3DRS_ALPHAREF, 0x30);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

// What the game's start-up adds for every renderer: normalised normals,
// linear filtering on two stages, the default material and the sun.
inline void SetGameLook(IDirect3DDevice8* d) {
    d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    for (DWORD stage = 0; stage < 2; ++stage) {
        d->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    }
    D3DMATERIAL8 m{};
    m.Diffuse = {0.95f, 0.95f, 0.95f, 1.0f};
    m.Ambient = {0.65f, 0.65f, 0.65f, 1.0f};
    d->SetMaterial(&m);
    D3DLIGHT8 sun{};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = {0.95f, 0.95f, 0.95f, 0.0f};
    sun.Ambient = {0.45f, 0.45f, 0.45f, 0.0f};
    sun.Direction = {0.5f, -0.75f, 0.5f};
    d->SetLight(0, &sun);
    d->LightEnable(0, TRUE);
}

inline void SetIdentityWorld(IDirect3DDevice8* d) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    d->SetTransform(D3DTS_WORLD, &identity);
}

}  // namespace headless
