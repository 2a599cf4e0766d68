// Transforms, depth, culling, pre-transformed pixels, texture origin,
// render targets, samplers, texture coordinate generation and transforms.
#include "tests/d3d8/D3D8Fixture.h"

#include <cmath>

using namespace d3d8test;

namespace {

// Builds a matrix from values listed row by row, the order in which D3DXMATRIX stores them.
// Direct3D multiplies row vectors from the left, so with w = 1 the fourth row holds the
// translation, and the fourth column produces the output w.
D3DXMATRIX Rows(float a11, float a12, float a13, float a14, float a21, float a22, float a23, float a24, float a31,
                float a32, float a33, float a34, float a41, float a42, float a43, float a44)
{
    D3DXMATRIX m;
    const float v[16] = {a11, a12, a13, a14, a21, a22, a23, a24, a31, a32, a33, a34, a41, a42, a43, a44};
    std::memcpy(&m, v, sizeof v);
    return m;
}

}  // namespace

// Starts each test from a black target and depth 1. Tests that need a camera set their own
// matrices; the culling test sets none and passes clip-space positions directly.
class Transform : public D3D8Test {
protected:
    void SetUp() override
    {
        D3D8Test::SetUp();
        FlatStates();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1, 0);
    }
    // A quad at constant z in the xy plane, made of two triangles listed clockwise on screen.
    void WorldQuad(float x0, float y0, float x1, float y1, float z, D3DCOLOR c, float nx = 0, float ny = 0,
                   float nz = -1)
    {
        // World y points up, so y1 is the top edge and gets v = 0. Swapping x0 with x1, or y0 with
        // y1, in a call would reverse the winding.
        const WorldVertex v[4] = {{x0, y1, z, nx, ny, nz, c, 0, 0},
                                  {x1, y1, z, nx, ny, nz, c, 1, 0},
                                  {x0, y0, z, nx, ny, nz, c, 0, 1},
                                  {x1, y0, z, nx, ny, nz, c, 1, 1}};
        DrawStrip(v, sizeof v, sizeof v[0], kWorldFvf);
    }
};

// Checks both drawing orders: in the top right the nearer quad comes second and must overwrite, in
// the bottom left it comes first and must survive.
TEST_F(Transform, PerspectiveViewAndDepthOrder)
{
    D3DXMATRIX view, proj;
    const D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
    dev->SetTransform(D3DTS_VIEW, &view);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    // At distance 10 with a 90 degree field of view the screen spans x, y in -10..10.
    WorldQuad(0, 0, 10, 10, 0, 0xffff0000);    // top right, red, far
    WorldQuad(0, 0, 10, 10, -5, 0xff00ff00);   // nearer: green wins
    WorldQuad(-10, -10, 0, 0, -5, 0xff0000ff); // bottom left, near blue first
    WorldQuad(-10, -10, 0, 0, 0, 0xffffff00);  // then far yellow: hidden
    Grab();
    SaveFrame("perspective");
    EXPECT_TRUE(PixelIs(96, 32, {0, 255, 0, -1}));
    EXPECT_TRUE(PixelIs(32, 96, {0, 0, 255, -1}));
    EXPECT_TRUE(PixelIs(32, 32, {0, 0, 0, -1}));
    // Z = 0 of the projection is the near plane: a quad just behind the eye is clipped.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1, 0);
    // The quad is 0.5 in front of the eye at z = -10, while the near plane is at 1. Its clip-space
    // z comes out near -0.5, below the 0 at which Direct3D clips, so the screen stays black.
    WorldQuad(-20, -20, 20, 20, -9.5f, 0xffffffff);
    Grab();
    EXPECT_TRUE(PixelIs(64, 64, {0, 0, 0, -1})) << "a quad nearer than the near plane must be clipped";
}

