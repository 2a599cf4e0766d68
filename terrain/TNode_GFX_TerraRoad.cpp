/*
 * Turns road curves into flat textured strips, photographs these from above into a colour and a
 * mask image per terrain quad, and lays the images over copies of the terrain's triangles. Attach
 * lays out the quads and empties the road list, so it comes before Load. Update rebuilds the quad
 * geometry while the terrain is dirty, and the strips and images while rebuildCounter is not zero;
 * loading and editing just set that counter. Each bake also records in roadCells which cells a
 * road may touch, and from these the blocks Render goes through are marked. Render then darkens
 * the ground by the mask and adds the colour.
 */
#include "terrain/TNode_GFX_TerraRoad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#include "engine/Log.h"
#include "engine/Math3D.h"
#include "engine/Mesh.h"
#include "engine/Video.h"
#include "platform/d3d8/d3dx8.h"
#include "engine/BodyTokens.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"
#include "terrain/TNode_Terra.h"

namespace {

const float kDegToRad = 0.017453292f;

class TNode_GFX_TerraRoad_Desc : public TNode_GFX_Desc {
public:
    const char* GetTypeName() override { return "TerraRoad"; }
    const char* GetOwnerType() override { return "Terra"; }
    TNode_GFX* Create() override { return new TNode_GFX_TerraRoad; }
    TNode_GFX* Clone(TNode_GFX* source) override {
        TNode_GFX_TerraRoad* c = new TNode_GFX_TerraRoad;
        c->CopyFrom(*static_cast<TNode_GFX_TerraRoad*>(source));
        return c;
    }
};

// Replaces the height with the terrain's and keeps x and z. Without a terrain the point comes back
// unchanged.
D3DXVECTOR3 Ground(const TNode_Terra* terra, D3DXVECTOR3 p) {
    if (terra) terra->GetHeightAt(p.x, &p.y, p.z);
    return p;
}

// Puts one vertex at halfWidth from the centre in the given direction; callers pass the heading
// plus and minus 90 degrees for the two edges. With heading 0 and half width 4 these lie at z + 4
// and z - 4. The height stays 0 because BakeCamera's scale holds only at 100 units below its eye;
// ground heights would shift and resize the road in the image.
void SetEdge(BillboardVertex& v, const D3DXVECTOR3& at, float halfWidth, float headingDeg, float u, float vCoord,
             DWORD colour) {
    float a = headingDeg * kDegToRad;
    v.x = at.x + halfWidth * std::cos(a);
    v.y = 0.0f;
    v.z = at.z + halfWidth * std::sin(a);
    v.nx = 0.0f;
    v.ny = 1.0f;
    v.nz = 0.0f;
    v.diffuse = colour;
    v.u = u;
    v.v = vCoord;
}

// The cleared vertex leaves the other normal parts and the texture coordinates at zero. The height
// is kept, since this line is drawn in the scene and not in the bake.
void SetLineVertex(BillboardVertex& v, const D3DXVECTOR3& p, DWORD colour) {
    v = BillboardVertex{};
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.ny = 1.0f;
    v.diffuse = colour;
}

}  // namespace

TNode_GFX_Desc* TNode_GFX_TerraRoad::Desc() {
    static TNode_GFX_TerraRoad_Desc g_TerraRoadDesc;
    return &g_TerraRoadDesc;
}

TNode_GFX_Desc* TNode_GFX_TerraRoad::GetDesc() { return Desc(); }

// Gives null for no owner or one of another type, but says nothing about the grid. Callers that
// divide by its size or read its vertices must test those themselves.
TNode_Terra* TNode_GFX_TerraRoad::Terrain() const { return dynamic_cast<TNode_Terra*>(owner); }

// ---------------------------------------------------------------- body

void TNode_GFX_TerraRoad::Save(std::ostream& out) {
    // The order of these fields is the format: Load reads them back one by one in the same
    // sequence.
    out << roadCount << "\n";
    for (int r = 0; r < roadCount; ++r) {
        const TerraRoadCurve& c = roads[r];
        out << c.pointCount << "\n";
        // An empty name would leave out a token, and Load would then take the half width for the
        // name.
        out << (c.texture.name[0] ? c.texture.name : "none") << "\n";
        out << c.halfWidth << "\n";
        out << c.texLength << "\n";
        out << (c.closed ? 1 : 0) << "\n";
        for (int k = 0; k < c.pointCount; ++k)
            out << c.points[k][0] << " " << c.points[k][1] << " " << c.points[k][2] << "\n";
    }
}

