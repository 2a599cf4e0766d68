/*
 * Lays textured rectangles over the terrain by building, for each decal, a mesh of the terrain
 * cells it touches. Load and AddDecal fill the list, and these and the editing calls set a rebuild
 * counter. Update remakes every mesh while that counter runs or the terrain is dirty, and Render
 * draws the decals whose boxes are in view, plus an axis gizmo for the selected one while editing.
 * A detail level of 0 turns off building and drawing, though loading and saving still work.
 */
#include "terrain/TNode_GFX_TerraDecal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#include "engine/Log.h"
#include "engine/Math3D.h"
#include "scene/SceneTokens.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"
#include "terrain/BodyTokens.h"
#include "terrain/TNode_Terra.h"

namespace {

class TNode_GFX_TerraDecal_Desc : public TNode_GFX_Desc {
public:
    const char* GetTypeName() override { return "TerraDecal"; }
    const char* GetOwnerType() override { return "Terra"; }
    TNode_GFX* Create() override { return new TNode_GFX_TerraDecal; }
    TNode_GFX* Clone(TNode_GFX* source) override {
        TNode_GFX_TerraDecal* c = new TNode_GFX_TerraDecal;
        c->CopyFrom(*static_cast<TNode_GFX_TerraDecal*>(source));
        return c;
    }
};

// Truncated toward zero and clamped to 0..last; NaN gives 0.
int CellIndex(float f, int last) {
    // NaN fails the comparison and gives 0, and large or infinite values are caught next, so the
    // cast only sees numbers that fit.
    if (!(f > 0.0f)) return 0;
    if (f >= (float)last) return last;
    return (int)f;
}

}  // namespace

TNode_GFX_Desc* TNode_GFX_TerraDecal::Desc() {
    static TNode_GFX_TerraDecal_Desc desc;
    return &desc;
}

TNode_GFX_Desc* TNode_GFX_TerraDecal::GetDesc() { return Desc(); }

int TNode_GFX_TerraDecal::Level() {
    // The starting 1 stands if GetGfxLevel writes nothing. The level is asked for on every call,
    // so a change takes effect without a new Attach.
    int level = 1;
    GetGfxLevel("TerraDecal", &level);
    return level;
}

TNode_Terra* TNode_GFX_TerraDecal::Terrain() const {
    if (!owner || std::strcmp(owner->TypeName(), "Terra") != 0) return nullptr;
    TNode_Terra* t = static_cast<TNode_Terra*>(owner);
    // A terrain without vertices or without a full cell counts as none, so callers need only a
    // null test and can rely on vertsX - 2 being at least 0.
    return t->vertices && t->vertsX >= 2 && t->vertsZ >= 2 ? t : nullptr;
}

void TNode_GFX_TerraDecal::Save(std::ostream& out) {
    // The order of these values is the file format and must match the order in which Load reads
    // them.
    out << decals.size() << "\n";
    for (const TerraDecalItem& d : decals) {
        out << d.x << " " << d.z << "\n" << d.sizeX << " " << d.sizeZ << "\n" << d.rotation << "\n";
        out << d.texture.name << "\n";
    }
}

void TNode_GFX_TerraDecal::Load(std::istream& in) {
    char t[kSceneTokenSize];
    long count = 0;
    BodyRead r = ReadBodyLong(in, &count);
    if (r == BadToken) g_Log.Write("Terrain decals: bad decal count, none read");
    // A negative count is treated as an empty list.
    if (count < 0) count = 0;
    // The count is checked against the body itself: reading stops at its
    // "End", and at MaxDecals.
    for (long k = 0; r == Got && k < count; ++k) {
        TerraDecalItem d;
        r = ReadBodyFloats(in, &d.x, &d.z, &d.sizeX, &d.sizeZ, &d.rotation);
        if (r == Got) r = ReadBodyToken(in, t, sizeof t);
        // A decal that is cut short or malformed ends the reading, and those already stored stay.
        if (r != Got) {
            if (r == BodyEnded) g_Log.Write("Terrain decals: fewer decals than counted");
            if (r == BadToken) g_Log.Write("Terrain decals: bad number, the decals before it kept");
            break;
        }
        if ((long)decals.size() >= MaxDecals) {
            if (k == MaxDecals) g_Log.Write("Terrain decals: too many, extra ones dropped");
            // Going on instead of stopping consumes the tokens of the surplus decals, so the
            // stream is left after them. The log line above is tied to one index and so appears
            // once.
            continue;
        }
        if (std::strlen(t) > 127) g_Log.Write((std::string("Terrain decals: texture name cut: ") + t).c_str());
        // Names are limited to 127 characters and a terminator, and the full one is logged before
        // the cut.
        t[127] = 0;
        d.texture = g_TextureManager.Load(t, "Texture/TerraDecals/", true);
        // The name as read is stored over whatever the returned texture carries, so Save writes
        // back the same name.
        CopyText(d.texture.name, sizeof d.texture.name, t);
        decals.push_back(d);
    }
    rebuild = 2;
}

