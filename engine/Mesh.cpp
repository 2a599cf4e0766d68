/*
 * Turns model data into GPU buffers, places the model in the world and draws it with culling and
 * up to two passes. Load parses the data, fills one vertex buffer per part and one index buffer
 * per face group, then derives bounds, scale matrix and world matrix in that order. The placement
 * methods change position, rotation or scale and rebuild the world matrix at once, so Render can
 * use it as it stands. LoadTextures is a separate step after Load, and Release gives textures and
 * buffers back to the shared managers. Culling reads g_FrustumPlanes, which must match the current
 * camera before Render is called.
 */
#include "engine/Mesh.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/EmdFile.h"
#include "engine/Math3D.h"
#include "engine/WholeFile.h"
#include "platform/win32/FileOpen.h"

namespace {

void Identity(D3DXMATRIX& m) {
    std::memset(&m, 0, sizeof(m));
    m._11 = m._22 = m._33 = m._44 = 1.0f;
}

// The fourth column is ignored, so m must be affine: scale, rotation and translation, but no
// projection.
D3DXVECTOR3 TransformPoint(const float p[3], const D3DXMATRIX& m) {
    return D3DXVECTOR3(p[0] * m._11 + p[1] * m._21 + p[2] * m._31 + m._41,
                       p[0] * m._12 + p[1] * m._22 + p[2] * m._32 + m._42,
                       p[0] * m._13 + p[1] * m._23 + p[2] * m._33 + m._43);
}

// The eight corners of a box in the order the cull and the world boxes use.
void BoxCorners(const float mx[3], const float mn[3], D3DXVECTOR3 out[8]) {
    out[0] = D3DXVECTOR3(mx[0], mx[1], mx[2]);
    out[1] = D3DXVECTOR3(mn[0], mn[1], mn[2]);
    out[2] = D3DXVECTOR3(mn[0], mx[1], mx[2]);
    out[3] = D3DXVECTOR3(mx[0], mn[1], mx[2]);
    out[4] = D3DXVECTOR3(mx[0], mx[1], mn[2]);
    out[5] = D3DXVECTOR3(mx[0], mn[1], mn[2]);
    out[6] = D3DXVECTOR3(mn[0], mx[1], mn[2]);
    out[7] = D3DXVECTOR3(mn[0], mn[1], mx[2]);
}

// The corners of the world-space axis-aligned box around a part's box.
void WorldBoxCorners(const EmdMeshPart& part, const D3DXMATRIX& world, D3DXVECTOR3 out[8]) {
    // All eight corners are transformed and boxed again, so a turned box grows: a cube of side 2
    // turned 45 degrees about Y becomes about 2.83 wide in X and Z. Culling with it may keep a
    // part that is just out of view, but does not lose one for being rotated.
    D3DXVECTOR3 c[8];
    BoxCorners(part.boxMax, part.boxMin, c);
    float mx[3], mn[3];
    for (int i = 0; i < 8; ++i) {
        D3DXVECTOR3 p = TransformPoint(&c[i].x, world);
        const float* f = &p.x;
        for (int a = 0; a < 3; ++a) {
            if (i == 0 || f[a] > mx[a]) mx[a] = f[a];
            if (i == 0 || f[a] < mn[a]) mn[a] = f[a];
        }
    }
    BoxCorners(mx, mn, out);
}

}  // namespace

CMesh::CMesh()
    : meshCount(0),
      materialCount(0),
      animDuration(0),
      animKeyInterval(0),
      animating(0),
      hasAlpha(0),
      boneCount(0),
      position{},
      angles{},
      externalBoxes(nullptr),
      alphaRef(0),
      showAxes(0),
      selectedAxis(0),
      drawnTriangles(0),
      rotationOrder(0),
      frustumCull(1),
      blendOpaquePass(0),
      scaledMax{},
      scaledMin{},
      boundsMax{},
      boundsMin{},
      scale{1.0f, 1.0f, 1.0f},
      radiusScale(1.0f),
      useTextures(1),
      animTime(0.0f),
      useOwnBoxes(1),
      normalLineCount(0) {
    // FitToBounds writes only the diagonal and the last row of scaleMatrix, so its other elements
    // must be right from the start.
    Identity(rotation);
    Identity(scaleMatrix);
    Identity(world);
}

