// The unit primitives the engine and the physics editor draw, and the
// scenery of the tracks: start arch, trees, rocks, fence, barrel, crate and a
// small building, with their material textures under "Texture/".
#include <cmath>

#include "tools/content/Image.h"
#include "tools/content/ImageWriters.h"
#include "tools/content/MeshBuilder.h"
#include "tools/content/MeshFamilies.h"
#include "tools/content/TextRenderer.h"

namespace content {

namespace {

// Paints textures in code and builds the meshes that use them. The two entry points at the end
// each paint first, then build Shapes, move or deform them, add them to a Model under a part name
// and material, and save it. Meshes refer to textures by file name and by UV ranges tied to the
// painted layout, as with the arch's halves or the wall's door and windows, so a picture and its
// mesh must change together. Noise and random numbers use fixed seeds, so results repeat from run
// to run.
const float kTau = 2 * kPi;

// ---- material textures ------------------------------------------------------

void PaintPrimitiveTextures() {
    Image sphere(256, 128);
    sphere.Paint([](float u, float v) {
        float lat = std::fabs(std::sin(v * kPi * 8)), lon = std::fabs(std::sin(u * kPi * 16));
        // The sines are 0 at multiples of 1/8 in v and 1/16 in u. The reversed edges make
        // SmoothStep 1 there and 0 from 0.12 on, which draws grid lines.
        float line = std::max(SmoothStep(0.12f, 0.0f, lat), SmoothStep(0.12f, 0.0f, lon));
        Color c = Mix(Rgb(200, 230, 255), Rgb(120, 170, 230), v);
        return Mix(c, Color(1, 1, 1), line * 0.6f);
    });
    WriteJpg("Texture/Mat_Sphere.jpg", sphere);

    Image panel(128, 128, Rgb(150, 152, 158));
    panel.FillRect(0, 0, 128, 128, Rgb(70, 72, 80));
    panel.FillRoundRect(6, 6, 122, 122, 6, Rgb(168, 170, 178));
    panel.Line(14, 14, 114, 114, 6, Rgb(120, 122, 130));
    panel.Line(114, 14, 14, 114, 6, Rgb(120, 122, 130));
    WriteJpg("Texture/Mat_Cube.jpg", panel);

    Image cyl(128, 128);
    cyl.Paint([](float u, float v) {
        float band = std::fabs(std::sin(u * kPi * 4));
        Color c = Mix(Rgb(190, 120, 40), Rgb(230, 170, 70), band);
        // Dark ends: BuildPrimitiveMeshes maps the caps to v 0 to 0.08, so they take this colour.
        if (v < 0.08f || v > 0.92f) c = Rgb(60, 60, 66);
        return c;
    });
    WriteJpg("Texture/Mat_Cylinder.jpg", cyl);
}

void PaintSceneryTextures() {
    {
        Noise n(401);
        Image bark(256, 256);
        bark.Paint([&](float u, float v) {
            // Sixteen cells across and two along stretch the noise into upright streaks.
            float streak = n.FbmXY(u, v, 16, 2, 4);
            float ridges = std::sin(u * kTau * 10 + streak * 8);
            Color c = Mix(Rgb(62, 44, 30), Rgb(110, 82, 56), Clamp(0.5f + streak, 0, 1));
            return c * (0.85f + 0.15f * ridges);
        });
        WriteJpg("Texture/Mat_Bark.jpg", bark);
    }
    {
        Noise n(402);
        Rng rng(403);
        Image birch(256, 256);
        birch.Paint([&](float u, float v) {
            float g = n.Fbm(u, v, 8, 3);
            return Mix(Rgb(222, 220, 210), Rgb(240, 238, 230), Clamp(0.5f + g, 0, 1));
        });
        for (int i = 0; i < 60; ++i) {
            float x = rng.Range(0, 256), y = rng.Range(0, 256), w = rng.Range(8, 40);
            birch.FillRoundRect(x, y, x + w, y + rng.Range(2, 5), 2, Rgb(40, 36, 34));
            // The same mark one image width to the left, so one that runs off the right edge goes
            // on at the left: 240 to 270 also draws -16 to 14.
            birch.FillRoundRect(x - 256, y, x + w - 256, y + 4, 2, Rgb(40, 36, 34));
        }
        WriteJpg("Texture/Mat_BirchBark.jpg", birch);
    }
    {
        Noise n(404), m(405);
        Image pine(256, 256);
        pine.Paint([&](float u, float v) {
            // Two noises stretched in opposite directions cross like needles.
            float needles = n.ValueXY(u, v, 64, 20) * 0.5f + n.ValueXY(u, v, 20, 64) * 0.5f;
            float clumps = m.Fbm(u, v, 4, 4);
            Color c = Mix(Rgb(20, 54, 30), Rgb(44, 92, 46), Clamp(0.5f + clumps * 1.3f, 0, 1));
            return c * (0.8f + 0.3f * needles);
        });
        WriteJpg("Texture/Mat_Pine.jpg", pine);
    }
    {
        Noise n(406), m(407);
        Image canopy(256, 256);
        canopy.Paint([&](float u, float v) {
            float cells = n.Cells(u, v, 12);
            float tone = m.Fbm(u, v, 4, 4);
            Color c = Mix(Rgb(40, 84, 28), Rgb(96, 146, 52), Clamp(0.5f + tone, 0, 1));
            // Brightness is 1.15 where the cell value is under 0.1 and 0.65 from 0.7 up, which
            // makes the cells stand out as clumps.
            return c * (0.65f + 0.5f * SmoothStep(0.7f, 0.1f, cells));
        });
        WriteJpg("Texture/Mat_Canopy.jpg", canopy);
    }
    {
        // Leaf clusters on transparent for crossed cards: alpha-tested.
        Rng rng(408);
        // Clear but still green, so that filtering at a leaf's edge blends towards green and not
        // black.
        Image leaves(256, 256, Rgb(70, 120, 40, 0));
        for (int i = 0; i < 700; ++i) {
            float cx = 128 + rng.Range(-1, 1) * 110, cy = 128 + rng.Range(-1, 1) * 110;
            // Rounds off the cluster. Centres stay within 110 of the middle on both axes and
            // leaves reach at most 11 further, so none is cut by the image border.
            if (std::hypot(cx - 128, (cy - 128) * 1.1f) > 118) continue;
            float a = rng.Range(0, kTau), len = rng.Range(6, 11);
            // d is half the leaf's length and p, at right angles, 0.45 of that; the four tips make
            // a diamond.
            float dx = std::cos(a) * len, dy = std::sin(a) * len, px = -dy * 0.45f, py = dx * 0.45f;
            Color c = Mix(Rgb(64, 118, 36), Rgb(150, 186, 70), rng.Uniform());
            leaves.FillPolygon({cx - dx, cy - dy, cx + px, cy + py, cx + dx, cy + dy, cx - px, cy - py}, c);
        }
        // TGA because the alpha must be kept; JPEG has none.
        WriteTga("Texture/Mat_BirchLeaves.tga", leaves);
    }
    {
        Noise n(409), c(410);
        Image rock(256, 256);
        rock.Paint([&](float u, float v) {
            float broad = n.Fbm(u, v, 4, 6, 0.55f);
            float cracks = c.Cells(u, v, 6);
            Color col = Mix(Rgb(92, 88, 84), Rgb(156, 150, 140), Clamp(0.5f + broad, 0, 1));
            // A crack is drawn where the cell value is near 0.5, up to 0.06 away.
            float crack = SmoothStep(0.06f, 0.0f, std::fabs(cracks - 0.5f));
            float moss = SmoothStep(0.15f, 0.4f, broad);
            col = Mix(col, Rgb(80, 100, 50), moss * 0.5f);
            return col * (1 - 0.35f * crack);
        });
        WriteJpg("Texture/Mat_Rock.jpg", rock);
    }
    {
        Noise n(411);
        Image wood(256, 256);
        wood.Paint([&](float u, float v) {
            float plank = std::floor(v * 4);
            // The shift by plank breaks the grain at the joints, so the four planks look like
            // separate boards.
            float grain = n.FbmXY(u + plank * 0.37f, v, 1, 4, 4);
            float rings = std::sin((v * 40 + grain * 6) * kPi);
            Color c = Mix(Rgb(120, 84, 50), Rgb(168, 124, 78), Clamp(0.5f + grain + plank * 0.05f - 0.1f, 0, 1));
            c = c * (0.9f + 0.1f * rings);
            // The first 4 % of a plank is the dark joint, about 2.5 of its 64 rows.
            if (std::fmod(v * 4, 1.0f) < 0.04f) c = c * 0.55f;
            return c;
        });
        WriteJpg("Texture/Mat_Wood.jpg", wood);

        // A copy, so the frame and bolts leave the plain wood picture unchanged.
        Image crate = wood;
        Color frame = Rgb(92, 62, 36);
        crate.FillRect(0, 0, 256, 26, frame);
        crate.FillRect(0, 230, 256, 256, frame);
        crate.FillRect(0, 0, 26, 256, frame);
        crate.FillRect(230, 0, 256, 256, frame);
        crate.Line(26, 230, 230, 26, 26, frame);
        for (float x : {13.0f, 243.0f})
            for (float y : {13.0f, 243.0f}) crate.FillCircle(x, y, 4, Rgb(50, 50, 54));
        WriteJpg("Texture/Mat_Crate.jpg", crate);
    }
    {
        Noise n(412);
        Image barrel(256, 256);
        barrel.Paint([&](float u, float v) {
            float rust = n.Fbm(u, v, 8, 4);
            Color c = Mix(Rgb(170, 40, 30), Rgb(120, 60, 40), SmoothStep(0.1f, 0.5f, rust));
            float hoop = 0;
            // Full hoop colour within 0.01 of a height, none beyond 0.025; max keeps the
            // strongest.
            for (float h : {0.06f, 0.33f, 0.67f, 0.94f}) hoop = std::max(hoop, SmoothStep(0.025f, 0.01f, std::fabs(v - h)));
            c = Mix(c, Rgb(90, 90, 96), hoop);
            return c * (0.85f + 0.15f * std::cos(u * kTau * 2));
        });
        WriteJpg("Texture/Mat_Barrel.jpg", barrel);
    }
    {
        // Walls: the left half has the door, the right half a window.
        Noise n(413);
        Image wall(512, 256);
        wall.Paint([&](float u, float v) {
            float g = n.Fbm(u, v, 8, 4);
            Color c = Mix(Rgb(196, 180, 150), Rgb(222, 208, 178), Clamp(0.5f + g, 0, 1));
            if (std::fmod(v * 8, 1.0f) < 0.05f) c = c * 0.85f;  // board lines
            return c;
        });
        Color wood = Rgb(110, 74, 44), glass = Rgb(70, 96, 120);
        wall.FillRect(96, 86, 160, 256, wood);
        wall.FillRect(102, 92, 154, 256, Rgb(140, 96, 58));
        wall.FillCircle(146, 180, 4, Rgb(200, 190, 120));
        // The windows at 300 and 410 are in the right half. BuildBuilding's side walls show pixels
        // 256 to 409.6, which ends just before the one at 410.
        for (float x0 : {20.0f, 190.0f, 300.0f, 410.0f}) {
            wall.FillRect(x0, 80, x0 + 70, 160, wood);
            wall.FillRect(x0 + 6, 86, x0 + 64, 154, glass);
            wall.FillRect(x0 + 33, 86, x0 + 37, 154, wood);
            wall.FillRect(x0 + 6, 118, x0 + 64, 122, wood);
            wall.Line(x0 + 12, 96, x0 + 26, 110, 3, Color(1, 1, 1, 0.4f));
        }
        wall.FillRect(0, 0, 512, 8, Rgb(90, 70, 50));
        wall.FillRect(0, 248, 512, 256, Rgb(90, 80, 70));
        WriteJpg("Texture/Mat_Wall.jpg", wall);

        Image roof(256, 256);
        Noise m(414);
        roof.Paint([&](float u, float v) {
            float row = std::floor(v * 8);
            float x = u * 8 + (int(row) % 2) * 0.5f;
            float fx = x - std::floor(x), fy = v * 8 - row;
            float arc = std::sqrt(std::max(0.0f, 1 - std::pow((fx - 0.5f) * 2, 2.0f)));
            // Inside the curve the tile is lit and darkens downwards from 1 to at most 0.775; past
            // it the gap is 0.55. In the middle of a tile arc is 1, so the tile ends at fy 0.9.
            float shade = fy < arc * 0.9f ? 1.0f - 0.25f * fy : 0.55f;
            float g = m.Fbm(u, v, 8, 3);
            Color c = Mix(Rgb(140, 52, 36), Rgb(176, 82, 52), Clamp(0.5f + g, 0, 1));
            return c * shade;
        });
        WriteJpg("Texture/Mat_Roof.jpg", roof);
    }
    {
        // Arch: the banner (top half, checker with the word) and the pillars
        // (bottom half, red and white bands).
        Image arch(512, 256);
        arch.Paint([](float u, float v) {
            if (v < 0.5f) {
                int cx = int(u * 32), cy = int(v * 2 * 4);
                bool dark = (cx + cy) % 2 == 0;
                return dark ? Rgb(24, 24, 28) : Rgb(236, 236, 236);
            }
            bool red = int((v - 0.5f) * 2 * 6) % 2 == 0;
            return red ? Rgb(200, 36, 30) : Rgb(236, 236, 232);
        });
        // Covers the checks behind the word and stays in the top 128 rows, the banner half.
        arch.FillRect(112, 14, 400, 114, Rgb(20, 26, 60));
        arch.FillRect(116, 18, 396, 110, Rgb(36, 60, 150));
        TextRenderer bold("DejaVuSans-Bold.ttf");
        bold.SetPixelSize(72);
        std::string word = "START";
        float w = bold.Measure(word);
        bold.Draw(arch, word, 256 - w / 2, 90, Rgb(255, 230, 90));
        WriteJpg("Texture/Mat_Arch.jpg", arch);
    }
}

// ---- models --------------------------------------------------------------------

void SingleShape(const std::string& file, const MeshMaterial& mat, const Shape& shape) {
    Model m;
    int id = m.AddMaterial(mat);
    m.Add("Main", id, shape);
    m.Save(file);
}

// A bumpy ball for rocks and canopies: radius scaled per direction.
Shape Lumpy(float radius, const Vec3& squash, uint64_t seed, float amount, int segments, int rings) {
    Rng rng(seed);
    struct Wave {
        Vec3 dir;
        float freq, phase, amp;
    };
    std::vector<Wave> waves;
    for (int i = 0; i < 7; ++i)
        waves.push_back({Normalize({rng.Range(-1, 1), rng.Range(-1, 1), rng.Range(-1, 1)}), rng.Range(1.5f, 4.5f),
                         rng.Range(0, kTau), rng.Range(0.4f, 1.0f)});
    Shape sh = Sphere(1.0f, segments, rings);
    // The radius depends on direction alone, so vertices that share a place, as at the sphere's
    // seam, move together and no crack opens.
    sh.Deform([&](const Vec3& p) {
        Vec3 d = Normalize(p);
        float r = 1;
        // Seven waves, each divided by seven and doubled, change r by at most 2 * amount: 0.6 for
        // the 0.3 of Rock2. amount must stay below 0.5 or the radius could reach zero.
        for (const Wave& w : waves) r += amount * w.amp / waves.size() * std::sin(Dot(d, w.dir) * w.freq + w.phase) * 2;
        Vec3 q = d * (radius * r);
        return Vec3(q.x * squash.x, q.y * squash.y, q.z * squash.z);
    });
    // The sphere's own normals no longer fit the bumps.
    sh.SmoothNormals();
    return sh;
}

void BuildArch() {
    Model m;
    int mat = m.AddMaterial({"Mat_Arch.jpg", 1, 1, 1});
    const UVRect banner{0, 0, 1, 0.5f}, pillar{0, 0.5f, 1, 1};
    for (float x : {-12.0f, 12.0f}) {
        Shape p = Box({0.6f, 3.5f, 0.6f}, [&](int f, float s, float t, float& u, float& v) {
            (void)f;
            pillar.Map(s * 0.25f, t, u, v);
        });
        // Half height 3.5 raised by 3.5 puts the base at 0 and the top at 7, where the beam's
        // underside, 8 - 1, rests.
        p.Translate({x, 3.5f, 0});
        m.Add("Pillars", mat, p);
        Shape foot = Box({0.9f, 0.25f, 0.9f}, UVRect{0.0f, 0.9f, 0.2f, 1.0f});
        foot.Translate({x, 0.25f, 0});
        m.Add("Pillars", mat, foot);
    }
    // Half width 12.6 is the pillar's offset 12 plus its half width 0.6, so the ends are flush.
    Shape beam = Box({12.6f, 1.0f, 0.35f}, [&](int f, float s, float t, float& u, float& v) {
        if (f == kFacePosZ || f == kFaceNegZ) {
            banner.Map(f == kFacePosZ ? 1 - s : s, t, u, v);  // the word reads the right way from both sides
        } else {
            // v runs from 0.5 to 0.55 here, inside the first red band, which makes top, bottom and
            // ends plain red.
            pillar.Map(s, t * 0.1f, u, v);
        }
    });
    beam.Translate({0, 8.0f, 0});
    m.Add("Banner", mat, beam);
    m.Save("StartArch.emd");
}

void BuildTrees() {
    {
        Model m;
        int bark = m.AddMaterial({"Mat_Bark.jpg", 0.5f, 0.35f, 0.2f});
        int needles = m.AddMaterial({"Mat_Pine.jpg", 0.2f, 0.45f, 0.2f});
        Shape trunk = Lathe({{0.42f, 0}, {0.34f, 2.0f}, {0.2f, 9.0f}, {0.05f, 11.5f}}, 10, 2, 0, 3);
        m.Add("Trunk", bark, trunk);
        // Radius, foot and tip heights. Tiers overlap: the second starts at 4.2, below the first
        // one's tip at 5.6.
        const float tiers[4][3] = {{3.8f, 1.8f, 5.6f}, {3.0f, 4.2f, 7.6f}, {2.2f, 6.4f, 9.6f}, {1.4f, 8.4f, 12.0f}};
        for (const auto& t : tiers) {
            // A cone with a slightly sagging, ragged rim.
            Shape cone = Lathe({{0.0f, t[1] + 0.4f}, {t[0], t[1]}, {t[0] * 0.55f, (t[1] + t[2]) * 0.5f}, {0.0f, t[2]}}, 14, 3, 0, 1);
            Rng rng(uint64_t(t[1] * 100));
            std::vector<float> rag(15);
            for (auto& r : rag) r = rng.Range(0.85f, 1.1f);
            cone.Deform([&](const Vec3& p) {
                float a = std::atan2(p.z, p.x);
                // Angles -pi and pi both give index 0, so the two edges of the seam get the same
                // factor and stay joined.
                int i = int((a + kPi) / kTau * 14 + 0.5f) % 14;
                // k is 0 on the axis and 1 at the rim, so the tip stays put and the rim takes the
                // full factor.
                float k = std::hypot(p.x, p.z) / t[0];
                float f = 1 + (rag[i] - 1) * k;
                return Vec3(p.x * f, p.y - 0.3f * k * (rag[i] - 0.85f), p.z * f);
            });
            cone.SmoothNormals();
            m.Add("Crown", needles, cone);
        }
        m.Save("Tree_Pine.emd");
    }
    {
        Model m;
        int bark = m.AddMaterial({"Mat_Bark.jpg", 0.5f, 0.35f, 0.2f});
        int leaves = m.AddMaterial({"Mat_Canopy.jpg", 0.3f, 0.55f, 0.2f});
        Shape trunk = Lathe({{0.7f, 0}, {0.5f, 1.0f}, {0.42f, 3.5f}, {0.25f, 5.5f}}, 10, 2, 0, 2);
        m.Add("Trunk", bark, trunk);
        for (float side : {-1.0f, 1.0f}) {
            Shape branch = Lathe({{0.22f, 0}, {0.12f, 2.4f}}, 6, 1, 0, 1);
            // Rotate first, about the foot at the origin, then lift to 3.6; the other way round
            // would swing the branch off the trunk.
            branch.RotateZ(side * 40).Translate({0, 3.6f, 0});
            m.Add("Trunk", bark, branch);
        }
        const float blobs[5][4] = {{0, 6.6f, 0, 3.2f}, {1.8f, 5.6f, 0.6f, 2.3f}, {-1.9f, 5.8f, -0.4f, 2.4f},
                                   {0.3f, 5.6f, 1.9f, 2.2f}, {-0.2f, 5.4f, -1.9f, 2.1f}};
        int k = 0;
        for (const auto& b : blobs) {
            Shape s = Lumpy(b[3], {1, 0.85f, 1}, 500 + k++, 0.16f, 16, 10);
            // A whole number of repeats keeps the texture joined at the seam.
            s.MapUV([](MeshVert& v) { v.u *= 2; });
            s.Translate({b[0], b[1], b[2]});
            m.Add("Crown", leaves, s);
        }
        m.Save("Tree_Oak.emd");
    }
    {
        Model m;
        int bark = m.AddMaterial({"Mat_BirchBark.jpg", 0.9f, 0.9f, 0.85f});
        int leaves = m.AddMaterial({"Mat_BirchLeaves.tga", 0.4f, 0.7f, 0.3f});
        Shape trunk = Lathe({{0.24f, 0}, {0.2f, 2.0f}, {0.12f, 8.0f}, {0.04f, 10.0f}}, 8, 1, 0, 3);
        m.Add("Trunk", bark, trunk);
        // Crossed leaf cards, drawn in the alpha pass.
        for (int tier = 0; tier < 3; ++tier) {
            // Tiers start at 3.5, 5.5 and 7.5 with cards 5.2, 4.2 and 3.2 square, so they overlap
            // and narrow upwards.
            float y0 = 3.5f + tier * 2.0f, half = 2.6f - tier * 0.5f;
            for (int c = 0; c < 3; ++c) {
                Shape card;
                Vec3 n(0, 0, 1);
                uint32_t a = card.Add({-half, y0, 0}, n, 0, 1), b = card.Add({half, y0, 0}, n, 1, 1);
                uint32_t d = card.Add({half, y0 + 2 * half, 0}, n, 1, 0), e = card.Add({-half, y0 + 2 * half, 0}, n, 0, 0);
                card.Quad(a, b, d, e);
                card.DoubleSided();
                // Three cards 60 degrees apart cross at the trunk; 25 more per tier keeps the
                // tiers from lining up.
                card.RotateY(c * 60.0f + tier * 25.0f);
                m.Add("Leaves", leaves, card);
            }
        }
        m.Save("Tree_Birch.emd");
    }
}

void BuildRocks() {
    const struct {
        const char* file;
        Vec3 squash;
        float amount;
    } rocks[3] = {{"Rock1.emd", {1.3f, 0.7f, 1.0f}, 0.22f}, {"Rock2.emd", {1.0f, 0.9f, 0.8f}, 0.3f}, {"Rock3.emd", {1.6f, 0.5f, 1.2f}, 0.18f}};
    for (int i = 0; i < 3; ++i) {
        // Left centred on the origin, so about half the rock is below y 0, unlike the props.
        Shape s = Lumpy(1.5f, rocks[i].squash, 600 + i, rocks[i].amount, 20, 12);
        s.MapUV([](MeshVert& v) { v.u *= 2; });
        SingleShape(rocks[i].file, {"Mat_Rock.jpg", 0.6f, 0.6f, 0.6f}, s);
    }
}

void BuildProps() {
    {
        Model m;
        int wood = m.AddMaterial({"Mat_Wood.jpg", 0.7f, 0.5f, 0.3f});
        for (float x : {-3.0f, 3.0f}) {
            Shape post = Box({0.12f, 0.75f, 0.12f}, UVRect{0, 0, 0.1f, 0.5f});
            post.Translate({x, 0.75f, 0});
            m.Add("Main", wood, post);
        }
        for (float y : {0.55f, 1.15f}) {
            Shape rail = Box({3.2f, 0.1f, 0.05f}, UVRect{0, 0, 1, 0.25f});
            // Moved 0.1 forward, the rail's face is at 0.15, in front of the post's at 0.12.
            rail.Translate({0, y, 0.1f});
            m.Add("Main", wood, rail);
        }
        m.Save("Fence.emd");
    }
    {
        Model m;
        int mat = m.AddMaterial({"Mat_Barrel.jpg", 0.7f, 0.2f, 0.15f});
        std::vector<std::pair<float, float>> prof;
        for (int i = 0; i <= 8; ++i) {
            float t = i / 8.0f;
            // Radius 0.42 at both ends, where the lids of 0.42 fit, and 0.47 in the middle.
            prof.push_back({0.42f + 0.05f * std::sin(t * kPi), t * 1.3f});
        }
        m.Add("Main", mat, Lathe(prof, 16, 1, 0, 1));
        // Lies between the hoops at 0.33 and 0.67, so the lids show painted metal.
        UVRect lid{0.0f, 0.35f, 0.3f, 0.65f};
        m.Add("Main", mat, Disc(0.42f, 1.3f, 16, true, lid));
        m.Add("Main", mat, Disc(0.42f, 0.0f, 16, false, lid));
        m.Save("Barrel.emd");
    }
    {
        Shape crate = Box({0.6f, 0.6f, 0.6f}, UVRect{});
        crate.Translate({0, 0.6f, 0});
        SingleShape("Crate.emd", {"Mat_Crate.jpg", 0.7f, 0.5f, 0.3f}, crate);
    }
}

void BuildBuilding() {
    Model m;
    int wall = m.AddMaterial({"Mat_Wall.jpg", 0.85f, 0.8f, 0.7f});
    int roof = m.AddMaterial({"Mat_Roof.jpg", 0.6f, 0.25f, 0.15f});
    const float hx = 4, hy = 2, hz = 3;
    // The door is on the +z side; the other walls show windows.
    Shape walls = Box({hx, hy, hz}, [&](int f, float s, float t, float& u, float& v) {
        // Half the picture's width for front and back, 0.3 for the sides, which are 6 long against
        // 8.
        float span = (f == kFacePosX || f == kFaceNegX) ? 0.3f : 0.5f;
        float u0 = f == kFacePosZ ? 0.0f : 0.5f;
        u = u0 + s * span;
        v = t;
    });
    walls.Translate({0, hy, 0});
    // No floor: drop the -y face (its two triangles).
    Shape open;
    for (size_t i = 0; i + 2 < walls.tris.size(); i += 3) {
        const MeshVert& a = walls.verts[walls.tris[i]];
        // One vertex decides, as a box face has one flat normal.
        if (a.n.y < -0.5f) continue;
        uint32_t b = open.Add(a.p, a.n, a.u, a.v);
        const MeshVert& c = walls.verts[walls.tris[i + 1]];
        const MeshVert& d = walls.verts[walls.tris[i + 2]];
        // The two Adds may run in either order; each returns its own index, so the triangle's
        // corners stay in order.
        open.Tri(b, open.Add(c.p, c.n, c.u, c.v), open.Add(d.p, d.n, d.u, d.v));
    }
    m.Add("Walls", wall, open);
    // Gables.
    for (float z : {hz, -hz}) {
        Shape g;
        Vec3 n(0, 0, z > 0 ? 1.0f : -1.0f);
        // v up to 0.05 is about the top 13 rows of the picture, above the windows, which begin at
        // row 80.
        g.Tri(g.Add({-hx, 2 * hy, z}, n, 0.5f, 0.05f), g.Add({hx, 2 * hy, z}, n, 1.0f, 0.05f), g.Add({0, 2 * hy + 2.2f, z}, n, 0.75f, 0.0f));
        m.Add("Walls", wall, g);
    }
    // Roof: two slopes with an overhang, ridge along z.
    const float over = 0.5f, ridge = 2 * hy + 2.2f, eave = 2 * hy - over * 2.2f / hx;
    // The eave carries the slope on past the wall: 2.2 over 4 falls 0.275 in the 0.5 overhang,
    // from 4 to 3.725.
    for (float side : {-1.0f, 1.0f}) {
        Shape s;
        // At right angles to the slope: (2.2, 4) dot (4, -2.2) is 0.
        Vec3 n = Normalize({side * 2.2f, hx, 0});
        float xe = side * (hx + over);
        uint32_t a = s.Add({0, ridge, -hz - over}, n, 0, 0), b = s.Add({0, ridge, hz + over}, n, 2, 0);
        uint32_t c = s.Add({xe, eave, hz + over}, n, 2, 1.5f), d = s.Add({xe, eave, -hz - over}, n, 0, 1.5f);
        s.Quad(a, b, c, d);
        // The underside shows below the overhang.
        s.DoubleSided();
        m.Add("Roof", roof, s);
    }
    Shape chimney = Box({0.4f, 0.9f, 0.4f}, UVRect{0.3f, 0.9f, 0.35f, 1.0f});
    // Centre 6.0 and half height 0.9 put the foot at 5.1, the height of the roof at the chimney's
    // outer side, x 2, so no gap shows.
    chimney.Translate({1.6f, ridge - 0.2f, -1.2f});
    m.Add("Walls", wall, chimney);
    m.Save("Cabin.emd");
}

}  // namespace

void BuildPrimitiveMeshes() {
    PaintPrimitiveTextures();
    // Radius 0.5 here and half sides of 0.5 below make ball and cube 1 across, so a scale factor
    // is the size.
    SingleShape("Sphere.emd", {"Mat_Sphere.jpg", 0.8f, 0.9f, 1.0f}, Sphere(0.5f, 24, 16));
    SingleShape("Cube.emd", {"Mat_Cube.jpg", 0.7f, 0.7f, 0.7f}, Box({0.5f, 0.5f, 0.5f}, UVRect{}));
    SingleShape("cylinder.EMD", {"Mat_Cylinder.jpg", 0.9f, 0.6f, 0.2f},
                Cylinder(0.5f, 1.0f, 20, UVRect{0, 0, 1, 1}, UVRect{0, 0, 1, 0.08f}, 2));
}

void BuildSceneryMeshes() {
    PaintSceneryTextures();
    BuildArch();
    BuildTrees();
    BuildRocks();
    BuildProps();
    BuildBuilding();
}

}  // namespace content
