// Adapter queries, default states, reference counts, device loss and
// reset, and the gamma ramp in the presented frame.
#include "tests/d3d8/D3D8Fixture.h"

#include "platform/win32/testing_win32.h"

using namespace d3d8test;

// Works without the device fixture, so it creates its own Direct3D object and must release it at
// the end. That last Release has to return 0, which shows that none of the queries in between kept
// a reference.
TEST(Direct3D, AdapterModesFormatsAndCaps)
{
    TestWindow();
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // A version number other than the header's own must give null rather than an object, so there
    // is nothing to release here.
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION + 1), nullptr);
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    D3DADAPTER_IDENTIFIER8 id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_GT(std::strlen(id.Description), 0u);
    // n serves twice: as the loop bound for the valid indices 0 to n - 1, and further down as the
    // first index that EnumAdapterModes must refuse.
    const UINT n = d3d->GetAdapterModeCount(0);
    ASSERT_GT(n, 0u);
    bool has800 = false;
    for (UINT i = 0; i < n; ++i) {
        D3DDISPLAYMODE m;
        ASSERT_EQ(d3d->EnumAdapterModes(0, i, &m), D3D_OK);
        has800 |= m.Width == 800 && m.Height == 600 && m.Format == D3DFMT_X8R8G8B8;
    }
    EXPECT_TRUE(has800);
    D3DDISPLAYMODE m;
    EXPECT_EQ(d3d->EnumAdapterModes(0, n, &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->GetAdapterDisplayMode(0, &m), D3D_OK);

    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK);
    // A1R5G5B5 is refused as a display and back buffer format, yet the same format has to pass as
    // a texture format a few lines below. The two questions must not share one list of formats.
    EXPECT_NE(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_A1R5G5B5, D3DFMT_A1R5G5B5, FALSE), D3D_OK);
    // A depth format has to pass two checks: that a depth surface of it can exist under this
    // display format, and that it can be paired with an X8R8G8B8 render target.
    for (D3DFORMAT f : {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D32}) {
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, f),
                  D3D_OK);
        EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, f), D3D_OK);
    }
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A1R5G5B5), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT3), D3D_OK);
    // Palette textures must be reported as unsupported. Only success is ruled out, so the exact
    // error code is left open.
    EXPECT_NE(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_P8), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_NONE), D3D_OK);
    D3DCAPS8 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_GE(caps.MaxTextureWidth, 2048u);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_TLVERTEXSYSTEMMEMORY);
    EXPECT_EQ(d3d->Release(), 0u);
}

