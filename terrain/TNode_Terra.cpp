/*
 * Keeps a terrain as a grid of vertices, each with a height and a texture index, and turns it into
 * chunked triangle buffers in which neighbouring textures fade into each other. Load or SetSize
 * lays out the grid and its chunks, BuildMesh counts and then writes each chunk's triangles per
 * texture slot, and Render draws the chunks that the view frustum touches. SetSize alone rebuilds
 * no mesh, so a caller that changes the grid has to run BuildMesh afterwards. The height and
 * picking queries work on the vertex array itself and need no buffers. Slot 0 holds the black
 * texture and takes the opaque layer under blended triangles; the textures named by a scene start
 * at slot 1.
 */
#include "terrain/TNode_Terra.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <string>

#include "engine/Log.h"
#include "terrain/TerraBlocks.h"
#include "engine/Math3D.h"
#include "platform/win32/FileOpen.h"
#include "scene/SceneTokens.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"
#include "terrain/BodyTokens.h"

namespace {

class TNode_Terra_Desc : public TNode_Desc {
public:
    bool GetTypeFlag() override { return false; }
    const char* GetTypeName() override { return "Terra"; }
    const char* GetCategory() override { return "GeomObj"; }
    TNode* Create() override { return new TNode_Terra; }
    // The cast is unchecked, so the source has to be a TNode_Terra; the caller receives a new heap
    // node.
    TNode* Clone(TNode* source) override {
        TNode_Terra* n = new TNode_Terra;
        n->CopyFrom(*static_cast<TNode_Terra*>(source));
        return n;
    }
};

// Packs alpha on top and the same grey in red, green and blue: alpha 255 with grey 128 gives
// 0xFF808080.
inline DWORD Colour(uint8_t alpha, uint8_t grey) {
    return ((DWORD)alpha << 24) | ((DWORD)grey << 16) | ((DWORD)grey << 8) | grey;
}

// Corner offsets of A, B, C, D from the cell's A.
const int kCornerI[4] = {0, 1, 0, 1};
// Rows run towards negative z, so C and D lie on the lower-z side of the cell.
const int kCornerJ[4] = {0, 0, 1, 1};
enum { A = 0, B = 1, C = 2, D = 3 };
// Each triangle lists its corners clockwise as seen from above; reordering one would flip the side
// it faces. A cell is either ABD with CAD, cut from A to D, or CAB with CBD, cut from B to C.
const int kABD[3] = {A, B, D};
const int kCAD[3] = {C, A, D};
const int kCAB[3] = {C, A, B};
const int kCBD[3] = {C, B, D};

}  // namespace

// One descriptor, built on the first call, serves all terrain nodes; callers get a pointer to a
// static object and must not delete it.
TNode_Desc* TNode_Terra::Desc() {
    static TNode_Terra_Desc desc;
    return &desc;
}

TNode_Desc* TNode_Terra::GetDesc() { return Desc(); }

// Frees only the heap arrays. Release nulls the same pointers, so running it first leaves nothing
// here to be deleted twice.
TNode_Terra::~TNode_Terra() {
    delete[] vertices;
    delete[] brushPoints;
    FreeBrushes();
}

void TNode_Terra::FreeBrushes() {
    // Tests the pointer rather than the count, because LoadBrushes can leave an allocated array
    // with no complete brush in it.
    if (brushes) {
        for (int b = 0; b < brushCount; ++b) delete[] brushes[b].cells;
        delete[] brushes;
    }
    brushes = nullptr;
    brushCount = 0;
}

void TNode_Terra::Init() {
    sizeX = sizeZ = 0.0f;
    cellSizeX = cellSizeZ = 0.0f;
    vertsX = vertsZ = 0;
    delete[] vertices;
    vertices = nullptr;
    delete[] brushPoints;
    brushPoints = nullptr;
    brushPointCount = 0;
    editing = 0;
    fixedDiagonal = 0;
    selectedTexture = 1;
    uvTiling = 0.5f;
    // LoadBrushes also frees the old brushes and resets the selected one, so neither is done here.
    LoadBrushes("Data/Brushes.txt");
    // Slot 0 is set up here and not by the scene body: Save leaves it out and Load starts filling
    // at slot 1.
    CopyText(textures[0].name, sizeof textures[0].name, "Black.bmp");
    textures[0].texture = g_TextureManager.Load("Black.bmp", "Texture/Terra/", true);
    textureCount = 1;
}

void TNode_Terra::LoadBrushes(const char* path) {
    selectedBrush = 0;
    FreeBrushes();
    std::ifstream in(Win32_ResolvePath(path));
    if (!in) return;
    long count = 0;
    if (ReadBodyLong(in, &count) != Got || count <= 0) return;
    // The count is only a promise: brushes are taken as far as the file
    // really holds them.
    if (count > 256) count = 256;
    // The array has room for the promised count, but brushCount grows only when a brush has been
    // read whole. Code that walks the brushes, FreeBrushes included, therefore never meets an
    // entry without cells.
    brushes = new TerraBrush[count];
    for (long b = 0; b < count; ++b) {
        long size = 0;
        // A brush is a square of size * size cells. The limit of 1025 bounds the allocation at
        // 1,050,625 cells, and zero or negative sizes end the list.
        if (ReadBodyLong(in, &size) != Got || size <= 0 || size > 1025) break;
        TerraBrushCell* cells = new TerraBrushCell[size * size];
        bool complete = true;
        for (long k = 0; k < size * size; ++k) {
            float w = 0.0f;
            long p = 0;
            if (ReadBodyFloat(in, &w) != Got || ReadBodyLong(in, &p) != Got) {
                complete = false;
                break;
            }
            cells[k].weight = w;
            cells[k].paint = (int)p;
        }
        // The half-read brush is not yet in the array, so its cells have to be freed here. The
        // brushes before it stay usable.
        if (!complete) {
            delete[] cells;
            break;
        }
        brushes[brushCount].size = (int)size;
        // Truncates, so a brush of size 5 has half 2, the index of its middle cell.
        brushes[brushCount].half = (int)(size * 0.5f);
        brushes[brushCount].cells = cells;
        ++brushCount;
    }
}

