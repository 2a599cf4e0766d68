// A real headless device for the resource and mesh pixel tests, with the
// application's render-state defaults, and small image-file writers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx8.h"
#include "platform/testing.h"
#include "platform/win32/win32.h"
#include "tests/common/HeadlessDevice.h"

namespace gldev {

// The window is made on the first call and then shared by later callers in the same program, so
// devices created one after another present to the same window. Nothing here destroys it.
inline HWND Window() {
    static HWND hwnd = headless::MakeWindow("EngineResourceTest", "resource test", 160, 120);
    return hwnd;
}

struct Device {
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;

    // Stops at the first failure and leaves what it has already obtained in the members, so
    // Destroy is the cleanup after a false result too. A second Create must follow a Destroy,
    // because both pointers are overwritten.
    bool Create(UINT w = 160, UINT h = 120) {
        HWND hwnd = Window();
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!hwnd || !d3d) return false;
        D3DPRESENT_PARAMETERS pp = headless::PresentParams(hwnd, w, h);
        if (FAILED(headless::CreateDevice(d3d, pp, &dev))) return false;
        headless::SetAppDefaults(dev);
        headless::SetIdentityWorld(dev);
        return true;
    }
    // The device goes before the interface that made it. The null checks let this run after a
    // partly failed Create, and the resets make a second call do nothing.
    void Destroy() {
        if (dev) dev->Release();
        if (d3d) d3d->Release();
        dev = nullptr;
        d3d = nullptr;
    }
};

// Uncompressed 32-bit TGA, every texel the same ARGB colour.
inline bool WriteTga(const std::string& path, int w, int h, uint32_t argb) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Type 2 is uncompressed true colour; the last two bytes are 32 bits per texel and 8 alpha
    // bits. Sizes are low byte first, so a width of 300 is stored as 44, 1.
    uint8_t head[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                        static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                        static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), 32, 8};
    std::fwrite(head, 1, 18, f);
    for (int i = 0; i < w * h; ++i) {
        // TGA texels are stored blue, green, red, alpha: 0xFF102030 becomes 30 20 10 FF.
        uint8_t px[4] = {static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8),
                         static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 24)};
        std::fwrite(px, 1, 4, f);
    }
    return std::fclose(f) == 0;
}

// Uncompressed 24-bit BMP in one colour.
inline bool WriteBmp(const std::string& path, int w, int h, uint32_t rgb) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // BMP rows are padded to a multiple of four bytes: w = 5 needs 15 and gets 16, w = 8 needs
    // exactly 24.
    const int row = (w * 3 + 3) & ~3;
    // The pixels start after a 14-byte file header and a 40-byte info header, so an 8 x 8 picture
    // takes 54 + 24 * 8 = 246 bytes.
    const uint32_t size = 54 + row * h;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("BM", 1, 2, f);
    u32(size);
    u32(0);
    u32(54);
    u32(40);
    u32(static_cast<uint32_t>(w));
    u32(static_cast<uint32_t>(h));
    u16(1);
    u16(24);
    u32(0);
    u32(static_cast<uint32_t>(row * h));
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    std::vector<uint8_t> line(row, 0);
    for (int x = 0; x < w; ++x) {
        line[x * 3 + 0] = static_cast<uint8_t>(rgb);
        line[x * 3 + 1] = static_cast<uint8_t>(rgb >> 8);
        line[x * 3 + 2] = static_cast<uint8_t>(rgb >> 16);
    }
    for (int y = 0; y < h; ++y) std::fwrite(line.data(), 1, row, f);
    return std::fclose(f) == 0;
}

struct Frame {
    std::vector<uint8_t> rgba;
    UINT w = 0, h = 0;
    // Rows are packed without padding: with w = 160, At(3, 2) is byte (2 * 160 + 3) * 4 = 1292.
    // The caller keeps x below w and y below h.
    const uint8_t* At(UINT x, UINT y) const { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; }
};

// Compares red, green and blue only; a difference of exactly tol still passes.
inline bool Near(const uint8_t* px, int r, int g, int b, int tol = 6) {
    return std::abs(px[0] - r) <= tol && std::abs(px[1] - g) <= tol && std::abs(px[2] - b) <= tol;
}

inline std::string Describe(const uint8_t* px) {
    return "(" + std::to_string(px[0]) + "," + std::to_string(px[1]) + "," + std::to_string(px[2]) + ")";
}

}  // namespace gldev
