// The simulator: one Bullet world, its terrain, the fixed step sequence and
// the collision table hooks.
#include "platform/tokamak/Internal.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <algorithm>
#include <cmath>

using namespace tokamak_detail;

namespace {

// Points closer than this count as touching for the collision reports; Bullet
// keeps points up to 0.02 apart, and resting contacts wander around zero.
constexpr btScalar kTouchDistance = 0.01f;

// Terrain contacts get their normals corrected at internal triangle edges, so
// bodies sliding over the mesh do not hop on the seams. The manifold hands us
// the convex side first and the mesh second.
bool AdjustTerrainContact(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                          const btCollisionObjectWrapper* w1, int partId1, int index1)
{
    // Bullet's helper expects the mesh wrapper first, so the two are passed in reverse, with the
    // part and triangle index of the mesh side. It changes the contact point in place.
    btAdjustInternalEdgeContacts(cp, w1, w0, partId1, index1);
    return true;
}

// The user pointer must hold a neBodyData or null, because the cast is unchecked. The terrain
// carries null, and callers read a null result as "not a body".
neBodyData* BodyOf(const btCollisionObject* o)
{
    return static_cast<neBodyData*>(o->getUserPointer());
}

void* PublicBody(const neBodyData* b) { return b ? static_cast<void*>(b->self) : nullptr; }

// Maps a compound child to its geometry, as the two numberings can differ: with childGeometry {0,
// 2}, child 1 is geometries[2]. A null body or an index outside the list gives nullptr.
neGeometry* GeometryOf(neBodyData* b, int child)
{
    if (!b || child < 0 || child >= int(b->childGeometry.size())) return nullptr;
    return &b->geometries[size_t(b->childGeometry[size_t(child)])];
}

// Ray of a line sensor: everything but its own body and the bodies its body
// ignores through the collision table.
struct SensorRay : btCollisionWorld::ClosestRayResultCallback {
    SensorRay(const btVector3& from, const btVector3& to, const neSimulator::Impl& s, const btCollisionObject* me)
        : ClosestRayResultCallback(from, to), sim(s), self(me)
    {
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // The own body is ruled out by identity, since the table may well let its id collide with
        // itself.
        if (other == self) return false;
        // Only response 0 hides a body from the sensor. A pair set to 2, which is reported but not
        // pushed apart, is still hit by the ray.
        if (sim.ResponseOf(self, other) == NE_RESPONSE_IGNORE) return false;
        return ClosestRayResultCallback::needsCollision(proxy);
    }
    const neSimulator::Impl& sim;
    const btCollisionObject* self;
};

// Ray of the tunnelling guard: the terrain only.
struct TerrainRay : btCollisionWorld::ClosestRayResultCallback {
    TerrainRay(const btVector3& from, const btVector3& to, const btCollisionObject* t)
        : ClosestRayResultCallback(from, to), terrain(t)
    {
    }
    // Bullet's filter groups are not consulted here; being the terrain object is the whole test,
    // so bodies lying on the path cannot hide the surface.
    bool needsCollision(btBroadphaseProxy* proxy) const override { return proxy->m_clientObject == terrain; }
    const btCollisionObject* terrain;
};

// The order of the two bodies is ignored, because separate manifolds of one pair need not agree on
// which body comes first.
bool SamePair(const neCollisionInfo& r, const void* a, const void* b)
{
    return (r.bodyA == a && r.bodyB == b) || (r.bodyA == b && r.bodyB == a);
}

} // namespace

// ---------------------------------------------------------------- dispatcher

TableDispatcher::TableDispatcher(btCollisionConfiguration* config, neSimulator::Impl* owner)
    : btCollisionDispatcher(config), sim(owner)
{
}

// Asked for every pair in every step's narrow phase (and by Bullet's sweeps),
// so a change of the table takes effect on the next step.
bool TableDispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b)
{
    // The table is asked first, and Bullet's own rules can then only refuse further pairs.
    // Response 2 passes here, so contacts are still generated for the report.
    return sim->ResponseOf(a, b) != NE_RESPONSE_IGNORE && btCollisionDispatcher::needsCollision(a, b);
}

// Contacts of a pair without response never reach the solver, including old
// ones left in its manifold when the pair was just switched off.
bool TableDispatcher::needsResponse(const btCollisionObject* a, const btCollisionObject* b)
{
    // Tests the impulse bit: 1 and 3 push the bodies apart, while 2 & 1 is 0, so a pair that is
    // only reported keeps its contacts but gets no impulse.
    return (sim->ResponseOf(a, b) & NE_RESPONSE_IMPULSE) && btCollisionDispatcher::needsResponse(a, b);
}

