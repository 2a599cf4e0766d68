/*
 * Builds indexed triangle shapes from primitives, reshapes them, and gathers them into a model of
 * named parts that is converted to the engine's mesh source and saved. The builders add vertices
 * with normals first and then join them through Tri, which takes the facing from those normals.
 * SmoothNormals later reads the facing back from the triangle order, so that order has to stay
 * right through the transforms. Shapes are copied into the groups of a Model, and equal positions
 * stay separate vertices until ToSource welds them.
 */
#include "tools/content/MeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace content {

uint32_t Shape::Add(const Vec3& p, const Vec3& n, float u, float v) {
    verts.push_back({p, n, u, v});
    return uint32_t(verts.size() - 1);
}

// The vertices must already be in verts with their normals, as the sum of these decides the order:
// if the cross product points against it, b and c are swapped. A tie keeps the given order.
void Shape::Tri(uint32_t a, uint32_t b, uint32_t c) {
    // Clockwise seen from the side the normals point to.
    Vec3 face = Cross(verts[b].p - verts[a].p, verts[c].p - verts[a].p);
    if (Length(face) < 1e-12f) return;  // degenerate (poles of revolved shapes)
    Vec3 n = verts[a].n + verts[b].n + verts[c].n;
    if (Dot(face, n) < 0) std::swap(b, c);
    tris.insert(tris.end(), {a, b, c});
}

void Shape::Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Tri(a, b, c);
    Tri(a, c, d);
}

void Shape::Append(const Shape& other) {
    uint32_t base = uint32_t(verts.size());
    verts.insert(verts.end(), other.verts.begin(), other.verts.end());
    for (uint32_t i : other.tris) tris.push_back(base + i);
}

Shape& Shape::Translate(const Vec3& t) {
    for (auto& v : verts) v.p += t;
    return *this;
}

// No factor may be 0, as the normals are divided by it. With s = (2, 1, 1) the normal (0.707,
// 0.707, 0) becomes (0.354, 0.707, 0), normalised to (0.447, 0.894, 0), which is still square to
// the stretched surface.
Shape& Shape::Scale(const Vec3& s) {
    for (auto& v : verts) {
        v.p = {v.p.x * s.x, v.p.y * s.y, v.p.z * s.z};
        // Normals transform with the inverse scale.
        v.n = Normalize({v.n.x / s.x, v.n.y / s.y, v.n.z / s.z});
    }
    // A mirroring scale turns the triangles inside out.
    if (s.x * s.y * s.z < 0)
        for (size_t i = 0; i + 2 < tris.size(); i += 3) std::swap(tris[i + 1], tris[i + 2]);
    return *this;
}

namespace {
// c and s are the cosine and sine of the angle. A positive quarter turn takes +y to +z for axis 0,
// +z to +x for axis 1 and +x to +y for axis 2.
Vec3 Rot(const Vec3& p, int axis, float c, float s) {
    switch (axis) {
        case 0: return {p.x, p.y * c - p.z * s, p.y * s + p.z * c};
        case 1: return {p.x * c + p.z * s, p.y, -p.x * s + p.z * c};
        default: return {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
    }
}
void RotateAll(Shape& sh, int axis, float degrees) {
    float a = degrees * kPi / 180.0f, c = std::cos(a), s = std::sin(a);
    for (auto& v : sh.verts) {
        v.p = Rot(v.p, axis, c, s);
        v.n = Rot(v.n, axis, c, s);
    }
}
}  // namespace

Shape& Shape::RotateX(float d) { RotateAll(*this, 0, d); return *this; }
Shape& Shape::RotateY(float d) { RotateAll(*this, 1, d); return *this; }
Shape& Shape::RotateZ(float d) { RotateAll(*this, 2, d); return *this; }

// The triangle order is left alone, so f must not turn the shape inside out: SmoothNormals takes
// its direction from that order.
Shape& Shape::Deform(const std::function<Vec3(const Vec3&)>& f) {
    for (auto& v : verts) v.p = f(v.p);
    return *this;
}

namespace {
using Key = std::tuple<long, long, long>;
// Snaps a position to a grid so that nearly equal floats compare equal: 0.12336 and 0.12344 both
// give 1234. Points on either side of a rounding step, such as 0.12344 and 0.12346, still get
// different keys.
Key PosKey(const Vec3& p) {
    const float q = 1e4f;  // 0.1 mm
    return {std::lround(p.x * q), std::lround(p.y * q), std::lround(p.z * q)};
}
}  // namespace

// Works by position, not by index, so copies of a vertex along a seam or a hard edge all get the
// same normal. Where the sum cancels, as with the two sides of a DoubleSided shape, the old normal
// stays; smooth first, then double.
Shape& Shape::SmoothNormals() {
    std::map<Key, Vec3> acc;
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        const Vec3 &a = verts[tris[i]].p, &b = verts[tris[i + 1]].p, &c = verts[tris[i + 2]].p;
        Vec3 f = Cross(b - a, c - a);  // area-weighted, facing out for clockwise triangles
        for (int k = 0; k < 3; ++k) acc[PosKey(verts[tris[i + k]].p)] += f;
    }
    for (auto& v : verts) {
        auto it = acc.find(PosKey(v.p));
        if (it != acc.end() && Length(it->second) > 1e-12f) v.n = Normalize(it->second);
    }
    return *this;
}

