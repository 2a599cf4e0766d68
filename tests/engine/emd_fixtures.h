// Small .emd models built with the writer, shared by the mesh tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EmdFile.h"

namespace emdfix {

inline EmdSourceMaterial Material(const std::string& texture1, const std::string& texture2 = "") {
    EmdSourceMaterial m;
    m.texture1 = texture1;
    m.texture2 = texture2;
    return m;
}

// A cube of side 2*half around the origin: eight vertices, each with three
// normals (its x, y and z face, in that order) and one UV channel of four
// pairs; every face uses its own normal and the pairs of a quad's corners.
inline EmdSourcePart CubePart(float half, int material, const char* name = "cube") {
    EmdSourcePart part;
    part.name = name;
    for (int i = 0; i < 8; ++i) {
        EmdSourceVertex v;
        float s[3] = {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f};
        for (int a = 0; a < 3; ++a) v.pos[a] = s[a] * half;
        for (int a = 0; a < 3; ++a) {
            EmdSourceNormal n;
            n.n[0] = n.n[1] = n.n[2] = 0.0f;
            n.n[a] = s[a];
            v.normals.push_back(n);
        }
        v.channels.push_back({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
        part.vertices.push_back(v);
    }
    EmdSourceGroup g;
    g.material = material;
    g.uvIndexSets.resize(1);
    // For each axis and side, the four vertices of that face in quad order.
    for (int a = 0; a < 3; ++a) {
        for (int side = 0; side < 2; ++side) {
            std::vector<uint32_t> quad;
            for (int i = 0; i < 8; ++i)
                if (((i >> a) & 1) == side) quad.push_back(static_cast<uint32_t>(i));
            const uint32_t tri[6] = {0, 1, 2, 2, 1, 3};
            for (uint32_t t : tri) {
                g.vertexIndices.push_back(quad[t]);
                g.normalIndices.push_back(static_cast<uint32_t>(a));
                g.uvIndexSets[0].push_back(t);
            }
        }
    }
    part.groups.push_back(g);
    return part;
}

inline EmdSource Cube(float half = 1.0f, const std::string& texture = "box.bmp") {
    EmdSource src;
    src.materials.push_back(Material(texture));
    src.parts.push_back(CubePart(half, 0));
    return src;
}

// A flat rectangle in the plane z = depth facing -z, two triangles, one UV
// channel from (0,0) top-left to (1,1) bottom-right.
inline EmdSourcePart QuadPart(const char* name, float x0, float y0, float x1, float y1, float depth, int material) {
    EmdSimpleVertex v[4] = {
        {{x0, y1, depth}, {0, 0, -1}, 0, 0},
        {{x1, y1, depth}, {0, 0, -1}, 1, 0},
        {{x0, y0, depth}, {0, 0, -1}, 0, 1},
        {{x1, y0, depth}, {0, 0, -1}, 1, 1},
    };
    const uint32_t idx[6] = {0, 1, 2, 2, 1, 3};
    return EmdMakeSimplePart(name, v, 4, idx, 6, material);
}

}  // namespace emdfix