// ---------------------------------------------------------------- impl

neSimulator::Impl::Impl(const neSimulatorSizeInfo& sizes, const btVector3& gravity)
    : dispatcher(&config, this), world(&dispatcher, &broadphase, &solver, &config)
{
    world.setGravity(gravity);
    // Static and sleeping bodies keep their boxes; we refresh them when moved.
    world.setForceUpdateAllAabbs(false);
    // This hook is a global of Bullet, shared by every world in the process. Bullet calls it only
    // for contacts where one object has CF_CUSTOM_MATERIAL_CALLBACK, a flag SetTerrainMesh puts on
    // the terrain.
    gContactAddedCallback = AdjustTerrainContact;
    // The table has no initialiser of its own, so every cell must be written before the first
    // lookup.
    for (auto& row : table.table)
        for (auto& cell : row) cell = NE_RESPONSE_IMPULSE;
    // Negative counts are raised to 0 first; converted to size_t they would ask for an enormous
    // reservation. The default sizes reserve 50 + 50 = 100 entries, and the list can still grow
    // beyond that.
    bodies.reserve(size_t(std::max(0, sizes.rigidBodiesCount) + std::max(0, sizes.animatedBodiesCount)));
    reports.reserve(64);
}

// Each body leaves the world before its record is deleted, since Bullet keeps raw pointers to it.
// The public object is deleted through its concrete type because the destructor of neBodyBase is
// protected and not virtual.
neSimulator::Impl::~Impl()
{
    for (neBodyData* b : bodies) {
        RemoveFromWorld(*b);
        // Both values are copied out because the record that holds them is deleted before the
        // public object.
        neBodyBase* self = b->self;
        bool animated = b->animated;
        delete b;
        if (animated) delete static_cast<neAnimatedBody*>(self);
        else delete static_cast<neRigidBody*>(self);
    }
    bodies.clear();
    // Members are destroyed in reverse order of declaration, so the terrain object dies before the
    // world and must be taken out of it here.
    if (terrainObject) world.removeCollisionObject(terrainObject.get());
}

// A negative user index on either side means "no id" and gives IMPULSE, which lacks the callback
// bit. This one rule makes the terrain collide without ever being reported.
int32_t neSimulator::Impl::ResponseOf(const btCollisionObject* a, const btCollisionObject* b) const
{
    int ia = a->getUserIndex(), ib = b->getUserIndex();
    if (ia < 0 || ib < 0) return NE_RESPONSE_IMPULSE;
    return table.Get(ia, ib);
}

void neSimulator::Impl::AddToWorld(neBodyData& b)
{
    world.addRigidBody(b.body.get());
}

void neSimulator::Impl::RemoveFromWorld(neBodyData& b)
{
    world.removeRigidBody(b.body.get());
}

void neSimulator::Impl::CastSensors(neBodyData& b)
{
    const btTransform& t = b.body->getWorldTransform();
    for (neSensor& s : b.sensors) {
        // Written as a negated comparison so that a NaN length is caught along with a zero one.
        // Such a sensor casts no ray and reports no hit at its start point.
        if (!(s.lineVector.Dot(s.lineVector) > 0.0f)) {
            s.depth = 0.0f;
            s.normal.SetZero();
            s.contact = FromBt(t * ToBt(s.linePos));
            s.hitRigid = nullptr;
            s.hitAnimated = nullptr;
            continue;
        }
        btVector3 from = t * ToBt(s.linePos);
        btVector3 to = t * ToBt(s.linePos + s.lineVector);
        SensorRay ray(from, to, *this, b.body.get());
        world.rayTest(from, to, ray);
        if (ray.hasHit()) {
            // The hit fraction runs from 0 at the start to 1 at the end, so the rest is the part
            // of the line beyond the contact. A line of length 2 hit at 0.75 gives a depth of 0.25
            // * 2 = 0.5.
            s.depth = (1.0f - ray.m_closestHitFraction) * s.lineVector.Length();
            s.normal = FromBt(ray.m_hitNormalWorld.safeNormalize());
            s.contact = FromBt(ray.m_hitPointWorld);
            // Null when the ray met the terrain; both hit pointers then stay null although depth
            // and normal are set, which is how a caller tells ground from a body.
            neBodyData* hit = BodyOf(ray.m_collisionObject);
            s.hitRigid = hit && !hit->animated ? static_cast<neRigidBody*>(hit->self) : nullptr;
            s.hitAnimated = hit && hit->animated ? static_cast<neAnimatedBody*>(hit->self) : nullptr;
        } else {
            s.depth = 0.0f;
            s.normal.SetZero();
            s.contact = FromBt(to);
            s.hitRigid = nullptr;
            s.hitAnimated = nullptr;
        }
    }
}