// Runs the same checks twice. Round 0 sees the device as created, then changes some states and
// resets; round 1 therefore fails on any of those states that Reset left as they were.
TEST_F(D3D8Test, DefaultStatesAtCreateAndAfterReset)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "created" : "reset");
        struct RS {
            D3DRENDERSTATETYPE s;
            DWORD v;
        } rs[] = {{D3DRS_ZENABLE, D3DZB_TRUE},       {D3DRS_ZWRITEENABLE, TRUE},       {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
                  {D3DRS_LIGHTING, TRUE},            {D3DRS_CULLMODE, D3DCULL_CCW},    {D3DRS_SRCBLEND, D3DBLEND_ONE},
                  {D3DRS_DESTBLEND, D3DBLEND_ZERO},  {D3DRS_ALPHABLENDENABLE, FALSE},  {D3DRS_ALPHATESTENABLE, FALSE},
                  {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},  {D3DRS_FOGENABLE, FALSE},         {D3DRS_SPECULARENABLE, FALSE},
                  {D3DRS_TEXTUREFACTOR, 0xffffffff}, {D3DRS_COLORVERTEX, TRUE},        {D3DRS_LOCALVIEWER, TRUE},
                  {D3DRS_AMBIENT, 0},                {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}};
        for (const RS& r : rs) {
            // 12345 is not among the expected values, so a getter that returns D3D_OK without
            // writing its result is caught too.
            DWORD v = 12345;
            EXPECT_EQ(dev->GetRenderState(r.s, &v), D3D_OK);
            EXPECT_EQ(v, r.v) << "render state " << r.s;
        }
        // Only stage 0 is switched on by default. The colour operation of stage 1 is DISABLE,
        // which ends the chain there, and the default coordinate set of a stage is its own number.
        for (DWORD s = 0; s < 8; ++s) {
            DWORD v;
            dev->GetTextureStageState(s, D3DTSS_COLOROP, &v);
            EXPECT_EQ(v, s == 0 ? (DWORD)D3DTOP_MODULATE : (DWORD)D3DTOP_DISABLE);
            dev->GetTextureStageState(s, D3DTSS_ALPHAOP, &v);
            EXPECT_EQ(v, s == 0 ? (DWORD)D3DTOP_SELECTARG1 : (DWORD)D3DTOP_DISABLE);
            dev->GetTextureStageState(s, D3DTSS_COLORARG1, &v);
            EXPECT_EQ(v, (DWORD)D3DTA_TEXTURE);
            dev->GetTextureStageState(s, D3DTSS_COLORARG2, &v);
            EXPECT_EQ(v, (DWORD)D3DTA_CURRENT);
            dev->GetTextureStageState(s, D3DTSS_MINFILTER, &v);
            EXPECT_EQ(v, (DWORD)D3DTEXF_POINT);
            dev->GetTextureStageState(s, D3DTSS_ADDRESSU, &v);
            EXPECT_EQ(v, (DWORD)D3DTADDRESS_WRAP);
            dev->GetTextureStageState(s, D3DTSS_TEXCOORDINDEX, &v);
            EXPECT_EQ(v, s);
        }
        D3DVIEWPORT8 vp;
        dev->GetViewport(&vp);
        // In round 1 this shows that the 8 x 8 viewport set at the end of round 0 has gone back to
        // the full target size.
        EXPECT_EQ(vp.Width, kSize);
        EXPECT_EQ(vp.MaxZ, 1.0f);
        // Change things, then reset.
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        // The values set here differ from the defaults checked above: ALWAYS against LESSEQUAL,
        // ADD on a stage that starts as DISABLE, CLAMP against WRAP. A change to a default value
        // would prove nothing in the next round.
        dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
        dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        D3DVIEWPORT8 small = {0, 0, 8, 8, 0, 1};
        dev->SetViewport(&small);
        ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    }
}

// Follows the exact numbers returned by AddRef and Release, so the order of calls matters: an
// extra reference taken early shifts the counts checked after it.
TEST_F(D3D8Test, ReferenceCounts)
{
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    // Zero levels in CreateTexture asks for the full chain: 16, 8, 4, 2, 1 makes 5.
    EXPECT_EQ(t->GetLevelCount(), 5u);
    EXPECT_EQ(t->AddRef(), 2u);
    EXPECT_EQ(t->Release(), 1u);
    // A surface of a level counts on its texture.
    IDirect3DSurface8* s = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(2, &s), D3D_OK);
    D3DSURFACE_DESC d;
    s->GetDesc(&d);
    // Level 2 of a texture 16 wide is 16 >> 2 = 4.
    EXPECT_EQ(d.Width, 4u);
    // The texture's own reference and the one taken through the surface make 2, so AddRef gives 3.
    // After the matching Release, s->Release() returns the count they share, which is then 1.
    EXPECT_EQ(t->AddRef(), 3u);
    t->Release();
    EXPECT_EQ(s->Release(), 1u);
    // Bound to a stage, a texture lives on after its last release.
    dev->SetTexture(0, t);
    // The binding to the stage is not part of the public count, so Release returns 0 although the
    // object still lives. The pointer t stays usable only as long as the stage holds it.
    EXPECT_EQ(t->Release(), 0u);
    IDirect3DBaseTexture8* got = nullptr;
    ASSERT_EQ(dev->GetTexture(0, &got), D3D_OK);
    EXPECT_EQ(got, static_cast<IDirect3DBaseTexture8*>(t));
    // GetTexture raised the count from 0 to 1, and this Release brings it back to 0 without
    // freeing the bound texture.
    EXPECT_EQ(got->Release(), 0u);
    // This has to happen before the device is counted below: a texture that is still alive holds
    // the device and would raise the expected 4.
    dev->SetTexture(0, nullptr);  // frees it
    // Every object holds the device; GetRenderTarget counts on it too.
    IDirect3DSurface8* rt = nullptr;
    dev->GetRenderTarget(&rt);
    EXPECT_EQ(dev->AddRef(), 4u);  // fixture's device, vertex buffer, render target, this
    dev->Release();
    rt->Release();
    IDirect3DDevice8* again = nullptr;
    vb->GetDevice(&again);
    EXPECT_EQ(again, dev);
    // Of the 4 references, the test's own and the render target's are gone, leaving 2. GetDevice
    // made it 3, and this Release returns to 2: the fixture's device and the vertex buffer.
    EXPECT_EQ(again->Release(), 2u);
}

