// The look of the GUI: one texture cut into pieces that "Data/Skin.txt"
// groups into numbered elements (a frame, a bar, a button face), and the
// bitmap font of every caption. The controls draw only through it.
//
// Skin file pixels are of a 1024 x 768 layout: a piece is drawn at its
// texel size / 1024 across and / 768 down; texels are / 512 in the texture.
#pragma once

#include <iosfwd>
#include <vector>

#include "engine/BufferManager.h"
#include "engine/Font.h"
#include "engine/TextureManager.h"
#include "frontend/gui/Base_Widget.h"

// The engine's bitmap font has the fields, files and drawing of the GUI font.
using GUI_Font = CFont;

struct GUI_SkinPiece {
    float w, h;                          // drawn size, screen fractions
    float uLeft, vTop, uRight, vBottom;  // texture coordinates
};

enum class GUI_SkinType : int {
    Single = 0,      // one piece over the rectangle
    Row = 1,         // left cap, middle, right cap at the pieces' own heights
    RowFilled = 2,   // the same at the rectangle's height
    Frame = 3,       // eight pieces around an undrawn centre
};

struct GUI_SkinElement {
    int type = 0;  // GUI_SkinType; any other value: one piece, never drawn
    float marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    std::vector<GUI_SkinPiece> pieces;
};

// Pieces an element of this type holds in the skin file.
int SkinPieceCount(int type);

// The front end's one four-vertex ScreenVertex buffer. The application
// creates it at content loading; skin pieces and pictures draw through it
// and draw nothing while it holds no buffer.
extern ResourceId g_ScreenQuadVB;

class GUI_Skin {
public:
    virtual ~GUI_Skin() = default;

    // Appends the elements of the file; false when it cannot be opened.
    virtual bool Load(const char* path);
    // Reads elements until count are read, the stream ends or a value does
    // not parse; an element cut short is dropped. Returns the number read.
    int Read(std::istream& in);

    // Missing elements, pieces an element lacks and pieces of size 0 or
    // less draw nothing.
    virtual void DrawElement(int index, GUI_Rect clip, float x, float y, float w, float h, D3DCOLOR colour) const;
    virtual void DrawText(const char* text, GUI_Rect clip, float x, float y, float size, D3DCOLOR colour) const;
    virtual void DrawTextCentred(const char* text, GUI_Rect clip, float x, float y, float w, float h, float size,
                                 D3DCOLOR colour) const;
    virtual void DrawPiece(GUI_Rect clip, float x, float y, float w, float h, D3DCOLOR colour,
                           GUI_SkinPiece piece) const;
    virtual void DrawTexture(GUI_Rect clip, float x, float y, float w, float h, D3DCOLOR colour,
                             TextureRef picture) const;
    virtual void CentreText(const char* text, float& x, float& y, float w, float h, float size) const;

    // Null when the skin has no such element.
    const GUI_SkinElement* Element(int index) const;
    // A piece of an element, or null.
    const GUI_SkinPiece* Piece(int element, int piece) const;

    GUI_Font font;
    std::vector<GUI_SkinElement> elements;
    TextureRef texture;

protected:
    // One textured screen quad, after clipping (see ClipQuad).
    virtual void DrawQuad(const TextureRef& tex, ResourceId vb, float x, float y, float w, float h, D3DCOLOR colour,
                          float u0, float v0, float u1, float v1) const;
};

// Cuts the quad (x, y, w, h) with texture span u0..u1, v0..v1 to the clip
// rectangle, moving the coordinates in proportion (uSpan and vSpan are the
// texture extents the cuts are measured against). False when nothing of it
// is left to draw.
bool ClipQuad(const GUI_Rect& clip, float& x, float& y, float& w, float& h, float& u0, float& v0, float& u1,
              float& v1, float uSpan, float vSpan);
