// Full-screen fade: one colour over the screen at an opacity that rises
// towards 255 (fadeIn set) or falls towards 0.
#pragma once

#include "engine/BufferManager.h"
#include "engine/TextureManager.h"
#include "scene/TNode.h"

class TNode_Fade : public TNode {
public:
    float speed = 30.0f;  // alpha changes by speed / 100 per millisecond
    int red = 255, green = 255, blue = 255;
    float alpha = 0.0f;   // 0 clear .. 255 covered; a rise stops at exactly 255
    int fadeIn = 0;
    ResourceId quad;
    TextureRef texture;   // never loaded: binding it leaves the quad in plain colour

    void Init() override;
    void Save(std::ostream& out) override;
    void Load(std::istream& in) override;
    void Render(IDirect3DDevice8* device) override;
    void Update(float dt) override;
    void Release() override;
    TNode_Desc* GetDesc() override;

    void CopyFrom(const TNode_Fade& source);
    static TNode_Desc* Desc();
};

// Fills a 4-vertex ScreenVertex buffer with depth 0.99, rhw 0.5, white and the
// strip's texture coordinates; later quads rewrite all but depth and rhw.
void FillScreenQuadBuffer(ResourceId id);
