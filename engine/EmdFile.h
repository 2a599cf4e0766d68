// The .emd mesh file: a bounds-checked reader into the records of CMesh (no
// device needed) and its exact inverse, the writer used by the content
// generator and the tests.
//
// Layout (little-endian): "emd\0", u16 version 0x0300, u16 materialCount,
// u16 unused; materials (ambient, diffuse, specular rgb, power, mirrorU,
// mirrorV, two zero-terminated texture names); u32 boneCount, bones (name,
// u32 value); u32 meshCount, parts (name, u32 vertexCount, vertices, u32
// groupCount, groups). A vertex: position, u32 m + m influences (bone,
// weight, x, y, z), u32 k + k normals (n, m influences), u32 j + j channels
// (u32 c + c pairs u, v). A group: int material, u32 f, f*3 vertex indices,
// f*3 normal indices, u32 g + g sets of f*3 uv indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Mesh.h"

enum : uint32_t {
    EMD_VERSION = 0x0300,
    EMD_MAX_PARTS = 9950,         // parts beyond this are not read
    EMD_MAX_SOURCE_VERTICES = 65535,
    EMD_MAX_BUFFER_VERTICES = 65536,  // 16-bit indices
    EMD_MAX_TEXTURE_NAME = 127,
    EMD_MAX_NAME = 63,            // part and bone names
};

// What the reader makes of a file, before any buffer exists.
struct EmdModel {
    std::vector<EmdMaterial> materials;  // textures named, index -1, folder "Texture\"
    std::vector<EmdBone> bones;
    std::vector<EmdMeshPart> parts;      // corners unified: cornerCount, vertexBase, cornerIndices set
    uint8_t hasAlpha = 0;
    uint32_t fileMeshCount = 0;          // meshCount as stored (may exceed parts.size())
};

// 0, or E_FAIL for anything that is not a complete, consistent file: wrong
// magic or version, a count or string running past the data, an index
// outside its list, a name too long for its field, a part with more than
// 65535 vertices or more than 65536 buffer vertices. On failure out is left
// empty.
HRESULT EmdRead(const void* data, size_t size, EmdModel& out);

// The buffer contents of one part: cornerCount MeshVertex records, and for
// one group faceCount*3 indices. The caller provides the room.
void EmdFillVertices(const EmdMeshPart& part, MeshVertex* out);
void EmdFillIndices(const EmdMeshPart& part, const EmdFaceGroup& group, uint16_t* out);

// ---- Writing -------------------------------------------------------------
// A plain description of a file. The writer stores exactly what it is given
// (counts come from the vector sizes, face count from vertexIndices), so
// inconsistent sources make damaged files on purpose.

struct EmdSourceInfluence {
    uint32_t bone = 0;
    float weight = 0.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    bool operator==(const EmdSourceInfluence&) const = default;
};

struct EmdSourceNormal {
    float n[3] = {0.0f, 1.0f, 0.0f};
    std::vector<EmdSourceInfluence> influences;  // written with the vertex's m
    bool operator==(const EmdSourceNormal&) const = default;
};

struct EmdSourceUV {
    float u = 0.0f, v = 0.0f;
    bool operator==(const EmdSourceUV&) const = default;
};

struct EmdSourceVertex {
    float pos[3] = {};
    std::vector<EmdSourceInfluence> influences;
    std::vector<EmdSourceNormal> normals;
    std::vector<std::vector<EmdSourceUV>> channels;
    bool operator==(const EmdSourceVertex&) const = default;
};

struct EmdSourceGroup {
    int material = -1;
    std::vector<uint32_t> vertexIndices;             // 3 per face
    std::vector<uint32_t> normalIndices;             // 3 per face
    std::vector<std::vector<uint32_t>> uvIndexSets;  // per set, 3 per face
    bool operator==(const EmdSourceGroup&) const = default;
};

struct EmdSourcePart {
    std::string name;
    std::vector<EmdSourceVertex> vertices;
    std::vector<EmdSourceGroup> groups;
    bool operator==(const EmdSourcePart&) const = default;
};

struct EmdSourceMaterial {
    float ambient[3] = {0.2f, 0.2f, 0.2f};
    float diffuse[3] = {1.0f, 1.0f, 1.0f};
    float specular[3] = {0.0f, 0.0f, 0.0f};
    float power = 50.0f;
    int mirrorU = 0, mirrorV = 0;
    // File names under "Texture\". A first texture whose name ends in
    // 'a', 'A', 's' or 'S' (so every ".tga") makes its groups draw in the
    // alpha-tested, blended second pass.
    std::string texture1, texture2;
    bool operator==(const EmdSourceMaterial&) const = default;
};

struct EmdSourceBone {
    std::string name;
    uint32_t value = 0;
    bool operator==(const EmdSourceBone&) const = default;
};

struct EmdSource {
    std::vector<EmdSourceMaterial> materials;
    std::vector<EmdSourceBone> bones;
    std::vector<EmdSourcePart> parts;
    bool operator==(const EmdSource&) const = default;
};

std::vector<uint8_t> EmdWrite(const EmdSource& source);
// Written to a temporary file and renamed over path; false on any I/O error.
bool EmdWriteFile(const char* path, const EmdSource& source);

// The reader's records back as a source, so that EmdWrite(EmdToSource(m))
// gives the file m was read from (all parts read; the unused header word 0).
EmdSource EmdToSource(const EmdModel& model);

// Convenience for generated content: a part whose vertices each have one
// normal and one UV channel with one pair, and one face group.
struct EmdSimpleVertex {
    float pos[3];
    float normal[3];
    float u, v;
};
EmdSourcePart EmdMakeSimplePart(const char* name, const EmdSimpleVertex* vertices, size_t vertexCount,
                                const uint32_t* indices, size_t indexCount, int material);
