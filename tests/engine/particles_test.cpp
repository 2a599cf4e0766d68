// Dust particle pool: emission into free slots, ageing, the fade and the
// state of a pool across races.
#include <gtest/gtest.h>

#include <memory>

#include "engine/Particles.h"
#include "tests/engine/fake_device.h"

namespace {

// Position (1, 2, 3), direction (0.5, 1, 0), speed 2, half-size growing from 2 to 6 and peak alpha
// 200. The default fade of -1 selects the curve that rises to mid-life and falls again; a fraction
// such as 0.3 holds the peak until that part of the life has passed.
void EmitOne(CParticles& p, float life, float fade = -1.0f)
{
    p.Emit(1, 2, 3, 0.5f, 1, 0, 2.0f, 2.0f, 6.0f, life, 200.0f, fade, 255, 128, 64);
}

} // namespace

TEST(Particles, FullPoolDropsFurtherEmissions)
{
    auto p = std::make_unique<CParticles>();
    // The x position carries the loop index, so the checks can tell which emission owns a slot.
    for (int i = 0; i < kMaxParticles + 10; ++i)
        p->Emit((float)i, 0, 0, 0, 0, 0, 0, 1, 1, 10.0f, 255, -1, 255, 255, 255);
    EXPECT_EQ(p->AliveCount(), kMaxParticles);
    // Nothing older was replaced.
    EXPECT_EQ(p->particles[0].position[0], 0.0f);
    // Had the ten extra emissions wrapped round, slot 0 would hold x = kMaxParticles instead of 0.
    EXPECT_EQ(p->particles[kMaxParticles - 1].position[0], (float)(kMaxParticles - 1));
    // A freed slot is the next one taken.
    p->particles[17].alive = 0;
    // No emission in the loop used x = -5, so finding it in slot 17 proves that the freed slot was
    // taken.
    p->Emit(-5, 0, 0, 0, 0, 0, 0, 1, 1, 10.0f, 255, -1, 255, 255, 255);
    EXPECT_EQ(p->particles[17].position[0], -5.0f);
}

TEST(Particles, UpdateMovesAgesAndExpires)
{
    auto p = std::make_unique<CParticles>();
    EmitOne(*p, 4.0f);
    p->Update(1.0f);
    // A reference into the pool, so the later updates show through it.
    const Particle& q = p->particles[0];
    // Position advances by direction x speed x time: 1 + 0.5 x 2 x 1 = 2 for x, and 2 + 1 x 2 x 1
    // = 4 for y.
    EXPECT_FLOAT_EQ(q.position[0], 1 + 0.5f * 2.0f);
    EXPECT_FLOAT_EQ(q.position[1], 2 + 1.0f * 2.0f);
    EXPECT_FLOAT_EQ(q.direction[1], 1.0f);  // no gravity
    // The age becomes 1 + 3 = 4, which floats hold exactly. Expiry needs an age strictly above the
    // life, so the particle survives this step with alpha 0.
    p->Update(3.0f);
    EXPECT_TRUE(q.alive);  // age equals life: still alive
    EXPECT_FLOAT_EQ(CParticles::AlphaOf(q), 0.0f);
    p->Update(0.01f);
    EXPECT_FALSE(q.alive);

    // Gravity belongs to the pool and acts in Update. The first particle has expired, so the new
    // one lands in slot 0 again; a step of one second takes 0.65 off its y direction.
    p->gravity = 1;
    EmitOne(*p, 4.0f);
    p->Update(1.0f);
    EXPECT_FLOAT_EQ(p->particles[0].direction[1], 1.0f - 0.65f);
}

