// Texture-stage combiners, arguments and modifiers, blending and alpha test.
#include "tests/d3d8/D3D8Fixture.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace d3d8test;

namespace {

// Channels as fractions, where 1.0 stands for 255. Intermediate results may leave the 0 to 1 range
// until ToRgba clamps them.
struct C4 {
    double r, g, b, a;
};

// Unpacks alpha from the top byte, then red, green and blue. Red 200 in kTex becomes 200 / 255 =
// 0.784.
C4 FromArgb(D3DCOLOR c)
{
    return {((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0, (c >> 24) / 255.0};
}

double Sat(double v) { return std::clamp(v, 0.0, 1.0); }

// Clamps before scaling, as the render target does when it stores a colour, then rounds to the
// nearest step: 1.18 gives 255 and -0.2 gives 0.
Rgba ToRgba(const C4& c)
{
    return {(int)std::lround(Sat(c.r) * 255), (int)std::lround(Sat(c.g) * 255), (int)std::lround(Sat(c.b) * 255),
            (int)std::lround(Sat(c.a) * 255)};
}

// The channels within each of these three colours all differ, so a swapped channel or a wrong
// alpha source shows up in the result.
const D3DCOLOR kTex = 0x40c86432;      // a 64, r 200, g 100, b 50
const D3DCOLOR kDiffuse = 0xc06496c8;  // a 192, r 100, g 150, b 200
const D3DCOLOR kFactor = 0xa0285078;   // a 160, r 40, g 80, b 120

// Each channel of the result from the texture (t) and diffuse (d) values and
// their alphas: the stage with COLORARG1 TEXTURE and COLORARG2 DIFFUSE.
struct OpCase {
    const char* name;
    DWORD op;
    // Returns the unclamped value for one channel; the caller runs it for red, green and blue in
    // turn and leaves the clamping to ToRgba.
    std::function<double(double t, double d, double ta, double da)> f;
};

}  // namespace

// Gives the tests a target with readable alpha, flat states, a 4x4 texture of kTex on stage 0 and
// kFactor as the texture factor. State set by one test does not reach the next, as the device is
// made anew each time.
class Combiner : public D3D8Test {
protected:
    IDirect3DTexture8* tex = nullptr;
    // The base SetUp must come first because everything after it uses the device.
    void SetUp() override
    {
        D3D8Test::SetUp();
        UseAlphaTarget();
        FlatStates();
        tex = SolidTexture(4, 4, D3DFMT_A8R8G8B8, std::vector<uint32_t>(16, kTex));
        dev->SetTexture(0, tex);
        dev->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor);
    }
    void TearDown() override
    {
        // The stage's reference has to go before the count can reach zero, and the texture has to
        // go before the base class checks the device's count.
        dev->SetTexture(0, nullptr);
        if (tex) {
            EXPECT_EQ(tex->Release(), 0u);
        }
        D3D8Test::TearDown();
    }
    // Clears to transparent black, draws a kDiffuse quad over the top left quarter and returns a
    // pixel from its middle. Tests set the stage states first and then call this.
    Rgba Draw()
    {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
        ScreenQuad(0, 0, 64, 64, kDiffuse);
        Grab();
        return At(32, 32);
    }
};

// Draws one quad per operation and compares it with the formula worked out on the CPU. A tolerance
// of 3 steps leaves room for rounding in the pipeline.
TEST_F(Combiner, EachColourOperation)
{
    // In red, t is 200 and d is 100: MODULATE gives 200 * 100 / 255 = 78, and ADD gives 300, which
    // clamps to 255. SUBTRACT gives (100, 0, 0), as green and blue fall below zero.
    // BLENDCURRENTALPHA shares its formula with BLENDDIFFUSEALPHA because on stage 0 the current
    // colour is the diffuse one.
    const OpCase cases[] = {
        {"SELECTARG1", D3DTOP_SELECTARG1, [](double t, double, double, double) { return t; }},
        {"SELECTARG2", D3DTOP_SELECTARG2, [](double, double d, double, double) { return d; }},
        {"MODULATE", D3DTOP_MODULATE, [](double t, double d, double, double) { return t * d; }},
        {"MODULATE2X", D3DTOP_MODULATE2X, [](double t, double d, double, double) { return 2 * t * d; }},
        {"MODULATE4X", D3DTOP_MODULATE4X, [](double t, double d, double, double) { return 4 * t * d; }},
        {"ADD", D3DTOP_ADD, [](double t, double d, double, double) { return t + d; }},
        {"ADDSIGNED", D3DTOP_ADDSIGNED, [](double t, double d, double, double) { return t + d - 0.5; }},
        {"ADDSIGNED2X", D3DTOP_ADDSIGNED2X, [](double t, double d, double, double) { return 2 * (t + d - 0.5); }},
        {"SUBTRACT", D3DTOP_SUBTRACT, [](double t, double d, double, double) { return t - d; }},
        {"ADDSMOOTH", D3DTOP_ADDSMOOTH, [](double t, double d, double, double) { return t + d - t * d; }},
        {"BLENDDIFFUSEALPHA", D3DTOP_BLENDDIFFUSEALPHA,
         [](double t, double d, double, double da) { return t * da + d * (1 - da); }},
        {"BLENDTEXTUREALPHA", D3DTOP_BLENDTEXTUREALPHA,
         [](double t, double d, double ta, double) { return t * ta + d * (1 - ta); }},
        {"BLENDFACTORALPHA", D3DTOP_BLENDFACTORALPHA,
         [](double t, double d, double, double) { return t * (160 / 255.0) + d * (1 - 160 / 255.0); }},
        {"BLENDCURRENTALPHA", D3DTOP_BLENDCURRENTALPHA,
         [](double t, double d, double, double da) { return t * da + d * (1 - da); }},
        {"BLENDTEXTUREALPHAPM", D3DTOP_BLENDTEXTUREALPHAPM,
         [](double t, double d, double ta, double) { return t + d * (1 - ta); }},
        {"MODULATEALPHA_ADDCOLOR", D3DTOP_MODULATEALPHA_ADDCOLOR,
         [](double t, double d, double ta, double) { return t + ta * d; }},
        {"MODULATECOLOR_ADDALPHA", D3DTOP_MODULATECOLOR_ADDALPHA,
         [](double t, double d, double ta, double) { return t * d + ta; }},
        {"MODULATEINVALPHA_ADDCOLOR", D3DTOP_MODULATEINVALPHA_ADDCOLOR,
         [](double t, double d, double ta, double) { return t + (1 - ta) * d; }},
        {"MODULATEINVCOLOR_ADDALPHA", D3DTOP_MODULATEINVCOLOR_ADDALPHA,
         [](double t, double d, double ta, double) { return (1 - t) * d + ta; }},
    };
    const C4 t = FromArgb(kTex), d = FromArgb(kDiffuse);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Alpha argument 2 is still DIFFUSE from FlatStates, so alpha should stay at 192 whatever the
    // colour operation is. That is why the expected alpha below is d.a.
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    for (const OpCase& c : cases) {
        SCOPED_TRACE(c.name);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        const Rgba got = Draw();
        const C4 want = {c.f(t.r, d.r, t.a, d.a), c.f(t.g, d.g, t.a, d.a), c.f(t.b, d.b, t.a, d.a), d.a};
        EXPECT_TRUE(Near(got, ToRgba(want), 3)) << Describe(got) << " vs " << Describe(ToRgba(want));
    }
    // DOTPRODUCT3 puts the signed dot product in every channel, alpha too.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
    // Subtracting 0.5 turns each channel into a signed value, and the factor 4 scales both sides
    // back to the -1 to 1 range. These colours give about -0.51, which clamps to 0, so the
    // expected pixel is zero in all four channels.
    const double dot = 4 * ((t.r - 0.5) * (d.r - 0.5) + (t.g - 0.5) * (d.g - 0.5) + (t.b - 0.5) * (d.b - 0.5));
    const Rgba got = Draw();
    EXPECT_TRUE(Near(got, ToRgba({dot, dot, dot, dot}), 3)) << Describe(got);
}

// Passes each argument straight through with SELECTARG1, on the colour and alpha sides together,
// so that the pixel shows the argument itself.
TEST_F(Combiner, ArgumentsAndModifiers)
{
    struct ArgCase {
        const char* name;
        DWORD arg;
        C4 want;
    };
    const C4 t = FromArgb(kTex), d = FromArgb(kDiffuse), f = FromArgb(kFactor);
    // Complementing the texture gives (55, 155, 205, 191). In the last case the factor's alpha of
    // 160 is spread to every channel and then inverted, giving 95 throughout.
    const ArgCase cases[] = {
        {"TEXTURE", D3DTA_TEXTURE, t},
        {"DIFFUSE", D3DTA_DIFFUSE, d},
        {"CURRENT on stage 0 is diffuse", D3DTA_CURRENT, d},
        {"TFACTOR", D3DTA_TFACTOR, f},
        {"TEXTURE|COMPLEMENT", D3DTA_TEXTURE | D3DTA_COMPLEMENT, {1 - t.r, 1 - t.g, 1 - t.b, 1 - t.a}},
        {"TEXTURE|ALPHAREPLICATE", D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, {t.a, t.a, t.a, t.a}},
        {"TFACTOR|ALPHAREPLICATE|COMPLEMENT", D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE | D3DTA_COMPLEMENT,
         {1 - f.a, 1 - f.a, 1 - f.a, 1 - f.a}},
    };
    for (const ArgCase& c : cases) {
        SCOPED_TRACE(c.name);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        // An alpha argument already reads alpha, so the replicate flag is removed for this side;
        // COMPLEMENT stays and applies to alpha as well.
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.arg & ~D3DTA_ALPHAREPLICATE);
        const Rgba got = Draw();
        EXPECT_TRUE(Near(got, ToRgba(c.want), 3)) << Describe(got) << " vs " << Describe(ToRgba(c.want));
    }
    // Alpha operations take alphas, whatever the colour side does.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    // The factor's alpha times the texture's is 160 * 64 / 255, about 40, while the colour side
    // selects its second argument.
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    EXPECT_NEAR(Draw().a, std::lround(f.a * t.a * 255), 3);
}

