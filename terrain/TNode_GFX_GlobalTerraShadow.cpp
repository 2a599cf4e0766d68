/*
 * Bakes the shadows of still objects into a texture over the terrain and multiplies that texture
 * into the frame. Attach makes the targets and lays out the quads; Update rebuilds their meshes
 * while the terrain is dirty and decides when Bake runs. Bake whitens the quad textures, then
 * takes each casting object through RenderSilhouette, BuildFootprintMesh and StampShadow. Those
 * steps share one capture target and one footprint buffer, so they must finish for one object
 * before the next begins. Render only reads the results. Two local scope types put the device's
 * targets and transforms back after the passes that change them.
 */
#include "terrain/TNode_GFX_GlobalTerraShadow.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "engine/Log.h"
#include "engine/Math3D.h"
#include "engine/Video.h"
#include "platform/d3d8/d3dx8.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"
#include "terrain/TNode_Terra.h"

namespace {

const float kDegToRad = 0.017453292f;

class TNode_GFX_GlobalTerra_Desc : public TNode_GFX_Desc {
public:
    const char* GetTypeName() override { return "TerraGlobalShadow"; }
    const char* GetOwnerType() override { return "Terra"; }
    TNode_GFX* Create() override { return new TNode_GFX_GlobalTerraShadow; }
    // The source must be a component of this kind, as the static cast does not check it.
    TNode_GFX* Clone(TNode_GFX* source) override {
        TNode_GFX_GlobalTerraShadow* c = new TNode_GFX_GlobalTerraShadow;
        c->CopyFrom(*static_cast<TNode_GFX_GlobalTerraShadow*>(source));
        return c;
    }
};

// Truncated towards zero and clamped to 0..last; NaN gives 0.
int CellIndex(float v, int last) {
    // The negated test also catches NaN, which fails every comparison. Both range tests come
    // before the cast because converting NaN or an out-of-range float to int is undefined.
    if (!(v >= 0.0f)) return 0;
    if (v > (float)last) return last;
    return (int)v;
}

// The box is stored as max x, min x, max y, min y, max z, min z. The first vertex seeds all six
// values, so the origin or an older box does not leak into the result.
void WidenBox(float box[6], const TerraVertex& v, bool first) {
    if (first) {
        box[0] = box[1] = v.x;
        box[2] = box[3] = v.y;
        box[4] = box[5] = v.z;
        return;
    }
    box[0] = std::fmax(box[0], v.x);
    box[1] = std::fmin(box[1], v.x);
    box[2] = std::fmax(box[2], v.y);
    box[3] = std::fmin(box[3], v.y);
    box[4] = std::fmax(box[4], v.z);
    box[5] = std::fmin(box[5], v.z);
}

bool BoxVisible(const float b[6]) {
    D3DXVECTOR3 corners[8];
    // Each bit of i picks the max or min of one axis: corner 0 has all three minima, and corner 5
    // (bits 0 and 2) has max x, min y and max z.
    for (int i = 0; i < 8; ++i) corners[i] = D3DXVECTOR3(b[(i & 1) ? 0 : 1], b[(i & 2) ? 2 : 3], b[(i & 4) ? 4 : 5]);
    return AABBInFrustum(corners, g_FrustumPlanes);
}

// The device's render target and depth surface, kept and set back.
struct TargetScope {
    IDirect3DDevice8* device;
    IDirect3DSurface8* rt = nullptr;
    IDirect3DSurface8* ds = nullptr;
    explicit TargetScope(IDirect3DDevice8* d) : device(d) {
        // Both getters add a reference to the surface they return, which the destructor gives up
        // once the surfaces are bound again.
        device->GetRenderTarget(&rt);
        device->GetDepthStencilSurface(&ds);
    }
    ~TargetScope() {
        device->SetRenderTarget(rt, ds);
        if (rt) rt->Release();
        if (ds) ds->Release();
    }
};

// Keeps the view and projection matrices for the length of a scope, so a pass can draw from the
// light or from above without disturbing the scene's camera.
struct TransformScope {
    IDirect3DDevice8* device;
    D3DXMATRIX view, projection;
    explicit TransformScope(IDirect3DDevice8* d) : device(d) {
        device->GetTransform(D3DTS_VIEW, &view);
        device->GetTransform(D3DTS_PROJECTION, &projection);
    }
    ~TransformScope() {
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }
};

}  // namespace

