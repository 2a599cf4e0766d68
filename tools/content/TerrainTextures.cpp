// Ground textures of the terrain ("Texture/Terra/"), road surfaces
// ("Texture/") and decals ("Texture/TerraDecals/"). Ground textures tile in
// both directions; roads tile along u (their length) and fade out at the two
// long edges in alpha.
#include <cmath>

#include "tools/content/ImageWriters.h"
#include "tools/content/Modules.h"

namespace content {

namespace {

// One full turn in radians: a whole number times kTau * u gives whole waves across a tile.
const float kTau = 2.0f * kPi;

// Works in layers: broad noise picks between dark and mid green, patches mix in dry grass, and the
// blades then scale brightness only. The dots are drawn after Paint, on top of the finished
// ground.
Image Grass() {
    Noise n(11), m(12), b(13);
    Image img(512, 512);
    img.Paint([&](float u, float v) {
        float broad = n.Fbm(u, v, 4, 5);
        float patches = m.Fbm(u, v, 8, 3);
        // Blades: noise squashed along one axis, in two directions.
        float blades = b.ValueXY(u, v, 96, 24) * 0.6f + b.ValueXY(u, v, 40, 128) * 0.4f;
        Color dark = Rgb(46, 84, 30), mid = Rgb(78, 122, 44), dry = Rgb(128, 132, 62);
        Color c = Mix(dark, mid, Clamp(0.55f + broad * 0.9f, 0, 1));
        // Dry grass starts where patches passes about 0.11 and is held at 60 percent from about
        // 0.54, so some green always remains.
        c = Mix(c, dry, Clamp(patches * 1.4f - 0.15f, 0, 0.6f));
        float shade = 0.86f + 0.22f * blades;
        return Color(c.r * shade, c.g * shade, c.b * shade, 1);
    });
    // A few small flowers and clover dots.
    Rng rng(14);
    for (int i = 0; i < 140; ++i) {
        float x = rng.Range(0, 512), y = rng.Range(0, 512);
        Color c = rng.Uniform() < 0.5f ? Rgb(226, 222, 150) : Rgb(98, 140, 56);
        for (int dy = -512; dy <= 512; dy += 512)
            for (int dx = -512; dx <= 512; dx += 512) img.FillCircle(x + dx, y + dy, rng.Range(0.8f, 1.6f), c);
    }
    return img;
}

Image Dirt() {
    Noise n(21), c(22), d(23);
    Image img(512, 512);
    img.Paint([&](float u, float v) {
        float broad = n.Fbm(u, v, 4, 6);
        float pebble = c.Cells(u, v, 48);
        float fine = d.Fbm(u, v, 64, 2);
        Color base = Mix(Rgb(92, 66, 44), Rgb(136, 102, 70), Clamp(0.5f + broad, 0, 1));
        // Pebbles: bright centres with a dark rim.
        float stone = SmoothStep(0.32f, 0.18f, pebble);
        // A wider disc minus the stone leaves a ring. At pebble = 0.32 the disc is 1 and the stone
        // 0, so the rim is full; at 0.18 both are 1 and cancel; past 0.42 both are 0.
        float rim = SmoothStep(0.42f, 0.32f, pebble) - stone;
        Color col = Mix(base, Rgb(150, 136, 118), stone * 0.8f);
        col = col * (1.0f - rim * 0.25f + fine * 0.12f);
        // Set last, so that nothing the mixing and scaling did to alpha reaches the image.
        col.a = 1;
        return col;
    });
    return img;
}

Image Sand() {
    Noise n(31), w(32), g(33);
    Image img(512, 512);
    img.Paint([&](float u, float v) {
        // The warp is counted in whole waves: 0.5 shifts a crest by half a ripple, which bends the
        // otherwise straight lines.
        float warp = w.Fbm(u, v, 4, 3) * 1.5f;
        // Integer wave numbers keep the ripples tileable.
        float ripple = std::sin(kTau * (3 * u + 11 * v) + warp * kTau);
        float broad = n.Fbm(u, v, 4, 5);
        float grain = g.Value(u, v, 256);
        Color base = Mix(Rgb(196, 170, 118), Rgb(226, 204, 152), Clamp(0.5f + broad, 0, 1));
        // Ripples alone move the brightness between 0.87 and 0.99; the grain is added on top.
        float shade = 0.93f + 0.06f * ripple + 0.05f * grain;
        return Color(base.r * shade, base.g * shade, base.b * shade, 1);
    });
    return img;
}

Image Rock() {
    Noise n(41), c(42), s(43);
    Image img(512, 512);
    img.Paint([&](float u, float v) {
        float broad = n.Fbm(u, v, 4, 7, 0.55f);
        // The lookup point is pushed about by the broad noise, so the cell outlines come out
        // irregular.
        float cells = c.Cells(u + 0.1f * broad, v + 0.1f * broad, 10);
        // Multiplied out, this is 6 waves along v and 3 along u, both whole numbers, so the layers
        // meet at the tile edges.
        float strata = std::sin(kTau * (2 * v + 1 * u) * 3 + broad * 6.0f);
        float fine = s.Fbm(u, v, 64, 3);
        Color base = Mix(Rgb(96, 92, 88), Rgb(150, 144, 134), Clamp(0.5f + broad * 1.1f, 0, 1));
        // As strata swings from -1 to 1, the brown share goes from 0.05 to 0.35.
        base = Mix(base, Rgb(122, 108, 92), 0.2f + 0.15f * strata);
        // Cracks follow the contour where cells equals 0.55 and fade out within 0.08 on either
        // side of that value.
        float crack = SmoothStep(0.08f, 0.0f, std::fabs(cells - 0.55f));
        float shade = 0.9f + 0.18f * fine - 0.35f * crack;
        return Color(base.r * shade, base.g * shade, base.b * shade, 1);
    });
    return img;
}

Image Snow() {
    Noise n(51), d(52);
    Image img(512, 512);
    img.Paint([&](float u, float v) {
        float broad = n.Fbm(u, v, 4, 6);
        float drift = d.Fbm(u, v, 16, 3);
        Color c = Mix(Rgb(204, 214, 232), Rgb(248, 250, 255), Clamp(0.6f + broad, 0, 1));
        float shade = 0.96f + 0.05f * drift;
        return Color(c.r * shade, c.g * shade, c.b * shade, 1);
    });
    Rng rng(53);
    // Glints are single pixels, so none can straddle a tile edge and no wrapped copies are needed.
    // Points may coincide, so 400 is an upper limit.
    for (int i = 0; i < 400; ++i) img.Set(rng.Int(0, 511), rng.Int(0, 511), Color(1, 1, 1, 1));
    return img;
}

// Alpha across a road: 1 inside, falling softly to 0 at both edges, the edge
// line wobbling a little along the length.
float RoadEdgeAlpha(float u, float v, const Noise& n, float softness) {
    // Noise is read at a fixed v, so the wobble depends on u alone and both edges move in or out
    // together, making the road narrower or wider along its length.
    float wobble = n.Fbm(u, 0.5f, 8, 3) * 0.04f;
    float edge = std::min(v, 1.0f - v) + wobble;
    // Softness is the width of the fade as a share of the road's width: with no wobble, 0.09
    // reaches full alpha at v = 0.09, and 0.22 only at v = 0.22.
    return SmoothStep(0.0f, softness, edge);
}

Image Asphalt() {
    Noise n(61), g(62), e(63);
    Image img(256, 256);
    img.Paint([&](float u, float v) {
        float broad = n.Fbm(u, v, 4, 4);
        float grain = g.Value(u, v, 128) * 0.6f + g.Value(u, v, 64) * 0.4f;
        Color c = Mix(Rgb(58, 58, 62), Rgb(84, 84, 88), Clamp(0.5f + broad, 0, 1));
        c = c * (0.9f + 0.15f * grain);
        // Shoulders of gravel, white edge lines and one centre dash per repeat.
        float across = std::min(v, 1.0f - v);
        // The gravel weight is 0 at 0.14 and 1 from 0.10 outwards, so the condition saves work
        // without leaving a visible step.
        if (across < 0.14f) c = Mix(c, Rgb(120, 112, 98) * (0.85f + 0.2f * grain), SmoothStep(0.14f, 0.10f, across));
        // Solid within 0.014 of the line's centre and gone 0.012 further out. It therefore covers
        // 0.144 to 0.196 from each edge, just clear of the gravel that starts at 0.14.
        float edgeLine = SmoothStep(0.012f, 0.0f, std::fabs(across - 0.17f) - 0.014f);
        // The product limits the dash both ways. Along u it is solid from 0.28 to 0.72 and gone by
        // 0.26 and 0.74, which leaves a gap where one repeat meets the next.
        float dash = SmoothStep(0.012f, 0.0f, std::fabs(v - 0.5f) - 0.012f) *
                     SmoothStep(0.02f, 0.0f, std::fabs(u - 0.5f) - 0.22f);
        float paint = std::max(edgeLine, dash) * (0.8f + 0.2f * grain);
        c = Mix(c, Rgb(232, 230, 220), paint);
        // Alpha is written after the colour scaling, which might otherwise change the edge fade.
        c.a = RoadEdgeAlpha(u, v, e, 0.09f);
        return c;
    });
    return img;
}

Image DirtTrack() {
    Noise n(71), g(72), e(73);
    Image img(256, 256);
    img.Paint([&](float u, float v) {
        float broad = n.Fbm(u, v, 4, 5);
        float grain = g.Fbm(u, v, 32, 3);
        Color c = Mix(Rgb(104, 78, 52), Rgb(146, 112, 76), Clamp(0.5f + broad, 0, 1));
        // Two wheel ruts, darker and smoother.
        float rut = std::max(SmoothStep(0.08f, 0.0f, std::fabs(v - 0.3f)), SmoothStep(0.08f, 0.0f, std::fabs(v - 0.7f)));
        c = Mix(c, Rgb(84, 62, 42), rut * 0.6f);
        // In the middle of a rut the grain weight is halved from 0.2 to 0.1, which is what makes
        // the ruts look smoother.
        c = c * (0.88f + 0.2f * grain * (1 - rut * 0.5f));
        c.a = RoadEdgeAlpha(u, v, e, 0.18f);
        return c;
    });
    return img;
}

Image SandTrack() {
    Noise n(81), g(82), e(83);
    Image img(256, 256);
    img.Paint([&](float u, float v) {
        float broad = n.Fbm(u, v, 4, 5);
        float grain = g.Value(u, v, 128);
        Color c = Mix(Rgb(184, 150, 100), Rgb(214, 184, 132), Clamp(0.5f + broad, 0, 1));
        // Nine bands lie across the width, bent by the broad noise; the sine is rescaled to 0..1
        // so that it only brightens.
        float tracks = std::sin(kTau * v * 9.0f + broad * 2.0f) * 0.5f + 0.5f;
        c = c * (0.9f + 0.08f * tracks + 0.06f * grain);
        c.a = RoadEdgeAlpha(u, v, e, 0.22f);
        return c;
    });
    return img;
}

// Decals are drawn with an alpha test at 150: what should show has alpha
// well above it, the rest falls to 0.
Image TyreMarks() {
    Noise n(91);
    Image img(256, 256, Color(0.08f, 0.08f, 0.08f, 0));
    img.Paint([&](float u, float v) {
        float streak = n.ValueXY(u, v, 12, 64) * 0.5f + 0.5f;
        // Each mark is solid within 0.05 of its centre line and gone at 0.07; max joins the two
        // without adding them up.
        float mark = std::max(SmoothStep(0.07f, 0.05f, std::fabs(u - 0.3f)), SmoothStep(0.07f, 0.05f, std::fabs(u - 0.7f)));
        float fade = SmoothStep(0.0f, 0.15f, v) * SmoothStep(1.0f, 0.8f, v);
        // With streak at 0, the solid part still has alpha 0.75, about 191 of 255, so the streaks
        // do not push it under the alpha test.
        float a = mark * fade * (0.75f + 0.25f * streak);
        return Color(0.07f, 0.07f, 0.07f, a);
    });
    return img;
}

Image Puddle() {
    Noise n(101), s(102);
    Image img(256, 256);
    img.Paint([&](float u, float v) {
        float dx = u - 0.5f, dy = v - 0.5f;
        // Noise added to the distance makes the round outline ragged; the water and the damp rim
        // both use this r, so they keep the same shape.
        float r = std::sqrt(dx * dx + dy * dy) + n.Fbm(u, v, 4, 3) * 0.12f;
        float inside = SmoothStep(0.42f, 0.36f, r);
        float sky = 0.5f + 0.5f * s.Fbm(u, v, 4, 3);
        Color c = Mix(Rgb(70, 84, 96), Rgb(150, 170, 190), sky);
        // At r = 0.42 the water has ended and the rim is about 0.74; below 0.36 both terms are 1
        // and the rim vanishes.
        float wet = SmoothStep(0.46f, 0.40f, r) - inside;  // darker damp rim
        c = Mix(c, Rgb(50, 40, 30), wet);
        return Color(c.r, c.g, c.b, std::max(inside * 0.92f, wet * 0.7f));
    });
    return img;
}

Image Arrow(bool left) {
    // The clear background has nearly the paint's colour, so texture filtering across the outline
    // brings in no dark fringe.
    Image img(256, 256, Color(0.92f, 0.92f, 0.9f, 0));
    // Pointing towards -u (left) or +u (right) along the decal's x axis.
    std::vector<float> shape = {40, 128, 120, 48, 120, 92, 216, 92, 216, 164, 120, 164, 120, 208};
    // Points are stored as x, y pairs, so a step of 2 mirrors x alone: the tip at 40 moves to 216.
    // Mirroring also reverses the winding order.
    if (!left)
        for (size_t i = 0; i < shape.size(); i += 2) shape[i] = 256 - shape[i];
    img.FillPolygon(shape, Color(0.94f, 0.94f, 0.92f, 0.95f));
    Noise n(left ? 111 : 112);
    // Worn paint: a few holes through the alpha.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            Color c = img.Get(x, y);
            float wear = n.Fbm(x / 256.0f, y / 256.0f, 16, 3);
            // A worn spot drops from 0.95 to 0.285, about 73 of 255, which fails the alpha test at
            // 150 and shows as a hole. Background pixels stay at 0.
            if (wear > 0.35f) c.a *= 0.3f;
            img.Set(x, y, c);
        }
    return img;
}

Image OilStain() {
    Noise n(121);
    Image img(256, 256);
    img.Paint([&](float u, float v) {
        // Stretching the v distance flattens the stain: before noise, a radius of 0.4 reaches 0.4
        // along u but only about 0.31 along v.
        float dx = u - 0.5f, dy = (v - 0.5f) * 1.3f;
        float r = std::sqrt(dx * dx + dy * dy) + n.Fbm(u, v, 4, 4) * 0.2f;
        float a = SmoothStep(0.4f, 0.3f, r) * 0.9f;
        // A new ring starts about every 0.105 of r, and since r includes the noise, the rings
        // follow the ragged outline.
        float sheen = 0.5f + 0.5f * std::sin(r * 60.0f);
        return Color(0.05f + 0.05f * sheen, 0.04f + 0.06f * sheen, 0.06f + 0.08f * sheen, a);
    });
    return img;
}

}  // namespace

