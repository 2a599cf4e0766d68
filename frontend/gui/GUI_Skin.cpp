/*
 * Turns the skin's text description into elements measured in screen fractions and draws them as
 * clipped, textured quads. Load and Read fill the element list, and DrawElement looks an element
 * up, lays its pieces out in the target rectangle and hands each to DrawPiece. Skin pieces,
 * pictures and glyphs alike pass through ClipQuad and then DrawQuad, which alone touches the
 * device. Nothing reaches the screen until the font has its device and the vertex buffer in use is
 * valid.
 */
#include "frontend/gui/GUI_Skin.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "platform/win32/FileOpen.h"
#include "engine/BodyTokens.h"
#include "engine/TextTokens.h"

ResourceId g_ScreenQuadVB;

namespace {

// The skin has no "End": a value that does not parse ends the file.
bool ReadNumber(std::istream& in, float* out)
{
    char t[kSceneTokenSize];
    return ReadSceneToken(in, t, sizeof t) && ParseBodyFloat(t, out);
}

bool ReadInt(std::istream& in, long* out)
{
    char t[kSceneTokenSize];
    return ReadSceneToken(in, t, sizeof t) && ParseBodyLong(t, out);
}

bool ReadElement(std::istream& in, GUI_SkinElement& e)
{
    long type = 0;
    // The range is tested before the cast because long can be wider than int on some platforms.
    if (!ReadInt(in, &type) || type < INT32_MIN || type > INT32_MAX)
        return false;
    e.type = (int)type;
    float m[4];
    for (float& v : m)
        if (!ReadNumber(in, &v))
            return false;
    e.marginLeft = m[0] / 1024.0f;
    e.marginTop = m[1] / 768.0f;
    e.marginRight = m[2] / 1024.0f;
    e.marginBottom = m[3] / 768.0f;
    int n = SkinPieceCount(e.type);
    for (int i = 0; i < n; ++i) {
        float t[4];
        for (float& v : t)
            if (!ReadNumber(in, &v))
                return false;
        // The four numbers are left, top, right and bottom in texels. For 0 0 64 32 the piece is
        // 64 / 1024 = 0.0625 wide and 32 / 768, about 0.042, high, with u running to 0.125 and v
        // to 0.0625.
        GUI_SkinPiece p;
        p.w = (t[2] - t[0]) / 1024.0f;
        p.h = (t[3] - t[1]) / 768.0f;
        p.uLeft = t[0] / 512.0f;
        p.vTop = t[1] / 512.0f;
        p.uRight = t[2] / 512.0f;
        p.vBottom = t[3] / 512.0f;
        e.pieces.push_back(p);
    }
    return true;
}

}  // namespace

// The reader and DrawElement both depend on these counts. An unknown type still counts one piece,
// so the reader consumes its four numbers and the next element starts at the right token.
int SkinPieceCount(int type)
{
    switch (type) {
    case (int)GUI_SkinType::Row:
    case (int)GUI_SkinType::RowFilled:
        return 3;
    case (int)GUI_SkinType::Frame:
        return 8;
    default:
        return 1;
    }
}

bool ClipQuad(const GUI_Rect& clip, float& x, float& y, float& w, float& h, float& u0, float& v0, float& u1,
              float& v1, float uSpan, float vSpan)
{
    // Written as a negation so that NaN is refused too, and so that the divisions below never see
    // zero.
    if (!(w > 0.0f) || !(h > 0.0f))
        return false;
    // Texture per screen fraction of the whole quad, so that cuts on both
    // sides stay in proportion.
    const float du = uSpan / w, dv = vSpan / h;
    // Take x 0.1, w 0.4, u 0..1 and a clip from 0.2 to 0.4: du is 2.5, the left cut 0.25 and the
    // right cut 0.25, leaving x 0.2, w 0.2 and u 0.25..0.75.
    float cutLeft = 0, cutTop = 0, cutRight = 0, cutBottom = 0;
    if (x < clip.x) {
        if (w < clip.x - x)
            return false;
        cutLeft = (clip.x - x) * du;
        w -= clip.x - x;
        x = clip.x;
    }
    if (y < clip.y) {
        if (h < clip.y - y)
            return false;
        cutTop = (clip.y - y) * dv;
        h -= clip.y - y;
        y = clip.y;
    }
    // The left cut moved x and shortened w by the same amount, so x + w is still the quad's
    // original right edge.
    if (x + w > clip.x + clip.w) {
        cutRight = (x + w - clip.x - clip.w) * du;
        w = clip.x + clip.w - x;
    }
    if (y + h > clip.y + clip.h) {
        cutBottom = (y + h - clip.y - clip.h) * dv;
        h = clip.y + clip.h - y;
    }
    // Catches a quad that lies wholly past the right or bottom edge, one that only touches the
    // clip, and an empty clip. The position and size may already have changed by then, but the
    // texture coordinates have not.
    if (!(w > 0.0f) || !(h > 0.0f))
        return false;
    u0 += cutLeft;
    v0 += cutTop;
    u1 -= cutRight;
    v1 -= cutBottom;
    return true;
}

