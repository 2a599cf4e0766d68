/*
 * Draws the owner's silhouette from the light camera into a 64 by 64 target, then projects it onto
 * the terrain cells below the owner and darkens them. Attach creates the targets and the terrain
 * link, and must run first. Update redraws the silhouette and rebuilds the footprint triangles
 * when the owner or terrain is dirty or textures were restored. Render lays the silhouette over
 * those triangles using the same light camera. The active flag set in Attach gates Update, Render
 * and Release alike.
 */
#include "terrain/TNode_GFX_TerraShadow.h"

#include <cmath>

#include "engine/Math3D.h"
#include "engine/Video.h"
#include "platform/d3d8/d3dx8.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"
#include "terrain/TNode_GFX_GlobalTerraShadow.h"
#include "terrain/TNode_Terra.h"

namespace {

// Factory for this effect. Clone casts its source without a check, so the source must be a
// TNode_GFX_TerraShadow.
class TNode_GFX_Terra_Desc : public TNode_GFX_Desc {
public:
    const char* GetTypeName() override { return "TerraProjShadow"; }
    const char* GetOwnerType() override { return "EMD"; }
    TNode_GFX* Create() override { return new TNode_GFX_TerraShadow; }
    TNode_GFX* Clone(TNode_GFX* source) override {
        TNode_GFX_TerraShadow* c = new TNode_GFX_TerraShadow;
        c->CopyFrom(*static_cast<TNode_GFX_TerraShadow*>(source));
        return c;
    }
};

// Overwrites the NodeRef in place, so the pointer held in links stays the same when the search is
// repeated.
void LookUpTerrain(NodeRef* link) { *link = TScene::FindNodeByType("Terra"); }

}  // namespace

TNode_GFX_Desc* TNode_GFX_TerraShadow::Desc() {
    static TNode_GFX_Terra_Desc g_TerraProjShadowDesc;
    return &g_TerraProjShadowDesc;
}

TNode_GFX_Desc* TNode_GFX_TerraShadow::GetDesc() { return Desc(); }

// Returns null while the link is unresolved, and also when the linked node is not a terrain.
TNode_Terra* TNode_GFX_TerraShadow::Terrain() const {
    if (links.empty() || !links[0]) return nullptr;
    return dynamic_cast<TNode_Terra*>(links[0]->node);
}

void TNode_GFX_TerraShadow::Attach(IDirect3DDevice8*, TNode* o) {
    editing = 0;
    owner = o;
    // Starts at 1, so the shadow is on unless the lookup writes 0.
    int level = 1;
    GetGfxLevel("TerraProjShadow", &level);
    // Read once: the link, targets and buffer exist only when it was on here.
    active = level != 0 ? 1 : 0;
    if (!active) return;
    NodeRef* link = new NodeRef;
    LookUpTerrain(link);
    links.push_back(link);
    footprintTriangles = 0;
    footprintBuffer = -1;
    silhouetteTarget = g_TextureManager.CreateTarget(64, 64, TextureManager::RenderTarget, false);
    silhouetteDepth = g_TextureManager.CreateTarget(64, 64, TextureManager::DepthSurface, true);
    footprintDivisor = 25.0f;
    seenRestoreCount = g_TextureManager.restoreCount;
}

void TNode_GFX_TerraShadow::Update(float) {
    if (!active || !owner) return;
    if (links.empty()) links.push_back(new NodeRef);
    // Repeats the search on each Update until a terrain turns up, so the owner may be attached
    // before the terrain exists.
    if (!links[0]->node) LookUpTerrain(links[0]);
    TNode_Terra* t = Terrain();
    if (!t) return;
    // After a device reset the silhouette target comes back empty.
    bool restored = g_TextureManager.restoreCount != seenRestoreCount;
    if (!restored && t->dirty <= 0 && owner->dirty <= 0) return;
    if (g_Device) Capture(g_Device);
    seenRestoreCount = g_TextureManager.restoreCount;
    BuildFootprint(*t);
}

// Renders the owner in one flat colour on black. Device state changed here is put back by hand,
// because the main scene draws with the same device.
void TNode_GFX_TerraShadow::Capture(IDirect3DDevice8* device) {
    IDirect3DSurface8* target = g_TextureManager.GetSurface(silhouetteTarget, 0);
    IDirect3DSurface8* depth = g_TextureManager.GetSurface(silhouetteDepth, 0);
    if (!target) return;
    ++capturesRun;
    D3DXMATRIX oldView, oldProjection, view, projection;
    device->GetTransform(D3DTS_VIEW, &oldView);
    device->GetTransform(D3DTS_PROJECTION, &oldProjection);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFBBBBBB);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    // Selecting the second argument makes stage 0 output the constant grey BBBBBB and ignore the
    // model's own texture, so only its outline matters.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    IDirect3DSurface8* oldRT = nullptr;
    IDirect3DSurface8* oldDS = nullptr;
    device->GetRenderTarget(&oldRT);
    device->GetDepthStencilSurface(&oldDS);
    device->SetRenderTarget(target, depth);
    // The depth flag is left out when there is no depth surface, since clearing a missing one
    // makes the whole Clear fail. Black means no shadow in Render's blend.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | (depth ? D3DCLEAR_ZBUFFER : 0), 0xFF000000, 1.0f, 0);
    TNode_GFX_GlobalTerraShadow::LightCamera(owner->position, &view, &projection);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // The owner must draw in full here even if it would be culled for the main view.
    owner->frustumCull = 0;
    owner->Render(device);
    owner->frustumCull = 1;
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderTarget(oldRT, oldDS);
    // GetRenderTarget and GetDepthStencilSurface each added a reference, which has to be dropped
    // once the old surfaces are bound again.
    if (oldRT) oldRT->Release();
    if (oldDS) oldDS->Release();
    target->Release();
    device->SetTransform(D3DTS_VIEW, &oldView);
    device->SetTransform(D3DTS_PROJECTION, &oldProjection);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
}

