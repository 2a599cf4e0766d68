/*
 * Draws a list of textured screen quads over the picture and lets an editor pick, drag and resize
 * them. Elements enter through Load or AddElement, Save writes them in the value order Load
 * expects, and Render draws them in list order through one small vertex buffer that is rewritten
 * before each draw. OnKeyboard stores key flags that OnMouse reads to choose between moving and
 * resizing the element whose index is in selected. The buffer comes from Init or CopyFrom, so one
 * of them has to run before Render.
 */
#include "race/TNode_HUD.h"

#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>

#include "engine/Input.h"
#include "engine/Log.h"
#include "scene/SceneTokens.h"
#include "scene/TNode_Desc.h"
#include "scene/TNode_Fade.h"
#include "scene/TScene.h"
#include "terrain/BodyTokens.h"

namespace {

const char* const kHudTextureDir = "Texture//HUD//";

class TNode_HUD_Desc : public TNode_Desc {
public:
    const char* GetTypeName() override { return "HUD"; }
    const char* GetCategory() override { return "PostEffects"; }
    TNode* Create() override { return new TNode_HUD; }
    // The cast is valid only for a HUD node; CloneNode meets this by asking the source node for
    // its own descriptor.
    TNode* Clone(TNode* source) override {
        TNode_HUD* n = new TNode_HUD;
        n->CopyFrom(*static_cast<TNode_HUD*>(source));
        return n;
    }
};

// True when the next token of the body is its "End" (left in the stream) or
// the stream has no more tokens.
bool AtBodyEnd(std::istream& in) {
    std::streampos at = in.tellg();
    char t[kSceneTokenSize];
    BodyRead r = ReadBodyToken(in, t, sizeof t);
    if (r != Got) return true;
    // Looking ahead consumed an ordinary token, so it is put back for the caller to read as the
    // start of the next element.
    in.seekg(at);
    return false;
}

// True when a quoted text starts here and closes before the body's "End";
// the stream is left where it was.
bool QuoteCloses(std::istream& in) {
    std::streampos at = in.tellg();
    // A stream that has already failed gives no position to return to, so nothing is read from it.
    if (at == std::streampos(-1)) return false;
    char t[kSceneTokenSize];
    size_t gathered = 0;
    bool closes = false;
    while (ReadSceneToken(in, t, sizeof t)) {
        if (std::strcmp(t, "End") == 0) break;
        size_t n = std::strlen(t);
        // The closing quote ends a token: for "Speed dial" the first token ends in d and adds 6 +
        // 1 to gathered, and the second ends in the quote and closes the text.
        if (n && t[n - 1] == '"') {
            closes = true;
            break;
        }
        gathered += n + 1;
        if (gathered >= kQuotedGatherLimit) break;
    }
    // Running out of text sets the fail flag, and seekg does nothing while that is set, so the
    // flags are cleared first.
    in.clear();
    in.seekg(at);
    return closes;
}

bool ReadClosedQuote(std::istream& in, char* out, size_t size) {
    // The check runs first and rewinds, so a quote that never closes is refused before
    // ReadQuotedString can consume the tokens behind it.
    return QuoteCloses(in) && ReadQuotedString(in, out, size);
}

// One element's rows after its name; false at the first value missing.
bool ReadElementValues(std::istream& in, HudElement& e, char* textureName, size_t textureSize) {
    // The order of these nine values is the file format and has to match Save.
    if (ReadBodyFloats(in, &e.x, &e.y, &e.w, &e.h, &e.uLeft, &e.vTop, &e.uRight, &e.vBottom, &e.angle) != Got)
        return false;
    long alpha = 0;
    if (ReadBodyLong(in, &alpha) != Got) return false;
    e.alpha = (int)alpha;
    return ReadClosedQuote(in, textureName, textureSize);
}

}  // namespace

TNode_Desc* TNode_HUD::Desc() {
    static TNode_HUD_Desc desc;
    return &desc;
}

TNode_Desc* TNode_HUD::GetDesc() { return Desc(); }

void TNode_HUD::Init() {
    g_BufferManager.CreateVB(quadVB, FVF_SCREENVERTEX, 4);
    FillScreenQuadBuffer(quadVB);
    selected = -1;
    resizeKey = 0;
    dirty = 2;
}

void TNode_HUD::Save(std::ostream& out) {
    out << elements.size() << "\n";
    for (const HudElement& e : elements) {
        WriteQuotedString(out, e.name);
        out << "\n" << e.x << " " << e.y << "\n";
        out << e.w << " " << e.h << "\n";
        out << e.uLeft << " " << e.vTop << "\n";
        out << e.uRight << " " << e.vBottom << "\n";
        out << e.angle << "\n";
        out << e.alpha << "\n";
        // An empty name is written as "none", so the reader still finds a quoted text in this
        // place. The visible flag is not written; Load sets it to 1.
        WriteQuotedString(out, e.texture.name[0] ? e.texture.name : "none");
        out << "\n";
    }
    out << "\n";
}

void TNode_HUD::Load(std::istream& in) {
    long count = 0;
    if (ReadBodyLong(in, &count) != Got) return;
    // The count is trusted only as far as the elements that follow it.
    for (long i = 0; i < count; ++i) {
        // With a count of 5 but only 3 elements, the fourth pass meets "End" here and the loop
        // stops without touching what follows the body.
        if (AtBodyEnd(in)) break;
        HudElement e;
        char textureName[sizeof e.texture.name];
        // The texture is loaded only after every value has been read, so a damaged element holds
        // no texture. Elements before it stay in the list and reading stops there.
        if (!ReadClosedQuote(in, e.name, sizeof e.name) || !ReadElementValues(in, e, textureName, sizeof textureName)) {
            g_Log.Write("Scene file: damaged HUD element skipped");
            break;
        }
        e.visible = 1;
        e.texture = g_TextureManager.Load(textureName, kHudTextureDir, true);
        elements.push_back(e);
    }
}

