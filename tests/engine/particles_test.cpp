// Dust particle pool: emission into free slots, ageing, the fade and the
// state of a pool across races.
#include <gtest/gtest.h>

#include <memory>

#include "engine/Particles.h"

namespace {

void EmitOne(CParticles& p, float life, float fade = -1.0f)
{
    p.Emit(1, 2, 3, 0.5f, 1, 0, 2.0f, 2.0f, 6.0f, life, 200.0f, fade, 255, 128, 64);
}

} // namespace

TEST(Particles, FullPoolDropsFurtherEmissions)
{
    auto p = std::make_unique<CParticles>();
    for (int i = 0; i < kMaxParticles + 10; ++i)
        p->Emit((float)i, 0, 0, 0, 0, 0, 0, 1, 1, 10.0f, 255, -1, 255, 255, 255);
    EXPECT_EQ(p->AliveCount(), kMaxParticles);
    // Nothing older was replaced.
    EXPECT_EQ(p->particles[0].position[0], 0.0f);
    EXPECT_EQ(p->particles[kMaxParticles - 1].position[0], (float)(kMaxParticles - 1));
    // A freed slot is the next one taken.
    p->particles[17].alive = 0;
    p->Emit(-5, 0, 0, 0, 0, 0, 0, 1, 1, 10.0f, 255, -1, 255, 255, 255);
    EXPECT_EQ(p->particles[17].position[0], -5.0f);
}

TEST(Particles, UpdateMovesAgesAndExpires)
{
    auto p = std::make_unique<CParticles>();
    EmitOne(*p, 4.0f);
    p->Update(1.0f);
    const Particle& q = p->particles[0];
    EXPECT_FLOAT_EQ(q.position[0], 1 + 0.5f * 2.0f);
    EXPECT_FLOAT_EQ(q.position[1], 2 + 1.0f * 2.0f);
    EXPECT_FLOAT_EQ(q.direction[1], 1.0f);  // no gravity
    p->Update(3.0f);
    EXPECT_TRUE(q.alive);  // age equals life: still alive
    EXPECT_FLOAT_EQ(CParticles::AlphaOf(q), 0.0f);
    p->Update(0.01f);
    EXPECT_FALSE(q.alive);

    p->gravity = 1;
    EmitOne(*p, 4.0f);
    p->Update(1.0f);
    EXPECT_FLOAT_EQ(p->particles[0].direction[1], 1.0f - 0.65f);
}

TEST(Particles, RiseAndFallFade)
{
    Particle q{};
    q.lifetime = 10.0f;
    q.peakAlpha = 200.0f;
    q.fade = -1.0f;
    const float rows[][2] = {{0, 0}, {2.5f, 100}, {5, 200}, {7.5f, 100}, {10, 0}};
    for (auto& r : rows) {
        q.age = r[0];
        EXPECT_FLOAT_EQ(CParticles::AlphaOf(q), r[1]) << r[0];
    }
    // Another fade value: the peak until fade x life, then down to 0 at the end.
    q.fade = 0.5f;
    q.age = 4.0f;
    EXPECT_FLOAT_EQ(CParticles::AlphaOf(q), 200.0f);
    q.age = 7.5f;
    EXPECT_FLOAT_EQ(CParticles::AlphaOf(q), 100.0f);
}

TEST(Particles, ZeroLifeIsGuarded)
{
    auto p = std::make_unique<CParticles>();
    EmitOne(*p, 0.0f);
    EXPECT_FLOAT_EQ(CParticles::AlphaOf(p->particles[0]), 0.0f);
    p->Update(0.5f);
    EXPECT_FALSE(p->particles[0].alive);
    EmitOne(*p, -1.0f, 0.3f);
    EXPECT_FLOAT_EQ(CParticles::AlphaOf(p->particles[0]), 0.0f);
}

TEST(Particles, InitClearsThePoolAndReleaseForgetsTheBuffer)
{
    auto p = std::make_unique<CParticles>();
    EmitOne(*p, 100.0f);
    EmitOne(*p, 100.0f);
    p->vertexBuffer = ResourceId(7);  // as if a buffer were held
    p->Release();
    EXPECT_EQ((int)p->vertexBuffer, -1);
    EXPECT_EQ(p->texture.index, -1);
    p->Init(nullptr, false);
    EXPECT_EQ(p->AliveCount(), 0);
    // The template quad: two triangles facing +z, white.
    EXPECT_EQ(p->corners[0].x, -1.0f);
    EXPECT_EQ(p->corners[0].v, 1.0f);
    EXPECT_EQ(p->corners[3].x, 1.0f);
    EXPECT_EQ(p->corners[3].y, 1.0f);
    EXPECT_EQ(p->corners[5].u, 0.0f);
    EXPECT_EQ(p->corners[2].nz, 1.0f);
    EXPECT_EQ(p->corners[4].diffuse, 0xFFFFFFFFu);
}
