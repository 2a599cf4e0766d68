// The d3d8 layer against direct GL on a terrain-like load: about 51k
// textured triangles in 200 indexed draws, two texture stages, blending,
// one directional light, 800x600, 300 frames each. Prints median ms per
// frame of both, their ratio, and the layer's clear+present floor.
#include "bench/BenchTiming.h"
#include "platform/d3d8/GLFuncs.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx8.h"
#include "platform/d3d8/testing_d3d8.h"
#include "platform/win32/win32.h"
#include "tests/common/HeadlessDevice.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using d3d8gl::gl;

namespace {

using bench::Median;
using bench::NowMs;

// Draws one terrain in two ways inside a single GL context, through the Direct3D 8 layer and with
// plain GL calls, and compares the time per frame. BuildTerrain and FillTexture make the vertices,
// indices and texels that both ways use. The timing loop in main alternates blocks of layer frames
// and GL frames, so that drift in the machine's load falls on both. The GL frames change GL state
// without the layer knowing, hence glStates runs before a GL block and Testing_D3D8_ResyncGL after
// it. A last loop times clear and present alone.
constexpr int kW = 800, kH = 600, kFrames = 300;
constexpr int kPatchesX = 20, kPatchesZ = 10;     // 200 draws
constexpr int kQuadsX = 8, kQuadsZ = 16;          // 256 triangles each
constexpr int kVertsX = kQuadsX + 1, kVertsZ = kQuadsZ + 1;

// The field order must match the vertex format code 0x252 given to CreateVertexBuffer and
// SetVertexShader. glFrame also hard-codes the byte offsets: normal 12, colour 24, texture pairs
// 28 and 36, in a vertex of 44 bytes.
struct Vertex {  // 0x252
    float x, y, z, nx, ny, nz;
    DWORD color;
    float u0, v0, u1, v1;
};

// Fills verts with the vertices of 200 patches, 9 x 17 = 153 per patch, but idx with the indices
// of a single patch. The draws reuse those indices and move the base vertex from patch to patch.
void BuildTerrain(std::vector<Vertex>& verts, std::vector<uint16_t>& idx)
{
    for (int pz = 0; pz < kPatchesZ; ++pz)
        for (int px = 0; px < kPatchesX; ++px)
            for (int z = 0; z < kVertsZ; ++z)
                for (int x = 0; x < kVertsX; ++x) {
                    // Neighbouring patches repeat their border vertices and so meet without a gap:
                    // x = 8 in patch 0 and x = 0 in patch 1 both give 8 * 1.25 - 100 = -90.
                    const float wx = (float)(px * kQuadsX + x) * 1.25f - 100.0f;
                    const float wz = (float)(pz * kQuadsZ + z) * 1.25f;
                    const float h = 3.0f * std::sin(wx * 0.1f) * std::cos(wz * 0.13f);
                    // The normal points straight up whatever the slope. The colour's alpha of
                    // 0xc0, about 0.75, gives the blending real work.
                    Vertex v{wx, h, wz, 0, 1, 0, 0xc0ffffffu, wx / 16, wz / 16, wx / 3, wz / 3};
                    verts.push_back(v);
                }
    for (int z = 0; z < kQuadsZ; ++z)
        for (int x = 0; x < kQuadsX; ++x) {
            // Corners of the quad: b is next to a along x, c is one row further, d is opposite a.
            // The first quad has a = 0, b = 1, c = 9, d = 10 and gives triangles 0 9 1 and 1 9 10.
            const uint16_t a = (uint16_t)(z * kVertsX + x), b = (uint16_t)(a + 1), c = (uint16_t)(a + kVertsX),
                           d = (uint16_t)(c + 1);
            idx.insert(idx.end(), {a, c, b, b, c, d});
        }
}

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Paints each mip level from its own pixel coordinates instead of shrinking the level above, so
// the checks are 8 texels wide in the larger levels alike. Rows are stepped by Pitch, which may
// exceed the row's pixel bytes.
void FillTexture(IDirect3DTexture8* t, bool detail)
{
    for (DWORD l = 0; l < t->GetLevelCount(); ++l) {
        D3DSURFACE_DESC d;
        t->GetLevelDesc(l, &d);
        D3DLOCKED_RECT lr;
        t->LockRect(l, &lr, nullptr, 0);
        for (UINT y = 0; y < d.Height; ++y)
            for (UINT x = 0; x < d.Width; ++x)
                ((DWORD*)((BYTE*)lr.pBits + y * lr.Pitch))[x] =
                    detail ? (((x ^ y) & 8) ? 0xffe0e0e0 : 0xffa0a0a0) : D3DCOLOR_XRGB(60 + (x & 63), 120 + (y & 63), 40);
        t->UnlockRect(l);
    }
}

}  // namespace

