// Physics layer cost: the race's scene (a 129 x 129 terrain mesh, four cars of
// two boxes on four line sensors with a spring, damper, grip and drive force
// model) stepped 2000 times at 1/300 s through the layer, and the same scene
// built and stepped with Bullet directly, with its own ray casts.
#include "bench/BenchTiming.h"
#include "platform/tokamak/tokamak.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using bench::Median;

// Builds the same scene of terrain and four driven cars twice, once through the physics layer and
// once in Bullet itself, and times their steps side by side. Both scenes reduce a car to a
// CarState and four WheelHit records and pass them to the same ForceModel, so the driving forces
// follow one rule. LayerCar does this in a controller callback, RawScene::Step with its own ray
// casts before it steps the world. main compares the step times and then where car 0 ended, which
// shows whether the two scenes still match. A change to one scene's masses, shapes or positions
// must be made in the other as well.
constexpr int kGrid = 129;
constexpr float kSpacing = 4.0f;
constexpr int kCars = 4;
constexpr int kSteps = 2000;
constexpr float kStep = 1.0f / 300.0f;
constexpr float kMass = 1.0f;
constexpr float kSpring = 12.0f;
constexpr float kDrive = 8.0f;
constexpr float kSteer = 0.08f;

// The first two wheels are the front pair, at positive x. ForceModel steers and drives wheels by i
// < 2, so this order must hold.
const float kWheelX[4] = {1.4f, 1.4f, -1.4f, -1.4f};
const float kWheelZ[4] = {0.8f, -0.8f, 0.8f, -0.8f};

// Also gives the ground height under a car's start position, so terrain and cars agree without a
// lookup in the mesh.
float Height(float x, float z) { return 3.0f * std::sin(0.02f * x) * std::cos(0.017f * z) + 0.5f * std::sin(0.1f * x + 0.3f); }

// Cars 0 to 3 start at x = -30, -10, 10 and 30.
float StartX(int i) { return -30.0f + 20.0f * float(i); }

// ------------------------------------------------------------ force model on plain vectors