void TNode_GFX_TerraRoad::Load(std::istream& in) {
    // What an earlier body held is let go first, so a second Load leaks nothing.
    for (int r = 0; r < roadCount; ++r) {
        // The buffers have to go before the curve is reset, because the reset drops their ids.
        g_BufferManager.ReleaseVB(roads[r].stripBuffer);
        g_BufferManager.ReleaseVB(roads[r].lineBuffer);
        roads[r] = TerraRoadCurve();
    }
    roadCount = 0;
    selectedRoad = -1;
    rebuildCounter = 2;

    // A damaged road stops the body there: the roads before it are kept.
    long count = 0;
    BodyRead read = ReadBodyLong(in, &count);
    if (read != Got) {
        if (read == BadToken) g_Log.Write("TerraRoad: bad road count, no road read");
        return;
    }
    if (count < 0) {
        g_Log.Write("TerraRoad: negative road count read as 0");
        count = 0;
    }
    if (count > kTerraMaxRoads)
        g_Log.Write("TerraRoad: " + std::to_string(count) + " roads, only the first 25 are kept");
    for (long r = 0; r < count; ++r) {
        TerraRoadCurve scratch;
        bool keep = r < kTerraMaxRoads;
        // Roads beyond the limit are read into a scratch curve, so their tokens are still consumed
        // and the stream moves on past them.
        TerraRoadCurve& c = keep ? roads[r] : scratch;
        c = TerraRoadCurve();
        long points = 0;
        char name[kSceneTokenSize];
        long closed = 0;
        read = ReadBodyLong(in, &points);
        // Each read runs only if the one before succeeded, so the first failure is the value
        // tested further down.
        if (read == Got) read = ReadBodyToken(in, name, sizeof name);
        if (read == Got) read = ReadBodyFloats(in, &c.halfWidth, &c.texLength);
        if (read == Got) read = ReadBodyLong(in, &closed);
        if (read == Got && (points < 0 || points > 65535)) {
            g_Log.Write("TerraRoad: bad point count, road left out");
            // The rest of the body is skipped so that the stream stands behind it. Either result
            // differs from Got, which ends the loop over the roads.
            read = SkipToBodyEnd(in) == StreamEnded ? StreamEnded : BadToken;
        }
        if (read == Got && points > kTerraMaxRoadPoints)
            g_Log.Write("TerraRoad: road with " + std::to_string(points) + " points, only the first 150 are kept");
        for (long k = 0; k < points && read == Got; ++k) {
            float p[3];
            read = ReadBodyFloats(in, &p[0], &p[1], &p[2]);
            // Surplus points are read and dropped, which keeps the next road's header in step.
            if (read == Got && k < kTerraMaxRoadPoints) std::memcpy(c.points[k], p, sizeof p);
        }
        if (read != Got) {
            if (read == BadToken) g_Log.Write("TerraRoad: bad number, the body read up to it");
            if (read == BodyEnded) g_Log.Write("TerraRoad: body ends inside a road, the roads before it kept");
            c = TerraRoadCurve();
            break;
        }
        if (!keep) continue;
        c.pointCount = (uint16_t)(points > kTerraMaxRoadPoints ? (long)kTerraMaxRoadPoints : points);
        c.closed = closed == 1 ? 1 : 0;
        c.selectedPoint = -1;
        // Segments share their end points: 4 points make one segment and 7 make two. One or two
        // points left over are ignored, so 8 points also make two.
        c.segmentCount = c.pointCount > 0 ? (c.pointCount - 1) / 3 : 0;
        if (std::strlen(name) > 127) name[127] = 0;
        c.texture = g_TextureManager.Load(name, "Texture/", true);
        if (c.texture.index < 0 && c.texture.name[0] == 0) {
            // No device (tools, tests): the name is kept so the body saves back.
            CopyText(c.texture.name, sizeof c.texture.name, name);
            CopyText(c.texture.dir, sizeof c.texture.dir, "Texture/");
        }
        // Raised only once a road is complete, so leaving the loop early never counts a half-read
        // one.
        roadCount = (int)r + 1;
    }
    selectedRoad = roadCount >= 1 ? 0 : -1;
    rebuildCounter = 2;
}

// ---------------------------------------------------------------- life

void TNode_GFX_TerraRoad::Attach(IDirect3DDevice8*, TNode* o) {
    owner = o;
    rebuildCounter = 2;
    selectedRoad = -1;
    roadCount = 0;
    samplesPerSegment = 25;

    marker = g_MeshManager.Load("Sphere.emd", "Meshes/");
    if (CMesh* m = g_MeshManager.GetMesh(marker)) {
        m->ScaleToSizeY(2.0f);
        m->LoadTextures();
        m->blendOpaquePass = 1;
    }

    // Level 2 bakes at 1024 texels a side, level 1 at 512 and other values at 256. The size counts
    // twice per quad, as every quad owns a colour and a mask image.
    int level = 2;
    GetGfxLevel("TerraRoad", &level);
    texSize = level == 2 ? 1024 : level == 1 ? 512 : 256;

    LayoutQuads();
}

// Splits the grid into at most 4 by 4 quads and creates their images. Cell ranges and world
// rectangles are fixed here; vertex buffers follow in BuildQuadMeshes.
void TNode_GFX_TerraRoad::LayoutQuads() {
    quads.clear();
    blocks.clear();
    roadCells.clear();
    for (ResourceId& ib : sharedIndices) g_BufferManager.ReleaseIB(ib);
    sharedIndices.clear();
    quadCellsX = quadCellsZ = 0;
    TNode_Terra* t = Terrain();
    // With at least two vertices each way the quad size below is at least 1, which the divisions
    // need.
    if (!t || t->vertsX < 2 || t->vertsZ < 2) return;
    // A quarter of the vertices, rounded up: 65 gives 16, raised to 17. Then 65 / 17 = 3 leaves a
    // rest, so there are four quads in the row.
    quadCellsX = (int)(t->vertsX * 0.25f);
    if (quadCellsX * 4 < t->vertsX) ++quadCellsX;
    quadCellsZ = (int)(t->vertsZ * 0.25f);
    if (quadCellsZ * 4 < t->vertsZ) ++quadCellsZ;
    int quadsX = t->vertsX / quadCellsX;
    if (quadsX * quadCellsX < t->vertsX) ++quadsX;
    int quadsZ = t->vertsZ / quadCellsZ;
    if (quadsZ * quadCellsZ < t->vertsZ) ++quadsZ;

    // One colour target and one depth surface serve all quads, because each bake pass copies its
    // result out before the next begins.
    bakeDepth = g_TextureManager.CreateTarget(texSize, texSize, TextureManager::DepthSurface, false);
    bakeTarget = g_TextureManager.CreateTarget(texSize, texSize, TextureManager::RenderTarget, false);

    for (int ix = 0; ix < quadsX; ++ix)
        for (int iz = 0; iz < quadsZ; ++iz) {
            TerraLayerQuad q;
            q.texture1 = g_TextureManager.CreateTarget(texSize, texSize, TextureManager::Plain, false);
            q.texture2 = g_TextureManager.CreateTarget(texSize, texSize, TextureManager::Plain, false);
            q.vertexBuffer = -1;
            q.triangleCount = 0;
            q.cellX0 = ix * quadCellsX;
            q.cellZ0 = iz * quadCellsZ;
            // The last quad is cut at the grid's edge. With 65 vertices it starts at cell 51 and
            // keeps 65 - 1 - 51 = 13 of its 17 cells. The count can also come out as 0, for
            // example with 5 vertices; BuildQuadMeshes passes over such quads.
            q.cellCountX = q.cellX0 + quadCellsX >= t->vertsX ? t->vertsX - 1 - q.cellX0 : quadCellsX;
            q.cellCountZ = q.cellZ0 + quadCellsZ >= t->vertsZ ? t->vertsZ - 1 - q.cellZ0 : quadCellsZ;
            // Taken from the uncut size, so all quads have the same texel density. A last quad
            // with 13 of 17 cells uses its image only up to u = 13 / 17 = 0.76.
            q.halfX = quadCellsX * t->cellSizeX * 0.5f;
            q.halfZ = quadCellsZ * t->cellSizeZ * 0.5f;
            q.worldX0 = q.cellX0 * t->cellSizeX - t->sizeX / 2;
            q.worldZ0 = t->sizeZ / 2 - q.cellZ0 * t->cellSizeZ;
            q.worldX1 = (q.cellX0 + q.cellCountX + 1) * t->cellSizeX - t->sizeX / 2;
            q.worldZ1 = t->sizeZ / 2 - (q.cellZ0 + q.cellCountZ + 1) * t->cellSizeZ;
            quads.push_back(q);
        }
}