// The matrix gives w = 1, so depth is simply 0.01 x z. Scaling x by 0.1 puts -10..0 on the left
// half of the screen and 0..10 on the right.
TEST_F(Transform, HandBuiltProjectionWithW1AndViewportDepthRange)
{
    // Orthographic, depth z/100: _44 is 1.
    const D3DXMATRIX ortho = Rows(0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1);
    dev->SetTransform(D3DTS_PROJECTION, &ortho);
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    WorldQuad(-10, -10, 0, 10, -20, 0xffffffff);  // depth -0.2: clipped in Direct3D
    WorldQuad(0, -10, 10, 10, 20, 0xffffffff);    // depth 0.2: drawn
    Grab();
    EXPECT_TRUE(PixelIs(32, 64, {0, 0, 0, -1}));
    EXPECT_TRUE(PixelIs(96, 64, {255, 255, 255, -1}));

    // Depth 0.5 against a cleared 0.6: passes with the full range, fails
    // once the viewport maps depth into 0.8..1.
    struct Case {
        // z = 50 gives depth 0.5, which the viewport maps to minZ + 0.5 x (maxZ - minZ): 0.5, 0.9
        // and 0.25 for the three cases. Against 0.6, just the 0.9 fails.
        float minZ, maxZ;
        bool drawn;
    } cases[] = {{0, 1, true}, {0.8f, 1, false}, {0, 0.5f, true}};
    for (const Case& c : cases) {
        D3DVIEWPORT8 vp = {0, 0, kSize, kSize, c.minZ, c.maxZ};
        dev->SetViewport(&vp);
        // The clear value goes into the depth buffer as given, not scaled by the viewport range.
        // Scaled, 0.6 would become 0.92 in the second case and the quad at 0.9 would pass.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 0.6f, 0);
        WorldQuad(-10, -10, 10, 10, 50, 0xff00ff00);
        Grab();
        EXPECT_TRUE(PixelIs(64, 64, c.drawn ? Rgba{0, 255, 0, -1} : Rgba{0, 0, 0, -1}))
            << "viewport depth " << c.minZ << ".." << c.maxZ;
    }
}

TEST_F(Transform, ClearIgnoresTheWriteMasks)
{
    // With colour writes off, a clear that honoured the mask would leave the black from SetUp
    // instead of blue.
    dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff0000ff, 1, 0);
    Grab();
    EXPECT_TRUE(PixelIs(64, 64, {0, 0, 255, -1}));
    dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0xf);
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0);  // nothing passes LESSEQUAL now
    // Depth now holds 0. If the next clear honoured the disabled depth writes, 0 would remain, the
    // quad at 0.5 would fail the depth test and the pixel would stay blue.
    dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    ScreenQuad(0, 0, 128, 128, 0xff00ff00, 0, 0, 1, 1, 0.5f);
    Grab();
    EXPECT_TRUE(PixelIs(64, 64, {0, 255, 0, -1}));
}