// The buffer handles live inside the parts, so they go back to the manager before the vectors are
// cleared. Textures are not touched here.
void CMesh::FreeContents() {
    for (EmdMeshPart& part : meshes) {
        for (EmdFaceGroup& g : part.groups) g_BufferManager.ReleaseIB(g.indexBuffer);
        g_BufferManager.ReleaseVB(part.vertexBuffer);
    }
    meshes.clear();
    meshCount = 0;
    materials.clear();
    materialCount = 0;
    hasAlpha = 0;
}

HRESULT CMesh::Load(const char* path, const void* data, size_t size) {
    // Whatever an earlier load left is given back first, so a reload never
    // strands buffers.
    FreeContents();
    // Bones and bounds are cleared before anything can fail, so a failed load leaves an empty mesh
    // instead of a mix of two models.
    bones.clear();
    boneCount = 0;
    animating = 0;
    for (int a = 0; a < 3; ++a) boundsMax[a] = boundsMin[a] = scaledMax[a] = scaledMin[a] = 0.0f;
    // Three axis lines of two vertices each, stored twice: once in the axis colours and once in
    // the highlight colour.
    g_BufferManager.CreateVB(axesVB, FVF_BILLBOARDVERTEX, 12);

    std::unique_ptr<uint8_t[]> owned;
    data = DataOrFile(path, data, size, owned);
    if (!data) return E_FAIL;

    EmdModel model;
    if (FAILED(EmdRead(data, size, model))) return E_FAIL;
    // The parsed model is all that is needed from here on. data may point into this block, so it
    // must not be read below.
    owned.reset();

    for (EmdMeshPart& part : model.parts) {
        // A part without corners gets no vertex buffer; Render leaves it out.
        if (part.cornerCount > 0) {
            g_BufferManager.CreateVB(part.vertexBuffer, FVF_MESHVERTEX, part.cornerCount);
            if (void* p = g_BufferManager.LockVB(part.vertexBuffer)) {
                EmdFillVertices(part, static_cast<MeshVertex*>(p));
                g_BufferManager.UnlockVB(part.vertexBuffer);
            }
        }
        for (EmdFaceGroup& g : part.groups) {
            if (g.faceCount <= 0) continue;
            // Three indices per triangle. They are 16 bits wide, so a group can address only
            // corners 0 to 65535 of its part.
            g_BufferManager.CreateIB(g.indexBuffer, g.faceCount * 3);
            if (void* p = g_BufferManager.LockIB(g.indexBuffer)) {
                EmdFillIndices(part, g, static_cast<uint16_t*>(p));
                g_BufferManager.UnlockIB(g.indexBuffer);
            }
        }
    }

    // The counts are taken from the members after each move, because the vectors in model no
    // longer hold the data by then.
    materials = std::move(model.materials);
    materialCount = static_cast<uint16_t>(materials.size());
    bones = std::move(model.bones);
    boneCount = static_cast<int>(bones.size());
    meshes = std::move(model.parts);
    meshCount = static_cast<int>(meshes.size());
    hasAlpha = model.hasAlpha;

    // The order matters: the bounds come from meshes, the scale matrix from the bounds, and the
    // world matrix from the scale matrix.
    ComputeBounds();
    FitToBounds();
    UpdateWorld();
    return S_OK;
}

// Each texture reference supplies its own name and directory for the lookup and is then replaced
// by the result. It works on the materials that Load stored, so it does nothing before a
// successful Load.
void CMesh::LoadTextures() {
    for (EmdMaterial& m : materials) {
        m.texture1 = g_TextureManager.Load(m.texture1.name, m.texture1.dir, true);
        m.texture2 = g_TextureManager.Load(m.texture2.name, m.texture2.dir, true);
    }
}

