/*
 * Lays out text as a row of textured quads and draws them one at a time through a single
 * four-vertex buffer. Sizes and names come from Init or ReadFontFile, after which CreateResources
 * loads the texture and derives the cell fractions that LayoutGlyph uses. Drawing maps each byte
 * to a glyph with GlyphOf, places it with LayoutGlyph, and rewrites the shared buffer before each
 * draw call. TextWidth follows the same width formula, so measured and drawn text agree.
 */
#include "engine/Font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/win32/FileOpen.h"

namespace {

// A null source gives an empty name, and a longer one is cut to 127 characters; strncpy adds no
// terminator at full length, hence the explicit one.
void CopyName(char (&dst)[128], const char* src)
{
    std::strncpy(dst, src ? src : "", sizeof(dst) - 1);
    dst[sizeof(dst) - 1] = '\0';
}

// Cuts a glyph's span [pos, pos + size) to [lo, hi), moving its texture
// coordinates t0..t1 with it; false when the span lies wholly below lo.
bool ClipSpan(float& pos, float& size, float& t0, float& t1, float lo, float hi)
{
    if (pos < lo) {
        if (pos + size <= lo)
            return false;
        float cut = lo - pos;
        // Uses the size from before the cut. Span 0.1 + 0.2 with lo 0.15 loses 0.05, a quarter, so
        // t0..t1 of 0..0.4 becomes 0.1..0.4. The size cannot be zero here, as the span starts
        // below lo and ends above it.
        t0 += (t1 - t0) * cut / size;
        pos = lo;
        size -= cut;
    }
    if (pos + size > hi && size > 0.0f) {
        float cut = pos + size - hi;
        t1 -= (t1 - t0) * cut / size;
        size -= cut;
    }
    return true;
}

} // namespace

CFont::CFont()
{
    texture = TextureRef();
    vertexBuffer = ResourceId();
}

// Touches no device: the texture is only named here, and CreateResources loads it later. cellWidth
// must be set before the widths are read, because it is their upper limit.
void CFont::Init(uint16_t glyphCount_, int cellWidth_, int cellHeight_, int textureWidth_, int textureHeight_,
                 float spacing_, const char* textureName, float scale_, const char* widthsFile)
{
    glyphCount = glyphCount_;
    cellWidth = cellWidth_;
    cellHeight = cellHeight_;
    textureWidth = textureWidth_;
    textureHeight = textureHeight_;
    spacing = spacing_;
    scale = scale_;
    CopyName(texture.name, textureName);

    FILE* f = Win32_fopen(widthsFile, "r");
    if (!f)
        return;
    for (int i = 0; i < 128; ++i) {
        char token[64];
        int number = 0, width = 0;
        if (std::fscanf(f, "%63s", token) != 1) {
            // A short file: the glyphs it does not name are not drawn.
            for (int j = i; j < 128; ++j)
                widths[j] = 0;
            break;
        }
        // The number before '=' is parsed but not used; position in the file picks the glyph. A
        // first token "5=20" sets widths[0] to 22.
        if (std::sscanf(token, "%i=%i", &number, &width) != 2) {
            widths[i] = 0;
            continue;
        }
        // With a cell of 32, a file width of 40 becomes 42 and then 32. The inner test keeps the
        // upper bound from falling below 0, which std::clamp requires.
        widths[i] = std::clamp(width + 2, 0, cellWidth > 0 ? cellWidth : 0);
    }
    std::fclose(f);
}

void CFont::CreateResources(IDirect3DDevice8* device_)
{
    device = device_;
    g_BufferManager.CreateVB(vertexBuffer, FVF_SCREENVERTEX, 4);
    if (ScreenVertex* v = (ScreenVertex*)g_BufferManager.LockVB(vertexBuffer)) {
        // Strip order is bottom left, top left, bottom right, top right. All four vertices start
        // at one point, so the buffer shows nothing until a quad is written.
        static const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
        D3DXVECTOR3 p(0.0f, 0.0f, 0.99f);
        for (int i = 0; i < 4; ++i)
            v[i] = ScreenVertex(p, 0.5f, uv[i][0], uv[i][1], 0xFFFFFFFF);
        g_BufferManager.UnlockVB(vertexBuffer);
    }

    char name[128];
    CopyName(name, texture.name);
    texture = g_TextureManager.Load(name, "Data\\GUI\\", true);
    // The tests also keep the divisions from hitting zero; if one fails, the previous cell values
    // stay. A 512 by 256 texture with 32 by 32 cells gives 16 per row, cellU 0.0625 and cellV
    // 0.125.
    if (texture.index != -1 && cellWidth > 0 && textureWidth > 0 && textureHeight > 0) {
        glyphsPerRow = textureWidth / cellWidth;
        cellU = (float)cellWidth / (float)textureWidth;
        cellV = (float)cellHeight / (float)textureHeight;
    }
}

