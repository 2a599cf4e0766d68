// The race node's editors, acting only while the node's editing flag is set:
// the waypoint editor (editorEnabled 1) moves, inserts, deletes, reorders and
// picks the points of the loop and sets their speed limits and terrain flags;
// dust-cell painting (editorEnabled 0) adds and removes terrain cells with a
// click. Without a linked terrain nothing that needs a height is done.
#include <algorithm>
#include <cstdint>

#include "engine/Input.h"
#include "race/TNode_GameLogic.h"
#include "race/WaypointEdit.h"
#include "scene/TScene.h"
#include "terrain/TNode_Terra.h"

// Edits the waypoint loop and the painted dust cells from keyboard and mouse. The free functions
// change a WaypointPath or a cell list alone; the node's methods wrap them, fetch heights from the
// terrain and refresh the waypoint line where its shape changes. OnEditorKeyboard stores the held
// keys that OnEditorMouse later reads, so it has to run first for a drag to see them. The edits of
// a single point go through path.selected, and an index outside the list means that nothing is
// selected.
Waypoint* SelectedWaypoint(WaypointPath& path) {
    if (path.selected < 0 || path.selected >= (int)path.points.size()) return nullptr;
    return &path.points[(size_t)path.selected];
}

bool InsertWaypointAfterSelection(WaypointPath& path, float x, float y, float z) {
    // The count is 16 bits wide and must stay the number of points.
    if (path.points.size() >= UINT16_MAX) return false;
    Waypoint w;
    w.x = x;
    w.y = y;
    w.z = z;
    // -1 marks a point without a speed limit; AdjustWaypointSpeedLimit leaves such a point alone.
    w.Spd_L = -1.0f;
    w.UseTr = 1;
    size_t at = path.points.size();
    // With four points and selection 1 the new point lands at index 2; without a valid selection
    // it goes to the end. Either way it becomes the selected one.
    if (SelectedWaypoint(path)) at = (size_t)path.selected + 1;
    path.points.insert(path.points.begin() + (std::ptrdiff_t)at, w);
    path.count = (uint16_t)path.points.size();
    path.selected = (int)at;
    return true;
}

// Refuses to remove the last remaining point. The selection steps back to the previous point, or
// stays at 0 when the first one was deleted.
bool DeleteSelectedWaypoint(WaypointPath& path) {
    if (!SelectedWaypoint(path) || path.points.size() <= 1) return false;
    path.points.erase(path.points.begin() + path.selected);
    path.count = (uint16_t)path.points.size();
    path.selected = path.selected > 0 ? path.selected - 1 : 0;
    return true;
}

// Without a valid selection a forward step starts at the first point and a backward step at the
// last; otherwise the index wraps round the loop.
void StepWaypointSelection(WaypointPath& path, int step) {
    const int n = (int)path.points.size();
    if (n == 0) return;
    if (path.selected < 0 || path.selected >= n)
        path.selected = step > 0 ? 0 : n - 1;
    else
        path.selected = WrapIndex(path.selected + step, n);
}

void AdjustWaypointSpeedLimit(Waypoint& w, float delta) {
    if (w.Spd_L == -1.0f) return;
    // The floor of 1 keeps a limit from ever sliding into the -1 marker: 1.2 with a delta of -0.5
    // gives 1.
    w.Spd_L = std::max(1.0f, w.Spd_L + delta);
}

// Switching a limit off discards its value; switching it on again starts from 4.
void ToggleWaypointSpeedLimit(Waypoint& w) { w.Spd_L = w.Spd_L == -1.0f ? 4.0f : -1.0f; }

// A B C becomes B C A. The start line stands at the last point, so it moves from C to A, while
// path.selected keeps its index and so names another point.
void RotateWaypointLoopLeft(WaypointPath& path) {
    if (!path.points.empty()) std::rotate(path.points.begin(), path.points.begin() + 1, path.points.end());
}

void RotateWaypointLoopRight(WaypointPath& path) {
    if (!path.points.empty()) std::rotate(path.points.rbegin(), path.points.rbegin() + 1, path.points.rend());
}

// The former first point becomes the last one and with it the start line; the selected index is
// not mirrored.
void ReverseWaypointLoop(WaypointPath& path) { std::reverse(path.points.begin(), path.points.end()); }

