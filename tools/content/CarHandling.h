// How the five cars of "Data/CarList.txt" drive: the driving values of their
// car files, in list order. Rows 0 and 1 are the cars a new profile may
// choose. The car files take everything else (meshes, boxes, wheel points,
// engine sound, ratings) from CarFiles.cpp.
//
// Car frame: x forward, y up, z to the car's left; the origin is the body's
// centre of mass. At rest each wheel's spring carries a quarter of
// MASS x 10 (gravity) at a depth of about 0.5 of its 1.0-long sensor, so
// the wheels (drawn 0.4 at most below their points) stand on the ground.
// The springs are stiff enough that the drive, which pushes at the ground
// below the centre of mass, does not lift the front wheels off; the masses
// are light enough that the drive carries the cars up the demo tracks' hills
// at their speed limits.
#pragma once

namespace content {

struct CarHandling {
    const char* name;       // the car's Name
    float maxSpeed;         // MAX_SPEED: top of the speed value
    float maxReverseSpeed;  // MAX_REVERSE_SPEED: bottom of it (negative)
    float accel;            // ACCEL: rate of change of the speed value
    float maxSteer;         // MAX_STEER: steering lock, radians
    float steer;            // STEER: steering speed, radians per millisecond
    float mass;             // MASS
    float frontSpring;      // front_spring: wheels 0 and 1
    float rearSpring;       // rear_spring: wheels 2 and 3
    float wheelY;           // height of the four wheel points (sensor starts)
};

inline constexpr CarHandling kCarHandling[] = {
    // name      top    rev    accel  lock   steer   mass  front  rear  wheelY
    {"Beemer", 10.5f, -3.5f, 0.080f, 0.50f, 0.0030f, 2.40f, 12.40f, 12.40f, 0.0f},
    {"Mars", 11.5f, -3.0f, 0.090f, 0.48f, 0.0032f, 2.10f, 10.80f, 10.80f, 0.0f},
    {"Falcon", 13.0f, -3.5f, 0.085f, 0.45f, 0.0028f, 2.25f, 12.00f, 11.20f, 0.0f},
    {"Rambler", 10.0f, -4.0f, 0.090f, 0.56f, 0.0032f, 2.85f, 14.60f, 14.60f, 0.0f},
    {"Gecko", 11.0f, -3.5f, 0.105f, 0.55f, 0.0036f, 1.80f, 9.20f, 9.20f, 0.0f},
};

inline constexpr int kCarCount = sizeof(kCarHandling) / sizeof(kCarHandling[0]);

}  // namespace content