bool ComputeTerraFootprint(const TNode_Terra& t, const float bounds[6], const D3DXVECTOR3& p, float divisor,
                           TerraFootprint* out) {
    // Two vertices per axis make one cell, the least that can be indexed. The negated size tests
    // also refuse NaN and guard the divisions below.
    if (!t.vertices || t.vertsX < 2 || t.vertsZ < 2 || !(t.cellSizeX > 0.0f) || !(t.cellSizeZ > 0.0f)) return false;
    float maxX = bounds[0], maxY = bounds[2], maxZ = bounds[4];
    // The growth goes to one side only. With maxX 2, maxY 5 and divisor 10, k is 2, sizeX is 8 and
    // centreX is p.x + 2, so the footprint runs from p.x - 2 to p.x + 6. That is the side away
    // from the light, which stands at negative x and z.
    float k = 2.0f * maxY / divisor + 1.0f;
    TerraFootprint f;
    f.sizeX = 2.0f * maxX * k;
    f.sizeZ = 2.0f * maxZ * k;
    f.centreX = (f.sizeX - 2.0f * maxX) * 0.5f + p.x;
    f.centreZ = (f.sizeZ - 2.0f * maxZ) * 0.5f + p.z;
    // The last cell index is vertsX - 2. On a terrain 100 wide with cells of 10, edges at x = -2
    // and x = 6 give 4.8 and 5.6, so columns 4 to 5. An object beyond the border is clamped to the
    // edge cells rather than refused.
    f.x0 = CellIndex((t.sizeX / 2 + f.centreX - f.sizeX / 2) / t.cellSizeX, t.vertsX - 2);
    f.x1 = CellIndex((t.sizeX / 2 + f.centreX + f.sizeX / 2) / t.cellSizeX, t.vertsX - 2);
    // Rows count downwards from the +z edge, so z is subtracted and the lower row comes from the
    // footprint's larger world z.
    f.z0 = CellIndex((t.sizeZ / 2 - f.centreZ - f.sizeZ / 2) / t.cellSizeZ, t.vertsZ - 2);
    f.z1 = CellIndex((t.sizeZ / 2 - f.centreZ + f.sizeZ / 2) / t.cellSizeZ, t.vertsZ - 2);
    // A footprint of negative size (bounds turned inside out) still names a range.
    if (f.x1 < f.x0) std::swap(f.x0, f.x1);
    if (f.z1 < f.z0) std::swap(f.z0, f.z1);
    *out = f;
    return true;
}

void SetProjectedTexture(IDirect3DDevice8* device, const D3DXMATRIX& cameraView, const D3DXMATRIX& lightView,
                         const D3DXMATRIX& lightProjection) {
    D3DXMATRIX inv, m, bias;
    // Stage 0 will generate coordinates from the camera-space position, so the matrix first undoes
    // the camera to reach world space, then applies the light's view and projection. cameraView
    // must therefore be the view in force when the geometry is drawn.
    D3DXMatrixInverse(&inv, nullptr, &cameraView);
    D3DXMatrixIdentity(&bias);
    // With row vectors this gives u = 0.5x + 0.5w and v = -0.5y + 0.5w, so x from -w to w becomes
    // 0 to 1 after the division, and y is turned over because v runs downwards.
    bias._11 = 0.5f;
    bias._22 = -0.5f;
    bias._33 = 0.0f;
    bias._41 = 0.5f;
    // Depth is dropped and w is copied into the third coordinate, since that is the one a
    // three-component projected transform divides by.
    bias._42 = 0.5f;
    bias._43 = 1.0f;
    bias._44 = 1.0f;
    D3DXMatrixMultiply(&m, &inv, &lightView);
    D3DXMatrixMultiply(&m, &m, &lightProjection);
    D3DXMatrixMultiply(&m, &m, &bias);
    device->SetTransform(D3DTS_TEXTURE0, &m);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    // Points outside the light's view read the black border. StampShadow's blend treats black as
    // no shadow, so the image neither repeats nor smears over the rest of the footprint.
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_BORDER);
    device->SetTextureStageState(0, D3DTSS_BORDERCOLOR, 0x00000000);
}