// Writes in the order in which Load reads: texture count, names, the two sizes, the two vertex
// counts, then texture index and height for each vertex, row by row. The x and z positions are
// left out because they follow from the sizes and counts.
void TNode_Terra::Save(std::ostream& out) {
    out << (textureCount - 1) << "\n";
    for (int t = 1; t < textureCount; ++t) out << textures[t].name << "\n";
    out << sizeX << "\n" << sizeZ << "\n" << vertsX << "\n" << vertsZ << "\n";
    if (!vertices) return;
    for (int j = 0; j < vertsZ; ++j) {
        for (int i = 0; i < vertsX; ++i) {
            const TerraVertex& v = Vertex(i, j);
            out << v.texIndex << " " << v.y << " ";
        }
        out << "\n\n";
    }
}

void TNode_Terra::Load(std::istream& in) {
    // A body that ends before its grid does keeps a flat minimal grid, so
    // every user of the grid still finds cells.
    auto minimalGrid = [&](float sx, float sz) {
        // If either size is unusable both become 1, since SetSize refuses zero, negative and
        // non-finite sizes and would then leave no grid to write heights into.
        bool sizesOk = std::isfinite(sx) && std::isfinite(sz) && sx > 0.0f && sz > 0.0f;
        SetSize(sizesOk ? sx : 1.0f, sizesOk ? sz : 1.0f, 2, 2);
        for (int k = 0; k < 4; ++k) {
            vertices[k].y = 0.0f;
            vertices[k].texIndex = textureCount > 1 ? 1 : 0;
        }
        BuildMesh();
    };
    long listed = 0;
    BodyRead r = ReadBodyLong(in, &listed);
    if (r == StreamEnded) return;
    if (r != Got) {
        g_Log.Write(r == BadToken ? "Terrain: bad texture count, flat 2 x 2 grid used"
                           : "Terrain: empty body, flat 2 x 2 grid used");
        minimalGrid(1.0f, 1.0f);
        return;
    }
    if (listed < 0) {
        g_Log.Write("Terrain: negative texture count, none used");
        listed = 0;
    }
    // One slot is already taken by the black texture, which leaves one less for names from the
    // scene.
    const long room = kTerraChunkSlots - 1;
    if (listed > room) g_Log.Write("Terrain: more textures than slots, extra ones dropped");
    textureCount = 1;
    char t[kSceneTokenSize];
    for (long k = 0; k < listed; ++k) {
        r = ReadBodyToken(in, t, sizeof t);
        if (r == StreamEnded) return;
        if (r == BodyEnded) {
            g_Log.Write("Terrain: body ends in its texture names, flat 2 x 2 grid used");
            minimalGrid(1.0f, 1.0f);
            return;
        }
        // Surplus names are still read and then ignored. Leaving them in the stream would make the
        // next one be taken for the grid size.
        if (k >= room) continue;
        TerraTextureSlot& slot = textures[textureCount++];
        // A name as long as the buffer is already too long, because the terminating zero needs a
        // place too.
        if (std::strlen(t) >= sizeof slot.name) g_Log.Write(std::string("Terrain: texture name cut: ") + t);
        CopyText(slot.name, sizeof slot.name, t);
        slot.texture = g_TextureManager.Load(slot.name, "Texture/Terra/", true);
    }

    markerMesh = g_MeshManager.Load("Sphere.emd", "Meshes/");
    if (CMesh* m = g_MeshManager.GetMesh(markerMesh)) {
        m->ScaleToSizeY(2.0f);
        m->LoadTextures();
        m->blendOpaquePass = 1;
    }

    float sx = 0.0f, sz = 0.0f;
    long vx = 0, vz = 0;
    // Each read runs only if the one before it succeeded, and entries not reached stay Got. The
    // loop below thus reports the first failure, and a size that was not read is still 0, which
    // minimalGrid replaces.
    BodyRead rs[4] = {ReadBodyFloat(in, &sx), Got, Got, Got};
    if (rs[0] == Got) rs[1] = ReadBodyFloat(in, &sz);
    if (rs[1] == Got) rs[2] = ReadBodyLong(in, &vx);
    if (rs[2] == Got) rs[3] = ReadBodyLong(in, &vz);
    for (BodyRead x : rs) {
        if (x == StreamEnded) return;
        if (x != Got) {
            g_Log.Write(x == BadToken ? "Terrain: bad number in the grid size, flat 2 x 2 grid used"
                               : "Terrain: body ends before its grid, flat 2 x 2 grid used");
            minimalGrid(sx, sz);
            return;
        }
    }
    // The counts are clamped before the cast so that a huge long cannot wrap into a plausible int.
    // Comparing the originals with the stored counts afterwards rejects a value that passed only
    // because it was clamped: 200000 would arrive as 100000 and differ.
    if (!SetSize(sx, sz, (int)std::max(-1L, std::min(vx, 100000L)), (int)std::max(-1L, std::min(vz, 100000L))) ||
        vx != vertsX || vz != vertsZ) {
        // A grid we cannot hold: pass its heights over.
        g_Log.Write("Terrain: grid size out of range, flat 2 x 2 grid used");
        minimalGrid(sx, sz);
        // The unread heights have to be consumed, or whatever reads the stream next would start in
        // the middle of them.
        SkipToBodyEnd(in);
        return;
    }

    long clamped = 0;
    for (int j = 0; j < vertsZ; ++j) {
        for (int i = 0; i < vertsX; ++i) {
            long tex = 0;
            float y = 0.0f;
            r = ReadBodyLong(in, &tex);
            if (r == Got) r = ReadBodyFloat(in, &y);
            // Cut short by the end of the file: the stream fails and the
            // scene reader drops the node, so no mesh is built for it.
            if (r == StreamEnded) return;
            if (r != Got) {
                g_Log.Write(r == BadToken ? "Terrain: bad number in the heights, the rest flat"
                                   : "Terrain: fewer heights than vertices, the rest flat");
                // Ends the outer loop together with the inner one. Vertices not reached keep what
                // SetSize put there, positions included, so the mesh can still be built.
                j = vertsZ;
                break;
            }
            TerraVertex& v = Vertex(i, j);
            // With three slots in use, index 7 becomes 2 and index -1 becomes 0. The clamps are
            // counted and logged once, not once per vertex.
            if (tex < 0 || tex >= textureCount) {
                ++clamped;
                tex = tex < 0 ? 0 : textureCount - 1;
            }
            v.texIndex = (int)tex;
            v.y = y;
            v.x = (float)(i * (double)cellSizeX - sizeX / 2.0);
            v.z = (float)(sizeZ / 2.0 - j * (double)cellSizeZ);
            v.lightness = 255;
        }
    }
    if (clamped) g_Log.Write("Terrain: " + std::to_string(clamped) + " texture indices out of range, clamped");
    BuildMesh();
}

