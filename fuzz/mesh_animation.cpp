// libFuzzer target: the mesh animation reader over arbitrary bytes (the first
// byte gives the model's bone count, 0 to 7), then the clock and the skinning
// of a small model into memory (no device: the model has no buffers).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/EmdFile.h"
#include "engine/Mesh.h"

namespace {

// Three vertices, each influenced by bones 0 to bones (the last one a bone
// the model does not have).
std::vector<uint8_t> Model(uint32_t bones) {
    const EmdSimpleVertex verts[3] = {{{1, 0, 0}, {0, 1, 0}, 0, 0}, {{0, 0, 1}, {1, 0, 0}, 1, 0}, {{2, 2, 2}, {0, 0, 1}, 0, 1}};
    const uint32_t tri[3] = {0, 1, 2};
    EmdSource src;
    for (uint32_t b = 0; b < bones; ++b) src.bones.push_back({"b", b});
    src.parts.push_back(EmdMakeSimplePart("p", verts, 3, tri, 3, -1));
    for (EmdSourceVertex& v : src.parts[0].vertices) {
        for (uint32_t b = 0; b <= bones; ++b) {
            EmdSourceInfluence i;
            i.bone = b;
            i.weight = 1.0f / (bones + 1);
            i.x = v.pos[0];
            i.y = v.pos[1];
            i.z = v.pos[2];
            v.influences.push_back(i);
            v.normals[0].influences.push_back(i);
        }
    }
    return EmdWrite(src);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static std::vector<uint8_t> models[8];
    const uint32_t bones = data[0] % 8;
    if (models[bones].empty()) models[bones] = Model(bones);

    CMesh mesh;
    if (FAILED(mesh.Load(nullptr, models[bones].data(), models[bones].size()))) __builtin_trap();
    const HRESULT hr = mesh.LoadAnimation(nullptr, data + 1, size - 1);
    if (SUCCEEDED(hr)) {
        if (mesh.animDuration <= 0 || mesh.animKeyInterval <= 0 || !mesh.animating) __builtin_trap();
        for (const EmdBone& b : mesh.bones)
            if (b.positionKeys.count != (int)b.positionKeys.keys.size() ||
                b.rotationKeys.count != (int)b.rotationKeys.keys.size())
                __builtin_trap();
        std::vector<MeshVertex> out(mesh.meshes[0].cornerCount);
        for (float dt : {0.0f, 1.0f, 7.5f, -3.0f, 1e9f, -1e30f, NAN, 123456.0f}) {
            mesh.AnimateAndSkin(dt);
            if (!(mesh.animTime >= 0.0f && mesh.animTime <= (float)mesh.animDuration)) __builtin_trap();
            mesh.SkinPart(mesh.meshes[0], out.data(), out.size());
        }
    } else if (mesh.animating) {
        __builtin_trap();
    }
    mesh.BuildNormalLines();
    mesh.Release();
    return 0;
}
