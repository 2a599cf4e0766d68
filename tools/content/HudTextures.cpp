// Textures of the race HUD under "Texture/HUD/": the speed dial and its
// needle, the bonus meter, the flash ring, the minimap dots, the panel behind
// the race texts, the bonus icons, and one minimap per race scene, painted
// from the scene's terrain and roads.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/content/ImageWriters.h"
#include "tools/content/Modules.h"
#include "tools/content/TextRenderer.h"

namespace content {

namespace {

const Color kPanel = Rgb(12, 18, 28, 170);
const Color kRim = Rgb(220, 228, 236);
const Color kAmber = Rgb(255, 190, 40);
const Color kRed = Rgb(230, 50, 40);

// The needle turns clockwise from straight up: -90 at rest, 80 at top speed,
// 97 at most; speed fraction r sits at r * 170 - 90 degrees.
float DialAngle(float r) { return (r * 170.0f - 90.0f) / 57.2957795f; }

// The angle runs clockwise from straight up and image y grows downward, hence the minus: a = 0
// gives (cx, cy - radius), a quarter turn gives (cx + radius, cy).
void DialPoint(float cx, float cy, float radius, float a, float* x, float* y) {
    *x = cx + std::sin(a) * radius;
    *y = cy - std::cos(a) * radius;
}

// Built in layers: the discs first, then a Paint pass that reads them back and brightens them,
// then ticks and labels, which stay free of the sheen because they come last.
Image SpeedDial() {
    const int n = 256;
    const float c = n / 2.0f;
    Image img(n, n);
    img.FillCircle(c, c, 124, Rgb(0, 0, 0, 90));
    img.FillCircle(c, c, 120, kRim);
    img.FillCircle(c, c, 114, Rgb(16, 22, 32, 225));
    img.Paint([&](float u, float v) {
        Color px = img.Get(int(u * n), int(v * n));
        float dx = u - 0.5f, dy = v - 0.5f;
        float d = std::sqrt(dx * dx + dy * dy);
        // 0.445 * 256 is about 114, the radius of the dark glass, so the rim and the corners keep
        // the colour they already have.
        if (d > 0.445f) return px;
        // A soft sheen across the upper half of the glass.
        float sheen = SmoothStep(0.1f, -0.35f, dy) * 0.10f;
        return Color(px.r + sheen, px.g + sheen, px.b + sheen * 1.2f, px.a);
    });
    // Red zone from 0.9 to 1.1 of top speed.
    for (float r = 0.9f; r <= 1.1f; r += 0.002f) {
        // One step of r turns 0.34 degrees, about 0.6 pixels at radius 104, so the 3 pixel wide
        // strokes overlap into a solid band.
        float x0, y0, x1, y1;
        DialPoint(c, c, 104, DialAngle(r), &x0, &y0);
        DialPoint(c, c, 92, DialAngle(r), &x1, &y1);
        img.Line(x0, y0, x1, y1, 3, kRed);
    }
    TextRenderer font("DejaVuSans-Bold.ttf");
    font.SetPixelSize(17);
    // Ticks lie every 0.05 of top speed up to 1.1. Even ones are major: i = 20 is r = 1, at 80
    // degrees, and is labelled 10.
    for (int i = 0; i <= 22; ++i) {
        float r = i * 0.05f;
        bool major = i % 2 == 0;
        float a = DialAngle(r);
        float x0, y0, x1, y1;
        DialPoint(c, c, 106, a, &x0, &y0);
        DialPoint(c, c, major ? 88 : 96, a, &x1, &y1);
        // The limit lies between tick 17 (0.85) and tick 18 (0.9), so float rounding of 18 * 0.05
        // cannot change which ticks turn red.
        img.Line(x0, y0, x1, y1, major ? 4.0f : 2.0f, r > 0.89f ? kRed : Color(1, 1, 1, 1));
        // Tick 22 is major too but lies beyond top speed, so it gets no number.
        if (major && i <= 20) {
            std::string label = std::to_string(i / 2);
            float tx, ty;
            DialPoint(c, c, 72, a, &tx, &ty);
            float w = font.Measure(label);
            font.Draw(img, label, tx - w / 2, ty + 6, Rgb(236, 240, 244));
        }
    }
    font.SetPixelSize(13);
    const std::string unit = "x10";
    font.Draw(img, unit, c - font.Measure(unit) / 2, c + 50, Rgb(150, 160, 175));
    return img;
}

// Drawn pointing straight up from the centre; the HUD turns it.
Image SpeedNeedle() {
    // Same size and centre as SpeedDial, so the two images line up when overlaid. The amber tip
    // reaches radius 102, inside the red band's 92 to 104.
    const int n = 256;
    const float c = n / 2.0f;
    Image img(n, n);
    // A translucent outline about 2 pixels larger goes under the blade and leaves a dark edge
    // around it.
    img.FillPolygon({c - 7, c + 4, c - 2, c - 104, c + 2, c - 104, c + 7, c + 4}, Rgb(0, 0, 0, 80));
    img.FillPolygon({c - 5, c + 2, c - 1.5f, c - 102, c + 1.5f, c - 102, c + 5, c + 2}, kAmber);
    img.FillPolygon({c - 5, c + 2, c + 5, c + 2, c + 3, c + 24, c - 3, c + 24}, kAmber);
    // The hub is drawn after both amber pieces to cover the seam where they meet at c + 2.
    img.FillCircle(c, c, 15, Rgb(40, 44, 52));
    img.FillCircle(c, c, 11, Rgb(90, 96, 108));
    img.FillCircle(c - 3, c - 3, 4, Rgb(200, 204, 212, 160));
    return img;
}

// The meter shows its lower part as the bonus runs out (v from 1 - f to 1).
Image BonusMeter() {
    const int w = 32, h = 256;
    Image img(w, h);
    img.FillRoundRect(2, 2, w - 2, h - 1, 6, Rgb(0, 0, 0, 120));
    img.Paint([&](float u, float v) {
        Color px = img.Get(int(u * w), int(v * h));
        // Outside these limits the dark backing stays as a frame; the bar itself fills columns 7
        // to 24 and rows 5 to 251.
        if (u < 0.22f || u > 0.78f || v < 0.02f || v > 0.985f) return px;
        // Yellow at the top turns to orange at the bottom, so what is left of a nearly empty meter
        // is orange.
        Color bar = Mix(Rgb(255, 230, 90), Rgb(240, 110, 30), v);
        // Darkens the bar towards its sides for a rounded look: factor 1 in the middle, about 0.61
        // at u = 0.22.
        float edge = 1.0f - std::fabs(u - 0.5f) * 1.4f;
        return Color(bar.r * edge + 0.1f, bar.g * edge + 0.05f, bar.b * edge, 1);
    });
    for (int i = 1; i < 8; ++i) img.Line(7, i * h / 8.0f, w - 7, i * h / 8.0f, 1.5f, Rgb(0, 0, 0, 110));
    return img;
}

// The white core lies on the middle of the 10 pixel band, which spans radii 51 to 61 and so stays
// inside the 64 pixel half size. The faint inner ring spans 44 to 48.
Image FlashRing() {
    Image img(128, 128);
    img.StrokeCircle(64, 64, 56, 10, Rgb(255, 236, 150, 230));
    img.StrokeCircle(64, 64, 56, 3, Rgb(255, 255, 255, 255));
    img.StrokeCircle(64, 64, 46, 4, Rgb(255, 200, 80, 110));
    return img;
}

// Each smaller disc covers the middle of the one before, leaving a dark and a white ring, 3 pixels
// each, around the fill colour.
Image Dot(const Color& fill) {
    Image img(32, 32);
    img.FillCircle(16, 16, 15, Rgb(0, 0, 0, 150));
    img.FillCircle(16, 16, 12, Rgb(255, 255, 255));
    img.FillCircle(16, 16, 9, fill);
    return img;
}

Image TextPanel() {
    Image img(256, 128);
    img.FillRoundRect(1, 1, 255, 127, 18, Rgb(0, 0, 0, 60));
    img.FillRoundRect(3, 3, 253, 125, 16, kPanel);
    img.FillRoundRect(3, 3, 9, 125, 3, kAmber);
    return img;
}

// ---- minimaps ------------------------------------------------------------------

struct SceneTerrain {
    // Extents in world units. The map takes the world origin as the terrain's centre, so x runs
    // from -sizeX / 2 to sizeX / 2.
    float sizeX = 0, sizeZ = 0;
    int vertsX = 0, vertsZ = 0;
    // One entry per vertex in both arrays, row by row: vertex (i, j) is at j * vertsX + i, and row
    // 0 is the +z edge.
    std::vector<int> ground;
    std::vector<float> height;
};

struct SceneRoad {
    float halfWidth = 0;
    bool closed = false;
    std::vector<Vec3> points;  // Bezier control points, 3n + 1
};

// The scene files are this generator's own output, read back in the order
// the tracks module wrote them: the terrain body, then its roads.
bool ReadSceneGeometry(const std::string& path, SceneTerrain* t, std::vector<SceneRoad>* roads) {
    // Scans word by word for the terrain, then for the road block after it, and succeeds only when
    // both are found. A file that cannot be opened ends the loop at once and gives false; on false
    // the outputs may be partly filled.
    std::ifstream in(path);
    std::string tok, prev;
    bool haveTerrain = false;
    while (in >> tok) {
        // A "Terra" followed by a word other than "Begin" opens the terrain body; that word is
        // skipped, as is the one after it.
        if (!haveTerrain && prev == "Terra" && tok != "Begin") {
            std::string begin;
            int layers = 0;
            in >> begin >> layers;
            for (int i = 0; i < layers; ++i) in >> tok;
            in >> t->sizeX >> t->sizeZ >> t->vertsX >> t->vertsZ;
            // Minimap divides by vertsX - 1, so 2 is the least it can take. The upper limit bounds
            // the arrays at 4096 * 4096 entries each.
            if (!in || t->vertsX < 2 || t->vertsZ < 2 || t->vertsX > 4096 || t->vertsZ > 4096) return false;
            size_t n = (size_t)t->vertsX * t->vertsZ;
            t->ground.resize(n);
            t->height.resize(n);
            for (size_t i = 0; i < n; ++i) in >> t->ground[i] >> t->height[i];
            // If the data ends early the stream has failed, so this stays false and the function
            // returns false.
            haveTerrain = (bool)in;
        } else if (haveTerrain && tok == "TerraRoad") {
            std::string begin;
            int count = 0;
            in >> begin >> count;
            for (int r = 0; r < count && in; ++r) {
                SceneRoad road;
                int points = 0, closed = 0;
                float texLength = 0;
                std::string texture;
                in >> points >> texture >> road.halfWidth >> texLength >> closed;
                road.closed = closed == 1;
                for (int i = 0; i < points && in; ++i) {
                    Vec3 p;
                    in >> p.x >> p.y >> p.z;
                    road.points.push_back(p);
                }
                // Four control points make the first Bezier segment. Dropping shorter or cut-off
                // roads also lets Minimap read points[0] without a check.
                if (in && points >= 4) roads->push_back(road);
            }
            // True even when no road was kept; the caller tests for an empty list itself.
            return true;
        }
        prev = tok;
    }
    return false;
}

// Neighbouring segments share an end point, hence the step of 3: 7 control points give 2 segments
// of 25 samples each. The shared point appears twice, which Image::Line can take.
std::vector<Vec3> SampleRoad(const SceneRoad& road) {
    std::vector<Vec3> line;
    for (size_t s = 0; s + 3 < road.points.size(); s += 3) {
        const Vec3 *p = &road.points[s];
        for (int k = 0; k <= 24; ++k) {
            float t = k / 24.0f, a = 1 - t;
            line.push_back(p[0] * (a * a * a) + p[1] * (3 * a * a * t) + p[2] * (3 * a * t * t) + p[3] * (t * t * t));
        }
    }
    return line;
}

Image Minimap(const SceneTerrain& t, const std::vector<SceneRoad>& roads) {
    const int n = 256;
    Image img(n, n);
    // Clamping lets the slope code ask for neighbours beyond the border; it gets the border vertex
    // instead.
    auto at = [&](int i, int j) {
        i = std::clamp(i, 0, t.vertsX - 1);
        j = std::clamp(j, 0, t.vertsZ - 1);
        return (size_t)j * t.vertsX + i;
    };
    float lo = *std::min_element(t.height.begin(), t.height.end());
    float hi = *std::max_element(t.height.begin(), t.height.end());
    float cell = t.sizeX / (t.vertsX - 1);
    const Color grounds[] = {Rgb(96, 150, 70), Rgb(100, 156, 74), Rgb(150, 124, 84), Rgb(196, 180, 130),
                             Rgb(140, 138, 132), Rgb(236, 240, 246)};
    // Image row 0 is the terrain's +z edge: the map's up is +z, as the dots'.
    img.Paint([&](float u, float v) {
        // Truncation picks one vertex without blending: with 257 vertices, pixel column 128 gives
        // fi = 128.5 and i = 128.
        float fi = u * (t.vertsX - 1), fj = v * (t.vertsZ - 1);
        int i = (int)fi, j = (int)fj;
        size_t k = at(i, j);
        int g = std::clamp(t.ground[k], 0, 5);
        float hx = t.height[at(i + 1, j)] - t.height[at(i - 1, j)];
        float hz = t.height[at(i, j + 1)] - t.height[at(i, j - 1)];
        // Level ground gets 0.85. Ground rising to the right darkens and ground rising down the
        // image brightens, as if lit from the upper right; a rise of 0.2 per unit to the right
        // gives 0.67.
        float shade = Clamp(0.85f - (hx - hz) / (2 * cell) * 0.9f, 0.45f, 1.25f);
        // Perfectly flat terrain would divide by zero here, so it takes the middle value.
        float lift = hi > lo ? (t.height[k] - lo) / (hi - lo) : 0.5f;
        Color c = grounds[g] * (shade * (0.8f + 0.3f * lift));
        float dx = u - 0.5f, dy = v - 0.5f;
        float edge = std::max(std::fabs(dx), std::fabs(dy));
        c.a = SmoothStep(0.5f, 0.44f, edge) * 0.82f;
        return c;
    });
    auto toPixel = [&](const Vec3& p, float* x, float* y) {
        *x = (p.x / t.sizeX + 0.5f) * n;
        *y = (0.5f - p.z / t.sizeZ) * n;
    };
    // All dark outlines go down before any road surface, so at a crossing no outline cuts across
    // another road.
    for (int pass = 0; pass < 2; ++pass) {
        for (const SceneRoad& road : roads) {
            std::vector<Vec3> line = SampleRoad(road);
            // World width to pixels, at least 2 so narrow roads stay visible: half width 5 on a
            // 1000 unit terrain gives 2.56.
            float width = std::max(2.0f, road.halfWidth * 2 / t.sizeX * n);
            float w = pass == 0 ? width + 3.0f : width;
            Color c = pass == 0 ? Rgb(20, 20, 24, 220) : (road.closed ? Rgb(238, 238, 232) : Rgb(200, 176, 130));
            for (size_t i = 1; i < line.size(); ++i) {
                float x0, y0, x1, y1;
                toPixel(line[i - 1], &x0, &y0);
                toPixel(line[i], &x1, &y1);
                img.Line(x0, y0, x1, y1, w, c);
            }
        }
    }
    // The start line: where the closed loop begins.
    for (const SceneRoad& road : roads) {
        if (!road.closed) continue;
        float x, y;
        toPixel(road.points[0], &x, &y);
        img.FillCircle(x, y, 4, kAmber);
    }
    Image framed(n, n);
    // The map's edges fade out, so it is blended over this rounded dark plate, which shows through
    // there.
    framed.FillRoundRect(0, 0, n, n, 14, Rgb(0, 0, 0, 70));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) framed.Blend(x, y, img.Get(x, y), 1.0f);
    return framed;
}

void CopyBonusIcons() {
    std::ifstream in(ContentPath("Texture/Bonuses.tga"), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing file and an empty one both end up here, so Texture/Bonuses.tga must be written
    // before PaintHudTextures runs.
    if (bytes.empty()) Fail("HUD textures: Texture/Bonuses.tga is missing");
    WriteFile("Texture/HUD/Bonuses.tga", bytes);
}

}  // namespace

// Needs the scene files on disk already: the maps are read from them, and directory_iterator
// throws if Data/Scenes does not exist.
void PaintHudTextures() {
    WriteTga("Texture/HUD/SpeedDial.tga", SpeedDial());
    WriteTga("Texture/HUD/SpeedNeedle.tga", SpeedNeedle());
    WriteTga("Texture/HUD/BonusMeter.tga", BonusMeter());
    WriteTga("Texture/HUD/Ring.tga", FlashRing());
    WriteTga("Texture/HUD/Dot_Player.tga", Dot(Rgb(250, 70, 40)));
    WriteTga("Texture/HUD/Dot_Cpu.tga", Dot(Rgb(40, 120, 240)));
    WriteTga("Texture/HUD/Panel.tga", TextPanel());
    CopyBonusIcons();
    namespace fs = std::filesystem;
    std::vector<fs::path> scenes;
    for (const fs::directory_entry& e : fs::directory_iterator(ContentPath("Data/Scenes")))
        if (e.path().extension() == ".txt") scenes.push_back(e.path());
    // Directory order is unspecified; sorting makes each run handle the scenes in the same order.
    std::sort(scenes.begin(), scenes.end());
    for (const fs::path& p : scenes) {
        // A track raced backwards is the same ground: it shares the map.
        const std::string stem = p.stem().string();
        if (stem.size() > 5 && stem.compare(stem.size() - 5, 5, "_Back") == 0) continue;
        SceneTerrain terrain;
        std::vector<SceneRoad> roads;
        // A scene without readable terrain or without a usable road gets no map, and the run goes
        // on.
        if (!ReadSceneGeometry(p.string(), &terrain, &roads) || roads.empty()) continue;
        WriteTga("Texture/HUD/Map_" + p.stem().string() + ".tga", Minimap(terrain, roads));
    }
}

}  // namespace content