// Draws the same triangles into the back buffer and into a texture target and expects the same
// picture in both, so neither the winding nor the vertical direction may flip between the two.
TEST_F(Transform, DefaultCullingKeepsClockwiseInBackBufferAndTargets)
{
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    IDirect3DTexture8* rt = nullptr;
    ASSERT_EQ(dev->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt),
              D3D_OK);
    IDirect3DSurface8 *rts = nullptr, *bb = nullptr, *z = nullptr;
    rt->GetSurfaceLevel(0, &rts);
    dev->GetRenderTarget(&bb);
    dev->GetDepthStencilSurface(&z);
    for (IDirect3DSurface8* target : {bb, rts}) {
        dev->SetRenderTarget(target, z);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1, 0);
        // Left: clockwise on screen (top-left, top-right, bottom-left) in
        // clip space; right: the same counter-clockwise.
        const WorldVertex tris[6] = {
            {-1, 1, 0.5f, 0, 0, -1, 0xffffffff, 0, 0}, {0, 1, 0.5f, 0, 0, -1, 0xffffffff, 0, 0},
            {-1, -1, 0.5f, 0, 0, -1, 0xffffffff, 0, 0}, {0, 1, 0.5f, 0, 0, -1, 0xffff0000, 0, 0},
            {0, -1, 0.5f, 0, 0, -1, 0xffff0000, 0, 0},  {1, 1, 0.5f, 0, 0, -1, 0xffff0000, 0, 0}};
        DrawStrip(tris, sizeof tris, sizeof tris[0], kWorldFvf, D3DPT_TRIANGLELIST);
        // Pre-transformed too: clockwise drawn, counter-clockwise culled.
        const ScreenVertex q[6] = {{0, 100, 0.5f, 1, 0xff00ff00, 0, 0}, {60, 100, 0.5f, 1, 0xff00ff00, 0, 0},
                                   {0, 127, 0.5f, 1, 0xff00ff00, 0, 0}, {68, 100, 0.5f, 1, 0xff0000ff, 0, 0},
                                   {68, 127, 0.5f, 1, 0xff0000ff, 0, 0}, {127, 100, 0.5f, 1, 0xff0000ff, 0, 0}};
        DrawStrip(q, sizeof q, sizeof q[0], kScreenFvf, D3DPT_TRIANGLELIST);
        Grab();
        SaveFrame(target == bb ? "cull_backbuffer" : "cull_target");
        EXPECT_TRUE(PixelIs(10, 10, {255, 255, 255, -1})) << (target == bb ? "back buffer" : "target");
        // The red triangle covers this pixel, so black means that it was culled, not that it
        // missed.
        EXPECT_TRUE(PixelIs(110, 10, {0, 0, 0, -1})) << (target == bb ? "back buffer" : "target");
        EXPECT_TRUE(PixelIs(5, 105, {0, 255, 0, -1})) << (target == bb ? "back buffer" : "target");
        EXPECT_TRUE(PixelIs(120, 105, {0, 0, 0, -1})) << (target == bb ? "back buffer" : "target");
    }
    // Binding the back buffer again makes the device drop its reference to the texture's surface.
    // Without this, and without releasing rts, the last Release could not return 0.
    dev->SetRenderTarget(bb, z);
    rts->Release();
    bb->Release();
    z->Release();
    EXPECT_EQ(rt->Release(), 0u);
}