void TNode_GFX_TerraDecal::Attach(IDirect3DDevice8*, TNode* node) {
    editing = 0;
    owner = node;
    selected = -1;
    // Twelve vertices hold six lines: three axes in their normal colours and the same three
    // highlighted.
    if (Level() != 0) g_BufferManager.CreateVB(gizmo, FVF_BILLBOARDVERTEX, 12);
}

void TNode_GFX_TerraDecal::Update(float) {
    if (Level() == 0) return;
    // Work is done when the terrain has changed or a rebuild is pending; the counter makes a
    // change rebuild on two updates in a row.
    if ((!owner || owner->dirty == 0) && rebuild == 0) return;
    for (TerraDecalItem& d : decals) BuildDecalMesh(d);
    rebuild = std::max(0, rebuild - 1);
}

void TNode_GFX_TerraDecal::BuildDecalMesh(TerraDecalItem& d) {
    // With the count at 0, any early return below leaves a decal that Render does not draw.
    d.triangleCount = 0;
    TNode_Terra* t = Terrain();
    if (!t) return;
    // The sizes are divisors in the texture mapping. The negated tests refuse NaN as well as zero
    // and negative values, and infinity is refused separately.
    if (!(d.sizeX > 0.0f) || !(d.sizeZ > 0.0f) || !std::isfinite(d.sizeX) || !std::isfinite(d.sizeZ)) return;
    const float r = d.rotation * 0.017453292f;
    const float c = std::cos(r), s = std::sin(r);
    float rx = 0.0f, rz = 0.0f;
    for (int k = 0; k < 4; ++k) {
        // The corners are taken at twice their real distance, so rx and rz come out as the full
        // width and depth of the turned rectangle. Sizes 4 and 2 at 90 degrees give rx = 2 and rz
        // = 4.
        float px = (k & 1) ? d.sizeX : -d.sizeX, pz = (k & 2) ? d.sizeZ : -d.sizeZ;
        rx = std::max(rx, std::fabs(c * px - s * pz));
        rz = std::max(rz, std::fabs(s * px + c * pz));
    }
    const int lastX = t->vertsX - 2, lastZ = t->vertsZ - 2;
    // With a terrain 100 wide, cells of 10, d.x = 3 and rx = 4, the edges fall at 5.1 and 5.5, so
    // only column 5 is used. Rows start at the +z side, hence the minus before d.z.
    const int x0 = CellIndex((t->sizeX / 2 + d.x - rx / 2) / t->cellSizeX, lastX);
    const int x1 = CellIndex((t->sizeX / 2 + d.x + rx / 2) / t->cellSizeX, lastX);
    const int z0 = CellIndex((t->sizeZ / 2 - d.z - rz / 2) / t->cellSizeZ, lastZ);
    const int z1 = CellIndex((t->sizeZ / 2 - d.z + rz / 2) / t->cellSizeZ, lastZ);
    g_BufferManager.CreateVB(d.vertexBuffer, FVF_BILLBOARDVERTEX, (x1 - x0 + 1) * (z1 - z0 + 1) * 6);

    bool first = true;
    // The loops run one past the last cell to take in its far corners. This stays in the grid
    // because cell indices end at the vertex count minus 2.
    for (int j = z0; j <= z1 + 1; ++j) {
        for (int i = x0; i <= x1 + 1; ++i) {
            const TerraVertex& v = t->Vertex(i, j);
            if (first) {
                d.bounds[0] = d.bounds[1] = v.x;
                d.bounds[2] = d.bounds[3] = v.y;
                d.bounds[4] = d.bounds[5] = v.z;
                first = false;
            }
            d.bounds[0] = std::max(d.bounds[0], v.x);
            d.bounds[1] = std::min(d.bounds[1], v.x);
            d.bounds[2] = std::max(d.bounds[2], v.y);
            d.bounds[3] = std::min(d.bounds[3], v.y);
            d.bounds[4] = std::max(d.bounds[4], v.z);
            d.bounds[5] = std::min(d.bounds[5], v.z);
        }
    }

    BillboardVertex* out = static_cast<BillboardVertex*>(g_BufferManager.LockVB(d.vertexBuffer));
    if (!out) return;
    // Turns a grid corner into the decal's own frame, with the centre at 0.5. Unrotated and with
    // sizeX 4, a corner one unit to the right gets u = (1 + 2) / 4 = 0.75. Corners beyond the
    // decal fall outside 0..1, and border addressing in Render keeps the texture from repeating
    // there.
    auto uvOf = [&](int ci, int cj, float* u, float* v) {
        const float cx = ci * t->cellSizeX - t->sizeX / 2;
        const float cz = t->sizeZ / 2 - cj * t->cellSizeZ;
        const float dx = d.x - cx, dz = cz - d.z;
        *u = (c * dx - s * dz + d.sizeX / 2) / d.sizeX;
        *v = (s * dx + c * dz + d.sizeZ / 2) / d.sizeZ;
    };
    for (int i = x0; i <= x1; ++i) {
        for (int j = z0; j <= z1; ++j) {
            // Corner uvs: the projection is not a rectangle in the grid's uv
            // space once turned, so each corner gets its own pair.
            float u[4], v[4];
            uvOf(i, j, &u[0], &v[0]);
            uvOf(i + 1, j, &u[1], &v[1]);
            uvOf(i, j + 1, &u[2], &v[2]);
            uvOf(i + 1, j + 1, &u[3], &v[3]);
            // Corners are numbered A 0, B 1, C 2, D 3, and each row lists them in the order the
            // matching fill call writes its vertices. CAB is therefore 2, 0, 1.
            static const int kBC[2][3] = {{2, 0, 1}, {2, 1, 3}};
            static const int kAD[2][3] = {{0, 1, 3}, {2, 0, 3}};
            // The cell is cut along the same diagonal as the terrain's own, so the decal lies on
            // the surface instead of crossing it.
            const bool bc = t->IsSplitBC(i, j);
            for (int tri = 0; tri < 2; ++tri) {
                BillboardVertex* o = out + 3 * d.triangleCount;
                if (bc) {
                    // The zero coordinates are placeholders, replaced below by each corner's own
                    // pair.
                    if (tri == 0) t->FillUVTriangleCAB(o, i, j, 0, 0, 0, 0);
                    else t->FillUVTriangleCBD(o, i, j, 0, 0, 0, 0);
                } else {
                    if (tri == 0) t->FillUVTriangleABD(o, i, j, 0, 0, 0, 0);
                    else t->FillUVTriangleCAD(o, i, j, 0, 0, 0, 0);
                }
                const int* corners = bc ? kBC[tri] : kAD[tri];
                for (int k = 0; k < 3; ++k) {
                    o[k].u = u[corners[k]];
                    o[k].v = v[corners[k]];
                }
                ++d.triangleCount;
            }
        }
    }
    g_BufferManager.UnlockVB(d.vertexBuffer);
}