// Shows how a stage passes its result on: CURRENT in stage 1 reads the output of stage 0, and the
// first disabled stage ends the chain.
TEST_F(Combiner, StageCascadeMissingTextureAndFactor)
{
    // Stage 0 MODULATE without a texture gives the diffuse colour (white texture).
    dev->SetTexture(0, nullptr);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    // Alpha comes from the diffuse colour through SELECTARG2, hence 192.
    EXPECT_TRUE(Near(Draw(), {100, 150, 200, 192}, 2));

    // Stage 1 adds the factor; stage 1 DISABLE stops stage 2 from running.
    dev->SetTexture(0, tex);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    dev->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    // Stage 2 ignores CURRENT and selects diffuse, so if it runs it hides the sum from stage 1.
    // The pixel thus tells which stage was the last to run.
    dev->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Rgba got = Draw();
    EXPECT_TRUE(Near(got, {100, 150, 200, -1}, 2)) << "stage 2 runs: " << Describe(got);
    // With stage 2 off, the sum from stage 1 shows: 200 + 40, 100 + 80 and 50 + 120.
    dev->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    got = Draw();
    EXPECT_TRUE(Near(got, {240, 180, 170, -1}, 2)) << Describe(got);
    // Stage 2 is switched on again behind a disabled stage 1. If it still ran, the pixel would be
    // diffuse instead of the texture colour from stage 0.
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    got = Draw();
    EXPECT_TRUE(Near(got, {200, 100, 50, -1}, 2)) << "a disabled stage 1 ends the cascade: " << Describe(got);
}