// Checks its arguments before touching anything, so a false return leaves the old grid intact.
// With unchanged counts only the spacing is recomputed; with new counts the arrays and chunks are
// replaced, and heights and texture indices survive where the old and new grids overlap by index.
bool TNode_Terra::SetSize(float sx, float sz, int vx, int vz) {
    if (vx < kTerraMinVerts || vx > kTerraMaxVerts || vz < kTerraMinVerts || vz > kTerraMaxVerts) return false;
    if (!std::isfinite(sx) || !std::isfinite(sz) || !(sx > 0.0f) || !(sz > 0.0f)) return false;
    if (vx != vertsX || vz != vertsZ || !vertices) {
        TerraVertex* fresh = new TerraVertex[(size_t)vx * vz];
        BrushPoint* points = new BrushPoint[(size_t)4 * vx * vz];
        // New vertices take the first scene texture if there is one, otherwise the black slot.
        const int fill = textureCount > 1 ? 1 : 0;
        for (int j = 0; j < vz; ++j) {
            for (int i = 0; i < vx; ++i) {
                TerraVertex& v = fresh[(size_t)j * vx + i];
                v = TerraVertex{fill, 0.0f, 0.0f, 0.0f, 255, 0xFFFFFFFF};
                // Vertex() still addresses the old array here, so vertices, vertsX and vertsZ must
                // not be replaced until this copy is finished.
                if (vertices && i < vertsX && j < vertsZ) {
                    v.texIndex = Vertex(i, j).texIndex;
                    v.y = Vertex(i, j).y;
                }
            }
        }
        delete[] vertices;
        delete[] brushPoints;
        vertices = fresh;
        brushPoints = points;
        vertsX = vx;
        vertsZ = vz;
        // The old chunks' buffers belong to the old grid.
        ReleaseChunkBuffers();
        chunks.clear();
        // Square chunks, so that the parts of the terrain out of view are
        // culled; at most 8 x 8 of them, to keep the buffer count bounded.
        const int cellsX = vx - 1, cellsZ = vz - 1;
        // Adding 7 rounds the division up. For 1001 cells the edge is 126, if kTerraChunkCells is
        // not larger, and eight chunks suffice; rounding down to 125 would need a ninth.
        const int edge = std::max((int)kTerraChunkCells, (std::max(cellsX, cellsZ) + 7) / 8);
        for (int z0 = 0; z0 < cellsZ; z0 += edge) {
            for (int x0 = 0; x0 < cellsX; x0 += edge) {
                TerraChunk chunk;
                chunk.x0 = x0;
                chunk.z0 = z0;
                // The last chunk of a row or column takes what is left, so w and h can be smaller
                // than edge.
                chunk.w = std::min(edge, cellsX - x0);
                chunk.h = std::min(edge, cellsZ - z0);
                chunks.push_back(chunk);
            }
        }
    }
    sizeX = sx;
    sizeZ = sz;
    // A row of vx vertices spans vx - 1 cells: a width of 100 with 5 vertices gives cells of 25.
    cellSizeX = (float)((double)sx / (vx - 1));
    cellSizeZ = (float)((double)sz / (vz - 1));
    for (int j = 0; j < vertsZ; ++j) {
        for (int i = 0; i < vertsX; ++i) {
            TerraVertex& v = Vertex(i, j);
            // The grid is centred on the origin. With width 100 and 5 vertices x runs -50, -25, 0,
            // 25, 50, while z falls from +50 to -50 as j grows. GetHeightAt inverts this mapping,
            // so the two have to change together.
            v.x = (float)(i * (double)cellSizeX - sizeX / 2.0);
            v.z = (float)(sizeZ / 2.0 - j * (double)cellSizeZ);
            v.lightness = 255;
        }
    }
    brushPointCount = 0;
    return true;
}