TEST(Particles, RiseAndFallFade)
{
    // AlphaOf is static and works from the particle alone, so one filled in by hand needs no pool.
    Particle q{};
    q.lifetime = 10.0f;
    q.peakAlpha = 200.0f;
    q.fade = -1.0f;
    // Pairs of age and expected alpha. The peak of 200 falls at half the life of 10, so age 2.5
    // gives 2.5 / 5 x 200 = 100.
    const float rows[][2] = {{0, 0}, {2.5f, 100}, {5, 200}, {7.5f, 100}, {10, 0}};
    for (auto& r : rows) {
        q.age = r[0];
        EXPECT_FLOAT_EQ(CParticles::AlphaOf(q), r[1]) << r[0];
    }
    // Another fade value: the peak until fade x life, then down to 0 at the end.
    q.fade = 0.5f;
    q.age = 4.0f;
    EXPECT_FLOAT_EQ(CParticles::AlphaOf(q), 200.0f);
    // The peak ends at 0.5 x 10 = 5, so at 7.5 half of the remaining time is gone: (10 - 7.5) / 5
    // x 200 = 100.
    q.age = 7.5f;
    EXPECT_FLOAT_EQ(CParticles::AlphaOf(q), 100.0f);
}

TEST(Particles, ZeroLifeIsGuarded)
{
    auto p = std::make_unique<CParticles>();
    EmitOne(*p, 0.0f);
    // A NaN from 0 / 0 would fail this comparison, as NaN equals nothing.
    EXPECT_FLOAT_EQ(CParticles::AlphaOf(p->particles[0]), 0.0f);
    p->Update(0.5f);
    EXPECT_FALSE(p->particles[0].alive);
    // The positive fade sends a negative life down the other fade curve. Slot 0 is free because
    // the update above expired its particle.
    EmitOne(*p, -1.0f, 0.3f);
    EXPECT_FLOAT_EQ(CParticles::AlphaOf(p->particles[0]), 0.0f);
}

TEST(Particles, InitBuildsTheTemplateQuad)
{
    auto p = std::make_unique<CParticles>();
    p->Init(nullptr, false);
    // Two triangles facing +z, white.
    EXPECT_EQ(p->corners[0].x, -1.0f);
    // Texture v runs down while y runs up, so the bottom corner has v = 1.
    EXPECT_EQ(p->corners[0].v, 1.0f);
    EXPECT_EQ(p->corners[3].x, 1.0f);
    EXPECT_EQ(p->corners[3].y, 1.0f);
    EXPECT_EQ(p->corners[5].u, 0.0f);
    EXPECT_EQ(p->corners[2].nz, 1.0f);
    EXPECT_EQ(p->corners[4].diffuse, 0xFFFFFFFFu);
}

namespace {

class ParticlesOnDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = g_BufferManager.device;
        g_BufferManager.SetDevice(&device, nullptr);
        pool = std::make_unique<CParticles>();
        pool->Init(&device, false);
        // Stops here on failure, because Vertices would otherwise index the slots with -1.
        ASSERT_NE((int)pool->vertexBuffer, -1);
    }
    void TearDown() override
    {
        // The pool gives its buffer back while the manager still points at the fake device; only
        // then is the shared device pointer restored.
        pool->Release();
        g_BufferManager.device = saved;
    }
    const BillboardVertex* Vertices()
    {
        // The cast holds because the manager creates its buffers on the fake device set in SetUp.
        auto* vb = static_cast<fake::VertexBuffer*>(g_BufferManager.vbSlots[(int)pool->vertexBuffer].vb);
        return reinterpret_cast<const BillboardVertex*>(vb->bytes.data());
    }
    fake::Device device;
    IDirect3DDevice8* saved = nullptr;
    std::unique_ptr<CParticles> pool;
};

} // namespace