void CMesh::Release() {
    // The texture references sit in materials, which FreeContents empties, so they must be
    // released first.
    for (EmdMaterial& m : materials) {
        g_TextureManager.Release(m.texture1);
        g_TextureManager.Release(m.texture2);
    }
    FreeContents();
    g_BufferManager.ReleaseVB(axesVB);
    ReleaseAnimation();
}

void CMesh::Reset() {
    useTextures = useOwnBoxes = frustumCull = 1;
    externalBoxes = nullptr;
    for (int a = 0; a < 3; ++a) position[a] = angles[a] = 0.0f;
    meshes.clear();
    meshCount = 0;
    materials.clear();
    materialCount = 0;
}

HRESULT CMesh::ComputeBounds() {
    if (meshes.empty()) return E_FAIL;
    bool first = true;
    for (EmdMeshPart& part : meshes) {
        // An empty part has no first vertex to start from and must not stretch the model's bounds.
        if (part.vertices.empty()) continue;
        for (int a = 0; a < 3; ++a) part.boxMax[a] = part.boxMin[a] = part.vertices[0].position[a];
        for (const EmdVertex& v : part.vertices) {
            for (int a = 0; a < 3; ++a) {
                if (v.position[a] > part.boxMax[a]) part.boxMax[a] = v.position[a];
                if (v.position[a] < part.boxMin[a]) part.boxMin[a] = v.position[a];
            }
        }
        float r2 = 0.0f;
        for (int a = 0; a < 3; ++a) {
            // With a minimum of 2 and a maximum of 6 the centre is 4 and the half extent 2. The
            // radius is the half diagonal, so the sphere encloses the whole part box.
            part.centre[a] = (part.boxMax[a] - part.boxMin[a]) / 2.0f + part.boxMin[a];
            float d = part.boxMax[a] - part.centre[a];
            r2 += d * d;
        }
        part.radius = std::sqrt(r2);
        for (int a = 0; a < 3; ++a) {
            // A flag is used instead of the part index because the leading parts may have been
            // skipped as empty.
            if (first) {
                boundsMax[a] = part.boxMax[a];
                boundsMin[a] = part.boxMin[a];
            } else {
                if (part.boxMax[a] > boundsMax[a]) boundsMax[a] = part.boxMax[a];
                if (part.boxMin[a] < boundsMin[a]) boundsMin[a] = part.boxMin[a];
            }
        }
        first = false;
    }
    return S_OK;
}

// Scales about the centre of the bounds and moves that centre to the origin, so rotation and
// position act on the middle of the model. With bounds 2 to 6 and scale 0.5, the centre 4 gives an
// offset of -2; the far side lands at 6 · 0.5 - 2 = 1, which is also scaledMax.
void CMesh::FitToBounds() {
    float h2 = 0.0f, hs2 = 0.0f;
    for (int a = 0; a < 3; ++a) {
        float centre = (boundsMax[a] - boundsMin[a]) / 2.0f + boundsMin[a];
        scaleMatrix.m[a][a] = scale[a];
        scaleMatrix.m[3][a] = -(centre * scale[a]);
        float h = (boundsMax[a] - boundsMin[a]) / 2.0f;
        scaledMax[a] = (boundsMax[a] - boundsMin[a]) * scale[a] / 2.0f;
        scaledMin[a] = -scaledMax[a];
        h2 += h * h;
        hs2 += h * h * scale[a] * scale[a];
    }
    // A box without extent has no diagonal to compare; keep the ratio neutral.
    radiusScale = h2 > 0.0f ? std::sqrt(hs2) / std::sqrt(h2) : 1.0f;
}

void CMesh::UpdateWorld() {
    // The position is added after the product, so it is neither scaled nor rotated and stays in
    // world units.
    MatrixMultiply(&world, &scaleMatrix, &rotation);
    world._41 += position[0];
    world._42 += position[1];
    world._43 += position[2];
}

