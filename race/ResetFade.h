// The fade that covers the player's reset: the race node's "Fade" link.
#pragma once

#include "race/TNode_GameLogic.h"
#include "scene/TNode_Fade.h"

// The linked fade, or null when there is none or when it could never cover
// the screen (a speed that is not above 0): the reset then happens at once
// instead of waiting for good.
inline TNode_Fade* ResetFade(const TNode_GameLogic& race) {
    if (race.links.size() <= TNode_GameLogic::LinkFade || !race.links[TNode_GameLogic::LinkFade]) return nullptr;
    TNode_Fade* fade = dynamic_cast<TNode_Fade*>(race.links[TNode_GameLogic::LinkFade]->node);
    return (fade && fade->speed > 0.0f) ? fade : nullptr;
}

// Starts the fade to the cover colour.
inline void StartResetFade(const TNode_GameLogic& race) {
    if (TNode_Fade* fade = ResetFade(race)) {
        fade->alpha = 0.0f;
        fade->fadeIn = 1;
    }
}
