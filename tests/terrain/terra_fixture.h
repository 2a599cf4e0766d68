// Small terrains built from body text, for the terrain node's tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "terrain/RegisterTerrainKinds.h"
#include "terrain/TNode_Terra.h"

// A terrain that releases its buffers and textures when it goes.
struct TestTerra {
    TNode_Terra node;
    ~TestTerra() { node.Release(); }
};

using SlotFn = std::function<int(int i, int j)>;
using HeightFn = std::function<float(int i, int j)>;

inline std::string TerraBody(const std::vector<std::string>& names, float sizeX, float sizeZ, int vertsX, int vertsZ,
                             const SlotFn& slot, const HeightFn& height) {
    std::ostringstream out;
    out << names.size() << "\n";
    for (const std::string& n : names) out << n << "\n";
    out << sizeX << "\n" << sizeZ << "\n" << vertsX << "\n" << vertsZ << "\n";
    for (int j = 0; j < vertsZ; ++j) {
        for (int i = 0; i < vertsX; ++i) out << slot(i, j) << " " << height(i, j) << " ";
        out << "\n\n";
    }
    return out.str();
}

// Init and Load as the scene reader does; the body text must not hold its
// "End" (one is appended, and left in the stream).
inline std::unique_ptr<TestTerra> LoadTerra(const std::string& body, std::string* rest = nullptr) {
    auto t = std::make_unique<TestTerra>();
    t->node.Init();
    std::istringstream in(body + "\nEnd after");
    t->node.Load(in);
    if (rest) {
        in.clear();
        std::string tail, tok;
        while (in >> tok) tail += (tail.empty() ? "" : " ") + tok;
        *rest = tail;
    }
    return t;
}

inline std::unique_ptr<TestTerra> FlatTerra(int vx, int vz, float sizeX, float sizeZ, float h = 0.0f) {
    return LoadTerra(TerraBody({}, sizeX, sizeZ, vx, vz, [](int, int) { return 0; }, [h](int, int) { return h; }));
}

inline std::unique_ptr<TestTerra> HeightTerra(int vx, int vz, float sizeX, float sizeZ, const HeightFn& height) {
    return LoadTerra(TerraBody({}, sizeX, sizeZ, vx, vz, [](int, int) { return 0; }, height));
}

// An 8 x 8 uncompressed 24-bit BMP of one colour.
inline std::vector<uint8_t> SolidBmp(uint8_t r, uint8_t g, uint8_t b) {
    const int w = 8, h = 8, row = w * 3, size = 54 + row * h;
    std::vector<uint8_t> f(size, 0);
    auto put32 = [&](int at, uint32_t v) {
        for (int k = 0; k < 4; ++k) f[at + k] = (uint8_t)(v >> (8 * k));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    f[26] = 1;
    f[28] = 24;
    put32(34, row * h);
    for (int p = 0; p < w * h; ++p) {
        f[54 + 3 * p] = b;
        f[54 + 3 * p + 1] = g;
        f[54 + 3 * p + 2] = r;
    }
    return f;
}
