// A headless window and device with the engine's texture, buffer and mesh
// managers bound to it, as the game binds them. The managers go back to
// running without a device when it dies.
#pragma once

#include "engine/BufferManager.h"
#include "engine/Core.h"
#include "engine/MeshManager.h"
#include "engine/TextureManager.h"
#include "engine/Video.h"
#include "tests/common/HeadlessDevice.h"

namespace headless {

// The texture, buffer and mesh managers bound to a device, quietly, as the
// game binds them.
inline void BindManagers(IDirect3D8* d3d, IDirect3DDevice8* device, HWND window) {
    g_TextureManager.quiet = 1;
    g_MeshManager.quiet = 1;
    g_TextureManager.SetDevice(d3d, device, D3DFMT_X8R8G8B8, window);
    g_BufferManager.SetDevice(device, window);
    g_MeshManager.SetDevice(device, window);
}

class GameDevice {
public:
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    HWND window = nullptr;

    // `publish` also makes it the game's g_Device while it lives.
    GameDevice(const char* cls, const char* title, int w, int h, bool publish = false) : published(publish) {
        window = MakeWindow(cls, title, w, h);
        if (!window) return;
        g_hWnd = window;
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!d3d) return;
        D3DPRESENT_PARAMETERS pp = PresentParams(window, w, h);
        if (FAILED(CreateDevice(d3d, pp, &device))) device = nullptr;
        if (!device) return;
        if (published) g_Device = device;
        BindManagers(d3d, device, window);
    }

    ~GameDevice() {
        // What was loaded dies with the device; a shared slot left marked loaded
        // would hand its dead texture to the next device in this process.
        if (device) {
            g_MeshManager.ReleaseAll();
            g_TextureManager.ReleaseAll();
        }
        g_TextureManager.device = nullptr;
        g_BufferManager.device = nullptr;
        g_MeshManager.device = nullptr;
        if (published) g_Device = nullptr;
        if (device) device->Release();
        if (d3d) d3d->Release();
    }

    GameDevice(const GameDevice&) = delete;
    GameDevice& operator=(const GameDevice&) = delete;

private:
    bool published;
};

}  // namespace headless
