// Texture layer of the terrain: one or two pre-painted images stretched over
// the whole grid after the terrain's own textures, either multiplying the
// terrain colour (one image) or masking and then adding (two images).
// The race projects the texture1 of the terrain's last layer onto the cars
// through the quads' world rectangles.
#pragma once

#include <iosfwd>
#include <vector>

#include "engine/BufferManager.h"
#include "engine/TextureManager.h"
#include "scene/TNode.h"
#include "terrain/TerraBlocks.h"

// A rectangle of grid cells with its own geometry and two images. The roads
// use it too, with texture1 the colour image and texture2 the mask.
// The image covers world x from worldX0 to worldX0 + 2 * halfX and world z
// from worldZ0 down to worldZ0 - 2 * halfZ; u grows with x, v as z falls.
struct TerraLayerQuad {
    int cellX0 = 0;
    int cellZ0 = 0;
    int cellCountX = 0;
    int cellCountZ = 0;
    float halfX = 0.0f;
    float halfZ = 0.0f;
    int triangleCount = 0;
    ResourceId vertexBuffer;  // BillboardVertex, -1 when none
    TextureRef texture1;
    TextureRef texture2;      // index -1 when there is no mask
    float worldX0 = 0.0f;     // left edge
    float worldZ0 = 0.0f;     // top edge (the larger z)
    float worldX1 = 0.0f;     // one cell past the last column
    float worldZ1 = 0.0f;     // one cell past the last row
    float bounds[6] = {};     // of the quad's grid vertices: maxX, minX, maxY, minY, maxZ, minZ
};

class TNode_Terra;

class TNode_GFX_TerraLayer : public TNode_GFX {
public:
    int rebuildCount = 0;
    int textureSize = 512;
    char name[128] = {};
    char secondName[128] = {};
    int quadCellsX = 0;
    int quadCellsZ = 0;
    std::vector<TerraLayerQuad> quads;

    void Save(std::ostream& out) override;
    void Load(std::istream& in) override;
    void Attach(IDirect3DDevice8* device, TNode* owner) override;
    void Update(float dt) override;
    void Render(IDirect3DDevice8* device) override;
    void OnSelect(bool) override { editing = 0; }
    void Release() override;
    TNode_GFX_Desc* GetDesc() override;
    static TNode_GFX_Desc* Desc();

    void CopyFrom(const TNode_GFX_TerraLayer& source);
    void BuildQuadMeshes();

    // The owner as a terrain, or null when it is none.
    TNode_Terra* Terrain() const;
    bool HasMask() const;  // secondName is not exactly "none"

    // A quad's triangles are written block by block (squares of kBlockCells
    // cells, column-major inside a block), so that blocks out of view are
    // skipped. blocks[q] belongs to quads[q].
    enum { kBlockCells = 8 };
    std::vector<std::vector<TerraCellBlock>> blocks;
    std::vector<ResourceId> sharedIndices;  // per quad, see BuildSharedIndices
    std::vector<TerraCellRun> runs;         // Render's scratch
};