// Blends one quad over a known clear colour for each pair of factors and compares it with source *
// source factor + destination * destination factor.
TEST_F(Combiner, BlendFactors)
{
    struct BlendCase {
        DWORD src, dst;
    };
    const D3DCOLOR dstC = 0xff4080c0, srcC = 0x80c86432;
    const C4 s = FromArgb(srcC), d = FromArgb(dstC);
    // Returns the factor for one channel. Colour factors differ by channel, alpha factors do not.
    // An unlisted factor yields -100, far outside 0 to 1, so a new factor in the table needs a
    // case here too.
    auto factor = [&](DWORD f, int ch) {
        const double sc[4] = {s.r, s.g, s.b, s.a}, dc[4] = {d.r, d.g, d.b, d.a};
        switch (f) {
        case D3DBLEND_ZERO: return 0.0;
        case D3DBLEND_ONE: return 1.0;
        case D3DBLEND_SRCCOLOR: return sc[ch];
        case D3DBLEND_INVSRCCOLOR: return 1 - sc[ch];
        case D3DBLEND_SRCALPHA: return s.a;
        case D3DBLEND_INVSRCALPHA: return 1 - s.a;
        case D3DBLEND_DESTCOLOR: return dc[ch];
        default: return -100.0;
        }
    };
    const BlendCase cases[] = {{D3DBLEND_ONE, D3DBLEND_ZERO},         {D3DBLEND_ZERO, D3DBLEND_ONE},
                               {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                               {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},       {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
                               {D3DBLEND_ONE, D3DBLEND_ONE},             {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
                               {D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA}};
    // FlatStates selects the diffuse argument, so with no texture bound the quad's own colour and
    // alpha reach the blender unchanged.
    dev->SetTexture(0, nullptr);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "src " << c.src << " dst " << c.dst);
        dev->SetRenderState(D3DRS_SRCBLEND, c.src);
        dev->SetRenderState(D3DRS_DESTBLEND, c.dst);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, dstC, 1, 0);
        ScreenQuad(0, 0, 64, 64, srcC);
        Grab();
        const double sc[3] = {s.r, s.g, s.b}, dc[3] = {d.r, d.g, d.b};
        C4 want{};
        // Pointers to the three fields let the loop below fill them by channel index. For SRCALPHA
        // with INVSRCALPHA, red is 200 * 128 / 255 + 64 * 127 / 255, about 132.
        double* w[3] = {&want.r, &want.g, &want.b};
        for (int ch = 0; ch < 3; ++ch)
            *w[ch] = sc[ch] * factor(c.src, ch) + dc[ch] * factor(c.dst, ch);
        EXPECT_TRUE(PixelIs(32, 32, {ToRgba(want).r, ToRgba(want).g, ToRgba(want).b, -1}, 3));
        // This point lies outside the 64-pixel quad, so it must still hold the clear colour.
        EXPECT_TRUE(PixelIs(100, 100, {64, 128, 192, -1}, 1));
    }
}

