// Drawing of the bonus items arrives with the race drawing.
#include "race/TNode_GameLogic.h"

void TNode_GameLogic::RenderBonuses(IDirect3DDevice8*) {}
