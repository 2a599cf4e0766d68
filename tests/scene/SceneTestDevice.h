// A headless window and device for the scene's drawing tests, set up the way
// the game sets them up (managers, start-up render states), plus frame read
// back and PNG output into "<build>/frames/".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/BufferManager.h"
#include "engine/Core.h"
#include "engine/MeshManager.h"
#include "engine/TextureManager.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/testing_d3d8.h"
#include "platform/win32/win32.h"

struct SceneTestFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // top row first
    const uint8_t* At(int x, int y) const { return &rgba[((size_t)y * width + x) * 4]; }
    const uint8_t* AtFraction(float fx, float fy) const { return At((int)(fx * width), (int)(fy * height)); }
};

class SceneTestDevice {
public:
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    HWND window = nullptr;
    int width, height;

    SceneTestDevice(int w, int h) : width(w), height(h) {
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = "SceneTest";
            RegisterClassA(&wc);
            registered = true;
        }
        window = CreateWindowExA(0, "SceneTest", "scene test", 0, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
        if (!window) return;
        g_hWnd = window;
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!d3d) return;
        D3DDISPLAYMODE mode{};
        d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = w;
        pp.BackBufferHeight = h;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device)))
            device = nullptr;
        if (!device) return;
        g_TextureManager.quiet = 1;
        g_MeshManager.quiet = 1;
        g_TextureManager.SetDevice(d3d, device, D3DFMT_X8R8G8B8, window);
        g_BufferManager.SetDevice(device, window);
        g_MeshManager.SetDevice(device, window);
        InitRenderStates();
    }

    ~SceneTestDevice() {
        // What was loaded dies with the device; a shared slot left marked loaded
        // would hand its dead texture to the next device in this process.
        if (device) {
            g_MeshManager.ReleaseAll();
            g_TextureManager.ReleaseAll();
        }
        // The managers go back to running without a device, as before.
        g_TextureManager.device = nullptr;
        g_BufferManager.device = nullptr;
        g_MeshManager.device = nullptr;
        if (device) device->Release();
        if (d3d) d3d->Release();
    }

    // The defaults the game's start-up gives every renderer.
    void InitRenderStates() {
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        device->SetRenderState(D3DRS_ALPHAREF, 0x30);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        for (DWORD stage = 0; stage < 2; ++stage) {
            device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
            device->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
            device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        }
        D3DMATERIAL8 m{};
        m.Diffuse = {0.95f, 0.95f, 0.95f, 1.0f};
        m.Ambient = {0.65f, 0.65f, 0.65f, 1.0f};
        device->SetMaterial(&m);
        D3DLIGHT8 sun{};
        sun.Type = D3DLIGHT_DIRECTIONAL;
        sun.Diffuse = {0.95f, 0.95f, 0.95f, 0.0f};
        sun.Ambient = {0.45f, 0.45f, 0.45f, 0.0f};
        sun.Direction = {0.5f, -0.75f, 0.5f};
        device->SetLight(0, &sun);
        device->LightEnable(0, TRUE);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        device->SetTransform(D3DTS_WORLD, &identity);
    }

    // What the last Present showed.
    SceneTestFrame LastFrame() const {
        SceneTestFrame f;
        UINT w = 0, h = 0;
        if (device && Testing_D3D8_ReadFrame(device, f.rgba, w, h)) {
            f.width = (int)w;
            f.height = (int)h;
        }
        return f;
    }
};

inline bool WriteScenePng(const SceneTestFrame& f, const char* name) {
    if (f.rgba.empty()) return false;
    return Testing_WritePNG(std::string(VD_BUILD_DIR) + "/frames/" + name, f.width, f.height, f.rgba.data());
}
