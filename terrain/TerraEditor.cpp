// The terrain's editing mode: painting texture slots with the brushes, the
// texture picker, the brushed-point overlay and the selection helpers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Core.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Math3D.h"
#include "engine/Video.h"
#include "platform/win32/win32.h"
#include "scene/SceneTokens.h"
#include "terrain/TNode_Terra.h"

namespace {

const D3DCOLOR kMarked = 0xFFFF00FF;
const D3DCOLOR kUnmarked = 0xFFFFFFFF;

// A clip-space point of world position (x, y, z) through m.
D3DXVECTOR4 Clip(const D3DXMATRIX& m, float x, float y, float z) {
    return D3DXVECTOR4(x * m._11 + y * m._21 + z * m._31 + m._41, x * m._12 + y * m._22 + z * m._32 + m._42,
                       x * m._13 + y * m._23 + z * m._33 + m._43, x * m._14 + y * m._24 + z * m._34 + m._44);
}

// The screen box (fractions, y down) of a clip point with half size h in
// clip units; false for a point at or behind the eye.
bool ScreenBox(const D3DXVECTOR4& p, float h, float* left, float* right, float* top, float* bottom) {
    if (!(p.z > 0.0f) || !(p.w > 0.0f)) return false;
    *left = ((p.x - h) / p.w + 1.0f) * 0.5f;
    *right = ((p.x + h) / p.w + 1.0f) * 0.5f;
    *top = (1.0f - (p.y + h) / p.w) * 0.5f;
    *bottom = (1.0f - (p.y - h) / p.w) * 0.5f;
    return true;
}

D3DXMATRIX WorldViewProjection(IDirect3DDevice8* device) {
    D3DXMATRIX world, view, proj, wv, m;
    device->GetTransform(D3DTS_WORLD, &world);
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &proj);
    MatrixMultiply(&wv, &world, &view);
    MatrixMultiply(&m, &wv, &proj);
    return m;
}

// Truncation toward zero as an int cast does, without casting a huge or NaN
// value.
int Trunc(float f) {
    if (!(f > -1e9f)) return -1000000000;
    if (f > 1e9f) return 1000000000;
    return (int)f;
}

void PickTextureFile(TNode_Terra& terra) {
    if (g_FrameParity == 0 && g_Device) g_Device->Present(nullptr, nullptr, nullptr, nullptr);
    char file[512] = "*.*";
    char title[512] = {};
    const std::string initial = std::string(g_StartDirectory) + "\\Texture\\Terra\\";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = g_hWnd;
    ofn.lpstrFilter = "Textures (*.*)\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.lpstrInitialDir = initial.c_str();
    ofn.lpstrTitle = "Select Texture to Add";
    ofn.Flags = OFN_FILEMUSTEXIST;
    ofn.lpstrDefExt = ".emd";
    if (GetOpenFileNameA(&ofn)) {
        SetCurrentDirectoryA(g_StartDirectory);
        terra.AddTexture(title);
    }
    g_FrameParity = 1;
}

}  // namespace

void TNode_Terra::OnKeyboard(const BYTE*, DIDEVICEOBJECTDATA* events, int count) {
    if (!events || count <= 0) return;
    if (editing && KeyPressed(events, (DWORD)count, DIK_P)) {
        PaintTexture();
        BuildMesh();
    }
    if (KeyPressed(events, (DWORD)count, DIK_F12)) PickTextureFile(*this);
}

void TNode_Terra::PaintTexture() {
    if (brushPointCount == 0 || textureCount == 1 || !vertices || !brushPoints) return;
    // A slot that does not exist would be written into the grid and the file.
    if (selectedTexture < 0 || selectedTexture >= textureCount) return;
    const int n = std::min(brushPointCount, 4 * vertsX * vertsZ);
    for (int k = 0; k < n; ++k) {
        const BrushPoint& p = brushPoints[k];
        if (p.paint != 1 || p.x < 0 || p.x >= vertsX || p.z < 0 || p.z >= vertsZ) continue;
        Vertex(p.x, p.z).texIndex = selectedTexture;
    }
}

