// A fixed pool of 250 camera-facing particles that grow and fade over
// their life, drawn from one buffer of 1500 BillboardVertex.
#pragma once

#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "engine/BufferManager.h"
#include "engine/TextureManager.h"

struct Particle {
    float position[3];
    float speed;
    float direction[3];   // not normalised; gravity lowers y
    uint8_t alive;
    float age;
    float lifetime;
    float peakAlpha;      // 0..255
    float fade;           // -1: rise to the peak at half the life, then fall
    float size;           // half-size, set by every Render
    float startSize;
    float endSize;
    uint8_t red, green, blue;
};

constexpr int kMaxParticles = 250;

class CParticles {
public:
    CParticles();

    void Init(IDirect3DDevice8* device, bool gravity); // clears the pool, creates the buffer
    void Emit(float x, float y, float z, float dx, float dy, float dz, float speed,
              float startSize, float endSize, float lifetime, float peakAlpha, float fade,
              uint8_t red, uint8_t green, uint8_t blue); // dropped when the pool is full
    void Update(float dt);
    void Render(IDirect3DDevice8* device);
    void Release();                                      // buffer and texture; the id becomes -1

    // Alpha (0..255) of a particle at its current age; 0 for a zero life.
    static float AlphaOf(const Particle& p);
    int AliveCount() const;

    Particle particles[kMaxParticles];
    TextureRef texture;
    int drawnCount = 0;
    ResourceId vertexBuffer;
    BillboardVertex corners[6];
    uint8_t gravity = 0;
};
