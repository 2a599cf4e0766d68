// A headless window and device for the scene's drawing tests, set up the way
// the game sets them up (managers, start-up render states), plus frame read
// back and PNG output into "<build>/frames/".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3d8/testing_d3d8.h"
#include "tests/common/GameDevice.h"

struct SceneTestFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // top row first
    const uint8_t* At(int x, int y) const { return &rgba[((size_t)y * width + x) * 4]; }
    const uint8_t* AtFraction(float fx, float fy) const { return At((int)(fx * width), (int)(fy * height)); }
};

class SceneTestDevice : public headless::GameDevice {
public:
    int width, height;

    SceneTestDevice(int w, int h) : GameDevice("SceneTest", "scene test", w, h), width(w), height(h) {
        if (device) InitRenderStates();
    }

    // The defaults the game's start-up gives every renderer, drawing unlit
    // and without depth until a test asks otherwise.
    void InitRenderStates() {
        headless::SetAppDefaults(device);
        headless::SetGameLook(device);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        headless::SetIdentityWorld(device);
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
