// Key-frame skeletal animation of a CMesh and its normal lines.
//
// Animation file (little-endian, no magic): int duration, int key interval
// (time units), then per bone in .emd order: u32 position-key count, keys of
// 16 bytes (int time, x, y, z); u32 rotation-key count, keys of 20 bytes
// (int time, quaternion x, y, z, w).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/Math3D.h"
#include "engine/Mesh.h"
#include "engine/WholeFile.h"
#include "platform/win32/FileOpen.h"

namespace {

// A bare cursor over the file image: the reads neither check the end nor fail, so the caller must
// compare Left() with the bytes it needs first. The memcpy allows values at any alignment.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    size_t Left() const { return (size_t)(end - p); }
    uint32_t U32() {
        uint32_t v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    int32_t I32() { return (int32_t)U32(); }
    float F32() {
        float v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
};

struct Quat {
    float x, y, z, w;
};

// Blends two unit rotations along the arc between them at constant angular speed. For example, two
// quaternions 45 degrees apart (d = 0.707) at t = 0.5 get k1 = k2 = sin 22.5 / sin 45 = 0.541,
// which keeps the result at unit length.
Quat Slerp(const Quat& q1, Quat q2, float t) {
    float d = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    // A quaternion and its negative are the same rotation, so flipping q2 makes the blend take the
    // shorter way round. q2 is passed by value for this reason.
    if (d < 0.0f) {
        q2 = {-q2.x, -q2.y, -q2.z, -q2.w};
        d = -d;
    }
    float k1, k2;
    // Nearly equal rotations would divide by a sine close to 0, so they are blended linearly. The
    // test also catches a d that rounding pushed just above 1, for which acos would give NaN.
    if (1.0f - d <= 1e-6f) {
        k1 = 1.0f - t;
        k2 = t;
    } else {
        // d lies in [0, 1) here, so sin w is not 0.
        const float w = std::acos(d);
        const float s = std::sin(w);
        k1 = std::sin((1.0f - t) * w) / s;
        k2 = std::sin(t * w) / s;
    }
    return {k1 * q1.x + k2 * q2.x, k1 * q1.y + k2 * q2.y, k1 * q1.z + k2 * q2.z, k1 * q1.w + k2 * q2.w};
}

// Expects a unit quaternion and writes a matrix for row vectors, as Direct3D uses them. A quarter
// turn about z, (0, 0, 0.7071, 0.7071), gives _11 = 0 and _12 = 1, so the x axis turns onto y. The
// fourth row stays free of translation.
void QuatMatrix(const Quat& q, D3DXMATRIX& m) {
    const float x2 = 2 * q.x, y2 = 2 * q.y, z2 = 2 * q.z;
    std::memset(&m, 0, sizeof m);
    m._11 = 1 - (q.y * y2 + q.z * z2);
    m._12 = q.x * y2 + q.w * z2;
    m._13 = q.x * z2 - q.w * y2;
    m._21 = q.x * y2 - q.w * z2;
    m._22 = 1 - (q.x * x2 + q.z * z2);
    m._23 = q.y * z2 + q.w * x2;
    m._31 = q.x * z2 + q.w * y2;
    m._32 = q.y * z2 - q.w * x2;
    m._33 = 1 - (q.x * x2 + q.y * y2);
    m._44 = 1;
}

// Keys k0 and k0 + 1 of a track of n keys, held at the last one.
void KeyPair(int k0, int n, int* a, int* b) {
    *a = k0 < n - 1 ? k0 : n - 1;
    *b = k0 + 1 < n - 1 ? k0 + 1 : n - 1;
}

// How far time lies from key a to key b, from 0 to 1. Keys at 100 and 200 with time 150 give 0.5.
// A track held at its last key (a == b) and two keys with equal times give 0, which avoids a
// division by zero.
template <class Key>
float Fraction(const std::vector<Key>& keys, int a, int b, float time) {
    if (a == b) return 0.0f;
    const float span = (float)keys[b].time - (float)keys[a].time;
    if (!(span != 0.0f)) return 0.0f;
    const float f = (time - (float)keys[a].time) / span;
    // Keys that do not match the interval would extrapolate.
    if (!(f > 0.0f)) return 0.0f;
    return f < 1.0f ? f : 1.0f;
}

// Adds one influence to sum, which the caller must have zeroed. The translation goes in before the
// weight is applied, so each bone moves the point only by its share.
void Accumulate(const D3DXMATRIX& m, float x, float y, float z, float w, float* sum, bool withTranslation) {
    float px = x * m._11 + y * m._21 + z * m._31;
    float py = x * m._12 + y * m._22 + z * m._32;
    float pz = x * m._13 + y * m._23 + z * m._33;
    if (withTranslation) {
        px += m._41;
        py += m._42;
        pz += m._43;
    }
    sum[0] += px * w;
    sum[1] += py * w;
    sum[2] += pz * w;
}

}  // namespace

// Parses into local lists first and touches the bones only when the data has proved complete. The
// file holds no bone count or names, so the size and order of the bones list decide how it is
// read. Bytes after the last bone are ignored.
HRESULT CMesh::ReadAnimation(const void* data, size_t size, std::vector<EmdBone>& bones, int* duration,
                             int* keyInterval) {
    if (!data || size < 8) return E_FAIL;
    Reader r{static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size};
    const int32_t d = r.I32();
    const int32_t k = r.I32();
    // Without a positive duration the clock cannot wrap, and without a
    // positive interval no key can be found.
    if (d <= 0 || k <= 0) return E_FAIL;

    std::vector<EmdPositionKeys> positions(bones.size());
    std::vector<EmdRotationKeys> rotations(bones.size());
    for (size_t b = 0; b < bones.size(); ++b) {
        if (r.Left() < 4) return E_FAIL;
        const uint32_t pn = r.U32();
        // Dividing the bytes left, rather than multiplying the count, cannot overflow, and it
        // limits the resize to what the data can fill. With 100 bytes left, at most 6 keys pass.
        if (pn > r.Left() / 16) return E_FAIL;
        positions[b].keys.resize(pn);
        for (EmdPositionKey& key : positions[b].keys) {
            key.time = r.I32();
            key.x = r.F32();
            key.y = r.F32();
            key.z = r.F32();
        }
        positions[b].count = (int)pn;

        if (r.Left() < 4) return E_FAIL;
        const uint32_t rn = r.U32();
        if (rn > r.Left() / 20) return E_FAIL;
        rotations[b].keys.resize(rn);
        for (EmdRotationKey& key : rotations[b].keys) {
            key.time = r.I32();
            key.x = r.F32();
            key.y = r.F32();
            key.z = r.F32();
            key.w = r.F32();
        }
        rotations[b].count = (int)rn;
    }
    // No return with an error is possible from here on, so the bones get either all the new tracks
    // or none.
    for (size_t b = 0; b < bones.size(); ++b) {
        bones[b].positionKeys = std::move(positions[b]);
        bones[b].rotationKeys = std::move(rotations[b]);
    }
    *duration = d;
    *keyInterval = k;
    return 0;
}

// The old keys go before anything is read, so a failed load cannot leave the previous animation
// playing. The clock restarts at 0 on success.
HRESULT CMesh::LoadAnimation(const char* path, const void* data, size_t size) {
    animating = 0;
    for (EmdBone& b : bones) {
        b.positionKeys = EmdPositionKeys();
        b.rotationKeys = EmdRotationKeys();
    }
    // Declared at this level so that a buffer handed to it outlives the parse; ReadAnimation
    // copies the keys out, and nothing points into the data afterwards.
    std::unique_ptr<uint8_t[]> owned;
    data = DataOrFile(path, data, size, owned);
    if (!data) return E_FAIL;
    int d = 0, k = 0;
    if (FAILED(ReadAnimation(data, size, bones, &d, &k))) return E_FAIL;
    animDuration = d;
    animKeyInterval = k;
    animating = 1;
    animTime = 0.0f;
    return 0;
}

// Keys, clock and bone matrices stay, and the vertex buffers keep the last pose, because
// AnimateAndSkin now returns before touching them.
void CMesh::StopAnimation() { animating = 0; }

// The zero line count makes RenderNormalLines return at once until BuildNormalLines runs again.
// The bone matrices are not reset here.
void CMesh::ReleaseAnimation() {
    for (EmdBone& b : bones) {
        b.positionKeys = EmdPositionKeys();
        b.rotationKeys = EmdRotationKeys();
    }
    animating = 0;
    g_BufferManager.ReleaseVB(normalLinesVB);
    normalLineCount = 0;
}

// Works in three steps: move the clock, turn the keys around that time into bone matrices, then
// rewrite each part's vertex buffer from them. The matrices must be finished first, since SkinPart
// reads them and a vertex may hang on several bones.
void CMesh::AnimateAndSkin(float dt) {
    if (!animating || bones.empty() || animDuration <= 0 || animKeyInterval <= 0) return;
    const float duration = (float)animDuration;
    // A NaN or infinite step is ignored, and the next line restarts the clock if the sum itself is
    // no longer finite.
    if (std::isfinite(dt)) animTime += dt;
    if (!std::isfinite(animTime)) animTime = 0.0f;
    // One step for any dt: a long pause or a huge step never loops.
    if (animTime > duration) {
        // With a duration of 3000, a clock of 7000 becomes 1000. An exact multiple such as 6000
        // becomes 3000 rather than 0, so it shows the end pose, just as a clock of exactly 3000
        // does.
        animTime = std::fmod(animTime, duration);
        if (animTime == 0.0f) animTime = duration;
    } else if (animTime < 0.0f) {
        // fmod keeps the sign of its first argument, so the duration is added back: -500 becomes
        // 2500 for a duration of 3000.
        animTime = std::fmod(animTime, duration) + duration;
        if (animTime > duration) animTime = duration;
    }

    // Keys are found by position and not by search, which relies on them being spaced by the key
    // interval. With an interval of 100, a clock of 250 gives key 2, blended with key 3. The cap
    // keeps both the cast and the k0 + 1 in KeyPair within int.
    const double slot = (double)animTime / animKeyInterval;
    const int k0 = slot < 2147483646.0 ? (int)slot : 2147483646;
    for (EmdBone& bone : bones) {
        const std::vector<EmdPositionKey>& pk = bone.positionKeys.keys;
        const std::vector<EmdRotationKey>& rk = bone.rotationKeys.keys;
        int p0 = 0, p1 = 0, r0 = 0, r1 = 0;
        // One fraction serves both tracks, taken from the position keys when there are any.
        float f = 0.0f;
        if (!pk.empty()) {
            KeyPair(k0, (int)pk.size(), &p0, &p1);
            f = Fraction(pk, p0, p1, animTime);
        }
        if (!rk.empty()) {
            KeyPair(k0, (int)rk.size(), &r0, &r1);
            // Without position keys the rotation keys' own times give it.
            if (pk.empty()) f = Fraction(rk, r0, r1, animTime);
        }

        D3DXMATRIX t;
        D3DXMatrixIdentity(&t);
        if (!pk.empty()) {
            t._41 = pk[p0].x + (pk[p1].x - pk[p0].x) * f;
            t._42 = pk[p0].y + (pk[p1].y - pk[p0].y) * f;
            t._43 = pk[p0].z + (pk[p1].z - pk[p0].z) * f;
        }
        // The identity rotation, which remains for a bone without rotation keys.
        Quat q{0.0f, 0.0f, 0.0f, 1.0f};
        if (!rk.empty()) {
            const Quat a{rk[r0].x, rk[r0].y, rk[r0].z, rk[r0].w};
            const Quat b{rk[r1].x, rk[r1].y, rk[r1].z, rk[r1].w};
            q = Slerp(a, b, f);
        }
        D3DXMATRIX rot;
        QuatMatrix(q, rot);
        // The rotation is kept apart for the normals. No parent bone is applied here: each bone's
        // keys are used as its complete transform.
        bone.matrices[2] = rot;
        MatrixMultiply(&bone.matrices[1], &rot, &t);
    }

    for (EmdMeshPart& part : meshes) {
        // A part without corners, or whose buffer cannot be locked, is skipped and the others are
        // still skinned.
        if (part.cornerCount <= 0) continue;
        void* p = g_BufferManager.LockVB(part.vertexBuffer);
        if (!p) continue;
        SkinPart(part, static_cast<MeshVertex*>(p), (size_t)part.cornerCount);
        g_BufferManager.UnlockVB(part.vertexBuffer);
    }
}

// Each source vertex is skinned once, and its position is repeated for each of its corners with
// that corner's normal. Vertices in order, then corners in order, is the layout that vertexBase
// describes, so this order must not change.
void CMesh::SkinPart(const EmdMeshPart& part, MeshVertex* out, size_t capacity) const {
    const int bonesHeld = (int)bones.size();
    size_t written = 0;
    for (const EmdVertex& v : part.vertices) {
        float pos[3] = {0.0f, 0.0f, 0.0f};
        for (const EmdInfluence& inf : part.Influences(v)) {
            if (inf.bone < 0 || inf.bone >= bonesHeld) continue;
            Accumulate(bones[inf.bone].matrices[1], inf.x, inf.y, inf.z, inf.weight, pos, true);
        }
        // A sum of exactly zero is taken to mean that no influence applied, and the stored
        // position is used.
        if (pos[0] == 0.0f && pos[1] == 0.0f && pos[2] == 0.0f) std::memcpy(pos, v.position, sizeof pos);

        const std::span<const EmdNormal> normals = part.Normals(v);
        for (const EmdCorner& corner : part.Corners(v)) {
            // Tested for each corner, because one vertex can write several entries and out may be
            // a locked buffer of just this capacity.
            if (written >= capacity) return;
            float n[3] = {0.0f, 0.0f, 1.0f};
            if (corner.normal >= 0 && (size_t)corner.normal < normals.size()) {
                const EmdNormal& src = normals[corner.normal];
                float sum[3] = {0.0f, 0.0f, 0.0f};
                // Normals turn with the bone but do not move with it.
                for (const EmdInfluence& inf : part.Influences(src)) {
                    if (inf.bone < 0 || inf.bone >= bonesHeld) continue;
                    Accumulate(bones[inf.bone].matrices[2], inf.x, inf.y, inf.z, inf.weight, sum, false);
                }
                if (sum[0] == 0.0f && sum[1] == 0.0f && sum[2] == 0.0f)
                    std::memcpy(n, src.normal, sizeof n);
                else
                    std::memcpy(n, sum, sizeof n);
            }
            MeshVertex& o = out[written++];
            o.x = pos[0];
            o.y = pos[1];
            o.z = pos[2];
            o.nx = n[0];
            o.ny = n[1];
            o.nz = n[2];
        }
    }
}

// Uses the stored positions and normals, not the skinned ones, so the lines show the rest pose.
void CMesh::BuildNormalLines() {
    size_t corners = 0;
    for (const EmdMeshPart& part : meshes)
        for (const EmdVertex& v : part.vertices) corners += v.corners.count;
    // Two vertices per corner must fit the int passed to CreateVB: 2 * 0x3FFFFFFF is still below
    // 2^31.
    if (corners == 0 || corners > 0x3FFFFFFF) {
        g_BufferManager.ReleaseVB(normalLinesVB);
        normalLineCount = 0;
        return;
    }
    // The buffer of an earlier build is re-created in place, never dropped.
    g_BufferManager.CreateVB(normalLinesVB, FVF_BILLBOARDVERTEX, (int)(2 * corners));
    BillboardVertex* out = static_cast<BillboardVertex*>(g_BufferManager.LockVB(normalLinesVB));
    if (!out) {
        g_BufferManager.ReleaseVB(normalLinesVB);
        normalLineCount = 0;
        return;
    }
    normalLineCount = (int)corners;
    for (const EmdMeshPart& part : meshes) {
        for (const EmdVertex& v : part.vertices) {
            const std::span<const EmdNormal> normals = part.Normals(v);
            for (const EmdCorner& corner : part.Corners(v)) {
                // A corner without a normal gets a line of no length, which keeps the buffer at
                // exactly two vertices per corner.
                static const float kNone[3] = {0.0f, 0.0f, 0.0f};
                const float* n = corner.normal >= 0 && (size_t)corner.normal < normals.size()
                                     ? normals[corner.normal].normal
                                     : kNone;
                BillboardVertex a{}, b{};
                a.x = v.position[0];
                a.y = v.position[1];
                a.z = v.position[2];
                // Yellow at the vertex fading to black at the tip, 20 units out for a unit normal,
                // so the direction can be seen.
                a.diffuse = 0xFFFFFF00;
                b.x = v.position[0] + 20.0f * n[0];
                b.y = v.position[1] + 20.0f * n[1];
                b.z = v.position[2] + 20.0f * n[2];
                b.diffuse = 0xFF000000;
                *out++ = a;
                *out++ = b;
            }
        }
    }
    g_BufferManager.UnlockVB(normalLinesVB);
}

// Puts the caller's world transform back, but sets lighting and the depth test to on whatever they
// were before, and leaves texture stage 0 empty.
void CMesh::RenderNormalLines(IDirect3DDevice8* device) {
    if (!device || normalLineCount == 0 || !g_BufferManager.IsValidVB(normalLinesVB)) return;
    D3DMATRIX saved;
    device->GetTransform(D3DTS_WORLD, &saved);
    device->SetTransform(D3DTS_WORLD, &world);
    // With lighting on, the device would compute colours from the material and lights instead of
    // using the two line colours directly.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTexture(0, nullptr);
    g_BufferManager.SetStream(0, normalLinesVB);
    device->DrawPrimitive(D3DPT_LINELIST, 0, (UINT)normalLineCount);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetTransform(D3DTS_WORLD, &saved);
}
