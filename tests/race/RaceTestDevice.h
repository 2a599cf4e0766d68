// A headless window and device for the race's drawing tests, published as
// the game's device and set up with the application's own start-up render
// states; frames are read back and written into "<build>/frames/".
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/App.h"
#include "platform/d3d8/testing_d3d8.h"
#include "tests/common/GameDevice.h"

struct RaceFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // top row first
    const uint8_t* At(int x, int y) const { return &rgba[((size_t)y * width + x) * 4]; }
    const uint8_t* AtFraction(float fx, float fy) const { return At((int)(fx * width), (int)(fy * height)); }
};

class RaceTestDevice : public headless::GameDevice {
public:
    int width, height;

    RaceTestDevice(int w, int h) : GameDevice("RaceTest", "race test", w, h, true), width(w), height(h) {
        if (device) g_App.InitRenderStates();
    }

    RaceFrame LastFrame() const {
        RaceFrame f;
        UINT w = 0, h = 0;
        if (device && Testing_D3D8_ReadFrame(device, f.rgba, w, h)) {
            f.width = (int)w;
            f.height = (int)h;
        }
        return f;
    }

    DWORD RenderState(D3DRENDERSTATETYPE s) const {
        DWORD v = 0;
        device->GetRenderState(s, &v);
        return v;
    }
    DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE s) const {
        DWORD v = 0;
        device->GetTextureStageState(stage, s, &v);
        return v;
    }
};

inline bool WriteRacePng(const RaceFrame& f, const char* name) {
    if (f.rgba.empty()) return false;
    return Testing_WritePNG(std::string(VD_BUILD_DIR) + "/frames/" + name, f.width, f.height, f.rgba.data());
}

inline int ColourDistance(const uint8_t* p, int r, int g, int b) {
    int d = 0;
    d = std::max(d, std::abs(p[0] - r));
    d = std::max(d, std::abs(p[1] - g));
    d = std::max(d, std::abs(p[2] - b));
    return d;
}