// Opaque ground goes out as JPEG at quality 88 or as BMP, while roads and decals use TGA because
// their alpha has to survive.
void PaintTerrainTextures() {
    WriteBmp("Texture/Terra/Black.bmp", Image(64, 64, Color(0, 0, 0, 1)));
    WriteJpg("Texture/Terra/Grass.jpg", Grass(), 88);
    WriteJpg("Texture/Terra/Dirt.jpg", Dirt(), 88);
    WriteJpg("Texture/Terra/Sand.jpg", Sand(), 88);
    WriteJpg("Texture/Terra/Rock.jpg", Rock(), 88);
    WriteJpg("Texture/Terra/Snow.jpg", Snow(), 88);

    WriteTga("Texture/Road_Asphalt.tga", Asphalt());
    WriteTga("Texture/Road_Dirt.tga", DirtTrack());
    WriteTga("Texture/Road_Sand.tga", SandTrack());

    WriteTga("Texture/TerraDecals/TyreMarks.tga", TyreMarks());
    WriteTga("Texture/TerraDecals/Puddle.tga", Puddle());
    WriteTga("Texture/TerraDecals/ArrowLeft.tga", Arrow(true));
    WriteTga("Texture/TerraDecals/ArrowRight.tga", Arrow(false));
    WriteTga("Texture/TerraDecals/OilStain.tga", OilStain());
}

}  // namespace content