// Direct3D 8 puts pixel centres at whole coordinates and fills left and top edges but not right
// and bottom ones. The quad from (10, 20) to (30, 50) therefore covers columns 10..29 and rows
// 20..49, and the probes sit on both sides of each edge.
TEST_F(Transform, PreTransformedQuadsLandOnExactPixels)
{
    ScreenQuad(10, 20, 30, 50, 0xffffffff);
    Grab();
    struct P {
        UINT x, y;
        bool in;
    } probes[] = {{10, 20, true}, {29, 49, true}, {9, 20, false}, {10, 19, false},
                  {30, 49, false}, {29, 50, false}, {20, 35, true}};
    for (const P& p : probes)
        EXPECT_TRUE(PixelIs(p.x, p.y, p.in ? Rgba{255, 255, 255, -1} : Rgba{0, 0, 0, -1}));

    // A 4x4 texture drawn with texel centres on pixel centres is copied
    // exactly, with point and with linear filtering (crisp text).
    std::vector<uint32_t> texels(16);
    // Red rises and green falls by 16 per texel while blue flips between 0 and 255, so a shift by
    // one column stands out. Texel 5, for example, is (80, 175, 255).
    for (int i = 0; i < 16; ++i)
        texels[i] = 0xff000000 | (uint32_t)(i * 16) << 16 | (uint32_t)(255 - i * 16) << 8 | (uint32_t)(i & 1) * 255;
    IDirect3DTexture8* t = SolidTexture(4, 4, D3DFMT_A8R8G8B8, texels);
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        dev->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
        dev->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
        // The half-pixel offset lines up the centres: pixel 60 is 0.5 into a quad 4 wide, so u =
        // 0.125, the centre of texel 0. There linear filtering gives that texel full weight and
        // matches point filtering.
        ScreenQuad(59.5f, 59.5f, 63.5f, 63.5f, 0xffffffff);
        Grab();
        for (int i = 0; i < 16; ++i) {
            const uint32_t c = texels[i];
            EXPECT_TRUE(PixelIs(60 + i % 4, 60 + i / 4,
                                {(int)(c >> 16) & 255, (int)(c >> 8) & 255, (int)c & 255, -1}, 2))
                << "filter " << filter << " texel " << i;
        }
    }
    dev->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(Transform, TextureOriginRenderTargetsAndCopyRects)
{
    // v = 0 is the top row of an image.
    IDirect3DTexture8* img = SolidTexture(1, 2, D3DFMT_A8R8G8B8, {0xffff0000, 0xff0000ff});
    dev->SetTexture(0, img);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ScreenQuad(0, 0, 128, 128, 0xffffffff);
    Grab();
    EXPECT_TRUE(PixelIs(64, 10, {255, 0, 0, -1}));
    EXPECT_TRUE(PixelIs(64, 120, {0, 0, 255, -1}));

    // ... and of what was rendered into a target, whose depth surface is larger.
    IDirect3DTexture8* rt = nullptr;
    ASSERT_EQ(dev->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt), D3D_OK);
    IDirect3DSurface8 *rts = nullptr, *bb = nullptr, *z = nullptr, *bigZ = nullptr;
    ASSERT_EQ(dev->CreateDepthStencilSurface(128, 128, D3DFMT_D16, D3DMULTISAMPLE_NONE, &bigZ), D3D_OK);
    rt->GetSurfaceLevel(0, &rts);
    dev->GetRenderTarget(&bb);
    dev->GetDepthStencilSurface(&z);
    // Binding a new target must reset the viewport to its full 64 x 64. Starting from 10 x 10
    // makes a viewport that was carried over show up in the checks below.
    D3DVIEWPORT8 small = {0, 0, 10, 10, 0, 1};
    dev->SetViewport(&small);
    ASSERT_EQ(dev->SetRenderTarget(rts, bigZ), D3D_OK);
    D3DVIEWPORT8 vp;
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 64u);
    EXPECT_EQ(vp.Height, 64u);
    // img is still bound, so the stage switches to its second argument to show the vertex colour.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1, 0);
    ScreenQuad(0, 0, 64, 32, 0xff00ff00, 0, 0, 1, 1, 0.8f);  // top green, far
    ScreenQuad(0, 0, 64, 32, 0xffff0000, 0, 0, 1, 1, 0.2f);  // red in front
    ScreenQuad(0, 0, 64, 32, 0xffffffff, 0, 0, 1, 1, 0.5f);  // hidden behind red
    ScreenQuad(0, 32, 64, 64, 0xff0000ff);                   // bottom blue
    Grab();
    EXPECT_TRUE(PixelIs(32, 10, {255, 0, 0, -1}));
    EXPECT_TRUE(PixelIs(32, 50, {0, 0, 255, -1}));
    // The display format has no alpha: destination alpha reads as 1.
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    // The source is scaled by destination alpha and the blue underneath is dropped. An alpha of 1
    // leaves 0xc8, 0x64, 0x32 = (200, 100, 50); an alpha of 0 would give black. The quad's own
    // alpha of 0 plays no part.
    ScreenQuad(0, 60, 4, 64, 0x00c86432);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    Grab();
    EXPECT_TRUE(PixelIs(2, 62, {200, 100, 50, -1}));
    // A clear outside the viewport leaves the rest alone.
    D3DVIEWPORT8 corner = {0, 0, 16, 16, 0, 1};
    dev->SetViewport(&corner);
    // Clear is confined to the viewport, so the top left 16 x 16 turns yellow. The patch also
    // marks the orientation when the target is sampled later.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xffffff00, 1, 0);
    Grab();
    EXPECT_TRUE(PixelIs(8, 8, {255, 255, 0, -1}));
    EXPECT_TRUE(PixelIs(32, 10, {255, 0, 0, -1}));

    // The target as a texture, and a copy of it in a managed texture.
    IDirect3DTexture8* copy = nullptr;
    ASSERT_EQ(dev->CreateTexture(64, 64, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &copy), D3D_OK);
    IDirect3DSurface8* copyS = nullptr;
    copy->GetSurfaceLevel(0, &copyS);
    ASSERT_EQ(dev->CopyRects(rts, nullptr, 0, copyS, nullptr), D3D_OK);
    // The target must be unbound before it is sampled, since reading a texture while rendering
    // into it is undefined. The call also resets the 16 x 16 viewport, so the quads below fill the
    // screen.
    ASSERT_EQ(dev->SetRenderTarget(bb, z), D3D_OK);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    for (IDirect3DTexture8* t : {rt, copy}) {
        dev->SetTexture(0, t);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1, 0);
        // The 64-texel image is doubled in size, so pixel (64, 20) reads texel (32, 10), red, and
        // (64, 110) reads (32, 55), blue.
        ScreenQuad(0, 0, 128, 128, 0xffffffff);
        Grab();
        SaveFrame(t == rt ? "target_as_texture" : "target_copy");
        EXPECT_TRUE(PixelIs(64, 20, {255, 0, 0, -1})) << (t == rt ? "target" : "copy");
        EXPECT_TRUE(PixelIs(64, 110, {0, 0, 255, -1})) << (t == rt ? "target" : "copy");
        EXPECT_TRUE(PixelIs(4, 4, {255, 255, 0, -1})) << (t == rt ? "target" : "copy");
    }
    D3DLOCKED_RECT lr;
    ASSERT_EQ(copy->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Row 0 needs no pitch. x = 40 is past the yellow corner, and the mask drops the unused top
    // byte of X8R8G8B8, whose value is undefined.
    EXPECT_EQ(((const uint32_t*)lr.pBits)[40] & 0xffffff, 0xff0000u);  // row 0, x 40
    copy->UnlockRect(0);
    dev->SetTexture(0, nullptr);
    copyS->Release();
    copy->Release();
    rts->Release();
    bb->Release();
    z->Release();
    EXPECT_EQ(bigZ->Release(), 0u);
    EXPECT_EQ(rt->Release(), 0u);
    img->Release();
}

