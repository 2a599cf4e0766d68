// Bitmap font: 128 glyph cells in one texture, proportional widths from a
// widths file; each character is one screen quad (positions are fractions
// of the viewport).
#pragma once

#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "engine/BufferManager.h"
#include "engine/TextureManager.h"

class CFont {
public:
    CFont();

    // Widths file: 128 tokens "%i=%i" in glyph order; each width gets +2
    // and is clamped to 0..cellWidth. A missing file leaves the widths as
    // they were (0 for a new font); entries the file lacks or does not
    // parse are 0.
    void Init(uint16_t glyphCount, int cellWidth, int cellHeight, int textureWidth, int textureHeight,
              float spacing, const char* textureName, float scale, const char* widthsFile);
    void CreateResources(IDirect3DDevice8* device); // vertex buffer, texture from "Data\GUI\"
    void Draw(const char* text, float x, float y, float height, D3DCOLOR colour);
    void DrawClipped(const char* text, float clipX, float clipY, float clipW, float clipH,
                     float x, float y, float height, D3DCOLOR colour);
    float TextWidth(const char* text, float height) const;
    bool ReadFontFile(const char* fileName);

    // One glyph quad as Draw writes it (fractions of the viewport).
    struct GlyphQuad {
        float x, y, w, h;
        float u0, v0, u1, v1;
    };
    // The glyph index Draw uses for a byte of text.
    int GlyphOf(char c) const;
    // The quad of glyph g at pen position x, y; returns the advance.
    float LayoutGlyph(int g, float pen, float y, float height, GlyphQuad& q) const;

    uint16_t glyphCount = 0;
    int glyphsPerRow = 16;
    int widths[256] = {};
    int cellWidth = 32;
    int cellHeight = 32;
    float cellU = 0.0625f;
    float cellV = 0.125f;
    float spacing = 0.95f;
    float scale = 0.8f;
    int textureWidth = 512;
    int textureHeight = 256;
    TextureRef texture;
    ResourceId vertexBuffer;
    IDirect3DDevice8* device = nullptr;
};
