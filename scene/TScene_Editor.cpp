/*
 * Turns mouse and keys into changes of a stopped scene, and keeps the name of the last scene in a
 * small text file. EditorKeyboard sets the tool and axis flags, EditorMouse applies them to the
 * selected node and chooses a new one on a click, and EditorRenderSelected shows the same flags as
 * highlighted axes. ReadSceneIni fills lastScene, without which LoadLastScene and SaveLastScene
 * refuse to work. CountSection walks the grammar of TScene::ReadSection, so a change to one
 * belongs in both.
 */
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Math3D.h"
#include "platform/win32/FileOpen.h"
#include "scene/SceneTokens.h"
#include "scene/TScene.h"

// The scene editor: while the scene is loaded but not running, the mouse and
// keys pick a SceneObjects node, choose a tool and axes and drag the node;
// the picked node is drawn with an axis gizmo.

namespace {

const DWORD kAmbient = 0xff191919;
const float kDragFactor = 0.05f;
const float kFarthestPick = 500000.0f;

const char kSceneIni[] = "Scene.ini";
const char kScenesFolder[] = "Data/Scenes/";
const char kLastScenePrefix[] = "Last_Scene=\"";
const char kLodPrefix[] = "SceneLOD=";

}  // namespace

// Tool 2 moves, 3 rotates and 4 scales; 1 leaves the node alone. The tool stays until another is
// chosen, while the axes last only as long as their keys are held.
void TScene::EditorKeyboard(const BYTE* keys, DIDEVICEOBJECTDATA* events, int count) {
    if (!keys) return;
    if (KeyHeld(keys, DIK_LSHIFT)) {
        // Tested in this order, so with several held the last one wins.
        if (KeyHeld(keys, DIK_E)) editTool = 1;
        if (KeyHeld(keys, DIK_R)) editTool = 2;
        if (KeyHeld(keys, DIK_T)) editTool = 3;
        if (KeyHeld(keys, DIK_Y)) editTool = 4;
    }
    // The keys Z, X and C stand for the axes x, y and z in that order, so the X key drives the y
    // axis.
    axisX = KeyHeld(keys, DIK_Z) ? 1 : 0;
    axisY = KeyHeld(keys, DIK_X) ? 1 : 0;
    axisZ = KeyHeld(keys, DIK_C) ? 1 : 0;
    if (selected) selected->OnKeyboard(keys, events, count);
}

void TScene::EditorMouse(DIMOUSESTATE state, int buttonState, float x, float y) {
    if (selected) {
        // A kind with an editing mode of its own takes the mouse over.
        if (selected->editing) {
            selected->OnMouse(device, state, buttonState, x, y);
            return;
        }
        // Only sideways movement counts: 40 mouse steps give 2.0, applied to each axis whose key
        // is held.
        const float m = (float)state.lX * kDragFactor;
        const float dx = axisX ? m : 0.0f, dy = axisY ? m : 0.0f, dz = axisZ ? m : 0.0f;
        // Called also without movement, so a dragged node stays dirty.
        if (editTool == 2) selected->Move(dx, dy, dz);
        if (editTool == 3) selected->Rotate(dx, dy, dz);
        if (editTool == 4) selected->Scale(dx, dy, dz);
    }
    if (buttonState != 1) return;

    D3DXMATRIX world, view, proj, wv, m;
    D3DXMatrixIdentity(&world);
    D3DXMatrixIdentity(&view);
    D3DXMatrixIdentity(&proj);
    // Without a device the matrices stay identity, so node positions are tested as if already
    // projected.
    if (device) {
        device->GetTransform(D3DTS_WORLD, &world);
        device->GetTransform(D3DTS_VIEW, &view);
        device->GetTransform(D3DTS_PROJECTION, &proj);
    }
    MatrixMultiply(&wv, &world, &view);
    MatrixMultiply(&m, &wv, &proj);

    // Deselects before searching, so a click on empty space leaves nothing selected. Clicking the
    // same node again sends it OnSelect(false) and then OnSelect(true).
    if (selected) {
        selected->editing = 0;
        selected->OnSelect(false);
        selected = nullptr;
    }
    // Holds the depth of the nearest hit so far; each hit lowers it, so of overlapping nodes the
    // nearest wins, and at equal depth the earlier one.
    float best = kFarthestPick;
    for (TNode* n : sceneObjects.children) {
        const D3DXVECTOR3& p = n->position;
        // The position as a row vector with w = 1 times the combined matrix, which is why world,
        // view and projection are multiplied in that order.
        const float cx = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
        const float cy = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
        const float cz = p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43;
        const float cw = p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44;
        // cw 0 or less lies at or behind the eye: no screen square to test.
        if (!(cz > 0.0f && cz < best) || !(cw > 0.0f)) continue;
        const float r = n->radius;
        // Maps -1..1 after the division to screen fractions 0..1. With cx = 0, cw = 10 and r = 1
        // the square runs from 0.45 to 0.55. The vertical formula is flipped, as y grows downwards
        // on the screen.
        const float left = ((cx - r) / cw + 1.0f) * 0.5f;
        const float right = ((cx + r) / cw + 1.0f) * 0.5f;
        const float top = (1.0f - (cy + r) / cw) * 0.5f;
        const float bottom = (1.0f - (cy - r) / cw) * 0.5f;
        if (left < x && x < right && top < y && y < bottom) {
            selected = n;
            best = cz;
        }
    }
    if (selected && pickAction == 1) {
        // While this stays set, EditorMouse passes the mouse to the node and returns before
        // dragging or picking. It is set before OnSelect, so a change made there stands.
        selected->editing = 1;
        selected->OnSelect(true);
    }
}

