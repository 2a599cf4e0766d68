/*
 * Draws text labels over the screen from a picture holding a grid of glyphs, one quad per
 * character. Init loads the picture and works out the grid, Load or AddLabel supplies the labels,
 * and Render maps each byte to a grid cell and rewrites the same four vertices for each draw.
 * While editing is on, OnMouse picks a label and drags it, using the same spacing formula as
 * Render so that the clickable area follows the text. The selected index refers to a place in the
 * label list and is -1 when nothing is picked.
 */
#include "scene/TNode_Font.h"

#include <cstring>
#include <istream>
#include <ostream>

#include "engine/Log.h"
#include "engine/BodyTokens.h"
#include "scene/TNode_Desc.h"
#include "scene/TNode_Fade.h"

namespace {

class TNode_Font_Desc : public TNode_Desc {
public:
    const char* GetTypeName() override { return "Font"; }
    const char* GetCategory() override { return "PostEffects"; }
    TNode* Create() override { return new TNode_Font; }
    TNode* Clone(TNode* source) override {
        TNode_Font* n = new TNode_Font;
        n->CopyFrom(*static_cast<TNode_Font*>(source));
        return n;
    }
};

FontLabel NewLabel(const char* name, const char* text) {
    // The braces zero position, size and colour, so callers need set only what they know.
    FontLabel l{};
    CopyText(l.name, sizeof l.name, name);
    CopyText(l.text, sizeof l.text, text);
    l.visible = 1;
    return l;
}

}  // namespace

TNode_Desc* TNode_Font::Desc() {
    static TNode_Font_Desc desc;
    return &desc;
}

TNode_Desc* TNode_Font::GetDesc() { return Desc(); }

void TNode_Font::Init() {
    glyphCount = 128;
    cellWidth = cellHeight = 32;
    spacing = 0.55f;
    widthScale = 0.45f;
    selected = -1;
    position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    scale = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    radius = 0.0f;
    dirty = 2;
    texture = g_TextureManager.Load("Font.tga", "Data\\GUI\\", true);
    // Derived whether or not the picture loaded, so they are never zero.
    glyphsPerRow = 512 / cellWidth;
    cellU = cellWidth / 512.0f;
    cellV = cellHeight / 256.0f;
    g_BufferManager.CreateVB(quad, FVF_SCREENVERTEX, 4);
    FillScreenQuadBuffer(quad);
}

// The order must match Load, which reads by position. Visibility and selection are not written; a
// loaded label starts visible.
void TNode_Font::Save(std::ostream& out) {
    out << glyphCount << "\n";
    out << cellWidth << " " << cellHeight << "\n";
    out << spacing << "\n";
    out << widthScale << "\n";
    out << labels.size() << "\n";
    for (const FontLabel& l : labels) {
        WriteQuotedString(out, l.name);
        out << "\n";
        WriteQuotedString(out, l.text);
        out << "\n";
        out << l.x << " " << l.y << "\n";
        out << l.size << "\n";
        out << l.r << " " << l.g << " " << l.b << "\n";
        out << l.alpha << "\n";
    }
}

void TNode_Font::Load(std::istream& in) {
    int count = 0, labelCount = 0;
    // Each later read happens only if the one before succeeded, so a short body keeps the values
    // already read and leaves the rest as they were.
    BodyRead r = ReadBodyInt(in, &count);
    if (r == Got) glyphCount = (uint16_t)count;
    if (r == Got) r = ReadBodyInts(in, &cellWidth, &cellHeight);
    if (r == Got) r = ReadBodyFloats(in, &spacing, &widthScale);
    if (r == Got) r = ReadBodyInt(in, &labelCount);
    // The count is trusted only as far as the labels that follow it. A
    // damaged label (an unclosed quote, a short or bad list) is dropped with
    // the rest of the body; its "End" is left to the scene reader.
    for (int i = 0; r == Got && i < labelCount; ++i) {
        FontLabel l = NewLabel("", "");
        if (!ReadQuotedString(in, l.name, sizeof l.name) || !ReadQuotedString(in, l.text, sizeof l.text)) return;
        r = ReadBodyFloats(in, &l.x, &l.y, &l.size);
        if (r == Got) r = ReadBodyInts(in, &l.r, &l.g, &l.b, &l.alpha);
        if (r == Got)
            labels.push_back(l);
        else if (r != StreamEnded)
            g_Log.Write("Scene file: damaged text label skipped");
    }
}

int TNode_Font::GlyphOf(char byte) const {
    signed char c = (signed char)byte;
    if (c < 32) c = 32;  // control bytes and every byte above 127 draw the blank
    int glyph = c - 32;
    // Codes end at 127, so glyph is at most 95 and this applies only when glyphCount is below 96.
    // Glyph 31 is the question mark (63 - 32).
    if (glyph >= glyphCount) glyph = 31;
    return glyph;
}

