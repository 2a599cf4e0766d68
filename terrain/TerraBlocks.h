// Squares of grid cells inside a terrain quad's vertex buffer. A block's
// triangles are contiguous, so blocks out of view, or with nothing to add
// to the frame, are skipped, and neighbouring blocks go in one draw.
#pragma once

#include <utility>
#include <vector>

#include "engine/BufferManager.h"
#include "platform/d3d8/d3d8.h"

class TNode_Terra;

struct TerraCellBlock {
    int firstTriangle = 0;
    int triangleCount = 0;
    int cellX0 = 0, cellZ0 = 0, cellX1 = 0, cellZ1 = 0;  // cells [x0, x1) x [z0, z1)
    float bounds[6] = {};  // of its grid vertices: maxX, minX, maxY, minY, maxZ, minZ
    bool used = true;      // false: drawing it leaves the frame as it was
    int indexBase = 0;     // base vertex of its shared indices
};

// A draw: triangles [first, first + count) with the given base vertex.
struct TerraCellRun {
    int first = 0;
    int count = 0;
    int base = 0;
};

// Bounds of the grid vertices of cells [x0, x1) x [z0, z1).
void TerraCellBounds(const TNode_Terra& t, int x0, int z0, int x1, int z1, float bounds[6]);

// Writes the cells [x0, x0 + w) x [z0, z0 + h) block by block (squares of
// blockCells, column-major inside a block): cell(out, x, z) writes the
// cell's two triangles at out. Returns the triangles written.
template <class Cell>
int FillCellBlocks(const TNode_Terra& t, int x0, int z0, int w, int h, int blockCells, BillboardVertex* out,
                   std::vector<TerraCellBlock>& blocks, Cell&& cell) {
    blocks.clear();
    int triangles = 0;
    for (int bx = x0; bx < x0 + w; bx += blockCells)
        for (int bz = z0; bz < z0 + h; bz += blockCells) {
            TerraCellBlock b;
            b.firstTriangle = triangles;
            b.cellX0 = bx;
            b.cellZ0 = bz;
            b.cellX1 = bx + blockCells < x0 + w ? bx + blockCells : x0 + w;
            b.cellZ1 = bz + blockCells < z0 + h ? bz + blockCells : z0 + h;
            TerraCellBounds(t, b.cellX0, b.cellZ0, b.cellX1, b.cellZ1, b.bounds);
            for (int x = b.cellX0; x < b.cellX1; ++x)
                for (int z = b.cellZ0; z < b.cellZ1; ++z) {
                    cell(out + 3 * triangles, x, z);
                    triangles += 2;
                }
            b.triangleCount = triangles - b.firstTriangle;
            blocks.push_back(b);
        }
    return triangles;
}

// The used blocks inside g_FrustumPlanes as runs of (first triangle,
// triangles), neighbours joined. Returns the triangles of all runs.
int VisibleCellRuns(const std::vector<TerraCellBlock>& blocks, std::vector<TerraCellRun>& runs);
// Indices over a block-written triangle-list buffer of `count` vertices that
// name every vertex by its first bitwise-equal copy, so that the device
// shades a grid vertex shared by neighbouring cells once; the triangles and
// their order stay the same. Blocks are grouped into spans 16-bit indices
// reach from the span's first vertex (each block's indexBase).
void BuildSharedIndices(const BillboardVertex* vertices, int count, std::vector<TerraCellBlock>& blocks,
                        ResourceId& ib);
// The runs from the stream's buffer of `vertices` vertices, through ib when
// it is valid.
void DrawCellRuns(IDirect3DDevice8* device, const std::vector<TerraCellRun>& runs, ResourceId ib = ResourceId(),
                  int vertices = 0);