void ClearProjectedTexture(IDirect3DDevice8* device) {
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

TNode_GFX_Desc* TNode_GFX_GlobalTerraShadow::Desc() {
    // One descriptor is made on the first call and kept, so registration and GetDesc hand out the
    // same pointer.
    static TNode_GFX_GlobalTerra_Desc g_GlobalTerraShadowDesc;
    return &g_GlobalTerraShadowDesc;
}

TNode_GFX_Desc* TNode_GFX_GlobalTerraShadow::GetDesc() { return Desc(); }

// Gives null when the owner is missing or is not a terrain, which callers test for.
TNode_Terra* TNode_GFX_GlobalTerraShadow::Terrain() const { return dynamic_cast<TNode_Terra*>(owner); }

void TNode_GFX_GlobalTerraShadow::LightCamera(const D3DXVECTOR3& target, D3DXMATRIX* view, D3DXMATRIX* projection) {
    // The eye is about 69.6 units from the target, between the near plane at 1 and the far plane
    // at 100. With a 36 degree field of view the picture reaches about 22.6 units to each side of
    // the target.
    D3DXVECTOR3 eye = target + D3DXVECTOR3(-25.0f, 60.0f, -25.0f);
    D3DXVECTOR3 up(1.0f, 0.0f, 0.0f);
    D3DXMatrixLookAtLH(view, &eye, &target, &up);
    D3DXMatrixPerspectiveFovLH(projection, D3DX_PI / 5.0f, 1.0f, 1.0f, 100.0f);
}

bool TNode_GFX_GlobalTerraShadow::CastsBakedShadow(TNode* node) {
    if (!node || std::strcmp(node->TypeName(), "EMD") != 0) return false;
    // A physics component rules the node out only when its body kind is not 0.
    for (TNode_GFX* c : node->gfx)
        if (std::strcmp(c->TypeName(), "TokamakPhysics") == 0 && c->GetBodyKind() != 0) return false;
    return true;
}

void TNode_GFX_GlobalTerraShadow::Attach(IDirect3DDevice8*, TNode* o) {
    editing = 0;
    rebakeOnMove = 0;
    bakeCountdown = 2;
    owner = o;
    // No real count gives -1 except an empty list, so the first Update that finds objects sees a
    // change and starts the bake countdown.
    lastObjectCount = -1;
    footprintTriangles = 0;
    bakesRun = 0;
    seenRestoreCount = g_TextureManager.restoreCount;
    captureSize = 1024;
    captureTarget = g_TextureManager.CreateTarget(captureSize, captureSize, TextureManager::RenderTarget, true);
    quadTextureSize = 1024;
    whiteTarget = g_TextureManager.CreateTarget(quadTextureSize, quadTextureSize, TextureManager::RenderTarget, true);
    // The depth surface serves both the 1024 capture and the white target. Direct3D 8 wants it at
    // least as large as the colour target, so captureSize must not grow past quadTextureSize.
    depthTarget = g_TextureManager.CreateTarget(quadTextureSize, quadTextureSize, TextureManager::DepthSurface, true);
    footprintDivisor = 10.0f;
    quads.clear();
    TNode_Terra* t = Terrain();
    // Without a usable grid the quad list stays empty, which turns the later loops over it into
    // no-ops.
    if (!t || t->vertsX < 2 || t->vertsZ < 2) return;
    cellsPerQuadX = t->vertsX;
    cellsPerQuadZ = t->vertsZ;
    // The division rounds up. As a quad is set to span vertsX columns, 65 vertices give (65 + 64)
    // / 65 = 1, so one quad covers the terrain.
    int nx = (t->vertsX + cellsPerQuadX - 1) / cellsPerQuadX;
    int nz = (t->vertsZ + cellsPerQuadZ - 1) / cellsPerQuadZ;
    for (int qx = 0; qx < nx; ++qx)
        for (int qz = 0; qz < nz; ++qz) {
            ShadowQuad q;
            q.x0 = qx * cellsPerQuadX;
            // A quad that reaches the border stops at the last cell: with 65 vertices and x0 = 0,
            // w is 64, since n vertices bound n - 1 cells.
            q.w = q.x0 + cellsPerQuadX >= t->vertsX ? t->vertsX - q.x0 - 1 : cellsPerQuadX;
            q.z0 = qz * cellsPerQuadZ;
            q.h = q.z0 + cellsPerQuadZ >= t->vertsZ ? t->vertsZ - q.z0 - 1 : cellsPerQuadZ;
            // The half sizes use the nominal span and not w, and both the mesh's texture
            // coordinates and the stamping camera are derived from them. Changing one use alone
            // would shift the shadows on the ground.
            q.halfX = cellsPerQuadX * t->cellSizeX * 0.5f;
            q.halfZ = cellsPerQuadZ * t->cellSizeZ * 0.5f;
            q.worldX0 = -t->sizeX / 2 + q.x0 * t->cellSizeX;
            q.worldZ0 = t->sizeZ / 2 - q.z0 * t->cellSizeZ;
            q.worldX1 = -t->sizeX / 2 + (q.x0 + q.w + 1) * t->cellSizeX;
            q.worldZ1 = t->sizeZ / 2 - (q.z0 + q.h + 1) * t->cellSizeZ;
            q.texture = g_TextureManager.CreateTarget(quadTextureSize, quadTextureSize, TextureManager::RenderTarget,
                                                      false);
            quads.push_back(q);
        }
}

void TNode_GFX_GlobalTerraShadow::BuildQuadMeshes() {
    const TNode_Terra* t = Terrain();
    if (!t || !t->vertices) return;
    for (ShadowQuad& q : quads) {
        // The quads were laid out in Attach, so they are checked against the present grid before
        // vertices up to x0 + w and z0 + h are read.
        if (q.w <= 0 || q.h <= 0 || q.x0 + q.w > t->vertsX - 1 || q.z0 + q.h > t->vertsZ - 1) continue;
        g_BufferManager.CreateVB(q.vertexBuffer, FVF_BILLBOARDVERTEX, q.w * q.h * 6);
        // The count is zeroed before the lock, so a failed lock leaves a quad that Render skips.
        q.triangleCount = 0;
        for (int x = q.x0; x <= q.x0 + q.w; ++x)
            for (int z = q.z0; z <= q.z0 + q.h; ++z) WidenBox(q.bounds, t->Vertex(x, z), x == q.x0 && z == q.z0);
        BillboardVertex* out = static_cast<BillboardVertex*>(g_BufferManager.LockVB(q.vertexBuffer));
        if (!out) continue;
        const float halfTexel = 0.5f / (float)quadTextureSize;
        q.triangleCount = FillCellBlocks(*t, q.x0, q.z0, q.w, q.h, kBlockCells, out, q.blocks,
                                         [&](BillboardVertex* cell, int x, int z) {
                // A is the cell's corner at (x, z) and D the opposite one; world z falls as the
                // row number grows.
                float ax = -t->sizeX / 2 + x * t->cellSizeX, az = t->sizeZ / 2 - z * t->cellSizeZ;
                float dx = ax + t->cellSizeX, dz = az - t->cellSizeZ;
                // The quad's full width maps to 0..1: with halfX 32, a corner 16 units from the
                // left edge gets 16 * 0.5 / 32 = 0.25.
                float uA = (ax - q.worldX0) * 0.5f / q.halfX, vA = (q.worldZ0 - az) * 0.5f / q.halfZ;
                float uD = (dx - q.worldX0) * 0.5f / q.halfX, vD = (q.worldZ0 - dz) * 0.5f / q.halfZ;
                // Coordinates near an edge are pulled to the centre of the outermost texel, 0.5 /
                // 1024 from the border, so filtering there does not mix in the opposite side of
                // the texture.
                if (uA < 0.02f) uA = halfTexel;
                if (vA < 0.02f) vA = halfTexel;
                if (uD > 0.98f) uD = 1.0f - halfTexel;
                if (vD > 0.98f) vD = 1.0f - halfTexel;
                t->FillUVCell(cell, x, z, uA, vA, uD, vD);
            });
        // This takes the vertices through the mapped pointer, so it has to come before the unlock.
        BuildSharedIndices(out, 3 * q.triangleCount, q.blocks, q.indices);
        g_BufferManager.UnlockVB(q.vertexBuffer);
    }
}

void TNode_GFX_GlobalTerraShadow::Update(float) {
    TNode_Terra* t = Terrain();
    if (!t) return;
    if (t->dirty > 0) BuildQuadMeshes();
    const std::vector<TNode*>& objects = g_Scene.sceneObjects.children;
    int n = (int)objects.size() - 1;
    // A changed object count asks for a bake on this update and the next.
    if (n != lastObjectCount) {
        bakeCountdown = 2;
        lastObjectCount = n;
    }
    // A device reset gives the shadow textures back empty.
    if (g_TextureManager.restoreCount != seenRestoreCount && bakeCountdown < 1) bakeCountdown = 1;
    bool run = bakeCountdown > 0;
    // Moved objects matter only when rebakeOnMove is set, and the search stops at the first dirty
    // caster because a bake redraws them all.
    if (!run && rebakeOnMove)
        for (size_t i = 0; i < objects.size() && !run; ++i) run = CastsBakedShadow(objects[i]) && objects[i]->dirty > 0;
    if (!run) return;
    if (g_Device) Bake(g_Device);
    seenRestoreCount = g_TextureManager.restoreCount;
    if (bakeCountdown > 0) --bakeCountdown;
}

void TNode_GFX_GlobalTerraShadow::Bake(IDirect3DDevice8* device) {
    ++bakesRun;
    // Stamps can only darken, so every bake starts from white; otherwise old shadows would stay
    // and new ones would pile on top.
    ClearQuadTextures(device);
    for (TNode* node : g_Scene.sceneObjects.children) {
        if (!CastsBakedShadow(node)) continue;
        RenderSilhouette(device, node);
        BuildFootprintMesh(device, node);
        for (const ShadowQuad& q : quads) StampShadow(device, node, q);
    }
    SaveQuadTextures();
}

void TNode_GFX_GlobalTerraShadow::ClearQuadTextures(IDirect3DDevice8* device) {
    IDirect3DSurface8* white = g_TextureManager.GetSurface(whiteTarget, 0);
    IDirect3DSurface8* depth = g_TextureManager.GetSurface(depthTarget, 0);
    if (!white) return;
    {
        // The white target must be unbound again before it serves as the source of the copies
        // below.
        TargetScope keep(device);
        device->SetRenderTarget(white, depth);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    }
    for (const ShadowQuad& q : quads)
        if (IDirect3DSurface8* s = g_TextureManager.GetSurface(q.texture, 0)) {
            // Only one clear is needed, as the white image is copied to each quad. CopyRects does
            // not scale, which is why whiteTarget is created at the quads' size.
            device->CopyRects(white, nullptr, 0, s, nullptr);
            s->Release();
        }
    white->Release();
}

void TNode_GFX_GlobalTerraShadow::RenderSilhouette(IDirect3DDevice8* device, TNode* object) {
    IDirect3DSurface8* capture = g_TextureManager.GetSurface(captureTarget, 0);
    IDirect3DSurface8* depth = g_TextureManager.GetSurface(depthTarget, 0);
    if (!capture) return;
    D3DXMATRIX view, projection;
    LightCamera(object->position, &view, &projection);
    TransformScope keepTransforms(device);
    // Stage 0 outputs only this constant grey, so the object's own textures and vertex colours do
    // not show in the shadow.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFBBBBBB);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    {
        TargetScope keepTargets(device);
        device->SetRenderTarget(capture, depth);
        // Black means no shadow to the stamp. The depth flag is left out when no depth surface is
        // bound, because Clear fails if asked to clear one that is absent.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | (depth ? D3DCLEAR_ZBUFFER : 0), 0xFF000000, 1.0f, 0);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        // Culling is switched off for this draw because an object outside the player's view can
        // still throw a shadow that must be baked.
        object->frustumCull = 0;
        object->Render(device);
        object->frustumCull = 1;
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
    }
    capture->Release();
    // The usual stage 0 set-up, texture times diffuse, is put back; StampShadow also relies on the
    // first argument being the texture.
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
}

