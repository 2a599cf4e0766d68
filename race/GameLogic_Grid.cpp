// Start grid, start line and the waypoint line along the closed loop.
#include <cmath>

#include "engine/Log.h"
#include "race/DataLists.h"
#include "race/TNode_GameLogic.h"
#include "scene/TScene.h"
#include "terrain/TNode_Terra.h"

namespace {

// Lays out the race from the waypoint loop, whose last point is the start line and whose first
// point gives the starting direction. PlaceCarsOnGrid and PlaceStartLine share that heading, so
// cars and line agree; both have to run again after the loop's order changes. RebuildWaypointLine
// sizes the vertex buffer and FillWaypointLine writes it.
constexpr float kDegrees = 57.29577951308232f;
constexpr DWORD kLineColour = 0xFFFFFF00;

// (along, side) offsets from the start line, in the order they are filled.
const float kGridPlaces[4][2] = {{-6.0f, 4.0f}, {-6.0f, -4.0f}, {-15.0f, 4.0f}, {-15.0f, -4.0f}};

}  // namespace

float SegmentHeading(float dx, float dz) {
    if (dx == 0.0f && dz == 0.0f) return 0.0f;
    float a = std::atan2(dz, dx) * kDegrees;
    // atan2 yields -180 to 180, so -90 becomes 270. A tiny negative angle can round to exactly 360
    // after the addition, which the next line turns into 0.
    if (a < 0.0f) a += 360.0f;
    if (a >= 360.0f) a -= 360.0f;
    return a;
}

// Heading from the start line (the last waypoint) to the first waypoint; 0
// for a loop of fewer than two points.
static float StartHeading(const WaypointPath& path) {
    if (path.points.size() < 2) return 0.0f;
    const Waypoint& l = path.points.back();
    const Waypoint& f = path.points.front();
    return SegmentHeading(f.x - l.x, f.z - l.z);
}

void TNode_GameLogic::PlaceCarsOnGrid() {
    const float a = StartHeading(path);
    const float ar = a / kDegrees;
    const float lx = path.points.empty() ? 0.0f : path.points.back().x;
    const float lz = path.points.empty() ? 0.0f : path.points.back().z;
    TNode_Terra* terra = Terrain();
    int k = 0;
    // Runs downwards so that slot 0 takes the rearmost of the places used. k advances only for
    // cars actually placed, so empty slots leave no gap.
    for (int slot = 3; slot >= 0; --slot) {
        if (carType[slot] == -1) continue;
        if (carType[slot] < 0 || carType[slot] >= (int)g_CarList.size()) {
            char line[96];
            std::snprintf(line, sizeof line,
                          "GameLogic: car type %d of slot %d is not in the car list; the slot stays empty.",
                          carType[slot], slot);
            g_Log.Write(line);
            // Marks the slot empty, so a later call skips it without logging again.
            carType[slot] = -1;
            continue;
        }
        CCar& car = g_Cars[slot];
        car.SetParams(g_CarList[carType[slot]]);
        car.LoadMeshes();
        car.CreatePhysics(15 + slot);
        car.Reset();
        const float along = kGridPlaces[k][0], side = kGridPlaces[k][1];
        ++k;
        float pos[3];
        // Rotates the offset into the start direction: at 90 degrees, along -6 and side 4 give x -
        // 4 and z - 6, which is behind the line.
        pos[0] = lx + along * std::cos(ar) - side * std::sin(ar);
        pos[2] = lz + along * std::sin(ar) + side * std::cos(ar);
        float y = 0.0f;
        if (terra) terra->GetHeightAt(pos[0], &y, pos[2]);
        pos[1] = y + 1.75f;
        const float angles[3] = {0.0f, -ar, 0.0f};
        car.SetBodyPose(pos, angles);
        car.isAI = slot == 0 ? 0 : 1;
        car.active = 0;
        car.started = 0;
    }
    // Starts the camera facing back at the cars; UpdateCamera then swings it round to the heading.
    cameraYaw = a + 180.0f;
}

void TNode_GameLogic::PlaceStartLine() {
    if (links.size() <= LinkStartLine || !links[LinkStartLine]) return;
    if (!links[LinkStartLine]->node) *links[LinkStartLine] = TScene::FindNodeByName("st_line");
    TNode* line = links[LinkStartLine]->node;
    if (!line || path.points.empty()) return;
    const Waypoint& l = path.points.back();
    line->dirty = 2;
    line->position = D3DXVECTOR3(l.x, l.y + 0.5f * line->scale.x, l.z);
    // The added 90 degrees lay the line's local x axis across the track: heading 0 turns it to
    // point along z.
    const float b = (StartHeading(path) + 90.0f) / kDegrees;
    D3DXMATRIX& r = line->rotation;
    D3DXMatrixIdentity(&r);
    r._11 = std::cos(b);
    r._13 = std::sin(b);
    r._31 = -std::sin(b);
    r._33 = std::cos(b);
}

void TNode_GameLogic::RebuildWaypointLine() {
    // The extra vertex closes the loop. path.count has to equal the number of points, because
    // FillWaypointLine writes by the size of the list.
    g_BufferManager.CreateVB(path.lineVB, 0x152, path.count + 1);
    FillWaypointLine();
}

void TNode_GameLogic::FillWaypointLine() {
    if (path.points.empty()) return;
    if (!links.empty() && links[LinkTerra] && !links[LinkTerra]->node)
        *links[LinkTerra] = TScene::FindNodeByType("Terra");
    TNode_Terra* terra = Terrain();
    if (!terra) return;
    // Overwrites the stored height of the points themselves, whatever their UseTr says.
    for (Waypoint& w : path.points) terra->GetHeightAt(w.x, &w.y, w.z);
    BillboardVertex* v = static_cast<BillboardVertex*>(g_BufferManager.LockVB(path.lineVB));
    if (!v) return;
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    const size_t n = path.points.size();
    for (size_t i = 0; i <= n; ++i) {
        // For three points the vertices are 0, 1, 2 and 0 again.
        const Waypoint& w = path.points[i % n];
        v[i] = BillboardVertex(D3DXVECTOR3(w.x, w.y, w.z), up, 0.0f, 0.0f, kLineColour);
    }
    g_BufferManager.UnlockVB(path.lineVB);
}