// Looks only at the path of the body's centre, from stepStart, which Step records just before the
// simulation, to where the body is now.
void neSimulator::Impl::ClampToTerrain(neBodyData& b)
{
    btTransform t = b.body->getWorldTransform();
    btVector3 end = t.getOrigin();
    // Squared lengths are compared to save a root. With a threshold of 0.5, a move of 0.6 gives
    // 0.36 > 0.25 and is checked; a move of exactly 0.5 is not.
    if ((end - b.stepStart).length2() <= b.ccdThreshold * b.ccdThreshold) return;
    TerrainRay ray(b.stepStart, end, terrainObject.get());
    world.rayTest(b.stepStart, end, ray);
    if (!ray.hasHit()) return;
    // The centre went through the surface: put it back on the near side; the
    // contacts of the next step take the speed out.
    t.setOrigin(ray.m_hitPointWorld + ray.m_hitNormalWorld.safeNormalize() * b.ccdRadius);
    b.body->setWorldTransform(t);
    // The interpolation pose is moved along with the real one; otherwise Bullet would keep the
    // position beyond the surface there.
    b.body->setInterpolationWorldTransform(t);
    // The next step casts its sensors before Bullet refreshes any boxes, and rays find bodies
    // through their boxes, so the box has to follow at once.
    world.updateSingleAabb(b.body.get());
}

// Reports are gathered from the manifolds after the step, one per pair: its
// deepest point, when that is within kTouchDistance of touching.
void neSimulator::Impl::CollectContacts()
{
    reports.clear();
    int count = dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0) continue;
        int32_t response = ResponseOf(m->getBody0(), m->getBody1());
        // An ignored pair is skipped by the narrow phase, so its old points would linger. They are
        // dropped here, before the callback test, so that this also happens when no callback is
        // set.
        if (response == NE_RESPONSE_IGNORE) {
            m->clearManifold();
            continue;
        }
        if (!(response & NE_RESPONSE_CALLBACK) || !callback) continue;
        int best = -1;
        // Starting at the limit makes it the filter as well: distances 0.015, -0.002 and -0.01
        // select the third point, while 0.015 alone leaves best at -1 and gives no report.
        // Negative distances mean overlap.
        btScalar bestDistance = kTouchDistance;
        for (int p = 0; p < m->getNumContacts(); ++p) {
            btScalar dist = m->getContactPoint(p).getDistance();
            if (dist <= bestDistance) {
                bestDistance = dist;
                best = p;
            }
        }
        if (best < 0) continue;

        const btManifoldPoint& pt = m->getContactPoint(best);
        neBodyData* ba = BodyOf(m->getBody0());
        neBodyData* bb = BodyOf(m->getBody1());
        neCollisionInfo r{};
        r.bodyA = PublicBody(ba);
        r.bodyB = PublicBody(bb);
        r.typeA = ba ? ba->Type() : NE_BODY_TERRAIN;
        r.typeB = bb ? bb->Type() : NE_BODY_TERRAIN;
        r.geometryA = GeometryOf(ba, pt.m_index0);
        r.geometryB = GeometryOf(bb, pt.m_index1);
        r.worldContactPointA = FromBt(pt.getPositionWorldOnA());
        r.worldContactPointB = FromBt(pt.getPositionWorldOnB());
        r.collisionNormal = FromBt(pt.m_normalWorldOnB);
        // A point that is near but not yet touching, say at distance 0.004, is reported with
        // penetration 0.
        r.penetration = std::max(btScalar(0), -pt.getDistance());
        // Velocities are read after the solver has run, so they are those the bodies leave the
        // step with, not their approach speeds. An object that is not a rigid body keeps zero.
        btVector3 va(0, 0, 0), vb(0, 0, 0);
        if (const btRigidBody* rb = btRigidBody::upcast(m->getBody0()))
            va = rb->getVelocityInLocalPoint(pt.getPositionWorldOnA() - rb->getCenterOfMassPosition());
        if (const btRigidBody* rb = btRigidBody::upcast(m->getBody1()))
            vb = rb->getVelocityInLocalPoint(pt.getPositionWorldOnB() - rb->getCenterOfMassPosition());
        r.relativeVelocity = FromBt(va - vb);

        // A pair of compounds has a manifold per pair of children: keep the deepest.
        auto same = std::find_if(reports.begin(), reports.end(),
                                 [&](const neCollisionInfo& o) { return SamePair(o, r.bodyA, r.bodyB); });
        if (same == reports.end()) reports.push_back(r);
        else if (r.penetration > same->penetration) *same = r;
    }
}

