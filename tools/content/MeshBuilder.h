// Mesh building for the generated models: shapes (triangle soups with
// normals and one UV set) made by primitive builders, transformed and
// deformed, then added to the parts of a model, which is stored through the
// engine's .emd writer. Triangles are turned to face along their normals
// (clockwise seen from outside), so builders need not care about winding.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/EmdFile.h"
#include "tools/content/ContentCommon.h"

namespace content {

struct MeshVert {
    Vec3 p, n;
    float u = 0, v = 0;
};

struct Shape {
    std::vector<MeshVert> verts;
    std::vector<uint32_t> tris;  // 3 per triangle

    uint32_t Add(const Vec3& p, const Vec3& n, float u, float v);
    void Tri(uint32_t a, uint32_t b, uint32_t c);
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);  // a-b-c-d around the edge
    void Append(const Shape& other);

    Shape& Translate(const Vec3& t);
    Shape& Scale(const Vec3& s);
    Shape& RotateX(float degrees);
    Shape& RotateY(float degrees);
    Shape& RotateZ(float degrees);
    // Moves every vertex; normals must then be rebuilt (SmoothNormals).
    Shape& Deform(const std::function<Vec3(const Vec3&)>& f);
    // Normals averaged over all triangles meeting at the same position.
    Shape& SmoothNormals();
    // Both sides of every triangle (for leaves and thin cards).
    Shape& DoubleSided();
    Shape& MapUV(const std::function<void(MeshVert&)>& f);
};

// A rectangle of a texture atlas: u0, v0 (top left) to u1, v1.
struct UVRect {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    void Map(float s, float t, float& u, float& v) const {
        u = u0 + (u1 - u0) * s;
        v = v0 + (v1 - v0) * t;
    }
};

// Faces of a box, in the order of BoxFace.
enum BoxFace { kFacePosX, kFaceNegX, kFacePosY, kFaceNegY, kFacePosZ, kFaceNegZ };

// A box of the given half sizes centred on the origin with hard edges. Each
// face maps s (the viewer's right; along x on the z and y faces) and t (down)
// in 0..1 through uv(face, s, t).
using FaceUV = std::function<void(int face, float s, float t, float& u, float& v)>;
Shape Box(const Vec3& half, const FaceUV& uv);
// Box with each face showing the given rect, tiled by world size / tile (0 = stretch once).
Shape Box(const Vec3& half, const UVRect& rect, float tile = 0);
// A box with rounded edges of the given radius (segments per quarter round)
// and smooth normals; the same face mapping as Box.
Shape RoundedBox(const Vec3& half, float radius, int roundSegments, int flatSegments, const FaceUV& uv);

// Surface of revolution about the y axis. profile: (radius, y) from bottom to
// top. u goes round (uRepeat times), v follows the profile from v0 to v1.
Shape Lathe(const std::vector<std::pair<float, float>>& profile, int segments, float uRepeat, float v0, float v1,
            bool smooth = true);
// A flat disc at height y facing up (or down), u, v from a planar projection
// into rect.
Shape Disc(float radius, float y, int segments, bool up, const UVRect& rect);
Shape Sphere(float radius, int segments, int rings, const UVRect& rect = {});
Shape Cylinder(float radius, float height, int segments, const UVRect& side, const UVRect& cap, float uRepeat = 1);

// A material of the model: its texture file under "Texture\" and a colour.
struct MeshMaterial {
    std::string texture;
    float r = 1, g = 1, b = 1;
    bool mirrorU = false, mirrorV = false;
};

class Model {
public:
    int AddMaterial(const MeshMaterial& m);
    // Appends a shape to part `part` (created on first use) as a face group of
    // the material; consecutive shapes of one material share a group.
    void Add(const std::string& part, int material, const Shape& shape);
    // Welds equal positions into one vertex with its own normal and UV
    // lists, as the file stores them.
    EmdSource ToSource() const;
    // Writes "Meshes/" + name.
    void Save(const std::string& name) const;

    size_t TriangleCount() const;
    // Extents of all vertices along x, y, z.
    Vec3 Extents() const;

private:
    struct Group {
        int material;
        Shape shape;
    };
    struct Part {
        std::string name;
        std::vector<Group> groups;
    };
    std::vector<MeshMaterial> materials_;
    std::vector<Part> parts_;
};

}  // namespace content