// A dirty terrain alone renews just the quad geometry. Strips are rebuilt before the bake because
// the bake draws them, and the cells are marked from the same strips.
void TNode_GFX_TerraRoad::Update(float) {
    TNode_Terra* t = Terrain();
    if (!t) return;
    if (t->dirty > 0) BuildQuadMeshes();
    if (rebuildCounter != 0) {
        for (int r = 0; r < roadCount; ++r) BuildRoadGeometry(r);
        if (g_Device)
            for (const TerraLayerQuad& q : quads) BakeQuadTextures(g_Device, q);
        // A count of 2 gives two rebuilding updates. A negative value gives one and then settles
        // at 0. The count also falls without a device, when only the geometry is built.
        rebuildCounter = rebuildCounter > 0 ? rebuildCounter - 1 : 0;
    }
}

void TNode_GFX_TerraRoad::Release() {
    for (int r = 0; r < roadCount; ++r) {
        g_BufferManager.ReleaseVB(roads[r].stripBuffer);
        g_BufferManager.ReleaseVB(roads[r].lineBuffer);
        g_TextureManager.Release(roads[r].texture);
    }
    // Each quad owns its vertex buffer and both images, whereas the bake surfaces are shared and
    // released once after the loop.
    for (TerraLayerQuad& q : quads) {
        g_BufferManager.ReleaseVB(q.vertexBuffer);
        g_TextureManager.Release(q.texture1);
        g_TextureManager.Release(q.texture2);
    }
    quads.clear();
    blocks.clear();
    roadCells.clear();
    for (ResourceId& ib : sharedIndices) g_BufferManager.ReleaseIB(ib);
    sharedIndices.clear();
    g_TextureManager.Release(bakeTarget);
    g_TextureManager.Release(bakeDepth);
}

// Takes over the ids of the source's buffers, images and bake surfaces and builds nothing itself.
// The rebuild counter comes along, so a pending rebuild is pending in the copy too.
void TNode_GFX_TerraRoad::CopyFrom(const TNode_GFX_TerraRoad& s) {
    CopyBase(s);
    rebuildCounter = s.rebuildCounter;
    samplesPerSegment = s.samplesPerSegment;
    roadCount = s.roadCount;
    selectedRoad = s.selectedRoad;
    for (int r = 0; r < kTerraMaxRoads; ++r) roads[r] = s.roads[r];
    markerAxis = s.markerAxis;
    marker = s.marker;
    moveAxisX = s.moveAxisX;
    moveAxisY = s.moveAxisY;
    moveAxisZ = s.moveAxisZ;
    texSize = s.texSize;
    quadCellsX = s.quadCellsX;
    quadCellsZ = s.quadCellsZ;
    quads = s.quads;
    bakeTarget = s.bakeTarget;
    bakeDepth = s.bakeDepth;
    blocks = s.blocks;
    roadCells = s.roadCells;
    sharedIndices = s.sharedIndices;
}

// ---------------------------------------------------------------- geometry

