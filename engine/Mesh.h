// A static model read from an .emd file: mesh parts with one vertex buffer
// each and one 16-bit index buffer per face group, materials with two
// textures, its own transform and bounds, and a culled two-pass render.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/BufferManager.h"
#include "engine/TextureManager.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx8math.h"

struct EmdInfluence {  // 20 bytes
    int bone;
    float x, y, z;     // the position in that bone's space
    float weight;
};

// A run of records in one of the part's pools.
struct EmdRange {
    uint32_t first = 0;
    uint32_t count = 0;
};

struct EmdNormal {
    float normal[3];
    EmdRange influences;  // into EmdMeshPart::influencePool
};

struct EmdUVChannel {
    EmdRange pairs;       // into EmdMeshPart::uvPool, one (u, v) per entry
};

struct EmdCorner {        // 12 bytes; -1 = none
    int normal;
    int uv1;
    int uv2;
};

struct EmdVertex {
    float position[3];
    EmdRange influences;  // influencePool
    EmdRange normals;     // normalPool
    EmdRange channels;    // channelPool
    EmdRange corners;     // cornerPool, one per distinct (normal, uv1, uv2) in order of first use
};

struct EmdUV {
    float u, v;
};

struct EmdFaceGroup {
    int faceCount = 0;
    std::vector<int> vertexIndices;              // 3 per face
    std::vector<int> normalIndices;              // 3 per face
    std::vector<std::vector<int>> uvIndexSets;   // one set of 3 per face for each channel
    ResourceId indexBuffer;
    std::vector<int> cornerIndices;              // 3 per face: index in the vertex's corner list
    uint8_t alpha = 0;
    int material = -1;                           // into CMesh::materials, -1 none
};

// The per-vertex lists of a part live in the part's pools; each EmdVertex
// and EmdNormal names its run with an EmdRange.
struct EmdMeshPart {
    char name[64] = {};
    std::vector<EmdVertex> vertices;
    std::vector<EmdFaceGroup> groups;
    int cornerCount = 0;                // vertices in the part's buffer
    std::vector<int> vertexBase;        // buffer index of each source vertex's first corner
    ResourceId vertexBuffer;            // MeshVertex
    float radius = 0.0f;
    float boxMax[3] = {};
    float boxMin[3] = {};
    float centre[3] = {};

    std::vector<EmdInfluence> influencePool;
    std::vector<EmdNormal> normalPool;
    std::vector<EmdUVChannel> channelPool;
    std::vector<EmdUV> uvPool;
    std::vector<EmdCorner> cornerPool;

    std::span<const EmdNormal> Normals(const EmdVertex& v) const { return Span(normalPool, v.normals); }
    std::span<const EmdUVChannel> Channels(const EmdVertex& v) const { return Span(channelPool, v.channels); }
    std::span<const EmdCorner> Corners(const EmdVertex& v) const { return Span(cornerPool, v.corners); }
    std::span<const EmdInfluence> Influences(const EmdVertex& v) const { return Span(influencePool, v.influences); }
    std::span<const EmdInfluence> Influences(const EmdNormal& n) const { return Span(influencePool, n.influences); }
    std::span<const EmdUV> Pairs(const EmdUVChannel& c) const { return Span(uvPool, c.pairs); }

private:
    template <class T>
    static std::span<const T> Span(const std::vector<T>& pool, EmdRange r) {
        return std::span<const T>(pool.data() + r.first, r.count);
    }
};

struct EmdMaterial {
    TextureRef texture1;       // folder "Texture\"; the only one bound
    TextureRef texture2;       // loaded and released with the first
    int mirrorU = 0;           // 1 = mirror addressing, else wrap
    int mirrorV = 0;
    D3DMATERIAL8 material{};   // kept, never set on the device; power always 50
    float filePower = 0.0f;    // the file's power word, kept so the file can be written back
};

// Keys of the animation file read by CMesh::LoadAnimation.
struct EmdPositionKey {    // 16 bytes
    int time;
    float x, y, z;
};

struct EmdRotationKey {    // 20 bytes: a quaternion
    int time;
    float x, y, z, w;
};

struct EmdPositionKeys {
    int count = 0;         // keys.size()
    std::vector<EmdPositionKey> keys;
};

struct EmdRotationKeys {
    int count = 0;         // keys.size()
    std::vector<EmdRotationKey> keys;
};