int main()
{
    // The direct-GL frames draw to the window: give it the depth and stencil
    // the layer's back buffer has (D24S8), so both test the same precision.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    // SDL applies GL attributes to windows created afterwards, so these two calls must stay ahead
    // of MakeWindow.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    HWND hwnd = headless::MakeWindow("bench_d3d8", "bench", kW, kH, Proc);
    // Without a window the interface is not created, so the one test below covers both failures.
    IDirect3D8* d3d = hwnd ? Direct3DCreate8(D3D_SDK_VERSION) : nullptr;
    if (!d3d) {
        std::fprintf(stderr, "no Direct3D\n");
        return 1;
    }
    D3DPRESENT_PARAMETERS pp = headless::PresentParams(hwnd, kW, kH, D3DFMT_D24S8);
    IDirect3DDevice8* dev = nullptr;
    if (FAILED(headless::CreateDevice(d3d, pp, &dev))) {
        std::fprintf(stderr, "no device\n");
        return 1;
    }

    std::vector<Vertex> verts;
    std::vector<uint16_t> idx;
    BuildTerrain(verts, idx);
    const int vertsPerPatch = kVertsX * kVertsZ;
    // idx holds one patch, so its whole size is the count for a draw: 768 indices, 256 triangles.
    const int indicesPerPatch = (int)idx.size();
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    dev->CreateVertexBuffer((UINT)(verts.size() * sizeof(Vertex)), D3DUSAGE_WRITEONLY, 0x252, D3DPOOL_MANAGED, &vb);
    dev->CreateIndexBuffer((UINT)(idx.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib);
    BYTE* p = nullptr;
    // Offset 0 with size 0 locks the whole buffer.
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, verts.data(), verts.size() * sizeof(Vertex));
    vb->Unlock();
    ib->Lock(0, 0, &p, 0);
    std::memcpy(p, idx.data(), idx.size() * 2);
    ib->Unlock();
    IDirect3DTexture8 *base = nullptr, *detail = nullptr;
    // A level count of 0 asks for the full mip chain, nine levels from 256 down to 1. The linear
    // mip filter and the level loops rely on it.
    dev->CreateTexture(256, 256, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &base);
    dev->CreateTexture(256, 256, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &detail);
    FillTexture(base, false);
    FillTexture(detail, true);

    D3DXMATRIX world, view, proj;
    D3DXMatrixIdentity(&world);
    const D3DXVECTOR3 eye(0, 40, -25), at(0, 0, 60), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 3, (float)kW / kH, 1.0f, 500.0f);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 0.9f, 1};
    light.Direction = {0.3f, -1, 0.4f};
    D3DMATERIAL8 mat{};
    mat.Diffuse = mat.Ambient = {1, 1, 1, 1};

    // Runs once, before the first frame. layerFrame sets just texture 0 and the indices again, so
    // the rest must stay in force through the whole run, across the GL blocks too.
    auto layerStates = [&] {
        dev->SetTransform(D3DTS_WORLD, &world);
        dev->SetTransform(D3DTS_VIEW, &view);
        dev->SetTransform(D3DTS_PROJECTION, &proj);
        dev->SetLight(0, &light);
        dev->LightEnable(0, TRUE);
        dev->SetMaterial(&mat);
        dev->SetRenderState(D3DRS_AMBIENT, 0xff404040);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetTexture(0, base);
        dev->SetTexture(1, detail);
        for (DWORD s = 0; s < 2; ++s) {
            dev->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_MODULATE);
            dev->SetTextureStageState(s, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            // Stage 0 multiplies its texture with the lit vertex colour, and stage 1 multiplies
            // the second texture with the result of stage 0.
            dev->SetTextureStageState(s, D3DTSS_COLORARG2, s == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT);
            dev->SetTextureStageState(s, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
            dev->SetTextureStageState(s, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
            dev->SetTextureStageState(s, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
            dev->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
        }
        // Alpha is taken from the diffuse colour alone, as the X8R8G8B8 textures carry none.
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        dev->SetVertexShader(0x252);
        dev->SetStreamSource(0, vb, sizeof(Vertex));
    };

    std::vector<double> layerMs, floorMs, glMs;
    auto layerFrame = [&] {
        const double t0 = NowMs();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff6080a0, 1.0f, 0);
        dev->BeginScene();
        for (int patch = 0; patch < kPatchesX * kPatchesZ; ++patch) {
            // Each draw sets its own textures and indices, as the terrain does.
            dev->SetTexture(0, base);
            // The second argument is added to the indices: patch 3 gets 3 * 153 = 459, so index 0
            // reads vertex 459.
            dev->SetIndices(ib, (UINT)(patch * vertsPerPatch));
            dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertsPerPatch, 0, indicesPerPatch / 3);
        }
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
        // Waits for the GPU, so that the frame's queued work is counted here and does not spill
        // into the next timing.
        glFinish();
        return NowMs() - t0;
    };
    layerStates();

    // The same with GL directly, in the same context, on the window.
    SDL_Window* win = SDL_GL_GetCurrentWindow();
    GLuint glVb = 0, glIb = 0, glTex[2] = {};
    gl.GenBuffers(1, &glVb);
    gl.BindBuffer(GL_ARRAY_BUFFER, glVb);
    gl.BufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(verts.size() * sizeof(Vertex)), verts.data(), GL_STATIC_DRAW);
    gl.GenBuffers(1, &glIb);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, glIb);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(idx.size() * 2), idx.data(), GL_STATIC_DRAW);
    glGenTextures(2, glTex);
    // Copies the texels out of the layer's own textures, level by level, so both ways sample the
    // same images.
    for (int t = 0; t < 2; ++t) {
        IDirect3DTexture8* src = t == 0 ? base : detail;
        glBindTexture(GL_TEXTURE_2D, glTex[t]);
        for (DWORD l = 0; l < src->GetLevelCount(); ++l) {
            D3DSURFACE_DESC d;
            src->GetLevelDesc(l, &d);
            D3DLOCKED_RECT lr;
            src->LockRect(l, &lr, nullptr, D3DLOCK_READONLY);
            // A 32-bit XRGB pixel lies in memory as blue, green, red, unused, hence GL_BGRA. The
            // RGB8 storage drops the fourth byte, so GL_MODULATE leaves alpha to the vertex
            // colour, as SELECTARG2 does in the layer. Pitch is not passed on: the rows must be
            // packed at Width * 4 bytes.
            glTexImage2D(GL_TEXTURE_2D, (GLint)l, GL_RGB8, (GLsizei)d.Width, (GLsizei)d.Height, 0, GL_BGRA,
                         GL_UNSIGNED_BYTE, lr.pBits);
            src->UnlockRect(l);
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    // Rebuilds in fixed-function GL what layerStates asks of the layer. It first resets the
    // framebuffer, samplers, texture generation and texture matrices that layer frames may have
    // left set.
    auto glStates = [&] {
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    for (int u = 0; u < 8; ++u) {
        // The entry point can be null. Where it exists, a sampler left bound would override the
        // filters set on glTex.
        if (gl.BindSampler)
            gl.BindSampler((GLuint)u, 0);
        gl.ActiveTexture(GL_TEXTURE0 + u);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
    }
    glViewport(0, 0, kW, kH);
    glDepthRange(0, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    D3DXMATRIX wv, remap, p2;
    D3DXMatrixMultiply(&wv, &world, &view);
    D3DXMatrixIdentity(&remap);
    // Direct3D clip depth runs from 0 to w, GL's from -w to w. This matrix turns z into 2z - w, so
    // the near plane's 0 becomes -w and the far plane's w stays w.
    remap._33 = 2;
    remap._43 = -1;
    D3DXMatrixMultiply(&p2, &proj, &remap);
    glMatrixMode(GL_PROJECTION);
    // D3DX stores rows for row vectors, GL columns for column vectors. Both give the same memory
    // order, so no transpose is needed.
    glLoadMatrixf(&p2._11);
    glMatrixMode(GL_MODELVIEW);
    // GL transforms a light position by the modelview matrix current at the glLightfv call. The
    // view must therefore be loaded alone here, and world times view only after the light is set.
    glLoadMatrixf(&view._11);
    // Direct3D gives the direction the light travels, GL wants the vector towards the light: (0.3,
    // -1, 0.4) becomes (-0.3, 1, -0.4), with w = 0 for a directional light.
    const float lpos[4] = {-light.Direction.x, -light.Direction.y, -light.Direction.z, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, lpos);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, &light.Diffuse.r);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    // Matches the layer's ambient 0xff404040, as 0x40 / 255 is about 0.25.
    const float amb[4] = {0.25f, 0.25f, 0.25f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, amb);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &mat.Ambient.r);
    // Vertex colours feed the diffuse material only, so ambient keeps the value from mat. Choosing
    // the face and mode before the enable keeps the default mode from overwriting ambient.
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glLoadMatrixf(&wv._11);
    for (int u = 0; u < 2; ++u) {
        gl.ActiveTexture(GL_TEXTURE0 + u);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, glTex[u]);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, glVb);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, glIb);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    };
    auto glFrame = [&] {
        const double t0 = NowMs();
        // The layer's clear colour 0xff6080a0 as fractions: 0x60 / 256 = 0.375, 0x80 / 256 = 0.5,
        // 0xa0 / 256 = 0.625.
        glClearColor(0.375f, 0.5f, 0.625f, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int patch = 0; patch < kPatchesX * kPatchesZ; ++patch) {
            // Here the array pointers move instead of a base vertex. With glVb bound they are byte
            // offsets into it: patch 1 starts at 153 * 44 = 6732.
            const size_t off = (size_t)patch * vertsPerPatch * sizeof(Vertex);
            const char* b = reinterpret_cast<const char*>(off);
            glVertexPointer(3, GL_FLOAT, sizeof(Vertex), b);
            glNormalPointer(GL_FLOAT, sizeof(Vertex), b + 12);
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(Vertex), b + 24);
            for (int u = 0; u < 2; ++u) {
                // glTexCoordPointer and the enable below act on the client unit selected here, so
                // this call must precede both.
                gl.ClientActiveTexture(GL_TEXTURE0 + u);
                glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), b + 28 + 8 * u);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            }
            gl.DrawRangeElements(GL_TRIANGLES, 0, vertsPerPatch - 1, indicesPerPatch, GL_UNSIGNED_SHORT, nullptr);
        }
        SDL_GL_SwapWindow(win);
        glFinish();
        return NowMs() - t0;
    };

    constexpr int kBlock = 10;
    // Of the 31 rounds, 30 are kept with 8 of 10 frames each, which leaves 240 timings for either
    // way.
    for (int round = 0; round <= kFrames / kBlock; ++round) {  // round 0 warms up
        for (int f = 0; f < kBlock; ++f) {
            const double ms = layerFrame();
            if (round > 0 && f >= 2)  // the first frames after a switch settle caches
                layerMs.push_back(ms);
        }
        glStates();
        for (int f = 0; f < kBlock; ++f) {
            const double ms = glFrame();
            if (round > 0 && f >= 2)
                glMs.push_back(ms);
        }
        // Must follow the GL block, before the next layer frame or the floor loop, because
        // glStates and glFrame went around the layer.
        Testing_D3D8_ResyncGL(dev);
    }
    // The cost of a layer frame with nothing drawn, to tell fixed overhead from the cost of the
    // draws.
    for (int f = 0; f < kFrames; ++f) {
        const double t0 = NowMs();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff6080a0, 1.0f, 0);
        dev->Present(nullptr, nullptr, nullptr, nullptr);
        glFinish();
        floorMs.push_back(NowMs() - t0);
    }
    gl.DeleteBuffers(1, &glVb);
    gl.DeleteBuffers(1, &glIb);
    glDeleteTextures(2, glTex);

    const double layer = Median(layerMs), direct = Median(glMs);
    std::printf("triangles_per_frame: %d\n", kPatchesX * kPatchesZ * kQuadsX * kQuadsZ * 2);
    std::printf("draws_per_frame: %d\n", kPatchesX * kPatchesZ);
    std::printf("layer_ms_per_frame: %.2f\n", layer);
    std::printf("gl_ms_per_frame: %.2f\n", direct);
    // Above 1 the layer is slower than direct GL; 1.250 means a quarter more time per frame.
    std::printf("ratio: %.3f\n", layer / direct);
    std::printf("clear_present_ms_per_frame: %.2f\n", Median(floorMs));

    // Unbinds the resources first, so that the device no longer refers to them when they are
    // released. The device goes after them, and the window last.
    dev->SetTexture(0, nullptr);
    dev->SetTexture(1, nullptr);
    dev->SetStreamSource(0, nullptr, 0);
    dev->SetIndices(nullptr, 0);
    base->Release();
    detail->Release();
    vb->Release();
    ib->Release();
    dev->Release();
    d3d->Release();
    DestroyWindow(hwnd);
    return 0;
}
