// Culling tree over the scene's mesh nodes: while the game mode runs it draws
// them itself, cell by cell, skipping cells outside the view.
#pragma once

#include <vector>

#include "scene/TNode.h"

struct OctoTreeCell {
    float bounds[6] = {};  // maxX, minX, maxY, minY, maxZ, minZ, world space
    std::vector<TNode*> nodes;  // not owned
    OctoTreeCell* children[8] = {};  // owned; the root uses eight, other cells four
};

class TNode_EMD_OctoTree : public TNode {
public:
    OctoTreeCell root;
    int32_t depthLimit = 4;
    BYTE built = 0;

    ~TNode_EMD_OctoTree() override;

    void Init() override;
    void Render(IDirect3DDevice8* device) override;
    void Start() override;
    void Stop() override;
    void Release() override;
    TNode_Desc* GetDesc() override;

    void CopyFrom(const TNode_EMD_OctoTree& source);
    static TNode_Desc* Desc();

    static bool BoxInCell(const float* worldBox, const OctoTreeCell& cell);
    void CreateCells(int depth, OctoTreeCell* cell);
    void Build();
    void SetCellBounds(int depth, OctoTreeCell* cell);
    void InsertAll();
    bool InsertNode(int depth, OctoTreeCell* cell, TNode* node);
    void RenderCell(IDirect3DDevice8* device, int depth, OctoTreeCell* cell);
    void ClearCells(int depth, OctoTreeCell* cell);
};