// Walks the device through its states: OK, then DEVICELOST, then DEVICENOTRESET once the loss
// ends, and OK again only after a Reset that succeeds. The managed texture is there to outlive all
// of it, while the two other resources are there to block the Reset.
TEST_F(D3D8Test, DeviceLossAndResetWithLiveTargets)
{
    IDirect3DTexture8* managed = SolidTexture(2, 2, D3DFMT_A8R8G8B8, std::vector<uint32_t>(4, 0xff00ff00));
    IDirect3DTexture8* target = nullptr;
    IDirect3DSurface8* depth = nullptr;
    ASSERT_EQ(dev->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
    ASSERT_EQ(dev->CreateDepthStencilSurface(32, 32, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);

    Testing_D3D8_LoseDevice(dev);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // The loss takes precedence here: the live target and depth surface would also make Reset
    // fail, but with INVALIDCALL, as seen further down.
    EXPECT_EQ(dev->Reset(&pp), D3DERR_DEVICELOST);
    // While lost, draws do nothing.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xffff0000, 1, 0);
    FlatStates();
    ScreenQuad(0, 0, 128, 128, 0xffff0000);
    Testing_D3D8_EndLoss(dev);
    // The end of the loss does not bring the device back by itself; it only makes a Reset
    // possible.
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    // Reset refuses while a DEFAULT-pool resource lives.
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
    // A refused Reset leaves the device in the same state, so the caller can release what is in
    // the way and try again.
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(target->Release(), 0u);
    // The depth surface alone is enough to block the Reset, since depth surfaces live in the
    // DEFAULT pool as well.
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(depth->Release(), 0u);
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);

    // Managed textures survive the reset with their contents.
    D3DLOCKED_RECT lr;
    ASSERT_EQ(managed->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // This checks the contents as seen through a lock; the drawing below checks that sampling the
    // texture gives them too.
    EXPECT_EQ(*(const uint32_t*)lr.pBits, 0xff00ff00u);
    managed->UnlockRect(0);
    // The Reset put the device states back to their defaults, so the drawing states have to be set
    // up again before the quad.
    FlatStates();
    dev->SetTexture(0, managed);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Background black, quad white, texture green: a green pixel can only come from the texture.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1, 0);
    ScreenQuad(0, 0, 128, 128, 0xffffffff);
    Grab();
    EXPECT_TRUE(PixelIs(64, 64, {0, 255, 0, -1}));
    dev->SetTexture(0, nullptr);
    EXPECT_EQ(managed->Release(), 0u);
}

// Sends window events and checks how the device reacts, first windowed, then after a Reset to full
// screen. The message queue is drained after each event, so that any message it queued has reached
// the window before the device is asked.
TEST_F(D3D8Test, FullScreenFocusLossLosesTheDevice)
{
    // A windowed device ignores focus; a full-screen one is lost until it returns.
    Win32Test_WindowEvent(Win32Test_FocusLost);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    Win32Test_WindowEvent(Win32Test_FocusGained);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);

    D3DPRESENT_PARAMETERS full = pp;
    full.Windowed = FALSE;
    full.SwapEffect = D3DSWAPEFFECT_COPY_VSYNC;
    ASSERT_EQ(dev->Reset(&full), D3D_OK);
    Win32Test_WindowEvent(Win32Test_Minimised);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    // Being minimised counts as losing a full-screen device, and Present reports the same error as
    // TestCooperativeLevel.
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    Win32Test_WindowEvent(Win32Test_FocusGained);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    // Getting the focus back ends the loss but not the need for a Reset, just as in the simulated
    // loss above.
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
}

