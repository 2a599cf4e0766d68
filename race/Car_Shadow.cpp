// The car's shadows on the terrain (a blob or the silhouette rendered from a
// light camera), both laid on a receiver made of the terrain's own triangles
// under the car, and the terrain's light layer projected onto the car.
#include <algorithm>
#include <cmath>

#include "engine/Math3D.h"
#include "engine/MeshManager.h"
#include "race/CarDrawing.h"
#include "race/RaceTextures.h"
#include "race/TNode_GameLogic.h"
#include "terrain/TNode_Terra.h"

namespace {

// Both ends are inclusive: columns 2 to 4 in row 5 make 3 cells.
struct CellRange {
    int i0, i1, j0, j1;
    int Cells() const { return (i1 - i0 + 1) * (j1 - j0 + 1); }
};

// The cells under [x - ex, x + ex] x [z - ez, z + ez], clamped to the grid.
CellRange CellsUnder(const TNode_Terra& t, float x, float z, float ex, float ez) {
    CellRange r;
    // The grid is centred on the origin, and rows run against z, with row 0 at z = +sizeZ / 2.
    // With sizeX 100, cells of 5, x = 0 and ex = 7.5, the columns are 42.5 / 5 = 8 to 57.5 / 5 =
    // 11.
    r.i0 = (int)((t.sizeX / 2 + x - ex) / t.cellSizeX);
    r.i1 = (int)((t.sizeX / 2 + x + ex) / t.cellSizeX);
    r.j0 = (int)((t.sizeZ / 2 - z - ez) / t.cellSizeZ);
    r.j1 = (int)((t.sizeZ / 2 - z + ez) / t.cellSizeZ);
    // The last cell is vertsX - 2 because a cell also uses the vertices at i + 1. A car beyond the
    // edge gets the border cells.
    r.i0 = std::clamp(r.i0, 0, t.vertsX - 2);
    r.i1 = std::clamp(r.i1, 0, t.vertsX - 2);
    r.j0 = std::clamp(r.j0, 0, t.vertsZ - 2);
    r.j1 = std::clamp(r.j1, 0, t.vertsZ - 2);
    return r;
}

// World position of a vertex column, the reverse of CellsUnder: with sizeX 100 and cells of 5,
// column 8 lies at 40 - 50 = -10.
float GridX(const TNode_Terra& t, int i) { return i * t.cellSizeX - t.sizeX / 2; }
float GridZ(const TNode_Terra& t, int j) { return t.sizeZ / 2 - j * t.cellSizeZ; }

// The receiver's buffer holds at least `vertices` (it grows for small cells
// or long cars); false when there is no buffer to write.
bool ReserveReceiver(ResourceId& vb, int vertices) {
    if (g_BufferManager.IsValidVB(vb) &&
        g_BufferManager.vbSlots[vb.id].bytes >= (UINT)vertices * sizeof(BillboardVertex))
        return true;
    // Room for at least 150 vertices, which is 25 cells of 6, so a small change of the range does
    // not need a new buffer.
    g_BufferManager.CreateVB(vb, FVF_BILLBOARDVERTEX, std::max(vertices, 150));
    return g_BufferManager.IsValidVB(vb);
}

// Writes the maximum of axis k to b[2k] and the minimum to b[2k + 1], the order BoundsInFrustum
// expects. The loops go one past the cell range to take in the far corners, and the first vertex
// seeds all six values.
void ReceiverBounds(const TNode_Terra& t, const CellRange& r, float* b) {
    bool first = true;
    for (int i = r.i0; i <= r.i1 + 1; ++i) {
        for (int j = r.j0; j <= r.j1 + 1; ++j) {
            const TerraVertex& v = t.vertices[j * t.vertsX + i];
            const float p[3] = {v.x, v.y, v.z};
            for (int k = 0; k < 3; ++k) {
                if (first || p[k] > b[2 * k]) b[2 * k] = p[k];
                if (first || p[k] < b[2 * k + 1]) b[2 * k + 1] = p[k];
            }
            first = false;
        }
    }
}

// The bits of k choose maximum or minimum per axis: k = 5 gives maximum x, minimum y, maximum z.
bool BoundsInFrustum(const float* b) {
    D3DXVECTOR3 corners[8];
    for (int k = 0; k < 8; ++k)
        corners[k] = D3DXVECTOR3(b[(k & 1) ? 0 : 1], b[(k & 2) ? 2 : 3], b[(k & 4) ? 4 : 5]);
    return AABBInFrustum(corners, g_FrustumPlanes);
}

// Turns clip coordinates into texture coordinates: u = 0.5 x + 0.5 w and v = -0.5 y + 0.5 w. The
// third row is cleared and _43 is 1, so the third coordinate becomes w, the one a COUNT3 projected
// transform divides by. Clip x = -w thus ends at u = 0 and x = w at u = 1.
D3DXMATRIX ProjectionBias() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._11 = 0.5f;
    m._22 = -0.5f;
    m._33 = 0.0f;
    m._41 = 0.5f;
    m._42 = 0.5f;
    m._43 = 1.0f;
    m._44 = 1.0f;
    return m;
}

