// Small scenes shared by the physics tests.
#pragma once

#include "platform/tokamak/tokamak.h"

#include <functional>
#include <memory>
#include <vector>

// A square grid of n x n vertices, spacing apart, centred on the origin, with
// the same cell split as the race's terrain.
struct GridMesh {
    std::vector<neV3> vertices;
    std::vector<neTriangle> triangles;
    // Points into the two vectors above: adding to either means setting the pointer and count
    // again, and a copied GridMesh would still point at the original's arrays.
    neTriangleMesh mesh{};

    // Vertex (i, j) has index i + j * n; n = 21 with spacing 2 spans -20 to 20 on both axes.
    GridMesh(int n, float spacing, const std::function<float(float, float)>& height)
    {
        float half = 0.5f * spacing * float(n - 1);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                float x = float(i) * spacing - half, z = float(j) * spacing - half;
                vertices.push_back(neV3(x, height(x, z), z));
            }
        for (int i = 0; i < n - 1; ++i)
            for (int j = 0; j < n - 1; ++j) {
                int a = i + j * n, b = i + 1 + j * n, c = i + (j + 1) * n, d = i + 1 + (j + 1) * n;
                // The diagonal alternates like a chessboard: b-c in odd cells, a-d in even ones.
                // With n = 3, cell (0, 0) gives 3,0,4 and 4,0,1. All four triangles wind alike, so
                // keep the index order.
                if ((i + j) % 2 == 1) {
                    triangles.push_back({{a, b, c}, 0, 0, 0});
                    triangles.push_back({{b, d, c}, 0, 0, 0});
                } else {
                    triangles.push_back({{c, a, d}, 0, 0, 0});
                    triangles.push_back({{d, a, b}, 0, 0, 0});
                }
            }
        // Taken only now, as push_back may move the arrays while they grow.
        mesh.vertices = vertices.data();
        mesh.vertexCount = int32_t(vertices.size());
        mesh.triangles = triangles.data();
        mesh.triangleCount = int32_t(triangles.size());
    }
};

struct SimDeleter {
    void operator()(neSimulator* s) const { neSimulator::DestroySimulator(s); }
};
using SimPtr = std::unique_ptr<neSimulator, SimDeleter>;

inline SimPtr MakeSim(float gravityY = -10.0f)
{
    neSimulatorSizeInfo info;
    neV3 g(0.0f, gravityY, 0.0f);
    return SimPtr(neSimulator::CreateSimulator(info, nullptr, &g));
}

// The race's step.
constexpr float kStep = 0.003125f;

inline void Simulate(neSimulator* sim, float seconds, float step = kStep)
{
    // Rounds to the nearest whole step, so that a quotient just under 640 does not lose one.
    int n = int(seconds / step + 0.5f);
    for (int i = 0; i < n; ++i) sim->Advance(step, 1, nullptr);
}

// size is full edge lengths. The simulator owns the body, so callers must not delete it;
// FreeRigidBody gives it back early.
inline neRigidBody* MakeBox(neSimulator* sim, const neV3& size, const neV3& pos, float mass = 1.0f)
{
    neRigidBody* b = sim->CreateRigidBody();
    neGeometry* g = b->AddGeometry();
    g->SetBoxSize(size);
    b->UpdateBoundingInfo();
    b->SetInertiaTensor(neBoxInertiaTensor(size, mass));
    b->SetMass(mass);
    b->SetPos(pos);
    return b;
}

inline neAnimatedBody* MakeFixedBox(neSimulator* sim, const neV3& size, const neV3& pos)
{
    neAnimatedBody* b = sim->CreateAnimatedBody();
    b->AddGeometry()->SetBoxSize(size);
    b->UpdateBoundingInfo();
    b->SetPos(pos);
    return b;
}

// A car-like body: two boxes, four downward line sensors and a spring and
// damper per wheel, in the manner of the race's cars.
struct SpringCar : neRigidBodyControllerCallback {
    neRigidBody* body = nullptr;
    float spring = 5.0f;
    float damper = 1.0f;
    int calls = 0;

    // Registers this object as the controller, so it must stay at the same address for as long as
    // the simulator steps. Each wheel line starts 0.2 below the body origin and is 1 long.
    void Build(neSimulator* sim, const neV3& pos, int collisionId, float mass = 1.0f)
    {
        body = sim->CreateRigidBody();
        body->CollideConnected(true);
        neT3 t;
        t.SetIdentity();
        neGeometry* g1 = body->AddGeometry();
        g1->SetBoxSize(neV3(4.0f, 0.6f, 2.0f));
        g1->SetTransform(t);
        neGeometry* g2 = body->AddGeometry();
        g2->SetBoxSize(neV3(2.0f, 0.6f, 1.6f));
        t.pos.Set(-0.3f, 0.5f, 0.0f);
        g2->SetTransform(t);
        const float wx[4] = {1.4f, 1.4f, -1.4f, -1.4f}, wz[4] = {0.8f, -0.8f, 0.8f, -0.8f};
        for (int i = 0; i < 4; ++i) body->AddSensor()->SetLineSensor(neV3(wx[i], -0.2f, wz[i]), neV3(0, -1, 0));
        body->AddController(this, 0);
        body->UpdateBoundingInfo();
        body->SetInertiaTensor(neBoxInertiaTensor(neV3(2.0f, 0.6f, 1.6f), mass));
        body->SetMass(mass);
        body->SetUserData(this);
        body->SetCollisionID(collisionId);
        body->SetPos(pos);
    }

    void RigidBodyControllerCallback(neRigidBodyController* c, float) override
    {
        ++calls;
        neRigidBody* b = c->GetRigidBody();
        neT3 tr = b->GetTransform();
        neV3 p = b->GetPos();
        neV3 force(0, 0, 0), torque(0, 0, 0);
        b->BeginIterateSensor();
        while (neSensor* s = b->GetNextSensor()) {
            float d = s->GetDetectDepth();
            // Depth is the length of line past the surface; 0 means nothing was hit.
            if (d == 0.0f) continue;
            // Caps the default spring at 5 * 0.7 = 3.5 per wheel on level ground, however deep the
            // line goes.
            if (d > 0.7f) d = 0.7f;
            neV3 n = s->GetDetectNormal();
            neV3 u = tr.rot * s->GetLineUnitVector();
            neV3 r = tr * s->GetLinePos() - p;
            // u points down and n up, so u.Dot(n) is negative and the force lifts: depth 0.5 gives
            // 5 * 0.5 = 2.5, four wheels 10.
            neV3 f1 = u * (spring * d * u.Dot(n));
            neV3 v = b->GetVelocityAtPoint(r);
            // Works against motion along the line only; sliding sideways meets no resistance here.
            neV3 f2 = u * (-v.Dot(u) * damper);
            force += f1 + f2;
            torque += r.Cross(f1 + f2);
        }
        c->SetControllerForce(force);
        c->SetControllerTorque(torque);
    }
};
