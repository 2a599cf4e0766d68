// Heads-up display ("HUD" in scene files, a post effect): an ordered list of
// named, textured, possibly turned screen quads drawn over the finished 3D
// picture. The node knows nothing of the race; the race writes values into
// its elements by name every frame.
#pragma once

#include <vector>

#include "engine/BufferManager.h"
#include "engine/TextureManager.h"
#include "scene/TNode.h"

struct HudElement {
    char name[64] = {};
    float x = 0, y = 0;      // centre, viewport fractions
    float w = 0, h = 0;      // full size, viewport fractions
    float angle = 0;         // degrees, clockwise on the screen
    float uLeft = 0, vTop = 0;
    float uRight = 0, vBottom = 0;
    TextureRef texture;      // from "Texture//HUD//"; index -1 for "none"
    int alpha = 0;           // only the low 8 bits reach the colour; 0 or less is not drawn
    uint8_t visible = 0;
};

class TNode_HUD : public TNode {
public:
    int selected = -1;       // the editor's element, drawn in opaque magenta
    uint8_t resizeKey = 0;   // left Shift held
    uint8_t squareKey = 0;   // Z held
    float lastMouseX = 0.0f, lastMouseY = 0.0f;
    std::vector<HudElement> elements;  // in drawing order
    ResourceId quadVB;

    void Init() override;
    void Save(std::ostream& out) override;
    void Load(std::istream& in) override;
    void Render(IDirect3DDevice8* device) override;
    void Update(float dt) override;
    void OnMouse(IDirect3DDevice8* device, DIMOUSESTATE state, int buttonState, float x, float y) override;
    void OnKeyboard(const BYTE* keys, DIDEVICEOBJECTDATA* events, int count) override;
    void Release() override;
    TNode_Desc* GetDesc() override;

    // Index of the first element of that name (byte for byte), or -1.
    int FindElement(const char* name) const;
    void SelectElement(float x, float y);
    void MoveElement(float dx, float dy);
    void ResizeElement(float dw, float dh);
    void AddElement(float x, float y, float w, float h, float angle);

    // The element list is copied by value, so both nodes name the same
    // texture slots; the copy gets a quad buffer of its own.
    void CopyFrom(const TNode_HUD& source);
    static TNode_Desc* Desc();
};
