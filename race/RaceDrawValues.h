// The values the race draws and shows, as plain functions of the race state:
// the HUD's needle, minimap dots, bonus meter, ring and texts, the dust
// cells and the slow-motion trail images.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/d3d8/d3d8.h"

class CCar;
struct DustCell;

// Needle angle in degrees: -90 at rest, 80 at top speed, at most 97 (1.1 of
// it). A car without a top speed shows rest.
float NeedleAngle(float speed, float maxSpeed);

// Centre of a minimap dot for a world position, over the map element's box
// (mapX, mapY, mapW, mapH); the terrain is sizeX x sizeZ centred on the
// origin, +x right and +z up. A terrain without extent puts the dot at the
// map's centre.
void MinimapDot(float x, float z, float sizeX, float sizeZ, float mapX, float mapY, float mapW, float mapH,
                float* dotX, float* dotY);

// Alpha of the bonus icon for t seconds of bonus left (fades in during the
// first and out during the last second of 7.5).
float BonusIconAlpha(float t);

struct BonusMeterValues {
    float h, y, vTop;
};
// The meter of full height meterH for t seconds of bonus left.
BonusMeterValues BonusMeter(float t, float meterH);

struct FlashRingValues {
    float w, h;
    int alpha;
};
// The flash ring for b (1.5 at its start, counting down).
FlashRingValues FlashRing(float b);

// "Time: mm:ss:t" of a lap time in seconds.
void FormatLapTime(float seconds, char* out, size_t size);
// "1st", "2nd", "3dt", "4th"; "" for other places.
const char* PlaceText(int place);
// "You won!", "You finished 2nd", "You finished 3d", "You finished 4th"; "" otherwise.
const char* FinishText(int place);
// The names the HUD shows for a bonus kind; "" for 0 and unknown kinds.
const char* BonusName(int kind);

struct CountdownDigit {
    float size;
    int alpha;
};
// The countdown digit's size and alpha, countdownMs into its second.
CountdownDigit CountdownDigitAt(float countdownMs);

// Strength of a car's trail under the player's time scale; 0 for a car that
// has no top (or reverse) speed.
float TrailStrength(const CCar& car, float playerTimeScale);

struct TrailImage {
    DWORD alpha;
    float dx, dz;
};
// Image i (0 nearest .. 3 farthest) of a car's trail.
TrailImage TrailImageOf(const CCar& car, float strength, int i);

// A car in grid cell (column, row) raises dust when a painted point of the
// list touches that cell (each point makes its four cells dusty).
bool IsOnDustCell(const std::vector<DustCell>& cells, int column, int row);

// Alpha 0..255 of a bonus item for its timer (95 when placed, 0 when it goes).
float BonusItemAlpha(float timer);