// Presents the same colour under two ramps and reads back the captured frames. Capturing has to be
// switched on before the first Present that is to be read.
TEST_F(D3D8Test, GammaRampShowsInThePresentedFrame)
{
    Testing_D3D8_CaptureFrames(dev, true);
    FlatStates();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(64, 128, 192), 1, 0);
    // Brighten: out = min(65535, 2 x in).
    D3DGAMMARAMP ramp;
    // i * 257 stretches 0..255 exactly over 0..65535, since 255 * 257 = 65535. Doubled, entry 128
    // would be 65792, which wraps to 256 in a WORD, so the clamp has to come before the cast.
    for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = (WORD)std::min(65535, i * 257 * 2);
    dev->SetGammaRamp(D3DSGR_CALIBRATE, &ramp);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    UINT w = 0, h = 0;
    ASSERT_TRUE(Testing_D3D8_ReadFrame(dev, pixels, w, h));
    // ReadFrame fills the fixture's pixels but returns the size in w and h. The size is copied to
    // pw and ph so that these describe the same picture.
    pw = w;
    ph = h;
    SaveFrame("gamma");
    // 64 becomes 64 * 514 = 32896, which is 128 in 8 bits; 128 and 192 both hit the clamp and give
    // 255.
    EXPECT_TRUE(PixelIs(w / 2, h / 2, {128, 255, 255, 255}, 3));
    // The identity ramp shows the frame as drawn.
    for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = (WORD)(i * 257);
    dev->SetGammaRamp(D3DSGR_CALIBRATE, &ramp);
    // The colour is cleared again instead of relying on what Present left in the back buffer.
    // Getting 64, 128, 192 back shows that the new ramp replaced the old one and was not applied
    // on top of it.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(64, 128, 192), 1, 0);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_TRUE(Testing_D3D8_ReadFrame(dev, pixels, w, h));
    EXPECT_TRUE(PixelIs(w / 2, h / 2, {64, 128, 192, 255}, 2));
}

// Tests the bounds of draws one vertex or one index at a time. With 64 vertices, a draw is allowed
// only if the last vertex it reaches is 63 or lower.
TEST_F(D3D8Test, DrawsReachingPastTheirBuffersAreRefused)
{
    FlatStates();
    // The fixture's buffer holds 64 world vertices.
    dev->SetVertexShader(kWorldFvf);
    dev->SetStreamSource(0, vb, sizeof(WorldVertex));
    // 21 triangles take 63 vertices, here 0 to 62. Starting at 2 they would need 2 to 64, one too
    // many.
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 21), D3D_OK);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 21), D3D_OK);  // vertices 1..63
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 21), D3DERR_INVALIDCALL);
    // A strip of 3 triangles takes 3 + 2 = 5 vertices, so starting at 60 it reaches vertex 64.
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 60, 3), D3DERR_INVALIDCALL);
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(dev->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    IDirect3DIndexBuffer8* wide = nullptr;
    // 32-bit indices are refused at creation, and the output pointer must still be null
    // afterwards.
    EXPECT_EQ(dev->CreateIndexBuffer(6 * 4, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &wide), D3DERR_INVALIDCALL);
    EXPECT_EQ(wide, nullptr);
    BYTE* p = nullptr;
    ib->Lock(0, 0, &p, 0);
    // Two triangles, the second of which uses 63, the last vertex in the buffer. With base 0 the
    // draw just fits; raising the base by 1 is enough to push it out.
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 63};
    std::memcpy(p, idx, sizeof idx);
    ib->Unlock();
    dev->SetIndices(ib, 0);
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 64, 0, 2), D3D_OK);
    // Starting at index 3, two triangles read indices 3 to 8, but the buffer ends at index 5.
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 64, 3, 2), D3DERR_INVALIDCALL);  // past the indices
    dev->SetIndices(ib, 1);  // index 63 + base 1 is vertex 64
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 64, 0, 2), D3DERR_INVALIDCALL);
    dev->SetVertexShader(0);  // no position
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    dev->SetIndices(nullptr, 0);
    EXPECT_EQ(ib->Release(), 0u);
}