// Expects px and py as fractions of the screen, 0 to 1 from the top left, and returns the hit with
// the smallest depth, or -1.
int PickWaypointOnScreen(const WaypointPath& path, const D3DXMATRIX& m, float px, float py) {
    int picked = -1;
    float best = 500000.0f;
    for (size_t i = 0; i < path.points.size(); ++i) {
        const Waypoint& w = path.points[i];
        D3DXVECTOR4 c;
        const D3DXVECTOR4 p(w.x, w.y, w.z, 1.0f);
        D3DXVec4Transform(&c, &p, &m);
        // A point at or behind the eye plane has no place on the screen.
        if (c.w <= 0.0f) continue;
        if (!(c.z > 0.0f && c.z < best)) continue;
        const float h = i == 0 ? 3.0f : 2.0f;
        // The box is widened in clip space before the division, so it shrinks with distance: c.x =
        // 0, h = 2 and c.w = 20 give 0.45 to 0.55.
        const float left = ((c.x - h) / c.w + 1.0f) / 2.0f, right = ((c.x + h) / c.w + 1.0f) / 2.0f;
        const float top = (1.0f - (c.y + h) / c.w) / 2.0f, bottom = (1.0f - (c.y - h) / c.w) / 2.0f;
        if (px > left && px < right && py > top && py < bottom) {
            picked = (int)i;
            best = c.z;
        }
    }
    return picked;
}

// Only an exact match is removed, so a list that starts without duplicates stays so.
void ToggleDustCell(std::vector<DustCell>& cells, int x, int z) {
    auto hit = std::find_if(cells.begin(), cells.end(), [&](const DustCell& c) { return c.x == x && c.z == z; });
    if (hit != cells.end())
        cells.erase(hit);
    else
        cells.push_back(DustCell{x, z});
}

namespace {

// The linked terrain, looked up again while the link is empty.
TNode_Terra* EditTerrain(TNode_GameLogic& n) {
    if (!n.Terrain() && n.links.size() > TNode_GameLogic::LinkTerra && n.links[TNode_GameLogic::LinkTerra])
        *n.links[TNode_GameLogic::LinkTerra] = TScene::FindNodeByType("Terra");
    return n.Terrain();
}

}  // namespace

void TNode_GameLogic::DragWaypoint(float dx, float dz) {
    Waypoint* w = SelectedWaypoint(path);
    TNode_Terra* terra = EditTerrain(*this);
    if (!w || !terra) return;
    w->x += dx;
    w->z += dz;
    terra->GetHeightAt(w->x, &w->y, w->z);
    // The number of points is unchanged, so refilling the existing vertex buffer is enough.
    FillWaypointLine();
}

void TNode_GameLogic::MoveWaypointToEye(float x, float z) {
    Waypoint* w = SelectedWaypoint(path);
    TNode_Terra* terra = EditTerrain(*this);
    if (!w || !terra) return;
    w->x = x;
    w->z = z;
    terra->GetHeightAt(w->x, &w->y, w->z);
    FillWaypointLine();
}

void TNode_GameLogic::InsertWaypoint(float x, float z) {
    TNode_Terra* terra = EditTerrain(*this);
    if (!terra) return;
    float y = 0.0f;
    terra->GetHeightAt(x, &y, z);
    // One more point needs one more vertex, so the buffer is created anew instead of only
    // refilled.
    if (InsertWaypointAfterSelection(path, x, y, z)) RebuildWaypointLine();
}

void TNode_GameLogic::DeleteWaypoint() {
    if (DeleteSelectedWaypoint(path)) RebuildWaypointLine();
}

void TNode_GameLogic::SelectNextWaypoint() { StepWaypointSelection(path, 1); }

void TNode_GameLogic::SelectPrevWaypoint() { StepWaypointSelection(path, -1); }

void TNode_GameLogic::AdjustSpeedLimit(float delta) {
    if (Waypoint* w = SelectedWaypoint(path)) AdjustWaypointSpeedLimit(*w, delta);
}

void TNode_GameLogic::ToggleSpeedLimit() {
    if (Waypoint* w = SelectedWaypoint(path)) ToggleWaypointSpeedLimit(*w);
}

