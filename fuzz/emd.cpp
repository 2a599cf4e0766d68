// libFuzzer target: the .emd reader over arbitrary bytes, then the buffer
// contents it would upload, then a mesh load from memory (no device: the
// mesh keeps its records and creates no buffers).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/EmdFile.h"
#include "engine/Mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EmdModel model;
    if (SUCCEEDED(EmdRead(data, size, model))) {
        std::vector<MeshVertex> vertices;
        std::vector<uint16_t> indices;
        for (const EmdMeshPart& part : model.parts) {
            vertices.resize(static_cast<size_t>(part.cornerCount));
            EmdFillVertices(part, vertices.data());
            for (const EmdFaceGroup& g : part.groups) {
                indices.resize(g.vertexIndices.size());
                EmdFillIndices(part, g, indices.data());
                for (uint16_t i : indices)
                    if (i >= part.cornerCount) __builtin_trap();
            }
        }
        // What was read writes back to the same bytes, but for the unused
        // header word and any bytes after the last part.
        if (model.fileMeshCount == model.parts.size()) {
            std::vector<uint8_t> again = EmdWrite(EmdToSource(model));
            if (again.size() > size) __builtin_trap();
            for (size_t i = 0; i < again.size(); ++i)
                if (i != 8 && i != 9 && again[i] != data[i]) __builtin_trap();
        }
    }
    CMesh mesh;
    mesh.Load(nullptr, data, size);
    mesh.ScaleToSizeY(2.0f);
    mesh.Release();
    return 0;
}
