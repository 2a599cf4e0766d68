// The race tracks of RaceTracks.h: a green valley, a dry canyon, a coast and
// an alpine lake, each a heightfield with painted ground, a closed road loop
// and a branch road baked onto it, decals, a light map, scenery beside the
// roads with baked and projected shadows, the start arch, and its race: the
// waypoint loop with speed limits before the bends and the dusty ground, in
// a forward and a backward scene; plus its map picture, and
// "Data/Brushes.txt" for the terrain editor.
//
// Every track is made from one centre line: the loop's Bezier points, the flat
// band the terrain keeps under the roads, the start line and the waypoints all
// come from it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/content/CarHandling.h"
#include "tools/content/ContentCommon.h"
#include "tools/content/Image.h"
#include "tools/content/ImageWriters.h"
#include "tools/content/Modules.h"
#include "tools/content/RaceHud.h"
#include "tools/content/RaceTracks.h"

namespace content {

namespace {

const float kDeg = 57.2957795f;

// Speed limits of the waypoints, for the cars of CarHandling.h as they are
// on average: a car holds a bend of radius r at a velocity of about
// sqrt(grip x r), its four tyres' sideways grip (4.68 each) over its mass,
// and drives at a speed value of kSpeedPerVelocity times its velocity. Bends
// that allow nine tenths of the top speed or more get no limit. kEarlyTurn:
// how far before a waypoint the cars turn to the next.
struct CornerModel {
    float grip = 0, noLimitAbove = 0;
    CornerModel() {
        float mass = 0, top = 0;
        for (const CarHandling& h : kCarHandling) mass += h.mass, top += h.maxSpeed;
        grip = 4 * 4.68f * kCarCount / mass;
        noLimitAbove = 0.9f * top / kCarCount;
    }
};
const CornerModel kCorner;
const float kSpeedPerVelocity = 0.3f;
const float kEarlyTurn = 25.0f;
const float kMinChord = 32.0f, kMaxChord = 110.0f;  // waypoint spacing
const float kMaxGrade = 0.05f;  // steepest climb of a loop

std::string F(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// ---- roads ---------------------------------------------------------------------

struct RoadSample {
    float x, z;
    float s;       // distance along the road
    float tx, tz;  // unit direction of travel
    float h;       // height of the road surface here
};

struct Road {
    std::string texture;  // under "Texture/"
    float halfWidth = 5;
    float texLength = 10;
    bool closed = false;
    std::vector<Vec3> points;        // Bezier control points, 3n + 1
    std::vector<RoadSample> line;    // dense samples in the direction of travel
};

// The game's curve: B(1) is the segment's first point, B(0) its last.
Vec3 Bezier(float t, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3) {
    float a = 1 - t;
    // Travel runs from p0 (t = 1) to p3 (t = 0).
    return p0 * (t * t * t) + p1 * (3 * t * t * a) + p2 * (3 * t * a * a) + p3 * (a * a * a);
}

// Bezier control points through the anchors with Catmull-Rom tangents. A
// closed road repeats its first anchor as its last point.
std::vector<Vec3> ThroughAnchors(const std::vector<Vec3>& a, bool closed) {
    int n = (int)a.size();
    auto at = [&](int i) {
        if (closed) return a[((i % n) + n) % n];
        return a[std::clamp(i, 0, n - 1)];
    };
    std::vector<Vec3> p;
    int segments = closed ? n : n - 1;
    for (int i = 0; i < segments; ++i) {
        Vec3 p0 = at(i), p1 = at(i + 1);
        Vec3 t0 = (at(i + 1) - at(i - 1)) * (1.0f / 6.0f);
        Vec3 t1 = (at(i + 2) - at(i)) * (1.0f / 6.0f);
        if (!closed && i == 0) t0 = (p1 - p0) * (1.0f / 3.0f);
        if (!closed && i == segments - 1) t1 = (p1 - p0) * (1.0f / 3.0f);
        p.push_back(p0);
        p.push_back(p0 + t0);
        p.push_back(p1 - t1);
    }
    p.push_back(closed ? a[0] : a[n - 1]);
    return p;
}

void SampleRoad(Road& r) {
    r.line.clear();
    int segments = ((int)r.points.size() - 1) / 3;
    const int per = 48;
    float s = 0;
    for (int g = 0; g < segments; ++g)
        for (int i = 0; i < per; ++i) {
            if (g > 0 && i == 0) continue;
            Vec3 p = Bezier(1.0f - (float)i / per, r.points[3 * g], r.points[3 * g + 1], r.points[3 * g + 2], r.points[3 * g + 3]);
            if (!r.line.empty()) s += std::hypot(p.x - r.line.back().x, p.z - r.line.back().z);
            r.line.push_back({p.x, p.z, s, 0, 0, 0});
        }
    if (!r.closed) {
        Vec3 e = r.points.back();
        s += std::hypot(e.x - r.line.back().x, e.z - r.line.back().z);
        r.line.push_back({e.x, e.z, s, 0, 0, 0});
    }
    int n = (int)r.line.size();
    for (int i = 0; i < n; ++i) {
        int a = r.closed ? (i + n - 1) % n : std::max(i - 1, 0);
        int b = r.closed ? (i + 1) % n : std::min(i + 1, n - 1);
        float dx = r.line[b].x - r.line[a].x, dz = r.line[b].z - r.line[a].z;
        float l = std::max(std::hypot(dx, dz), 1e-6f);
        r.line[i].tx = dx / l;
        r.line[i].tz = dz / l;
    }
}

float Length(const Road& r) {
    if (r.line.empty()) return 0;
    float s = r.line.back().s;
    if (r.closed) s += std::hypot(r.line[0].x - r.line.back().x, r.line[0].z - r.line.back().z);
    return s;
}

// Road heights: the ground under the line, smoothed along it so the road
// climbs and falls gently.
void ProfileRoad(Road& r, const std::function<float(float, float)>& ground, float window) {
    int n = (int)r.line.size();
    std::vector<float> raw(n);
    for (int i = 0; i < n; ++i) raw[i] = ground(r.line[i].x, r.line[i].z);
    float total = Length(r);
    for (int i = 0; i < n; ++i) {
        double sum = 0, wsum = 0;
        for (int k = 0; k < n; ++k) {
            float d = std::fabs(r.line[k].s - r.line[i].s);
            if (r.closed) d = std::min(d, total - d);
            if (d > window * 2) continue;
            double w = std::exp(-(d * d) / (window * window * 0.5));
            sum += raw[k] * w;
            wsum += w;
        }
        r.line[i].h = (float)(sum / wsum);
    }
}

struct Nearest {
    float distance = 1e30f;
    float h = 0;          // road height at the nearest point
    float halfWidth = 0;  // of that road
    int road = -1;
};

Nearest NearestRoad(const std::vector<Road>& roads, float x, float z) {
    Nearest best;
    for (size_t r = 0; r < roads.size(); ++r) {
        const auto& L = roads[r].line;
        int n = (int)L.size();
        int segs = roads[r].closed ? n : n - 1;
        for (int i = 0; i < segs; ++i) {
            const RoadSample& a = L[i];
            const RoadSample& b = L[(i + 1) % n];
            float ex = b.x - a.x, ez = b.z - a.z;
            float len2 = ex * ex + ez * ez;
            float t = len2 > 0 ? Clamp(((x - a.x) * ex + (z - a.z) * ez) / len2, 0, 1) : 0;
            float px = a.x + ex * t - x, pz = a.z + ez * t - z;
            float d = px * px + pz * pz;
            if (d < best.distance) {
                best.distance = d;
                best.h = Lerp(a.h, b.h, t);
                best.halfWidth = roads[r].halfWidth;
                best.road = (int)r;
            }
        }
    }
    best.distance = std::sqrt(best.distance);
    return best;
}

// ---- scene text ----------------------------------------------------------------

struct Section {
    std::string text;
    int items = 0;
    void Line(const std::string& s) { text += s + "\n"; }
};

std::string MeshBody(float yaw, const Vec3& p, float size, const char* file) {
    float a = yaw / kDeg;
    float c = std::cos(a), s = std::sin(a);
    std::string b;
    b += F(c) + " 0 " + F(-s) + "\n";
    b += "0 1 0\n";
    b += F(s) + " 0 " + F(c) + "\n";
    b += F(p.x) + " " + F(p.y) + " " + F(p.z) + "\n";
    b += F(size) + "\n";
    b += std::string("\"") + file + "\"\n\n";
    return b;
}

struct Primitive {
    Vec3 pos, size;
    int type;  // 0 box, 1 sphere, 2 cylinder
};

std::string PhysicsBody(const std::vector<Primitive>& prims, float mass, int kind) {
    std::string b = std::to_string(prims.size()) + "\n";
    for (const Primitive& p : prims) {
        b += F(p.pos.x) + " " + F(p.pos.y) + " " + F(p.pos.z) + "\n";
        b += F(p.size.x) + " " + F(p.size.y) + " " + F(p.size.z) + "\n";
        b += std::to_string(p.type) + "\n";
    }
    b += F(mass) + "\n" + std::to_string(kind) + "\n";
    return b;
}

// ---- the track -----------------------------------------------------------------

// Ground slots, indexes into the plan's textures from 1; kExtra is snow on the
// alpine track and the sea on the coast.
enum Slot { kGrass = 1, kDirt = 2, kSand = 3, kRock = 4, kExtra = 5 };

enum class Style { Green, Alpine, Desert, Coast };

struct Prop {
    std::string name;
    std::string file;
    Vec3 pos;  // centre of the model (the mesh node centres its box)
    float yaw, size;
    std::vector<Primitive> prims;
    float mass = 0;
    int bodyKind = -1;       // -1: no physics component
    bool projected = false;  // a live shadow instead of the baked one
    float clearance = 0;     // room it keeps free around it; 0: from its size
};

struct Decal {
    float x, z, sx, sz, rotation;
    std::string texture;
};

struct TrackPlan {
    std::string name;
    int verts;
    float size;
    uint32_t seed;
    std::function<float(float, float)> ground;  // rolling ground before the roads
    std::vector<Vec3> loopAnchors;
    std::vector<Vec3> branchAnchors;  // the first lies on the loop's line
    std::string loopTexture, branchTexture;
    float loopHalfWidth, branchHalfWidth;
    float sandLevel, snowLevel;
    Style style;
    std::vector<std::string> textures;  // ground slots 1, 2, ... under "Texture/Terra/"
    float bankRise = 0.6f;              // steepest bank beside a road
    float seaLevel = -1e9f;             // ground below it is sea (kExtra)
};

class Track {
public:
    explicit Track(TrackPlan plan) : plan_(std::move(plan)), rng_(plan_.seed) {}

    void Build() {
        LayRoads();
        ShapeGround();
        PaintGround();
        PlaceScenery();
        PlaceDecals();
        WriteLightMap();
        WriteScene();
        WriteMap();
    }

private:
    TrackPlan plan_;
    Rng rng_;
    std::vector<Road> roads_;
    int n_ = 0;
    float cell_ = 0;
    std::vector<float> height_;
    std::vector<int> slot_;
    std::vector<Prop> props_;
    std::vector<Decal> decals_;

    float X(int i) const { return i * cell_ - plan_.size / 2; }
    float Z(int j) const { return plan_.size / 2 - j * cell_; }
    float H(int i, int j) const { return height_[std::clamp(j, 0, n_ - 1) * n_ + std::clamp(i, 0, n_ - 1)]; }

    // Height of the built ground at any point (bilinear over the grid).
    float HeightAt(float x, float z) const {
        float fi = (x + plan_.size / 2) / cell_, fj = (plan_.size / 2 - z) / cell_;
        int i = (int)std::floor(fi), j = (int)std::floor(fj);
        float a = fi - i, b = fj - j;
        return Lerp(Lerp(H(i, j), H(i + 1, j), a), Lerp(H(i, j + 1), H(i + 1, j + 1), a), b);
    }

    // Up component of the ground normal at vertex (i, j).
    float Flatness(int i, int j) const {
        float dx = (H(i + 1, j) - H(i - 1, j)) / (2 * cell_);
        float dz = (H(i, j + 1) - H(i, j - 1)) / (2 * cell_);
        return 1.0f / std::sqrt(1 + dx * dx + dz * dz);
    }

    // The start line goes on the straightest stretch of the loop, away from
    // the junction: the anchors are turned round so that it is the first.
    void ChooseStart() {
        std::vector<Vec3>& a = plan_.loopAnchors;
        int n = (int)a.size(), best = 0;
        float bestTurn = 1e9f;
        for (int k = 0; k < n; ++k) {
            float turn = 0;
            for (int d = -1; d <= 1; ++d) {
                Vec3 p = a[(k + d - 1 + 2 * n) % n], q = a[(k + d + n) % n], r = a[(k + d + 1) % n];
                Vec3 u = Normalize(q - p), v = Normalize(r - q);
                turn += std::fabs(u.x * v.z - u.z * v.x);
            }
            Vec3 j = plan_.branchAnchors[0] - a[k];
            if (std::hypot(j.x, j.z) < 80.0f) continue;
            if (turn < bestTurn) {
                bestTurn = turn;
                best = k;
            }
        }
        std::rotate(a.begin(), a.begin() + best, a.end());
    }

    // A road through the anchors, one texture length every `texPerWidth` half
    // widths, sampled and profiled over the ground.
    Road MakeRoad(const std::string& texture, float halfWidth, float texPerWidth, bool closed,
                  const std::vector<Vec3>& anchors, float profile) {
        Road r;
        r.texture = texture;
        r.halfWidth = halfWidth;
        r.texLength = halfWidth * texPerWidth;
        r.closed = closed;
        r.points = ThroughAnchors(anchors, closed);
        SampleRoad(r);
        ProfileRoad(r, plan_.ground, profile);
        return r;
    }

    // The loop climbs at most kMaxGrade over any 10 of its length: its rises
    // and falls round its mean height are scaled down until they do (the
    // cars' drive is the same whatever their mass, so hills slow the heavy
    // ones most).
    static void EaseGrades(Road& r) {
        int n = (int)r.line.size();
        float total = Length(r), steepest = 0, mean = 0;
        for (const RoadSample& p : r.line) mean += p.h / n;
        for (int i = 0, j = 0; i < n; ++i) {
            auto ahead = [&](int k) {
                float d = r.line[k % n].s - r.line[i].s;
                return d < 0 ? d + total : d;
            };
            j = std::max(j, i + 1);
            while (j < i + n && ahead(j) < 10.0f) ++j;
            float run = ahead(j);
            if (run > 0) steepest = std::max(steepest, std::fabs(r.line[j % n].h - r.line[i].h) / run);
        }
        if (steepest <= kMaxGrade) return;
        float f = kMaxGrade / steepest;
        for (RoadSample& p : r.line) p.h = mean + (p.h - mean) * f;
    }

    void LayRoads() {
        ChooseStart();
        roads_.push_back(MakeRoad(plan_.loopTexture, plan_.loopHalfWidth, 2.2f, true, plan_.loopAnchors, 40.0f));
        EaseGrades(roads_[0]);

        Road branch =
            MakeRoad(plan_.branchTexture, plan_.branchHalfWidth, 2.5f, false, plan_.branchAnchors, 30.0f);
        // The branch leaves the loop at the loop's own height.
        Nearest j = NearestRoad({roads_[0]}, branch.line[0].x, branch.line[0].z);
        for (RoadSample& s : branch.line) s.h = Lerp(j.h, s.h, SmoothStep(0.0f, 60.0f, s.s));
        roads_.push_back(branch);

        for (Road& r : roads_)
            for (size_t k = 0; k < r.points.size(); ++k) {
                Nearest p = NearestRoad({r}, r.points[k].x, r.points[k].z);
                r.points[k].y = p.h;
            }
    }

    // The ground keeps a flat band under every road and blends back into the
    // hills beside it.
    void ShapeGround() {
        n_ = plan_.verts;
        cell_ = plan_.size / (n_ - 1);
        height_.assign((size_t)n_ * n_, 0);
        for (int j = 0; j < n_; ++j)
            for (int i = 0; i < n_; ++i) {
                float x = X(i), z = Z(j);
                float g = plan_.ground(x, z);
                Nearest r = NearestRoad(roads_, x, z);
                float band = r.halfWidth + 4.0f;
                float w = SmoothStep(band, band + 22.0f, r.distance);
                float h = Lerp(r.h, g, w);
                // Banks beside the road stay gentle enough to be lit and seen.
                float rise = plan_.bankRise * std::max(0.0f, r.distance - band);
                height_[(size_t)j * n_ + i] = Clamp(h, r.h - rise, r.h + rise);
            }
    }

    // The ground slot of a vertex: r its nearest road, h its height, up its
    // flatness, wob and p two noises in -1..1.
    int GroundSlot(const Nearest& r, float h, float up, float wob, float p) const {
        bool alpine = plan_.style == Style::Alpine;
        switch (plan_.style) {
            case Style::Green:
            case Style::Alpine:
                // Dirt shoulders along the asphalt loop; the dirt branch keeps
                // the ground around it, so it stands out.
                if (r.road == 0 && r.distance < r.halfWidth + 3.0f + 2.0f * wob) return kDirt;
                if (r.road != 0 && r.distance < r.halfWidth + 4.0f) return h < plan_.sandLevel ? kSand : kGrass;
                if (up < 0.80f + 0.05f * wob) return kRock;
                if (alpine && h > plan_.snowLevel + 6.0f * p) return kExtra;
                if (h < plan_.sandLevel + 2.5f * wob) return kSand;
                if (p > (alpine ? 0.5f : 0.42f)) return alpine ? kRock : kDirt;
                if (p < -0.5f) return kSand;
                return kGrass;
            case Style::Desert:
                // Sand and packed dirt between red walls, dry scrub in patches.
                if (r.distance < r.halfWidth + 3.5f + 2.0f * wob) return kDirt;
                if (up < 0.78f + 0.05f * wob) return kRock;
                if (p > 0.35f) return kDirt;
                if (p < -0.45f) return kGrass;
                return kSand;
            case Style::Coast:
                if (h < plan_.seaLevel + 0.3f * wob) return kExtra;
                if (h < plan_.seaLevel + 2.0f + 1.0f * wob) return kSand;
                if (r.road == 0 && r.distance < r.halfWidth + 2.0f + 1.5f * wob) return kDirt;
                if (r.road != 0 && r.distance < r.halfWidth + 3.0f) return kSand;
                if (up < 0.80f + 0.05f * wob) return kRock;
                if (p > 0.4f) return kRock;
                if (p < -0.45f) return kDirt;
                return kGrass;
        }
        return kGrass;
    }

    void PaintGround() {
        Noise patch(plan_.seed + 1), edge(plan_.seed + 2);
        slot_.assign((size_t)n_ * n_, kGrass);
        for (int j = 0; j < n_; ++j)
            for (int i = 0; i < n_; ++i) {
                float x = X(i), z = Z(j);
                float u = (x / plan_.size) + 0.5f, v = (z / plan_.size) + 0.5f;
                float wob = edge.Fbm(u, v, 24, 2);
                float p = patch.Fbm(u, v, 8, 3);
                float h = H(i, j), up = Flatness(i, j);
                Nearest r = NearestRoad(roads_, x, z);
                slot_[(size_t)j * n_ + i] = GroundSlot(r, h, up, wob, p);
            }
        // Lone vertices of one slot only make mixed triangles (more to draw) and
        // noise: they take the slot most of their neighbours have.
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<int> next = slot_;
            for (int j = 1; j < n_ - 1; ++j)
                for (int i = 1; i < n_ - 1; ++i) {
                    int count[8] = {};
                    for (int dj = -1; dj <= 1; ++dj)
                        for (int di = -1; di <= 1; ++di) ++count[slot_[(size_t)(j + dj) * n_ + i + di]];
                    int own = slot_[(size_t)j * n_ + i], best = own;
                    for (int k = 0; k < 8; ++k)
                        if (count[k] > count[best]) best = k;
                    if (count[own] <= 2) next[(size_t)j * n_ + i] = best;
                }
            slot_.swap(next);
        }
    }

    bool FreeSpot(float x, float z, float radius, float roadMargin) const {
        float lim = plan_.size / 2 - 6.0f;
        if (std::fabs(x) > lim || std::fabs(z) > lim) return false;
        if (HeightAt(x, z) < plan_.seaLevel + 2.5f) return false;
        Nearest r = NearestRoad(roads_, x, z);
        if (r.distance < r.halfWidth + roadMargin + radius) return false;
        for (const Prop& p : props_) {
            float d = std::hypot(p.pos.x - x, p.pos.z - z);
            if (d < radius + (p.clearance > 0 ? p.clearance : p.size * 0.25f + 1.0f)) return false;
        }
        return true;
    }

    float GroundUnder(float x, float z, float radius) const {
        float g = HeightAt(x, z);
        for (int k = 0; k < 8; ++k) {
            float a = k * kPi / 4;
            g = std::min(g, HeightAt(x + radius * std::cos(a), z + radius * std::sin(a)));
        }
        return g;
    }

    float SlopeAt(float x, float z) const {
        float d = 2.0f;
        float dx = (HeightAt(x + d, z) - HeightAt(x - d, z)) / (2 * d);
        float dz = (HeightAt(x, z + d) - HeightAt(x, z - d)) / (2 * d);
        return std::sqrt(dx * dx + dz * dz);
    }

    // Cars keep near the roads: scenery further out needs no body (and every
    // component costs the load a progress frame).
    bool WithinReach(float x, float z) const {
        Nearest r = NearestRoad(roads_, x, z);
        return r.distance - r.halfWidth < 22.0f;
    }

    void AddTree(const char* file, float x, float z, float size) {
        // Trunk radius over model height, per model.
        float trunk = std::string(file) == "Tree_Pine.emd" ? 0.42f / 12.0f
                      : std::string(file) == "Tree_Oak.emd" ? 0.7f / 9.8f
                                                            : 0.24f / 10.0f;
        Prop p;
        p.name = "Tree_" + std::to_string(props_.size());
        p.file = file;
        p.size = size;
        p.yaw = rng_.Range(0, 360);
        p.pos = {x, GroundUnder(x, z, size * trunk * 2) - 0.3f + size * 0.5f, z};
        p.prims = {{{0, 0, 0}, {size * trunk * 2, size, size * trunk * 2}, 2}};
        p.bodyKind = WithinReach(x, z) ? 0 : -1;
        props_.push_back(p);
    }

    void AddRock(float x, float z, float size) {
        static const char* files[3] = {"Rock1.emd", "Rock2.emd", "Rock3.emd"};
        static const Vec3 extent[3] = {{1.95f, 1.05f, 1.5f}, {1.5f, 1.35f, 1.2f}, {2.4f, 0.75f, 1.8f}};
        int k = rng_.Int(0, 2);
        float f = size / (2 * extent[k].y);
        Prop p;
        p.name = "Rock_" + std::to_string(props_.size());
        p.file = files[k];
        p.size = size;
        p.yaw = rng_.Range(0, 360);
        p.pos = {x, HeightAt(x, z) + size * 0.3f, z};
        p.prims = {{{0, 0, 0}, {extent[k].x * 1.7f * f, size, extent[k].z * 1.7f * f}, 0}};
        p.bodyKind = WithinReach(x, z) ? 0 : -1;
        props_.push_back(p);
    }

    // A cluster of trees around (cx, cz), off the roads.
    void Grove(float cx, float cz, float spread, int count, const std::vector<const char*>& kinds, float minSize,
               float maxSize, float roadMargin) {
        for (int k = 0, tries = 0; k < count && tries < count * 30; ++tries) {
            float a = rng_.Range(0, 2 * kPi), d = spread * std::sqrt(rng_.Uniform());
            float x = cx + d * std::cos(a), z = cz + d * std::sin(a);
            float size = rng_.Range(minSize, maxSize);
            if (!FreeSpot(x, z, size * 0.3f, roadMargin) || SlopeAt(x, z) > 0.55f) continue;
            AddTree(kinds[rng_.Int(0, (int)kinds.size() - 1)], x, z, size);
            ++k;
        }
    }

    // A point beside road r at sample k, side +1 left of travel, -1 right.
    void Beside(const Road& r, int k, float side, float offset, float* x, float* z) const {
        const RoadSample& s = r.line[(size_t)k % r.line.size()];
        *x = s.x - s.tz * offset * side;
        *z = s.z + s.tx * offset * side;
    }

    // Signed turn at sample k over the next stretch: > 0 turns left.
    float Turn(const Road& r, int k, int ahead) const {
        const RoadSample& a = r.line[(size_t)k % r.line.size()];
        const RoadSample& b = r.line[(size_t)(k + ahead) % r.line.size()];
        return a.tx * b.tz - a.tz * b.tx;
    }

    void PlaceScenery() {
        const Road& loop = roads_[0];
        const Road& branch = roads_[1];
        int n = (int)loop.line.size();

        // The start arch over the loop's first anchor, across the road.
        {
            const RoadSample& s = loop.line[0];
            Prop p;
            p.name = "st_line";
            p.file = "StartArch.emd";
            p.size = 9.0f;
            p.yaw = std::atan2(s.tx, s.tz) * kDeg;
            p.pos = {s.x, s.h + 4.5f - 0.1f, s.z};
            p.prims = {{{-12, 0, 0}, {1.8f, 9, 1.8f}, 0}, {{12, 0, 0}, {1.8f, 9, 1.8f}, 0}};
            p.clearance = 15.0f;  // the pillars stand 12 out
            p.bodyKind = 0;
            props_.push_back(p);
        }

        // Barrels and crates stacked beside the start, free to be knocked over.
        for (int side = -1; side <= 1; side += 2)
            for (int k = 0; k < 2; ++k) {
                float x, z;
                Beside(loop, n - 5 + k * 6, (float)side, loop.halfWidth + 2.5f, &x, &z);
                bool barrel = (k + side) % 2 == 0;
                Prop p;
                p.name = std::string(barrel ? "Barrel_" : "Crate_") + std::to_string(props_.size());
                p.file = barrel ? "Barrel.emd" : "Crate.emd";
                p.size = barrel ? 1.3f : 1.2f;
                p.yaw = rng_.Range(0, 90);
                p.pos = {x, GroundUnder(x, z, 0.6f) + p.size * 0.5f, z};
                p.prims = {barrel ? Primitive{{0, 0, 0}, {0.94f, 1.3f, 0.94f}, 2} : Primitive{{0, 0, 0}, {1.2f, 1.2f, 1.2f}, 0}};
                p.mass = barrel ? 20.0f : 15.0f;
                p.bodyKind = 1;
                p.projected = true;
                props_.push_back(p);
            }

        // Fences on the outside of the sharpest bends.
        std::vector<int> bends;
        for (int k = 0; k < n; k += 6) {
            float t = Turn(loop, k, 24);
            if (std::fabs(t) > 0.45f) bends.push_back(k);
        }
        int fences = 0;
        for (size_t b = 0; b < bends.size() && fences < 12; b += 3) {
            int k0 = bends[b];
            if (k0 < 40 || k0 > n - 40) continue;
            float side = Turn(loop, k0, 24) > 0 ? -1.0f : 1.0f;  // outside of the turn
            for (int f = -2; f <= 1 && fences < 12; ++f) {
                int k = (k0 + f * 4 + n) % n;
                float x, z;
                Beside(loop, k, side, loop.halfWidth + 3.5f, &x, &z);
                const RoadSample& s = loop.line[k];
                Prop p;
                p.name = "Fence_" + std::to_string(props_.size());
                p.file = "Fence.emd";
                p.size = 1.5f;
                p.yaw = std::atan2(-s.tz, s.tx) * kDeg;
                p.pos = {x, GroundUnder(x, z, 3.0f) + 0.65f, z};
                p.prims = {{{0, 0, 0}, {6.4f, 1.5f, 0.3f}, 0}};
                p.bodyKind = 0;
                props_.push_back(p);
                ++fences;
            }
        }

        // A cabin at the end of the branch road.
        {
            const RoadSample& e = branch.line.back();
            float x = e.x + e.tx * 14.0f - e.tz * 4.0f, z = e.z + e.tz * 14.0f + e.tx * 4.0f;
            Prop p;
            p.name = "Cabin";
            p.file = "Cabin.emd";
            p.size = 6.5f;
            p.yaw = std::atan2(e.tx, e.tz) * kDeg + 180.0f;
            p.pos = {x, GroundUnder(x, z, 5.0f) + 3.25f - 0.2f, z};
            p.prims = {{{0, -0.9f, 0}, {8.0f, 4.5f, 6.0f}, 0}};
            p.clearance = 7.0f;
            p.bodyKind = 0;
            props_.push_back(p);
        }

        if (plan_.style == Style::Desert) {
            PlaceDesertRocks();
            return;
        }
        // Groves along both roads, and rocks where the ground is steep.
        bool alpine = plan_.style == Style::Alpine;
        std::vector<const char*> trees = alpine ? std::vector<const char*>{"Tree_Pine.emd", "Tree_Pine.emd", "Tree_Birch.emd"}
                                         : plan_.style == Style::Coast ? std::vector<const char*>{"Tree_Oak.emd", "Tree_Oak.emd", "Tree_Pine.emd"}
                                                                       : std::vector<const char*>{"Tree_Oak.emd", "Tree_Birch.emd", "Tree_Pine.emd"};
        int groves = alpine ? 12 : 11;
        for (int g = 0; g < groves; ++g) {
            int k = (int)((g + rng_.Uniform() * 0.6f) * n / groves);
            float side = rng_.Uniform() < 0.5f ? -1.0f : 1.0f;
            float x, z;
            Beside(loop, k, side, loop.halfWidth + rng_.Range(12.0f, 26.0f), &x, &z);
            Grove(x, z, 10.0f, rng_.Int(3, 4), trees, alpine ? 8.0f : 6.5f, alpine ? 12.0f : 9.5f, 5.0f);
        }
        for (size_t k = 10; k + 20 < branch.line.size(); k += 26) {
            for (float side : {-1.0f, 1.0f}) {
                float x, z;
                Beside(branch, (int)k, side, branch.halfWidth + rng_.Range(6.0f, 9.0f), &x, &z);
                if (FreeSpot(x, z, 1.0f, 3.0f)) AddTree(trees[rng_.Int(0, (int)trees.size() - 1)], x, z, rng_.Range(7.0f, 10.0f));
            }
        }
        for (int k = 0, tries = 0; k < (alpine ? 10 : 8) && tries < 600; ++tries) {
            float x = rng_.Range(-plan_.size * 0.45f, plan_.size * 0.45f), z = rng_.Range(-plan_.size * 0.45f, plan_.size * 0.45f);
            float size = rng_.Range(1.2f, 3.2f);
            Nearest r = NearestRoad(roads_, x, z);
            float slope = SlopeAt(x, z);
            if (r.distance > 40.0f || slope < 0.1f || slope > 0.35f || !FreeSpot(x, z, size, 3.0f)) continue;
            AddRock(x, z, size);
            ++k;
        }
        // Single trees scattered on the far ground, so the hills are not bare.
        for (int k = 0, tries = 0; k < 30 && tries < 1500; ++tries) {
            float x = rng_.Range(-plan_.size * 0.46f, plan_.size * 0.46f), z = rng_.Range(-plan_.size * 0.46f, plan_.size * 0.46f);
            Nearest r = NearestRoad(roads_, x, z);
            if (r.distance < 30.0f || r.distance > 80.0f || SlopeAt(x, z) > 0.5f || !FreeSpot(x, z, 2.0f, 8.0f)) continue;
            AddTree(trees[rng_.Int(0, (int)trees.size() - 1)], x, z, rng_.Range(7.0f, 11.0f));
            ++k;
        }
    }

    // The canyon has no trees: boulders gather beside the road and at the foot
    // of the walls, a few stand out on the open ground.
    void PlaceDesertRocks() {
        const Road& loop = roads_[0];
        int n = (int)loop.line.size();
        for (int g = 0; g < 14; ++g) {
            int k = (int)((g + rng_.Uniform() * 0.6f) * n / 14);
            float side = rng_.Uniform() < 0.5f ? -1.0f : 1.0f;
            float cx, cz;
            Beside(loop, k, side, loop.halfWidth + rng_.Range(9.0f, 20.0f), &cx, &cz);
            for (int c = 0, tries = 0; c < 3 && tries < 60; ++tries) {
                float a = rng_.Range(0, 2 * kPi), d = 6.0f * std::sqrt(rng_.Uniform());
                float x = cx + d * std::cos(a), z = cz + d * std::sin(a), size = rng_.Range(1.2f, 3.4f);
                if (!FreeSpot(x, z, size, 3.0f) || SlopeAt(x, z) > 0.6f) continue;
                AddRock(x, z, size);
                ++c;
            }
        }
        for (int k = 0, tries = 0; k < 24 && tries < 1500; ++tries) {
            float x = rng_.Range(-plan_.size * 0.46f, plan_.size * 0.46f), z = rng_.Range(-plan_.size * 0.46f, plan_.size * 0.46f);
            float size = rng_.Range(2.0f, 4.5f);
            Nearest r = NearestRoad(roads_, x, z);
            if (r.distance < 25.0f || r.distance > 90.0f || SlopeAt(x, z) > 0.4f || !FreeSpot(x, z, size, 8.0f)) continue;
            AddRock(x, z, size);
            ++k;
        }
        for (int k = 0, tries = 0; k < 5 && tries < 600; ++tries) {
            float x = rng_.Range(-plan_.size * 0.4f, plan_.size * 0.4f), z = rng_.Range(-plan_.size * 0.4f, plan_.size * 0.4f);
            Nearest r = NearestRoad(roads_, x, z);
            if (r.distance < 18.0f || r.distance > 45.0f || SlopeAt(x, z) > 0.3f || !FreeSpot(x, z, 2.0f, 8.0f)) continue;
            AddTree("Tree_Pine.emd", x, z, rng_.Range(6.0f, 8.0f));
            ++k;
        }
    }

    void PlaceDecals() {
        const Road& loop = roads_[0];
        const Road& branch = roads_[1];
        int n = (int)loop.line.size();
        auto along = [](const RoadSample& s) { return std::atan2(-s.tx, s.tz) * kDeg; };
        // Tyre marks off the start line and out of the bends.
        for (int k : {4, 14}) {
            const RoadSample& s = loop.line[k];
            for (float side : {-1.8f, 1.8f})
                decals_.push_back({s.x - s.tz * side, s.z + s.tx * side, 2.6f, 12.0f, along(s), "TyreMarks.tga"});
        }
        // Turn arrows before the sharpest bends, pointing into the turn.
        int arrows = 0;
        for (int k = 0; k < n && arrows < 6; k += 3) {
            float t = Turn(loop, k + 18, 24);
            if (std::fabs(t) < 0.55f) continue;
            const RoadSample& s = loop.line[k];
            float rot = std::atan2(s.tx, -s.tz) * kDeg;
            decals_.push_back({s.x, s.z, 4.5f, 4.5f, rot, t > 0 ? "ArrowLeft.tga" : "ArrowRight.tga"});
            ++arrows;
            k += 60;
        }
        // Skids through the bends, an oil stain, puddles on the branch.
        for (int k = 0, marks = 0; k < n && marks < 5; k += 5) {
            if (std::fabs(Turn(loop, k, 12)) < 0.3f) continue;
            const RoadSample& s = loop.line[k];
            float off = Turn(loop, k, 12) > 0 ? -2.2f : 2.2f;
            decals_.push_back({s.x - s.tz * off, s.z + s.tx * off, 2.6f, 9.0f, along(s) + 8.0f * off, "TyreMarks.tga"});
            ++marks;
            k += 70;
        }
        {
            const RoadSample& s = loop.line[n / 3];
            decals_.push_back({s.x - s.tz * 1.5f, s.z + s.tx * 1.5f, 3.0f, 2.4f, along(s) + 30.0f, "OilStain.tga"});
        }
        // Not on the branch's last stretch, where the road fades into the grass.
        for (float at : {0.3f, 0.55f}) {
            const RoadSample& s = branch.line[(size_t)(at * branch.line.size())];
            decals_.push_back({s.x + s.tz * 0.8f, s.z - s.tx * 0.8f, 3.6f, 2.8f, rng_.Range(0, 180), "Puddle.tga"});
        }
    }

    // A light and shade map over the whole terrain: the sun from the side the
    // shadows fall away from, darker slopes facing away and damp hollows.
    void WriteLightMap() {
        const int size = 512;
        Image img(size, size);
        Vec3 sun = Normalize({25, 60, 25});
        float extent = n_ * cell_;  // the layer image spans one cell more than the grid
        img.Paint([&](float u, float v) {
            float x = -plan_.size / 2 + u * extent, z = plan_.size / 2 - v * extent;
            float d = 1.5f;
            float hx = (HeightAt(x + d, z) - HeightAt(x - d, z)) / (2 * d);
            float hz = (HeightAt(x, z + d) - HeightAt(x, z - d)) / (2 * d);
            Vec3 nrm = Normalize({-hx, 1, -hz});
            float lit = std::max(0.0f, Dot(nrm, sun));
            float h = HeightAt(x, z);
            float around = 0;
            for (int k = 0; k < 8; ++k) {
                float a = k * kPi / 4;
                around += HeightAt(x + 12 * std::cos(a), z + 12 * std::sin(a));
            }
            float hollow = Clamp((around / 8 - h) / 8.0f, 0, 1);
            // The device's lighting shades the slopes as well: keep this gentle.
            float l = Clamp(0.64f + 0.4f * lit - 0.1f * hollow, 0.6f, 1.0f);
            return Color(l, l * 0.99f, l * 0.96f, 1);
        });
        WriteJpg("Texture/TerraLayers/" + plan_.name + "_Light0.jpg", img, 90);
    }

    // ---- the race ------------------------------------------------------------

    // Radius of the loop's bend at each sample: the turn of the direction of
    // travel over 8 on either side.
    std::vector<float> BendRadii(const Road& loop) const {
        int n = (int)loop.line.size();
        float total = Length(loop);
        auto along = [&](int i, int d) {
            float from = loop.line[i].s;
            int k = i;
            for (int step = 0; step < n; ++step) {
                k = (k + d + n) % n;
                float ds = d > 0 ? loop.line[k].s - from : from - loop.line[k].s;
                if (ds < 0) ds += total;
                if (ds >= 8.0f) break;
            }
            return k;
        };
        std::vector<float> radius(n);
        for (int i = 0; i < n; ++i) {
            const RoadSample& a = loop.line[along(i, -1)];
            const RoadSample& b = loop.line[along(i, 1)];
            float turn = std::fabs(std::atan2(a.tx * b.tz - a.tz * b.tx, a.tx * b.tx + a.tz * b.tz));
            radius[i] = turn > 1e-4f ? 16.0f / turn : 1e9f;
        }
        return radius;
    }

    // Point of the loop's centre line at distance s from the start line.
    RoadSample OnLoop(float s) const {
        const Road& loop = roads_[0];
        const std::vector<RoadSample>& L = loop.line;
        float total = Length(loop);
        s = std::fmod(std::fmod(s, total) + total, total);
        size_t k = std::upper_bound(L.begin(), L.end(), s, [](float v, const RoadSample& r) { return v < r.s; }) - L.begin();
        const RoadSample& a = L[k - 1];
        const RoadSample& b = k < L.size() ? L[k] : L[0];
        float end = k < L.size() ? b.s : total;
        float t = end > a.s ? (s - a.s) / (end - a.s) : 0.0f;
        RoadSample p = a;
        p.x = Lerp(a.x, b.x, t);
        p.z = Lerp(a.z, b.z, t);
        p.h = Lerp(a.h, b.h, t);
        p.s = s;
        return p;
    }

    struct Waypoint {
        float x, y, z;
        float limit;  // -1: none
    };

    // Farthest the loop's centre line strays from the straight line between
    // its samples a and b (b may be the sample count: the start again).
    float Deviation(int a, int b) const {
        const std::vector<RoadSample>& L = roads_[0].line;
        int n = (int)L.size();
        const RoadSample &p = L[a % n], &q = L[b % n];
        float ex = q.x - p.x, ez = q.z - p.z, len2 = ex * ex + ez * ez, worst = 0;
        for (int i = a + 1; i < b; ++i) {
            const RoadSample& r = L[i];
            float t = len2 > 0 ? Clamp(((r.x - p.x) * ex + (r.z - p.z) * ez) / len2, 0, 1) : 0;
            worst = std::max(worst, std::hypot(p.x + ex * t - r.x, p.z + ez * t - r.z));
        }
        return worst;
    }

    // Distances along the loop from the start line at which the waypoints
    // stand, the last on the start line itself: each as far on as the cars,
    // driving straight at it, stay within tol of the centre line, and at
    // least kMinChord on (the cars turn to the next one 25 before it).
    std::vector<float> Stations(float tol) const {
        const std::vector<RoadSample>& L = roads_[0].line;
        int n = (int)L.size();
        float total = Length(roads_[0]);
        auto S = [&](int i) { return i < n ? L[i].s : total; };
        std::vector<float> at;
        int a = 0;
        while (a < n) {
            if (!at.empty() && total - S(a) < kMinChord) {
                at.back() = total;  // too short a last step: the one before reaches the line
                break;
            }
            int best = -1, first = -1;
            for (int b = a + 1; b <= n && S(b) - S(a) <= kMaxChord; ++b) {
                if (S(b) - S(a) < kMinChord) continue;
                if (first < 0) first = b;
                if (Deviation(a, b) <= tol) best = b;
            }
            if (best < 0) best = first >= 0 ? first : n;
            at.push_back(S(best));
            a = best;
        }
        return at;
    }

    // The waypoint loop in the direction of travel, on the loop's centre line
    // with the fewest waypoints (10 to 20) that keep a car driving from one to
    // the next on the road; the last stands on the start line. A waypoint's
    // limit holds while the cars head two waypoints before it, so it is the
    // speed of the tightest bend from there up to it (with the cars' early
    // turn to the next waypoint).
    std::vector<Waypoint> Waypoints(bool backward) const {
        const Road& loop = roads_[0];
        float total = Length(loop);
        float lo = 0.2f, hi = 20.0f;
        for (int k = 0; k < 24; ++k) {
            float mid = (lo + hi) / 2;
            (Stations(mid).size() <= 20 ? hi : lo) = mid;
        }
        std::vector<float> stations = Stations(hi);
        if (stations.size() < 10) Fail(plan_.name + ": fewer than 10 waypoints");
        int count = (int)stations.size();
        std::vector<float> radius = BendRadii(loop);
        auto travel = [&](float s) { return backward ? std::fmod(total - s, total) : s; };
        std::vector<float> at(count);  // travel distance of each waypoint
        for (int k = 0; k < count; ++k)
            at[k] = !backward || k == count - 1 ? stations[k] : total - stations[count - 2 - k];
        std::vector<Waypoint> w;
        for (int k = 0; k < count; ++k) {
            float from = at[(k + count - 2) % count] - kEarlyTurn, to = at[k] - kEarlyTurn;
            if (to < from) to += total;
            float tightest = 1e9f;
            for (size_t i = 0; i < loop.line.size(); ++i) {
                float t = travel(loop.line[i].s);
                if (t < from) t += total;
                if (t < from) t += total;
                if (t <= to) tightest = std::min(tightest, radius[i]);
            }
            float speed = kSpeedPerVelocity * std::sqrt(kCorner.grip * tightest);
            float limit = speed < kCorner.noLimitAbove ? std::max(1.0f, std::round(speed * 10.0f) / 10.0f) : -1.0f;
            RoadSample p = OnLoop(travel(at[k]));
            w.push_back({p.x, p.h, p.z, limit});
        }
        return w;
    }

    // Terrain points where cars raise dust: on the dirt and sand beside and
    // under the roads, and on every dirt or sand road. A point makes the four
    // cells round it dusty, so every other point in each direction is enough.
    std::vector<std::pair<int, int>> DustPoints() const {
        std::vector<std::pair<int, int>> points;
        for (int j = 1; j < n_; j += 2)
            for (int i = 1; i < n_; i += 2) {
                Nearest r = NearestRoad(roads_, X(i), Z(j));
                int s = slot_[(size_t)j * n_ + i];
                bool dustyGround = (s == kDirt || s == kSand) && r.distance < r.halfWidth + 6.0f;
                bool dustyRoad = roads_[r.road].texture != "Road_Asphalt.tga" && r.distance < r.halfWidth + 1.5f;
                if (dustyGround || dustyRoad) points.push_back({i, j});
            }
        return points;
    }

    std::string GameLogicBody(bool backward) const {
        std::vector<Waypoint> w = Waypoints(backward);
        std::string b = std::to_string(w.size()) + "\n";
        for (const Waypoint& p : w) b += F(p.x) + " " + F(p.y) + " " + F(p.z) + " 1 " + F(p.limit) + "\n";
        std::vector<std::pair<int, int>> dust = DustPoints();
        b += std::to_string(dust.size()) + "\n";
        for (const auto& d : dust) b += std::to_string(d.first) + " " + std::to_string(d.second) + "\n";
        return b;
    }

    // The map picture of the track selection: the ground round the roads seen
    // from above, north up, with the roads and the start line.
    void WriteMap() const {
        const int w = 207, h = 184;
        float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
        for (const Road& r : roads_)
            for (const RoadSample& p : r.line) {
                minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
            }
        float cx = (minX + maxX) / 2, cz = (minZ + maxZ) / 2;
        float scale = std::max((maxX - minX + 40) / w, (maxZ - minZ + 40) / h);  // world units per pixel
        Image img(w, h);
        Vec3 sun = Normalize({25, 60, 25});
        const RoadSample& start = roads_[0].line[0];
        img.Paint([&](float u, float v) {
            float x = cx + (u - 0.5f) * w * scale, z = cz - (v - 0.5f) * h * scale;
            Nearest r = NearestRoad(roads_, x, z);
            float along = std::fabs((x - start.x) * start.tx + (z - start.z) * start.tz);
            bool atStart = std::hypot(x - start.x, z - start.z) < r.halfWidth * 2;
            if (r.road == 0 && r.distance < r.halfWidth + scale && atStart && along < scale * 1.2f) return Color(1, 1, 1, 1);
            if (r.distance < r.halfWidth + scale * 0.5f) {
                bool asphalt = roads_[r.road].texture == "Road_Asphalt.tga";
                return asphalt ? Rgb(60, 60, 64) : Rgb(170, 140, 100);
            }
            if (r.distance < r.halfWidth + scale * 1.5f) return Rgb(30, 30, 30);
            float d = 1.5f;
            Vec3 nrm = Normalize({-(HeightAt(x + d, z) - HeightAt(x - d, z)) / (2 * d), 1,
                                  -(HeightAt(x, z + d) - HeightAt(x, z - d)) / (2 * d)});
            float lit = 0.6f + 0.5f * std::max(0.0f, Dot(nrm, sun));
            int i = std::clamp((int)std::lround((x + plan_.size / 2) / cell_), 0, n_ - 1);
            int j = std::clamp((int)std::lround((plan_.size / 2 - z) / cell_), 0, n_ - 1);
            Color c = MapColour(slot_[(size_t)j * n_ + i]);
            return Color(std::min(1.0f, c.r * lit), std::min(1.0f, c.g * lit), std::min(1.0f, c.b * lit), 1);
        });
        WriteTga(MapFile(), img);
    }

    // The colour each ground slot shows on the map, by its texture.
    Color MapColour(int slot) const {
        const std::string& t = plan_.textures[std::clamp(slot, 1, (int)plan_.textures.size()) - 1];
        if (t == "Grass.jpg") return Rgb(76, 118, 44);
        if (t == "Dirt.jpg") return Rgb(118, 88, 58);
        if (t == "Sand.jpg") return Rgb(212, 188, 136);
        if (t == "Rock.jpg") return Rgb(128, 122, 114);
        if (t == "Snow.jpg") return Rgb(232, 238, 248);
        if (t == "DryGrass.jpg") return Rgb(146, 132, 76);
        if (t == "Canyon.jpg") return Rgb(176, 96, 58);
        if (t == "Sea.jpg") return Rgb(34, 96, 142);
        return Rgb(128, 128, 128);
    }

    std::string MapFile() const { return std::string("Texture/Maps/") + plan_.name + ".tga"; }

    void WriteScene() {
        Section objects = SceneObjects();
        for (bool backward : {false, true}) {
            Section controllers;
            controllers.Line("GameLogic");
            controllers.Line("Race");
            controllers.Line("Begin");
            controllers.text += GameLogicBody(backward);
            controllers.Line("End");
            controllers.items += 1;

            // The HUD first, the fade last: the fade covers the whole picture
            // while a car is put back on the road.
            Section effects;
            effects.items += WriteRaceHudNodes(effects.text, plan_.name.c_str());
            effects.Line("Fade");
            effects.Line("Fade");
            effects.Line("Begin");
            effects.Line("0 0 0");
            effects.Line("30");
            effects.Line("End");
            effects.items += 1;

            std::string file = std::to_string(objects.items + controllers.items + effects.items) + "\n\n";
            file += "SceneObjects\nBegin\n" + objects.text + "End\n\n";
            file += "SceneControllers\nBegin\n" + controllers.text + "End\n\n";
            file += "PostEffects\nBegin\n" + effects.text + "End\n\n";
            WriteText("Data/Scenes/" + plan_.name + (backward ? "_Back.txt" : ".txt"), file);
        }
    }

    Section SceneObjects() const {
        int textures = (int)plan_.textures.size();
        Section objects;

        // The terrain: node 0, its texture layer the last component.
        std::string t;
        t += std::to_string(textures) + "\n";
        for (int k = 0; k < textures; ++k) t += plan_.textures[k] + "\n";
        t += F(plan_.size) + "\n" + F(plan_.size) + "\n" + std::to_string(n_) + "\n" + std::to_string(n_) + "\n";
        char buf[48];
        for (int j = 0; j < n_; ++j) {
            for (int i = 0; i < n_; ++i) {
                std::snprintf(buf, sizeof buf, "%d %g ", slot_[(size_t)j * n_ + i], H(i, j));
                t += buf;
            }
            t += "\n\n";
        }
        objects.Line("Terra");
        objects.Line(plan_.name);
        objects.Line("Begin");
        objects.text += t;
        objects.Line("End");
        objects.Line("GFX");
        objects.Line("Begin");
        objects.items += 1;

        objects.Line("TerraRoad");
        objects.Line("Begin");
        objects.Line(std::to_string(roads_.size()));
        for (const Road& r : roads_) {
            objects.Line(std::to_string(r.points.size()));
            objects.Line(r.texture);
            objects.Line(F(r.halfWidth));
            objects.Line(F(r.texLength));
            objects.Line(r.closed ? "1" : "0");
            for (const Vec3& p : r.points) objects.Line(F(p.x) + " " + F(p.y) + " " + F(p.z));
        }
        objects.Line("End");

        objects.Line("TerraDecal");
        objects.Line("Begin");
        objects.Line(std::to_string(decals_.size()));
        for (const Decal& d : decals_) {
            objects.Line(F(d.x) + " " + F(d.z));
            objects.Line(F(d.sx) + " " + F(d.sz));
            objects.Line(F(d.rotation));
            objects.Line(d.texture);
        }
        objects.Line("End");

        objects.Line("TerraGlobalShadow");
        objects.Line("Begin");
        objects.Line("End");

        objects.Line("TerraLayer");
        objects.Line("Begin");
        objects.Line(plan_.name + "_Light");
        objects.Line("none");
        objects.Line("End");
        objects.Line("End");
        objects.items += 4;

        for (const Prop& p : props_) {
            objects.Line("EMD");
            objects.Line(p.name);
            objects.Line("Begin");
            objects.text += MeshBody(p.yaw, p.pos, p.size, p.file.c_str());
            objects.Line("End");
            objects.items += 1;
            if (p.bodyKind < 0 && !p.projected) continue;
            objects.Line("GFX");
            objects.Line("Begin");
            if (p.bodyKind >= 0) {
                objects.Line("TokamakPhysics");
                objects.Line("Begin");
                objects.text += PhysicsBody(p.prims, p.mass > 0 ? p.mass : 1.0f, p.bodyKind);
                objects.Line("End");
                objects.items += 1;
            }
            if (p.projected) {
                objects.Line("TerraProjShadow");
                objects.Line("Begin");
                objects.Line("End");
                objects.items += 1;
            }
            objects.Line("End");
        }
        // Listed last, so the bodies that the race moves are already hidden
        // when it files the meshes.
        objects.Line("EMD_OctoTree");
        objects.Line("Culling");
        objects.Line("Begin");
        objects.Line("End");
        objects.items += 1;
        return objects;
    }
};

// Distance in x, z from a point to the line through the points.
float PolylineDistance(const std::vector<Vec3>& p, bool closed, float x, float z) {
    float best = 1e30f;
    size_t n = p.size(), segs = closed ? n : n - 1;
    for (size_t i = 0; i < segs; ++i) {
        const Vec3& a = p[i];
        const Vec3& b = p[(i + 1) % n];
        float ex = b.x - a.x, ez = b.z - a.z, len2 = ex * ex + ez * ez;
        float t = len2 > 0 ? Clamp(((x - a.x) * ex + (z - a.z) * ez) / len2, 0, 1) : 0;
        best = std::min(best, std::hypot(a.x + ex * t - x, a.z + ez * t - z));
    }
    return best;
}

// Loop anchors on a wobbly closed curve, counter-clockwise seen from above.
std::vector<Vec3> LoopAnchors(int count, float radius, float stretchX, float stretchZ,
                              const std::function<float(float)>& wobble) {
    std::vector<Vec3> a;
    for (int k = 0; k < count; ++k) {
        float th = 2 * kPi * k / count;
        float r = radius * wobble(th);
        a.push_back({r * std::cos(th) * stretchX, 0, r * std::sin(th) * stretchZ});
    }
    return a;
}

void WriteBrushes() {
    // Square brushes of edge 1, 3, 5 and 7: paint everywhere, weights falling
    // towards the rim for raising.
    std::string b = "4\n";
    for (int s : {1, 3, 5, 7}) {
        b += std::to_string(s) + "\n";
        float half = (s - 1) * 0.5f;
        for (int y = 0; y < s; ++y) {
            for (int x = 0; x < s; ++x) {
                float d = half > 0 ? std::hypot(x - half, y - half) / (half * 1.4143f) : 0.0f;
                b += F(Clamp(1.0f - d, 0.05f, 1.0f)) + " 1 ";
            }
            b += "\n";
        }
    }
    WriteText("Data/Brushes.txt", b);
}

}  // namespace

void WriteTracks() {
    WriteBrushes();

    {
        Noise hills(3101), detail(3102);
        TrackPlan s;
        s.name = "Greenvale";
        s.verts = 129;
        s.size = 384.0f;
        s.seed = 3100;
        s.ground = [hills, detail](float x, float z) {
            float u = x / 384.0f + 0.5f, v = z / 384.0f + 0.5f;
            float h = 16.0f * hills.Fbm(u, v, 3, 3) + 3.0f * detail.Fbm(u, v, 12, 2);
            // A dry stream bed winding across the valley.
            float bed = z - 60.0f * std::sin(x / 70.0f) + 40.0f;
            h -= 7.0f * std::exp(-bed * bed / 300.0f);
            // Higher ground towards the edges closes the valley in.
            float edge = std::max(std::fabs(u - 0.5f), std::fabs(v - 0.5f));
            h += 30.0f * SmoothStep(0.36f, 0.5f, edge);
            return h;
        };
        s.loopAnchors = LoopAnchors(16, 112.0f, 1.12f, 0.92f, [](float th) {
            return 1.0f + 0.16f * std::sin(2 * th + 0.6f) + 0.07f * std::cos(3 * th + 1.1f);
        });
        Vec3 j = s.loopAnchors[5];
        s.branchAnchors = {j, j * 0.78f + Vec3(12, 0, 0), j * 0.5f + Vec3(20, 0, -6), j * 0.25f + Vec3(8, 0, -14)};
        s.loopTexture = "Road_Asphalt.tga";
        s.branchTexture = "Road_Dirt.tga";
        s.loopHalfWidth = 6.0f;
        s.branchHalfWidth = 4.0f;
        s.sandLevel = -6.0f;
        s.snowLevel = 1e9f;
        s.style = Style::Green;
        s.textures = {"Grass.jpg", "Dirt.jpg", "Sand.jpg", "Rock.jpg"};
        Track(s).Build();
    }
    {
        Noise hills(3201), ridges(3202), detail(3203);
        TrackPlan s;
        s.name = "Highland";
        s.verts = 161;
        s.size = 480.0f;
        s.seed = 3200;
        s.ground = [hills, ridges, detail](float x, float z) {
            float u = x / 480.0f + 0.5f, v = z / 480.0f + 0.5f;
            float h = 22.0f * hills.Fbm(u, v, 3, 3);
            float r = 1.0f - std::fabs(ridges.Fbm(u, v, 4, 3));
            h += 14.0f * r * r + 3.0f * detail.Fbm(u, v, 16, 2);
            // A lake basin in the middle of the loop.
            float lake = (x + 20) * (x + 20) / 3600.0f + (z - 10) * (z - 10) / 2500.0f;
            h -= 20.0f * std::exp(-lake);
            float edge = std::max(std::fabs(u - 0.5f), std::fabs(v - 0.5f));
            h += 42.0f * SmoothStep(0.3f, 0.5f, edge);
            return h;
        };
        s.loopAnchors = LoopAnchors(18, 150.0f, 1.0f, 0.86f, [](float th) {
            return 1.0f + 0.14f * std::sin(3 * th + 0.3f) + 0.07f * std::cos(5 * th + 0.4f);
        });
        Vec3 j = s.loopAnchors[11];
        Vec3 out = Normalize(j);
        s.branchAnchors = {j, j + out * 22.0f + Vec3(10, 0, 0), j + out * 45.0f + Vec3(-6, 0, 0), j + out * 62.0f + Vec3(8, 0, 0)};
        s.loopTexture = "Road_Asphalt.tga";
        s.branchTexture = "Road_Dirt.tga";
        s.loopHalfWidth = 6.0f;
        s.branchHalfWidth = 4.0f;
        s.sandLevel = -7.0f;
        s.snowLevel = 40.0f;
        s.style = Style::Alpine;
        s.textures = {"Grass.jpg", "Dirt.jpg", "Sand.jpg", "Rock.jpg", "Snow.jpg"};
        Track(s).Build();
    }
    {
        // A dirt road winding through a dry canyon: red walls rise a little
        // way off both roads, with mesas between the bends.
        Noise dunes(3301), mesa(3302), detail(3303);
        TrackPlan s;
        s.name = "WildWest1";
        s.verts = 141;
        s.size = 448.0f;
        s.seed = 3300;
        s.loopAnchors = LoopAnchors(16, 128.0f, 1.1f, 0.88f, [](float th) {
            return 1.0f + 0.2f * std::sin(3 * th + 0.4f) + 0.08f * std::cos(5 * th + 1.3f);
        });
        Vec3 j = s.loopAnchors[3];
        Vec3 out = Normalize(j);
        s.branchAnchors = {j, j + out * 20.0f + Vec3(8, 0, 0), j + out * 40.0f + Vec3(-4, 0, 4), j + out * 58.0f + Vec3(6, 0, 0)};
        std::vector<Vec3> loop = s.loopAnchors, branch = s.branchAnchors;
        s.ground = [dunes, mesa, detail, loop, branch](float x, float z) {
            float u = x / 448.0f + 0.5f, v = z / 448.0f + 0.5f;
            float d = std::min(PolylineDistance(loop, true, x, z), PolylineDistance(branch, false, x, z));
            float h = 3.0f * dunes.Fbm(u, v, 4, 3) + 1.5f * detail.Fbm(u, v, 16, 2);
            float top = 26.0f + 10.0f * mesa.Fbm(u, v, 3, 3);
            h += top * SmoothStep(24.0f, 40.0f, d) + 3.0f * SmoothStep(40.0f, 70.0f, d) * detail.Fbm(u, v, 8, 2);
            float edge = std::max(std::fabs(u - 0.5f), std::fabs(v - 0.5f));
            h += 16.0f * SmoothStep(0.4f, 0.5f, edge);
            return h;
        };
        s.loopTexture = "Road_Dirt.tga";
        s.branchTexture = "Road_Sand.tga";
        s.loopHalfWidth = 6.5f;
        s.branchHalfWidth = 4.0f;
        s.sandLevel = -1e9f;
        s.snowLevel = 1e9f;
        s.style = Style::Desert;
        s.textures = {"DryGrass.jpg", "Dirt.jpg", "Sand.jpg", "Canyon.jpg"};
        s.bankRise = 1.1f;
        Track(s).Build();
    }
    {
        // A coast road above a southern sea: dry hills rise to the north, a
        // beach lies below the loop, a sand road leads off to the east.
        Noise hills(3401), detail(3402);
        TrackPlan s;
        s.name = "Greece";
        s.verts = 141;
        s.size = 448.0f;
        s.seed = 3400;
        s.ground = [hills, detail](float x, float z) {
            float u = x / 448.0f + 0.5f, v = z / 448.0f + 0.5f;
            float coast = -122.0f + 14.0f * std::sin(x / 50.0f + 0.5f) + 8.0f * std::sin(x / 23.0f);
            float dz = z - coast;  // inland distance
            float h = -7.0f + 9.0f * SmoothStep(-30.0f, 4.0f, dz);
            h += 24.0f * SmoothStep(4.0f, 220.0f, dz) * (0.7f + 0.5f * hills.Fbm(u, v, 3, 3));
            h += 2.5f * SmoothStep(-5.0f, 15.0f, dz) * detail.Fbm(u, v, 12, 2);
            return h;
        };
        s.loopAnchors = LoopAnchors(16, 128.0f, 1.15f, 0.78f, [](float th) {
            return 1.0f + 0.14f * std::sin(2 * th + 1.9f) + 0.08f * std::cos(4 * th + 0.7f);
        });
        for (Vec3& a : s.loopAnchors) a.z += 18.0f;
        Vec3 j = s.loopAnchors[0];
        s.branchAnchors = {j, j + Vec3(20, 0, 8), j + Vec3(38, 0, 2), j + Vec3(52, 0, 10)};
        s.loopTexture = "Road_Asphalt.tga";
        s.branchTexture = "Road_Sand.tga";
        s.loopHalfWidth = 6.0f;
        s.branchHalfWidth = 4.0f;
        s.sandLevel = -1e9f;
        s.snowLevel = 1e9f;
        s.style = Style::Coast;
        s.textures = {"DryGrass.jpg", "Dirt.jpg", "Sand.jpg", "Rock.jpg", "Sea.jpg"};
        s.seaLevel = -4.5f;
        Track(s).Build();
    }
}

}  // namespace content
