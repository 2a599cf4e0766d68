#include "scene/TNode_Desc.h"
#include "scene/TNode_EMD.h"
#include "scene/TNode_EMD_OctoTree.h"
#include "scene/TNode_Fade.h"
#include "scene/TNode_Font.h"
#include "scene/TNode_Loader.h"

// Places are those of the game's kind table; the gaps (5, 6 and 8) belong to
// the race's and the terrain's kinds.
void RegisterSceneKinds() {
    static bool done = false;
    if (done) return;
    done = true;
    TNode_Desc::Register(TNode_EMD::Desc(), 1);
    TNode_Desc::Register(TNode_EMD_OctoTree::Desc(), 2);
    TNode_Desc::Register(TNode_Fade::Desc(), 3);
    TNode_Desc::Register(TNode_Font::Desc(), 4);
    TNode_Desc::Register(TNode_Loader::Desc(), 7);
}
