// Fixed-function lighting against hand-computed values, and fog.
#include "tests/d3d8/D3D8Fixture.h"

using namespace d3d8test;

class Lighting : public D3D8Test {
protected:
    void SetUp() override
    {
        D3D8Test::SetUp();
        UseAlphaTarget();
        FlatStates();
        D3DXMATRIX proj;
        D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
        dev->SetTransform(D3DTS_PROJECTION, &proj);
        // Colour is texture times lit colour, while alpha comes from the second argument. These
        // tests bind no texture, so the expected values count on the texture argument being white.
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    }
    // A quad facing the camera at distance z, of half-size s, with one normal.
    void Quad(float s, float z, D3DCOLOR c, float nx, float ny, float nz)
    {
        const WorldVertex v[4] = {{-s, s, z, nx, ny, nz, c, 0, 0},
                                  {s, s, z, nx, ny, nz, c, 1, 0},
                                  {-s, -s, z, nx, ny, nz, c, 0, 1},
                                  {s, -s, z, nx, ny, nz, c, 1, 1}};
        DrawStrip(v, sizeof v, sizeof v[0], kWorldFvf);
    }
};

TEST_F(Lighting, DirectionalLightMatchesHandComputedValues)
{
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.8f, 0.6f, 0.4f, 1};
    light.Specular = {1, 1, 1, 1};
    // The light travels along +z, so a normal of (0, 0, -1) gives N.L = 1.
    light.Direction = {0, 0, 1};
    ASSERT_EQ(dev->SetLight(0, &light), D3D_OK);
    ASSERT_EQ(dev->LightEnable(0, TRUE), D3D_OK);
    D3DMATERIAL8 mat{};
    mat.Diffuse = {1, 1, 1, 1};
    mat.Ambient = {0.5f, 0.5f, 0.5f, 1};
    mat.Specular = {0.2f, 0.2f, 0.2f, 1};
    mat.Power = 10;
    dev->SetMaterial(&mat);
    dev->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(51, 102, 51));  // 0.2, 0.4, 0.2
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    const D3DCOLOR vcol = D3DCOLOR_ARGB(128, 128, 255, 64);

    // diffuse = vertex colour x light x N.L; ambient = material ambient x global ambient.
    struct Case {
        const char* name;
        float nx, nz;
        BOOL specular, colorVertex, lightOn, lighting;
        // Red when facing the light: 128 x 0.8 + 255 x 0.5 x 0.2 = 102 + 26 = 128. At 60 degrees
        // N.L is 0.5: 51 + 26 = 77. Specular adds slightly less than 255 x 0.2 = 51, because the
        // vertices lie a little off the view axis. With colorVertex off, the material's white and
        // alpha 1 replace the vertex colour: 204 + 26 = 230, alpha 255.
        Rgba want;
    } cases[] = {
        {"facing the light", 0, -1, FALSE, TRUE, TRUE, TRUE, {128, 204, 51, 128}},
        {"60 degrees off", 0.8660254f, -0.5f, FALSE, TRUE, TRUE, TRUE, {77, 128, 38, 128}},
        {"with specular", 0, -1, TRUE, TRUE, TRUE, TRUE, {178, 255, 101, 128}},
        {"material diffuse", 0, -1, FALSE, FALSE, TRUE, TRUE, {230, 204, 128, 255}},
        {"ambient only", 0, -1, FALSE, TRUE, FALSE, TRUE, {26, 51, 26, 128}},
        {"back-facing normal", 0, 1, FALSE, TRUE, TRUE, TRUE, {26, 51, 26, 128}},
        {"lighting off", 0, -1, TRUE, TRUE, TRUE, FALSE, {128, 255, 64, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Device states persist between cases, so each case sets the four it depends on.
        dev->SetRenderState(D3DRS_SPECULARENABLE, c.specular);
        dev->SetRenderState(D3DRS_COLORVERTEX, c.colorVertex);
        dev->SetRenderState(D3DRS_LIGHTING, c.lighting);
        dev->LightEnable(0, c.lightOn);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
        Quad(1, 10, vcol, c.nx, 0, c.nz);
        Grab();
        EXPECT_TRUE(PixelIs(64, 64, c.want, 3));
    }
}

TEST_F(Lighting, NormalizeNormals)
{
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    dev->SetLight(0, &light);
    dev->LightEnable(0, TRUE);
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    // Without ambient, the diffuse term is left alone: 255 x 0.5 = 128 for the short normal.
    dev->SetRenderState(D3DRS_AMBIENT, 0);
    // A normal of length 0.5: half as bright unless normalised.
    for (BOOL norm : {FALSE, TRUE}) {
        dev->SetRenderState(D3DRS_NORMALIZENORMALS, norm);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
        Quad(1, 10, 0xffffffff, 0, 0, -0.5f);
        Grab();
        const int v = norm ? 255 : 128;
        EXPECT_TRUE(PixelIs(64, 64, {v, v, v, -1}, 3)) << "normalize " << norm;
    }
}

TEST_F(Lighting, LinearFog)
{
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0xff0000ff);
    dev->SetRenderState(D3DRS_FOGSTART, F2D(10));
    dev->SetRenderState(D3DRS_FOGEND, F2D(30));
    struct Case {
        DWORD table, vertex;
        BOOL enable;
        float z;
        // Red keeps the share (30 - z) / (30 - 10), clamped to 0..1, and the blue fog takes the
        // rest. At z = 20 that is 0.5, or 128 and 128; at 25 it is 0.25, or 64 and 191. 5 and 40
        // lie outside the range and give pure red and pure blue.
        Rgba want;
    } cases[] = {
        {D3DFOG_LINEAR, D3DFOG_NONE, TRUE, 20, {128, 0, 128, -1}},
        {D3DFOG_LINEAR, D3DFOG_NONE, TRUE, 5, {255, 0, 0, -1}},
        {D3DFOG_LINEAR, D3DFOG_NONE, TRUE, 40, {0, 0, 255, -1}},
        {D3DFOG_NONE, D3DFOG_LINEAR, TRUE, 25, {64, 0, 191, -1}},
        {D3DFOG_LINEAR, D3DFOG_NONE, FALSE, 20, {255, 0, 0, -1}},
    };
    for (const Case& c : cases) {
        dev->SetRenderState(D3DRS_FOGTABLEMODE, c.table);
        dev->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertex);
        dev->SetRenderState(D3DRS_FOGENABLE, c.enable);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
        Quad(c.z, c.z, 0xffff0000, 0, 0, -1);
        Grab();
        EXPECT_TRUE(PixelIs(64, 64, c.want, 4)) << "z " << c.z << " table " << c.table;
    }
    // Pre-transformed vertices are not fogged.
    dev->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    // The last case left fog off, so it is enabled again.
    dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    ScreenQuad(0, 0, 128, 128, 0xffff0000, 0, 0, 1, 1, 0.99f);
    Grab();
    EXPECT_TRUE(PixelIs(64, 64, {255, 0, 0, -1}, 2));
}