void TNode_GFX_TerraRoad::BuildRoadGeometry(int road) {
    // Samples each cubic segment of the road and writes a pair of edge vertices per step, to be
    // drawn as one triangle strip. On the way it fills groundPoints, used for picking and markers,
    // and the line that shows the curve in the editor.
    if (road < 0 || road >= roadCount) return;
    TerraRoadCurve& c = roads[road];
    if (c.pointCount < 2) return;
    c.segmentCount = (c.pointCount - 1) / 3;
    // Reset before the early return, so a road without a full segment has too few pairs to be
    // drawn.
    c.stripPairs = 0;
    if (c.segmentCount == 0) return;
    const TNode_Terra* terra = Terrain();
    // At least two samples, since samples - 1 is a divisor below.
    const int samples = samplesPerSegment >= 2 ? samplesPerSegment : 2;

    g_BufferManager.CreateVB(c.lineBuffer, FVF_BILLBOARDVERTEX, c.segmentCount * kTerraRoadLineVerts);
    // Roomier than needed: 25 samples and two segments reserve 300 vertices, of which 2 * (2 * 24
    // + 1) = 98 are written.
    g_BufferManager.CreateVB(c.stripBuffer, FVF_BILLBOARDVERTEX, samples * 6 * c.segmentCount);
    BillboardVertex* line = static_cast<BillboardVertex*>(g_BufferManager.LockVB(c.lineBuffer));
    BillboardVertex* strip = static_cast<BillboardVertex*>(g_BufferManager.LockVB(c.stripBuffer));
    const int stripCapacity = samples * 6 * c.segmentCount;

    float dist = 0.0f;
    float heading = 0.0f;  // kept over steps of zero length
    D3DXVECTOR3 prev(0, 0, 0);
    int written = 0;  // strip vertices
    int lineAt = 0;
    for (int s = 0; s < c.segmentCount; ++s) {
        D3DXVECTOR3 g[4];
        for (int k = 0; k < 4; ++k) {
            // Segment s uses points 3s to 3s + 3, so segment 1 starts at point 3, where segment 0
            // ended.
            float* src = c.points[3 * s + k];
            float* dst = c.groundPoints[3 * s + k];
            D3DXVECTOR3 p = Ground(terra, D3DXVECTOR3(src[0], src[1], src[2]));
            dst[0] = p.x;
            dst[1] = p.y;
            dst[2] = p.z;
            g[k] = p;
        }
        if (line) {
            const DWORD yellow = 0xFFFFFF00, white = 0xFFFFFFFF;
            // The whole road is one line strip, so each handle is drawn out and back: from g[0] to
            // g[1] and back, along the curve, then from g[3] to g[2] and back. Ending on g[3] puts
            // the pen where the next segment starts, and no stray line appears between them.
            BillboardVertex* L = line + lineAt;
            SetLineVertex(L[0], g[0], yellow);
            SetLineVertex(L[1], g[1], yellow);
            SetLineVertex(L[2], g[0], yellow);
            SetLineVertex(L[3], g[0], yellow);
            SetLineVertex(L[4], g[0], yellow);
            // The curve parameter runs down from 1 at i = 0 to 0 at i = 49, the same direction as
            // in the strip below.
            for (int i = 0; i < 50; ++i)
                SetLineVertex(L[5 + i], Ground(terra, BezierPoint(1.0f - i / 49.0f, g)), white);
            SetLineVertex(L[55], g[3], yellow);
            SetLineVertex(L[56], g[2], yellow);
            SetLineVertex(L[57], g[3], yellow);
        }
        lineAt += kTerraRoadLineVerts;

        prev = BezierPoint(1.0f, g);
        // Each step writes the pair at its start, prev, and not the one at its end. A joint
        // between segments therefore gets a single pair, and the road's very last pair is added
        // after the loops.
        for (int i = 1; i <= samples - 1; ++i) {
            D3DXVECTOR3 cur = Ground(terra, BezierPoint(1.0f - (float)i / (float)(samples - 1), g));
            D3DXVECTOR3 d = prev - cur;
            // The length includes the climb, so the texture is not stretched on slopes.
            float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // Two samples on one spot have no direction: keep the last one.
            if (d.x != 0.0f || d.z != 0.0f) heading = std::atan2(d.z, d.x) / kDegToRad;
            DWORD colour = 0xFFFFFFFF;
            // Open roads fade at their ends. With 25 samples alpha rises over the first segment
            // from 0 to 244 and falls over the last from 255 to 10, and the closing pair has 0.
            // Closed roads stay opaque.
            if (!c.closed) {
                float f = (float)(i - 1) / (float)(samples - 1);
                if (s == 0)
                    colour = ((DWORD)(int)(255.0f * f) << 24) | 0x00FFFFFF;
                else if (s == c.segmentCount - 1)
                    colour = ((DWORD)(int)(255.0f * (1.0f - f)) << 24) | 0x00FFFFFF;
            }
            if (strip && written + 2 <= stripCapacity) {
                // u grows by 1 for every texLength units of road: 30 units at a texLength of 10
                // give 3.
                float u = dist / c.texLength;
                SetEdge(strip[written], prev, c.halfWidth, heading + 90.0f, u, 1.0f, colour);
                SetEdge(strip[written + 1], prev, c.halfWidth, heading - 90.0f, u, 0.0f, colour);
                written += 2;
            }
            ++c.stripPairs;
            dist += len;
            prev = cur;
        }
    }
    if (strip && written + 2 <= stripCapacity) {
        float u = dist / c.texLength;
        if (c.closed) {
            // Repeats the first pair so that the ring closes without a gap.
            strip[written] = strip[0];
            strip[written + 1] = strip[1];
            strip[written].diffuse = strip[written + 1].diffuse = 0xFFFFFFFF;
            // Keeps the distance reached instead of the first pair's u of 0; otherwise the whole
            // texture run would be squeezed backwards into the last step.
            strip[written].u = strip[written + 1].u = u;
        } else {
            SetEdge(strip[written], prev, c.halfWidth, heading + 90.0f, u, 1.0f, 0x00FFFFFF);
            SetEdge(strip[written + 1], prev, c.halfWidth, heading - 90.0f, u, 0.0f, 0x00FFFFFF);
        }
        written += 2;
    }
    // Counts the closing pair. Two segments of 25 samples give 2 * 24 + 1 = 49 pairs.
    ++c.stripPairs;
    if (line) g_BufferManager.UnlockVB(c.lineBuffer);
    if (strip) g_BufferManager.UnlockVB(c.stripBuffer);
}

// ---------------------------------------------------------------- editor

