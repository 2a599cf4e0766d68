/*
 * Lays one or two images over the terrain by drawing copies of its triangles with their own
 * texture coordinates, blended onto what is already in the frame. Attach derives the quads from
 * the owner's grid and has to run before Load, which fetches images only for quads that exist.
 * Update rebuilds the geometry while the terrain is dirty or rebuildCount is above zero, and
 * Render culls by quad, then by block, before it draws. The second name decides in Load, Render
 * and Release alike whether a mask takes part, so it must stay the same between them.
 */
#include "terrain/TNode_GFX_TerraLayer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>

#include "engine/Math3D.h"
#include "scene/SceneTokens.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"
#include "terrain/BodyTokens.h"
#include "terrain/TNode_Terra.h"

namespace {

class TNode_GFX_TerraLayer_Desc : public TNode_GFX_Desc {
public:
    const char* GetTypeName() override { return "TerraLayer"; }
    const char* GetOwnerType() override { return "Terra"; }
    TNode_GFX* Create() override { return new TNode_GFX_TerraLayer; }
    TNode_GFX* Clone(TNode_GFX* source) override {
        TNode_GFX_TerraLayer* c = new TNode_GFX_TerraLayer;
        c->CopyFrom(*static_cast<TNode_GFX_TerraLayer*>(source));
        return c;
    }
};

// Expects the box in the order maxX, minX, maxY, minY, maxZ, minZ. A set bit picks the maximum: k
// = 5 gives maxX, minY, maxZ.
void BoxCorners(const float* b, D3DXVECTOR3 corners[8]) {
    for (int k = 0; k < 8; ++k)
        corners[k] = D3DXVECTOR3(b[(k & 1) ? 0 : 1], b[(k & 2) ? 2 : 3], b[(k & 4) ? 4 : 5]);
}

}  // namespace

TNode_GFX_Desc* TNode_GFX_TerraLayer::Desc() {
    static TNode_GFX_TerraLayer_Desc desc;
    return &desc;
}

TNode_GFX_Desc* TNode_GFX_TerraLayer::GetDesc() { return Desc(); }

// The type name is compared first because the cast itself checks nothing. A non-null result
// promises vertices and at least one cell each way, so callers need no grid checks of their own.
TNode_Terra* TNode_GFX_TerraLayer::Terrain() const {
    if (!owner || std::strcmp(owner->TypeName(), "Terra") != 0) return nullptr;
    TNode_Terra* t = static_cast<TNode_Terra*>(owner);
    return t->vertices && t->vertsX >= 2 && t->vertsZ >= 2 ? t : nullptr;
}

// The comparison is exact, so an empty second name counts as a mask too.
bool TNode_GFX_TerraLayer::HasMask() const { return std::strcmp(secondName, "none") != 0; }

void TNode_GFX_TerraLayer::Save(std::ostream& out) { out << name << "\n" << secondName << "\n"; }

namespace {

bool ReadName(std::istream& in, char* out, size_t size) {
    if (ReadBodyToken(in, out, size) == Got) return true;
    out[0] = 0;
    return false;
}

}  // namespace

// Reads the two names in the order Save writes them. Without a first name it stops at once and
// leaves the quads' textures and the second name as they were.
void TNode_GFX_TerraLayer::Load(std::istream& in) {
    if (!ReadName(in, name, sizeof name)) return;
    // A body that ends after the first name is still valid and means a layer with one image.
    if (!ReadName(in, secondName, sizeof secondName)) CopyText(secondName, sizeof secondName, "none");
    char file[300];  // the texture manager refuses names of more than 127 characters
    for (size_t q = 0; q < quads.size(); ++q) {
        // The quad's index is part of the file name: the name "sand" gives "sand0.jpg" for the
        // first quad.
        std::snprintf(file, sizeof file, "%s%i.jpg", name, (int)q);
        quads[q].texture1 = g_TextureManager.Load(file, "Texture/TerraLayers/", true);
        if (HasMask()) {
            std::snprintf(file, sizeof file, "%s%i.jpg", secondName, (int)q);
            quads[q].texture2 = g_TextureManager.Load(file, "Texture/TerraLayers/", true);
        } else {
            quads[q].texture2.index = -1;
        }
    }
}