// Works on the handles stored in the chunks, so it must run before the chunk list is cleared. The
// -1 marks a slot without a buffer: Render skips it and BuildMesh creates a new one.
void TNode_Terra::ReleaseChunkBuffers() {
    for (TerraChunk& c : chunks) {
        for (TerraChunkBuffer& b : c.buffers) {
            g_BufferManager.ReleaseVB(b.vb);
            g_BufferManager.ReleaseIB(b.indices);
            b.vb = -1;
            b.opaqueCount = b.blendCount = b.blendStart = b.capacity = 0;
        }
    }
}

// Clears the grid pointers as well as freeing them, so a later BuildMesh returns at once,
// GetHeightAt answers 0 and picking finds no cell.
void TNode_Terra::Release() {
    ReleaseChunkBuffers();
    for (int t = 0; t < textureCount && t < kTerraSlotTable; ++t) g_TextureManager.Release(textures[t].texture);
    chunks.clear();
    delete[] vertices;
    vertices = nullptr;
    delete[] brushPoints;
    brushPoints = nullptr;
    brushPointCount = 0;
    FreeBrushes();
}

// Makes deep copies of the vertices, brush points and brushes. The source must be a different
// node, because this node's arrays are freed before the source's are read.
void TNode_Terra::CopyFrom(const TNode_Terra& s) {
    CopyBase(s);
    fixedDiagonal = s.fixedDiagonal;
    selectedTexture = s.selectedTexture;
    uvTiling = s.uvTiling;
    textureCount = s.textureCount;
    for (int t = 0; t < kTerraSlotTable; ++t) textures[t] = s.textures[t];
    vertsX = s.vertsX;
    vertsZ = s.vertsZ;
    chunks.clear();
    for (const TerraChunk& c : s.chunks) {
        // Only the layout and bounds are taken over. The buffer handles stay with the source,
        // since two nodes holding the same handle would both release it; BuildMesh gives the copy
        // its own.
        TerraChunk copy;
        copy.x0 = c.x0;
        copy.z0 = c.z0;
        copy.w = c.w;
        copy.h = c.h;
        std::memcpy(copy.bounds, c.bounds, sizeof copy.bounds);
        chunks.push_back(copy);
    }
    delete[] vertices;
    vertices = nullptr;
    delete[] brushPoints;
    brushPoints = nullptr;
    if (s.vertices) {
        size_t n = (size_t)vertsX * vertsZ;
        vertices = new TerraVertex[n];
        std::memcpy(vertices, s.vertices, n * sizeof(TerraVertex));
        // Four brush points per vertex, the same capacity that SetSize allocates.
        brushPoints = new BrushPoint[4 * n];
        if (s.brushPoints) std::memcpy(brushPoints, s.brushPoints, 4 * n * sizeof(BrushPoint));
    }
    sizeX = s.sizeX;
    cellSizeX = s.cellSizeX;
    sizeZ = s.sizeZ;
    cellSizeZ = s.cellSizeZ;
    markerMesh = s.markerMesh;
    brushPointCount = s.brushPointCount;
    FreeBrushes();
    if (s.brushCount > 0) {
        brushes = new TerraBrush[s.brushCount];
        for (int b = 0; b < s.brushCount; ++b) {
            brushes[b].size = s.brushes[b].size;
            brushes[b].half = s.brushes[b].half;
            int n = s.brushes[b].size * s.brushes[b].size;
            brushes[b].cells = new TerraBrushCell[n];
            std::memcpy(brushes[b].cells, s.brushes[b].cells, n * sizeof(TerraBrushCell));
        }
        brushCount = s.brushCount;
    }
    selectedBrush = s.selectedBrush;
}

// ---------------------------------------------------------------- mesh

void TNode_Terra::ComputeVertexNormal(int i, int j, float* nx, float* ny, float* nz) const {
    // Adds the cross products of the neighbouring edges in up to four quadrants; border vertices
    // use the quadrants they have. The products are not normalised first, so larger faces weigh
    // more. On flat ground with unit cells an inner vertex sums to (0, 4, 0) and becomes (0, 1,
    // 0). The edge order keeps each product pointing up. A zero or NaN length falls back to
    // straight up.
    const TerraVertex& c = Vertex(i, j);
    auto rel = [&](int a, int b) {
        const TerraVertex& v = Vertex(a, b);
        return D3DXVECTOR3(v.x - c.x, v.y - c.y, v.z - c.z);
    };
    D3DXVECTOR3 n(0.0f, 0.0f, 0.0f), p;
    const bool l = i >= 1, r = i + 1 < vertsX, u = j >= 1, w = j + 1 < vertsZ;
    if (l && u) n += VectorCross(p, rel(i - 1, j), rel(i, j - 1));
    if (u && r) n += VectorCross(p, rel(i, j - 1), rel(i + 1, j));
    if (r && w) n += VectorCross(p, rel(i + 1, j), rel(i, j + 1));
    if (w && l) n += VectorCross(p, rel(i, j + 1), rel(i - 1, j));
    float len = VectorLength(n);
    if (len > 0.0f) {
        *nx = n.x / len;
        *ny = n.y / len;
        *nz = n.z / len;
    } else {
        *nx = 0.0f;
        *ny = 1.0f;
        *nz = 0.0f;
    }
}