void CMesh::SetPosition(float x, float y, float z) {
    position[0] = x;
    position[1] = y;
    position[2] = z;
    UpdateWorld();
}

void CMesh::Move(float dx, float dy, float dz) {
    position[0] += dx;
    position[1] += dy;
    position[2] += dz;
    UpdateWorld();
}

// Replaces the whole rotation, including turns gathered by RotateX, RotateY and RotateZ or set
// through SetRotationMatrix.
void CMesh::SetAngles(float x, float y, float z) {
    angles[0] = x;
    angles[1] = y;
    angles[2] = z;
    BuildRotation();
    UpdateWorld();
}

void CMesh::BuildRotation() {
    D3DXMATRIX r[3];
    for (int a = 0; a < 3; ++a) {
        Identity(r[a]);
        float c = std::cos(angles[a] * 0.017453292f), s = std::sin(angles[a] * 0.017453292f);
        int i = (a + 1) % 3, j = (a + 2) % 3;  // x: rows 1,2; y: rows 2,0; z: rows 0,1
        r[a].m[i][i] = c;
        r[a].m[i][j] = -s;
        r[a].m[j][i] = s;
        r[a].m[j][j] = c;
    }
    // Each row lists the axes in the order they are applied: rotationOrder 2 turns about Y, then
    // X, then Z. A value above 5 leaves the current rotation as it was.
    static const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    if (rotationOrder > 5) return;
    const int* o = orders[rotationOrder];
    D3DXMATRIX t;
    MatrixMultiply(&t, &r[o[0]], &r[o[1]]);
    MatrixMultiply(&rotation, &t, &r[o[2]]);
}

void CMesh::SetRotationMatrix(D3DXMATRIX m) {
    rotation = m;
    UpdateWorld();
}

namespace {

// The left-handed rotation about one axis (the transpose of BuildRotation's).
D3DXMATRIX AxisRotation(int axis, float degrees) {
    D3DXMATRIX r;
    Identity(r);
    float c = std::cos(degrees * 0.017453292f), s = std::sin(degrees * 0.017453292f);
    int i = (axis + 1) % 3, j = (axis + 2) % 3;
    r.m[i][i] = c;
    r.m[i][j] = s;
    r.m[j][i] = -s;
    r.m[j][j] = c;
    return r;
}

}  // namespace

// The new turn is multiplied on the right, so it comes after the existing rotation and goes about
// the world's axis direction, not the model's own. angles is not updated. RotateY and RotateZ work
// the same way.
void CMesh::RotateX(float degrees) {
    D3DXMATRIX r = AxisRotation(0, degrees);
    MatrixMultiply(&rotation, &rotation, &r);
    UpdateWorld();
}

void CMesh::RotateY(float degrees) {
    D3DXMATRIX r = AxisRotation(1, degrees);
    MatrixMultiply(&rotation, &rotation, &r);
    UpdateWorld();
}

void CMesh::RotateZ(float degrees) {
    D3DXMATRIX r = AxisRotation(2, degrees);
    MatrixMultiply(&rotation, &rotation, &r);
    UpdateWorld();
}

void CMesh::SetScale(float x, float y, float z) {
    scale[0] = x;
    scale[1] = y;
    scale[2] = z;
    FitToBounds();
    UpdateWorld();
}

float CMesh::ScaleToSize(int axis, float size) {
    // Measured on the unscaled bounds, so repeated calls do not build on each other. An extent of
    // 4 and a size of 10 give a factor of 2.5 on all three axes, which keeps the proportions. A
    // flat axis cannot be fitted: the old scale stays and 1 is returned.
    float extent = boundsMax[axis] - boundsMin[axis];
    if (extent == 0.0f || !std::isfinite(extent)) return 1.0f;
    float f = size / extent;
    SetScale(f, f, f);
    return f;
}