void TNode_Font::Render(IDirect3DDevice8* device) {
    // Leaves before any render state is changed, so nothing has to be put back.
    if (!device || !g_TextureManager.IsLoaded(texture)) return;
    g_TextureManager.SetTexture(0, texture);
    g_BufferManager.SetStream(0, quad);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    for (size_t i = 0; i < labels.size(); ++i) {
        const FontLabel& l = labels[i];
        if (!l.visible) continue;
        // Size 20 gives quads 9 wide; with spacing 0.55 each character starts 4.95 after the last,
        // so neighbouring quads overlap.
        float w = widthScale * l.size;
        DWORD colour = ((DWORD)(l.alpha & 255) << 24) | ((DWORD)(l.r & 255) << 16) | ((DWORD)(l.g & 255) << 8) |
                       (DWORD)(l.b & 255);
        // The selected label is drawn in magenta but keeps its own opacity.
        if ((int)i == selected) colour = ((DWORD)(l.alpha & 255) << 24) | 0xFF00FF;
        // The size test ends the loop even if the text fills its array without a terminating zero.
        for (size_t j = 0; j < sizeof l.text && l.text[j]; ++j) {
            int glyph = GlyphOf(l.text[j]);
            // 'A' (65) is glyph 33: row 2, column 1, so u runs from 0.0625 to 0.125 and v from
            // 0.25 to 0.375.
            int row = glyph / glyphsPerRow;
            int column = glyph - row * glyphsPerRow;
            g_BufferManager.WriteQuad(quad, l.x + j * spacing * w, l.y, w, l.size, colour, column * cellU,
                                      row * cellV, (column + 1) * cellU, (row + 1) * cellV);
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
    }
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

void TNode_Font::OnMouse(IDirect3DDevice8*, DIMOUSESTATE, int buttonState, float x, float y) {
    if (!editing) return;
    // State 1 picks a label and notes where the drag starts; state 2 moves it by the distance
    // since the last call. Storing the new point each time keeps motion from being counted twice:
    // x going 100, 104, 110 moves the label by 4, then 6.
    if (buttonState == 1) {
        dragX = x;
        dragY = y;
        PickLabel(x, y);
    } else if (buttonState == 2) {
        MoveLabel(x - dragX, y - dragY);
        dragX = x;
        dragY = y;
    }
}

// Names need not be unique; the first match is returned, or -1 for a null or unknown name.
int TNode_Font::FindLabel(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < labels.size(); ++i)
        if (std::strcmp(labels[i].name, name) == 0) return (int)i;
    return -1;
}

void TNode_Font::PickLabel(float x, float y) {
    selected = -1;
    for (size_t i = 0; i < labels.size(); ++i) {
        const FontLabel& l = labels[i];
        float width = (float)strnlen(l.text, sizeof l.text) * spacing * widthScale * l.size;
        // There is no break, so where labels overlap the last one wins, which is also the one
        // drawn on top. Four characters at size 20 are 19.8 wide with the default spacing.
        if (l.x < x && x < l.x + width && l.y < y && y < l.y + l.size) selected = (int)i;
    }
    if (selected != -1) OnLabelPicked();
}

void TNode_Font::MoveLabel(float dx, float dy) {
    // The index may be -1, or lie past the end once Release has emptied the list.
    if (selected < 0 || selected >= (int)labels.size()) return;
    labels[selected].x += dx;
    labels[selected].y += dy;
}

void TNode_Font::AddLabel(float x, float y, float size, int r, int g, int b, int alpha) {
    FontLabel l = NewLabel("Label", "Text");
    l.x = x;
    l.y = y;
    l.size = size;
    l.r = r;
    l.g = g;
    l.b = b;
    l.alpha = alpha;
    labels.push_back(l);
}

void TNode_Font::Release() {
    g_BufferManager.ReleaseVB(quad);
    labels.clear();
}

void TNode_Font::CopyFrom(const TNode_Font& s) {
    CopyBase(s);
    dragX = s.dragX;
    dragY = s.dragY;
    // The labels are copied by value, so editing or moving one in the copy leaves the source's
    // label as it was.
    labels = s.labels;
    glyphCount = s.glyphCount;
    glyphsPerRow = s.glyphsPerRow;
    cellWidth = s.cellWidth;
    cellHeight = s.cellHeight;
    cellU = s.cellU;
    cellV = s.cellV;
    spacing = s.spacing;
    widthScale = s.widthScale;
    texture = s.texture;
    selected = s.selected;
    g_BufferManager.CreateVB(quad, FVF_SCREENVERTEX, 4);  // its own buffer, never a shared id
    FillScreenQuadBuffer(quad);
}
