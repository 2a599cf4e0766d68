/*
 * Files the scene's mesh nodes into nested boxes and draws them from there, dropping a whole
 * branch as soon as its box is out of view. The root splits into eight octants, and each cell
 * below splits into four by x and z only, keeping its full height. Init makes the empty cells,
 * Start sizes and fills them and hides the mesh nodes, Render walks them, and Stop shows the nodes
 * again. The cells hold bare pointers to scene nodes, so a node must not be deleted while the tree
 * can still draw it.
 */
#include "scene/TNode_EMD_OctoTree.h"

#include <cstring>

#include "engine/Math3D.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"

namespace {

class TNode_EMD_OctoTree_Desc : public TNode_Desc {
public:
    const char* GetTypeName() override { return "EMD_OctoTree"; }
    const char* GetCategory() override { return "GeomObj"; }
    TNode* Create() override { return new TNode_EMD_OctoTree; }
    TNode* Clone(TNode* source) override {
        TNode_EMD_OctoTree* n = new TNode_EMD_OctoTree;
        n->CopyFrom(*static_cast<TNode_EMD_OctoTree*>(source));
        return n;
    }
};

bool IsMesh(TNode* n) { return std::strcmp(n->TypeName(), "EMD") == 0; }

// Needs bounds already filled by the node's Update. Bounds of 3 and -3 at x = 10 give 13 and 7.
void WorldBox(TNode* n, float* out) {
    out[0] = n->bounds[0] + n->position.x;
    out[1] = n->bounds[1] + n->position.x;
    out[2] = n->bounds[2] + n->position.y;
    out[3] = n->bounds[3] + n->position.y;
    out[4] = n->bounds[4] + n->position.z;
    out[5] = n->bounds[5] + n->position.z;
}

// One axis of a cell box: "upper" is [max - half, max], "lower" [min, max - half].
void Half(const float* from, float* to, int axis, bool upper) {
    // For max 100 and min 0 the upper half is 50 to 100 and the lower 0 to 50. They share the
    // plane at 50, so a box reaching across it fits neither.
    float mx = from[axis * 2], mn = from[axis * 2 + 1];
    float h = (mx - mn) / 2.0f;
    if (upper) {
        to[axis * 2] = mx;
        to[axis * 2 + 1] = mx - h;
    } else {
        to[axis * 2] = mx - h;
        to[axis * 2 + 1] = mn;
    }
}

bool BoxVisible(const float* b) {
    D3DXVECTOR3 c[8];
    // The bits of i choose max or min for x, y and z: i = 5 takes max x, min y, max z.
    for (int i = 0; i < 8; ++i)
        c[i] = D3DXVECTOR3(b[(i & 1) ? 0 : 1], b[(i & 2) ? 2 : 3], b[(i & 4) ? 4 : 5]);
    return AABBInFrustum(c, g_FrustumPlanes);
}

}  // namespace

TNode_Desc* TNode_EMD_OctoTree::Desc() {
    static TNode_EMD_OctoTree_Desc desc;
    return &desc;
}

TNode_Desc* TNode_EMD_OctoTree::GetDesc() { return Desc(); }

TNode_EMD_OctoTree::~TNode_EMD_OctoTree() { Release(); }

bool TNode_EMD_OctoTree::BoxInCell(const float* b, const OctoTreeCell& cell) {
    const float* c = cell.bounds;
    for (int a = 0; a < 3; ++a) {
        float mx = c[a * 2], mn = c[a * 2 + 1];
        // Strict on both sides, so a box that touches a face is outside: 10 to 50 does not fit a
        // cell of 0 to 50.
        if (!(b[a * 2] < mx && b[a * 2] > mn && b[a * 2 + 1] < mx && b[a * 2 + 1] > mn)) return false;
    }
    return true;
}

void TNode_EMD_OctoTree::Init() {
    Release();  // a second Init keeps one tree
    position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    scale = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    radius = 0.0f;
    // Must be set before the cells are made, since CreateCells stops at this depth. The octants
    // count as depth 1.
    depthLimit = 4;
    for (OctoTreeCell*& octant : root.children) {
        octant = new OctoTreeCell;
        CreateCells(1, octant);
    }
    built = 0;
    dirty = 2;
}

void TNode_EMD_OctoTree::CreateCells(int depth, OctoTreeCell* cell) {
    if (depth >= depthLimit) return;
    for (int i = 0; i < 4; ++i) {
        cell->children[i] = new OctoTreeCell;
        CreateCells(depth + 1, cell->children[i]);
    }
}

// The order matters: InsertAll skips invisible nodes, so hiding them first would leave the tree
// empty. The tree calls each node's Render directly, so the cleared flag does not stop its own
// drawing.
void TNode_EMD_OctoTree::Start() {
    Build();
    InsertAll();
    for (TNode* n : g_Scene.sceneObjects.children)
        if (IsMesh(n)) n->visible = 0;
    built = 1;
}

