// Loading screen: while a scene file is read, each Render draws and presents a
// whole frame (background, progress bar, one hint).
#pragma once

#include "engine/BufferManager.h"
#include "engine/TextureManager.h"
#include "scene/TNode.h"

struct LoaderHint {
    int lineCount;
    struct {
        float x, y;
        char text[128];
    } lines[4];
};

constexpr int g_LoaderHintCount = 15;
extern LoaderHint g_LoaderHints[g_LoaderHintCount];
extern int g_LoaderHintOrder[g_LoaderHintCount];  // a permutation of 0..14, drawn by Init

class TNode_Loader : public TNode {
public:
    float progress = 0.0f;  // 0..1
    int hintIndex = 0;      // position in g_LoaderHintOrder
    TextureRef barTexture;
    TextureRef backgroundTexture;
    ResourceId quad;

    void Init() override;
    void Render(IDirect3DDevice8* device) override;
    void Update(float p) override;  // p: the new progress; exactly 0 moves to the next hint
    void Start() override { progress = 0.0f; }
    void Release() override;
    TNode_Desc* GetDesc() override;

    void CopyFrom(const TNode_Loader& source);
    static TNode_Desc* Desc();
};