void TNode_GameLogic::ToggleUseTerrain() {
    // Flips between 0 and 1 and relies on the flag holding one of the two.
    if (Waypoint* w = SelectedWaypoint(path)) w->UseTr = 1 - w->UseTr;
}

// The line needs no refill after a rotation or a reversal, because the closed loop keeps the same
// segments.
void TNode_GameLogic::RotateWaypointsLeft() { RotateWaypointLoopLeft(path); }

void TNode_GameLogic::RotateWaypointsRight() { RotateWaypointLoopRight(path); }

void TNode_GameLogic::ReverseWaypoints() { ReverseWaypointLoop(path); }

void TNode_GameLogic::PickWaypoint(IDirect3DDevice8* device, float px, float py) {
    if (!device) return;
    D3DXMATRIX world, view, proj, m;
    device->GetTransform(D3DTS_WORLD, &world);
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &proj);
    D3DXMatrixMultiply(&m, &world, &view);
    D3DXMatrixMultiply(&m, &m, &proj);
    // A click that hits no point stores -1 and so clears the selection.
    path.selected = PickWaypointOnScreen(path, m, px, py);
}

void TNode_GameLogic::OnEditorKeyboard(const BYTE* keys, DIDEVICEOBJECTDATA* events, int count) {
    if (!editorEnabled || !keys) return;
    // Refreshed even when no key events arrived, so that a released key stops the drag.
    editKeyZ = KeyHeld(keys, DIK_Z) ? 1 : 0;
    editKeyC = KeyHeld(keys, DIK_C) ? 1 : 0;
    editKeyL = KeyHeld(keys, DIK_L) ? 1 : 0;
    if (!events || count <= 0) return;
    if (count > kKeyEventCapacity) count = kKeyEventCapacity;
    for (int i = 0; i < count; ++i) {
        const DIDEVICEOBJECTDATA* e = &events[i];
        // Each event is tested alone, so edits follow the order of the key presses and two presses
        // in one batch act twice.
        if (KeyPressed(e, 1, DIK_Y)) DeleteWaypoint();
        if (KeyPressed(e, 1, DIK_U)) MoveWaypointToEye(g_CameraEye.x, g_CameraEye.z);
        if (KeyPressed(e, 1, DIK_P)) InsertWaypoint(g_CameraEye.x, g_CameraEye.z);
        if (KeyPressed(e, 1, DIK_RBRACKET)) SelectNextWaypoint();
        if (KeyPressed(e, 1, DIK_LBRACKET)) SelectPrevWaypoint();
        if (KeyPressed(e, 1, DIK_J)) ToggleSpeedLimit();
        if (KeyPressed(e, 1, DIK_H)) ToggleUseTerrain();
        if (KeyPressed(e, 1, DIK_T)) RotateWaypointsLeft();
        if (KeyPressed(e, 1, DIK_R)) RotateWaypointsRight();
        if (KeyPressed(e, 1, DIK_F)) ReverseWaypoints();
    }
}

void TNode_GameLogic::OnEditorMouse(IDirect3DDevice8* device, const DIMOUSESTATE& state, int buttons, float x,
                                    float y) {
    if (editorEnabled) {
        // Both axes are driven by horizontal mouse movement; Z and C choose which: 40 counts move
        // the point 10 units.
        const float dx = editKeyZ ? 0.25f * (float)state.lX : 0.0f;
        const float dz = editKeyC ? 0.25f * (float)state.lX : 0.0f;
        DragWaypoint(dx, dz);
        if (editKeyL) AdjustSpeedLimit(0.001f * (float)state.lZ);
        // Comes after the drag, so movement in the same call still applies to the previous
        // selection.
        if (state.rgbButtons[0]) PickWaypoint(device, x, y);
        return;
    }
    TNode_Terra* terra = EditTerrain(*this);
    if (!terra) return;
    terra->PickCell(device, x, y, &pickedCellX, &pickedCellZ);
    if (buttons != 1) return;
    // Starting from -1 lets a pick that finds no cell leave the list unchanged.
    int cx = -1, cz = -1;
    terra->PickCell(device, x, y, &cx, &cz);
    if (cx != -1 && cz != -1) ToggleDustCell(dustCells, cx, cz);
}