struct V {
    float x, y, z;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator*(V a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V Cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// A depth of 0 means the wheel touches nothing. Otherwise it is the length of the sensor line
// beyond the hit.
struct WheelHit {
    float depth;
    V normal, contact, start, dir;   // start and dir in world
};

struct CarState {
    V axis[3];      // body axes in world
    V pos, vel, spin;
};

// Sums spring, damper, grip and drive over the wheels, in world space. force and torque are
// overwritten, not added to, and torque is about s.pos.
void ForceModel(const CarState& s, const WheelHit* w, V& force, V& torque)
{
    V f = s.axis[0];
    float c = std::cos(kSteer), sn = std::sin(kSteer);
    // The rolling direction of the front wheels: the body's forward axis turned by kSteer radians
    // towards minus axis[2]. For an unrotated car it is about (0.997, 0, -0.080).
    V front = s.axis[0] * c - s.axis[2] * sn;
    force = {0, 0, 0};
    torque = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        float d = w[i].depth;
        // A wheel off the ground gives no force at all, drive included.
        if (d == 0.0f) continue;
        // Caps the spring at 12 * 0.7 = 8.4 per wheel. At rest on level ground each wheel carries
        // a quarter of the weight, 2.5, at a depth of about 0.21.
        d = std::min(d, 0.7f);
        V u = w[i].dir, n = w[i].normal;
        V r = w[i].start - s.pos;
        // With u pointing down and n up, the dot product is -1 and turns the push upward. On a
        // slope it shrinks with the angle between them.
        V f1 = u * (kSpring * d * Dot(u, n));
        V v = s.vel + Cross(s.spin, r);
        // Damps the mount's speed along the line, with a factor of 1. v includes the car's spin,
        // so pitching and rolling are damped too.
        V f2 = u * (-Dot(v, u));
        V rc = w[i].contact - s.pos;
        V vc = s.vel + Cross(s.spin, rc);
        // Takes out the speed along the normal, then along the wheel's rolling direction. What is
        // left is the sideways slip that grip works against.
        vc = vc - n * Dot(vc, n);
        V a = i < 2 ? front : f;
        vc = vc - a * Dot(vc, a);
        float len = std::sqrt(Dot(vc, vc));
        // Grip has the fixed size 3.9 * 1.2 = 4.68 against the slip, however slow the slip is. The
        // test on len avoids a division by zero when there is none.
        V g = len > 0.0f ? vc * (-3.9f * 1.2f / len) : V{0, 0, 0};
        // Keeps grip horizontal, so that it neither lifts the car nor presses it down.
        g.y = 0.0f;
        V sum = f1 + f2 + g;
        // Spring and damper act at the line's start, grip at the contact point, so their torques
        // use different arms.
        torque = torque + Cross(r, f1 + f2) + Cross(rc, g);
        if (i < 2) {
            // Drive pushes along the body's heading, not the steered direction. The car turns
            // through the grip of the steered front wheels.
            V drive = f * kDrive;
            sum = sum + drive;
            torque = torque + Cross(rc, drive);
        }
        force = force + sum;
    }
    // Drag against forward speed, once per car and also in the air. It acts at the centre and adds
    // no torque.
    force = force + f * (Dot(s.vel, f) * -0.6f);
}

struct Terrain {
    std::vector<neV3> vertices;
    std::vector<neTriangle> triangles;
    Terrain()
    {
        // The grid is centred on the origin: 128 quads of 4 units span -256 to 256 on both axes.
        float half = 0.5f * kSpacing * float(kGrid - 1);
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i) {
                float x = float(i) * kSpacing - half, z = float(j) * kSpacing - half;
                vertices.push_back(neV3(x, Height(x, z), z));
            }
        for (int i = 0; i < kGrid - 1; ++i)
            for (int j = 0; j < kGrid - 1; ++j) {
                // Vertices were pushed with i running fastest, so a step in x adds 1 and a step in
                // z adds kGrid.
                int a = i + j * kGrid, b = a + 1, c = a + kGrid, d = c + 1;
                // The diagonal alternates like a chessboard: odd quads split along b-c, even ones
                // along a-d. The four triangle forms wind the same way, facing down, which
                // RawScene reverses for Bullet.
                if ((i + j) % 2 == 1) {
                    triangles.push_back({{a, b, c}, 0, 0, 0});
                    triangles.push_back({{b, d, c}, 0, 0, 0});
                } else {
                    triangles.push_back({{c, a, d}, 0, 0, 0});
                    triangles.push_back({{d, a, b}, 0, 0, 0});
                }
            }
    }
};

V ToV(const neV3& a) { return {a[0], a[1], a[2]}; }
neV3 ToNe(V a) { return neV3(a.x, a.y, a.z); }
V ToV(const btVector3& a) { return {a.x(), a.y(), a.z()}; }
btVector3 ToBt(V a) { return btVector3(a.x, a.y, a.z); }

// ------------------------------------------------------------ through the layer

struct LayerCar : neRigidBodyControllerCallback {
    // One controller object serves the four cars, so it keeps no state between calls and reads the
    // body from its argument.
    void RigidBodyControllerCallback(neRigidBodyController* c, float) override
    {
        neRigidBody* b = c->GetRigidBody();
        neT3 t = b->GetTransform();
        CarState s;
        for (int k = 0; k < 3; ++k) s.axis[k] = ToV(t.rot[k]);
        s.pos = ToV(b->GetPos());
        s.vel = ToV(b->GetVelocity());
        s.spin = ToV(b->GetAngularVelocity());
        // Room for exactly the four sensors LayerScene adds to a body. They must come back in the
        // order they were added, since ForceModel treats the first two as front wheels.
        WheelHit w[4];
        int i = 0;
        b->BeginIterateSensor();
        while (neSensor* sn = b->GetNextSensor()) {
            w[i].depth = sn->GetDetectDepth();
            w[i].normal = ToV(sn->GetDetectNormal());
            w[i].contact = ToV(sn->GetDetectContactPoint());
            // The start is a point and takes the full transform; the direction below takes the
            // rotation only.
            w[i].start = ToV(t * sn->GetLinePos());
            w[i].dir = ToV(t.rot * sn->GetLineUnitVector());
            ++i;
        }
        V f, tq;
        ForceModel(s, w, f, tq);
        c->SetControllerForce(ToNe(f));
        c->SetControllerTorque(ToNe(tq));
    }
};

