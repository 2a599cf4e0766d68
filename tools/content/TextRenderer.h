// Draws text into images with FreeType, from the DejaVu fonts of the system
// (fonts-dejavu-core and -extra): the bitmap font bake and the titles of the pictures.
#pragma once

#include <string>

#include "tools/content/Image.h"

namespace content {

class TextRenderer {
public:
    // file: a font file name in the DejaVu folder, e.g. "DejaVuSans-Bold.ttf".
    explicit TextRenderer(const std::string& file);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    void SetPixelSize(int px);
    float Ascender() const;   // pixels above the baseline
    float Descender() const;  // pixels below the baseline (positive)

    // Advance of one character (a Unicode code point), in pixels.
    float Advance(uint32_t codepoint);
    float Measure(const std::string& ascii);

    // Draws one glyph with its pen at (x, baseline); blends colour by coverage.
    void DrawGlyph(Image& img, uint32_t codepoint, float x, float baseline, const Color& color);
    // Draws text left to right from (x, baseline); returns the pen's end.
    float Draw(Image& img, const std::string& ascii, float x, float baseline, const Color& color);

private:
    void* library_ = nullptr;
    void* face_ = nullptr;
};

// The bitmap font: "Data/GUI/Font.tga" and "Data/GUI/FontWidth.ini".
void BakeFont();

}  // namespace content
