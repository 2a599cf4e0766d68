// The car files under "Data/Cars/" and "Data/CarList.txt": each car's driving
// values from CarHandling.h, its body and wheel meshes (made by Cars.cpp),
// collision boxes and wheel points laid out round its body, its engine loop
// and its four display ratings.
#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/content/CarHandling.h"
#include "tools/content/ContentCommon.h"
#include "tools/content/MeshFamilies.h"
#include "tools/content/Modules.h"

namespace content {

namespace {

struct CarLook {
    const char* name;
    const char* bodyMesh;  // one of the car family's bodies
    const char* sound;     // engine loop under "Sound/SFX/" (22050 Hz)
    float freqLow, freqHigh;
};

const CarLook kLooks[] = {
    {"Beemer", "Bison.emd", "Engine_V8.wav", 15000, 40000},
    {"Mars", "Comet.emd", "Engine_Sport.wav", 17000, 46000},
    {"Falcon", "Falcon.emd", "Engine_Sport.wav", 18500, 50000},
    {"Rambler", "Rambler.emd", "Engine_Rally.wav", 14000, 38000},
    {"Gecko", "Gecko.emd", "Engine_Rally.wav", 19000, 44000},
};
static_assert(sizeof(kLooks) / sizeof(kLooks[0]) == kCarCount);

// The car family's bodies stand this far above the ground (their wheels'
// ground) at their lowest.
const float kBodyClearance = 0.28f;

std::string F(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

std::string Xyz(float x, float y, float z) { return F(x) + " " + F(y) + " " + F(z) + "\n"; }

const CarModelInfo& Model(const char* file) {
    for (const CarModelInfo& m : CarModels())
        if (m.bodyMesh == file) return m;
    Fail(std::string("car files: no body ") + file);
}

// A rating from 50 to 95 by where v lies among the cars' values.
float Rate(float v, float lo, float hi) { return hi > lo ? std::round(50 + 45 * (v - lo) / (hi - lo)) : 75; }

struct Ratings {
    float speed, accel, handling, mass;
};

Ratings RatingsOf(int car) {
    auto measure = [](const CarHandling& h, int which) {
        switch (which) {
            case 0: return h.maxSpeed;
            case 1: return h.accel;
            case 2: return (0.5f + h.maxSteer) / h.mass;  // sideways grip is the same for every car
            default: return h.mass;
        }
    };
    float r[4];
    for (int which = 0; which < 4; ++which) {
        float lo = 1e9f, hi = -1e9f;
        for (const CarHandling& h : kCarHandling) {
            lo = std::min(lo, measure(h, which));
            hi = std::max(hi, measure(h, which));
        }
        r[which] = Rate(measure(kCarHandling[car], which), lo, hi);
    }
    return {r[0], r[1], r[2], r[3]};
}

std::string CarFile(int car) {
    const CarHandling& h = kCarHandling[car];
    const CarLook& look = kLooks[car];
    const CarModelInfo& m = Model(look.bodyMesh);
    // At rest the springs carry the car at this depth of their sensors; the
    // ground then lies 1 - depth below the wheel points.
    float depth = h.mass * 10.0f / (2.0f * (h.frontSpring + h.rearSpring));
    float ground = h.wheelY - (1.0f - depth);
    float bodyCentre = ground + kBodyClearance + m.height / 2;
    Ratings r = RatingsOf(car);

    std::string t;
    t += std::string("Name=") + h.name + "\n";
    t += "MAX_SPEED=" + F(h.maxSpeed) + "\n";
    t += "MAX_REVERSE_SPEED=" + F(h.maxReverseSpeed) + "\n";
    t += "ACCEL=" + F(h.accel) + "\n";
    t += "MAX_STEER=" + F(h.maxSteer) + "\n";
    t += "STEER=" + F(h.steer) + "\n";
    t += "MASS=" + F(h.mass) + "\n";
    t += "front_spring=" + F(h.frontSpring) + "\n";
    t += "rear_spring=" + F(h.rearSpring) + "\n";
    t += "Refraction=1\n";
    t += m.bodyMesh + "\n";
    t += "Height=" + F(m.height) + "\n";
    t += Xyz(0, bodyCentre, 0);
    // The lower body, whose footprint is also the blob shadow's, and the
    // whole body, which gives the inertia.
    t += Xyz(m.length * 0.96f, 0.5f, m.width * 0.94f);
    t += Xyz(0, ground + kBodyClearance + 0.27f, 0);
    t += Xyz(m.length * 0.9f, m.height * 0.9f, m.width * 0.9f);
    t += Xyz(0, bodyCentre, 0);
    t += m.wheelMesh + "\n";
    t += "Height=" + F(m.wheelDiameter) + "\n";
    float ax = m.wheelBase / 2, az = m.track / 2;
    t += Xyz(ax, h.wheelY, az);    // front left
    t += Xyz(ax, h.wheelY, -az);   // front right
    t += Xyz(-ax, h.wheelY, az);   // rear left
    t += Xyz(-ax, h.wheelY, -az);  // rear right
    t += std::string(look.sound) + "\n";
    t += F(look.freqLow) + " " + F(look.freqHigh) + "\n";
    t += F(r.speed) + " " + F(r.accel) + " " + F(r.handling) + " " + F(r.mass) + "\n";
    return t;
}

}  // namespace

void WriteCarFiles() {
    std::string list;
    for (int car = 0; car < kCarCount; ++car) {
        if (std::string(kLooks[car].name) != kCarHandling[car].name) Fail("car files: looks and handling disagree");
        std::string file = std::string(kCarHandling[car].name) + ".txt";
        WriteText("Data/Cars/" + file, CarFile(car));
        list += "Name=\"" + file + "\"\n";
    }
    WriteText("Data/CarList.txt", list + "End\n");
}

}  // namespace content