// The order is fixed: shapes, sensors, controllers, start positions, simulation, terrain guard,
// then reports. Controllers rely on fresh sensor results, and the reports need the finished step.
void neSimulator::Impl::Step(float dt)
{
    inStep = true;
    // Changed shapes are rebuilt before anything is cast, so the sensors of this step already see
    // the new geometry.
    for (neBodyData* b : bodies)
        if (b->shapeDirty) b->RebuildShape();

    // Sensors first, all from the same poses; then the controllers.
    for (neBodyData* b : bodies)
        if (!b->sensors.empty()) CastSensors(*b);

    for (neBodyData* b : bodies) {
        if (b->controllers.empty()) continue;
        btVector3 force(0, 0, 0), torque(0, 0, 0);
        for (neRigidBodyController& c : b->controllers) {
            // With period 3 the callback runs at step counts 0, 3, 6 and so on. Testing period <=
            // 1 first keeps zero out of the modulo and negative values out of the unsigned
            // conversion.
            bool due = c.period <= 1 || stepCount % uint64_t(c.period) == 0;
            if (due && c.callback) {
                c.force.SetZero();
                c.torque.SetZero();
                c.callback->RigidBodyControllerCallback(&c, dt);
            }
            // Added on every step, due or not: Bullet clears applied forces at the end of a step,
            // so the held values must be applied again. Several controllers on one body add up.
            force += ToBt(c.force);
            torque += ToBt(c.torque);
        }
        b->body->applyCentralForce(force);
        b->body->applyTorque(torque);
    }

    // Recorded after the controllers have run, so a body placed elsewhere by a callback or between
    // steps is not mistaken for one that travelled there.
    for (neBodyData* b : bodies) b->stepStart = b->body->getWorldTransform().getOrigin();

    // One step of exactly dt: no sub-stepping, no time carried over.
    world.stepSimulation(dt, 0, dt);
    ++stepCount;

    if (terrainObject)
        for (neBodyData* b : bodies)
            if (b->ccdThreshold > 0.0f) ClampToTerrain(*b);
    CollectContacts();

    // Reports are handed out only once all are gathered, so a callback that moves a body or
    // changes its speed does not alter the figures in later reports of the same step.
    if (callback) {
        for (size_t i = 0; i < reports.size(); ++i) callback(reports[i]);
    }
    inStep = false;
}

// ---------------------------------------------------------------- neSimulator

neSimulator* neSimulator::CreateSimulator(const neSimulatorSizeInfo& sizeInfo, neAllocatorAbstract*,
                                          const neV3* gravity)
{
    auto* sim = new neSimulator();
    // The allocator argument is ignored; the simulator comes from plain new, and DestroySimulator
    // is its counterpart.
    sim->impl = new Impl(sizeInfo, gravity ? ToBt(*gravity) : btVector3(0, 0, 0));
    return sim;
}

void neSimulator::DestroySimulator(neSimulator* sim)
{
    if (!sim) return;
    // Impl goes first, as its destructor is what frees the bodies and the terrain.
    delete sim->impl;
    delete sim;
}

