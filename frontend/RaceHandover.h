// Helpers of the race hand-over that the screens and the frame share.
#pragma once

class TNode_GameLogic;

// The race node of the loaded scene, or null.
TNode_GameLogic* FindRaceNode();

// The race drawing modes of the scene detail level for the adapter.
void SetRaceDrawModes(TNode_GameLogic* race, int level, bool weak);

// Opponents' cars of a quick race: slot k (1..3) gets a car when
// opponents >= k, drawn at random from the cars of g_CarList not yet in the
// race; the other slots -1. False when too few cars are left.
bool DrawOpponentCars(int carType[4], int playerCar, int opponents);

// Each frame of the race: the finish five seconds old ends it.
void CheckRaceOver();
