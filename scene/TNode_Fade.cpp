/*
 * Blends one colour over the whole screen in two passes that share a four-vertex buffer. Update
 * moves alpha up or down according to fadeIn, and Render turns it into screen * (1 - a) + colour *
 * a. Init or CopyFrom must have made the buffer before Render can use it. Only the colour and
 * speed are saved; alpha and fadeIn are running state.
 */
#include "scene/TNode_Fade.h"

#include <istream>
#include <ostream>

#include "engine/BodyTokens.h"
#include "scene/TNode_Desc.h"

namespace {

class TNode_Fade_Desc : public TNode_Desc {
public:
    const char* GetTypeName() override { return "Fade"; }
    const char* GetCategory() override { return "PostEffects"; }
    TNode* Create() override { return new TNode_Fade; }
    TNode* Clone(TNode* source) override {
        TNode_Fade* n = new TNode_Fade;
        n->CopyFrom(*static_cast<TNode_Fade*>(source));
        return n;
    }
};

}  // namespace

// Needed after each CreateVB, because later quad writes leave depth and rhw as set here. If the
// lock fails the buffer stays unfilled.
void FillScreenQuadBuffer(ResourceId id) {
    ScreenVertex* v = static_cast<ScreenVertex*>(g_BufferManager.LockVB(id));
    if (!v) return;
    InitScreenQuad(v);
    g_BufferManager.UnlockVB(id);
}

TNode_Desc* TNode_Fade::Desc() {
    static TNode_Fade_Desc desc;
    return &desc;
}

TNode_Desc* TNode_Fade::GetDesc() { return Desc(); }

void TNode_Fade::Init() {
    speed = 30.0f;
    red = green = blue = 255;
    alpha = 0.0f;
    fadeIn = 0;
    position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    scale = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    radius = 0.0f;
    dirty = 2;
    g_BufferManager.CreateVB(quad, FVF_SCREENVERTEX, 4);
    FillScreenQuadBuffer(quad);
}

void TNode_Fade::Save(std::ostream& out) {
    out << red << " " << green << " " << blue << "\n";
    out << speed << "\n";
}

void TNode_Fade::Load(std::istream& in) {
    // The speed follows the colour in the body, so it is read only when all three colour values
    // were.
    if (ReadBodyInts(in, &red, &green, &blue) == Got) ReadBodyFloat(in, &speed);
}

void TNode_Fade::Update(float dt) {
    if (dirty > 0) --dirty;
    // With speed 30 and a dt of 16 the step is 4.8; a full fade of 255 takes 850 ms.
    float step = dt * speed * 0.01f;
    if (fadeIn) {
        alpha += step;
        if (alpha > 255.0f) alpha = 255.0f;
    } else {
        alpha -= step;
        // Stopping at exactly 0 matters: Render compares alpha with 0 to skip the draw altogether.
        if (alpha < 0.0f) alpha = 0.0f;
    }
}

void TNode_Fade::Render(IDirect3DDevice8* device) {
    if (alpha == 0.0f || !device) return;
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // The fraction is cut, so 127.9 gives 127.
    DWORD a = (DWORD)(int)alpha & 255;
    // Darken by (1 - a), then add the colour times a.
    g_BufferManager.WriteQuad(quad, 0, 0, 1, 1, (a << 24) + 0xFFFFFF, 0, 0, 1, 1);
    g_BufferManager.SetStream(0, quad);
    g_TextureManager.SetTexture(0, texture);
    // Stage 0 multiplies by the texture; with none bound take the vertex
    // colour and alpha alone, and put the multiply back afterwards.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // The source counts for nothing here except its alpha. With a = 127 a screen value of 200
    // drops to about 100.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    // The second pass adds colour * a to what is left: a red of 255 at a = 127 adds 127, giving
    // about 227. This blend pair remains set on leaving, the same pair TNode_Font leaves.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    DWORD colour = (a << 24) | ((DWORD)(red & 255) << 16) | ((DWORD)(green & 255) << 8) | (DWORD)(blue & 255);
    g_BufferManager.WriteQuad(quad, 0, 0, 1, 1, colour, 0, 0, 1, 1);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    // Later draws that rely on the texture would otherwise show plain vertex colour.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
}

void TNode_Fade::Release() { g_BufferManager.ReleaseVB(quad); }

void TNode_Fade::CopyFrom(const TNode_Fade& s) {
    CopyBase(s);
    speed = s.speed;
    red = s.red;
    green = s.green;
    blue = s.blue;
    alpha = s.alpha;
    fadeIn = s.fadeIn;
    texture = s.texture;
    // A buffer of its own: two nodes releasing one id would free another
    // owner's buffer the second time.
    g_BufferManager.CreateVB(quad, FVF_SCREENVERTEX, 4);
    FillScreenQuadBuffer(quad);
}
