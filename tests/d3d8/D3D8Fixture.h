// A device on a small window, drawing helpers and pixel checks for the
// d3d8 tests. Pixels are read back RGBA, top row first.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx8.h"
#include "platform/d3d8/testing_d3d8.h"
#include "platform/win32/win32.h"
#include "tests/common/HeadlessDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace d3d8test {

// The window is a function-local static, so it is made on the first call and handed back on later
// ones. The w and h of later calls therefore have no effect.
inline HWND TestWindow(int w = 128, int h = 128)
{
    static HWND hwnd = headless::MakeWindow("d3d8test", "d3d8 test", w, h);
    return hwnd;
}

// Render states such as fog or point size take a float's bit pattern in a DWORD, so the bits are
// copied rather than the value converted: 1.0f gives 0x3f800000, not 1.
inline DWORD F2D(float f)
{
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// The field order must follow the FVF layout, as DrawStrip copies these bytes raw. The code adds
// up as XYZRHW 0x004, DIFFUSE 0x040 and TEX1 0x100.
struct ScreenVertex {  // 0x144
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// XYZ 0x002, NORMAL 0x010, DIFFUSE 0x040 and TEX1 0x100 make the code. With 9 four-byte fields a
// vertex takes 36 bytes.
struct WorldVertex {  // 0x152
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kWorldFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Channels are 0 to 255 but held as int, so that differences can go negative and an expected alpha
// of -1 can mean "don't compare".
struct Rgba {
    int r, g, b, a;
};

inline std::string Describe(const Rgba& c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

class D3D8Test : public ::testing::Test {
protected:
    static constexpr UINT kSize = 128;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    D3DPRESENT_PARAMETERS pp{};

    void SetUp() override
    {
        HWND w = TestWindow();
        ASSERT_NE(w, nullptr);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        pp = headless::PresentParams(w, kSize, kSize, D3DFMT_D24S8);
        ASSERT_EQ(headless::CreateDevice(d3d, pp, &dev), D3D_OK);
        // Room for 64 * 36 = 2304 bytes, which is the most that one DrawStrip call may copy in.
        ASSERT_EQ(dev->CreateVertexBuffer(64 * sizeof(WorldVertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb),
                  D3D_OK);
    }

    // Stays null unless UseAlphaTarget ran; TearDown reads that as "the back buffer is still the
    // target".
    IDirect3DTexture8* alphaTarget = nullptr;

    // Draw into an A8R8G8B8 texture so that alpha can be read back (the
    // back buffer's format has none).
    void UseAlphaTarget()
    {
        ASSERT_EQ(dev->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                     &alphaTarget),
                  D3D_OK);
        // Both getters add a reference. The device takes its own in SetRenderTarget, so the local
        // ones are dropped afterwards; keeping them would make the zero-count checks in TearDown
        // fail.
        IDirect3DSurface8* s = nullptr;
        IDirect3DSurface8* z = nullptr;
        alphaTarget->GetSurfaceLevel(0, &s);
        dev->GetDepthStencilSurface(&z);
        ASSERT_EQ(dev->SetRenderTarget(s, z), D3D_OK);
        s->Release();
        z->Release();
    }

    // Objects go in dependency order, resources before the device and the device before d3d. Each
    // final Release must return 0, so a test that leaks a reference fails here.
    void TearDown() override
    {
        // The device holds a reference to the current target, so the back buffer is put back
        // first. Otherwise the texture's count could not reach zero.
        if (alphaTarget) {
            IDirect3DSurface8* bb = nullptr;
            IDirect3DSurface8* z = nullptr;
            dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
            dev->GetDepthStencilSurface(&z);
            dev->SetRenderTarget(bb, z);
            bb->Release();
            z->Release();
            EXPECT_EQ(alphaTarget->Release(), 0u);
        }
        // Bound streams and textures are referenced by the device too. Clearing stream 0 and the 8
        // stages lets the vertex buffer below reach zero.
        if (dev) {
            dev->SetStreamSource(0, nullptr, 0);
            for (DWORD s = 0; s < 8; ++s)
                dev->SetTexture(s, nullptr);
        }
        if (vb) {
            EXPECT_EQ(vb->Release(), 0u);
        }
        if (dev) {
            EXPECT_EQ(dev->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
    }

    // A pre-transformed quad from (x0, y0) to (x1, y1) in pixels.
    void ScreenQuad(float x0, float y0, float x1, float y1, D3DCOLOR c, float u0 = 0, float v0 = 0, float u1 = 1,
                    float v1 = 1, float z = 0.5f)
    {
        // Strip order: top left, top right, bottom left, bottom right. An rhw of 1 leaves the
        // pixel coordinates as they are.
        const ScreenVertex q[4] = {{x0, y0, z, 1, c, u0, v0},
                                   {x1, y0, z, 1, c, u1, v0},
                                   {x0, y1, z, 1, c, u0, v1},
                                   {x1, y1, z, 1, c, u1, v1}};
        DrawStrip(q, sizeof q, sizeof q[0], kScreenFvf);
    }

    // Copies the vertices to the start of the shared buffer and draws them at once, so each call
    // overwrites the last one's data. The stride must match the layout that fvf describes.
    void DrawStrip(const void* verts, UINT bytes, UINT stride, DWORD fvf, D3DPRIMITIVETYPE type = D3DPT_TRIANGLESTRIP)
    {
        BYTE* p = nullptr;
        ASSERT_EQ(vb->Lock(0, bytes, &p, 0), D3D_OK);
        std::memcpy(p, verts, bytes);
        ASSERT_EQ(vb->Unlock(), D3D_OK);
        dev->SetVertexShader(fvf);
        dev->SetStreamSource(0, vb, stride);
        const UINT n = bytes / stride;
        // Four vertices give 2 strip triangles and six give 2 list triangles; other types are
        // counted as a line strip, n - 1. The sum is unsigned, so a triangle strip needs at least
        // 3 vertices.
        const UINT prims = type == D3DPT_TRIANGLESTRIP ? n - 2 : type == D3DPT_TRIANGLELIST ? n / 3 : n - 1;
        ASSERT_EQ(dev->DrawPrimitive(type, 0, prims), D3D_OK);
    }

    // Unlit, untextured defaults for flat-colour drawing.
    void FlatStates()
    {
        // Lighting is on by default in Direct3D 8 and would replace the vertex colours.
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }

    // Filled by Grab with pw * ph * 4 bytes, and unchanged by later drawing until the next Grab.
    std::vector<uint8_t> pixels;
    UINT pw = 0, ph = 0;

    // Reads the current render target.
    void Grab()
    {
        IDirect3DSurface8* rt = nullptr;
        ASSERT_EQ(dev->GetRenderTarget(&rt), D3D_OK);
        ASSERT_TRUE(Testing_D3D8_ReadSurface(rt, pixels, pw, ph));
        rt->Release();
    }

    // Call Grab first, and keep x below pw and y below ph. In a 128-wide frame (32, 32) starts at
    // byte (32 * 128 + 32) * 4 = 16512.
    Rgba At(UINT x, UINT y) const
    {
        const uint8_t* p = &pixels[((size_t)y * pw + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // The arguments are not interchangeable: b is the expected colour, and a negative alpha in it
    // skips the alpha check.
    static bool Near(const Rgba& a, const Rgba& b, int tol)
    {
        return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
               (b.a < 0 || std::abs(a.a - b.a) <= tol);
    }

    // Compares a pixel's colour (alpha too unless expected alpha is -1).
    ::testing::AssertionResult PixelIs(UINT x, UINT y, Rgba want, int tol = 3) const
    {
        const Rgba got = At(x, y);
        if (Near(got, want, tol))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is " << Describe(got)
                                             << ", expected " << Describe(want);
    }

    void SaveFrame(const std::string& name)
    {
        if (!pixels.empty())
            Testing_WritePNG(std::string(VD_BUILD_DIR) + "/frames/d3d8_" + name + ".png", pw, ph, pixels.data());
    }

    // Takes w * h texels, row by row, so despite the name they may differ. The format must have 32
    // bits per texel. The caller owns the returned reference and must release it before TearDown.
    IDirect3DTexture8* SolidTexture(UINT w, UINT h, D3DFORMAT f, const std::vector<uint32_t>& argb)
    {
        IDirect3DTexture8* t = nullptr;
        EXPECT_EQ(dev->CreateTexture(w, h, 1, 0, f, D3DPOOL_MANAGED, &t), D3D_OK);
        if (!t)
            return nullptr;
        D3DLOCKED_RECT lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Rows are copied one at a time because Pitch may be larger than w * 4.
        for (UINT y = 0; y < h; ++y)
            std::memcpy((uint8_t*)lr.pBits + y * lr.Pitch, &argb[(size_t)y * w], w * 4);
        t->UnlockRect(0);
        return t;
    }
};

}  // namespace d3d8test
