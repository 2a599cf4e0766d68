// Small terrains built from body text, for the terrain node's tests.
#pragma once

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
