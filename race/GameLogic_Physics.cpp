// The race's physics world: creation sized by the scene, the terrain as a
// triangle mesh, the collision callback with its crash sounds, the collision
// rules of every frame and the fixed sub-steps.
#include <cmath>
#include <cstdlib>

#include "engine/Sound.h"
#include "race/TNode_GameLogic.h"
#include "scene/TScene.h"
#include "terrain/TNode_Terra.h"

// Builds the race's rigid-body world, hands it the terrain as a triangle mesh and moves it forward
// each frame in short slices. CreatePhysicsWorld comes first and ends with BuildTerrainCollision.
// In a frame, ApplyCollisionRules must run before AdvancePhysics, because it decides which car
// pairs push each other and report to OnCollision during the steps. These methods share
// g_Simulator, and the later ones return early while it is null.
void TNode_GameLogic::CreatePhysicsWorld() {
    if (g_Simulator) {
        neSimulator::DestroySimulator(g_Simulator);
        g_Simulator = nullptr;
    }
    // The old bodies went with the old simulator, so the pointers are cleared before OnCollision
    // or the tick can test or follow them.
    for (CCar& car : g_Cars) car.body = nullptr;
    const int n = TScene::GetObjectCount();
    neSimulatorSizeInfo size;
    size.rigidBodiesCount = n + 10;
    size.animatedBodiesCount = n;
    size.rigidParticleCount = 0;
    // The pair count is worked out in 64 bits and narrowed only after the halving. With n = 100, t
    // is 210 and there are 210 * 209 / 2 = 21945 pairs.
    const long long t = 2LL * n + 10;
    size.geometriesCount = (int32_t)t;
    size.overlappedPairsCount = (int32_t)(t * (t - 1) / 2);
    size.constraintsCount = 50;
    const neV3 gravity(0.0f, -10.0f, 0.0f);
    g_Simulator = neSimulator::CreateSimulator(size, nullptr, &gravity);
    if (!g_Simulator) return;
    g_Simulator->GetCollisionCallback();
    g_Simulator->SetCollisionCallback(&TNode_GameLogic::OnCollision);
    g_Simulator->GetCollisionCallback();
    BuildTerrainCollision();
}

void TNode_GameLogic::BuildTerrainCollision() {
    TNode_Terra* terra = Terrain();
    terrainVertices.clear();
    terrainTriangles.clear();
    // Both arrays are already empty here, so a missing or too small terrain leaves no old
    // triangles behind. A grid needs at least 2 by 2 vertices to have one cell.
    if (!terra || !terra->vertices || terra->vertsX < 2 || terra->vertsZ < 2 || !g_Simulator) return;
    const int w = terra->vertsX, h = terra->vertsZ;
    terrainVertices.resize((size_t)w * h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const TerraVertex& v = terra->vertices[j * w + i];
            terrainVertices[(size_t)j * w + i] = neV3(v.x, v.y, v.z);
        }
    terrainTriangles.reserve(2 * (size_t)(w - 1) * (h - 1));
    auto add = [this](int a, int b, int c) {
        neTriangle t;
        t.indices[0] = a;
        t.indices[1] = b;
        t.indices[2] = c;
        t.materialID = 0;
        t.flags = 0;
        t.userData = 0;
        terrainTriangles.push_back(t);
    };
    for (int i = 0; i < w - 1; ++i)
        for (int j = 0; j < h - 1; ++j) {
            // With w = 5, cell i = 1, j = 2 has corners a = 11, b = 12, c = 16 and d = 17. Its sum
            // is odd, so it is split along b-c; even cells are split along a-d unless
            // fixedDiagonal is set. All four triangle orders wind the same way, which must survive
            // any edit.
            const int a = i + j * w, b = (i + 1) + j * w, c = i + (j + 1) * w, d = (i + 1) + (j + 1) * w;
            if (((i + j) & 1) || terra->fixedDiagonal) {
                add(a, b, c);
                add(b, d, c);
            } else {
                add(c, a, d);
                add(d, a, b);
            }
        }
    neTriangleMesh mesh;
    mesh.vertices = terrainVertices.data();
    mesh.vertexCount = (int32_t)terrainVertices.size();
    mesh.triangles = terrainTriangles.data();
    mesh.triangleCount = (int32_t)terrainTriangles.size();
    g_Simulator->SetTerrainMesh(&mesh);
}

