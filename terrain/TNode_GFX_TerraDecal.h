// Decals of the terrain: textured, turned rectangles laid on copies of the
// terrain triangles they cover, so they follow the ground exactly. Switched
// as a whole by the component detail level "TerraDecal" (0: nothing is
// built, drawn or released; the textures are still loaded).
#pragma once

#include <iosfwd>
#include <vector>

#include "engine/BufferManager.h"
#include "engine/TextureManager.h"
#include "scene/TNode.h"

class TNode_Terra;

struct TerraDecalItem {
    float rotation = 0.0f;  // degrees about the vertical axis
    float x = 0.0f, z = 0.0f;
    float sizeX = 0.0f, sizeZ = 0.0f;  // full width and depth
    int triangleCount = 0;
    ResourceId vertexBuffer;
    TextureRef texture;  // from "Texture/TerraDecals/"
    float bounds[6] = {};  // of the covered terrain vertices
};

class TNode_GFX_TerraDecal : public TNode_GFX {
public:
    // More decals than this in one body are dropped (with a log line).
    enum { MaxDecals = 4096 };

    std::vector<TerraDecalItem> decals;
    int rebuild = 0;
    int selected = -1;
    int gizmoAxis = 0;
    ResourceId gizmo;

    void Save(std::ostream& out) override;
    void Load(std::istream& in) override;
    void Attach(IDirect3DDevice8* device, TNode* owner) override;
    void Update(float dt) override;
    void Render(IDirect3DDevice8* device) override;
    void Release() override;
    TNode_GFX_Desc* GetDesc() override;
    static TNode_GFX_Desc* Desc();

    void CopyFrom(const TNode_GFX_TerraDecal& source);
    // Builds one decal's geometry on the owner's grid. A decal whose size is
    // not positive gets no triangles.
    void BuildDecalMesh(TerraDecalItem& decal);

    // Editor operations; nothing in the game calls them.
    void AddDecal(float x, float z, float sizeX, float sizeZ, float rotation);
    void MoveSelected(float dx, float dz);
    void ScaleSelected(float dx, float dz);
    void SetSelectedRotation(int degrees);
    void BuildGizmo(const TerraDecalItem& decal);

    TNode_Terra* Terrain() const;
    static int Level();
};