bool GUI_Skin::Load(const char* path)
{
    std::ifstream in(Win32_ResolvePath(path), std::ios::in | std::ios::binary);
    if (!in)
        return false;
    // The number read is dropped, so a file that opens but holds no usable element still counts as
    // loaded.
    Read(in);
    return true;
}

int GUI_Skin::Read(std::istream& in)
{
    long count = 0;
    if (!ReadInt(in, &count))
        return 0;
    int read = 0;
    // The count is only an upper bound: elements come one by one from the file.
    for (long i = 0; i < count; ++i) {
        GUI_SkinElement e;
        if (!ReadElement(in, e))
            break;
        elements.push_back(std::move(e));
        ++read;
    }
    return read;
}

// The pointer goes into the vector, so a later Read can invalidate it.
const GUI_SkinElement* GUI_Skin::Element(int index) const
{
    if (index < 0 || (size_t)index >= elements.size())
        return nullptr;
    return &elements[index];
}

const GUI_SkinPiece* GUI_Skin::Piece(int element, int piece) const
{
    const GUI_SkinElement* e = Element(element);
    if (!e || piece < 0 || (size_t)piece >= e->pieces.size())
        return nullptr;
    return &e->pieces[piece];
}

void GUI_Skin::DrawElement(int index, GUI_Rect clip, float x, float y, float w, float h, D3DCOLOR colour) const
{
    const GUI_SkinElement* e = Element(index);
    if (!e || e->type < 0 || e->type > (int)GUI_SkinType::Frame)
        return;
    // The list is public, so an element may hold fewer pieces than its type needs; this guards the
    // fixed indices below.
    if ((int)e->pieces.size() < SkinPieceCount(e->type))
        return;
    x += e->marginLeft;
    y += e->marginTop;
    // Margins larger than the rectangle make w or h negative; ClipQuad then drops the pieces
    // stretched over that span.
    w -= e->marginLeft + e->marginRight;
    h -= e->marginTop + e->marginBottom;
    const std::vector<GUI_SkinPiece>& p = e->pieces;
    auto draw = [&](const GUI_SkinPiece& piece, float px, float py, float pw, float ph) {
        if (piece.w > 0.0f && piece.h > 0.0f)
            DrawPiece(clip, px, py, pw, ph, colour, piece);
    };
    switch ((GUI_SkinType)e->type) {
    case GUI_SkinType::Single:
        draw(p[0], x, y, w, h);
        break;
    case GUI_SkinType::Row:
        draw(p[0], x, y, p[0].w, p[0].h);
        // The middle fills what the caps leave: with w 0.5 and caps of 0.05 each it is 0.4 wide.
        draw(p[1], x + p[0].w, y, w - p[0].w - p[2].w, p[1].h);
        draw(p[2], x + w - p[2].w, y, p[2].w, p[2].h);
        break;
    case GUI_SkinType::RowFilled:
        draw(p[0], x, y, p[0].w, h);
        draw(p[1], x + p[0].w, y, w - p[0].w - p[2].w, h);
        draw(p[2], x + w - p[2].w, y, p[2].w, h);
        break;
    case GUI_SkinType::Frame:
        // Pieces run row by row: three along the top, the left and right sides, three along the
        // bottom. Corners keep their own size and the edges stretch between them.
        draw(p[0], x, y, p[0].w, p[0].h);
        draw(p[1], x + p[0].w, y, w - p[0].w - p[2].w, p[1].h);
        draw(p[2], x + w - p[2].w, y, p[2].w, p[2].h);
        draw(p[3], x, y + p[0].h, p[5].w, h - p[0].h - p[5].h);
        draw(p[4], x + w - p[4].w, y + p[0].h, p[7].w, h - p[2].h - p[7].h);
        draw(p[5], x, y + h - p[5].h, p[5].w, p[5].h);
        draw(p[6], x + p[5].w, y + h - p[6].h, w - p[5].w - p[7].w, p[6].h);
        draw(p[7], x + w - p[7].w, y + h - p[7].h, p[7].w, p[7].h);
        break;
    }
}

