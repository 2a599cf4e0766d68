/*
 * Registers the scene's kinds, then one terrain node kind and its components at fixed places,
 * behind a static flag that lets the work run on the first call and no later one.
 */
#include "terrain/RegisterTerrainKinds.h"

#include "scene/TNode_Desc.h"
#include "terrain/RegisterRoadsShadows.h"
#include "terrain/TNode_GFX_TerraDecal.h"
#include "terrain/TNode_GFX_TerraLayer.h"
#include "terrain/TNode_Terra.h"

// Places are those of the game's kind table (see scene/SceneKinds.cpp).
void RegisterTerrainKinds() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterSceneKinds();
    TNode_Desc::Register(TNode_Terra::Desc(), 8);
    TNode_GFX_Desc::Register(TNode_GFX_TerraDecal::Desc(), 3);
    TNode_GFX_Desc::Register(TNode_GFX_TerraLayer::Desc(), 4);
    RegisterRoadsShadowsKinds();
}
