// Baked shadows of the static scenery: each mesh object is drawn from a fixed
// light as a grey silhouette, projected onto the ground under it and
// multiplied into a shadow texture spanning the terrain, which then darkens
// the frame over the terrain's triangles. Scene files call it
// "TerraGlobalShadow"; its body is empty.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/BufferManager.h"
#include "engine/TextureManager.h"
#include "scene/TNode.h"
#include "terrain/TerraBlocks.h"

class TNode_Terra;

// Shared by the baked and the projected shadow: the cells under a footprint
// of an object (bounds relative to its position p) stretched by
// 2 * maxY / divisor + 1 towards +x and +z, clamped to the grid. False when the
// terrain has no cells.
struct TerraFootprint {
    float centreX, centreZ, sizeX, sizeZ;
    int x0, x1, z0, z1;  // inclusive cell range
};
bool ComputeTerraFootprint(const TNode_Terra& terra, const float bounds[6], const D3DXVECTOR3& p, float divisor,
                           TerraFootprint* out);
// Texture transform and stage 0 set-up that make every vertex sample tex where
// lightView * lightProjection sees it, from a camera with view cameraView; and
// the states it changes set back (WRAP, coordinate index 0, no transform).
void SetProjectedTexture(IDirect3DDevice8* device, const D3DXMATRIX& cameraView, const D3DXMATRIX& lightView,
                         const D3DXMATRIX& lightProjection);
void ClearProjectedTexture(IDirect3DDevice8* device);

struct ShadowQuad {
    int x0 = 0, z0 = 0;  // first grid column and row
    int w = 0, h = 0;    // cells across and down
    float halfX = 0.0f, halfZ = 0.0f;
    int triangleCount = 0;
    ResourceId vertexBuffer;
    TextureRef texture;  // render target of quadTextureSize squared
    float worldX0 = 0.0f, worldZ0 = 0.0f;  // u = 0 and v = 0 edges
    float worldX1 = 0.0f, worldZ1 = 0.0f;
    float bounds[6] = {};
    std::vector<TerraCellBlock> blocks;  // its buffer, block by block
    ResourceId indices;                  // see BuildSharedIndices
};

class TNode_GFX_GlobalTerraShadow : public TNode_GFX {
public:
    uint8_t rebakeOnMove = 0;
    float footprintDivisor = 10.0f;
    int captureSize = 1024;
    int quadTextureSize = 1024;
    float footprintCentreX = 0.0f, footprintCentreZ = 0.0f;
    float footprintSizeX = 0.0f, footprintSizeZ = 0.0f;
    int footprintTriangles = 0;
    ResourceId footprintBuffer;
    int bakeCountdown = 2;
    int cellsPerQuadX = 0, cellsPerQuadZ = 0;
    int lastObjectCount = -1;
    std::vector<ShadowQuad> quads;
    enum { kBlockCells = 8 };
    std::vector<TerraCellRun> runs;  // Render's scratch
    TextureRef depthTarget;
    TextureRef captureTarget;
    TextureRef whiteTarget;
    uint32_t seenRestoreCount = 0;  // the texture manager's restore count at the last bake
    int bakesRun = 0;               // bakes since Attach (tests read it)

    void Attach(IDirect3DDevice8* device, TNode* owner) override;
    // Bakes run inside the scene update and keep the device's render target,
    // depth surface, view and projection.
    void Update(float dt) override;
    void Render(IDirect3DDevice8* device) override;
    void OnSelect(bool) override { editing = 0; }
    void Release() override;
    TNode_GFX_Desc* GetDesc() override;
    static TNode_GFX_Desc* Desc();

    void CopyFrom(const TNode_GFX_GlobalTerraShadow& source);

    void BuildQuadMeshes();
    void Bake(IDirect3DDevice8* device);
    void ClearQuadTextures(IDirect3DDevice8* device);
    void RenderSilhouette(IDirect3DDevice8* device, TNode* object);
    void BuildFootprintMesh(IDirect3DDevice8* device, TNode* object);
    void StampShadow(IDirect3DDevice8* device, TNode* object, const ShadowQuad& quad);
    void SaveQuadTextures();

    // Mesh nodes only, and none that the simulation moves: the terrain (and
    // any other kind) never casts a baked shadow.
    static bool CastsBakedShadow(TNode* node);
    // The light for an object at p: eye p + (-25, 60, -25), looking at p.
    static void LightCamera(const D3DXVECTOR3& target, D3DXMATRIX* view, D3DXMATRIX* projection);

    TNode_Terra* Terrain() const;
};
