/*
 * Draws the loading screen as whole frames that it presents itself, so a scene reader can show
 * progress from inside its loop. Init fills a global hint table and shuffles a global list of
 * places into it, both shared by all loaders. Update stores the progress and, at exactly 0, steps
 * to the next place in that list. Init, or CopyFrom on a clone, must run before Render, since they
 * create the quad buffer it draws with.
 */
#include "scene/TNode_Loader.h"

#include <cstdlib>
#include <cstring>

#include "engine/Core.h"
#include "scene/SceneTokens.h"
#include "scene/TNode_Desc.h"
#include "scene/TNode_Fade.h"
#include "scene/TScene.h"

LoaderHint g_LoaderHints[g_LoaderHintCount];
int g_LoaderHintOrder[g_LoaderHintCount];

namespace {

class TNode_Loader_Desc : public TNode_Desc {
public:
    const char* GetTypeName() override { return "Loader"; }
    const char* GetCategory() override { return "PostEffects"; }
    TNode* Create() override { return new TNode_Loader; }
    // The source must be a TNode_Loader, as the cast is unchecked. Init is not called, so cloning
    // leaves the shared hint order alone.
    TNode* Clone(TNode* source) override {
        TNode_Loader* n = new TNode_Loader;
        n->CopyFrom(*static_cast<TNode_Loader*>(source));
        return n;
    }
};

// Single bytes of code page 1252 (0x91, 0x92 the single quotation marks):
// the font draws them as blanks.
const char* const kHints[g_LoaderHintCount][2] = {
    {"If you get stuck off the road, use the \x91R\x92 key to", "reset the car and have it placed back on the road"},
    {"Slow down before sharp turns using the brake or", "by simply not accelerating"},
    {"Try to push your opponents off the road when", "passing them"},
    {"Use the numerous bonuses you see on the road", nullptr},
    {"Try different cars to find the perfect match", "for you"},
    {"Pick up the \"Ghost Car\" bonus to be able to", "drive through your opponents"},
    {"Pick up the \"Slow motion\" bonus to slow down", "all the opponents"},
    {"Avoid picking up the \"Slow down\" bonus because", "that is exactly what it will do to your car"},
    {"Be careful when using the \"Acceleration\" bonus.", "Try to stay on the road"},
    {"Win a tournament to be invited to the next one", nullptr},
    {"Win more races to have more cars unlocked", nullptr},
    {"You have to score the most points to win", "a tournament"},
    {"Do not try to cut through large chunks of", "rough terrain"},
    {"Gain experience in the beginner level", "tournaments to be able to advance further"},
    {"Even if you are ahead, go for the best time to", "have your name recorded in the Top Racers list"},
};

// rand() of the Windows layer gives 0..32767.
float RandomFraction() { return (float)rand() / 32767.0f; }

int RandomHint() {
    int i = (int)(RandomFraction() * g_LoaderHintCount);
    if (i >= g_LoaderHintCount) i = g_LoaderHintCount - 1;
    if (i < 0) i = 0;
    return i;
}

void FillHints() {
    // The zeroes matter for one-line hints: their null second entry ends the inner loop with
    // lineCount at 1 and the other lines blank.
    std::memset(g_LoaderHints, 0, sizeof g_LoaderHints);
    for (int i = 0; i < g_LoaderHintCount; ++i) {
        LoaderHint& h = g_LoaderHints[i];
        for (int l = 0; l < 2 && kHints[i][l]; ++l) {
            h.lines[l].x = 0.23f;
            h.lines[l].y = l == 0 ? 0.065f : 0.125f;
            CopyText(h.lines[l].text, sizeof h.lines[l].text, kHints[i][l]);
            h.lineCount = l + 1;
        }
    }
}

}  // namespace

TNode_Desc* TNode_Loader::Desc() {
    static TNode_Loader_Desc desc;
    return &desc;
}

TNode_Desc* TNode_Loader::GetDesc() { return Desc(); }