void TScene::EditorRenderSelected(TNode* node) {
    if (device) device->SetRenderState(D3DRS_AMBIENT, kAmbient);
    if (node->visible) node->Render(device);
    node->RenderGFX(device);
    if (!device) return;

    BillboardVertex* v = static_cast<BillboardVertex*>(g_BufferManager.LockVB(gizmoBuffer));
    if (!v) return;
    const float r = node->radius;
    // The order x, z, y fixes the vertex numbers: the highlighted copies start at 6 for x, 8 for z
    // and 10 for y, which the draw calls below rely on.
    const float ends[3][3] = {{r, 0, 0}, {0, 0, r}, {0, r, 0}};  // x, z, y
    const DWORD colours[3] = {0xff00ffff, 0xffffff00, 0xffffffff};
    const D3DXVECTOR3& at = node->position;
    for (int line = 0; line < 3; ++line) {
        for (int e = 0; e < 2; ++e) {
            BillboardVertex& a = v[2 * line + e];
            // The first point of each line is its far end, one radius away; the second is the
            // node's position.
            const float* d = e == 0 ? ends[line] : nullptr;
            a.x = at.x + (d ? d[0] : 0.0f);
            a.y = at.y + (d ? d[1] : 0.0f);
            a.z = at.z + (d ? d[2] : 0.0f);
            a.diffuse = colours[line];
            BillboardVertex& h = v[6 + 2 * line + e];
            h.x = a.x;
            h.y = a.y;
            h.z = a.z;
            h.diffuse = 0xffff00ff;
        }
    }
    g_BufferManager.UnlockVB(gizmoBuffer);

    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Lets the lines show through anything in front of them, and lets a highlight cover the axis
    // line at the same depth.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetTexture(0, nullptr);
    g_BufferManager.SetStream(0, gizmoBuffer);
    device->DrawPrimitive(D3DPT_LINELIST, 0, 3);
    if (axisX) device->DrawPrimitive(D3DPT_LINELIST, 6, 1);
    if (axisY) device->DrawPrimitive(D3DPT_LINELIST, 10, 1);
    if (axisZ) device->DrawPrimitive(D3DPT_LINELIST, 8, 1);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_AMBIENT, kAmbient);
}

// ---------------------------------------------------------------- files