struct LayerScene {
    Terrain terrain;
    neSimulator* sim = nullptr;
    LayerCar controller;
    neRigidBody* cars[kCars] = {};

    LayerScene()
    {
        neSimulatorSizeInfo info;
        neV3 g(0, -10, 0);
        sim = neSimulator::CreateSimulator(info, nullptr, &g);
        // mesh points into the vectors of terrain. terrain is a member, so it outlives the
        // simulator that the destructor destroys.
        neTriangleMesh mesh{terrain.vertices.data(), int32_t(terrain.vertices.size()), terrain.triangles.data(),
                            int32_t(terrain.triangles.size())};
        sim->SetTerrainMesh(&mesh);
        sim->SetCollisionCallback([](const neCollisionInfo&) {});   // as the race does: crash sounds
        for (int i = 0; i < kCars; ++i) {
            neRigidBody* b = sim->CreateRigidBody();
            b->CollideConnected(true);
            neT3 t;
            t.SetIdentity();
            neGeometry* g1 = b->AddGeometry();
            // Full edge lengths here, whereas RawScene's btBoxShape takes half of them: 4 x 0.6 x
            // 2 there is 2, 0.3, 1.
            g1->SetBoxSize(4.0f, 0.6f, 2.0f);
            g1->SetTransform(t);
            neGeometry* g2 = b->AddGeometry();
            g2->SetBoxSize(2.0f, 0.6f, 1.6f);
            // Set only after the first box has taken the identity transform. The second box sits
            // 0.3 back and 0.5 up, as in RawScene's compound.
            t.pos.Set(-0.3f, 0.5f, 0.0f);
            g2->SetTransform(t);
            for (int w = 0; w < 4; ++w)
                b->AddSensor()->SetLineSensor(neV3(kWheelX[w], -0.2f, kWheelZ[w]), neV3(0, -1, 0));
            b->AddController(&controller, 0);
            b->UpdateBoundingInfo();
            b->SetInertiaTensor(neBoxInertiaTensor(neV3(2.0f, 0.6f, 1.6f), kMass));
            b->SetMass(kMass);
            // Cars get IDs 15 to 18, so that Step can address each pair in the collision table.
            b->SetCollisionID(15 + i);
            float x = StartX(i);
            // The sensor lines start 0.2 below the centre and are 1 long. From 1.2 above level
            // ground they would just reach it, so the springs start almost unloaded.
            b->SetPos(neV3(x, Height(x, 0.0f) + 1.2f, 0.0f));
            cars[i] = b;
        }
    }
    ~LayerScene() { neSimulator::DestroySimulator(sim); }

    void Step()
    {
        // The race rewrites the table every frame; here every step.
        neCollisionTable* table = sim->GetCollisionTable();
        // j starts at i + 1, so the six pairs of cars are set once each.
        for (int i = 0; i < kCars; ++i)
            for (int j = i + 1; j < kCars; ++j) table->Set(15 + i, 15 + j, NE_RESPONSE_IMPULSE_CALLBACK);
        sim->Advance(kStep, 1, nullptr);
    }
    V Car0() const { return ToV(cars[0]->GetPos()); }
};

// ------------------------------------------------------------ raw Bullet