int CFont::GlyphOf(char c) const
{
    // The cast makes bytes above 127 negative whatever the compiler's plain char is. 'A' (65)
    // gives glyph 33.
    int value = (signed char)c;
    if (value < 32)
        value = 32;  // control characters and every byte above 127: the blank
    int g = value - 32;
    // Characters past the font's last glyph fall back to glyph 31, the question mark.
    if (g >= glyphCount)
        g = 31;
    return g;
}

float CFont::LayoutGlyph(int g, float pen, float y, float height, GlyphQuad& q) const
{
    int w = (g >= 0 && g < 256) ? widths[g] : 0;
    int perRow = glyphsPerRow > 0 ? glyphsPerRow : 1;
    int row = g / perRow;
    int column = g % perRow;
    // A glyph 32 texels wide is height * scale wide on screen. Width 22 at height 0.05 and scale
    // 0.8 gives 22 * 0.04 / 32 = 0.0275.
    float wScale = height * scale;
    q.x = pen;
    q.y = y;
    q.w = (float)w * wScale / 32.0f;
    q.h = height;
    // The glyph is centred in its cell, so the coordinates reach half its width to either side of
    // the cell's middle.
    float half = 0.5f * (float)w / (float)(textureWidth > 0 ? textureWidth : 1);
    q.u0 = ((float)column + 0.5f) * cellU - half;
    q.u1 = ((float)column + 0.5f) * cellU + half;
    q.v0 = (float)row * cellV;
    q.v1 = (float)(row + 1) * cellV;
    return q.w * spacing;
}

void CFont::Draw(const char* text, float x, float y, float height, D3DCOLOR colour)
{
    if (texture.index == -1 || !device || !text || !g_BufferManager.IsValidVB(vertexBuffer))
        return;
    g_TextureManager.SetTexture(0, texture);
    g_BufferManager.SetStream(0, vertexBuffer);
    float pen = x;
    for (const char* p = text; *p; ++p) {
        GlyphQuad q;
        // The old pen value places this glyph; the returned advance then moves the pen for the
        // next one.
        pen += LayoutGlyph(GlyphOf(*p), pen, y, height, q);
        g_BufferManager.WriteQuad(vertexBuffer, q.x, q.y, q.w, q.h, colour, q.u0, q.v0, q.u1, q.v1);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    }
}

void CFont::DrawClipped(const char* text, float clipX, float clipY, float clipW, float clipH, float x, float y,
                        float height, D3DCOLOR colour)
{
    if (texture.index == -1 || !device || !text || !g_BufferManager.IsValidVB(vertexBuffer))
        return;
    g_TextureManager.SetTexture(0, texture);
    g_BufferManager.SetStream(0, vertexBuffer);
    float right = clipX + clipW;
    float bottom = clipY + clipH;
    float pen = x;
    for (const char* p = text; *p; ++p) {
        GlyphQuad q;
        pen += LayoutGlyph(GlyphOf(*p), pen, y, height, q);
        // The pen has already advanced, so skipping a glyph leaves the following ones in place.
        if (!ClipSpan(q.x, q.w, q.u0, q.u1, clipX, right) || !ClipSpan(q.y, q.h, q.v0, q.v1, clipY, bottom))
            continue;
        g_BufferManager.WriteQuad(vertexBuffer, q.x, q.y, q.w, q.h, colour, q.u0, q.v0, q.u1, q.v1);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    }
}

float CFont::TextWidth(const char* text, float height) const
{
    if (!text)
        return 0.0f;
    float total = 0.0f;
    for (const char* p = text; *p; ++p) {
        float w = (float)widths[GlyphOf(*p)] * height * scale / 32.0f;
        // The last glyph counts at full width, without spacing, since no glyph follows it.
        total += p[1] ? w * spacing : w;
    }
    return total;
}

// True means only that the file opened; fields whose line is absent or does not parse keep their
// values. Call it before CreateResources, which uses the name and cell sizes.
bool CFont::ReadFontFile(const char* fileName)
{
    FILE* f = Win32_fopen(fileName, "r");
    if (!f)
        return false;
    char line[512];
    if (std::fgets(line, sizeof(line), f)) {
        const char* open = std::strchr(line, '"');
        const char* close = open ? std::strchr(open + 1, '"') : nullptr;
        if (open && close) {
            size_t n = std::min((size_t)(close - open - 1), sizeof(texture.name) - 1);
            std::memcpy(texture.name, open + 1, n);
            texture.name[n] = '\0';
        }
    }
    // The second line is read and discarded; the numbers are on the third.
    std::fgets(line, sizeof(line), f);
    if (std::fgets(line, sizeof(line), f)) {
        int count = 0, cw = 0, ch = 0;
        float sp = 0.0f;
        // Parsed into locals, so a line with fewer than four values changes nothing.
        if (std::sscanf(line, "%i %i %i %f", &count, &cw, &ch, &sp) == 4) {
            glyphCount = (uint16_t)count;
            cellWidth = cw;
            cellHeight = ch;
            spacing = sp;
        }
    }
    std::fclose(f);
    return true;
}
