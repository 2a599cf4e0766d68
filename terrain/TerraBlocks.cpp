#include "terrain/TerraBlocks.h"

#include <algorithm>

#include "engine/Math3D.h"
#include "terrain/TNode_Terra.h"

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

int VisibleCellRuns(const std::vector<TerraCellBlock>& blocks, std::vector<std::pair<int, int>>& runs) {
    runs.clear();
    int total = 0;
    for (const TerraCellBlock& b : blocks) {
        if (!b.used || b.triangleCount <= 0) continue;
        D3DXVECTOR3 corners[8];
        for (int k = 0; k < 8; ++k)
            corners[k] = D3DXVECTOR3(b.bounds[(k & 1) ? 0 : 1], b.bounds[(k & 2) ? 2 : 3], b.bounds[(k & 4) ? 4 : 5]);
        if (!AABBInFrustum(corners, g_FrustumPlanes)) continue;
        if (!runs.empty() && runs.back().first + runs.back().second == b.firstTriangle)
            runs.back().second += b.triangleCount;
        else
            runs.emplace_back(b.firstTriangle, b.triangleCount);
        total += b.triangleCount;
    }
    return total;
}

void DrawCellRuns(IDirect3DDevice8* device, const std::vector<std::pair<int, int>>& runs) {
    for (const auto& r : runs) device->DrawPrimitive(D3DPT_TRIANGLELIST, 3 * r.first, r.second);
}