void TNode_GFX_TerraLayer::Attach(IDirect3DDevice8*, TNode* node) {
    editing = 0;
    // Makes the next three updates build the geometry even if the terrain never reports itself
    // dirty.
    rebuildCount = 3;
    owner = node;
    textureSize = 512;
    quads.clear();
    blocks.clear();
    TNode_Terra* t = Terrain();
    if (!t) return;
    // A quad as wide as the grid has vertices makes nx and nz come out as 1, so one quad covers
    // everything. The loops below would also handle smaller quads.
    quadCellsX = t->vertsX;
    quadCellsZ = t->vertsZ;
    int nx = t->vertsX / quadCellsX, nz = t->vertsZ / quadCellsZ;
    if (nx * quadCellsX < t->vertsX) ++nx;
    if (nz * quadCellsZ < t->vertsZ) ++nz;
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < nz; ++j) {
            TerraLayerQuad q;
            q.cellX0 = i * quadCellsX;
            q.cellZ0 = j * quadCellsZ;
            q.cellCountX = quadCellsX;
            q.cellCountZ = quadCellsZ;
            // Vertices outnumber cells by one. With 65 vertices the quad starts with 65 cells,
            // reaches the end of the grid and is cut to 64.
            if (q.cellX0 + q.cellCountX >= t->vertsX) q.cellCountX = t->vertsX - q.cellX0 - 1;
            if (q.cellZ0 + q.cellCountZ >= t->vertsZ) q.cellCountZ = t->vertsZ - q.cellZ0 - 1;
            // Uses the uncut cell count, so with 65 vertices the image spans 65 cells although
            // only 64 are drawn.
            q.halfX = quadCellsX * t->cellSizeX * 0.5f;
            q.halfZ = quadCellsZ * t->cellSizeZ * 0.5f;
            q.worldX0 = -t->sizeX / 2 + q.cellX0 * t->cellSizeX;
            q.worldZ0 = t->sizeZ / 2 - q.cellZ0 * t->cellSizeZ;
            q.worldX1 = -t->sizeX / 2 + (q.cellX0 + q.cellCountX + 1) * t->cellSizeX;
            q.worldZ1 = t->sizeZ / 2 - (q.cellZ0 + q.cellCountZ + 1) * t->cellSizeZ;
            quads.push_back(q);
        }
    }
}

namespace {

// The first vertex seeds both ends of each axis; without that, whatever the box held before would
// widen it.
void GrowBox(float* b, const TerraVertex& v, bool first) {
    if (first) {
        b[0] = b[1] = v.x;
        b[2] = b[3] = v.y;
        b[4] = b[5] = v.z;
        return;
    }
    b[0] = std::max(b[0], v.x);
    b[1] = std::min(b[1], v.x);
    b[2] = std::max(b[2], v.y);
    b[3] = std::min(b[3], v.y);
    b[4] = std::max(b[4], v.z);
    b[5] = std::min(b[5], v.z);
}

// Both end indices are included, as a quad of n cells touches n + 1 vertices in a row.
void VertexBox(const TNode_Terra& t, int x0, int z0, int x1, int z1, float* b) {
    bool first = true;
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
            GrowBox(b, t.Vertex(x, z), first);
            first = false;
        }
}

}  // namespace

void TNode_GFX_TerraLayer::BuildQuadMeshes() {
    TNode_Terra* t = Terrain();
    if (!t) return;
    const float h = 0.5f / (float)textureSize;
    blocks.assign(quads.size(), {});
    // Resized rather than reassigned, so index buffer ids from an earlier build are kept and
    // Release can still free them.
    sharedIndices.resize(quads.size());
    for (size_t qi = 0; qi < quads.size(); ++qi) {
        TerraLayerQuad& q = quads[qi];
        q.triangleCount = 0;
        if (q.cellCountX <= 0 || q.cellCountZ <= 0) continue;
        g_BufferManager.CreateVB(q.vertexBuffer, FVF_BILLBOARDVERTEX, q.cellCountX * q.cellCountZ * 6);
        VertexBox(*t, q.cellX0, q.cellZ0, q.cellX0 + q.cellCountX, q.cellZ0 + q.cellCountZ, q.bounds);
        BillboardVertex* out = static_cast<BillboardVertex*>(g_BufferManager.LockVB(q.vertexBuffer));
        // The triangle count is still zero here, so Render passes over a quad whose buffer could
        // not be locked.
        if (!out) continue;
        q.triangleCount = FillCellBlocks(*t, q.cellX0, q.cellZ0, q.cellCountX, q.cellCountZ, kBlockCells, out,
                                         blocks[qi], [&](BillboardVertex* cell, int x, int z) {
            const float xA = -t->sizeX / 2 + x * t->cellSizeX;
            const float xB = -t->sizeX / 2 + (x + 1) * t->cellSizeX;
            const float zA = t->sizeZ / 2 - z * t->cellSizeZ;
            const float zC = t->sizeZ / 2 - (z + 1) * t->cellSizeZ;
            // The quad's full image width is 2 * halfX. For column 32 of an image 65 cells wide
            // this gives 32 / 65 = 0.492.
            float uLeft = (xA - q.worldX0) * 0.5f / q.halfX;
            float vTop = (q.worldZ0 - zA) * 0.5f / q.halfZ;
            float uRight = (xB - q.worldX0) * 0.5f / q.halfX;
            float vBottom = (q.worldZ0 - zC) * 0.5f / q.halfZ;
            // Half a texel in from the image's edges, so that the border
            // texels never bleed in.
            if (uLeft < 0.02f) uLeft = h;
            if (vTop < 0.02f) vTop = h;
            if (uRight > 0.98f) uRight = 1.0f - h;
            if (vBottom > 0.98f) vBottom = 1.0f - h;
            t->FillUVCell(cell, x, z, uLeft, vTop, uRight, vBottom);
        });
        // Works on the locked vertices, so it has to come before the unlock.
        BuildSharedIndices(out, 3 * q.triangleCount, blocks[qi], sharedIndices[qi]);
        g_BufferManager.UnlockVB(q.vertexBuffer);
    }
}