void TNode_GFX_GlobalTerraShadow::BuildFootprintMesh(IDirect3DDevice8*, TNode* object) {
    // Zeroed first, so that a refused footprint or failed lock makes StampShadow return instead of
    // reusing the previous object's mesh.
    footprintTriangles = 0;
    const TNode_Terra* t = Terrain();
    TerraFootprint f;
    if (!t || !ComputeTerraFootprint(*t, object->bounds, object->position, footprintDivisor, &f)) return;
    footprintCentreX = f.centreX;
    footprintCentreZ = f.centreZ;
    footprintSizeX = f.sizeX;
    footprintSizeZ = f.sizeZ;
    // Each cell takes two triangles of three vertices: columns 4 to 5 and rows 4 to 5 make 2 * 2 *
    // 6 = 24 vertices.
    g_BufferManager.CreateVB(footprintBuffer, FVF_BILLBOARDVERTEX, (f.x1 - f.x0 + 1) * (f.z1 - f.z0 + 1) * 6);
    BillboardVertex* out = static_cast<BillboardVertex*>(g_BufferManager.LockVB(footprintBuffer));
    if (!out) return;
    for (int x = f.x0; x <= f.x1; ++x)
        for (int z = f.z0; z <= f.z1; ++z) {
            BillboardVertex* cell = out + 3 * footprintTriangles;
            // These texture coordinates are placeholders, as the stamp generates its own from
            // position. The heights are flattened to 0 so the shadow is projected onto a level
            // plane.
            t->FillUVCell(cell, x, z, 0.0f, 0.0f, 1.0f, 1.0f);
            for (int k = 0; k < 6; ++k) cell[k].y = 0.0f;
            footprintTriangles += 2;
        }
    g_BufferManager.UnlockVB(footprintBuffer);
}