void TNode_GFX_TerraRoad::MoveControlPoint(float dx, float dy, float dz) {
    // Moves the selected point and keeps the curve smooth around it. Points whose index divides by
    // 3 lie on the road and take their handles along; moving a handle turns the one on the other
    // side of its road point.
    rebuildCounter = 2;
    if (selectedRoad < 0 || selectedRoad >= roadCount) return;
    TerraRoadCurve& c = roads[selectedRoad];
    const int k = c.selectedPoint;
    const int n = c.pointCount;
    if (k < 0 || k >= n) return;
    const float delta[3] = {dx, dy, dz};
    for (int a = 0; a < 3; ++a) {
        float d = delta[a];
        c.points[k][a] += d;
        if (k % 3 == 0 && n > 1) {
            if (k > 0) c.points[k - 1][a] += d;
            // The road's last point has no handle after it.
            if (k / 3 != c.segmentCount && k + 1 < n) c.points[k + 1][a] += d;
            // In a closed road the first and last points are the same place, so the last point and
            // its handle follow the first.
            if (k == 0 && c.closed && n >= 2) {
                c.points[n - 1][a] += d;
                // The first test keeps a handle that was already moved above from moving twice, as
                // would happen with three points.
                if (n - 2 != k + 1 && n - 2 > 0) c.points[n - 2][a] += d;
            }
        }
    }
    if (n > 1) {
        auto P = [&](int i) { return D3DXVECTOR3(c.points[i][0], c.points[i][1], c.points[i][2]); };
        auto Set = [&](int i, const D3DXVECTOR3& v) {
            c.points[i][0] = v.x;
            c.points[i][1] = v.y;
            c.points[i][2] = v.z;
        };
        // A zero vector stays zero instead of dividing by zero; the opposite handle then lands on
        // the road point.
        auto Unit = [](D3DXVECTOR3 v) {
            float l = VectorLength(v);
            return l > 0.0f ? v / l : D3DXVECTOR3(0, 0, 0);
        };
        // The opposite handle is put in line with the moved one, at its old distance. With the
        // moved handle at (0, 0, 0), the road point at (3, 0, 0) and an old distance of 5, it goes
        // to (8, 0, 0).
        if (k % 3 == 2 && k != n - 2) {
            if (k + 2 < n) Set(k + 2, P(k + 1) + Unit(P(k + 1) - P(k)) * VectorLength(P(k + 2) - P(k + 1)));
        } else if (k == n - 2 && c.closed) {
            // The last handle of a closed road faces point 1 across the join, so point 0 stands in
            // for the shared road point.
            Set(1, P(0) + Unit(P(k + 1) - P(k)) * VectorLength(P(0) - P(1)));
        } else if (k % 3 == 1 && k != 1) {
            // The mirrored case: the moved handle follows its road point, so the one before that
            // point is turned.
            Set(k - 2, P(k - 1) + Unit(P(k - 1) - P(k)) * VectorLength(P(k - 2) - P(k - 1)));
        } else if (k == 1 && c.closed && n >= 3) {
            // Across the join again, this time from point 1 to the last handle.
            Set(n - 2, P(n - 1) + Unit(P(0) - P(1)) * VectorLength(P(n - 2) - P(n - 1)));
        }
    }
    rebuildCounter = 2;
}

void TNode_GFX_TerraRoad::OnMouse(IDirect3DDevice8* device, DIMOUSESTATE state, int, float x, float y) {
    // First drags the point already selected, then picks a new one if the button is down.
    if (!editing || selectedRoad < 0 || selectedRoad >= roadCount) return;
    TerraRoadCurve& c = roads[selectedRoad];
    if (c.selectedPoint != -1) {
        // Both axes follow the mouse's sideways movement, at a quarter unit per count: 8 counts
        // move the point by 2 units. The axis flags decide which coordinate changes.
        float dx = moveAxisX && state.lX != 0 ? state.lX * 0.25f : 0.0f;
        float dz = moveAxisZ && state.lX != 0 ? state.lX * 0.25f : 0.0f;
        if (dx != 0.0f || dz != 0.0f) MoveControlPoint(dx, 0.0f, dz);
    }
    if (!device || state.rgbButtons[0] == 0) return;
    D3DXMATRIX world, view, projection, m;
    device->GetTransform(D3DTS_WORLD, &world);
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    MatrixMultiply(&m, &world, &view);
    MatrixMultiply(&m, &m, &projection);
    const TNode_Terra* terra = Terrain();
    // A click that hits no point clears the selection. If several points are hit, the one with the
    // highest index wins.
    c.selectedPoint = -1;
    for (int k = 0; k < c.pointCount; ++k) {
        D3DXVECTOR3 p = Ground(terra, D3DXVECTOR3(c.groundPoints[k][0], c.groundPoints[k][1], c.groundPoints[k][2]));
        float X = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
        float Y = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
        float Z = p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43;
        float W = p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44;
        // Points before the near plane are left out, and W must not be zero for the divisions
        // below.
        if (Z <= 0.0f || W == 0.0f) continue;
        // x and y are fractions of the view, with y growing downwards. The hit box reaches 1 / W
        // to each side, so at W = 50 it is 0.02 of the view and shrinks with distance.
        bool hit = ((X - 2) / W + 1) / 2 < x && x < ((X + 2) / W + 1) / 2 && (1 - (Y + 2) / W) / 2 < y &&
                   y < (1 - (Y - 2) / W) / 2;
        // The last point of a closed road lies on the first. Only the first can be picked, and
        // MoveControlPoint takes the last along.
        if (hit && !(c.closed && k == c.pointCount - 1)) c.selectedPoint = k;
    }
}

// ---------------------------------------------------------------- quads and bake