void TNode_GFX_TerraLayer::Update(float) {
    if ((owner && owner->dirty > 0) || rebuildCount > 0) BuildQuadMeshes();
    rebuildCount = std::max(0, rebuildCount - 1);
}

void TNode_GFX_TerraLayer::Render(IDirect3DDevice8* device) {
    if (!device) return;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    const bool mask = HasMask();
    for (size_t qi = 0; qi < quads.size(); ++qi) {
        TerraLayerQuad& q = quads[qi];
        D3DXVECTOR3 corners[8];
        BoxCorners(q.bounds, corners);
        if (!AABBInFrustum(corners, g_FrustumPlanes)) continue;
        // The last test covers a Render before the first build. BuildQuadMeshes sizes blocks and
        // sharedIndices together, so it also guards the index into sharedIndices.
        if (q.vertexBuffer < 0 || q.triangleCount <= 0 || qi >= blocks.size()) continue;
        const int drawn = VisibleCellRuns(blocks[qi], runs);
        if (drawn <= 0) continue;
        g_BufferManager.SetStream(0, q.vertexBuffer);
        auto draw = [&]() { DrawCellRuns(device, runs, sharedIndices[qi], 3 * q.triangleCount); };
        if (!mask) {
            // The result is ground times image: white leaves the ground as it is, mid grey halves
            // it.
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
            g_TextureManager.SetTexture(0, q.texture1);
            draw();
        } else {
            // The first pass multiplies the ground by one minus the mask, so white mask areas turn
            // black. The second adds the colour image there; in the reverse order the mask would
            // darken the added colour as well.
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
            g_TextureManager.SetTexture(0, q.texture2);
            draw();
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            g_TextureManager.SetTexture(0, q.texture1);
            draw();
        }
        // Counted once per quad, even when the mask makes it draw twice.
        TScene::AddDrawnCount(drawn / 3);
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
}

// The mask flag is read before anything is let go, and emptying the lists leaves a repeated call
// nothing to release.
void TNode_GFX_TerraLayer::Release() {
    const bool mask = HasMask();
    for (TerraLayerQuad& q : quads) {
        g_BufferManager.ReleaseVB(q.vertexBuffer);
        g_TextureManager.Release(q.texture1);
        if (mask) g_TextureManager.Release(q.texture2);
    }
    quads.clear();
    blocks.clear();
    for (ResourceId& ib : sharedIndices) g_BufferManager.ReleaseIB(ib);
    sharedIndices.clear();
}

// Creates no buffers and loads no images: the copy takes over the source's ids and texture
// references. The scratch list runs is left out because Render refills it.
void TNode_GFX_TerraLayer::CopyFrom(const TNode_GFX_TerraLayer& s) {
    CopyBase(s);
    rebuildCount = s.rebuildCount;
    textureSize = s.textureSize;
    std::memcpy(name, s.name, sizeof name);
    std::memcpy(secondName, s.secondName, sizeof secondName);
    quadCellsX = s.quadCellsX;
    quadCellsZ = s.quadCellsZ;
    quads = s.quads;
    blocks = s.blocks;
    sharedIndices = s.sharedIndices;
}