void TNode_GFX_GlobalTerraShadow::StampShadow(IDirect3DDevice8* device, TNode* object, const ShadowQuad& quad) {
    if (footprintTriangles <= 0) return;
    IDirect3DSurface8* dest = g_TextureManager.GetSurface(quad.texture, 0);
    if (!dest) return;
    const D3DXVECTOR3 p = object->position;
    const float s = object->scale.x;
    D3DXMATRIX lightView, lightProjection;
    // The light is aimed at half the object's scale above the flattened ground and not at p.y, so
    // the height at which the object stands does not move its shadow.
    LightCamera(D3DXVECTOR3(p.x, s / 2, p.z), &lightView, &lightProjection);

    TransformScope keepTransforms(device);
    D3DXVECTOR3 eye(quad.worldX0 + quad.halfX, 100.0f, quad.worldZ0 - quad.halfZ);
    // The camera looks down with +z at the top of the picture, matching v = 0 at worldZ0. Exactly
    // -90 degrees would make the view direction parallel to the up vector and leave no sideways
    // axis.
    float yaw = 90.0f * kDegToRad, pitch = -89.9f * kDegToRad;
    D3DXVECTOR3 at = eye + D3DXVECTOR3(std::cos(yaw) * std::cos(pitch), std::sin(pitch), std::sin(yaw) * std::cos(pitch));
    D3DXMATRIX topView, topProjection;
    MatrixLookAt(topView, eye, at, D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    device->SetTransform(D3DTS_VIEW, &topView);
    SetProjectedTexture(device, topView, lightView, lightProjection);

    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // The result is dest * (1 - source). The grey 187 turns white 255 into 68, a second
    // overlapping shadow brings that to about 18, and black changes nothing.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    // The capture alone sets the factor, whatever the lit terrain colour.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    DWORD zEnable = TRUE;
    device->GetRenderState(D3DRS_ZENABLE, &zEnable);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);

    D3DXMatrixIdentity(&topProjection);
    // The identity's _44 stays 1, so w is depth plus 1. The ground lies about 100 below the eye,
    // so w is about 101 and a point halfX off centre lands at 100.82 / 101 = 0.998, just inside
    // the texture's edge.
    topProjection._11 = 100.82f / quad.halfX;
    topProjection._22 = 100.82f / quad.halfZ;
    topProjection._33 = 1000.0f / 999.0f;
    topProjection._34 = 1.0f;
    topProjection._43 = -1000.0f / 999.0f;
    device->SetTransform(D3DTS_PROJECTION, &topProjection);
    g_BufferManager.SetStream(0, footprintBuffer);
    g_TextureManager.SetTexture(0, captureTarget);
    {
        // No depth surface: the stamp must not be clipped by the depth the
        // silhouette pass left behind.
        TargetScope keepTargets(device);
        device->SetRenderTarget(dest, nullptr);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, footprintTriangles);
    }
    dest->Release();
    device->SetRenderState(D3DRS_ZENABLE, zEnable);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    ClearProjectedTexture(device);
    // The capture must not stay bound as a texture, because the next object's silhouette is
    // rendered into it.
    device->SetTexture(0, nullptr);
}