float CMesh::ScaleToSizeX(float size) { return ScaleToSize(0, size); }
float CMesh::ScaleToSizeY(float size) { return ScaleToSize(1, size); }
float CMesh::ScaleToSizeZ(float size) { return ScaleToSize(2, size); }

// Writes 24 floats for each part, so out needs room for 24 times the number of parts. Part 1,
// corner 2, y is at 24 + 6 + 1 = 31. PartVisible reads externalBoxes with the same layout.
void CMesh::ComputeWorldBoxes(float* out) {
    if (!out) return;
    for (size_t i = 0; i < meshes.size(); ++i) {
        D3DXVECTOR3 c[8];
        WorldBoxCorners(meshes[i], world, c);
        for (int k = 0; k < 8; ++k) {
            out[24 * i + 3 * k + 0] = c[k].x;
            out[24 * i + 3 * k + 1] = c[k].y;
            out[24 * i + 3 * k + 2] = c[k].z;
        }
    }
}

bool CMesh::PartVisible(size_t i) const {
    if (!frustumCull) return true;
    D3DXVECTOR3 c[8];
    // External boxes are used only when they are both chosen and present, and they need an entry
    // for every part. They are taken as world-space corners, so the mesh's own matrix is not
    // applied.
    if (!useOwnBoxes && externalBoxes) {
        for (int k = 0; k < 8; ++k)
            c[k] = D3DXVECTOR3(externalBoxes[24 * i + 3 * k], externalBoxes[24 * i + 3 * k + 1],
                               externalBoxes[24 * i + 3 * k + 2]);
    } else {
        WorldBoxCorners(meshes[i], world, c);
    }
    return AABBInFrustum(c, g_FrustumPlanes);
}

