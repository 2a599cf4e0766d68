// The GUI's look: "Texture/gui_skin.tga" (512 x 512) and "Data/Skin.txt",
// which cuts it into the sixteen elements the controls draw with, and the
// title picture "Texture/gui_logo.tga". Panels are deep slate, buttons
// brushed steel-blue that turn amber under the cursor, as the loading
// screen's colours.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/content/GuiLayout.h"
#include "tools/content/ImageWriters.h"
#include "tools/content/Modules.h"
#include "tools/content/TextRenderer.h"

namespace content {

namespace {

const int kSkinSize = 512;

// Signed distance to a rounded rectangle (negative inside).
float RoundRectDistance(float px, float py, float x0, float y0, float x1, float y1, float r) {
    float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    float hx = (x1 - x0) * 0.5f, hy = (y1 - y0) * 0.5f;
    r = std::min(r, std::min(hx, hy));
    float qx = std::fabs(px - cx) - (hx - r);
    float qy = std::fabs(py - cy) - (hy - r);
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

// A rounded panel over [x0, x1) x [y0, y1): face(u, v) inside (u, v 0..1
// across the panel), a border band of width bw, anti-aliased outline.
void Panel(Image& img, float x0, float y0, float x1, float y1, float r, float bw, const Color& border,
           const std::function<Color(float u, float v)>& face) {
    for (int y = int(y0); y < int(std::ceil(y1)); ++y)
        for (int x = int(x0); x < int(std::ceil(x1)); ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            float d = RoundRectDistance(px, py, x0, y0, x1, y1, r);
            float cov = Clamp(0.5f - d, 0.0f, 1.0f);
            if (cov <= 0) continue;
            Color c = face((px - x0) / (x1 - x0), (py - y0) / (y1 - y0));
            float edge = Clamp(d + bw + 0.5f, 0.0f, 1.0f);  // 1 in the border band
            c = Mix(c, border, edge * border.a);
            c.a = face(0.5f, 0.5f).a;
            img.Blend(x, y, c, cov);
        }
}

Color Vertical(const Color& top, const Color& bottom, float v) { return Mix(top, bottom, v); }

// Element pieces in skin texels: left, top, right, bottom.
struct Rect {
    int l, t, r, b;
};

struct Element {
    int type;
    int margins[4];
    std::vector<Rect> pieces;
};

// One texel inside a painted area, so bilinear sampling never reaches past it.
Rect Inset(int l, int t, int r, int b) { return {l + 1, t + 1, r - 1, b - 1}; }

// A three-piece row cut from a w x h picture at (x, y): caps of cap texels.
std::vector<Rect> Row(int x, int y, int w, int h, int cap) {
    return {{x, y, x + cap, y + h}, {x + cap, y, x + w - cap, y + h}, {x + w - cap, y, x + w, y + h}};
}

// ---- pictures

const Color kSlateTop = Rgb(38, 45, 63), kSlateBottom = Rgb(21, 25, 36);
const Color kRingBody = Rgb(15, 18, 27), kCaptionTop = Rgb(56, 66, 92), kCaptionBottom = Rgb(30, 36, 52);
const Color kEdgeLight = Rgb(112, 128, 164);
const Color kSteelTop = Rgb(104, 120, 154), kSteelBottom = Rgb(58, 68, 92), kSteelEdge = Rgb(150, 166, 200);
const Color kAmberTop = Rgb(246, 164, 76), kAmberBottom = Rgb(184, 88, 30), kAmberEdge = Rgb(255, 214, 150);
const Color kAmber = Rgb(236, 142, 58);

void PaintButtonFace(Image& img, int x, int y, int w, int h, const Color& top, const Color& bottom,
                     const Color& edge) {
    Panel(img, x, y, x + w, y + h, 9, 1.2f, edge, [&](float, float v) {
        Color c = Vertical(top, bottom, v);
        if (v < 0.45f) c = Mix(c, Color(1, 1, 1), (0.45f - v) * 0.28f);  // sheen on the upper half
        return c;
    });
}

void PaintArrow(Image& img, int x, int y, int size, bool right, const Color& top, const Color& bottom,
                const Color& edge, float push) {
    float cx = x + size * 0.5f, cy = y + size * 0.5f + push, r = size * 0.5f - 2.0f;
    for (int py = y; py < y + size; ++py)
        for (int px = x; px < x + size; ++px) {
            float d = std::hypot(px + 0.5f - cx, py + 0.5f - cy) - r;
            float cov = Clamp(0.5f - d, 0.0f, 1.0f);
            if (cov <= 0) continue;
            float v = (py + 0.5f - (cy - r)) / (2 * r);
            Color c = Vertical(top, bottom, Clamp(v, 0, 1));
            c = Mix(c, edge, Clamp(d + 2.0f, 0.0f, 1.0f));
            img.Blend(px, py, c, cov);
        }
    float s = size * 0.2f, dir = right ? 1.0f : -1.0f;
    std::vector<float> tri = {cx + dir * s * 1.1f, cy, cx - dir * s * 0.7f, cy - s, cx - dir * s * 0.7f, cy + s};
    img.FillPolygon(tri, Color(1, 1, 1, 0.95f));
}

Image PaintSkin(std::vector<Element>& elements) {
    Image img(kSkinSize, kSkinSize, Color(0, 0, 0, 0));
    elements.assign(16, Element{});

    // 0: the amber line under a window's caption band.
    {
        int x = 8, y = 8, w = 72, h = 3;
        for (int py = y - 1; py < y + h + 1; ++py)
            for (int px = x; px < x + w; ++px) {
                float u = (px + 0.5f - x) / w;
                float a = Clamp(std::min(u, 1 - u) * 3.0f, 0, 1) * (py >= y && py < y + h ? 1.0f : 0.0f);
                if (a > 0) img.Set(px, py, Color(kAmber.r, kAmber.g, kAmber.b, a));
            }
        elements[0] = {1, {kClientLeft, kCaptionBand - 3, kClientRight, 0}, Row(x, y, w, h, 24)};
    }
    // 1: the client panel (opaque: full-screen windows are the menus' backdrop).
    {
        int x = 8, y = 24, w = 64, h = 128;
        for (int py = y - 2; py < y + h + 2; ++py)
            for (int px = x - 2; px < x + w + 2; ++px) {
                float v = Clamp((py + 0.5f - y) / h, 0, 1);
                Color c = Vertical(kSlateTop, kSlateBottom, std::pow(v, 0.8f));
                c.a = 1;
                img.Set(px, py, c);
            }
        elements[1] = {0, {kClientLeft, kClientTop, kClientRight, kClientBottom}, {Inset(x, y, x + w, y + h)}};
    }
    // 2: the window's ring: caption band on top, thin frame round the rest.
    {
        int x = 96, y = 8, w = 112, h = 136;
        int top = kClientTop, side = kClientLeft, bottom = kClientBottom;
        Panel(img, x, y, x + w, y + h, 10, 1.2f, kEdgeLight, [&](float, float v) {
            float py = v * h;
            if (py < top) return Vertical(kCaptionTop, kCaptionBottom, py / top);
            return kRingBody;
        });
        // A dark line where the client panel meets the ring.
        img.FillRect(x + side - 1, y + top - 1, x + w - side + 1, y + h - bottom + 1, Rgb(6, 8, 12));
        for (int py = y + top; py < y + h - bottom; ++py)
            for (int px = x + side; px < x + w - side; ++px) img.Set(px, py, Color(0, 0, 0, 0));
        int xl = x, xm = x + side, xr = x + w - side, xe = x + w;
        int yt = y, ym = y + top, yb = y + h - bottom, ye = y + h;
        elements[2] = {3,
                       {0, 0, 0, 0},
                       {{xl, yt, xm, ym}, {xm, yt, xr, ym}, {xr, yt, xe, ym}, {xl, ym, xm, yb}, {xr, ym, xe, yb},
                        {xl, yb, xm, ye}, {xm, yb, xr, ye}, {xr, yb, xe, ye}}};
    }
    // 3, 4, 9: button faces (normal steel; amber when hovered or pressed).
    {
        const int w = 32, h = 40, cap = 14, y = 168;
        PaintButtonFace(img, 8, y, w, h, kSteelTop, kSteelBottom, kSteelEdge);
        PaintButtonFace(img, 48, y, w, h, kAmberTop, kAmberBottom, kAmberEdge);
        PaintButtonFace(img, 88, y, w, h, Mix(kAmberTop, kSteelTop, 0.35f), Mix(kAmberBottom, kSteelBottom, 0.35f),
                        kAmberEdge);
        elements[3] = {2, {0, 0, 0, 0}, Row(8, y, w, h, cap)};
        elements[4] = {2, {0, 0, 0, 0}, Row(48, y, w, h, cap)};
        elements[9] = {2, {0, 0, 0, 0}, Row(88, y, w, h, cap)};
    }
    // 5, 6, 7: slider track, fill and thumb.
    {
        const int y = 224, w = 20, h = kSliderHeight, cap = 8;
        const float g0 = y + h * 0.5f - 4, g1 = y + h * 0.5f + 4;
        Panel(img, 8, g0, 8 + w, g1, 4, 1.0f, Rgb(96, 108, 140), [](float, float v) {
            return Vertical(Rgb(8, 10, 14), Rgb(26, 30, 40), v);
        });
        Panel(img, 40, g0, 40 + w, g1, 4, 1.0f, Rgb(255, 200, 130), [](float, float v) {
            return Vertical(Rgb(255, 190, 90), Rgb(206, 96, 28), v);
        });
        elements[5] = {2, {0, 0, 0, 0}, Row(8, y, w, h, cap)};
        elements[6] = {2, {0, 0, 0, 0}, Row(40, y, w, h, cap)};
        const int tx = 72, tw = kThumbWidth;
        Panel(img, tx + 1, y + 1, tx + tw - 1, y + h - 1, 5, 1.2f, Rgb(40, 44, 56), [](float, float v) {
            return Vertical(Rgb(246, 248, 252), Rgb(176, 184, 200), v);
        });
        img.FillRect(tx + tw * 0.5f - 1, y + 6, tx + tw * 0.5f + 1, y + h - 6, kAmber);
        elements[7] = {0, {0, 0, 0, 0}, {{tx, y, tx + tw, y + h}}};
    }
    // 8: not drawn by any control; a clear texel block.
    elements[8] = {0, {0, 0, 0, 0}, {{104, 224, 108, 228}}};
    // 10-12 and 13-15: previous and next arrows, normal, hovered, pressed.
    {
        const int y = 264, s = 40;
        for (int k = 0; k < 2; ++k) {
            bool right = k == 1;
            int x0 = 8 + k * 144;
            PaintArrow(img, x0, y, s, right, kSteelTop, kSteelBottom, kSteelEdge, 0);
            PaintArrow(img, x0 + 48, y, s, right, kAmberTop, kAmberBottom, kAmberEdge, 0);
            PaintArrow(img, x0 + 96, y, s, right, kAmberBottom, Rgb(120, 56, 20), kAmberEdge, 1.0f);
            for (int j = 0; j < 3; ++j) {
                int x = x0 + j * 48;
                elements[10 + k * 3 + j] = {0, {0, 0, 0, 0}, {{x, y, x + s, y + s}}};
            }
        }
    }
    return img;
}

std::string SkinText(const std::vector<Element>& elements) {
    std::string out = std::to_string(elements.size()) + "\r\n";
    for (const Element& e : elements) {
        char line[128];
        std::snprintf(line, sizeof line, "%d  %d %d %d %d\r\n", e.type, e.margins[0], e.margins[1], e.margins[2],
                      e.margins[3]);
        out += line;
        for (const Rect& r : e.pieces) {
            std::snprintf(line, sizeof line, "   %d %d %d %d\r\n", r.l, r.t, r.r, r.b);
            out += line;
        }
    }
    return out;
}

// "VALDRIFT" in warm white over an amber swoosh, on a clear background.
Image PaintLogo() {
    Image img(1024, 256, Color(0, 0, 0, 0));
    TextRenderer bold("DejaVuSans-BoldOblique.ttf");
    bold.SetPixelSize(150);
    std::string title = "VALDRIFT";
    float tw = bold.Measure(title);
    float tx = (1024 - tw) * 0.5f, base = 170;
    // Swoosh under the letters: a tapering band.
    for (int i = 0; i < 400; ++i) {
        float t = i / 399.0f;
        float x = 90 + t * 844, y = 214 - 22 * std::sin(t * kPi) + 10 * t;
        float width = 3 + 9 * std::sin(t * kPi);
        img.FillCircle(x, y, width * 0.5f, Mix(kAmber, Rgb(255, 216, 120), t));
    }
    bold.Draw(img, title, tx + 6, base + 7, Color(0, 0, 0, 0.55f));
    bold.Draw(img, title, tx, base, Rgb(252, 240, 220));
    return img;
}

}  // namespace

void PaintGuiSkin() {
    std::vector<Element> elements;
    Image skin = PaintSkin(elements);
    WriteTga("Texture/gui_skin.tga", skin);
    WriteText("Data/Skin.txt", SkinText(elements));
    WriteTga("Texture/gui_logo.tga", PaintLogo());
}

}  // namespace content