void TNode_GFX_GlobalTerraShadow::SaveQuadTextures() {
    for (size_t i = 0; i < quads.size(); ++i) {
        IDirect3DSurface8* s = g_TextureManager.GetSurface(quads[i].texture, 0);
        if (!s) continue;
        char path[128];
        // The quad's index names the file, so each bake replaces the images of the one before. A
        // failed save is logged and the rest go on.
        std::snprintf(path, sizeof path, "Texture/TerraLayers/ShQuad%i.bmp", (int)i);
        if (FAILED(D3DXSaveSurfaceToFileA(path, D3DXIFF_BMP, s, nullptr, nullptr)))
            g_Log.Write(std::string(path) + " could not be saved");
        s->Release();
    }
}

void TNode_GFX_GlobalTerraShadow::Render(IDirect3DDevice8* device) {
    if (!device) return;
    // The frame is multiplied by the texture: white leaves it as it was, and a texel of 68 keeps
    // about 27 percent.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    for (const ShadowQuad& q : quads) {
        // Quads without a built mesh or a valid buffer are passed over, and the whole box is
        // tested before the finer test of its blocks.
        if (q.triangleCount <= 0 || !g_BufferManager.IsValidVB(q.vertexBuffer) || !BoxVisible(q.bounds)) continue;
        const int drawn = VisibleCellRuns(q.blocks, runs);
        if (drawn <= 0) continue;
        g_TextureManager.SetTexture(0, q.texture);
        g_BufferManager.SetStream(0, q.vertexBuffer);
        DrawCellRuns(device, runs, q.indices, 3 * q.triangleCount);
        TScene::AddDrawnCount(drawn / 3);
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    ClearProjectedTexture(device);
}