void CMesh::Render(IDirect3DDevice8* device) {
    if (!device) return;
    D3DMATRIX saved;
    device->GetTransform(D3DTS_WORLD, &saved);
    device->SetTransform(D3DTS_WORLD, &world);
    drawnTriangles = 0;
    // -1 already means a group without material, so the starting value has to be something else,
    // or the first such group would keep the texture left on the device.
    int bound = -2;  // no material bound yet

    // Visibility is worked out once per part and reused by both passes, so a part with opaque and
    // blended groups is tested a single time.
    std::vector<uint8_t> visible(meshes.size());
    for (size_t i = 0; i < meshes.size(); ++i)
        visible[i] = !meshes[i].vertices.empty() && g_BufferManager.IsValidVB(meshes[i].vertexBuffer) && PartVisible(i);

    // Opaque groups are drawn before blended ones, so the blended ones mix with what is already
    // behind them. Without hasAlpha the second pass is skipped.
    const int passes = hasAlpha ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        if (pass == 0 && blendOpaquePass) device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        if (pass == 1) {
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            device->SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(alphaRef));
        }
        for (size_t i = 0; i < meshes.size(); ++i) {
            if (!visible[i]) continue;
            const EmdMeshPart& part = meshes[i];
            bool streamSet = false;
            for (const EmdFaceGroup& g : part.groups) {
                if (g.faceCount <= 0 || g.alpha != pass || !g_BufferManager.IsValidIB(g.indexBuffer)) continue;
                // The stream is set only when a group of this part is really drawn in this pass,
                // and then once for all its groups.
                if (!streamSet) {
                    g_BufferManager.SetStream(0, part.vertexBuffer);
                    streamSet = true;
                }
                drawnTriangles += static_cast<uint32_t>(g.faceCount);
                // bound carries over between parts and passes, so neighbouring groups with the
                // same material share one texture setup.
                if (useTextures && g.material != bound) {
                    if (g.material == -1) {
                        device->SetTexture(0, nullptr);
                    } else {
                        const EmdMaterial& m = materials[g.material];
                        g_TextureManager.SetTexture(0, m.texture1);
                        device->SetTextureStageState(0, D3DTSS_ADDRESSU,
                                                     m.mirrorU == 1 ? D3DTADDRESS_MIRROR : D3DTADDRESS_WRAP);
                        device->SetTextureStageState(0, D3DTSS_ADDRESSV,
                                                     m.mirrorV == 1 ? D3DTADDRESS_MIRROR : D3DTADDRESS_WRAP);
                    }
                    bound = g.material;
                }
                g_BufferManager.SetIndices(g.indexBuffer);
                device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(part.cornerCount), 0,
                                             static_cast<UINT>(g.faceCount));
            }
        }
        if (pass == 0 && blendOpaquePass) device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        // These are fixed values, not the ones found on entry: after a blended pass the
        // destination blend is ONE, and the source blend and alpha reference keep what the pass
        // set. Code that draws next must set its own.
        if (pass == 1) {
            device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        }
    }

    // Every material bound sets both address modes, so only the last one can leave mirroring on.
    if (bound >= 0) {
        const EmdMaterial& m = materials[bound];
        if (m.mirrorU == 1) device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        if (m.mirrorV == 1) device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    }
    device->SetTransform(D3DTS_WORLD, &saved);

    // The axis vertices are already in world coordinates, so they are drawn after the caller's
    // world matrix is back. With the depth test off they show through the model. Lighting and
    // depth are switched on afterwards whatever they were, but fog only if it was on.
    if (showAxes && g_BufferManager.IsValidVB(axesVB)) {
        BuildAxes();
        DWORD fog = 0;
        device->GetRenderState(D3DRS_FOGENABLE, &fog);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        if (fog) device->SetRenderState(D3DRS_FOGENABLE, FALSE);
        device->SetTexture(0, nullptr);
        g_BufferManager.SetStream(0, axesVB);
        device->DrawPrimitive(D3DPT_LINELIST, 0, 3);
        // First vertex of the highlighted copy for axes 1 to 3. The lines are stored as X, Z, Y,
        // so Y starts at 10 and Z at 8.
        static const UINT highlight[4] = {0, 6, 10, 8};
        if (selectedAxis >= 1 && selectedAxis <= 3) device->DrawPrimitive(D3DPT_LINELIST, highlight[selectedAxis], 1);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        if (fog) device->SetRenderState(D3DRS_FOGENABLE, TRUE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
    }
}

void CMesh::BuildAxes() {
    BillboardVertex* v = static_cast<BillboardVertex*>(g_BufferManager.LockVB(axesVB));
    if (!v) return;
    float d2 = 0.0f;
    for (int a = 0; a < 3; ++a) d2 += (boundsMax[a] - boundsMin[a]) * (boundsMax[a] - boundsMin[a]);
    // A quarter of the scaled diagonal, so the axes grow with the model: a diagonal of 40 with a
    // radiusScale of 0.5 gives 5.
    const float L = std::sqrt(d2) * radiusScale / 4.0f;
    const float ends[3][3] = {{L, 0, 0}, {0, 0, L}, {0, L, 0}};
    const DWORD colours[3] = {0xFF00FFFFu, 0xFFFFFF00u, 0xFFFFFFFFu};
    for (int line = 0; line < 3; ++line) {
        for (int e = 0; e < 2; ++e) {
            BillboardVertex& a = v[2 * line + e];
            // The first vertex of a line is its tip; the second has no offset and sits at the
            // model's position.
            const float* p = e == 0 ? ends[line] : nullptr;
            a.x = position[0] + (p ? p[0] : 0.0f);
            a.y = position[1] + (p ? p[1] : 0.0f);
            a.z = position[2] + (p ? p[2] : 0.0f);
            a.diffuse = colours[line];
            // The finished vertex is copied six places on and only its colour changes, so the
            // highlight lies exactly over the plain line.
            v[6 + 2 * line + e] = a;
            v[6 + 2 * line + e].diffuse = 0xFFFF00FFu;
        }
    }
    g_BufferManager.UnlockVB(axesVB);
}