bool TNode_Terra::AddTexture(const char* name) {
    if (textureCount >= kTerraChunkSlots) {
        g_Log.Write("Terrain editor: every texture slot of the terrain is in use; texture not added");
        return false;
    }
    if (!name || !name[0] || std::strlen(name) >= sizeof textures[0].name) {
        g_Log.Write("Terrain editor: texture name empty or too long; texture not added");
        return false;
    }
    const int slot = textureCount;
    for (TerraChunk& chunk : chunks) {
        TerraChunkBuffer& b = chunk.buffers[slot];
        g_BufferManager.ReleaseVB(b.vb);
        b = TerraChunkBuffer();
    }
    ++textureCount;
    CopyText(textures[slot].name, sizeof textures[slot].name, name);
    textures[slot].texture = g_TextureManager.Load(textures[slot].name, "Texture/Terra/", true);
    selectedTexture = slot;
    // The new slot has no vertex yet: the picture changes only with painting.
    BuildMesh();
    return true;
}

void TNode_Terra::PickBrushCentre(IDirect3DDevice8* device, float sx, float sy) {
    int cx = -1, cz = -1;
    PickCell(device, sx, sy, &cx, &cz);  // the same ray and hit rule; empties the brushed points
    if (!device || !vertices || !brushPoints) return;
    if (cx >= 0) {
        brushPoints[0] = BrushPoint{cx, cz, 1, 1.0f};
        brushPointCount = 1;
        CollectBrushPoints();
        return;
    }
    // Off the terrain: the vertices of the far column and row under the cursor.
    const D3DXMATRIX m = WorldViewProjection(device);
    for (int j = 0; j < vertsZ; ++j) {
        for (int i = 0; i < vertsX; ++i) {
            if (i != vertsX - 1 && j != vertsZ - 1) continue;
            const TerraVertex& v = Vertex(i, j);
            float l, r, t, b;
            if (!ScreenBox(Clip(m, v.x, v.y, v.z), 4.0f, &l, &r, &t, &b)) continue;
            if (l < sx && sx < r && t < sy && sy < b) brushPoints[brushPointCount++] = BrushPoint{i, j, 1, 1.0f};
        }
    }
}

void TNode_Terra::CollectBrushPoints() {
    if (brushPointCount <= 0 || !brushPoints) return;
    // Without a usable brush the picked point stays the only one.
    if (brushCount <= 0 || !brushes || selectedBrush < 0 || selectedBrush >= brushCount) return;
    const TerraBrush& brush = brushes[selectedBrush];
    if (brush.size <= 0 || !brush.cells) return;
    const int cx = brushPoints[0].x, cz = brushPoints[0].z;
    brushPointCount = 0;
    const int s = brush.size;
    for (int a = 0; a < s; ++a) {
        for (int b = 0; b < s; ++b) {
            const int x = cx + a - brush.half, z = cz + b - brush.half;
            if (x < 0 || x >= vertsX || z < 0 || z >= vertsZ) continue;
            const TerraBrushCell& cell = brush.cells[a + b * s];
            brushPoints[brushPointCount++] = BrushPoint{x, z, cell.paint, cell.weight};
        }
    }
}

void TNode_Terra::SelectInScreenRect(IDirect3DDevice8* device, int startCount, float x0, float y0, float x1,
                                     float y1) {
    if (!device || !vertices || !brushPoints) return;
    brushPointCount = std::clamp(startCount, 0, brushPointCount);
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    std::vector<uint8_t> taken((size_t)vertsX * vertsZ, 0);
    for (int k = 0; k < brushPointCount; ++k) {
        const BrushPoint& p = brushPoints[k];
        if (p.x >= 0 && p.x < vertsX && p.z >= 0 && p.z < vertsZ) taken[(size_t)p.z * vertsX + p.x] = 1;
    }
    const D3DXMATRIX m = WorldViewProjection(device);
    for (int j = 0; j < vertsZ; ++j) {
        for (int i = 0; i < vertsX; ++i) {
            const TerraVertex& v = Vertex(i, j);
            float l, r, t, b;
            if (!ScreenBox(Clip(m, v.x, v.y, v.z), 2.0f, &l, &r, &t, &b)) continue;
            if (!(x0 < l && r < x1 && y0 < t && b < y1)) continue;
            uint8_t& seen = taken[(size_t)j * vertsX + i];
            if (seen) continue;
            seen = 1;
            brushPoints[brushPointCount++] = BrushPoint{i, j, 1, 1.0f};
        }
    }
}