namespace {

// Includes both ends: rand() reaches 32767 in the Microsoft runtime, which gives exactly 1.0.
float Random01() { return (float)std::rand() / 32767.0f; }

float DistanceToEye(const float* p) {
    const float dx = p[0] - g_CameraEye.x, dy = p[1] - g_CameraEye.y, dz = p[2] - g_CameraEye.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// A static callback, so it reaches the race through g_GameLogic. A contact between two cars
// matches twice, once for each car.
void TNode_GameLogic::OnCollision(const neCollisionInfo& info) {
    for (int i = 0; i < 4; ++i) {
        CCar& car = g_Cars[i];
        if (g_GameLogic && !g_GameLogic->IsPresent(i)) continue;
        if (!car.body || (info.bodyA != car.body && info.bodyB != car.body)) continue;
        int playing = 0;
        for (const PositionalSound& s : g_CrashSounds)
            if (g_Sound.IsSamplePlaying(s.sample)) ++playing;
        if (playing < 4) {
            // Draws until it finds an idle sample. Fewer than four are playing here, so one of the
            // seven is free and the loop can end; k == 7 comes from Random01 returning 1.0 and
            // would index past the set.
            int k;
            do {
                k = (int)(7.0f * Random01());
            } while (k == 7 || g_Sound.IsSamplePlaying(g_CrashSounds[k].sample));
            PositionalSound& s = g_CrashSounds[k];
            g_Sound.PlaySample(s.sample, 0);
            s.x = car.position[0];
            s.y = car.position[1];
            s.z = car.position[2];
            s.volume = 50.0f + 50.0f * Random01();
            g_Sound.SetSample3DAttributes(s.sample, 50.0f, 0.0f, 360, 360, 20);
            g_Sound.SetSamplePosition(s.sample, s.x, s.y, s.z, 0.0f, 0.0f, 0.0f);
            // Full volume up to 90 units from the eye, silence from 290. At 190 units c is 100, so
            // a volume of 80 plays at 40.
            float c = DistanceToEye(car.position) - 90.0f;
            c = c < 0.0f ? 0.0f : (c > 200.0f ? 200.0f : c);
            g_Sound.SetSampleAttributes(s.sample, -1, (int)(s.volume * (1.0f - c / 200.0f)), -1);
        }
        if (i == 0 && car.speed > 3.0f) car.speed = 1.0f;
    }
}

void TNode_GameLogic::ApplyCollisionRules() {
    if (!g_Simulator) return;
    neCollisionTable* table = g_Simulator->GetCollisionTable();
    if (!table) return;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            if (!IsPresent(i) || !IsPresent(j)) continue;
            // One ghost in the pair is enough to let both cars pass through each other. The rule
            // is written again each frame because ghost states change during the race.
            const bool ghost = g_Cars[i].ghost || g_Cars[j].ghost;
            table->Set(g_Cars[i].collisionId, g_Cars[j].collisionId,
                       ghost ? NE_RESPONSE_IGNORE : NE_RESPONSE_IMPULSE_CALLBACK);
        }
    if (IsPresent(0)) {
        table->Set(g_Cars[0].collisionId, 1, NE_RESPONSE_IMPULSE_CALLBACK);
        table->Set(1, g_Cars[0].collisionId, NE_RESPONSE_IMPULSE_CALLBACK);
    }
}

// Splits a frame into full steps plus one final step. A scaled time of 2.5 steps gives 2 full
// steps and a rest of 0.5, raised to 0.8; exactly 2 steps give 1 full step and a final full one.
int PlanSubSteps(float dtMs, bool fastPhysics, float* finalStep) {
    double s = dtMs * 0.001;
    if (!(s > 0.0)) s = 0.0;  // negative or NaN frames advance by the least step only
    double t = s * (fastPhysics ? 4.0 : 3.2);
    int steps = 0;
    const double step = kPhysicsStep;
    if (t > step) {
        steps = (int)std::ceil(t / step) - 1;
        t -= steps * step;
        // ceil of a quotient that rounds just above a whole number.
        while (t > step) {
            ++steps;
            t -= step;
        }
    }
    // Keeps the final step between 0.8 and 1 of a full step, so the simulator never gets a tiny or
    // zero slice; the world may therefore run slightly ahead of the scaled frame time.
    if (t < step * 0.8) t = step * 0.8;
    *finalStep = (float)t;
    return steps;
}

// Returns the number of Advance calls made, counting the final step, or 0 without a simulator.
int TNode_GameLogic::AdvancePhysics(float dt) {
    if (!g_Simulator) return 0;
    float last = 0.0f;
    const int steps = PlanSubSteps(dt, fastPhysics != 0, &last);
    for (int k = 0; k < steps; ++k) g_Simulator->Advance(kPhysicsStep, 1, nullptr);
    g_Simulator->Advance(last, 1, nullptr);
    return steps + 1;
}