bool EdgeFix(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper* w1,
             int partId1, int index1)
{
    // The terrain is the second object of the pair, so the wrappers are passed in swapped order.
    // The call corrects normals at edges between neighbouring triangles, where a sliding box would
    // otherwise catch on the seams.
    btAdjustInternalEdgeContacts(cp, w1, w0, partId1, index1);
    return true;
}

// Finds the closest hit but leaves out the car casting the ray, whose line starts inside its own
// lower box. Other cars can still be hit.
struct NotMe : btCollisionWorld::ClosestRayResultCallback {
    NotMe(const btVector3& a, const btVector3& b, const btCollisionObject* me) : ClosestRayResultCallback(a, b), self(me) {}
    bool needsCollision(btBroadphaseProxy* p) const override
    {
        return p->m_clientObject != self && ClosestRayResultCallback::needsCollision(p);
    }
    const btCollisionObject* self;
};

struct RawScene {
    Terrain terrain;
    std::vector<btScalar> verts;
    std::vector<int> idx;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    btTriangleInfoMap edges;
    btCollisionObject ground;
    btBoxShape box1{btVector3(2.0f, 0.3f, 1.0f)}, box2{btVector3(1.0f, 0.3f, 0.8f)};
    btCompoundShape compound{false, 2};
    std::vector<std::unique_ptr<btRigidBody>> cars;

    RawScene()
    {
        for (const neV3& v : terrain.vertices) verts.insert(verts.end(), {v[0], v[1], v[2]});
        // Wound to face up.
        for (const neTriangle& t : terrain.triangles) idx.insert(idx.end(), {t.indices[0], t.indices[2], t.indices[1]});
        world.setGravity(btVector3(0, -10, 0));
        world.setForceUpdateAllAabbs(false);
        // Bullet keeps pointers to idx and verts instead of copying them. Both are members and
        // must not grow or move from here on.
        array = std::make_unique<btTriangleIndexVertexArray>(int(idx.size() / 3), idx.data(), int(3 * sizeof(int)),
                                                             int(verts.size() / 3), verts.data(),
                                                             int(3 * sizeof(btScalar)));
        shape = std::make_unique<btBvhTriangleMeshShape>(array.get(), true);
        // Needs the finished shape, and must run before the first contact, because EdgeFix works
        // from the stored edge data.
        btGenerateInternalEdgeInfo(shape.get(), &edges);
        // A global of Bullet, called for contacts of objects that carry
        // CF_CUSTOM_MATERIAL_CALLBACK, which is why the ground gets that flag below.
        gContactAddedCallback = EdgeFix;
        ground.setCollisionShape(shape.get());
        ground.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        ground.setFriction(0.5f);
        world.addCollisionObject(&ground, btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        compound.addChildShape(btTransform::getIdentity(), &box1);
        compound.addChildShape(btTransform(btMatrix3x3::getIdentity(), btVector3(-0.3f, 0.5f, 0.0f)), &box2);
        neV3 inertia = neBoxInertiaTensor(neV3(2.0f, 0.6f, 1.6f), kMass);
        for (int i = 0; i < kCars; ++i) {
            btRigidBody::btRigidBodyConstructionInfo ci(kMass, nullptr, &compound,
                                                        btVector3(inertia[0], inertia[1], inertia[2]));
            ci.m_friction = 0.5f;
            auto b = std::make_unique<btRigidBody>(ci);
            float x = StartX(i);
            // Placed before addRigidBody, so that the body enters the broadphase with its bounds
            // at the start position.
            b->setWorldTransform(btTransform(btMatrix3x3::getIdentity(), btVector3(x, Height(x, 0.0f) + 1.2f, 0.0f)));
            // A body put to sleep would ignore the applied forces and make the steps cheaper.
            b->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(b.get());
            cars.push_back(std::move(b));
        }
    }
    ~RawScene()
    {
        // The bodies and shapes are destroyed before the world, since they are declared after it.
        // They must therefore leave the world here first.
        for (auto& b : cars) world.removeRigidBody(b.get());
        world.removeCollisionObject(&ground);
    }

    // Casts the rays and applies the forces for the four cars before the world moves, so they all
    // see the same moment. Bullet clears forces after a step, so they are applied anew each time.
    void Step()
    {
        for (auto& b : cars) {
            const btTransform& t = b->getWorldTransform();
            CarState s;
            for (int k = 0; k < 3; ++k) s.axis[k] = ToV(t.getBasis().getColumn(k));
            s.pos = ToV(t.getOrigin());
            s.vel = ToV(b->getLinearVelocity());
            s.spin = ToV(b->getAngularVelocity());
            WheelHit w[4];
            for (int i = 0; i < 4; ++i) {
                btVector3 from = t * btVector3(kWheelX[i], -0.2f, kWheelZ[i]);
                btVector3 to = t * btVector3(kWheelX[i], -1.2f, kWheelZ[i]);
                NotMe ray(from, to, b.get());
                world.rayTest(from, to, ray);
                w[i].start = ToV(from);
                w[i].dir = ToV(t.getBasis() * btVector3(0, -1, 0));
                if (ray.hasHit()) {
                    // The line is 1 long, so the rest of the fraction is the depth: a hit at 0.8
                    // gives 0.2.
                    w[i].depth = 1.0f - ray.m_closestHitFraction;
                    w[i].normal = ToV(ray.m_hitNormalWorld.normalized());
                    w[i].contact = ToV(ray.m_hitPointWorld);
                } else {
                    // A miss: depth 0 makes ForceModel skip the wheel, and the contact is put at
                    // the line's far end.
                    w[i] = WheelHit{0.0f, {0, 0, 0}, ToV(to), w[i].start, w[i].dir};
                }
            }
            V f, tq;
            ForceModel(s, w, f, tq);
            b->applyCentralForce(ToBt(f));
            b->applyTorque(ToBt(tq));
        }
        // With 0 substeps Bullet takes exactly one step of the given length and carries no
        // leftover time over to the next call.
        world.stepSimulation(kStep, 0, kStep);
    }
    V Car0() const { return ToV(cars[0]->getWorldTransform().getOrigin()); }
};

double Micros(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::micro>(b - a).count();
}

} // namespace

