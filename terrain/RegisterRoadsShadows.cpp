#include "terrain/RegisterRoadsShadows.h"

#include "scene/TNode_Desc.h"
#include "terrain/TNode_GFX_GlobalTerraShadow.h"
#include "terrain/TNode_GFX_TerraRoad.h"
#include "terrain/TNode_GFX_TerraShadow.h"

// Places are those of the game's kind table (see scene/SceneKinds.cpp).
void RegisterRoadsShadowsKinds() {
    TNode_GFX_Desc::Register(TNode_GFX_GlobalTerraShadow::Desc(), 1);
    TNode_GFX_Desc::Register(TNode_GFX_TerraRoad::Desc(), 5);
    TNode_GFX_Desc::Register(TNode_GFX_TerraShadow::Desc(), 6);
}