void TNode_Terra::RaiseSelection(float amount) {
    if (!vertices || !brushPoints) return;
    for (int k = 0; k < brushPointCount; ++k) {
        const BrushPoint& p = brushPoints[k];
        if (p.x < 0 || p.x >= vertsX || p.z < 0 || p.z >= vertsZ) continue;
        Vertex(p.x, p.z).y += amount * p.weight;
    }
}

void TNode_Terra::PrevTexture() {
    if (textureCount <= 1) return;
    --selectedTexture;
    if (selectedTexture < 1) selectedTexture = textureCount - 1;
}

void TNode_Terra::NextTexture() {
    if (textureCount <= 1) return;
    ++selectedTexture;
    if (selectedTexture >= textureCount) selectedTexture = 1;
}

void TNode_Terra::RemoveTexture() {
    if (textureCount <= 1 || selectedTexture < 1 || selectedTexture >= textureCount) return;
    const int removed = selectedTexture;
    const int last = std::min(textureCount, (int)kTerraChunkSlots) - 1;

    // The removed slot's buffers and texture go back to their managers; the
    // texture only when no other slot shares it.
    for (TerraChunk& chunk : chunks) {
        if (removed <= last) g_BufferManager.ReleaseVB(chunk.buffers[removed].vb);
        for (int t = removed; t < last; ++t) chunk.buffers[t] = chunk.buffers[t + 1];
        chunk.buffers[last] = TerraChunkBuffer();  // its id now belongs to the slot below
    }
    bool shared = false;
    for (int t = 0; t < textureCount; ++t)
        if (t != removed && textures[t].texture.index >= 0 && textures[t].texture.index == textures[removed].texture.index)
            shared = true;
    if (!shared) g_TextureManager.Release(textures[removed].texture);
    for (int t = removed; t + 1 < textureCount; ++t) textures[t] = textures[t + 1];
    textures[textureCount - 1] = TerraTextureSlot();
    --textureCount;

    // No vertex keeps slot 0 while another slot is left, and none names a
    // slot that no longer exists.
    if (vertices) {
        const int top = textureCount - 1;
        for (int k = 0; k < vertsX * vertsZ; ++k) {
            int& t = vertices[k].texIndex;
            if (t >= removed) --t;
            if (t < 1) t = 1;
            if (t > top) t = top;
        }
    }
    --selectedTexture;
    if (selectedTexture >= textureCount) --selectedTexture;
    if (selectedTexture < 1) selectedTexture = 1;
}