void GUI_Skin::DrawPiece(GUI_Rect clip, float x, float y, float w, float h, D3DCOLOR colour,
                         GUI_SkinPiece piece) const
{
    float u0 = piece.uLeft, v0 = piece.vTop, u1 = piece.uRight, v1 = piece.vBottom;
    // The spans are passed by value, so ClipQuad measures against the uncut piece while it changes
    // u0 to v1.
    if (!ClipQuad(clip, x, y, w, h, u0, v0, u1, v1, u1 - u0, v1 - v0))
        return;
    DrawQuad(texture, g_ScreenQuadVB, x, y, w, h, colour, u0, v0, u1, v1);
}

void GUI_Skin::DrawTexture(GUI_Rect clip, float x, float y, float w, float h, D3DCOLOR colour,
                           TextureRef picture) const
{
    float u0 = 0.001f, v0 = 0.001f, u1 = 0.999f, v1 = 0.999f;
    if (!ClipQuad(clip, x, y, w, h, u0, v0, u1, v1, 0.98f, 0.98f))
        return;
    DrawQuad(picture, g_ScreenQuadVB, x, y, w, h, colour, u0, v0, u1, v1);
}

void GUI_Skin::DrawText(const char* text, GUI_Rect clip, float x, float y, float size, D3DCOLOR colour) const
{
    if (!text || font.texture.index == -1)
        return;
    float pen = x;
    for (const char* c = text; *c; ++c) {
        GUI_Font::GlyphQuad q;
        // The pen advances before clipping, so a glyph that is cut away still takes up its space.
        pen += font.LayoutGlyph(font.GlyphOf(*c), pen, y, size, q);
        if (ClipQuad(clip, q.x, q.y, q.w, q.h, q.u0, q.v0, q.u1, q.v1, q.u1 - q.u0, q.v1 - q.v0))
            DrawQuad(font.texture, font.vertexBuffer, q.x, q.y, q.w, q.h, colour, q.u0, q.v0, q.u1, q.v1);
    }
}

void GUI_Skin::DrawTextCentred(const char* text, GUI_Rect clip, float x, float y, float w, float h, float size,
                               D3DCOLOR colour) const
{
    CentreText(text, x, y, w, h, size);
    DrawText(text, clip, x, y, size, colour);
}

// On entry x and y are the box's corner, on return the text's. A box at 0.2 of width 0.4 with text
// 0.1 wide gives 0.35; wider text than the box starts left of it.
void GUI_Skin::CentreText(const char* text, float& x, float& y, float w, float h, float size) const
{
    x = x + w / 2 - font.TextWidth(text, size) / 2;
    y = y + h / 2 - size / 2;
}

void GUI_Skin::DrawQuad(const TextureRef& tex, ResourceId vb, float x, float y, float w, float h, D3DCOLOR colour,
                        float u0, float v0, float u1, float v1) const
{
    IDirect3DDevice8* device = font.device;
    if (!device || !g_BufferManager.IsValidVB(vb))
        return;
    g_TextureManager.SetTexture(0, tex);
    g_BufferManager.SetStream(0, vb);
    // Every quad overwrites the same vertices, so each must be drawn before the next is written.
    g_BufferManager.WriteQuad(vb, x, y, w, h, colour, u0, v0, u1, v1);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}