void TNode_EMD_OctoTree::Build() {
    bool first = true;
    for (TNode* n : g_Scene.sceneObjects.children) {
        if (!IsMesh(n)) continue;
        float b[6];
        WorldBox(n, b);
        // The first mesh replaces the old root box, so bounds from an earlier run cannot widen the
        // new one. With no mesh in the scene the old box stays.
        if (first) {
            std::memcpy(root.bounds, b, sizeof b);
            first = false;
            continue;
        }
        for (int a = 0; a < 3; ++a) {
            if (b[a * 2] > root.bounds[a * 2]) root.bounds[a * 2] = b[a * 2];
            if (b[a * 2 + 1] < root.bounds[a * 2 + 1]) root.bounds[a * 2 + 1] = b[a * 2 + 1];
        }
    }
    root.nodes.clear();
    // Upper or lower half for x, y, z. With a root of 0 to 100 on each axis, octant 2 is {0, 1,
    // 1}: x 0 to 50, y and z 50 to 100.
    static const bool kUpper[8][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0},
                                      {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    for (int i = 0; i < 8; ++i) {
        OctoTreeCell* o = root.children[i];
        if (!o) continue;
        for (int a = 0; a < 3; ++a) Half(root.bounds, o->bounds, a, kUpper[i][a]);
        SetCellBounds(1, o);
    }
}

void TNode_EMD_OctoTree::SetCellBounds(int depth, OctoTreeCell* cell) {
    // Done before the depth test so that cells at the limit are emptied too; otherwise a second
    // Start could find old pointers.
    cell->nodes.clear();
    if (depth >= depthLimit) return;
    static const bool kUpper[4][2] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};  // x, z
    for (int i = 0; i < 4; ++i) {
        OctoTreeCell* c = cell->children[i];
        if (!c) continue;
        Half(cell->bounds, c->bounds, 0, kUpper[i][0]);
        c->bounds[2] = cell->bounds[2];
        c->bounds[3] = cell->bounds[3];
        Half(cell->bounds, c->bounds, 2, kUpper[i][1]);
    }
    for (int i = 0; i < 4; ++i)
        if (cell->children[i]) SetCellBounds(depth + 1, cell->children[i]);
}

void TNode_EMD_OctoTree::InsertAll() {
    for (TNode* n : g_Scene.sceneObjects.children) {
        if (!IsMesh(n) || !n->visible) continue;
        // A body the simulation moves is drawn by its physics component; filed
        // here as well it would be drawn twice, and its cell would go stale.
        if (IsMovedByPhysics(n)) continue;
        float b[6];
        WorldBox(n, b);
        bool filed = false;
        for (OctoTreeCell* o : root.children) {
            if (o && BoxInCell(b, *o)) {
                InsertNode(1, o, n);
                filed = true;
                break;
            }
        }
        // The root keeps what fits no octant: boxes across a middle plane, and those that touch
        // the root's own faces, as the meshes that set its extent do.
        if (!filed) root.nodes.push_back(n);
    }
}

// Files the node in the deepest cell that holds its whole box. A cell at the depth limit refuses
// it and the caller's cell keeps it, so with a limit of 4 nodes rest at depths 1 to 3. RenderCell
// stops at the same limit; the two tests must agree or filed nodes would not be drawn.
bool TNode_EMD_OctoTree::InsertNode(int depth, OctoTreeCell* cell, TNode* node) {
    if (depth >= depthLimit) return false;
    float b[6];
    WorldBox(node, b);
    for (int i = 0; i < 4; ++i) {
        OctoTreeCell* c = cell->children[i];
        if (c && BoxInCell(b, *c) && InsertNode(depth + 1, c, node)) return true;
    }
    cell->nodes.push_back(node);
    return true;
}

void TNode_EMD_OctoTree::Render(IDirect3DDevice8* device) {
    if (!built) return;
    if (!BoxVisible(root.bounds)) return;
    for (TNode* n : root.nodes) n->Render(device);
    for (OctoTreeCell* o : root.children)
        if (o) RenderCell(device, 1, o);
}

void TNode_EMD_OctoTree::RenderCell(IDirect3DDevice8* device, int depth, OctoTreeCell* cell) {
    if (depth >= depthLimit) return;
    // Child cells and filed nodes lie inside this box, so one failed test rules out the whole
    // branch.
    if (!BoxVisible(cell->bounds)) return;
    for (TNode* n : cell->nodes) n->Render(device);
    for (int i = 0; i < 4; ++i)
        if (cell->children[i]) RenderCell(device, depth + 1, cell->children[i]);
}

void TNode_EMD_OctoTree::Stop() {
    for (TNode* n : g_Scene.sceneObjects.children)
        if (IsMesh(n)) {
            n->visible = 1;
            n->frustumCull = 1;
        }
    // Render now draws nothing, but the cells and their pointers stay until the next Build or
    // Release.
    built = 0;
}

void TNode_EMD_OctoTree::ClearCells(int depth, OctoTreeCell* cell) {
    // Follows the pointers rather than the depth limit, so nothing is left
    // behind whatever the limit was when the cells were made.
    for (OctoTreeCell*& c : cell->children) {
        if (!c) continue;
        c->nodes.clear();
        ClearCells(depth + 1, c);
        delete c;
        c = nullptr;
    }
}

void TNode_EMD_OctoTree::Release() {
    // The scene's nodes are only forgotten here, not deleted. Cell pointers are set to null below,
    // so calling Release again, as the destructor may, does no harm.
    root.nodes.clear();
    for (OctoTreeCell*& o : root.children) {
        if (!o) continue;
        o->nodes.clear();
        ClearCells(1, o);
        delete o;
        o = nullptr;
    }
    built = 0;
}

void TNode_EMD_OctoTree::CopyFrom(const TNode_EMD_OctoTree& s) {
    CopyBase(s);
    std::memcpy(root.bounds, s.root.bounds, sizeof root.bounds);
    // Copied before the cells are made, because CreateCells reads it. The new cells hold no nodes
    // until Start runs on the copy.
    depthLimit = s.depthLimit;
    built = s.built;
    // A tree of its own, of the shape Init makes; no cell is shared.
    for (OctoTreeCell*& octant : root.children) {
        octant = new OctoTreeCell;
        CreateCells(1, octant);
    }
}