void TNode_Terra::WriteBlend(BillboardVertex* out, int i, int j, const int ci[3], const int cj[3],
                             const uint8_t a[3]) const {
    for (int k = 0; k < 3; ++k) {
        int vi = i + ci[k], vj = j + cj[k];
        const TerraVertex& v = Vertex(vi, vj);
        BillboardVertex& o = out[k];
        o.x = v.x;
        o.y = v.y;
        o.z = v.z;
        ComputeVertexNormal(vi, vj, &o.nx, &o.ny, &o.nz);
        o.diffuse = Colour(a[k], v.lightness);
        // Coordinates come from the vertex's place in the whole grid, so triangles of different
        // cells agree at shared vertices and the texture runs on without a seam. With a tiling of
        // 0.5, vertex (3, 2) gets u = -1 and v = 1.5, and one repeat spans two cells.
        o.u = -vj * uvTiling;
        o.v = vi * uvTiling;
    }
}

namespace {
void CornerOffsets(const int corner[3], int ci[3], int cj[3]) {
    for (int k = 0; k < 3; ++k) {
        ci[k] = kCornerI[corner[k]];
        cj[k] = kCornerJ[corner[k]];
    }
}
}  // namespace

// The three alpha values follow the corner order in the method's name: in the CAD writer a0
// belongs to C, a1 to A and a2 to D. Each writer fills three vertices from out on.
#define TERRA_BLEND_WRITER(NAME, CORNERS)                                                                     \
    void TNode_Terra::NAME(BillboardVertex* out, int i, int j, uint8_t a0, uint8_t a1, uint8_t a2) const { \
        int ci[3], cj[3];                                                                                   \
        CornerOffsets(CORNERS, ci, cj);                                                                     \
        const uint8_t a[3] = {a0, a1, a2};                                                                  \
        WriteBlend(out, i, j, ci, cj, a);                                                                   \
    }
TERRA_BLEND_WRITER(FillBlendTriangleABD, kABD)
TERRA_BLEND_WRITER(FillBlendTriangleCAD, kCAD)
TERRA_BLEND_WRITER(FillBlendTriangleCAB, kCAB)
TERRA_BLEND_WRITER(FillBlendTriangleCBD, kCBD)
#undef TERRA_BLEND_WRITER

void TNode_Terra::WriteUV(BillboardVertex* out, int i, int j, const int corner[3], float uLeft, float vTop,
                          float uRight, float vBottom) const {
    for (int k = 0; k < 3; ++k) {
        int vi = i + kCornerI[corner[k]], vj = j + kCornerJ[corner[k]];
        const TerraVertex& v = Vertex(vi, vj);
        BillboardVertex& o = out[k];
        o.x = v.x;
        o.y = v.y;
        o.z = v.z;
        ComputeVertexNormal(vi, vj, &o.nx, &o.ny, &o.nz);
        o.diffuse = Colour(255, v.lightness);
        // Unlike WriteBlend, this stretches the given rectangle over the single cell: A gets left
        // and top, D gets right and bottom.
        o.u = kCornerI[corner[k]] ? uRight : uLeft;
        o.v = kCornerJ[corner[k]] ? vBottom : vTop;
    }
}

void TNode_Terra::FillUVTriangleABD(BillboardVertex* out, int i, int j, float l, float t, float r, float b) const {
    WriteUV(out, i, j, kABD, l, t, r, b);
}
void TNode_Terra::FillUVTriangleCAD(BillboardVertex* out, int i, int j, float l, float t, float r, float b) const {
    WriteUV(out, i, j, kCAD, l, t, r, b);
}
void TNode_Terra::FillUVTriangleCAB(BillboardVertex* out, int i, int j, float l, float t, float r, float b) const {
    WriteUV(out, i, j, kCAB, l, t, r, b);
}
void TNode_Terra::FillUVTriangleCBD(BillboardVertex* out, int i, int j, float l, float t, float r, float b) const {
    WriteUV(out, i, j, kCBD, l, t, r, b);
}

// Writes six vertices, so out needs room for both triangles. It follows the same diagonal as
// BuildMesh; on uneven ground the other diagonal would cut through the drawn surface or float
// above it.
void TNode_Terra::FillUVCell(BillboardVertex* out, int i, int j, float l, float t, float r, float b) const {
    if (IsSplitBC(i, j)) {
        FillUVTriangleCAB(out, i, j, l, t, r, b);
        FillUVTriangleCBD(out + 3, i, j, l, t, r, b);
    } else {
        FillUVTriangleABD(out, i, j, l, t, r, b);
        FillUVTriangleCAD(out + 3, i, j, l, t, r, b);
    }
}

