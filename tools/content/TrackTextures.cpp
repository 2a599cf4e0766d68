// Ground textures of the dry and the coastal tracks ("Texture/Terra/"): dry
// scrub, red canyon rock and sea water. They tile in both directions.
#include <cmath>

#include "tools/content/ImageWriters.h"
#include "tools/content/Modules.h"

namespace content {

namespace {

// One full turn. The sines below multiply u and v by whole numbers, so each completes whole cycles
// across the picture and opposite edges meet.
const float kTau = 2.0f * kPi;

Image DryGrass() {
    Noise n(71), m(72), b(73);
    Image img(512, 512);
    img.Paint([&](float u, float v) {
        float broad = n.Fbm(u, v, 4, 5);
        float patches = m.Fbm(u, v, 8, 3);
        float blades = b.ValueXY(u, v, 96, 24) * 0.6f + b.ValueXY(u, v, 40, 128) * 0.4f;
        Color straw = Rgb(164, 146, 84), olive = Rgb(112, 112, 60), earth = Rgb(150, 118, 80);
        Color c = Mix(olive, straw, Clamp(0.5f + broad * 0.9f, 0, 1));
        // Earth shows only where patches exceeds about 0.15, and the cap of 0.55 lets the grass
        // colour through even in the strongest patch.
        c = Mix(c, earth, Clamp(patches * 1.3f - 0.2f, 0, 0.55f));
        float shade = 0.86f + 0.2f * blades;
        return Color(c.r * shade, c.g * shade, c.b * shade, 1);
    });
    return img;
}

// Layered red sandstone: bands across v, broken by cracks.
Image Canyon() {
    Noise n(81), c(82), s(83);
    Image img(512, 512);
    img.Paint([&](float u, float v) {
        float broad = n.Fbm(u, v, 4, 6, 0.55f);
        // Six bands across v, slanted by one cycle over u. The broad noise bends them so they
        // don't run straight.
        float bands = std::sin(kTau * (6 * v + 1 * u) + broad * 4.0f);
        float cells = c.Cells(u + 0.08f * broad, v + 0.08f * broad, 8);
        float fine = s.Fbm(u, v, 64, 3);
        Color base = Mix(Rgb(150, 74, 44), Rgb(196, 118, 72), Clamp(0.5f + 0.35f * bands + 0.5f * broad, 0, 1));
        // Only the band peaks get the pale tint: at bands = 1 it is 0.3 * 0.8 = 0.24 of the mix.
        base = Mix(base, Rgb(214, 170, 120), Clamp(bands - 0.7f, 0, 1) * 0.8f);
        // The edges are given from high to low, so a crack is strongest where cells is 0.5 and
        // gone 0.07 away from it. This relies on SmoothStep accepting descending edges.
        float crack = SmoothStep(0.07f, 0.0f, std::fabs(cells - 0.5f));
        float shade = 0.9f + 0.16f * fine - 0.3f * crack;
        return Color(base.r * shade, base.g * shade, base.b * shade, 1);
    });
    return img;
}

Image Sea() {
    Noise n(91), w(92);
    Image img(512, 512);
    img.Paint([&](float u, float v) {
        float broad = n.Fbm(u, v, 4, 4);
        float warp = w.Fbm(u, v, 8, 3);
        // Two crossing wave trains of half height each, so the sum stays within -1..1.
        float waves = std::sin(kTau * (4 * u + 9 * v) + warp * 5.0f) * 0.5f + std::sin(kTau * (7 * u - 3 * v) + warp * 3.0f) * 0.5f;
        Color deep = Rgb(22, 70, 120), light = Rgb(44, 120, 160);
        Color c = Mix(deep, light, Clamp(0.5f + broad * 0.8f, 0, 1));
        // A sum above 0.75 needs both sines above 0.5, so foam appears just where the two trains
        // crest together.
        float crest = SmoothStep(0.75f, 0.95f, waves);
        c = Mix(c, Rgb(170, 205, 220), crest * 0.35f);
        return Color(c.r, c.g, c.b, 1);
    });
    return img;
}

}  // namespace

void PaintTrackTextures() {
    WriteJpg("Texture/Terra/DryGrass.jpg", DryGrass(), 88);
    WriteJpg("Texture/Terra/Canyon.jpg", Canyon(), 88);
    WriteJpg("Texture/Terra/Sea.jpg", Sea(), 88);
}

}  // namespace content