void TNode_HUD::Update(float) {
    if (dirty > 0) --dirty;
}

void TNode_HUD::Render(IDirect3DDevice8* device) {
    if (!device) return;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 5);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Without the depth test, later elements cover earlier ones and nothing in the 3D scene can
    // hide them.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    for (size_t i = 0; i < elements.size(); ++i) {
        const HudElement& e = elements[i];
        if (!e.visible || e.alpha <= 0) continue;
        // Alpha goes into the top byte over white: 128 gives 0x80FFFFFF. The test for 0 or less
        // comes before the mask, because a negative value such as -1 would otherwise turn into
        // 255.
        DWORD colour = ((DWORD)(e.alpha & 255) << 24) | 0xFFFFFF;
        if ((int)i == selected) colour = 0xFFFF00FF;
        // All elements share these four vertices, so each must be written and drawn before the
        // next one overwrites them.
        g_BufferManager.WriteRotatedQuad(quadVB, e.angle, e.x, e.y, e.w, e.h, colour, e.uLeft, e.vTop, e.uRight,
                                         e.vBottom);
        g_BufferManager.SetStream(0, quadVB);
        g_TextureManager.SetTexture(0, e.texture);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        TScene::AddDrawnCount(2);
    }
    // Blending ends switched off but with additive factors set, so later code that needs ordinary
    // transparency has to set its own factors.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

void TNode_HUD::OnKeyboard(const BYTE* keys, DIDEVICEOBJECTDATA*, int) {
    if (!editing || !keys) return;
    resizeKey = KeyHeld(keys, DIK_LSHIFT) ? 1 : 0;
    squareKey = KeyHeld(keys, DIK_Z) ? 1 : 0;
}

void TNode_HUD::OnMouse(IDirect3DDevice8*, DIMOUSESTATE, int buttonState, float x, float y) {
    if (!editing) return;
    if (buttonState == 1) {
        lastMouseX = x;
        lastMouseY = y;
        // With Shift held the old selection is kept, so a resize drag may start anywhere on the
        // screen.
        if (!resizeKey) SelectElement(x, y);
    } else if (buttonState == 2) {
        // The step is measured from the previous event, not from the press: a drag from 0.50 to
        // 0.52 to 0.55 adds 0.02 and then 0.03. That is why the last position is stored again
        // below.
        float dx = x - lastMouseX, dy = y - lastMouseY;
        // With Shift and Z both held, only the horizontal drag counts: 0.04 adds 0.03 to the width
        // and 0.04 to the height, which are equal lengths on a 4:3 screen.
        if (!resizeKey)
            MoveElement(dx, dy);
        else if (!squareKey)
            ResizeElement(dx, dy);
        else
            ResizeElement(0.75f * dx, dx);
        lastMouseX = x;
        lastMouseY = y;
    }
}

int TNode_HUD::FindElement(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < elements.size(); ++i)
        if (std::strcmp(elements[i].name, name) == 0) return (int)i;
    return -1;
}

void TNode_HUD::SelectElement(float x, float y) {
    selected = -1;
    for (size_t i = 0; i < elements.size(); ++i) {
        const HudElement& e = elements[i];
        // The loop does not stop at a hit, so of overlapping elements the last one wins, which is
        // also the one drawn on top. The box ignores the angle; a click outside every box leaves
        // the selection at -1.
        if (std::fabs(x - e.x) < e.w / 2 && std::fabs(y - e.y) < e.h / 2) selected = (int)i;
    }
}

void TNode_HUD::MoveElement(float dx, float dy) {
    // Release empties the list without resetting selected, so the index is checked against the
    // current size.
    if (selected < 0 || selected >= (int)elements.size()) return;
    elements[selected].x += dx;
    elements[selected].y += dy;
}

void TNode_HUD::ResizeElement(float dw, float dh) {
    if (selected < 0 || selected >= (int)elements.size()) return;
    HudElement& e = elements[selected];
    e.w += dw;
    e.h += dh;
    // A negative size could never pass the box test in SelectElement, so the element could not be
    // picked again.
    if (e.w < 0) e.w = 0.001f;
    if (e.h < 0) e.h = 0.001f;
}

void TNode_HUD::AddElement(float x, float y, float w, float h, float angle) {
    HudElement e;
    // Every added element gets this same name, and FindElement returns the first match until they
    // are renamed.
    CopyText(e.name, sizeof e.name, "Elem");
    e.x = x;
    e.y = y;
    e.w = w;
    e.h = h;
    e.angle = angle;
    e.uLeft = e.vTop = 0.01f;
    e.uRight = e.vBottom = 0.99f;
    e.texture = g_TextureManager.Load("none", kHudTextureDir, true);
    e.alpha = 255;
    e.visible = 1;
    elements.push_back(e);
}

void TNode_HUD::Release() {
    // The texture references live in the elements, so they are released before the list is
    // cleared.
    for (HudElement& e : elements) g_TextureManager.Release(e.texture);
    g_BufferManager.ReleaseVB(quadVB);
    elements.clear();
}

void TNode_HUD::CopyFrom(const TNode_HUD& s) {
    CopyBase(s);
    selected = s.selected;
    resizeKey = s.resizeKey;
    squareKey = s.squareKey;
    lastMouseX = s.lastMouseX;
    lastMouseY = s.lastMouseY;
    elements = s.elements;
    // A buffer of its own: two nodes releasing one id would free another
    // owner's buffer the second time.
    g_BufferManager.CreateVB(quadVB, FVF_SCREENVERTEX, 4);
    FillScreenQuadBuffer(quadVB);
}