int main()
{
    // Both scenes step in lockstep, so that load on the machine falls on both alike.
    std::vector<double> layer, raw;
    V layerEnd{}, rawEnd{};
    // Three rounds with newly built scenes give 3 * 2000 = 6000 timings for each side.
    for (int round = 0; round < 3; ++round) {
        LayerScene a;
        RawScene b;
        for (int step = 0; step < kSteps; ++step) {
            auto t0 = std::chrono::steady_clock::now();
            a.Step();
            auto t1 = std::chrono::steady_clock::now();
            b.Step();
            auto t2 = std::chrono::steady_clock::now();
            layer.push_back(Micros(t0, t1));
            raw.push_back(Micros(t1, t2));
        }
        // Overwritten each round, so the distances printed below come from the last one.
        layerEnd = a.Car0();
        rawEnd = b.Car0();
    }
    double l = Median(layer), r = Median(raw);
    std::printf("steps: %d\n", kSteps);
    std::printf("layer_us_per_step: %.2f\n", l);
    std::printf("bullet_us_per_step: %.2f\n", r);
    std::printf("ratio: %.3f\n", l / r);
    // Car 0 starts at z = 0, so the end z is already its travel. Height is left out of both
    // distances.
    float tx = layerEnd.x - StartX(0), tz = layerEnd.z;
    std::printf("car0_travel: %.2f\n", std::sqrt(tx * tx + tz * tz));
    // Both drove the same car the same way; a gap would mean the two scenes differ.
    float dx = layerEnd.x - rawEnd.x, dz = layerEnd.z - rawEnd.z;
    std::printf("car0_travel_difference: %.3f\n", std::sqrt(dx * dx + dz * dz));
    return 0;
}
