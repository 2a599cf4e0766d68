// A live shadow of one mesh object: whenever the object or the terrain
// changed, the object is drawn from the light into a small silhouette target
// and the terrain cells under its shadow are gathered; every frame the
// silhouette is projected onto those cells. Scene files call it
// "TerraProjShadow"; its body is empty. The "TerraProjShadow" detail level
// (1 when unset) switches it, read once at Attach.
#pragma once

#include <cstdint>

#include "engine/BufferManager.h"
#include "engine/TextureManager.h"
#include "scene/TNode.h"

class TNode_Terra;

class TNode_GFX_TerraShadow : public TNode_GFX {
public:
    float footprintSizeX = 0.0f, footprintSizeZ = 0.0f;
    float footprintCentreX = 0.0f, footprintCentreZ = 0.0f;
    float footprintDivisor = 25.0f;
    int footprintTriangles = 0;
    ResourceId footprintBuffer;
    TextureRef silhouetteTarget;
    TextureRef silhouetteDepth;
    uint8_t active = 0;             // the detail level at Attach was not 0
    uint32_t seenRestoreCount = 0;  // the texture manager's restore count at the last capture
    int capturesRun = 0;            // captures since Attach (tests read it)

    void Attach(IDirect3DDevice8* device, TNode* owner) override;
    // The capture runs inside the scene update and keeps the device's render
    // target, depth surface, view and projection.
    void Update(float dt) override;
    void Render(IDirect3DDevice8* device) override;
    void Release() override;
    TNode_GFX_Desc* GetDesc() override;
    static TNode_GFX_Desc* Desc();

    void CopyFrom(const TNode_GFX_TerraShadow& source);

    void Capture(IDirect3DDevice8* device);
    void BuildFootprint(const TNode_Terra& terra);
    // The terrain of the first link, or null.
    TNode_Terra* Terrain() const;
};