TEST_F(ParticlesOnDevice, RenderWritesFacingQuadsAndRestoresStates)
{
    // Half-way through a life of 10: half-size 4, alpha at its peak of 200.
    pool->Emit(10, 0, 0, 0, 1, 0, 0.0f, 2.0f, 6.0f, 10.0f, 200.0f, -1.0f, 255, 128, 64);
    pool->Update(5.0f);
    pool->Render(&device);
    EXPECT_EQ(pool->drawnCount, 1);
    ASSERT_EQ(device.draws.size(), 1u);
    const fake::Draw& d = device.draws[0];
    EXPECT_EQ(d.type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(d.primitives, 2u);
    EXPECT_EQ(d.fvf, (DWORD)FVF_BILLBOARDVERTEX);
    EXPECT_EQ(d.alphaBlend, (DWORD)TRUE);
    EXPECT_EQ(d.srcBlend, (DWORD)D3DBLEND_SRCALPHA);
    EXPECT_EQ(d.destBlend, (DWORD)D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(d.lighting, (DWORD)FALSE);
    // The draw record above holds the states during the draw; these are the ones left on the
    // device after Render.
    EXPECT_EQ(device.states[D3DRS_DESTBLEND], (DWORD)D3DBLEND_ONE);
    EXPECT_EQ(device.states[D3DRS_LIGHTING], (DWORD)TRUE);
    EXPECT_EQ(device.states[D3DRS_ZWRITEENABLE], (DWORD)TRUE);
    EXPECT_EQ(device.states[D3DRS_ALPHABLENDENABLE], (DWORD)FALSE);
    EXPECT_EQ(device.stage0[D3DTSS_ALPHAOP], (DWORD)D3DTOP_MODULATE);

    const BillboardVertex* v = Vertices();
    EXPECT_FLOAT_EQ(v[0].x, 10.0f - 4.0f);  // identity view: the template scaled
    EXPECT_FLOAT_EQ(v[0].y, -4.0f);
    EXPECT_FLOAT_EQ(v[3].x, 14.0f);
    EXPECT_FLOAT_EQ(v[3].y, 4.0f);
    EXPECT_FLOAT_EQ(v[3].u, 1.0f);
    EXPECT_FLOAT_EQ(v[3].v, 0.0f);
    // Colour faded by alpha / 255: (200, 255 x f, 128 x f, 64 x f), truncated.
    EXPECT_EQ(v[0].diffuse, 0xC8C86432u);
}

TEST_F(ParticlesOnDevice, EmptyPoolChangesNoState)
{
    pool->Render(&device);
    EXPECT_EQ(pool->drawnCount, 0);
    EXPECT_TRUE(device.draws.empty());
    EXPECT_TRUE(device.stateLog.empty());
}

TEST_F(ParticlesOnDevice, FullPoolFillsTheBufferExactly)
{
    for (int i = 0; i < kMaxParticles; ++i)
        pool->Emit((float)i, 0, 0, 0, 0, 0, 0, 1, 1, 10.0f, 255, -1, 255, 255, 255);
    pool->Update(1.0f);
    pool->Render(&device);
    EXPECT_EQ(pool->drawnCount, kMaxParticles);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].primitives, (UINT)(2 * kMaxParticles));
    auto* vb = static_cast<fake::VertexBuffer*>(g_BufferManager.vbSlots[(int)pool->vertexBuffer].vb);
    EXPECT_EQ(vb->bytes.size(), (size_t)(6 * kMaxParticles) * sizeof(BillboardVertex));
    // A particle takes six vertices, so this is the first corner of the last one: its centre x
    // less the half-size of 1.
    EXPECT_FLOAT_EQ(Vertices()[6 * (kMaxParticles - 1)].x, (float)(kMaxParticles - 1) - 1.0f);
}

TEST_F(ParticlesOnDevice, InitClearsThePoolAndReleaseForgetsTheBuffer)
{
    // A life of 100 and no update: the count of 0 below can't come from ageing.
    EmitOne(*pool, 100.0f);
    EmitOne(*pool, 100.0f);
    // Kept aside because Release sets the pool's own id to -1, and the manager must be asked about
    // the old one.
    int buffer = pool->vertexBuffer;
    pool->Release();
    EXPECT_EQ((int)pool->vertexBuffer, -1);
    EXPECT_EQ(pool->texture.index, -1);
    EXPECT_FALSE(g_BufferManager.IsValidVB(ResourceId(buffer)));
    pool->Release();  // twice is harmless
    // The next race starts with an empty pool and a buffer of its own.
    pool->Init(&device, false);
    EXPECT_EQ(pool->AliveCount(), 0);
    EXPECT_NE((int)pool->vertexBuffer, -1);
}