void TNode_Loader::Init() {
    progress = 0.5f;
    g_BufferManager.CreateVB(quad, FVF_SCREENVERTEX, 4);
    FillScreenQuadBuffer(quad);
    backgroundTexture = g_TextureManager.Load("Loading.tga", "Texture/", true);
    barTexture = g_TextureManager.Load("Loading_bar.jpg", "Texture/", true);
    dirty = 2;
    hintIndex = 0;
    FillHints();
    // Starting from 0..14 and then only swapping keeps the list a permutation, so no hint is lost
    // or doubled. The formula below gives 25 to 125 swaps; equal picks change nothing.
    for (int i = 0; i < g_LoaderHintCount; ++i) g_LoaderHintOrder[i] = i;
    int swaps = (int)(RandomFraction() * 100.0f + 25.0f);
    for (int s = 0; s < swaps; ++s) {
        int a = RandomHint();
        int b = RandomHint();
        int t = g_LoaderHintOrder[a];
        g_LoaderHintOrder[a] = g_LoaderHintOrder[b];
        g_LoaderHintOrder[b] = t;
    }
}

void TNode_Loader::Update(float p) {
    progress = p;
    // The && advances hintIndex only at 0: place 14 becomes 15 and wraps to 0. The first such call
    // after Init moves to place 1.
    if (p == 0.0f && ++hintIndex >= g_LoaderHintCount) hintIndex = 0;
    if (dirty >= 1) --dirty;
}

// Opens, closes and presents its own scene, so it must not be called between another BeginScene
// and EndScene.
void TNode_Loader::Render(IDirect3DDevice8* device) {
    if (!device) return;
    // The reader bounds the progress already; a caller's stray value still
    // must not draw the fill outside the bar.
    float p = progress;
    // Written as a negation so that a NaN also becomes 0.
    if (!(p > 0.0f)) p = 0.0f;
    if (p > 1.0f) p = 1.0f;
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ALPHAREF, 5);

    g_BufferManager.WriteQuad(quad, 0.1875f, 0.63f, 0.6f, 1.0f / 30.0f, 0xFFFFFFFF, 0.03125f, 0.0f, 0.078125f, 1.0f);
    g_BufferManager.SetStream(0, quad);
    g_TextureManager.SetTexture(0, barTexture);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);

    // Width and right texture edge grow together, so the fill is uncovered, not stretched: p = 0.5
    // gives width 0.3125 and edge 0.5703125, p = 1 gives edge 1.
    g_BufferManager.WriteQuad(quad, 0.1875f, 0.63f, 0.625f * p, 1.0f / 30.0f, 0xFFFFFFFF, 0.140625f, 0.0f,
                              0.140625f + 0.859375f * p, 1.0f);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);

    // With depth testing off the draw order decides: the background is blended over the bar, which
    // shows only as far as the picture's alpha lets it.
    g_BufferManager.WriteQuad(quad, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f, 1.0f, 1.0f);
    g_BufferManager.SetStream(0, quad);
    g_TextureManager.SetTexture(0, backgroundTexture);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);

    int index = hintIndex >= 0 && hintIndex < g_LoaderHintCount ? hintIndex : 0;
    const LoaderHint& h = g_LoaderHints[g_LoaderHintOrder[index] % g_LoaderHintCount];
    for (int l = 0; l < h.lineCount && l < 4; ++l)
        TScene::DrawText(h.lines[l].text, h.lines[l].x, h.lines[l].y, 0.045f, 255, 255, 255, 255);

    // DrawText leaves the blend and depth states like this already; setting them again covers a
    // hint without lines.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->EndScene();
    g_FrameParity = 1 - g_FrameParity;
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

void TNode_Loader::Release() { g_BufferManager.ReleaseVB(quad); }

// Does the part of Init that a clone needs. With separate buffers, releasing one loader leaves the
// other's quad alive.
void TNode_Loader::CopyFrom(const TNode_Loader& s) {
    CopyBase(s);
    progress = s.progress;
    hintIndex = s.hintIndex;
    barTexture = s.barTexture;
    backgroundTexture = s.backgroundTexture;
    g_BufferManager.CreateVB(quad, FVF_SCREENVERTEX, 4);  // its own buffer, never a shared id
    FillScreenQuadBuffer(quad);
}
