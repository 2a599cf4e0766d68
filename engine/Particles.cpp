/*
 * Simulates a fixed pool of particles and draws them as textured quads that face the camera. Init
 * clears the pool and creates the vertex buffer, Emit claims a free slot, and Update moves and
 * ages the live particles until they die and free their slots. Render rebuilds the quads from the
 * current view on each call, so nothing about a particle persists in the buffer. Init must run
 * before Render, which needs both the buffer and the corner template.
 */
#include "engine/Particles.h"

#include <cstring>

#include "platform/d3d8/d3dx8math.h"

namespace {

// Two separate triangles, as the quads are drawn without an index buffer.
constexpr int kVerticesPerParticle = 6;
constexpr int kPoolVertices = kMaxParticles * kVerticesPerParticle;

} // namespace

CParticles::CParticles()
{
    std::memset(particles, 0, sizeof(particles));
    std::memset(corners, 0, sizeof(corners));
}

void CParticles::Init(IDirect3DDevice8*, bool gravity_)
{
    // A new race starts with an empty pool, not with the last race's dust.
    std::memset(particles, 0, sizeof(particles));
    drawnCount = 0;

    // Each row is x, y, u, v. The corners lie at -1 and 1, so a particle of size 3 is drawn 6
    // units wide.
    static const float xyuv[6][4] = {
        {-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, -1, 1, 1}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, 1, 0, 0},
    };
    D3DXVECTOR3 normal(0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 6; ++i) {
        D3DXVECTOR3 p(xyuv[i][0], xyuv[i][1], 0.0f);
        corners[i] = BillboardVertex(p, normal, xyuv[i][2], xyuv[i][3], 0xFFFFFFFF);
    }
    // Room for the whole pool, so Render can never write past the end.
    g_BufferManager.CreateVB(vertexBuffer, FVF_BILLBOARDVERTEX, kPoolVertices);
    gravity = gravity_ ? 1 : 0;
}

// Takes the first dead slot and sets each field that the simulation reads, so nothing remains of
// the previous particle. When the pool is full, the new particle is silently dropped.
void CParticles::Emit(float x, float y, float z, float dx, float dy, float dz, float speed, float startSize,
                      float endSize, float lifetime, float peakAlpha, float fade, uint8_t red, uint8_t green,
                      uint8_t blue)
{
    for (Particle& p : particles) {
        if (p.alive)
            continue;
        p.position[0] = x;
        p.position[1] = y;
        p.position[2] = z;
        p.direction[0] = dx;
        p.direction[1] = dy;
        p.direction[2] = dz;
        p.speed = speed;
        p.startSize = startSize;
        p.endSize = endSize;
        p.size = startSize;
        p.lifetime = lifetime;
        p.peakAlpha = peakAlpha;
        p.fade = fade;
        p.red = red;
        p.green = green;
        p.blue = blue;
        p.age = 0.0f;
        p.alive = 1;
        return;
    }
}

void CParticles::Update(float dt)
{
    for (Particle& p : particles) {
        if (!p.alive)
            continue;
        // The step uses the direction from before gravity changes it. Gravity bends the direction,
        // which is then scaled by speed, so faster particles also fall faster: at speed 10 the
        // pull is 6.5 units per time unit squared.
        for (int a = 0; a < 3; ++a)
            p.position[a] += p.direction[a] * p.speed * dt;
        if (gravity)
            p.direction[1] -= 0.65f * dt;
        p.age += dt;
        if (p.age > p.lifetime)
            p.alive = 0;
    }
}

float CParticles::AlphaOf(const Particle& p)
{
    if (!(p.lifetime > 0.0f))
        return 0.0f;
    if (p.fade == -1.0f) {
        float half = p.lifetime * 0.5f;
        if (p.age <= half)
            return p.age * p.peakAlpha / half;
        return (p.lifetime - p.age) * p.peakAlpha / half;
    }
    // Any other fade: the peak until fade x life, then down to 0 at the end.
    float start = p.fade * p.lifetime;
    // The second test also keeps the divisor below above 0.
    if (p.age <= start || start >= p.lifetime)
        return p.peakAlpha;
    return (p.lifetime - p.age) * p.peakAlpha / (p.lifetime - start);
}

int CParticles::AliveCount() const
{
    int n = 0;
    for (const Particle& p : particles)
        n += p.alive ? 1 : 0;
    return n;
}

void CParticles::Render(IDirect3DDevice8* device)
{
    drawnCount = 0;
    if (!device)
        return;
    BillboardVertex* out = (BillboardVertex*)g_BufferManager.LockVB(vertexBuffer);
    if (!out)
        return;
    D3DXMATRIX view, inv;
    D3DXMatrixIdentity(&view);
    device->GetTransform(D3DTS_VIEW, &view);
    // The inverse view matrix holds the camera's axes in world space. If it cannot be computed,
    // the quads line up with the world axes instead.
    if (!D3DXMatrixInverse(&inv, nullptr, &view))
        D3DXMatrixIdentity(&inv);

    for (Particle& p : particles) {
        if (!p.alive)
            continue;
        float t = p.lifetime > 0.0f ? p.age / p.lifetime : 1.0f;
        p.size = p.startSize + (p.endSize - p.startSize) * t;
        // The colour is scaled by the same factor as the alpha, so a particle darkens as it fades.
        // The masks keep the low 8 bits and do not clamp, so peakAlpha has to stay within 0 to
        // 255.
        float f = AlphaOf(p) / 255.0f;
        DWORD alpha = (DWORD)(int)(f * 255.0f) & 0xFF;
        DWORD r = (DWORD)(int)(p.red * f) & 0xFF;
        DWORD g = (DWORD)(int)(p.green * f) & 0xFF;
        DWORD b = (DWORD)(int)(p.blue * f) & 0xFF;
        DWORD colour = (alpha << 24) | (r << 16) | (g << 8) | b;
        BillboardVertex* v = out + kVerticesPerParticle * drawnCount;
        for (int i = 0; i < kVerticesPerParticle; ++i) {
            const BillboardVertex& c = corners[i];
            // Only the rotation part of the inverse is used; the place comes from the particle,
            // not the camera.
            v[i].x = (inv._11 * c.x + inv._21 * c.y + inv._31 * c.z) * p.size + p.position[0];
            v[i].y = (inv._12 * c.x + inv._22 * c.y + inv._32 * c.z) * p.size + p.position[1];
            v[i].z = (inv._13 * c.x + inv._23 * c.y + inv._33 * c.z) * p.size + p.position[2];
            v[i].u = c.u;
            v[i].v = c.v;
            v[i].diffuse = colour;
        }
        // Counts quads rather than slots, so dead particles leave no gaps and one draw call covers
        // them all.
        ++drawnCount;
    }
    g_BufferManager.UnlockVB(vertexBuffer);
    if (drawnCount == 0)
        return;

    // Particles are not sorted, and with depth writes on a near one could hide those drawn after
    // it.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    g_BufferManager.SetStream(0, vertexBuffer);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    g_TextureManager.SetTexture(0, texture);
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)(2 * drawnCount));

    // These are fixed values, not the caller's earlier state; the source blend and the texture
    // stage settings stay as set above.
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// Clearing both handles leaves nothing that refers to the released resources.
void CParticles::Release()
{
    g_BufferManager.ReleaseVB(vertexBuffer);
    vertexBuffer = ResourceId();
    g_TextureManager.Release(texture);
    texture = TextureRef();
}
