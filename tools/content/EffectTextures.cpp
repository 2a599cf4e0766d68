// Textures of the race's effects: the dust puff, the blob shadow, the sky
// reflection as a sphere map and as a cube map, and the bonus icons.
#include <cmath>

#include "tools/content/ImageWriters.h"
#include "tools/content/Modules.h"

namespace content {

namespace {

// Dust puff: a soft lumpy cloud, brightest in the middle, transparent edges.
Image DustPuff() {
    Noise n(201);
    Image img(128, 128);
    img.Paint([&](float u, float v) {
        float dx = u - 0.5f, dy = v - 0.5f;
        float r = std::sqrt(dx * dx + dy * dy) * 2.0f;
        float lumps = n.Fbm(u, v, 4, 4);
        float a = SmoothStep(1.0f, 0.2f, r + lumps * 0.35f);
        a *= a;
        float shade = 0.82f + 0.18f * (0.5f + lumps);
        return Color(0.80f * shade, 0.74f * shade, 0.64f * shade, a * 0.85f);
    });
    return img;
}

// Blob shadow: the terrain under the car is multiplied by one minus this, so
// white darkens and black leaves the ground alone. u runs along the car.
Image BlobShadow() {
    Image img(128, 128);
    img.Paint([&](float u, float v) {
        float qx = std::fabs(u - 0.5f) * 2.0f, qy = std::fabs(v - 0.5f) * 2.0f;
        float d = std::pow(std::pow(qx, 4.0f) + std::pow(qy, 4.0f), 0.25f);
        float s = SmoothStep(1.0f, 0.45f, d) * 0.72f;
        return Color(s, s, s, 1);
    });
    return img;
}

// The sky and ground seen in a direction (y up).
Color Environment(const Vec3& dirIn) {
    static const Noise clouds(211), ground(212);
    Vec3 d = Normalize(dirIn);
    const Vec3 sun = Normalize(Vec3(-0.45f, 0.55f, 0.7f));
    Color horizon = Rgb(214, 226, 236), zenith = Rgb(70, 120, 196);
    if (d.y >= 0) {
        Color c = Mix(horizon, zenith, std::pow(d.y, 0.55f));
        float px = d.x / (d.y + 0.25f), pz = d.z / (d.y + 0.25f);
        float cl = clouds.Fbm(px * 0.35f + 10, pz * 0.35f + 10, 4, 5);
        float cover = SmoothStep(0.05f, 0.45f, cl) * SmoothStep(0.0f, 0.25f, d.y);
        c = Mix(c, Rgb(246, 246, 250), cover * 0.85f);
        float s = std::max(0.0f, Dot(d, sun));
        c = c + Rgb(255, 240, 200) * (std::pow(s, 600.0f) * 1.5f + std::pow(s, 12.0f) * 0.25f);
        c.a = 1;
        return c;
    }
    float t = std::pow(-d.y, 0.4f);
    float px = d.x / (-d.y + 0.2f), pz = d.z / (-d.y + 0.2f);
    float g = ground.Fbm(px * 0.25f + 20, pz * 0.25f + 20, 4, 4);
    Color field = Mix(Rgb(86, 104, 58), Rgb(118, 100, 70), Clamp(0.5f + g, 0, 1));
    Color c = Mix(Rgb(170, 178, 170), field, SmoothStep(0.0f, 0.5f, t));
    c.a = 1;
    return c;
}

// Sphere map: the reflection of the world in a mirror ball seen from the
// front, the viewer looking along +z.
Image SphereMap() {
    Image img(256, 256);
    img.Paint([&](float u, float v) {
        float s = u * 2 - 1, t = v * 2 - 1;
        float rr = s * s + t * t;
        if (rr > 1) rr = 1;
        Vec3 n(s, -t, -std::sqrt(1 - rr));
        Vec3 view(0, 0, 1);
        Vec3 r = view - n * (2 * Dot(view, n));
        return Environment(r);
    });
    return img;
}

void CubeFaces(Image faces[6]) {
    const int size = 128;
    for (int f = 0; f < 6; ++f) {
        faces[f] = Image(size, size);
        faces[f].Paint([&](float u, float v) {
            float s = u * 2 - 1, t = v * 2 - 1;
            Vec3 d;
            switch (f) {
                case 0: d = {1, -t, -s}; break;
                case 1: d = {-1, -t, s}; break;
                case 2: d = {s, 1, t}; break;
                case 3: d = {s, -1, -t}; break;
                case 4: d = {s, -t, 1}; break;
                default: d = {-s, -t, -1}; break;
            }
            return Environment(d);
        });
    }
}

// Four icons in four equal columns: acceleration, slow down, ghost car,
// slow motion.
Image BonusIcons() {
    const float c = 128;
    Image img(512, 128, Color(1, 1, 1, 0));
    auto badge = [&](int k, const Color& rim, const Color& fill) {
        float cx = k * c + c / 2, cy = c / 2;
        img.FillCircle(cx, cy, 58, Color(0, 0, 0, 0.55f));
        img.FillCircle(cx, cy, 54, rim);
        img.FillCircle(cx, cy, 47, fill);
        img.FillCircle(cx - 14, cy - 18, 20, Color(1, 1, 1, 0.18f));
    };
    const Color white(1, 1, 1, 1);
    // Acceleration: two chevrons pointing forward.
    badge(0, Rgb(40, 150, 40), Rgb(70, 200, 60));
    for (int i = 0; i < 2; ++i) {
        float x = 36 + i * 26;
        img.FillPolygon({x, 34, x + 28, 64, x, 94, x + 14, 94, x + 42, 64, x + 14, 34}, white);
    }
    // Slow down: a bar and a chevron pointing back, on red.
    badge(1, Rgb(160, 30, 30), Rgb(220, 60, 50));
    {
        float o = c;
        img.FillPolygon({o + 86, 34, o + 58, 64, o + 86, 94, o + 72, 94, o + 44, 64, o + 72, 34}, white);
        img.FillRoundRect(o + 88, 36, o + 98, 92, 3, white);
    }
    // Ghost car: a sheet-ghost outline with eyes, on pale blue.
    badge(2, Rgb(70, 110, 170), Rgb(130, 180, 230));
    {
        float o = 2 * c;
        img.FillCircle(o + 64, 54, 24, Color(1, 1, 1, 0.92f));
        img.FillPolygon({o + 40, 54, o + 88, 54, o + 88, 96, o + 80, 88, o + 72, 96, o + 64, 88, o + 56, 96, o + 48, 88, o + 40, 96},
                        Color(1, 1, 1, 0.92f));
        img.FillCircle(o + 55, 54, 5, Rgb(40, 60, 100));
        img.FillCircle(o + 73, 54, 5, Rgb(40, 60, 100));
    }
    // Slow motion: a clock face, on violet.
    badge(3, Rgb(100, 50, 150), Rgb(150, 90, 210));
    {
        float o = 3 * c + 64;
        img.StrokeCircle(o, 64, 30, 6, white);
        for (int i = 0; i < 12; ++i) {
            float a = i * kPi / 6;
            img.Line(o + std::cos(a) * 22, 64 + std::sin(a) * 22, o + std::cos(a) * 26, 64 + std::sin(a) * 26, 3, white);
        }
        img.Line(o, 64, o, 44, 5, white);
        img.Line(o, 64, o + 14, 70, 5, white);
        img.FillCircle(o, 64, 4, white);
    }
    return img;
}

}  // namespace

void PaintEffectTextures() {
    WriteTga("Texture/roller.tga", DustPuff());
    WriteJpg("Texture/SimpleSh.jpg", BlobShadow(), 92);
    WriteBmp("Texture/spheremap2.bmp", SphereMap());
    Image faces[6];
    CubeFaces(faces);
    WriteDdsCube("Texture/Env_cubemap.dds", faces);
    WriteTga("Texture/Bonuses.tga", BonusIcons());
}

}  // namespace content