Shape& Shape::DoubleSided() {
    size_t n = verts.size(), t = tris.size();
    for (size_t i = 0; i < n; ++i) {
        MeshVert b = verts[i];
        b.n = -b.n;
        verts.push_back(b);
    }
    for (size_t i = 0; i + 2 < t; i += 3)
        tris.insert(tris.end(), {uint32_t(tris[i] + n), uint32_t(tris[i + 2] + n), uint32_t(tris[i + 1] + n)});
    return *this;
}

Shape& Shape::MapUV(const std::function<void(MeshVert&)>& f) {
    for (auto& v : verts) f(v);
    return *this;
}

// ---------------------------------------------------------------------------

namespace {

// Face frames: normal, s direction (viewer's right or +x), t direction (down).
struct FaceFrame {
    Vec3 n, s, t;
};
const FaceFrame kFaces[6] = {
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   // +X: right is +z
    {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, // -X: right is -z
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},   // +Y: x right, z up
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},   // -Y
    {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},   // +Z: along x (mirrored seen from outside)
    {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},  // -Z: x is the viewer's right
};

float Comp(const Vec3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
int AxisOf(const Vec3& v) { return std::fabs(v.x) > 0.5f ? 0 : (std::fabs(v.y) > 0.5f ? 1 : 2); }

// Coordinates along one axis of a rounded box: denser in the two rounded bands.
std::vector<float> AxisCoords(float half, float r, int roundSeg, int flatSeg) {
    std::vector<float> c;
    float inner = half - r;
    // Offsets of r * tan(angle) become equal angle steps once RoundedBox pulls them onto the arc.
    // For half 1, r 0.2 and roundSeg 2 they give -1 and -0.883, then the flat part starts at -0.8.
    // A face covers 45 degrees of each rounded edge, its neighbour the rest.
    for (int j = roundSeg; j >= 1; --j) c.push_back(-(inner + r * std::tan(j * kPi / 4 / roundSeg)));
    // flatSeg divides here, so it must be at least 1.
    for (int i = 0; i <= flatSeg; ++i) c.push_back(-inner + 2 * inner * i / flatSeg);
    for (int j = 1; j <= roundSeg; ++j) c.push_back(inner + r * std::tan(j * kPi / 4 / roundSeg));
    return c;
}

}  // namespace

Shape Box(const Vec3& half, const FaceUV& uv) {
    Shape sh;
    for (int f = 0; f < 6; ++f) {
        const FaceFrame& fr = kFaces[f];
        uint32_t idx[4];
        const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
            float s = st[k][0], t = st[k][1];
            // Corner of the cube from -1 to 1, scaled by half below: +X with s = t = 0 gives (1,
            // 1, -1). Each face has its own four vertices, which keeps the edges hard.
            Vec3 p = fr.n + fr.s * (s * 2 - 1) + fr.t * (t * 2 - 1);
            p = {p.x * half.x, p.y * half.y, p.z * half.z};
            float u, v;
            uv(f, s, t, u, v);
            idx[k] = sh.Add(p, fr.n, u, v);
        }
        sh.Quad(idx[0], idx[1], idx[2], idx[3]);
    }
    return sh;
}

