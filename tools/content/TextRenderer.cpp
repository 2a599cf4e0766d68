/*
 * Turns strings into pixels through FreeType and bakes the bitmap font. A TextRenderer owns one
 * library and one face; the pixel size set on that face is shared state that the metrics, advances
 * and drawing all read, so a new size affects every later call. DrawGlyph loads a glyph into the
 * face's single slot, shifts it, rasterises it and blends it into the image, and Draw repeats this
 * per byte, moving the pen by Advance. BakeFont uses the same calls to fill a grid of cells and
 * writes the picture together with a matching table of widths.
 */
#include "tools/content/TextRenderer.h"

#include "tools/content/ImageWriters.h"

#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace content {

namespace {
const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";
FT_Face Face(void* f) { return static_cast<FT_Face>(f); }

// The Debian package that ships a DejaVu font: the plain faces are in the
// core package, the oblique, condensed and light ones in the extra package.
const char* FontPackage(const std::string& file) {
    for (const char* core : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf",
                             "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"})
        if (file == core) return "fonts-dejavu-core";
    return "fonts-dejavu-extra";
}
}  // namespace

TextRenderer::TextRenderer(const std::string& file) {
    FT_Library lib;
    // FreeType calls return 0 on success, so any other value takes the failure branch.
    if (FT_Init_FreeType(&lib)) Fail("FreeType could not start");
    library_ = lib;
    FT_Face face;
    std::string path = std::string(kFontFolder) + file;
    if (FT_New_Face(lib, path.c_str(), 0, &face))
        Fail("cannot open font " + path + ": install the package " + FontPackage(file) + " (scripts/setup.sh does)");
    face_ = face;
    // A face has no usable size until one is set, so this default keeps the metrics valid before
    // the caller chooses.
    SetPixelSize(24);
}

TextRenderer::~TextRenderer() {
    // The face goes first: closing the library also destroys its faces, and releasing one
    // afterwards would touch freed memory.
    if (face_) FT_Done_Face(Face(face_));
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

void TextRenderer::SetPixelSize(int px) { FT_Set_Pixel_Sizes(Face(face_), 0, FT_UInt(px)); }

// FreeType gives these metrics in 64ths of a pixel, so 1472 becomes 23.
float TextRenderer::Ascender() const { return Face(face_)->size->metrics.ascender / 64.0f; }
// FreeType counts downwards as negative, hence the sign change.
float TextRenderer::Descender() const { return -Face(face_)->size->metrics.descender / 64.0f; }

float TextRenderer::Advance(uint32_t cp) {
    FT_Face face = Face(face_);
    if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP)) return 0;
    return face->glyph->advance.x / 64.0f;
}

float TextRenderer::Measure(const std::string& s) {
    float w = 0;
    // Each byte is one code point and there is no kerning. The unsigned type keeps bytes above 127
    // from turning into huge values.
    for (unsigned char c : s) w += Advance(c);
    return w;
}

void TextRenderer::DrawGlyph(Image& img, uint32_t cp, float x, float baseline, const Color& color) {
    FT_Face face = Face(face_);
    if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP)) return;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return;
    // Place the outline at the sub-pixel pen position before rasterising.
    float ix = std::floor(x), iy = std::floor(baseline);
    // Only the fraction of the pen position moves the outline, in 64ths: x = 10.25 shifts it by
    // 16. The vertical part is negated because FreeType's y points up and the image's points down.
    FT_Outline_Translate(&face->glyph->outline, FT_Pos((x - ix) * 64), FT_Pos(-(baseline - iy) * 64));
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) return;
    const FT_Bitmap& bm = face->glyph->bitmap;
    int left = int(ix) + face->glyph->bitmap_left;
    int top = int(iy) - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bm.rows; ++row)
        for (unsigned col = 0; col < bm.width; ++col) {
            // Rows are pitch bytes apart, which can be more than the width.
            float cov = bm.buffer[row * bm.pitch + col] / 255.0f;
            if (cov > 0) img.Blend(left + int(col), top + int(row), color, cov);
        }
}

float TextRenderer::Draw(Image& img, const std::string& s, float x, float baseline, const Color& color) {
    for (unsigned char c : s) {
        DrawGlyph(img, c, x, baseline, color);
        x += Advance(c);
    }
    return x;
}

// ---------------------------------------------------------------------------

namespace {

// Code page 1252 for the bytes 128..159 (0 = not a character there).
const uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Cell g holds byte g + 32: g = 0 is the space, g = 95 is byte 127 and stays empty, g = 96 is byte
// 128, the euro sign. The table lookup needs g to stay below 128.
uint32_t GlyphCodepoint(int g) {
    int byte = g + 32;
    if (byte < 127) return uint32_t(byte);
    if (byte == 127) return 0;
    return kCp1252High[byte - 128];
}

}  // namespace

void BakeFont() {
    const int cell = 32, cols = 16, rows = 8;
    // White everywhere, coverage in alpha: filtering then never darkens the edges.
    Image img(cols * cell, rows * cell, Color(1, 1, 1, 0));
    TextRenderer text("DejaVuSans-Bold.ttf");
    text.SetPixelSize(23);
    // Centres the line's full height in the cell, on a whole pixel row: ascender 22 and descender
    // 6 give (32 - 28) / 2 + 22 = 24.
    float baseline = std::round((cell - (text.Ascender() + text.Descender())) * 0.5f + text.Ascender());
    std::string widths;
    for (int g = 0; g < cols * rows; ++g) {
        uint32_t cp = GlyphCodepoint(g);
        int drawn = 0;
        float adv = cp ? text.Advance(cp) : 0.0f;
        // A glyph wider than 31 pixels is left out, and its entry becomes 0.
        if (cp && adv <= cell - 1) {
            drawn = int(std::lround(adv));
            if (drawn > cell) drawn = cell;
            if (drawn < 2) drawn = 2;
            // The game draws widths[g] + 2 texels centred in the cell.
            float cx = (g % cols) * cell + cell * 0.5f;
            text.DrawGlyph(img, cp, cx - adv * 0.5f, (g / cols) * cell + baseline, Color(1, 1, 1, 1));
        }
        // Stored two less than drawn: an advance of 14.3 is drawn as 14 and listed as 12.
        int entry = drawn > 2 ? drawn - 2 : 0;
        widths += std::to_string(g + 32) + "=" + std::to_string(entry) + ((g % 8 == 7) ? "\n" : " ");
    }
    WriteTga("Data/GUI/Font.tga", img);
    WriteText("Data/GUI/FontWidth.ini", widths);
}

}  // namespace content
