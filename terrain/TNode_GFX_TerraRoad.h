// Roads painted onto the terrain: chains of cubic Bezier segments turned into
// flat triangle strips, baked from above into a colour and a mask texture per
// road quad, and drawn over the terrain in two blending passes.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "engine/BufferManager.h"
#include "engine/MeshManager.h"
#include "engine/TextureManager.h"
#include "scene/TNode.h"
#include "terrain/TNode_GFX_TerraLayer.h"
#include "terrain/TerraBlocks.h"

class TNode_Terra;

enum {
    kTerraMaxRoads = 25,
    kTerraMaxRoadPoints = 150,
    kTerraRoadLineVerts = 58,  // editor line vertices per segment
};

// One road. Segment s uses points 3s..3s+3; points past 3 * segmentCount are
// kept (and saved) but take no part in the geometry. A closed road repeats its
// first anchor as its last point.
struct TerraRoadCurve {
    int selectedPoint = -1;
    uint8_t closed = 0;
    uint16_t pointCount = 0;
    float points[kTerraMaxRoadPoints][3] = {};
    float groundPoints[kTerraMaxRoadPoints][3] = {};  // points with y on the ground
    int stripPairs = 0;
    ResourceId stripBuffer;  // BillboardVertex triangle strip, y = 0
    ResourceId lineBuffer;   // editor line strip
    float texLength = 1.0f;
    float halfWidth = 1.0f;
    int segmentCount = 0;
    TextureRef texture;  // from "Texture/"

    TerraRoadCurve() = default;
};

class TNode_GFX_TerraRoad : public TNode_GFX {
public:
    int rebuildCounter = 2;
    int samplesPerSegment = 25;
    int roadCount = 0;
    int selectedRoad = -1;
    TerraRoadCurve roads[kTerraMaxRoads];
    int markerAxis = 0;
    MeshRef marker;
    uint8_t moveAxisX = 0, moveAxisY = 0, moveAxisZ = 0;
    int texSize = 256;
    int quadCellsX = 0;
    int quadCellsZ = 0;
    std::vector<TerraLayerQuad> quads;
    TextureRef bakeTarget;
    TextureRef bakeDepth;
    // Each quad's buffer is written in blocks of kBlockCells squared cells;
    // blocks[q] belongs to quads[q]. A block no road strip came near at the
    // quad's last bake has black textures there, which both passes leave
    // as they are, so it is not drawn.
    enum { kBlockCells = 8 };
    std::vector<std::vector<TerraCellBlock>> blocks;
    // Per grid cell (row-major, vertsX - 1 across): 1 where the last bake of
    // its quad may have put road, or where no bake ran yet.
    std::vector<uint8_t> roadCells;
    std::vector<ResourceId> sharedIndices;  // per quad, see BuildSharedIndices
    std::vector<TerraCellRun> runs;         // Render's scratch

    void Save(std::ostream& out) override;
    // More than 25 roads or 150 points a road are read past and dropped (with
    // a log line), so the stream stays in step with the scene file.
    void Load(std::istream& in) override;
    void Attach(IDirect3DDevice8* device, TNode* owner) override;
    void Update(float dt) override;
    void Render(IDirect3DDevice8* device) override;
    void OnMouse(IDirect3DDevice8* device, DIMOUSESTATE state, int buttonState, float x, float y) override;
    void Release() override;
    TNode_GFX_Desc* GetDesc() override;
    static TNode_GFX_Desc* Desc();

    // Shares every buffer and texture of the source.
    void CopyFrom(const TNode_GFX_TerraRoad& source);

    void BuildRoadGeometry(int road);
    void MoveControlPoint(float dx, float dy, float dz);

    void LayoutQuads();
    void BuildQuadMeshes();
    // Runs inside the scene update (render to texture); keeps the device's
    // render target, depth surface, view and projection.
    void BakeQuadTextures(IDirect3DDevice8* device, TerraLayerQuad quad);
    void DrawRoadStrips(IDirect3DDevice8* device);
    // roadCells of the quad's cells from the strips as they are now (all 1
    // when the bake failed), then the blocks' used flags.
    void MarkRoadCells(const TerraLayerQuad& quad, bool baked);
    void MarkRoadBlocks();
    // Writes "Texture/TerraLayers/RoadQuad%i.bmp" and "RoadQuadMask%i.bmp";
    // nothing in the game calls it.
    void SaveQuadTextures();

    // The bake camera over a quad (view and projection).
    static void BakeCamera(const TerraLayerQuad& quad, D3DXMATRIX* view, D3DXMATRIX* projection);

    // The owner as a terrain; null when it is none.
    TNode_Terra* Terrain() const;
};