Shape Box(const Vec3& half, const UVRect& rect, float tile) {
    return Box(half, [&](int f, float s, float t, float& u, float& v) {
        if (tile > 0) {
            const FaceFrame& fr = kFaces[f];
            // Face size in world units: with half.x = 2 and tile = 1 a face along x is 4 wide, so
            // u runs over 4 widths of rect and passes its end.
            float ws = 2 * std::fabs(Comp(half, AxisOf(fr.s))), wt = 2 * std::fabs(Comp(half, AxisOf(fr.t)));
            u = rect.u0 + (rect.u1 - rect.u0) * s * ws / tile;
            v = rect.v0 + (rect.v1 - rect.v0) * t * wt / tile;
        } else {
            rect.Map(s, t, u, v);
        }
    });
}

Shape RoundedBox(const Vec3& half, float radius, int roundSeg, int flatSeg, const FaceUV& uv) {
    Shape sh;
    // The radius stays just under the smallest half size so that the flat middle keeps some width.
    // It must be above 0, or q - inner below has no direction.
    float r = std::min(radius, std::min(half.x, std::min(half.y, half.z)) * 0.999f);
    for (int f = 0; f < 6; ++f) {
        const FaceFrame& fr = kFaces[f];
        int as = AxisOf(fr.s), at = AxisOf(fr.t), an = AxisOf(fr.n);
        float hs = Comp(half, as), ht = Comp(half, at), hn = Comp(half, an);
        std::vector<float> cs = AxisCoords(hs, r, roundSeg, flatSeg), ct = AxisCoords(ht, r, roundSeg, flatSeg);
        size_t ns = cs.size();
        uint32_t base = uint32_t(sh.verts.size());
        for (size_t j = 0; j < ct.size(); ++j)
            for (size_t i = 0; i < ns; ++i) {
                // Point on the flat box face, then pulled onto the rounded surface.
                float sCoord = cs[i] * Comp(fr.s, as), tCoord = ct[j] * Comp(fr.t, at);
                Vec3 q;
                // Reaches x, y and z through one pointer, which needs them to be consecutive
                // floats in Vec3.
                float* qa = &q.x;
                qa[an] = hn * Comp(fr.n, an);
                qa[as] = sCoord;
                qa[at] = tCoord;
                // Nearest point of the box shrunk by r. In the flat part q - inner is r along the
                // face normal, so p equals q; at the all-positive corner it is (r, r, r), so n is
                // (0.577, 0.577, 0.577) and p is drawn in.
                Vec3 inner(Clamp(q.x, -(half.x - r), half.x - r), Clamp(q.y, -(half.y - r), half.y - r),
                           Clamp(q.z, -(half.z - r), half.z - r));
                Vec3 n = Normalize(q - inner);
                Vec3 p = inner + n * r;
                float u, v;
                uv(f, (cs[i] + hs) / (2 * hs), (ct[j] + ht) / (2 * ht), u, v);
                sh.Add(p, n, u, v);
            }
        for (size_t j = 0; j + 1 < ct.size(); ++j)
            for (size_t i = 0; i + 1 < ns; ++i) {
                uint32_t a = base + uint32_t(j * ns + i);
                sh.Quad(a, a + 1, a + 1 + uint32_t(ns), a + uint32_t(ns));
            }
    }
    return sh;
}