void TNode_GFX_TerraDecal::Render(IDirect3DDevice8* device) {
    if (!device || Level() == 0) return;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_BORDER);
    device->SetRenderState(D3DRS_ALPHAREF, 150);
    for (size_t k = 0; k < decals.size(); ++k) {
        TerraDecalItem& d = decals[k];
        D3DXVECTOR3 corners[8];
        for (int n = 0; n < 8; ++n)
            corners[n] = D3DXVECTOR3(d.bounds[(n & 1) ? 0 : 1], d.bounds[(n & 2) ? 2 : 3], d.bounds[(n & 4) ? 4 : 5]);
        // A decal out of view is skipped together with its gizmo.
        if (!AABBInFrustum(corners, g_FrustumPlanes)) continue;
        if (d.vertexBuffer >= 0 && d.triangleCount > 0) {
            g_TextureManager.SetTexture(0, d.texture);
            g_BufferManager.SetStream(0, d.vertexBuffer);
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, d.triangleCount);
            TScene::AddDrawnCount(d.triangleCount / 3);
        }
        if ((int)k == selected && editing && gizmo >= 0) {
            BuildGizmo(d);
            // The lines are drawn unlit, untextured and without depth testing, so they keep their
            // vertex colours and show through the ground. Lighting and depth are put back inside
            // the loop because later decals need them.
            device->SetRenderState(D3DRS_LIGHTING, FALSE);
            device->SetRenderState(D3DRS_ZENABLE, FALSE);
            device->SetTexture(0, nullptr);
            g_BufferManager.SetStream(0, gizmo);
            device->DrawPrimitive(D3DPT_LINELIST, 0, 3);
            // Gives the first vertex of the highlighted line for each axis: 1 is x at 6, 2 is up
            // at 10 and 3 is z at 8, since BuildGizmo stores the lines in the order x, z, up.
            static const int kAxisStart[4] = {0, 6, 10, 8};
            if (gizmoAxis >= 1 && gizmoAxis <= 3) device->DrawPrimitive(D3DPT_LINELIST, kAxisStart[gizmoAxis], 1);
            device->SetRenderState(D3DRS_LIGHTING, TRUE);
            device->SetRenderState(D3DRS_ZENABLE, TRUE);
        }
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
}