void TNode_GFX_TerraRoad::BuildQuadMeshes() {
    const TNode_Terra* t = Terrain();
    // Copies the terrain's triangles into each quad's buffer with coordinates for the baked
    // images, and measures the quad's box for culling. The images themselves are not touched.
    if (!t || !t->vertices) return;
    blocks.resize(quads.size());
    sharedIndices.resize(quads.size());
    for (size_t qi = 0; qi < quads.size(); ++qi) {
        TerraLayerQuad& q = quads[qi];
        blocks[qi].clear();
        if (q.cellCountX * q.cellCountZ <= 0) continue;
        // The grid may have shrunk since the layout: stay on its cells.
        if (q.cellX0 + q.cellCountX > t->vertsX - 1 || q.cellZ0 + q.cellCountZ > t->vertsZ - 1) continue;
        g_BufferManager.CreateVB(q.vertexBuffer, FVF_BILLBOARDVERTEX, q.cellCountX * q.cellCountZ * 6);
        // Zeroed before the lock, so a quad that cannot be filled is not drawn.
        q.triangleCount = 0;
        bool first = true;
        for (int x = q.cellX0; x <= q.cellX0 + q.cellCountX; ++x)
            for (int z = q.cellZ0; z <= q.cellZ0 + q.cellCountZ; ++z) {
                const TerraVertex& v = t->Vertex(x, z);
                if (first) {
                    q.bounds[0] = q.bounds[1] = v.x;
                    q.bounds[2] = q.bounds[3] = v.y;
                    q.bounds[4] = q.bounds[5] = v.z;
                    first = false;
                }
                q.bounds[0] = std::fmax(q.bounds[0], v.x);
                q.bounds[1] = std::fmin(q.bounds[1], v.x);
                q.bounds[2] = std::fmax(q.bounds[2], v.y);
                q.bounds[3] = std::fmin(q.bounds[3], v.y);
                q.bounds[4] = std::fmax(q.bounds[4], v.z);
                q.bounds[5] = std::fmin(q.bounds[5], v.z);
            }
        BillboardVertex* out = static_cast<BillboardVertex*>(g_BufferManager.LockVB(q.vertexBuffer));
        if (!out) continue;
        const float e = 0.5f / (float)texSize;
        q.triangleCount = FillCellBlocks(*t, q.cellX0, q.cellZ0, q.cellCountX, q.cellCountZ, kBlockCells, out,
                                         blocks[qi], [&](BillboardVertex* cell, int x, int z) {
                // Turns a grid column into the quad's image coordinate. In a quad 17 cells wide
                // the second column line gives 1 / 17 = 0.059.
                auto U = [&](int col) { return ((col * t->cellSizeX - t->sizeX / 2) - q.worldX0) * 0.5f / q.halfX; };
                auto V = [&](int row) { return (q.worldZ0 - (t->sizeZ / 2 - row * t->cellSizeZ)) * 0.5f / q.halfZ; };
                float u0 = U(x), v0 = V(z), u1 = U(x + 1), v1 = V(z + 1);
                // Edges at the image's border move in by half a texel, 0.5 / 1024 at the largest
                // size, so filtering does not reach past the image.
                if (u0 < 0.02f) u0 = e;
                if (v0 < 0.02f) v0 = e;
                if (u1 > 0.98f) u1 = 1.0f - e;
                if (v1 > 0.98f) v1 = 1.0f - e;
                t->FillUVCell(cell, x, z, u0, v0, u1, v1);
            });
        BuildSharedIndices(out, 3 * q.triangleCount, blocks[qi], sharedIndices[qi]);
        g_BufferManager.UnlockVB(q.vertexBuffer);
    }
    // The block lists are new, so their marks have to be derived again from the cells known so
    // far.
    MarkRoadBlocks();
}

void TNode_GFX_TerraRoad::MarkRoadCells(const TerraLayerQuad& q, bool baked) {
    // Brings roadCells up to date for one quad, row by row over the grid. After a bake the quad's
    // cells are cleared and those near a strip set again. After a failed bake all of them are set.
    const TNode_Terra* t = Terrain();
    if (!t || t->vertsX < 2 || t->vertsZ < 2) return;
    const int cellsX = t->vertsX - 1, cellsZ = t->vertsZ - 1;
    // A grid of another size starts with every cell marked, so quads not yet baked are treated as
    // having roads.
    if ((int)roadCells.size() != cellsX * cellsZ) roadCells.assign((size_t)cellsX * cellsZ, 1);
    const int x0 = std::max(0, q.cellX0), x1 = std::min(cellsX, q.cellX0 + q.cellCountX);
    const int z0 = std::max(0, q.cellZ0), z1 = std::min(cellsZ, q.cellZ0 + q.cellCountZ);
    for (int z = z0; z < z1; ++z)
        for (int x = x0; x < x1; ++x) roadCells[(size_t)z * cellsX + x] = baked ? 0 : 1;
    if (baked && x0 < x1 && z0 < z1) {
        // The bake camera's image is a little larger than the quad and the
        // edge cells read its edge texels: a cell plus a fiftieth of the
        // quad and a texel around each strip triangle covers both.
        const float margin = std::max(t->cellSizeX, t->cellSizeZ) + 0.04f * std::max(q.halfX, q.halfZ) +
                             2.0f * std::max(q.halfX, q.halfZ) / (float)std::max(texSize, 1);
        for (int r = 0; r < roadCount; ++r) {
            const TerraRoadCurve& c = roads[r];
            // The same conditions as in DrawRoadStrips. They have to stay alike, or cells would be
            // cleared under roads that were drawn.
            if (c.pointCount <= 1 || c.stripPairs < 2 || !g_BufferManager.IsValidVB(c.stripBuffer)) continue;
            const int capacity = (int)(g_BufferManager.vbSlots[c.stripBuffer.id].bytes / sizeof(BillboardVertex));
            const int verts = 2 * c.stripPairs;
            if (verts > capacity) continue;  // not drawn by the bake either
            const BillboardVertex* v = static_cast<const BillboardVertex*>(g_BufferManager.LockVB(c.stripBuffer));
            if (!v) {
                // Strips that cannot be read might lie anywhere, so the whole quad is marked.
                for (int z = z0; z < z1; ++z)
                    for (int x = x0; x < x1; ++x) roadCells[(size_t)z * cellsX + x] = 1;
                continue;
            }
            // In a strip every three neighbouring vertices form a triangle. Its bounding box is
            // marked, which may take in too many cells but not too few.
            for (int i = 0; i + 2 < verts; ++i) {
                const float minX = std::min({v[i].x, v[i + 1].x, v[i + 2].x}) - margin;
                const float maxX = std::max({v[i].x, v[i + 1].x, v[i + 2].x}) + margin;
                const float minZ = std::min({v[i].z, v[i + 1].z, v[i + 2].z}) - margin;
                const float maxZ = std::max({v[i].z, v[i + 1].z, v[i + 2].z}) + margin;
                // Cell x spans [x * w - sizeX / 2, (x + 1) * w - sizeX / 2];
                // cell z spans [sizeZ / 2 - (z + 1) * h, sizeZ / 2 - z * h].
                const int cx0 = std::max(x0, (int)std::floor((minX + t->sizeX / 2) / t->cellSizeX));
                const int cx1 = std::min(x1 - 1, (int)std::floor((maxX + t->sizeX / 2) / t->cellSizeX));
                // Rows count downwards from the largest z, so maxZ gives the first row and minZ
                // the last.
                const int cz0 = std::max(z0, (int)std::floor((t->sizeZ / 2 - maxZ) / t->cellSizeZ));
                const int cz1 = std::min(z1 - 1, (int)std::floor((t->sizeZ / 2 - minZ) / t->cellSizeZ));
                for (int z = cz0; z <= cz1; ++z)
                    for (int x = cx0; x <= cx1; ++x) roadCells[(size_t)z * cellsX + x] = 1;
            }
            g_BufferManager.UnlockVB(c.stripBuffer);
        }
    }
    MarkRoadBlocks();
}

