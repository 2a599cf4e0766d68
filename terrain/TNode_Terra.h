// The heightfield node of a race scene: a regular grid of vertices centred on
// the world origin, each with a height and a texture slot, drawn with
// per-slot vertex buffers and vertex-alpha splatting.
//
// The grid fields (vertsX, vertsZ, vertices, sizeX, sizeZ, cellSizeX,
// cellSizeZ, fixedDiagonal) are read directly by the terrain components and
// the race; nobody but the terrain writes them.
//   vertex (i, j) = vertices[j * vertsX + i], at x = i * cellSizeX - sizeX / 2,
//   z = sizeZ / 2 - j * cellSizeZ (row 0 is the far edge, +z).
//   cell (i, j) has corners A = (i, j), B = (i + 1, j), C = (i, j + 1),
//   D = (i + 1, j + 1). The cell-split rule (IsSplitBC) picks the diagonal.
// After Load a terrain always has 2 to 1025 vertices a side and positive cell
// sizes: a body that cannot give that leaves a flat 2 x 2 grid.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "engine/BufferManager.h"
#include "engine/MeshManager.h"
#include "engine/TextureManager.h"
#include "scene/TNode.h"

enum {
    kTerraSlotTable = 50,   // size of the slot table
    kTerraChunkSlots = 35,  // buffers per chunk: the most slots (Black.bmp included) a terrain uses
    kTerraMinVerts = 2,
    kTerraMaxVerts = 1025,
    kTerraChunkCells = 32,  // chunk edge in cells (larger on grids above 256 cells a side)
};

struct TerraVertex {
    int texIndex;
    float x, y, z;
    uint8_t lightness;
    D3DCOLOR markerColour;
};

struct TerraTextureSlot {
    char name[128];
    TextureRef texture;  // from "Texture/Terra/", shared; index -1 when never loaded

    TerraTextureSlot() : name{} {}
};

// One slot's triangles in one chunk: opaqueCount triangles from vertex 0,
// then blendCount triangles from vertex blendStart (= 3 * opaqueCount). The
// buffer holds exactly those triangles; vb is -1 while the slot has none.
struct TerraChunkBuffer {
    int opaqueCount = 0;
    int blendCount = 0;
    ResourceId vb;
    int blendStart = 0;
    int capacity = 0;  // vertices the buffer was created for
    ResourceId indices;  // each distinct vertex named once (terrain/TerraBlocks.h)
};

struct TerraChunk {
    int x0 = 0, z0 = 0;  // first cell column and row
    int w = 0, h = 0;    // cells across and down
    float bounds[6] = {};
    TerraChunkBuffer buffers[kTerraChunkSlots];
};

struct TerraBrushCell {
    int paint;
    float weight;
};

struct TerraBrush {
    int size = 0;
    int half = 0;
    TerraBrushCell* cells = nullptr;  // size * size, owned by the terrain
};

struct BrushPoint {
    int x, z;
    int paint;
    float weight;
};

class TNode_Terra : public TNode {
public:
    uint8_t fixedDiagonal = 0;
    int selectedTexture = 1;
    float uvTiling = 0.5f;
    int textureCount = 0;
    TerraTextureSlot textures[kTerraSlotTable];
    int vertsX = 0;
    int vertsZ = 0;
    std::vector<TerraChunk> chunks;  // together they cover every cell once
    TerraVertex* vertices = nullptr;  // owned
    float sizeX = 0.0f;
    float cellSizeX = 0.0f;
    float sizeZ = 0.0f;
    float cellSizeZ = 0.0f;
    MeshRef markerMesh;
    int brushPointCount = 0;
    BrushPoint* brushPoints = nullptr;  // room for 4 * vertsX * vertsZ; owned
    int brushCount = 0;
    TerraBrush* brushes = nullptr;  // owned
    int selectedBrush = 0;

    TNode_Terra() = default;
    ~TNode_Terra() override;

    void Init() override;
    void Save(std::ostream& out) override;
    void Load(std::istream& in) override;
    void Render(IDirect3DDevice8* device) override;
    void OnSelect(bool) override {}
    void Release() override;
    TNode_Desc* GetDesc() override;
    static TNode_Desc* Desc();

    // Nothing in the game clones a terrain. The copy gets its own vertex and
    // brush arrays and no buffers (it builds them with BuildMesh).
    void CopyFrom(const TNode_Terra& source);

    // Sizes the grid. Counts outside 2..1025 and sizes that are not positive
    // and finite are refused (false, nothing changes). Overlapping heights
    // and slots are kept; new vertices get slot 1 (0 with a single slot) and
    // height 0.
    bool SetSize(float sizeX, float sizeZ, int vertsX, int vertsZ);

    // Reads "Data/Brushes.txt" (or path); a missing or damaged file leaves the
    // brushes read so far.
    void LoadBrushes(const char* path);

