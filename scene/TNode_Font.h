// Named screen text labels drawn with the bitmap font picture "Font.tga".
#pragma once

#include <vector>

#include "engine/BufferManager.h"
#include "engine/TextureManager.h"
#include "scene/TNode.h"

struct FontLabel {
    char name[128];
    char text[128];
    float x, y;   // top-left of the first glyph, screen fractions
    float size;   // glyph height, fraction of the screen height
    int r, g, b;
    int alpha;
    uint8_t visible;
};

class TNode_Font : public TNode {
public:
    float dragX = 0.0f, dragY = 0.0f;
    std::vector<FontLabel> labels;
    uint16_t glyphCount = 128;
    int glyphsPerRow = 16;
    int cellWidth = 32, cellHeight = 32;
    float cellU = 0.0625f, cellV = 0.125f;
    float spacing = 0.55f;
    float widthScale = 0.45f;
    TextureRef texture;
    ResourceId quad;
    int selected = -1;

    void Init() override;
    void Save(std::ostream& out) override;
    void Load(std::istream& in) override;
    void Render(IDirect3DDevice8* device) override;
    void OnMouse(IDirect3DDevice8* device, DIMOUSESTATE state, int buttonState, float x, float y) override;
    void Release() override;
    TNode_Desc* GetDesc() override;

    // Index of the first label of that name, or -1.
    int FindLabel(const char* name) const;
    void PickLabel(float x, float y);
    void MoveLabel(float dx, float dy);
    void AddLabel(float x, float y, float size, int r, int g, int b, int alpha);
    virtual void OnLabelPicked() {}

    // The cell of the picture that a byte of text draws.
    int GlyphOf(char c) const;

    void CopyFrom(const TNode_Font& source);
    static TNode_Desc* Desc();
};