// The old terrain is taken down completely before the new mesh is looked at, so a null or empty
// mesh leaves the world without terrain.
void neSimulator::SetTerrainMesh(const neTriangleMesh* mesh)
{
    Impl& s = *impl;
    // Released from user to used: the world lets go of the object, the object of the shape, and
    // the shape of the edge map and arrays it points into.
    if (s.terrainObject) {
        s.world.removeCollisionObject(s.terrainObject.get());
        s.terrainObject.reset();
    }
    s.terrainShape.reset();
    s.terrainEdges.reset();
    s.terrainArray.reset();
    s.terrainVertices.clear();
    s.terrainIndices.clear();
    if (!mesh || !mesh->vertices || !mesh->triangles || mesh->vertexCount <= 0 || mesh->triangleCount <= 0)
        return;

    // Repacked from 16-byte vectors into three scalars per vertex, which is the stride given to
    // Bullet below.
    s.terrainVertices.resize(size_t(mesh->vertexCount) * 3);
    for (int32_t i = 0; i < mesh->vertexCount; ++i)
        for (int k = 0; k < 3; ++k) s.terrainVertices[size_t(i) * 3 + size_t(k)] = mesh->vertices[i][k];
    s.terrainIndices.reserve(size_t(mesh->triangleCount) * 3);
    for (int32_t t = 0; t < mesh->triangleCount; ++t) {
        const neTriangle& tri = mesh->triangles[t];
        bool valid = true;
        for (int k = 0; k < 3; ++k) valid = valid && tri.indices[k] >= 0 && tri.indices[k] < mesh->vertexCount;
        if (!valid) continue;
        // Bullet's edge correction trusts the winding; a terrain seen from
        // above must face up, whichever way the caller wound it.
        const neV3& v0 = mesh->vertices[tri.indices[0]];
        // For (0,0,0), (1,0,0), (0,0,1) the cross product is (0,-1,0), so the last two indices are
        // swapped and the face points up. A vertical triangle has n[1] = 0 and keeps its winding.
        neV3 n = (mesh->vertices[tri.indices[1]] - v0).Cross(mesh->vertices[tri.indices[2]] - v0);
        bool flip = n[1] < 0.0f;
        s.terrainIndices.push_back(tri.indices[0]);
        s.terrainIndices.push_back(tri.indices[flip ? 2 : 1]);
        s.terrainIndices.push_back(tri.indices[flip ? 1 : 2]);
    }
    int triangles = int(s.terrainIndices.size() / 3);
    // Every triangle was rejected. terrainObject stays null, which Step checks before running the
    // terrain guard.
    if (triangles == 0) return;

    // Bullet keeps pointers into both vectors instead of copying them, so they must not be resized
    // or freed while the shape exists. The triangle count comes from the kept indices, not from
    // the caller's total.
    s.terrainArray = std::make_unique<btTriangleIndexVertexArray>(
        triangles, s.terrainIndices.data(), int(3 * sizeof(int)), mesh->vertexCount, s.terrainVertices.data(),
        int(3 * sizeof(btScalar)));
    s.terrainShape = std::make_unique<btBvhTriangleMeshShape>(s.terrainArray.get(), true);
    s.terrainEdges = std::make_unique<btTriangleInfoMap>();
    // Fills the map and attaches it to the shape; AdjustTerrainContact depends on it to correct
    // normals, so it must live as long as the shape is in use.
    btGenerateInternalEdgeInfo(s.terrainShape.get(), s.terrainEdges.get());
    s.terrainObject = std::make_unique<btCollisionObject>();
    s.terrainObject->setCollisionShape(s.terrainShape.get());
    s.terrainObject->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                       btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    s.terrainObject->setFriction(0.5f);
    s.terrainObject->setRestitution(0.0f);
    // The index of -1 makes ResponseOf answer IMPULSE, and the null pointer makes BodyOf report no
    // body. The rest of the simulator recognises the terrain by these two values.
    s.terrainObject->setUserIndex(-1);
    s.terrainObject->setUserPointer(nullptr);
    s.world.addCollisionObject(s.terrainObject.get(), btBroadphaseProxy::StaticFilter,
                               btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
}

neCollisionTable* neSimulator::GetCollisionTable() { return &impl->table; }

void neSimulator::SetCollisionCallback(neCollisionCallback* cb) { impl->callback = cb; }

neCollisionCallback* neSimulator::GetCollisionCallback() const { return impl->callback; }

void neSimulator::SetGravity(const neV3& g)
{
    impl->world.setGravity(ToBt(g));
    // Each Bullet body holds its own gravity, and the world passes a new value only to bodies that
    // are awake. This loop reaches the sleeping ones too, without waking them.
    for (neBodyData* b : impl->bodies)
        if (!b->animated) b->body->setGravity(ToBt(g));
}

neV3 neSimulator::GetGravity() const { return FromBt(impl->world.getGravity()); }

void neSimulator::Advance(float seconds, int32_t nSteps, nePerformanceReport*)
{
    // The negated test also turns away NaN, and isfinite stops infinity, so no such time step
    // reaches Bullet.
    if (!(seconds > 0.0f) || !std::isfinite(seconds)) return;
    if (nSteps < 1) nSteps = 1;
    // The time is divided, not repeated: 0.1 seconds in 4 steps runs Step four times with 0.025.
    // Sensors, controllers and reports therefore run once per step, not once per call.
    float dt = seconds / float(nSteps);
    for (int32_t i = 0; i < nSteps; ++i) impl->Step(dt);
}