namespace {

// One splatted triangle: the corner order, the position of its base corner
// and the positions of the other two in the order they add their layers.
struct SplatTriangle {
    const int* corners;
    int base;
    int others[2];
};
const SplatTriangle kSplatABD = {kABD, 0, {1, 2}};  // base A; B then D
const SplatTriangle kSplatCAD = {kCAD, 1, {0, 2}};  // base A; C then D
const SplatTriangle kSplatCAB = {kCAB, 1, {0, 2}};  // base A; C then B
const SplatTriangle kSplatCBD = {kCBD, 2, {0, 1}};  // base D; C then B

}  // namespace

// Splatting runs twice over the same cells: once counting what each slot's
// regions receive, so that every buffer is created at its exact size (a slot
// can take up to four blend triangles in one cell), then writing.
void TNode_Terra::BuildMesh() {
    if (!vertices || vertsX < 2 || vertsZ < 2) return;
    // At least one slot is used even with no textures counted, so slotOf always has a valid slot
    // to return.
    const int slots = std::max(1, std::min(textureCount, (int)kTerraChunkSlots));
    for (TerraChunk& chunk : chunks) {
        const int x1 = std::min(chunk.x0 + chunk.w, vertsX - 1), z1 = std::min(chunk.z0 + chunk.h, vertsZ - 1);
        bool first = true;
        // The upper limits are inclusive because a chunk of h cells has h + 1 rows of vertices.
        // The border row belongs to the bounds of both neighbours.
        for (int j = chunk.z0; j <= z1; ++j) {
            for (int i = chunk.x0; i <= x1; ++i) {
                const TerraVertex& v = Vertex(i, j);
                if (first) {
                    // Bounds are stored as maximum then minimum for x, y and z in turn; Render
                    // picks its box corners by these positions.
                    chunk.bounds[0] = chunk.bounds[1] = v.x;
                    chunk.bounds[2] = chunk.bounds[3] = v.y;
                    chunk.bounds[4] = chunk.bounds[5] = v.z;
                    first = false;
                }
                chunk.bounds[0] = std::max(chunk.bounds[0], v.x);
                chunk.bounds[1] = std::min(chunk.bounds[1], v.x);
                chunk.bounds[2] = std::max(chunk.bounds[2], v.y);
                chunk.bounds[3] = std::min(chunk.bounds[3], v.y);
                chunk.bounds[4] = std::max(chunk.bounds[4], v.z);
                chunk.bounds[5] = std::min(chunk.bounds[5], v.z);
            }
        }

        BillboardVertex* opaque[kTerraChunkSlots] = {};
        BillboardVertex* blend[kTerraChunkSlots] = {};
        int opaqueN[kTerraChunkSlots] = {}, blendN[kTerraChunkSlots] = {};
        bool writing = false;

        // Texture indices outside the slots in use are pulled to the nearest one, so they cannot
        // index past the per-slot arrays.
        auto slotOf = [&](int i, int j) {
            int t = Vertex(i, j).texIndex;
            return t < 0 ? 0 : (t >= slots ? slots - 1 : t);
        };
        // In the counting pass this only increments n; in the writing pass n is also the position
        // of the next triangle. Both passes must therefore emit the same triangles in the same
        // order. A slot whose buffer could not be locked is counted but not written.
        auto emit = [&](int slot, bool isBlend, int i, int j, const int* corners, const uint8_t a[3]) {
            int& n = isBlend ? blendN[slot] : opaqueN[slot];
            if (writing) {
                BillboardVertex* base = isBlend ? blend[slot] : opaque[slot];
                if (base) {
                    int ci[3], cj[3];
                    CornerOffsets(corners, ci, cj);
                    WriteBlend(base + 3 * n, i, j, ci, cj, a);
                }
            }
            ++n;
        };
        // Example for CAD with C in slot 2, A in slot 1 and D in slot 3: slot 1 gets a blend
        // triangle with alphas 0, 255, 0, slot 0 an opaque one, slot 2 a blend with 255, 0, 0 and
        // slot 3 one with 0, 0, 255. At each corner the blend alphas add up to 255, so layers fade
        // across the triangle without gaps.
        auto splat = [&](int i, int j, const SplatTriangle& tri) {
            int s[3];
            for (int k = 0; k < 3; ++k) s[k] = slotOf(i + kCornerI[tri.corners[k]], j + kCornerJ[tri.corners[k]]);
            const int tb = s[tri.base];
            uint8_t a[3];
            for (int k = 0; k < 3; ++k) a[k] = s[k] == tb ? 255 : 0;
            // With one texture on all three corners nothing has to fade, and a single opaque
            // triangle is enough.
            if (s[tri.others[0]] == tb && s[tri.others[1]] == tb) {
                emit(tb, false, i, j, tri.corners, a);
                return;
            }
            emit(tb, true, i, j, tri.corners, a);
            // The opaque copy in slot 0 is drawn before the chunk's blends and writes the depth
            // that they do not write.
            emit(0, false, i, j, tri.corners, a);
            // Two corners sharing a slot still add one triangle each. With A in slot 1 and B, C
            // and D in slot 2, a cell cut from A to D gives slot 2 four blend triangles.
            for (int o : tri.others) {
                if (s[o] == tb) continue;
                uint8_t layer[3] = {0, 0, 0};
                layer[o] = 255;
                emit(s[o], true, i, j, tri.corners, layer);
            }
        };
        auto pass = [&]() {
            static const uint8_t solid[3] = {255, 255, 255};
            for (int j = chunk.z0; j < chunk.z0 + chunk.h; ++j) {
                for (int i = chunk.x0; i < chunk.x0 + chunk.w; ++i) {
                    const bool bc = IsSplitBC(i, j);
                    if (slots == 1) {
                        emit(0, false, i, j, bc ? kCAB : kABD, solid);
                        emit(0, false, i, j, bc ? kCBD : kCAD, solid);
                    } else if (bc) {
                        splat(i, j, kSplatCAB);
                        splat(i, j, kSplatCBD);
                    } else {
                        splat(i, j, kSplatABD);
                        splat(i, j, kSplatCAD);
                    }
                }
            }
        };

        pass();
        bool locked = false;
        for (int t = 0; t < kTerraChunkSlots; ++t) {
            TerraChunkBuffer& b = chunk.buffers[t];
            // Three vertices per triangle, opaque ones first: 10 opaque and 4 blend triangles need
            // 42 vertices, and the blends start at vertex 30. Slots no longer in use need 0, which
            // releases buffers left from an earlier build.
            const int need = t < slots ? 3 * (opaqueN[t] + blendN[t]) : 0;
            b.opaqueCount = t < slots ? opaqueN[t] : 0;
            b.blendCount = t < slots ? blendN[t] : 0;
            b.blendStart = 3 * b.opaqueCount;
            if (need == 0) {
                g_BufferManager.ReleaseVB(b.vb);
                g_BufferManager.ReleaseIB(b.indices);
                b.vb = -1;
                b.capacity = 0;
                continue;
            }
            // Sizes are exact, so a buffer is rewritten in place only when the vertex count is
            // unchanged, as after edits that alter heights alone.
            if (b.vb < 0 || b.capacity != need) {
                g_BufferManager.CreateVB(b.vb, FVF_BILLBOARDVERTEX, need);
                b.capacity = b.vb >= 0 ? need : 0;
            }
            BillboardVertex* p = b.vb >= 0 ? static_cast<BillboardVertex*>(g_BufferManager.LockVB(b.vb)) : nullptr;
            opaque[t] = p;
            blend[t] = p ? p + b.blendStart : nullptr;
            locked = locked || p;
        }
        if (!locked) continue;  // no device: counts and bounds only
        // The counters now serve as write positions, so they must return to zero or the second
        // pass would write past the end of the buffers.
        std::memset(opaqueN, 0, sizeof opaqueN);
        std::memset(blendN, 0, sizeof blendN);
        writing = true;
        pass();
        for (int t = 0; t < slots; ++t)
            if (opaque[t]) {
                TerraChunkBuffer& b = chunk.buffers[t];
                // All triangles of the slot form one block, opaque and blended together. The
                // indices are built before the unlock because the vertex pointer is valid only
                // while the buffer is locked.
                std::vector<TerraCellBlock> whole(1);
                whole[0].triangleCount = b.opaqueCount + b.blendCount;
                BuildSharedIndices(opaque[t], 3 * whole[0].triangleCount, whole, b.indices);
                g_BufferManager.UnlockVB(b.vb);
            }
    }
}