// inverse(view) x rest: texture coordinates from camera-space positions.
D3DXMATRIX FromCameraSpace(IDirect3DDevice8* device, const D3DXMATRIX& rest) {
    D3DXMATRIX view, inverse, out;
    // Takes the view set on the device at this moment, so the viewer's camera must be in place,
    // not the light's.
    device->GetTransform(D3DTS_VIEW, &view);
    D3DXMatrixInverse(&inverse, nullptr, &view);
    D3DXMatrixMultiply(&out, &inverse, &rest);
    return out;
}

// RenderShadowTexture and RenderProjectedShadow must use this camera with the same point, or the
// silhouette would land beside the car. The eye is about 36.7 from the car, and with the 30 degree
// angle the square picture covers about 19.7 units there.
void LightCamera(const neV3& p, D3DXMATRIX* view, D3DXMATRIX* projection) {
    D3DXVECTOR3 eye(p.v[0] - 15.0f, p.v[1] + 30.0f, p.v[2] - 15.0f), at(p.v[0], p.v[1], p.v[2]), up(1, 0, 0);
    D3DXMatrixLookAtLH(view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(projection, 3.14159265f / 6.0f, 1.0f, 1.0f, 100.0f);
}

// The body's pose as the physics body holds it now: rotation (axes as rows)
// and position with the body offset turned by it.
void BodyPose(const CCar& car, D3DXMATRIX* r, float* p) {
    neT3 t;
    t.SetIdentity();
    if (car.body) {
        t = car.body->GetTransform();
    } else {
        for (int k = 0; k < 3; ++k) t.pos.v[k] = car.position[k];
    }
    D3DXMATRIX m;
    t.GetRowMajor44(&m._11);
    m._41 = m._42 = m._43 = 0.0f;
    // Without a body, t holds only the position, so the rotation comes from the car's own matrix.
    if (!car.body) m = car.rotation;
    *r = m;
    // The rows of m are the car's axes, so this turns bodyOffset into world space as SyncFromBody
    // does for bodyOffsetWorld.
    for (int k = 0; k < 3; ++k)
        p[k] = t.pos.v[k] + car.bodyOffset[0] * m.m[0][k] + car.bodyOffset[1] * m.m[1][k] +
               car.bodyOffset[2] * m.m[2][k];
}

// The plain centre without bodyOffset; it is the point the light camera looks at.
neV3 BodyPosition(const CCar& car) {
    if (car.body) return car.body->GetPos();
    return neV3(car.position[0], car.position[1], car.position[2]);
}

void DrawMeshAt(IDirect3DDevice8* device, CMesh* mesh, const D3DXMATRIX& r, float x, float y, float z) {
    mesh->SetRotationMatrix(r);
    mesh->SetPosition(x, y, z);
    mesh->Render(device);
}

}  // namespace

// Writes the cells of the range into the receiver; the UVs come from uv(i, j)
// for the cell's corners as (uLeft, vTop, uRight, vBottom).
template <typename UvFn>
static void BuildReceiver(CCar& car, float x, float z, float ex, float ez, UvFn uv) {
    // Cleared before the checks, so that after any early return the callers find nothing to draw.
    car.shadowTriangleCount = 0;
    TNode_Terra* t = g_GameLogic ? g_GameLogic->Terrain() : nullptr;
    // The grid needs at least one whole cell, and CellsUnder divides by the cell sizes.
    if (!t || !t->vertices || t->vertsX < 2 || t->vertsZ < 2 || t->cellSizeX <= 0 || t->cellSizeZ <= 0) return;
    CellRange r = CellsUnder(*t, x, z, ex, ez);
    if (!ReserveReceiver(car.shadowVB, r.Cells() * 6)) return;
    BillboardVertex* v = static_cast<BillboardVertex*>(g_BufferManager.LockVB(car.shadowVB));
    if (!v) return;
    // The bounds are stored with the car, so the render methods can test the receiver against the
    // frustum before drawing it.
    ReceiverBounds(*t, r, car.shadowBounds);
    for (int i = r.i0; i <= r.i1; ++i) {
        for (int j = r.j0; j <= r.j1; ++j) {
            float l, tp, rt, b;
            uv(GridX(*t, i), GridZ(*t, j), GridX(*t, i + 1), GridZ(*t, j + 1), &l, &tp, &rt, &b);
            t->FillUVCell(v, i, j, l, tp, rt, b);
            // Six vertices make the two triangles of a cell, matching the size reserved above.
            v += 6;
            car.shadowTriangleCount += 2;
        }
    }
    g_BufferManager.UnlockVB(car.shadowVB);
}