TEST_F(Transform, SamplerStateFollowsTheStage)
{
    // Left texel red, right green; the quad's u runs 0..2.
    IDirect3DTexture8* t = SolidTexture(2, 1, D3DFMT_A8R8G8B8, {0xffff0000, 0xff00ff00});
    dev->SetTexture(0, t);
    dev->SetTexture(1, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_BORDERCOLOR, 0xff0000ff);
    struct Case {
        DWORD mode;
        // Wrap turns 1.75 into 0.75, green; clamp stops at the last texel, green; mirror gives 2 -
        // 1.75 = 0.25, red; border gives the blue border colour. The repeated wrap checks that the
        // border mode can be left again.
        Rgba right;  // at u = 1.75
    } cases[] = {{D3DTADDRESS_WRAP, {0, 255, 0, -1}},
                 {D3DTADDRESS_CLAMP, {0, 255, 0, -1}},
                 {D3DTADDRESS_MIRROR, {255, 0, 0, -1}},
                 {D3DTADDRESS_BORDER, {0, 0, 255, -1}},
                 {D3DTADDRESS_WRAP, {0, 255, 0, -1}}};
    for (const Case& c : cases) {
        dev->SetTextureStageState(0, D3DTSS_ADDRESSU, c.mode);
        // Stage 1 samples the same texture with other states; it must not leak into stage 0.
        dev->SetTextureStageState(1, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        // Stage 1 passes on the result of stage 0, so its own texture must not affect the colour.
        dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        dev->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        ScreenQuad(0, 0, 128, 128, 0xffffffff, 0, 0, 2, 1);
        Grab();
        EXPECT_TRUE(PixelIs(16, 64, {255, 0, 0, -1})) << "mode " << c.mode;
        EXPECT_TRUE(PixelIs(112, 64, c.right)) << "mode " << c.mode;
    }
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev->SetTexture(1, nullptr);

    // One level under a mip filter still samples its texels.
    IDirect3DTexture8* white = SolidTexture(64, 64, D3DFMT_A8R8G8B8, std::vector<uint32_t>(64 * 64, 0xffffffff));
    dev->SetTexture(0, white);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1, 0);
    // 64 texels over 8 pixels call for mip level 3 (log2 of 8), which a one-level texture lacks;
    // sampling must fall back to level 0 instead of giving black.
    ScreenQuad(0, 0, 8, 8, 0xffffffff);
    Grab();
    EXPECT_TRUE(PixelIs(4, 4, {255, 255, 255, -1}));
    dev->SetTexture(0, nullptr);
    white->Release();
    t->Release();
}

