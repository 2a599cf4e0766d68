// Edits of the waypoint loop and the painted dust cells, without terrain,
// buffers or device: the race node's editor calls these and then puts the
// points on the ground and rewrites the line.
#pragma once

#include <vector>

#include "platform/d3d8/d3dx8.h"
#include "race/TNode_GameLogic.h"

// The selected point, or null when the selection lies outside the loop.
Waypoint* SelectedWaypoint(WaypointPath& path);

// Inserts a point (speed limit -1, terrain flag 1) right after the selected
// one, or at the end without a selection, and selects it. Returns false,
// changing nothing, when the loop already holds the most points its count
// can hold.
bool InsertWaypointAfterSelection(WaypointPath& path, float x, float y, float z);

// Removes the selected point while more than one remains; the point before
// becomes the selection (0 when the first was removed). Returns whether a
// point was removed.
bool DeleteSelectedWaypoint(WaypointPath& path);

// Steps the selection by one and wraps; from none, forward gives 0 and back
// gives the last point. Nothing on an empty loop.
void StepWaypointSelection(WaypointPath& path, int step);

// Speed limits: -1 is none; others are held at 1.0 or more.
void AdjustWaypointSpeedLimit(Waypoint& w, float delta);
void ToggleWaypointSpeedLimit(Waypoint& w);

// Whole-loop reorders; the selection index stays.
void RotateWaypointLoopLeft(WaypointPath& path);   // the first becomes the last
void RotateWaypointLoopRight(WaypointPath& path);  // the last becomes the first
void ReverseWaypointLoop(WaypointPath& path);

// The nearest point whose screen box holds (px, py), screen fractions, under
// the combined transform m (world x view x projection); -1 when none.
int PickWaypointOnScreen(const WaypointPath& path, const D3DXMATRIX& m, float px, float py);

// Removes the cell when it is painted, else appends it.
void ToggleDustCell(std::vector<DustCell>& cells, int x, int z);
