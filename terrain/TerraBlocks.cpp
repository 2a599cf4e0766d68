/*
 * Turns the per-block triangle ranges of a terrain vertex buffer into as few draw calls as the
 * view allows. Bounds taken from the grid let blocks outside the frustum be dropped, and the
 * survivors become runs that are drawn with or without shared indices. Indices must be built
 * before the runs are collected, because each run copies its block's indexBase.
 */
#include "terrain/TerraBlocks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "engine/Math3D.h"
#include "terrain/TNode_Terra.h"

// Both loops include x1 and z1: cells stop before them, but the last cell's far corners are the
// vertices at x1 and z1.
void TerraCellBounds(const TNode_Terra& t, int x0, int z0, int x1, int z1, float b[6]) {
    bool first = true;
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
            const TerraVertex& v = t.Vertex(x, z);
            if (first) {
                b[0] = b[1] = v.x;
                b[2] = b[3] = v.y;
                b[4] = b[5] = v.z;
                first = false;
                continue;
            }
            b[0] = std::max(b[0], v.x);
            b[1] = std::min(b[1], v.x);
            b[2] = std::max(b[2], v.y);
            b[3] = std::min(b[3], v.y);
            b[4] = std::max(b[4], v.z);
            b[5] = std::min(b[5], v.z);
        }
}

int VisibleCellRuns(const std::vector<TerraCellBlock>& blocks, std::vector<TerraCellRun>& runs) {
    runs.clear();
    int total = 0;
    for (const TerraCellBlock& b : blocks) {
        if (!b.used || b.triangleCount <= 0) continue;
        D3DXVECTOR3 corners[8];
        for (int k = 0; k < 8; ++k)
            corners[k] = D3DXVECTOR3(b.bounds[(k & 1) ? 0 : 1], b.bounds[(k & 2) ? 2 : 3], b.bounds[(k & 4) ? 4 : 5]);
        if (!AABBInFrustum(corners, g_FrustumPlanes)) continue;
        // A skipped block leaves a gap that ends the run: with blocks of 8 triangles starting at
        // 0, 8 and 16, losing the middle one gives runs 0..7 and 16..23. A change of base also
        // ends it, since a draw has a single base vertex.
        if (!runs.empty() && runs.back().first + runs.back().count == b.firstTriangle && runs.back().base == b.indexBase)
            runs.back().count += b.triangleCount;
        else
            runs.push_back({b.firstTriangle, b.triangleCount, b.indexBase});
        total += b.triangleCount;
    }
    return total;
}

void BuildSharedIndices(const BillboardVertex* v, int count, std::vector<TerraCellBlock>& blocks, ResourceId& ib) {
    for (TerraCellBlock& b : blocks) b.indexBase = 0;
    if (!v || count <= 0 || blocks.empty()) {
        g_BufferManager.ReleaseIB(ib);
        return;
    }
    std::vector<uint16_t> index((size_t)count, 0);
    std::unordered_multimap<uint64_t, int> seen;
    int base = 0;
    for (TerraCellBlock& b : blocks) {
        const int from = 3 * b.firstTriangle, to = 3 * (b.firstTriangle + b.triangleCount);
        // A block has one base, so it must fit 16-bit offsets by itself; otherwise the index
        // buffer is released and drawing falls back to plain triangle lists.
        if (to - from > 65536 || to > count) {
            g_BufferManager.ReleaseIB(ib);
            return;
        }
        // With blocks of 6144 vertices, ten end at 61440; the eleventh would end at 67584, so it
        // starts a new span at base 61440. Forgetting the seen vertices keeps later indices from
        // pointing below the new base.
        if (to - base > 65536) {
            base = from;
            seen.clear();
        }
        b.indexBase = base;
        for (int i = from; i < to; ++i) {
            // FNV-1a over the raw bytes only narrows the search; memcmp decides, so a hash
            // collision cannot merge different vertices.
            uint64_t h = 1469598103934665603ull;
            const unsigned char* p = reinterpret_cast<const unsigned char*>(&v[i]);
            for (size_t k = 0; k < sizeof(BillboardVertex); ++k) h = (h ^ p[k]) * 1099511628211ull;
            int first = i;
            auto range = seen.equal_range(h);
            for (auto it = range.first; it != range.second; ++it)
                if (std::memcmp(&v[it->second], &v[i], sizeof(BillboardVertex)) == 0) {
                    first = it->second;
                    break;
                }
            if (first == i) seen.emplace(h, i);
            index[(size_t)i] = (uint16_t)(first - base);
        }
    }
    g_BufferManager.CreateIB(ib, count);
    g_BufferManager.FillIB(ib, index.data(), (int)(index.size() * sizeof(uint16_t)));
}

void DrawCellRuns(IDirect3DDevice8* device, const std::vector<TerraCellRun>& runs, ResourceId ib, int vertices) {
    if (g_BufferManager.IsValidIB(ib) && vertices > 0) {
        IDirect3DIndexBuffer8* indices = g_BufferManager.ibSlots[ib.id].ib;
        for (const TerraCellRun& r : runs) {
            device->SetIndices(indices, (UINT)r.base);
            // There is one index per vertex position, so 3 * first is also the start index. The
            // vertex range is cut at the buffer's end for the last span.
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)std::min(65536, vertices - r.base), 3 * r.first,
                                         r.count);
        }
        return;
    }
    for (const TerraCellRun& r : runs) device->DrawPrimitive(D3DPT_TRIANGLELIST, 3 * r.first, r.count);
}