void TNode_GFX_GlobalTerraShadow::Release() {
    for (ShadowQuad& q : quads) {
        g_BufferManager.ReleaseVB(q.vertexBuffer);
        g_BufferManager.ReleaseIB(q.indices);
        g_TextureManager.Release(q.texture);
    }
    g_TextureManager.Release(whiteTarget);
    g_TextureManager.Release(captureTarget);
    g_TextureManager.Release(depthTarget);
    g_BufferManager.ReleaseVB(footprintBuffer);
    // Emptied after the handles are released, so later calls find no quads to update or draw.
    quads.clear();
}

void TNode_GFX_GlobalTerraShadow::CopyFrom(const TNode_GFX_GlobalTerraShadow& s) {
    CopyBase(s);
    rebakeOnMove = s.rebakeOnMove;
    footprintDivisor = s.footprintDivisor;
    captureSize = s.captureSize;
    quadTextureSize = s.quadTextureSize;
    footprintCentreX = s.footprintCentreX;
    footprintCentreZ = s.footprintCentreZ;
    footprintSizeX = s.footprintSizeX;
    footprintSizeZ = s.footprintSizeZ;
    footprintTriangles = s.footprintTriangles;
    // Buffer and texture handles are assigned here and not created anew; a later Attach replaces
    // the targets and empties the quad list.
    footprintBuffer = s.footprintBuffer;
    bakeCountdown = s.bakeCountdown;
    cellsPerQuadX = s.cellsPerQuadX;
    cellsPerQuadZ = s.cellsPerQuadZ;
    lastObjectCount = s.lastObjectCount;
    quads = s.quads;
    depthTarget = s.depthTarget;
    captureTarget = s.captureTarget;
    whiteTarget = s.whiteTarget;
    seenRestoreCount = s.seenRestoreCount;
}