Shape Lathe(const std::vector<std::pair<float, float>>& profile, int segments, float uRepeat, float v0, float v1,
            bool smooth) {
    Shape sh;
    size_t n = profile.size();
    std::vector<float> len(n, 0);
    for (size_t i = 1; i < n; ++i)
        len[i] = len[i - 1] + std::hypot(profile[i].first - profile[i - 1].first, profile[i].second - profile[i - 1].second);
    float total = len[n - 1] > 0 ? len[n - 1] : 1;
    auto ring = [&](size_t i, float dr, float dy) {
        // Outward normal of the profile: perpendicular to its tangent.
        Vec3 n2 = Normalize({dy, -dr, 0});
        uint32_t first = uint32_t(sh.verts.size());
        // The last vertex repeats the first position with u = uRepeat, so that the texture does
        // not run backwards over the closing segment.
        for (int s = 0; s <= segments; ++s) {
            float a = 2 * kPi * s / segments, c = std::cos(a), si = std::sin(a);
            float r = profile[i].first;
            Vec3 p(r * c, profile[i].second, r * si);
            Vec3 nn(n2.x * c, n2.y, n2.x * si);
            // The weight is 1 at the first profile point and 0 at the last, so the bottom gets v1
            // and the top v0.
            sh.Add(p, nn, uRepeat * s / segments, Lerp(v0, v1, 1 - len[i] / total));
        }
        return first;
    };
    if (smooth) {
        std::vector<uint32_t> rings;
        for (size_t i = 0; i < n; ++i) {
            // Tangent across both neighbours, or to the one there is at the ends. For (1, 0), (1,
            // 1), (0, 1) the middle point has dr = -1 and dy = 1, a normal at 45 degrees.
            size_t a = i > 0 ? i - 1 : i, b = i + 1 < n ? i + 1 : i;
            rings.push_back(ring(i, profile[b].first - profile[a].first, profile[b].second - profile[a].second));
        }
        for (size_t i = 0; i + 1 < n; ++i)
            for (int s = 0; s < segments; ++s) {
                uint32_t a = rings[i] + s, b = rings[i + 1] + s;
                sh.Quad(a, a + 1, b + 1, b);
            }
    } else {
        for (size_t i = 0; i + 1 < n; ++i) {
            float dr = profile[i + 1].first - profile[i].first, dy = profile[i + 1].second - profile[i].second;
            // Each band gets two rings of its own, both with the band's normal, so that the edge
            // between bands stays hard.
            uint32_t a0 = ring(i, dr, dy), b0 = ring(i + 1, dr, dy);
            for (int s = 0; s < segments; ++s) sh.Quad(a0 + s, a0 + s + 1, b0 + s + 1, b0 + s);
        }
    }
    return sh;
}

Shape Disc(float radius, float y, int segments, bool up, const UVRect& rect) {
    Shape sh;
    Vec3 n(0, up ? 1.0f : -1.0f, 0);
    float u, v;
    rect.Map(0.5f, 0.5f, u, v);
    uint32_t c = sh.Add({0, y, 0}, n, u, v);
    for (int s = 0; s <= segments; ++s) {
        float a = 2 * kPi * s / segments;
        float x = std::cos(a), z = std::sin(a);
        rect.Map(0.5f + 0.5f * x, 0.5f - 0.5f * z, u, v);
        sh.Add({x * radius, y, z * radius}, n, u, v);
    }
    for (int s = 0; s < segments; ++s) sh.Tri(c, c + 1 + s, c + 2 + s);
    return sh;
}

