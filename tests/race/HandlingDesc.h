// A car description holding the driving values of one row of the content's
// driving table (name, speeds, steering, mass, springs); the test fixtures
// add the body and the sound.
#pragma once

#include <cstdio>

#include "race/DataLists.h"
#include "tools/content/CarHandling.h"

inline CarDesc HandlingDesc(const content::CarHandling& h) {
    CarDesc d;
    std::snprintf(d.Name, sizeof d.Name, "%s", h.name);
    d.MAX_SPEED = h.maxSpeed;
    d.MAX_REVERSE_SPEED = h.maxReverseSpeed;
    d.ACCEL = h.accel;
    d.MAX_STEER = h.maxSteer;
    d.STEER = h.steer;
    d.MASS = h.mass;
    d.front_spring = h.frontSpring;
    d.rear_spring = h.rearSpring;
    return d;
}