TEST_F(Transform, TexgenAndTextureTransforms)
{
    // 2x2 texture: red, green / blue, white.
    IDirect3DTexture8* t = SolidTexture(2, 2, D3DFMT_A8R8G8B8, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff});
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    dev->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    D3DXMATRIX proj;
    D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
    dev->SetTransform(D3DTS_PROJECTION, &proj);

    // Projected: camera-space position through the projection and a bias
    // that leaves w in the third output maps the texture onto the screen,
    // whatever the depth of the surface (a tilted quad).
    const D3DXMATRIX bias = Rows(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 1, 0);
    D3DXMATRIX tm;
    // This projection keeps x and y and sets w to z. The product gives (0.5x + 0.5z, -0.5y + 0.5z,
    // z), and dividing by the third gives u = 0.5 x/z + 0.5, v = 0.5 - 0.5 y/z. Pixel (32, 32) has
    // x/z = -0.5 and y/z = 0.5, so u = v = 0.25, the red texel.
    D3DXMatrixMultiply(&tm, &proj, &bias);
    dev->SetTransform(D3DTS_TEXTURE0, &tm);
    // Coordinates now come from the vertex position after the view transform, so the u and v
    // stored in the vertices are ignored.
    dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    const WorldVertex tilted[4] = {{-40, 40, 20, 0, 0, -1, 0xffffffff, 0, 0}, {40, 40, 60, 0, 0, -1, 0xffffffff, 0, 0},
                                   {-40, -40, 20, 0, 0, -1, 0xffffffff, 0, 0}, {40, -40, 60, 0, 0, -1, 0xffffffff, 0, 0}};
    DrawStrip(tilted, sizeof tilted, sizeof tilted[0], kWorldFvf);
    Grab();
    SaveFrame("projected_texture");
    EXPECT_TRUE(PixelIs(32, 32, {255, 0, 0, -1}));
    EXPECT_TRUE(PixelIs(96, 32, {0, 255, 0, -1}));
    EXPECT_TRUE(PixelIs(32, 96, {0, 0, 255, -1}));
    EXPECT_TRUE(PixelIs(96, 96, {255, 255, 255, -1}));

    // Sphere map: u = 0.5 nx + 0.5, v = -0.5 ny + 0.5 of the camera-space normal.
    const D3DXMATRIX sphere = Rows(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1);
    // The generated normal has 1 as its fourth component, so the 0.5 offsets sit in the fourth
    // row. nx = -0.9, ny = 0.9 gives u = v = 0.05, the red texel.
    dev->SetTransform(D3DTS_TEXTURE0, &sphere);
    dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    struct N {
        float nx, ny;
        Rgba want;
    } normals[] = {{-0.9f, 0.9f, {255, 0, 0, -1}}, {0.9f, 0.9f, {0, 255, 0, -1}}, {-0.9f, -0.9f, {0, 0, 255, -1}},
                   {0.9f, -0.9f, {255, 255, 255, -1}}};
    for (const N& n : normals) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1, 0);
        WorldQuad(-10, -10, 10, 10, 20, 0xffffffff, n.nx, n.ny, -0.2f);
        Grab();
        EXPECT_TRUE(PixelIs(64, 64, n.want)) << "normal " << n.nx << "," << n.ny;
    }

    // Passed-through 2D coordinates take their translation from the third row.
    dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    // The shift carries u past 1 on the right; clamped, it would stay on the green texel.
    dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    // A 2D coordinate enters as (u, v, 1, 0), so the fourth row has no effect here. Pixel 40 has u
    // = 0.31, shifted to 0.81, green; pixel 88 has 0.69, shifted to 1.19, which wraps to 0.19,
    // red.
    const D3DXMATRIX shift = Rows(1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1);
    dev->SetTransform(D3DTS_TEXTURE0, &shift);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1, 0);
    WorldQuad(-20, -20, 20, 20, 20, 0xffffffff);  // u 0..1 left to right, v 0..1 top to bottom
    Grab();
    EXPECT_TRUE(PixelIs(40, 40, {0, 255, 0, -1}));
    EXPECT_TRUE(PixelIs(88, 40, {255, 0, 0, -1}));
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    dev->SetTexture(0, nullptr);
    t->Release();
}