void TNode_GFX_TerraRoad::MarkRoadBlocks() {
    // A block is used when at least one of its cells is marked or lies outside the grid. As long
    // as roadCells does not fit the grid, all blocks count as used.
    const TNode_Terra* t = Terrain();
    const int cellsX = t ? t->vertsX - 1 : 0, cellsZ = t ? t->vertsZ - 1 : 0;
    const bool known = cellsX > 0 && cellsZ > 0 && (int)roadCells.size() == cellsX * cellsZ;
    for (std::vector<TerraCellBlock>& list : blocks)
        for (TerraCellBlock& b : list) {
            b.used = !known;
            for (int z = b.cellZ0; z < b.cellZ1 && !b.used; ++z)
                for (int x = b.cellX0; x < b.cellX1 && !b.used; ++x)
                    if (x < 0 || z < 0 || x >= cellsX || z >= cellsZ || roadCells[(size_t)z * cellsX + x]) b.used = true;
        }
}

void TNode_GFX_TerraRoad::BakeCamera(const TerraLayerQuad& q, D3DXMATRIX* view, D3DXMATRIX* projection) {
    // Looks down from 100 units above the middle of the quad's image. Larger x is to the right and
    // larger z at the top, matching how u and v run over the quad.
    D3DXVECTOR3 eye(q.worldX0 + q.halfX, 100.0f, q.worldZ0 - q.halfZ);
    // Just short of 90 degrees, because a view exactly along the up vector leaves the look-at
    // matrix without a sideways direction.
    float yaw = 90.0f * kDegToRad, pitch = -89.999f * kDegToRad;
    D3DXVECTOR3 at = eye + D3DXVECTOR3(std::cos(yaw) * std::cos(pitch), std::sin(pitch), std::sin(yaw) * std::cos(pitch));
    MatrixLookAt(*view, eye, at, D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    D3DXMatrixIdentity(projection);
    // A perspective scale for strips at height 0, where the depth is 100: a point halfX from the
    // centre lands at 100.82 / 100 = 1.0082, just beyond the image's edge.
    projection->_11 = 100.82f / q.halfX;
    projection->_22 = 100.82f / q.halfZ;
    // Maps depth 1 to 0 and depth 800 to 1, so the strips at depth 100 lie well inside.
    projection->_33 = 800.0f / 799.0f;
    projection->_34 = 1.0f;
    projection->_43 = -800.0f / 799.0f;
}

namespace {

// Puts stage 0 back to texture times vertex colour after the mask pass has replaced it.
void StageModulate(IDirect3DDevice8* device) {
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
}

// One pass into the shared target: the strips drawn over black and copied
// into dest. False when the target or depth surface is missing.
bool BakePass(TNode_GFX_TerraRoad& road, IDirect3DDevice8* device, const TerraLayerQuad& quad, bool mask) {
    IDirect3DSurface8* rt = g_TextureManager.GetSurface(road.bakeTarget, 0);
    IDirect3DSurface8* ds = g_TextureManager.GetSurface(road.bakeDepth, 0);
    if (!rt || !ds) {
        if (rt) rt->Release();
        return false;
    }
    IDirect3DSurface8* oldRT = nullptr;
    IDirect3DSurface8* oldDS = nullptr;
    // Both getters add a reference, which is given back once the old surfaces are set again.
    device->GetRenderTarget(&oldRT);
    device->GetDepthStencilSurface(&oldDS);
    device->SetRenderTarget(rt, ds);
    // Black is neutral in both images: as mask it leaves the ground alone, as colour it adds
    // nothing.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    if (mask) {
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        // Takes the constant white instead of the texture's colour. Blended over black by its
        // alpha, each strip leaves its coverage: an alpha of 0.5 gives a mask of 0.5, which later
        // keeps half of the ground.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetRenderState(D3DRS_ALPHAREF, 0);
    }
    road.DrawRoadStrips(device);
    if (mask) StageModulate(device);
    device->SetRenderTarget(oldRT, oldDS);
    if (oldRT) oldRT->Release();
    if (oldDS) oldDS->Release();
    IDirect3DSurface8* dest = g_TextureManager.GetSurface(mask ? quad.texture2 : quad.texture1, 0);
    if (dest) {
        // CopyRects neither scales nor converts, so the quad's images need the target's size and
        // format. The copy comes after the old target is set again.
        device->CopyRects(rt, nullptr, 0, dest, nullptr);
        dest->Release();
    }
    rt->Release();
    return true;
}

}  // namespace

void TNode_GFX_TerraRoad::BakeQuadTextures(IDirect3DDevice8* device, TerraLayerQuad quad) {
    // Bakes the mask and then the colour through the same camera, so the two images match texel
    // for texel. The caller's view and projection are restored at the end, while depth test and
    // lighting are left switched on.
    if (!device) return;
    D3DXMATRIX oldView, oldProjection, view, projection;
    device->GetTransform(D3DTS_VIEW, &oldView);
    device->GetTransform(D3DTS_PROJECTION, &oldProjection);
    BakeCamera(quad, &view, &projection);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);

    bool baked = BakePass(*this, device, quad, true);
    if (baked) {
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        baked = BakePass(*this, device, quad, false);
    } else {
        StageModulate(device);
    }
    // Also told of a failure, so that the quad's cells are then marked as a whole.
    MarkRoadCells(quad, baked);

    device->SetTransform(D3DTS_VIEW, &oldView);
    device->SetTransform(D3DTS_PROJECTION, &oldProjection);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