void TNode_Terra::Render(IDirect3DDevice8* device) {
    if (!device) return;
    for (TerraChunk& chunk : chunks) {
        const float* b = chunk.bounds;
        // The three bits of k choose maximum or minimum for x, y and z: k = 0 is the lowest
        // corner, k = 5 has maximum x, minimum y and maximum z.
        D3DXVECTOR3 corners[8];
        for (int k = 0; k < 8; ++k)
            corners[k] = D3DXVECTOR3(b[(k & 1) ? 0 : 1], b[(k & 2) ? 2 : 3], b[(k & 4) ? 4 : 5]);
        if (!AABBInFrustum(corners, g_FrustumPlanes)) continue;
        const int slots = std::min(textureCount, (int)kTerraChunkSlots);
        for (int t = 0; t < slots; ++t) {
            TerraChunkBuffer& buf = chunk.buffers[t];
            if (buf.vb < 0 || (buf.opaqueCount == 0 && buf.blendCount == 0)) continue;
            g_BufferManager.SetStream(0, buf.vb);
            g_TextureManager.SetTexture(0, textures[t].texture);
            const bool indexed = g_BufferManager.IsValidIB(buf.indices);
            if (indexed) g_BufferManager.SetIndices(buf.indices);
            const UINT vertices = (UINT)(3 * (buf.opaqueCount + buf.blendCount));
            // With three indices per triangle, the offset of the blended part is the same in
            // indices as in vertices, so first fits both calls.
            auto draw = [&](int first, int count) {
                if (indexed)
                    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices, (UINT)first, (UINT)count);
                else
                    device->DrawPrimitive(D3DPT_TRIANGLELIST, (UINT)first, (UINT)count);
            };
            if (buf.opaqueCount > 0) {
                draw(0, buf.opaqueCount);
                TScene::AddDrawnCount(buf.opaqueCount);
            }
            if (buf.blendCount > 0) {
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                // Blend layers lie on triangles whose depth is already written, so they only test
                // it. Both states are afterwards set to fixed values, not to what they were before
                // the call.
                device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
                draw(buf.blendStart, buf.blendCount);
                TScene::AddDrawnCount(buf.blendCount);
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
                device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
            }
        }
    }
    if (editing) RenderEditorOverlay(device);
}

// ---------------------------------------------------------------- queries

