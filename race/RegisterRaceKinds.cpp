#include "race/RegisterRaceKinds.h"

#include "race/TNode_GFX_Physics.h"
#include "race/TNode_GameLogic.h"
#include "race/TNode_HUD.h"
#include "scene/TNode_Desc.h"
#include "terrain/RegisterTerrainKinds.h"

// Places are those of the game's kind table (see scene/SceneKinds.cpp); the
// race controller and the HUD take node places 5 and 6.
void RegisterRaceKinds() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterTerrainKinds();
    TNode_Desc::Register(TNode_GameLogic::Desc(), 5);
    TNode_Desc::Register(TNode_HUD::Desc(), 6);
    TNode_GFX_Desc::Register(TNode_GFX_Physics::Desc(), 2);
}