void TNode_GFX_TerraDecal::Release() {
    if (Level() == 0) return;
    for (TerraDecalItem& d : decals) {
        g_BufferManager.ReleaseVB(d.vertexBuffer);
        g_TextureManager.Release(d.texture);
    }
    g_BufferManager.ReleaseVB(gizmo);
    decals.clear();
}

void TNode_GFX_TerraDecal::CopyFrom(const TNode_GFX_TerraDecal& s) {
    CopyBase(s);
    decals = s.decals;
    rebuild = s.rebuild;
    selected = s.selected;
    gizmoAxis = s.gizmoAxis;
    gizmo = s.gizmo;
}

void TNode_GFX_TerraDecal::AddDecal(float x, float z, float sx, float sz, float rotation) {
    TerraDecalItem d;
    d.x = x;
    d.z = z;
    d.sizeX = sx;
    d.sizeZ = sz;
    d.rotation = rotation;
    CopyText(d.texture.name, sizeof d.texture.name, "Not_Loaded");
    decals.push_back(d);
    rebuild = 2;
}

void TNode_GFX_TerraDecal::MoveSelected(float dx, float dz) {
    // No selection (-1) and an index past the end are both ignored.
    if (selected < 0 || selected >= (int)decals.size()) return;
    decals[selected].x += dx;
    decals[selected].z += dz;
    rebuild = 2;
}

void TNode_GFX_TerraDecal::ScaleSelected(float dx, float dz) {
    if (selected < 0 || selected >= (int)decals.size()) return;
    TerraDecalItem& d = decals[selected];
    // The floor keeps sizes positive, as BuildDecalMesh builds nothing otherwise: 0.5 shrunk by 1
    // becomes 0.1.
    d.sizeX = std::max(0.1f, d.sizeX + dx);
    d.sizeZ = std::max(0.1f, d.sizeZ + dz);
    rebuild = 2;
}

void TNode_GFX_TerraDecal::SetSelectedRotation(int degrees) {
    if (selected < 0 || selected >= (int)decals.size()) return;
    // The angle replaces the old one and is not added to it.
    decals[selected].rotation = (float)degrees;
    rebuild = 2;
}

void TNode_GFX_TerraDecal::BuildGizmo(const TerraDecalItem& d) {
    BillboardVertex* v = static_cast<BillboardVertex*>(g_BufferManager.LockVB(gizmo));
    if (!v) return;
    // The axes are a quarter of the decal's diagonal: sizes 3 and 4 give 5 / 4 = 1.25.
    const float len = std::sqrt(d.sizeX * d.sizeX + d.sizeZ * d.sizeZ) / 4;
    float y = 0.0f;
    if (TNode_Terra* t = Terrain()) t->GetHeightAt(d.x, &y, d.z);
    const D3DXVECTOR3 o(d.x, y, d.z), n(0.0f, 1.0f, 0.0f);
    const D3DXVECTOR3 ends[3] = {D3DXVECTOR3(d.x + len, y, d.z), D3DXVECTOR3(d.x, y, d.z + len),
                                 D3DXVECTOR3(d.x, y + len, d.z)};
    const DWORD colours[3] = {0xFF00FFFF, 0xFFFFFF00, 0xFFFFFFFF};
    for (int k = 0; k < 3; ++k) {
        // Each axis takes two vertices in both halves of the buffer: k = 1 fills 2 and 3 in its
        // own colour and 8 and 9 in the highlight colour, which Render's start table relies on.
        v[2 * k] = BillboardVertex(o, n, 0, 0, colours[k]);
        v[2 * k + 1] = BillboardVertex(ends[k], n, 0, 0, colours[k]);
        v[6 + 2 * k] = BillboardVertex(o, n, 0, 0, 0xFFFF00FF);
        v[6 + 2 * k + 1] = BillboardVertex(ends[k], n, 0, 0, 0xFFFF00FF);
    }
    g_BufferManager.UnlockVB(gizmo);
}