struct EmdBone {
    char name[64] = {};
    uint32_t value = 0;
    EmdPositionKeys positionKeys;
    EmdRotationKeys rotationKeys;
    // identity at construction; [1] the animated transform (rotation, then
    // translation), [2] its rotation alone
    D3DXMATRIX matrices[3];
    EmdBone();
};

class CMesh {
public:
    CMesh();

    // path: the file to read when data is null. data: a complete file image
    // of size bytes, read in place and left to the caller. 0 or E_FAIL; on
    // any failure the mesh holds no parts, materials or bones and no buffer
    // except the axis lines.
    HRESULT Load(const char* path, const void* data = nullptr, size_t size = 0);
    void LoadTextures();   // shared loads of both textures of every material
    void Release();        // buffers and textures; the object stays usable
    void Render(IDirect3DDevice8* device);

    void SetPosition(float x, float y, float z);
    void Move(float dx, float dy, float dz);
    void SetAngles(float x, float y, float z);  // degrees
    void SetRotationMatrix(D3DXMATRIX m);
    void RotateX(float degrees);
    void RotateY(float degrees);
    void RotateZ(float degrees);
    void SetScale(float x, float y, float z);
    // Uniform scale so that the model's extent on that axis is size; returns
    // the factor. A zero extent leaves the scale alone and returns 1.
    float ScaleToSizeX(float size);
    float ScaleToSizeY(float size);
    float ScaleToSizeZ(float size);
    void UpdateWorld();
    // out: 8 corners x 3 floats per part, world-space axis-aligned boxes.
    void ComputeWorldBoxes(float* out);
    void Reset();

    // Key-frame animation of the bones, from a file in the bone order of the
    // loaded model (so after Load). path/data/size as for Load. E_FAIL for a
    // missing or damaged file: a duration or key interval of 0 or less, a
    // count running past the data. Then no bone keeps keys and the mesh is
    // not animating.
    HRESULT LoadAnimation(const char* path, const void* data = nullptr, size_t size = 0);
    // The parse of LoadAnimation for any bone list, without a mesh; on
    // failure the bones are left as they were.
    static HRESULT ReadAnimation(const void* data, size_t size, std::vector<EmdBone>& bones, int* duration,
                                 int* keyInterval);
    // Advances the clock by dt time units (wrapping at the duration), sets
    // every bone's matrices and re-skins the vertex buffers. Past a track's
    // last key the bone holds that key; a bone without keys stays at rest.
    void AnimateAndSkin(float dt);
    void StopAnimation();
    // The skinned positions and normals of one part in its buffer's order
    // (at most capacity vertices; colours and uvs untouched). Influences of
    // bones the model does not have are left out.
    void SkinPart(const EmdMeshPart& part, MeshVertex* out, size_t capacity) const;
    void BuildNormalLines();  // one line per corner along its normal
    void RenderNormalLines(IDirect3DDevice8* device);
    void ReleaseAnimation();  // the keys and the normal-line buffer (Release calls it)

    void BuildRotation();
    void FitToBounds();
    HRESULT ComputeBounds();
    void BuildAxes();

    int meshCount;
    std::vector<EmdMeshPart> meshes;
    uint16_t materialCount;
    std::vector<EmdMaterial> materials;
    int animDuration;
    int animKeyInterval;
    uint8_t animating;
    uint8_t hasAlpha;            // some face group needs the alpha pass
    int boneCount;
    std::vector<EmdBone> bones;
    float position[3];
    float angles[3];
    D3DXMATRIX rotation;
    D3DXMATRIX scaleMatrix;
    D3DXMATRIX world;
    float* externalBoxes;        // caller's cull boxes, 24 floats per part (only read)
    int alphaRef;
    union { uint8_t showAxes; uint8_t showGizmo; };  // axis lines after the mesh
    int selectedAxis;            // 1 x, 2 y, 3 z
    ResourceId axesVB;
    uint32_t drawnTriangles;     // triangles of the last Render
    uint8_t rotationOrder;
    uint8_t frustumCull;
    // Alpha blending on during the first pass, with the caller's factors;
    // off after it. Three names for the one switch, as callers know it.
    union { uint8_t blendOpaquePass; uint8_t blendFirstPass; uint8_t translucent; };
    float scaledMax[3], scaledMin[3];
    float boundsMax[3], boundsMin[3];
    float scale[3];
    float radiusScale;
    uint8_t useTextures;
    float animTime;
    uint8_t useOwnBoxes;
    int normalLineCount;
    ResourceId normalLinesVB;

private:
    float ScaleToSize(int axis, float size);
    void FreeContents();
    bool PartVisible(size_t part) const;
};