void TScene::ReadSceneIni() {
    // Cleared first, so each early return below leaves no scene name unless a whole one was
    // copied.
    lastScene[0] = 0;
    std::ifstream in(Win32_ResolvePath(kSceneIni), std::ios::in | std::ios::binary);
    if (!in) return;

    char t[kSceneTokenSize];
    if (!ReadSceneToken(in, t, sizeof t)) return;
    // Without the terminating zero the prefix is 12 long, so Last_Scene="a.txt" with 18 characters
    // leaves 18 - 12 - 1 = 5 for the name. An empty name has 13 and fails the test for prefix + 2.
    const size_t prefix = sizeof kLastScenePrefix - 1;
    const size_t len = std::strlen(t);
    // The name must come whole between its quotes and fit the field: a cut
    // name would be another file's.
    if (len < prefix + 2 || std::strncmp(t, kLastScenePrefix, prefix) != 0 || t[len - 1] != '"') {
        g_Log.Write("Scene.ini: no scene name, last scene cleared");
        return;
    }
    const size_t nameLen = len - prefix - 1;
    if (nameLen >= sizeof lastScene) {
        g_Log.Write("Scene.ini: scene name too long, last scene cleared");
        return;
    }
    std::memcpy(lastScene, t + prefix, nameLen);
    lastScene[nameLen] = 0;

    if (!ReadSceneToken(in, t, sizeof t)) return;
    const size_t lodPrefix = sizeof kLodPrefix - 1;
    if (std::strncmp(t, kLodPrefix, lodPrefix) != 0) return;
    const char* digits = t + lodPrefix;
    char* end = nullptr;
    errno = 0;
    // Base 0 also accepts 0x10 as 16 and 010 as 8. The level changes only if the whole rest of the
    // token is a number that fits.
    long level = std::strtol(digits, &end, 0);
    if (end == digits || *end != 0 || errno == ERANGE || level < INT_MIN || level > INT_MAX) return;
    sceneLOD = (int)level;
}

HRESULT TScene::WriteSceneIni() {
    // The prefix already holds the opening quotation mark, so only the closing one is added here.
    const std::string text =
        std::string(kLastScenePrefix) + lastScene + "\"\n" + kLodPrefix + std::to_string(sceneLOD) + "\n";
    if (!Win32_ReplaceFileBytes(kSceneIni, text.data(), text.size())) {
        g_Log.Write("Scene.ini could not be written");
        return E_FAIL;
    }
    return 0;
}

HRESULT TScene::LoadLastScene() {
    if (!lastScene[0]) return E_FAIL;
    return LoadScene((std::string(kScenesFolder) + lastScene).c_str());
}

HRESULT TScene::SaveLastScene() {
    if (!lastScene[0]) return E_FAIL;
    return SaveScene((std::string(kScenesFolder) + lastScene).c_str());
}

namespace {

bool IsEnd(const char* t) { return std::strcmp(t, "End") == 0; }

// Passes over tokens up to and including the first "End".
bool SkipPastEnd(std::istream& in) {
    char t[kSceneTokenSize];
    while (ReadSceneToken(in, t, sizeof t))
        if (IsEnd(t)) return true;
    return false;
}

}  // namespace

// Counts by the rule of CountItems: one node with two components gives 3. If the stream ends
// early, the count so far is returned with no sign of the break.
int TScene::CountSection(std::istream& in) {
    char t[kSceneTokenSize];
    int count = 0;
    // Section name and its "Begin", then the first item.
    if (!ReadSceneToken(in, t, sizeof t) || !ReadSceneToken(in, t, sizeof t) || !ReadSceneToken(in, t, sizeof t))
        return count;
    while (!IsEnd(t)) {
        ++count;
        // The skip swallows name, "Begin" and body alike, so t then holds the next type, "GFX" or
        // the section's "End".
        if (!SkipPastEnd(in) || !ReadSceneToken(in, t, sizeof t)) return count;
        if (std::strcmp(t, "GFX") == 0) {
            // Passes over "Begin" and fetches the first component type, or the "End" of an empty
            // block.
            if (!ReadSceneToken(in, t, sizeof t) || !ReadSceneToken(in, t, sizeof t)) return count;
            while (!IsEnd(t)) {
                ++count;
                if (!SkipPastEnd(in) || !ReadSceneToken(in, t, sizeof t)) return count;
            }
            if (!ReadSceneToken(in, t, sizeof t)) return count;
        }
    }
    return count;
}