// The UVs run from 0 to 1 over the w by h rectangle, while whole cells reach beyond it: with x = 0
// and w = 15, a vertex at -10 gets u = -2.5 / 15, about -0.17.
void CCar::BuildShadowReceiver(float x, float z, float w, float h) {
    const float left = x - w / 2, top = z + h / 2;
    BuildReceiver(*this, x, z, w / 2, h / 2, [&](float x0, float z0, float x1, float z1, float* l, float* t, float* r, float* b) {
        *l = (x0 - left) / w;
        *r = (x1 - left) / w;
        *t = (top - z0) / h;
        *b = (top - z1) / h;
    });
}

void CCar::BuildBlobShadow(float x, float z, float w, float h) {
    const float a = heading * 0.017453292f, c = std::cos(a), s = std::sin(a);
    // Half the extents of the upright box around the turned rectangle. At heading 90 with w = 4
    // and h = 2, ex is 1 and ez is 2.
    const float ex = (std::fabs(c) * w + std::fabs(s) * h) / 2, ez = (std::fabs(s) * w + std::fabs(c) * h) / 2;
    // Placeholder UVs. One left, top, right and bottom value per cell cannot describe a turned
    // rectangle, so the loop below sets them for each vertex.
    BuildReceiver(*this, x, z, ex, ez, [](float, float, float, float, float* l, float* t, float* r, float* b) {
        *l = *t = *r = *b = 0.0f;
    });
    // A zero w or h would be divided by below.
    if (shadowTriangleCount == 0 || w == 0 || h == 0) return;
    BillboardVertex* v = static_cast<BillboardVertex*>(g_BufferManager.LockVB(shadowVB));
    if (!v) return;
    for (int k = 0; k < shadowTriangleCount * 3; ++k) {
        // Turns the vertex into the car's axes. dx is taken backwards, so u falls towards the
        // front: a point w / 2 ahead of the centre gets u = 0, the centre 0.5, and one w / 2
        // behind it 1.
        float dx = x - v[k].x, dz = v[k].z - z;
        v[k].u = (c * dx - s * dz + w / 2) / w;
        v[k].v = (s * dx + c * dz + h / 2) / h;
    }
    g_BufferManager.UnlockVB(shadowVB);
}