void TNode_GFX_TerraRoad::DrawRoadStrips(IDirect3DDevice8* device) {
    // Draws all strips with the camera and stage states already set, so both bake passes can share
    // it. Depth is not written, and where roads cross the later one blends over the earlier.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // Both factors: the strips blend by their alpha whatever the states
    // the last draw before the bake left.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetVertexShader(FVF_BILLBOARDVERTEX);
    for (int r = 0; r < roadCount; ++r) {
        const TerraRoadCurve& c = roads[r];
        // Two pairs are the least that make a surface.
        if (c.pointCount <= 1 || c.stripPairs < 2 || !g_BufferManager.IsValidVB(c.stripBuffer)) continue;
        g_TextureManager.SetTexture(0, c.texture);
        g_BufferManager.SetStream(0, c.stripBuffer);
        // A strip has two triangles fewer than vertices: 49 pairs are 98 vertices and 96
        // triangles.
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2 * c.stripPairs - 2);
    }
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

void TNode_GFX_TerraRoad::Render(IDirect3DDevice8* device) {
    if (!device || !g_TextureManager.IsLoaded(bakeTarget) || !g_TextureManager.IsLoaded(bakeDepth)) return;
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    for (size_t qi = 0; qi < quads.size(); ++qi) {
        const TerraLayerQuad& q = quads[qi];
        // Both images or neither: the mask alone would leave a black road, the colour alone would
        // only brighten the ground.
        if (q.triangleCount <= 0 || !g_TextureManager.IsLoaded(q.texture2) || !g_TextureManager.IsLoaded(q.texture1))
            continue;
        D3DXVECTOR3 corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = D3DXVECTOR3(q.bounds[(i & 1) ? 0 : 1], q.bounds[(i & 2) ? 2 : 3], q.bounds[(i & 4) ? 4 : 5]);
        if (!AABBInFrustum(corners, g_FrustumPlanes)) continue;
        int drawn = q.triangleCount;
        if (qi < blocks.size() && !blocks[qi].empty()) {
            drawn = VisibleCellRuns(blocks[qi], runs);
        } else {
            // Without a block list the whole quad is drawn as a single run.
            runs.assign(1, TerraCellRun{0, q.triangleCount, 0});
        }
        if (drawn <= 0) continue;
        // The mask pass has to come first, as it clears the ground under the road to which the
        // next pass adds the colour. Both passes use the same runs and so cover the same pixels.
        g_TextureManager.SetTexture(0, q.texture2);
        g_BufferManager.SetStream(0, q.vertexBuffer);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
        DrawCellRuns(device, runs, qi < sharedIndices.size() ? sharedIndices[qi] : ResourceId(), 3 * q.triangleCount);
        g_TextureManager.SetTexture(0, q.texture1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        DrawCellRuns(device, runs, qi < sharedIndices.size() ? sharedIndices[qi] : ResourceId(), 3 * q.triangleCount);
        TScene::AddDrawnCount(drawn / 3);
    }
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetVertexShader(FVF_BILLBOARDVERTEX);
    device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    device->LightEnable(0, FALSE);

    if (editing && selectedRoad >= 0 && selectedRoad < roadCount) {
        const TerraRoadCurve& c = roads[selectedRoad];
        if (c.pointCount > 1 && c.segmentCount >= 1 && g_BufferManager.IsValidVB(c.lineBuffer)) {
            // Without the depth test the curve stays visible behind hills.
            device->SetRenderState(D3DRS_ZENABLE, FALSE);
            // With no texture bound the line shows its yellow and white vertex colours.
            device->SetTexture(0, nullptr);
            g_BufferManager.SetStream(0, c.lineBuffer);
            // A line strip has one line fewer than vertices.
            device->DrawPrimitive(D3DPT_LINESTRIP, 0, kTerraRoadLineVerts * c.segmentCount - 1);
            device->SetRenderState(D3DRS_ZENABLE, TRUE);
        }
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        if (CMesh* m = g_MeshManager.GetMesh(marker)) {
            m->ScaleToSizeY(2.0f);
            for (int k = 0; k < c.pointCount; ++k) {
                // This marker would sit exactly on that of point 0.
                if (c.closed && k == c.pointCount - 1) continue;
                m->SetPosition(c.groundPoints[k][0], c.groundPoints[k][1], c.groundPoints[k][2]);
                bool sel = k == c.selectedPoint;
                // Magenta is the selected point, green a point on the road, cyan a handle.
                device->SetRenderState(D3DRS_AMBIENT, sel ? 0xFFFF00FF : (k % 3 == 0 ? 0xFF00FF00 : 0xFF00FFFF));
                if (sel) {
                    m->showAxes = 1;
                    m->selectedAxis = markerAxis;
                }
                m->Render(device);
                // One mesh serves all markers, so the axes are switched off again before the next
                // is drawn.
                m->showAxes = 0;
                m->selectedAxis = 0;
            }
        }
    }

    // Undoes the ambient light, the disabled light and the blend states set above, which would
    // otherwise carry over into later draws.
    device->SetRenderState(D3DRS_AMBIENT, 0xFF191919);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

void TNode_GFX_TerraRoad::SaveQuadTextures() {
    // Writes each quad's colour and mask image to numbered bitmaps. Numbers run along z first and
    // then x, following LayoutQuads. An image without a surface is passed over, and a failed save
    // is logged without stopping the rest.
    for (size_t i = 0; i < quads.size(); ++i) {
        char path[128];
        if (IDirect3DSurface8* s = g_TextureManager.GetSurface(quads[i].texture1, 0)) {
            std::snprintf(path, sizeof path, "Texture/TerraLayers/RoadQuad%i.bmp", (int)i);
            if (FAILED(D3DXSaveSurfaceToFileA(path, D3DXIFF_BMP, s, nullptr, nullptr)))
                g_Log.Write(std::string(path) + " could not be saved");
            s->Release();
        }
        if (IDirect3DSurface8* s = g_TextureManager.GetSurface(quads[i].texture2, 0)) {
            std::snprintf(path, sizeof path, "Texture/TerraLayers/RoadQuadMask%i.bmp", (int)i);
            if (FAILED(D3DXSaveSurfaceToFileA(path, D3DXIFF_BMP, s, nullptr, nullptr)))
                g_Log.Write(std::string(path) + " could not be saved");
            s->Release();
        }
    }
}