Shape Sphere(float radius, int segments, int rings, const UVRect& rect) {
    std::vector<std::pair<float, float>> prof;
    for (int i = 0; i <= rings; ++i) {
        float a = -kPi / 2 + kPi * i / rings;
        prof.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    // The plain 0..1 range lets the loop below scale u and v into rect. The normals are replaced
    // there because the one-sided tangents of Lathe tilt them at the poles.
    Shape sh = Lathe(prof, segments, 1, 0, 1);
    // Exact radial normals, and the atlas rect.
    for (auto& v : sh.verts) {
        v.n = Normalize(v.p);
        v.u = rect.u0 + (rect.u1 - rect.u0) * v.u;
        v.v = rect.v0 + (rect.v1 - rect.v0) * v.v;
    }
    return sh;
}

Shape Cylinder(float radius, float height, int segments, const UVRect& side, const UVRect& cap, float uRepeat) {
    Shape sh = Lathe({{radius, -height / 2}, {radius, height / 2}}, segments, uRepeat, 0, 1);
    // Must come before the discs are appended, as their u and v are already in cap and would be
    // mapped a second time.
    sh.MapUV([&](MeshVert& v) {
        v.u = side.u0 + (side.u1 - side.u0) * v.u;
        v.v = side.v0 + (side.v1 - side.v0) * v.v;
    });
    sh.Append(Disc(radius, height / 2, segments, true, cap));
    sh.Append(Disc(radius, -height / 2, segments, false, cap));
    return sh;
}

// ---------------------------------------------------------------------------

int Model::AddMaterial(const MeshMaterial& m) {
    materials_.push_back(m);
    return int(materials_.size() - 1);
}

void Model::Add(const std::string& part, int material, const Shape& shape) {
    auto it = std::find_if(parts_.begin(), parts_.end(), [&](const Part& p) { return p.name == part; });
    if (it == parts_.end()) {
        parts_.push_back({part, {}});
        it = parts_.end() - 1;
    }
    // Only the last group is compared: materials 0, 1, 0 make three groups and keep the order of
    // the calls.
    if (it->groups.empty() || it->groups.back().material != material) it->groups.push_back({material, {}});
    it->groups.back().shape.Append(shape);
}

size_t Model::TriangleCount() const {
    size_t n = 0;
    for (const Part& p : parts_)
        for (const Group& g : p.groups) n += g.shape.tris.size() / 3;
    return n;
}

Vec3 Model::Extents() const {
    Vec3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (const Part& p : parts_)
        for (const Group& g : p.groups)
            for (const MeshVert& v : g.shape.verts) {
                lo = {std::min(lo.x, v.p.x), std::min(lo.y, v.p.y), std::min(lo.z, v.p.z)};
                hi = {std::max(hi.x, v.p.x), std::max(hi.y, v.p.y), std::max(hi.z, v.p.z)};
            }
    return hi - lo;
}

// Turns each triangle corner into three parallel indices: the welded position, and the normal and
// UV within that vertex's own lists. The 24 vertices of a Box become 8 with three normals each.
EmdSource Model::ToSource() const {
    EmdSource src;
    for (const MeshMaterial& m : materials_) {
        EmdSourceMaterial sm;
        sm.ambient[0] = m.r * 0.4f;
        sm.ambient[1] = m.g * 0.4f;
        sm.ambient[2] = m.b * 0.4f;
        sm.diffuse[0] = m.r;
        sm.diffuse[1] = m.g;
        sm.diffuse[2] = m.b;
        sm.specular[0] = sm.specular[1] = sm.specular[2] = 0.3f;
        sm.power = 50.0f;
        sm.mirrorU = m.mirrorU ? 1 : 0;
        sm.mirrorV = m.mirrorV ? 1 : 0;
        sm.texture1 = m.texture;
        src.materials.push_back(sm);
    }
    for (const Part& p : parts_) {
        EmdSourcePart sp;
        sp.name = p.name;
        std::map<Key, uint32_t> index;
        auto findNormal = [](EmdSourceVertex& v, const Vec3& n) {
            for (size_t i = 0; i < v.normals.size(); ++i)
                if (std::fabs(v.normals[i].n[0] - n.x) < 1e-5f && std::fabs(v.normals[i].n[1] - n.y) < 1e-5f &&
                    std::fabs(v.normals[i].n[2] - n.z) < 1e-5f)
                    return uint32_t(i);
            EmdSourceNormal sn;
            sn.n[0] = n.x;
            sn.n[1] = n.y;
            sn.n[2] = n.z;
            v.normals.push_back(sn);
            return uint32_t(v.normals.size() - 1);
        };
        auto findUV = [](EmdSourceVertex& v, float u, float t) {
            auto& ch = v.channels[0];
            for (size_t i = 0; i < ch.size(); ++i)
                if (std::fabs(ch[i].u - u) < 1e-6f && std::fabs(ch[i].v - t) < 1e-6f) return uint32_t(i);
            ch.push_back({u, t});
            return uint32_t(ch.size() - 1);
        };
        for (const Group& g : p.groups) {
            EmdSourceGroup sg;
            sg.material = g.material;
            sg.uvIndexSets.resize(1);
            for (uint32_t vi : g.shape.tris) {
                const MeshVert& mv = g.shape.verts[vi];
                Key k = PosKey(mv.p);
                auto it = index.find(k);
                uint32_t id;
                if (it == index.end()) {
                    EmdSourceVertex sv;
                    sv.pos[0] = mv.p.x;
                    sv.pos[1] = mv.p.y;
                    sv.pos[2] = mv.p.z;
                    sv.channels.resize(1);
                    sp.vertices.push_back(sv);
                    id = uint32_t(sp.vertices.size() - 1);
                    index[k] = id;
                } else {
                    id = it->second;
                }
                // Fetched after the push_back above, which may move the vertices.
                EmdSourceVertex& sv = sp.vertices[id];
                sg.vertexIndices.push_back(id);
                sg.normalIndices.push_back(findNormal(sv, mv.n));
                sg.uvIndexSets[0].push_back(findUV(sv, mv.u, mv.v));
            }
            sp.groups.push_back(std::move(sg));
        }
        src.parts.push_back(std::move(sp));
    }
    return src;
}

// name is used as given, so it has to carry the extension and any subfolder.
void Model::Save(const std::string& name) const {
    std::vector<uint8_t> bytes = EmdWrite(ToSource());
    WriteFile("Meshes/" + name, bytes);
}

}  // namespace content
