// Car bodies and wheels under "Meshes/Cars/", with their paint atlases.
// Car frame: x forward, y up, z to the car's left; the lower body is about
// 4.2 x 0.8 x 1.9, the size of the collision boxes of the car files.
#include <cmath>

#include "tools/content/Image.h"
#include "tools/content/ImageWriters.h"
#include "tools/content/MeshBuilder.h"
#include "tools/content/MeshFamilies.h"
#include "tools/content/TextRenderer.h"

namespace content {

namespace {

const float kTau = 2 * kPi;

// Lengths are in car frame units, and the same spec drives both the painted skin and the mesh, so
// a change here moves the two together. The wheel name has to equal a file in kWheels exactly,
// because BuildCarMeshes looks the wheel up by that string.
struct CarSpec {
    const char* name;
    const char* file;     // body mesh
    const char* skin;     // body texture
    const char* wheel;    // wheel mesh
    float length, width, bodyHeight;
    float cabinLength, cabinOffset, cabinHeight;
    float taperFront, taperRear, taperSide;  // how much the cabin narrows at its top
    // noseDrop is a fraction of the body height, while crown is a plain length. The Comet's 0.22
    // lowers the top of its nose tip by 0.22 * 0.62, about 0.14.
    float noseDrop, crown;
    bool spoiler, lightBar;
    Color paint, trim;
    int stripes;  // 0 none, 1 one wide, 2 twin
    int number;
    // This diameter only sizes the painted wheel arches; the one reported through CarModels()
    // comes from the wheel's own radius.
    float wheelDiameter, wheelBase;
};

const CarSpec kCars[] = {
    {"Comet", "Comet.emd", "Car_Comet.jpg", "Wheel_Sport.emd", 4.3f, 1.9f, 0.62f, 1.9f, -0.25f, 0.48f, 0.42f, 0.3f, 0.2f,
     0.22f, 0.05f, true, false, Rgb(200, 30, 30), Rgb(245, 245, 245), 2, 7, 0.7f, 2.6f},
    {"Bison", "Bison.emd", "Car_Bison.jpg", "Wheel_Std.emd", 4.4f, 1.95f, 0.75f, 1.8f, -0.35f, 0.5f, 0.3f, 0.25f, 0.14f,
     0.08f, 0.06f, false, false, Rgb(30, 70, 170), Rgb(240, 240, 240), 2, 3, 0.74f, 2.7f},
    {"Gecko", "Gecko.emd", "Car_Gecko.jpg", "Wheel_Std.emd", 3.9f, 1.8f, 0.75f, 2.2f, -0.45f, 0.62f, 0.34f, 0.06f, 0.16f,
     0.12f, 0.04f, false, false, Rgb(60, 170, 60), Rgb(30, 30, 30), 1, 12, 0.68f, 2.45f},
    {"Falcon", "Falcon.emd", "Car_Falcon.jpg", "Wheel_Sport.emd", 4.4f, 1.95f, 0.55f, 1.7f, 0.0f, 0.42f, 0.5f, 0.45f, 0.22f,
     0.2f, 0.05f, true, false, Rgb(235, 190, 30), Rgb(25, 25, 30), 1, 21, 0.7f, 2.7f},
    {"Rambler", "Rambler.emd", "Car_Rambler.jpg", "Wheel_Offroad.emd", 4.2f, 1.9f, 0.85f, 1.7f, 0.25f, 0.64f, 0.24f, 0.1f, 0.1f,
     0.05f, 0.03f, false, true, Rgb(230, 110, 20), Rgb(40, 40, 44), 1, 5, 0.84f, 2.55f},
};

// Atlas regions of a car skin.
const UVRect kSide{0, 0, 1, 0.25f}, kCabinSide{0, 0.25f, 1, 0.5f};
const UVRect kFront{0, 0.5f, 0.5f, 0.75f}, kBack{0.5f, 0.5f, 1, 0.75f};
const UVRect kScreen{0, 0.75f, 0.333f, 1}, kRearScreen{0.333f, 0.75f, 0.666f, 1};
const UVRect kTop{0.666f, 0.75f, 0.875f, 1}, kUnder{0.875f, 0.75f, 1, 1};

void PaintSkin(const CarSpec& c) {
    const int S = 512;
    Image img(S, S, c.paint);
    Noise flake(700 + c.number);
    // Takes corners as fractions of an atlas region and turns them into pixels, so a detail stays
    // in its region if the layout moves. In kFront, s = 0.5 gives Lerp(0, 0.5, 0.5) * 512 = 128.
    auto rect = [&](const UVRect& r, float s0, float t0, float s1, float t1, const Color& col, float radius = 0) {
        img.FillRoundRect(Lerp(r.u0, r.u1, s0) * S, Lerp(r.v0, r.v1, t0) * S, Lerp(r.u0, r.u1, s1) * S,
                          Lerp(r.v0, r.v1, t1) * S, radius, col);
    };
    Color glass = Rgb(40, 54, 72), glassLight = Rgb(110, 140, 170);
    Color dark = Rgb(22, 22, 26);
    // Paint: darker towards the bottom, a little metallic flake.
    img.Paint([&](float u, float v) {
        // The atlas has four rows of equal height, so this is the place within the row, and the
        // shade runs from 1.05 at its top to 0.75 at its bottom. The last row holds the top and
        // the screens and gets no such gradient.
        float t = std::fmod(v * 4, 1.0f);
        float shade = 1.05f - 0.3f * t;
        if (v >= 0.75f) shade = 1.0f;
        return c.paint * (shade * (0.96f + 0.04f * flake.Value(u, v, 128)));
    });
    // Body side: sill, wheel arches, door seams, stripe.
    rect(kSide, 0, 0.82f, 1, 1, dark);
    // Half the wheelbase as a fraction of the car's length. For the Comet 2.6 / 4.3 * 0.5 is about
    // 0.30, which puts the arches at 0.20 and 0.80 along the side.
    float axle = c.wheelBase / c.length * 0.5f;
    for (float s : {0.5f - axle, 0.5f + axle}) {
        float cx = Lerp(kSide.u0, kSide.u1, s) * S, cy = kSide.v1 * S;
        // 0.62 of the diameter is the arch's radius, so the arch is drawn 24% larger than the
        // wheel.
        img.FillCircle(cx, cy, c.wheelDiameter / c.length * S * 0.62f, dark);
    }
    // The door seams follow the cabin: with the Comet's offset of -0.25 they fall at about 0.56
    // and 0.30 of the length.
    float doorA = 0.5f + c.cabinOffset / c.length + 0.12f, doorB = doorA - 0.26f;
    for (float s : {doorA, doorB}) rect(kSide, s - 0.002f, 0.08f, s + 0.002f, 0.8f, c.paint * 0.55f);
    rect(kSide, doorB + 0.16f, 0.3f, doorB + 0.2f, 0.36f, Rgb(200, 200, 200), 2);  // handle
    if (c.stripes) rect(kSide, 0, 0.4f, 1, 0.52f, c.trim);
    // Cabin side: roof edge paint, then the windows split by the pillars.
    rect(kCabinSide, 0.1f, 0.18f, 0.9f, 0.9f, glass, 6);
    rect(kCabinSide, 0.47f, 0.1f, 0.53f, 1.0f, c.paint * 0.8f);
    img.Line(Lerp(kCabinSide.u0, kCabinSide.u1, 0.2f) * S, kCabinSide.v0 * S + 40, Lerp(kCabinSide.u0, kCabinSide.u1, 0.3f) * S,
             kCabinSide.v0 * S + 70, 5, glassLight);
    // Front: grille, headlights, bumper.
    rect(kFront, 0, 0.78f, 1, 1, dark);
    rect(kFront, 0.3f, 0.42f, 0.7f, 0.72f, dark, 6);
    for (int i = 0; i < 6; ++i) rect(kFront, 0.31f, 0.46f + i * 0.045f, 0.69f, 0.47f + i * 0.045f, Rgb(70, 70, 76));
    for (float s : {0.06f, 0.74f}) {
        rect(kFront, s, 0.25f, s + 0.2f, 0.5f, Rgb(230, 236, 240), 10);
        rect(kFront, s + 0.03f, 0.3f, s + 0.17f, 0.45f, Rgb(255, 250, 210), 8);
    }
    // Back: tail lights and the plate with the car's number.
    rect(kBack, 0, 0.78f, 1, 1, dark);
    for (float s : {0.04f, 0.74f}) {
        rect(kBack, s, 0.2f, s + 0.22f, 0.45f, Rgb(170, 10, 10), 6);
        rect(kBack, s + 0.03f, 0.25f, s + 0.19f, 0.4f, Rgb(255, 60, 40), 5);
    }
    rect(kBack, 0.36f, 0.45f, 0.64f, 0.72f, Rgb(236, 236, 228), 4);
    TextRenderer bold("DejaVuSans-Bold.ttf");
    {
        bold.SetPixelSize(24);
        std::string plate = "VD " + std::to_string(c.number);
        float w = bold.Measure(plate);
        // Starting half the measured width left of the middle keeps plates with one or two digits
        // centred.
        bold.Draw(img, plate, (Lerp(kBack.u0, kBack.u1, 0.5f)) * S - w / 2, Lerp(kBack.v0, kBack.v1, 0.68f) * S, dark);
    }
    // Windscreens.
    for (const UVRect* r : {&kScreen, &kRearScreen}) {
        rect(*r, 0.06f, 0.1f, 0.94f, 0.92f, glass, 8);
        img.Line(Lerp(r->u0, r->u1, 0.25f) * S, Lerp(r->v0, r->v1, 0.3f) * S, Lerp(r->u0, r->u1, 0.4f) * S,
                 Lerp(r->v0, r->v1, 0.7f) * S, 6, glassLight);
    }
    // Top: bonnet and roof stripes along the car, the race number on a disc.
    if (c.stripes == 1) rect(kTop, 0, 0.4f, 1, 0.6f, c.trim);
    if (c.stripes == 2)
        for (float t : {0.33f, 0.57f}) rect(kTop, 0, t, 1, t + 0.1f, c.trim);
    {
        // Drawn after the stripes so that the disc covers them. The body, the cabin roof and the
        // spoiler wing all map their upper face to kTop, so stripes and number show on each of
        // them.
        float cx = Lerp(kTop.u0, kTop.u1, 0.5f) * S, cy = Lerp(kTop.v0, kTop.v1, 0.5f) * S;
        img.FillCircle(cx, cy, 26, Rgb(245, 245, 245));
        bold.SetPixelSize(30);
        std::string num = std::to_string(c.number);
        bold.Draw(img, num, cx - bold.Measure(num) / 2, cy + 11, dark);
    }
    // One flat colour, so parts such as the wing's edges, the spoiler posts and the light bar can
    // borrow this region whatever their proportions.
    rect(kUnder, 0, 0, 1, 1, dark);
    WriteJpg(std::string("Texture/") + c.skin, img, 90);
}

// Builds the callback that gives each box face its atlas region. The rectangles are captured by
// value, so the callback stays valid after this call returns. Both z faces fall to the default
// case and share one side picture.
FaceUV MapFaces(const UVRect& px, const UVRect& nx, const UVRect& side, const UVRect& top, const UVRect& bottom) {
    return [=](int f, float s, float t, float& u, float& v) {
        switch (f) {
            case kFacePosX: px.Map(s, t, u, v); break;
            case kFaceNegX: nx.Map(s, t, u, v); break;
            case kFacePosY: top.Map(s, t, u, v); break;
            case kFaceNegY: bottom.Map(s, t, u, v); break;
            default: side.Map(s, t, u, v); break;
        }
    };
}

// Builds the body standing on the ground plane y = 0, saves it and returns the extents of the
// finished model, spoiler and light bar included. Each part uses the one material made from the
// car's skin, which PaintSkin writes under the same name.
Vec3 BuildBody(const CarSpec& c) {
    Model m;
    int paint = m.AddMaterial({c.skin, c.paint.r, c.paint.g, c.paint.b});
    // Has to stay equal to kBodyClearance in CarFiles.cpp, which places the body centre and the
    // collision boxes from it.
    const float clearance = 0.28f;
    float hl = c.length / 2, hw = c.width / 2, hb = c.bodyHeight / 2;
    float bodyY = clearance + hb;

    // The corner radius is capped at 0.7 of the half height so that low bodies keep some flat
    // side: the Falcon gets 0.275 * 0.7, about 0.19, instead of 0.22.
    Shape body = RoundedBox({hl, hb, hw}, std::min(0.22f, hb * 0.7f), 3, 6, MapFaces(kFront, kBack, kSide, kTop, kUnder));
    // The shaping works on the box while it is still centred on the origin, which the formulas for
    // up, nose and tail rely on; the lift to bodyY comes last.
    body.Deform([&](const Vec3& p) {
        Vec3 q = p;
        float up = (p.y + hb) / (2 * hb);  // 0 at the sill, 1 on top
        float nose = Clamp((p.x - (hl - 1.0f)) / 1.0f, 0, 1);
        // The drop grows with the square of the way along the last 1.0 of the nose, so the bonnet
        // curves down without a crease, and the factor up leaves the sill where it is.
        q.y -= c.noseDrop * nose * nose * up * 2 * hb;
        float tail = Clamp((-p.x - (hl - 0.5f)) / 0.5f, 0, 1);
        q.y -= 0.05f * tail * up;
        // A parabola across the car: the full crown on the centre line, nothing at the side edges.
        q.y += c.crown * up * (1 - (p.z / hw) * (p.z / hw));
        // Slight tumblehome: the upper side leans in.
        q.z *= 1 - 0.04f * up;
        return q + Vec3(0, bodyY, 0);
    });
    // Normals are worked out only now, since the deformation has changed the surface.
    body.SmoothNormals();
    m.Add("Body", paint, body);

    // The cabin starts 0.08 below the nominal top of the body, so the two shapes overlap instead
    // of meeting at an open seam.
    float hc = c.cabinHeight / 2, cabinBase = clearance + c.bodyHeight - 0.08f;
    Shape cabin = RoundedBox({c.cabinLength / 2, hc, hw * 0.9f}, 0.16f, 3, 4, MapFaces(kScreen, kRearScreen, kCabinSide, kTop, kUnder));
    cabin.Deform([&](const Vec3& p) {
        float up = (p.y + hc) / (2 * hc);
        Vec3 q = p;
        float front = p.x > 0 ? c.taperFront : c.taperRear;
        // The pull towards the middle grows with height, which slopes the screens. At the roof the
        // Falcon's front edge keeps 1 - 0.5 * 1.2 = 0.4 of its distance from the cabin's centre.
        q.x = p.x * (1 - up * front * 1.2f);
        q.z = p.z * (1 - up * c.taperSide);
        q.y += 0.04f * up * (1 - (p.z / hw) * (p.z / hw));
        return q + Vec3(c.cabinOffset, cabinBase + hc, 0);
    });
    cabin.SmoothNormals();
    m.Add("Cabin", paint, cabin);

    if (c.spoiler) {
        float x = -hl + 0.25f, y = clearance + c.bodyHeight + 0.18f;
        Shape wing = RoundedBox({0.2f, 0.035f, hw * 0.95f}, 0.03f, 1, 2, MapFaces(kUnder, kUnder, kUnder, kTop, kUnder));
        wing.Translate({x, y, 0});
        m.Add("Spoiler", paint, wing);
        for (float z : {-hw * 0.6f, hw * 0.6f}) {
            Shape post = Box({0.05f, 0.1f, 0.03f}, kUnder);
            post.Translate({x, y - 0.12f, z});
            m.Add("Spoiler", paint, post);
        }
    }
    if (c.lightBar) {
        float top = cabinBase + c.cabinHeight + 0.02f;
        Shape bar = Box({0.12f, 0.06f, hw * 0.55f}, kUnder);
        bar.Translate({c.cabinOffset + 0.1f, top + 0.06f, 0});
        m.Add("Extras", paint, bar);
        for (float z : {-0.45f, -0.15f, 0.15f, 0.45f}) {
            // The small rectangle lies inside a headlight painted on the front region, so the
            // lamps look lit without a texture of their own.
            Shape lamp = Cylinder(0.08f, 0.05f, 10, kFront, UVRect{0.08f, 0.57f, 0.13f, 0.6f});
            // The turn about z lays the cylinder's axis along the car, so the lamps face ahead.
            lamp.RotateZ(-90).Translate({c.cabinOffset + 0.24f, top + 0.07f, z * hw});
            m.Add("Extras", paint, lamp);
        }
    }
    m.Save("Cars/" + std::string(c.file));
    return m.Extents();
}

// ---- wheels --------------------------------------------------------------------

struct WheelSpec {
    const char* file;
    const char* skin;
    // rimRatio is the rim's radius over the wheel's. PaintWheel and BuildWheel both use it, which
    // keeps the painted rim on the modelled one.
    float radius, width, rimRatio;
    int spokes;
    Color rim;
    bool chunky;
};

const WheelSpec kWheels[] = {
    {"Wheel_Std.emd", "Wheel_Std.jpg", 0.37f, 0.28f, 0.62f, 0, Rgb(190, 194, 200), false},
    {"Wheel_Sport.emd", "Wheel_Sport.jpg", 0.35f, 0.3f, 0.7f, 5, Rgb(210, 214, 222), false},
    {"Wheel_Offroad.emd", "Wheel_Offroad.jpg", 0.42f, 0.36f, 0.55f, 0, Rgb(60, 62, 68), true},
};

void PaintWheel(const WheelSpec& w) {
    Image img(512, 256, Rgb(28, 28, 30));
    // Left square: the side seen along the axle.
    float cx = 128, cy = 128, R = 128;
    img.FillCircle(cx, cy, R, Rgb(30, 30, 32));
    img.StrokeCircle(cx, cy, R * 0.82f, 2, Rgb(52, 52, 56));
    float rim = R * w.rimRatio;
    img.FillCircle(cx, cy, rim, w.rim);
    img.StrokeCircle(cx, cy, rim - 4, 4, w.rim * 0.7f);
    // With spokes, a dark recess is laid first and the spokes are drawn over it; with 0 the rim
    // stays solid and gets a ring of eight holes.
    if (w.spokes) {
        img.FillCircle(cx, cy, rim - 8, Rgb(40, 40, 44));
        for (int i = 0; i < w.spokes; ++i) {
            float a = i * kTau / w.spokes;
            img.Line(cx, cy, cx + std::cos(a) * (rim - 6), cy + std::sin(a) * (rim - 6), 18, w.rim);
        }
    } else {
        for (int i = 0; i < 8; ++i) {
            float a = i * kTau / 8;
            img.FillCircle(cx + std::cos(a) * rim * 0.62f, cy + std::sin(a) * rim * 0.62f, rim * 0.12f, w.rim * 0.45f);
        }
    }
    // The hub comes after the spokes to cover the point where they meet, and the bolts go on top
    // of it.
    img.FillCircle(cx, cy, rim * 0.28f, w.rim * 0.8f);
    for (int i = 0; i < 5; ++i) {
        float a = i * kTau / 5;
        img.FillCircle(cx + std::cos(a) * rim * 0.17f, cy + std::sin(a) * rim * 0.17f, 3.5f, Rgb(60, 60, 64));
    }
    // Right square: the tread, u round the wheel, v across it.
    int blocks = w.chunky ? 16 : 28;
    // Two rows of blocks with a plain groove between them, the second row shifted by part of a
    // block. The count sets the pitch: 16 chunky blocks are 16 pixels apart, each 9.6 wide.
    for (int i = 0; i < blocks; ++i) {
        float x0 = 256 + i * 256.0f / blocks;
        float bw = 256.0f / blocks * (w.chunky ? 0.6f : 0.45f);
        img.FillRect(x0 + 2, 30, x0 + 2 + bw, 118, Rgb(48, 48, 50));
        img.FillRect(x0 + 2 + bw * (w.chunky ? 0.5f : 0.3f), 138, x0 + 2 + bw * (w.chunky ? 1.5f : 1.3f), 226, Rgb(48, 48, 50));
    }
    WriteJpg(std::string("Texture/") + w.skin, img, 90);
}

void BuildWheel(const WheelSpec& w) {
    Model m;
    int mat = m.AddMaterial({w.skin, 0.2f, 0.2f, 0.2f});
    float R = w.radius, hw = w.width / 2, rr = R * w.rimRatio, shoulder = R * 0.93f;
    const int seg = 24;
    Shape tread = Lathe({{shoulder, -hw}, {R, -hw * 0.7f}, {R, hw * 0.7f}, {shoulder, hw}}, seg, 1, 0, 1);
    // Squeezes u from 0..1 into 0.5..1, the tread half of the image.
    tread.MapUV([](MeshVert& v) { v.u = 0.5f + 0.5f * v.u; });
    // Side faces: the tyre wall and the rim, mapped flat onto the side image.
    Shape sides;
    sides.Append(Lathe({{rr, -hw}, {shoulder, -hw}}, seg, 1, 0, 1, false));
    sides.Append(Lathe({{shoulder, hw}, {rr, hw}}, seg, 1, 0, 1, false));
    sides.Append(Disc(rr, -hw, seg, false, UVRect{}));
    sides.Append(Disc(rr, hw, seg, true, UVRect{}));
    // Projects the side faces flat, replacing the empty rectangles given above. A point at radius
    // R lands 128 pixels from the centre of the left square, so the sport rim at 0.7 R falls at
    // 89.6, just where PaintWheel draws it. This reads x and z and so has to come before the turn
    // below.
    sides.MapUV([&](MeshVert& v) {
        v.u = 0.25f + 0.25f * v.p.x / R;
        v.v = 0.5f + 0.5f * v.p.z / R;
    });
    Shape all = tread;
    all.Append(sides);
    all.RotateX(90);  // the axle along z
    m.Add("Wheel", mat, all);
    m.Save("Cars/" + std::string(w.file));
}

}  // namespace

namespace {
std::vector<CarModelInfo> g_carModels;
}

// Empty until BuildCarMeshes has run, so the car files, which look their bodies up here, have to
// be written after it. A later run clears the list and invalidates references to its entries.
const std::vector<CarModelInfo>& CarModels() { return g_carModels; }

void BuildCarMeshes() {
    g_carModels.clear();
    for (const CarSpec& c : kCars) {
        PaintSkin(c);
        Vec3 size = BuildBody(c);
        float wheelDiameter = 0;
        for (const WheelSpec& w : kWheels)
            if (std::string(w.file) == c.wheel) wheelDiameter = w.radius * 2;
        // The extents go in as length, width, height, that is x, z, y. The last value is the
        // track: 0.1 less than the body width puts each wheel's centre 0.05 inside the nominal
        // side.
        g_carModels.push_back({c.name, c.file, c.wheel, size.x, size.z, size.y, wheelDiameter, c.wheelBase, c.width - 0.1f});
    }
    // Cars share wheels, so each wheel is painted and built once, outside the car loop.
    for (const WheelSpec& w : kWheels) {
        PaintWheel(w);
        BuildWheel(w);
    }
}

}  // namespace content