    // Refills every chunk's buffers, counts and bounds from the grid.
    void BuildMesh();
    void ComputeVertexNormal(int i, int j, float* nx, float* ny, float* nz) const;

    // The cell-split rule: true when cell (i, j) is split along B-C (triangles
    // C-A-B, C-B-D), false for A-D (A-B-D, C-A-D).
    bool IsSplitBC(int i, int j) const { return fixedDiagonal || ((j + ((i % 2 == 0) ? 1 : 0)) % 2 == 0); }

    TerraVertex& Vertex(int i, int j) const { return vertices[j * vertsX + i]; }

    // Three vertices of cell (i, j) with alphas in corner order; the colour is
    // the lightness grey with that alpha; uv = (-j * uvTiling, i * uvTiling).
    void FillBlendTriangleABD(BillboardVertex* out, int i, int j, uint8_t a0, uint8_t a1, uint8_t a2) const;
    void FillBlendTriangleCAD(BillboardVertex* out, int i, int j, uint8_t a0, uint8_t a1, uint8_t a2) const;
    void FillBlendTriangleCAB(BillboardVertex* out, int i, int j, uint8_t a0, uint8_t a1, uint8_t a2) const;
    void FillBlendTriangleCBD(BillboardVertex* out, int i, int j, uint8_t a0, uint8_t a1, uint8_t a2) const;

    // Three opaque vertices of cell (i, j); A gets (uLeft, vTop), B (uRight,
    // vTop), C (uLeft, vBottom), D (uRight, vBottom). The cell must exist.
    void FillUVTriangleABD(BillboardVertex* out, int i, int j, float uLeft, float vTop, float uRight, float vBottom) const;
    void FillUVTriangleCAD(BillboardVertex* out, int i, int j, float uLeft, float vTop, float uRight, float vBottom) const;
    void FillUVTriangleCAB(BillboardVertex* out, int i, int j, float uLeft, float vTop, float uRight, float vBottom) const;
    void FillUVTriangleCBD(BillboardVertex* out, int i, int j, float uLeft, float vTop, float uRight, float vBottom) const;
    // Both triangles of cell (i, j) in the order of the cell-split rule: six
    // vertices at out.
    void FillUVCell(BillboardVertex* out, int i, int j, float uLeft, float vTop, float uRight, float vBottom) const;

    // Height of the ground under world (x, z). Always the A-D split of the
    // cell (not the cell-split rule); outside the grid the nearest edge
    // cell's plane, extended. 0 on a terrain without a grid.
    void GetHeightAt(float x, float* outY, float z) const;
    // The cell under screen point (sx, sy) (fractions from the top left) for
    // the device's view and projection, the nearest hit in front of the eye;
    // -1, -1 when nothing is hit. Empties the brushed points. Tests every
    // triangle: for clicks, not for every frame.
    void PickCell(IDirect3DDevice8* device, float sx, float sy, int* cellX, int* cellZ);
    // The same from a world ray (origin, unnormalised direction).
    void PickCellRay(const D3DXVECTOR3& origin, const D3DXVECTOR3& dir, int* cellX, int* cellZ);

    // ---- editing mode (TerraEditor.cpp)
    // While editing, P paints selectedTexture into the brushed points and
    // rebuilds the mesh; F12 (always) adds a texture slot from a file dialog.
    void OnKeyboard(const BYTE* keys, DIDEVICEOBJECTDATA* events, int count) override;
    void PaintTexture();
    // Adds a slot for a file of "Texture/Terra/" and selects it. False (with
    // a log line, nothing changed) when every chunk buffer is taken or the
    // name does not fit a slot.
    bool AddTexture(const char* name);
    // Brushed points: the selected brush spread around the cell under the
    // cursor (or the edge vertices under it), a screen rectangle.
    void PickBrushCentre(IDirect3DDevice8* device, float sx, float sy);
    void CollectBrushPoints();
    void SelectInScreenRect(IDirect3DDevice8* device, int startCount, float x0, float y0, float x1, float y1);
    void RaiseSelection(float amount);  // the caller rebuilds the mesh
    void PrevTexture();
    void NextTexture();
    // Deletes the selected slot (never slot 0) and frees its buffers and,
    // unless another slot shares it, its texture; no rebuild.
    void RemoveTexture();
    // Raises both end heights until the segment clears the ground at every
    // grid column (or row, for a segment along z) it crosses.
    void LiftSegmentAboveTerrain(float x0, float* y0, float z0, float x1, float* y1, float z1);
    void RenderEditorOverlay(IDirect3DDevice8* device);  // the end of Render while editing

private:
    void ReleaseChunkBuffers();
    void FreeBrushes();
    void WriteBlend(BillboardVertex* out, int i, int j, const int ci[3], const int cj[3], const uint8_t a[3]) const;
    void WriteUV(BillboardVertex* out, int i, int j, const int corner[3], float uLeft, float vTop, float uRight,
                 float vBottom) const;
};