// Collects the terrain cells under the owner as a triangle list and measures their bounding box
// for Render's frustum test. When no footprint can be computed, the earlier one stays in use.
void TNode_GFX_TerraShadow::BuildFootprint(const TNode_Terra& t) {
    TerraFootprint f;
    if (!ComputeTerraFootprint(t, owner->bounds, owner->position, footprintDivisor, &f)) return;
    footprintSizeX = f.sizeX;
    footprintSizeZ = f.sizeZ;
    footprintCentreX = f.centreX;
    footprintCentreZ = f.centreZ;
    // Six vertices per cell, for two triangles. Cells x 3 to 5 and z 7 to 8 make 3 * 2 = 6 cells,
    // so 36 vertices and 12 triangles.
    g_BufferManager.CreateVB(footprintBuffer, FVF_BILLBOARDVERTEX, (f.x1 - f.x0 + 1) * (f.z1 - f.z0 + 1) * 6);
    // Zeroed before the lock, so a failed lock leaves Render with nothing to draw.
    footprintTriangles = 0;
    bool first = true;
    // Runs one past the last cell because its far edge uses the next vertex: cells 3 to 5 touch
    // vertices 3 to 6.
    for (int x = f.x0; x <= f.x1 + 1; ++x)
        for (int z = f.z0; z <= f.z1 + 1; ++z) {
            const TerraVertex& v = t.Vertex(x, z);
            if (first) {
                // Bounds are stored as maximum then minimum for x, y and z in turn. The first
                // vertex seeds all six values.
                bounds[0] = bounds[1] = v.x;
                bounds[2] = bounds[3] = v.y;
                bounds[4] = bounds[5] = v.z;
                first = false;
                continue;
            }
            bounds[0] = std::fmax(bounds[0], v.x);
            bounds[1] = std::fmin(bounds[1], v.x);
            bounds[2] = std::fmax(bounds[2], v.y);
            bounds[3] = std::fmin(bounds[3], v.y);
            bounds[4] = std::fmax(bounds[4], v.z);
            bounds[5] = std::fmin(bounds[5], v.z);
        }
    BillboardVertex* out = static_cast<BillboardVertex*>(g_BufferManager.LockVB(footprintBuffer));
    if (!out) return;
    for (int x = f.x0; x <= f.x1; ++x)
        for (int z = f.z0; z <= f.z1; ++z) {
            // The running triangle count doubles as the write position: after two cells it is 4,
            // so the third starts at vertex 12.
            t.FillUVCell(out + 3 * footprintTriangles, x, z, 0.0f, 0.0f, 1.0f, 1.0f);
            footprintTriangles += 2;
        }
    g_BufferManager.UnlockVB(footprintBuffer);
}

void TNode_GFX_TerraShadow::Render(IDirect3DDevice8* device) {
    if (!active || !device || !owner) return;
    // No terrain yet, so no footprint: nothing to draw on.
    if (footprintTriangles <= 0 || !g_BufferManager.IsValidVB(footprintBuffer)) return;
    if (!g_TextureManager.IsLoaded(silhouetteTarget)) return;
    D3DXVECTOR3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = D3DXVECTOR3(bounds[(i & 1) ? 0 : 1], bounds[(i & 2) ? 2 : 3], bounds[(i & 4) ? 4 : 5]);
    if (!AABBInFrustum(corners, g_FrustumPlanes)) return;

    D3DXMATRIX view, lightView, lightProjection;
    device->GetTransform(D3DTS_VIEW, &view);
    // Must be the camera Capture used, or the silhouette would not line up with the ground.
    TNode_GFX_GlobalTerraShadow::LightCamera(owner->position, &lightView, &lightProjection);
    SetProjectedTexture(device, view, lightView, lightProjection);
    // The result is the ground colour times one minus the silhouette. Grey BB is 187 / 255, about
    // 0.73, so shadowed ground keeps about 27 percent, while black leaves it unchanged.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // The silhouette alone sets the factor, whatever the lit terrain colour.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    g_TextureManager.SetTexture(0, silhouetteTarget);
    g_BufferManager.SetStream(0, footprintBuffer);
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, footprintTriangles);
    TScene::AddDrawnCount(footprintTriangles / 3);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    ClearProjectedTexture(device);
}

// An inactive effect returns at once, as Attach created nothing for it.
void TNode_GFX_TerraShadow::Release() {
    if (!active) return;
    g_BufferManager.ReleaseVB(footprintBuffer);
    g_TextureManager.Release(silhouetteTarget);
    for (NodeRef* link : links) delete link;
    links.clear();
    footprintTriangles = 0;
}

// Takes over the source's buffer and target handles and creates none of its own.
void TNode_GFX_TerraShadow::CopyFrom(const TNode_GFX_TerraShadow& s) {
    CopyBase(s);
    footprintSizeX = s.footprintSizeX;
    footprintSizeZ = s.footprintSizeZ;
    footprintCentreX = s.footprintCentreX;
    footprintCentreZ = s.footprintCentreZ;
    footprintDivisor = s.footprintDivisor;
    footprintTriangles = s.footprintTriangles;
    footprintBuffer = s.footprintBuffer;
    silhouetteTarget = s.silhouetteTarget;
    silhouetteDepth = s.silhouetteDepth;
    active = s.active;
    seenRestoreCount = s.seenRestoreCount;
}