void CCar::RenderBlobShadow(IDirect3DDevice8* device) {
    if (IsHiddenGhost(*this)) return;
    BuildBlobShadow(position[0], position[2], box1Size.v[0] * 1.25f, box1Size.v[2] + 0.5f);
    if (shadowTriangleCount == 0 || !BoundsInFrustum(shadowBounds)) return;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_BORDER);
    // The ground is multiplied by one minus the texture colour: black leaves it as it is, white
    // makes it black. Border addressing matters here, as wrapping would repeat the blob over the
    // parts of the cells outside 0 to 1.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    g_TextureManager.SetTexture(0, g_BlobShadowTexture);
    g_BufferManager.SetStream(0, shadowVB);
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, shadowTriangleCount);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void CCar::RenderProjectedShadow(IDirect3DDevice8* device, TextureRef target, TextureRef depth) {
    if (!g_TextureManager.IsLoaded(target) || !g_TextureManager.IsLoaded(depth) || IsHiddenGhost(*this)) return;
    // This first receiver gives the bounds for the frustum test, so a car out of sight costs no
    // render to the texture.
    BuildShadowReceiver(position[0], position[2], 15.0f, 15.0f);
    if (shadowTriangleCount == 0 || !BoundsInFrustum(shadowBounds)) return;

    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Comes before the texture matrix is built, because FromCameraSpace needs the viewer's camera,
    // which this call replaces and then puts back.
    RenderShadowTexture(device, target, depth);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);

    const neV3 p = BodyPosition(*this);
    D3DXMATRIX lightView, lightProjection, lv, lvp;
    LightCamera(p, &lightView, &lightProjection);
    D3DXMATRIX bias = ProjectionBias();
    // The full chain is inverse camera view, light view, light projection, bias: from camera space
    // back to the world and then into the light's picture.
    D3DXMatrixMultiply(&lv, &lightView, &lightProjection);
    D3DXMatrixMultiply(&lvp, &lv, &bias);
    D3DXMATRIX texture = FromCameraSpace(device, lvp);
    device->SetTransform(D3DTS_TEXTURE0, &texture);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    // The texture coordinates come from the camera-space position of the vertex, so the UVs
    // written by BuildShadowReceiver have no part in this draw.
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_BORDER);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);

    // Built again around the body's present position, at which the light is aimed; the position
    // field is a copy from the last SyncFromBody. This build can fail too, hence the second test
    // of the count.
    BuildShadowReceiver(p.v[0], p.v[2], 15.0f, 15.0f);
    g_TextureManager.SetTexture(0, target);
    g_BufferManager.SetStream(0, shadowVB);
    if (shadowTriangleCount > 0) device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, shadowTriangleCount);

    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    // Later draws on stage 0 would otherwise still get projected coordinates instead of their own
    // UVs.
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void CCar::RenderShadowTexture(IDirect3DDevice8* device, TextureRef target, TextureRef depth) {
    // SELECTARG2 takes the constant grey alone, so the silhouette is flat whatever the mesh
    // colours are. 119 / 255 is about 0.47, so the shadowed ground keeps about 53 percent of its
    // brightness.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(255, 119, 119, 119));
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    D3DXMATRIX r;
    float p[3];
    BodyPose(*this, &r, p);

    IDirect3DSurface8* oldTarget = nullptr;
    IDirect3DSurface8* oldDepth = nullptr;
    // These two calls add a reference to the surfaces they return, hence the Release of both old
    // surfaces on either way out.
    device->GetRenderTarget(&oldTarget);
    device->GetDepthStencilSurface(&oldDepth);
    IDirect3DSurface8* surface = g_TextureManager.GetSurface(target, 0);
    IDirect3DSurface8* depthSurface = g_TextureManager.GetSurface(depth, 0);
    // Shared by both exits, so the grey stage setup does not leak into the draws that follow.
    auto restoreStage = [&]() {
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    };
    if (!surface || !depthSurface) {
        restoreStage();
        if (surface) surface->Release();
        if (oldTarget) oldTarget->Release();
        if (oldDepth) oldDepth->Release();
        return;
    }
    device->SetRenderTarget(surface, depthSurface);
    // Black outside the silhouette leaves the ground unchanged under the blend of
    // RenderProjectedShadow.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_ARGB(255, 0, 0, 0), 1.0f, 0);

    D3DXMATRIX savedView, savedProjection, lightView, lightProjection;
    // The viewer's matrices are kept to be set again at the end; the caller reads the view
    // straight after.
    device->GetTransform(D3DTS_VIEW, &savedView);
    device->GetTransform(D3DTS_PROJECTION, &savedProjection);
    LightCamera(BodyPosition(*this), &lightView, &lightProjection);
    device->SetTransform(D3DTS_VIEW, &lightView);
    device->SetTransform(D3DTS_PROJECTION, &lightProjection);
    device->SetTexture(0, nullptr);

    if (CMesh* body = g_MeshManager.GetMesh(bodyMeshRef)) {
        // Textures are switched off for the silhouette and on again after it, as the flag stays on
        // the mesh that RenderBody also draws.
        body->useTextures = 0;
        DrawMeshAt(device, body, r, p[0], p[1], p[2]);
        body->useTextures = 1;
    }
    if (CMesh* wheel = g_MeshManager.GetMesh(wheelMeshRef)) {
        wheel->useTextures = 0;
        for (const neT3& t : wheelTransforms) DrawMeshAt(device, wheel, WheelRotation(t), t.pos.v[0], t.pos.v[1], t.pos.v[2]);
        wheel->useTextures = 1;
    }

    // The old surfaces go back to the device before their references are released.
    device->SetRenderTarget(oldTarget, oldDepth);
    surface->Release();
    if (oldTarget) oldTarget->Release();
    if (oldDepth) oldDepth->Release();
    device->SetTransform(D3DTS_VIEW, &savedView);
    device->SetTransform(D3DTS_PROJECTION, &savedProjection);
    restoreStage();
}

// Draws the car once more, multiplying what is on screen by the source colour. It binds no texture
// and sets no texture transform, so the caller must have the light layer ready on the stage. Only
// the mesh flags are put back; the addressing and blend states are not.
void CCar::RenderLayerPass(IDirect3DDevice8* device) {
    if (IsHiddenGhost(*this)) return;
    D3DXMATRIX r;
    float p[3];
    BodyPose(*this, &r, p);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_BORDER);
    if (CMesh* body = g_MeshManager.GetMesh(bodyMeshRef)) {
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
        body->blendFirstPass = 1;
        body->useTextures = 0;
        DrawMeshAt(device, body, r, p[0], p[1], p[2]);
        body->blendFirstPass = 0;
        body->useTextures = 1;
    }
    if (CMesh* wheel = g_MeshManager.GetMesh(wheelMeshRef)) {
        wheel->blendFirstPass = 1;
        wheel->useTextures = 0;
        for (const neT3& t : wheelTransforms) {
            // Set again for each wheel, so that no wheel depends on the states left by the Render
            // before it.
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
            device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER);
            device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_BORDER);
            DrawMeshAt(device, wheel, WheelRotation(t), t.pos.v[0], t.pos.v[1], t.pos.v[2]);
        }
        wheel->blendFirstPass = 0;
        wheel->useTextures = 1;
    }
}