// Draws a quad of alpha 128 for each comparison and looks for its green on a black ground; a pixel
// that fails the test leaves the black as it was.
TEST_F(Combiner, AlphaTest)
{
    struct AlphaCase {
        DWORD func, ref;
        bool drawn;
    };
    // The pixel's alpha is on the left of the comparison and ref on the right. References of 127,
    // 128 and 129 lie just around the drawn alpha, so GREATEREQUAL passes at 128 and fails at 129.
    const AlphaCase cases[] = {
        {D3DCMP_GREATEREQUAL, 127, true}, {D3DCMP_GREATEREQUAL, 128, true}, {D3DCMP_GREATEREQUAL, 129, false},
        {D3DCMP_GREATER, 128, false},     {D3DCMP_GREATER, 127, true},      {D3DCMP_LESS, 128, false},
        {D3DCMP_LESS, 200, true},         {D3DCMP_EQUAL, 128, true},        {D3DCMP_NOTEQUAL, 128, false},
        {D3DCMP_NEVER, 0, false},         {D3DCMP_ALWAYS, 255, true},       {D3DCMP_LESSEQUAL, 128, true},
    };
    dev->SetTexture(0, nullptr);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    for (const AlphaCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "func " << c.func << " ref " << c.ref);
        dev->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        dev->SetRenderState(D3DRS_ALPHAREF, c.ref);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1, 0);
        ScreenQuad(0, 0, 64, 64, 0x8000ff00);
        Grab();
        EXPECT_TRUE(PixelIs(32, 32, c.drawn ? Rgba{0, 255, 0, -1} : Rgba{0, 0, 0, -1}, 1));
    }
}

TEST_F(Combiner, TwoCoordinateSetsOfTheMeshFormat)
{
    // TEX2 is 0x200, which with 0x052 for position, normal and diffuse makes the code. The second
    // pair of coordinates must follow the first directly.
    struct MeshVertex {  // 0x252
        float x, y, z, nx, ny, nz;
        D3DCOLOR c;
        float u0, v0, u1, v1;
    };
    // The left texel is red and the right one green. The u values 0.25 and 0.75 used below fall on
    // their centres, so the colour tells which coordinate set was read.
    IDirect3DTexture8* lr = SolidTexture(2, 1, D3DFMT_A8R8G8B8, {0xffff0000, 0xff00ff00});
    dev->SetTexture(0, lr);
    dev->SetTexture(1, lr);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Stage 1 selects its own texture and so discards the result of stage 0. Stage 0 must still be
    // enabled, or the cascade would end before stage 1.
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // No transforms are set, so the default identity matrices apply and positions from -1 to 1
    // cover the whole target.
    const MeshVertex v[4] = {{-1, 1, 0.5f, 0, 0, -1, 0xffffffff, 0.25f, 0, 0.75f, 0},
                             {1, 1, 0.5f, 0, 0, -1, 0xffffffff, 0.25f, 0, 0.75f, 0},
                             {-1, -1, 0.5f, 0, 0, -1, 0xffffffff, 0.25f, 1, 0.75f, 1},
                             {1, -1, 0.5f, 0, 0, -1, 0xffffffff, 0.25f, 1, 0.75f, 1}};
    // Set 1 has u = 0.75 and gives green; set 0 has u = 0.25 and gives red. No clear is needed
    // between the draws because each covers the pixel that is checked.
    for (DWORD set : {1u, 0u}) {
        dev->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, set);
        DrawStrip(v, sizeof v, sizeof v[0], D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2);
        Grab();
        EXPECT_TRUE(PixelIs(64, 64, set == 1 ? Rgba{0, 255, 0, -1} : Rgba{255, 0, 0, -1})) << "set " << set;
    }
    // Both stages let go of the texture before it is released, and the fixture's own texture goes
    // back on stage 0.
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev->SetTexture(1, nullptr);
    dev->SetTexture(0, tex);
    lr->Release();
}
