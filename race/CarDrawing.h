// What the car's drawing operations share.
#pragma once

#include "race/Car.h"

// A ghost car blinks: hidden while its blink phase is below 0. A hidden
// ghost draws no body, wheels, shadow, layer pass or trail.
inline bool IsHiddenGhost(const CCar& car) { return car.ghost && car.ghostBlink < 0.0f; }

// A matrix of the car's wheel transform: its axes as rows, no translation.
D3DXMATRIX WheelRotation(const neT3& t);

// The sphere-map texture transform: u = 0.5 nx + 0.5, v = -0.5 ny + 0.5.
D3DXMATRIX SphereMapMatrix();
