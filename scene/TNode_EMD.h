// Mesh node: one .emd model placed in the world, drawn with per-part culling.
#pragma once

#include "engine/MeshManager.h"
#include "scene/TNode.h"

class TNode_EMD : public TNode {
public:
    MeshRef mesh;
    float* partBoxes = nullptr;  // 8 corners x 3 floats per mesh part, world space; owned

    ~TNode_EMD() override;

    void Init() override;
    void Save(std::ostream& out) override;
    void Load(std::istream& in) override;
    void Render(IDirect3DDevice8* device) override;
    void Update(float dt) override;
    void OnSelect(bool) override { editing = 0; }
    void Release() override;
    void Discard() override;
    TNode_Desc* GetDesc() override;

    void CopyFrom(const TNode_EMD& source);
    static TNode_Desc* Desc();
};