void TNode_Terra::GetHeightAt(float x, float* outY, float z) const {
    if (!vertices || vertsX < 2 || vertsZ < 2 || !(cellSizeX > 0.0f) || !(cellSizeZ > 0.0f)) {
        *outY = 0.0f;
        return;
    }
    // Positions beyond the border use the nearest edge cell, whose plane is then extended. The
    // limits are compared as floats, before the cast, because converting an out-of-range float to
    // int is undefined.
    auto cellOf = [](float offset, float cell, int last) {
        float f = offset / cell;
        if (!(f > 0.0f)) return 0;  // also NaN
        if (f >= (float)last) return last;
        return (int)f;
    };
    // The last cell index is vertsX - 2. With size 100 and 5 vertices each way, the point x = 10,
    // z = 10 gives 60 / 25 = 2.4 and 40 / 25 = 1.6, so cell (2, 1), whose corner A is at x = 0, z
    // = 25.
    const int i = cellOf(sizeX / 2 + x, cellSizeX, vertsX - 2);
    const int j = cellOf(sizeZ / 2 - z, cellSizeZ, vertsZ - 2);
    const float xi = -sizeX / 2 + i * cellSizeX;
    const float zj = sizeZ / 2 - j * cellSizeZ;
    const TerraVertex& a = Vertex(i, j);
    const TerraVertex& d = Vertex(i + 1, j + 1);
    const TerraVertex& other = ((zj - z) > (x - xi)) ? Vertex(i, j + 1) : Vertex(i + 1, j);
    // The plane of the chosen triangle, written through corner A, so that a
    // plane through the world origin is no special case.
    const double ux = other.x - a.x, uy = other.y - a.y, uz = other.z - a.z;
    const double vx = d.x - a.x, vy = d.y - a.y, vz = d.z - a.z;
    // The height follows from the normal's dot product with (p - a) being zero, solved for y.
    // Dividing by ny cancels the normal's length and sign, so neither the corner order nor
    // normalising matters.
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    // A nearly vertical plane has no single height at a point, and the division would blow up; the
    // height of corner A is used instead.
    if (std::fabs(ny) < 1e-12) {
        *outY = a.y;
        return;
    }
    *outY = (float)(a.y - (nx * (x - a.x) + nz * (z - a.z)) / ny);
}

void TNode_Terra::PickCell(IDirect3DDevice8* device, float sx, float sy, int* cellX, int* cellZ) {
    // The results are set before any early return, so a caller can take a negative cell as no hit.
    brushPointCount = 0;
    *cellX = -1;
    *cellZ = -1;
    if (!device) return;
    D3DXMATRIX proj, view, inv;
    device->GetTransform(D3DTS_PROJECTION, &proj);
    device->GetTransform(D3DTS_VIEW, &view);
    // Both terms are divisors below.
    if (proj._11 == 0.0f || proj._22 == 0.0f) return;
    if (!D3DXMatrixInverse(&inv, nullptr, &view)) return;
    // Takes sx and sy as fractions of the view, from 0 to 1 with sy growing downwards: 0.5, 0.5 is
    // the centre and gives the direction (0, 0, 1) in view space.
    const D3DXVECTOR3 v((2.0f * sx - 1.0f) / proj._11, -(2.0f * sy - 1.0f) / proj._22, 1.0f);
    // Only the rotation part of the inverse view applies to a direction; its translation row is
    // the eye position. The direction is not normalised, which is harmless because the hit
    // distances are only compared with each other and with zero.
    const D3DXVECTOR3 dir(v.x * inv._11 + v.y * inv._21 + v.z * inv._31, v.x * inv._12 + v.y * inv._22 + v.z * inv._32,
                          v.x * inv._13 + v.y * inv._23 + v.z * inv._33);
    const D3DXVECTOR3 eye(inv._41, inv._42, inv._43);
    PickCellRay(eye, dir, cellX, cellZ);
}

void TNode_Terra::PickCellRay(const D3DXVECTOR3& origin, const D3DXVECTOR3& dir, int* cellX, int* cellZ) {
    brushPointCount = 0;
    *cellX = -1;
    *cellZ = -1;
    if (!vertices) return;
    float best = 0.0f;
    auto pos = [&](int i, int j) {
        const TerraVertex& v = Vertex(i, j);
        return D3DXVECTOR3(v.x, v.y, v.z);
    };
    // Tests both triangles of every cell and keeps the nearest hit, so a hill in front wins over
    // the ground behind it. A negative cellX means no hit so far, which is why the starting value
    // of best is never compared. On equal distances the earlier cell stays.
    for (int i = 0; i + 1 < vertsX; ++i) {
        for (int j = 0; j + 1 < vertsZ; ++j) {
            const D3DXVECTOR3 a = pos(i, j), b = pos(i + 1, j), c = pos(i, j + 1), d = pos(i + 1, j + 1);
            float t = 0.0f;
            // A hit behind the eye is no hit: a click never picks a cell behind
            // the camera.
            if (RayTriangle(origin, dir, a, c, d, &t) && t >= 0.0f && (*cellX < 0 || t < best)) {
                *cellX = i;
                *cellZ = j;
                best = t;
            }
            if (RayTriangle(origin, dir, a, d, b, &t) && t >= 0.0f && (*cellX < 0 || t < best)) {
                *cellX = i;
                *cellZ = j;
                best = t;
            }
        }
    }
}