void TNode_Terra::LiftSegmentAboveTerrain(float x0, float* y0, float z0, float x1, float* y1, float z1) {
    if (!y0 || !y1 || !vertices || vertsX < 2 || vertsZ < 2 || !(cellSizeX > 0.0f) || !(cellSizeZ > 0.0f)) return;
    float ya = *y0, yb = *y1;
    // The walk goes from low to high x; a backwards segment is the same one.
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(z0, z1);
        std::swap(ya, yb);
    }
    const float dx = x1 - x0, dz = z1 - z0;
    const float length = std::sqrt(dx * dx + dz * dz);
    if (!std::isfinite(length)) return;
    auto segmentY = [&](float X, float Z) {
        if (!(length > 0.0f)) return std::min(ya, yb);
        const float d = std::sqrt((X - x0) * (X - x0) + (Z - z0) * (Z - z0));
        return (yb - ya) * d / length + ya;
    };
    float rise = 0.0f;
    auto consider = [&](float ground, float segment) {
        if (ground >= segment && ground - segment >= rise) rise = ground - segment;
    };

    if (dx > 0.0f) {
        // Every grid column the segment crosses, the ground interpolated
        // along z between the rows around the crossing.
        const int c0 = std::clamp(Trunc((sizeX / 2 + x0) / cellSizeX) + 1, 0, vertsX - 1);
        const int c1 = std::min(Trunc((sizeX / 2 + x1) / cellSizeX), vertsX - 1);
        for (int c = c0; c <= c1; ++c) {
            const float X = -sizeX / 2 + c * cellSizeX;
            if (X < x0 || X > x1) continue;  // a column clamped from beyond the segment
            const float Z = z0 + dz * ((X - x0) / dx);
            int k = Trunc((sizeZ / 2 - Z) / cellSizeZ);
            if (k == vertsZ - 1) k = vertsZ - 2;    // on the last row
            if (k < 0 || k > vertsZ - 2) continue;  // the crossing lies off the grid
            const float ya0 = Vertex(c, k).y, ya1 = Vertex(c, k + 1).y;
            const float ground = ((sizeZ / 2 - k * cellSizeZ) - Z) * (ya1 - ya0) / cellSizeZ + ya0;
            consider(ground, segmentY(X, Z));
        }
    } else if (dz != 0.0f) {
        // Along z: every grid row it crosses, the ground along x.
        const float zLow = std::min(z0, z1), zHigh = std::max(z0, z1);
        const int k0 = std::clamp(Trunc((sizeZ / 2 - zHigh) / cellSizeZ) + 1, 0, vertsZ - 1);
        const int k1 = std::min(Trunc((sizeZ / 2 - zLow) / cellSizeZ), vertsZ - 1);
        int c = Trunc((sizeX / 2 + x0) / cellSizeX);
        if (c == vertsX - 1) c = vertsX - 2;  // on the last column
        if (c < 0 || c > vertsX - 2) return;
        for (int k = k0; k <= k1; ++k) {
            const float Z = sizeZ / 2 - k * cellSizeZ;
            if (Z < zLow || Z > zHigh) continue;
            const float xa0 = Vertex(c, k).y, xa1 = Vertex(c + 1, k).y;
            const float ground = (x0 - (-sizeX / 2 + c * cellSizeX)) * (xa1 - xa0) / cellSizeX + xa0;
            consider(ground, segmentY(x0, Z));
        }
    } else {
        // A single point.
        float ground = 0.0f;
        GetHeightAt(x0, &ground, z0);
        consider(ground, segmentY(x0, z0));
    }
    *y0 += rise;
    *y1 += rise;
}

void TNode_Terra::RenderEditorOverlay(IDirect3DDevice8* device) {
    if (!device || !vertices) return;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);

    const size_t n = (size_t)vertsX * vertsZ;
    std::vector<uint8_t> marked(n, 0);
    if (brushPoints)
        for (int k = 0; k < brushPointCount; ++k) {
            const BrushPoint& p = brushPoints[k];
            if (p.x >= 0 && p.x < vertsX && p.z >= 0 && p.z < vertsZ) marked[(size_t)p.z * vertsX + p.x] = 1;
        }
    for (size_t k = 0; k < n; ++k) vertices[k].markerColour = marked[k] ? kMarked : kUnmarked;

    device->LightEnable(0, FALSE);
    CMesh* marker = g_MeshManager.GetMesh(markerMesh);
    DWORD ambient = 0;
    bool ambientSet = false;
    for (size_t k = 0; k < n; ++k) {
        const TerraVertex& v = vertices[k];
        // Set for every vertex in effect; only changes reach the device.
        if (!ambientSet || ambient != v.markerColour) {
            device->SetRenderState(D3DRS_AMBIENT, v.markerColour);
            ambient = v.markerColour;
            ambientSet = true;
        }
        if (!marker || v.markerColour == kUnmarked) continue;
        marker->showAxes = v.markerColour == kMarked ? 1 : 0;
        marker->SetPosition(v.x, v.y, v.z);
        marker->Render(device);
        marker->showAxes = 0;
    }
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}
