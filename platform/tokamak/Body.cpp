// Bodies, geometries, sensors, controllers and the collision table.
#include "platform/tokamak/Internal.h"

#include <algorithm>
#include <cmath>

using namespace tokamak_detail;

namespace {

// Wraps each simulated body in a Bullet rigid body whose compound shape is built from the
// geometries attached to it. Creation makes a wrapper object and a linked data record, which the
// simulator lists and puts in the world with an empty shape. Geometry setters then only store
// values and mark the shape dirty, and UpdateBoundingInfo turns them into Bullet shapes. Motion
// setters write straight to the Bullet body and wake it. Freeing a body also clears sensor results
// that point to it.
constexpr float kFriction = 0.5f;
constexpr float kRestitution = 0.0f;

// The finiteness test matters because infinity would pass the comparison alone; NaN fails either
// way.
bool Positive(float v) { return std::isfinite(v) && v > 0.0f; }

// Smallest half extent of a geometry; 0 when it has no usable shape.
float SmallestHalfExtent(const neGeometry& g)
{
    // Sizes are stored in full, not as halves. A box of 4 x 2 x 1 gives 0.5, and one zero,
    // negative or non-finite side makes the whole shape unusable.
    switch (g.shape) {
    case neGeometry::Shape::Box:
        if (!Positive(g.size[0]) || !Positive(g.size[1]) || !Positive(g.size[2])) return 0.0f;
        return 0.5f * std::min({g.size[0], g.size[1], g.size[2]});
    case neGeometry::Shape::Sphere:
        return Positive(g.size[0]) ? 0.5f * g.size[0] : 0.0f;
    case neGeometry::Shape::Cylinder:
        if (!Positive(g.size[0]) || !Positive(g.size[1])) return 0.0f;
        return 0.5f * std::min(g.size[0], g.size[1]);
    case neGeometry::Shape::None:
        break;
    }
    return 0.0f;
}

std::unique_ptr<btCollisionShape> MakeShape(const neGeometry& g)
{
    float half = SmallestHalfExtent(g);
    if (half <= 0.0f) return nullptr;
    // Bullet keeps its margin inside boxes and cylinders; keep it well below
    // the size so thin shapes stay the size they were given.
    float margin = std::min(0.04f, 0.25f * half);
    std::unique_ptr<btCollisionShape> s;
    switch (g.shape) {
    case neGeometry::Shape::Box:
        s = std::make_unique<btBoxShape>(btVector3(g.size[0], g.size[1], g.size[2]) * 0.5f);
        s->setMargin(margin);
        break;
    case neGeometry::Shape::Sphere:
        // No margin is set here, because Bullet treats a sphere's radius as its margin.
        s = std::make_unique<btSphereShape>(0.5f * g.size[0]);
        break;
    case neGeometry::Shape::Cylinder:
        // Bullet's plain cylinder stands along Y, so the height goes in the middle and the radius
        // on both sides.
        s = std::make_unique<btCylinderShape>(btVector3(0.5f * g.size[0], 0.5f * g.size[1], 0.5f * g.size[0]));
        s->setMargin(margin);
        break;
    case neGeometry::Shape::None:
        break;
    }
    return s;
}

neBodyData* NewBody(neSimulator::Impl& sim, neBodyBase* self, bool animated)
{
    auto* b = new neBodyData();
    b->sim = &sim;
    b->self = self;
    b->animated = animated;
    b->order = sim.nextOrder++;
    // The compound does not own its children; childShapes keeps them alive. The first argument
    // turns off Bullet's tree over the child shapes.
    b->compound = std::make_unique<btCompoundShape>(false, 2);
    // Bullet takes zero mass as immovable by forces, which is how an animated body differs from a
    // rigid one here.
    float mass = animated ? 0.0f : b->mass;
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b->compound.get(),
                                                  animated ? btVector3(0, 0, 0) : b->inertia);
    info.m_friction = kFriction;
    info.m_restitution = kRestitution;
    b->body = std::make_unique<btRigidBody>(info);
    // The user pointer leads from a Bullet object back to this record, and the user index mirrors
    // the collision id.
    b->body->setUserPointer(b);
    b->body->setUserIndex(b->collisionId);
    self->data = b;
    sim.bodies.push_back(b);
    sim.AddToWorld(*b);
    return b;
}

void FreeBody(neSimulator::Impl& sim, neBodyData* b)
{
    auto it = std::find(sim.bodies.begin(), sim.bodies.end(), b);
    if (it == sim.bodies.end()) return;
    // Leaving the list first keeps the loop below from visiting the body being freed. The loop
    // then drops sensor hits on it, which would otherwise dangle after the delete.
    sim.bodies.erase(it);
    for (neBodyData* other : sim.bodies)
        for (neSensor& s : other->sensors) {
            if (s.hitRigid == b->self) s.hitRigid = nullptr;
            if (s.hitAnimated == b->self) s.hitAnimated = nullptr;
        }
    // The world refers to the Bullet body by plain pointer, so it must let go before the record
    // that owns that body is deleted.
    sim.RemoveFromWorld(*b);
    delete b;
}

} // namespace

// ---------------------------------------------------------------- neBodyData

void neBodyData::RebuildShape()
{
    // Rebuilds all child shapes from the geometries, with the body out of the world so that no
    // bounds of the old shape stay in use. The compound is emptied before childShapes is cleared,
    // since it holds plain pointers to those shapes.
    shapeDirty = false;
    sim->RemoveFromWorld(*this);
    while (compound->getNumChildShapes() > 0) compound->removeChildShapeByIndex(compound->getNumChildShapes() - 1);
    childShapes.clear();
    childGeometry.clear();
    float smallest = 0.0f;
    for (size_t i = 0; i < geometries.size(); ++i) {
        std::unique_ptr<btCollisionShape> s = MakeShape(geometries[i]);
        if (!s) continue;
        float half = SmallestHalfExtent(geometries[i]);
        smallest = smallest == 0.0f ? half : std::min(smallest, half);
        compound->addChildShape(ToBt(geometries[i].local), s.get());
        childShapes.push_back(std::move(s));
        // Maps a child index back to its geometry, as the two differ once one is skipped: if
        // geometry 1 of three is unusable, the list is 0, 2.
        childGeometry.push_back(int(i));
    }
    compound->recalculateLocalAabb();
    // Bullet sweeps only convex bodies, and ours are compounds: we guard
    // against the terrain ourselves once a step moves more than half the
    // thinnest half size.
    ccdThreshold = animated ? 0.0f : 0.5f * smallest;
    // With a thinnest half size of 0.5, the threshold is 0.25 for a rigid body and the radius 0.4.
    // Without usable shapes both are 0.
    ccdRadius = 0.8f * smallest;
    sim->AddToWorld(*this);
    body->activate(true);
}

// Bullet stores the inverse mass and inertia in body axes, so the world-space tensor has to be
// refreshed after either changes.
void neBodyData::ApplyMass()
{
    body->setMassProps(mass, inertia);
    body->updateInertiaTensor();
    body->activate(true);
}

// ---------------------------------------------------------------- neBodyBase

neGeometry* neBodyBase::AddGeometry()
{
    // The new geometry has no effect on collisions until it is given a size and the shape is
    // rebuilt.
    data->geometries.emplace_back();
    neGeometry& g = data->geometries.back();
    g.local.SetIdentity();
    g.owner = data;
    data->shapeDirty = true;
    return &g;
}

void neBodyBase::UpdateBoundingInfo()
{
    data->RebuildShape();
}

void neBodyBase::SetPos(const neV3& p)
{
    // Moves the body at once and keeps its rotation. The interpolation transform is set too, so
    // that the jump is not blended from the old place, and the bounds are refreshed so that
    // overlap tests find the body there.
    btRigidBody& rb = *data->body;
    btTransform t = rb.getWorldTransform();
    t.setOrigin(ToBt(p));
    rb.setWorldTransform(t);
    rb.setInterpolationWorldTransform(t);
    data->sim->world.updateSingleAabb(&rb);
    rb.activate(true);
}

neV3 neBodyBase::GetPos() const { return FromBt(data->body->getWorldTransform().getOrigin()); }

void neBodyBase::SetRotation(const neM3& r)
{
    btRigidBody& rb = *data->body;
    btTransform t = rb.getWorldTransform();
    t.setBasis(ToBt(r));
    rb.setWorldTransform(t);
    rb.setInterpolationWorldTransform(t);
    // The world-space inertia depends on orientation. An animated body has no mass, so there is
    // nothing to update.
    if (!data->animated) rb.updateInertiaTensor();
    data->sim->world.updateSingleAabb(&rb);
    rb.activate(true);
}

neM3 neBodyBase::GetRotationM3() const { return FromBt(data->body->getWorldTransform().getBasis()); }

neT3 neBodyBase::GetTransform() const { return FromBt(data->body->getWorldTransform()); }

void neBodyBase::SetCollisionID(int32_t id)
{
    // The id is kept in the record and in Bullet's user index, and both must change together.
    data->collisionId = id;
    data->body->setUserIndex(id);
    data->body->activate(true);
}

int32_t neBodyBase::GetCollisionID() const { return data->collisionId; }

void neBodyBase::SetUserData(void* d) { data->userData = d; }

void* neBodyBase::GetUserData() const { return data->userData; }

void neBodyBase::CollideConnected(bool yes) { data->collideConnected = yes; }

// ---------------------------------------------------------------- neRigidBody

void neRigidBody::SetMass(float mass)
{
    if (!Positive(mass)) return;   // a zero mass would make Bullet treat it as fixed
    data->mass = mass;
    data->ApplyMass();
}

float neRigidBody::GetMass() const { return data->mass; }

void neRigidBody::SetInertiaTensor(const neV3& diagonal)
{
    data->inertia = ToBt(diagonal);
    data->ApplyMass();
}

void neRigidBody::SetInertiaTensor(const neM3& tensor)
{
    // Only the diagonal is used; the off-diagonal terms are dropped.
    SetInertiaTensor(neV3(tensor[0][0], tensor[1][1], tensor[2][2]));
}

void neRigidBody::SetVelocity(const neV3& v)
{
    data->body->setLinearVelocity(ToBt(v));
    data->body->activate(true);
}

neV3 neRigidBody::GetVelocity() const { return FromBt(data->body->getLinearVelocity()); }

void neRigidBody::SetAngularVelocity(const neV3& w)
{
    data->body->setAngularVelocity(ToBt(w));
    data->body->activate(true);
}

neV3 neRigidBody::GetAngularVelocity() const { return FromBt(data->body->getAngularVelocity()); }

neV3 neRigidBody::GetVelocityAtPoint(const neV3& relativePoint) const
{
    // Adds the spin's share to the linear velocity; the offset is from the body's centre, in world
    // axes. With velocity (1,0,0), spin (0,0,2) and offset (3,0,0) the result is (1,6,0).
    return FromBt(data->body->getVelocityInLocalPoint(ToBt(relativePoint)));
}

neSensor* neRigidBody::AddSensor()
{
    data->sensors.emplace_back();
    return &data->sensors.back();
}

void neRigidBody::BeginIterateSensor() { data->sensorCursor = 0; }

// The cursor lives in the body, so two loops over the same body's sensors would disturb each
// other. After the last sensor this returns null until BeginIterateSensor is called.
neSensor* neRigidBody::GetNextSensor()
{
    if (data->sensorCursor >= data->sensors.size()) return nullptr;
    return &data->sensors[data->sensorCursor++];
}

// Later activate calls do not undo the state set here, because Bullet keeps DISABLE_DEACTIVATION
// unless it is forced to change.
neRigidBodyController* neRigidBody::AddController(neRigidBodyControllerCallback* callback, int32_t period)
{
    data->controllers.emplace_back();
    neRigidBodyController& c = data->controllers.back();
    c.body = this;
    c.callback = callback;
    c.period = period;
    // A driven body must never fall asleep: its forces come from us, not from contacts.
    data->body->setActivationState(DISABLE_DEACTIVATION);
    return &c;
}

// ---------------------------------------------------------------- geometry, sensor, controller

void neGeometry::SetBoxSize(float width, float height, float depth)
{
    // Takes full sizes without checking them; a bad value only shows at the rebuild, where the
    // geometry is left out.
    shape = Shape::Box;
    size.Set(width, height, depth);
    static_cast<neBodyData*>(owner)->shapeDirty = true;
}

void neGeometry::SetBoxSize(const neV3& s) { SetBoxSize(s[0], s[1], s[2]); }

void neGeometry::SetSphereDiameter(float diameter)
{
    shape = Shape::Sphere;
    size.Set(diameter, diameter, diameter);
    static_cast<neBodyData*>(owner)->shapeDirty = true;
}

void neGeometry::SetCylinder(float diameter, float height)
{
    shape = Shape::Cylinder;
    size.Set(diameter, height, diameter);
    static_cast<neBodyData*>(owner)->shapeDirty = true;
}

void neGeometry::SetTransform(const neT3& t)
{
    local = t;
    static_cast<neBodyData*>(owner)->shapeDirty = true;
}

neT3 neGeometry::GetTransform() const { return local; }

void neSensor::SetLineSensor(const neV3& pos, const neV3& vec)
{
    linePos = pos;
    lineVector = vec;
}

neV3 neSensor::GetLinePos() const { return linePos; }

neV3 neSensor::GetLineUnitVector() const
{
    // Normalizes a copy, so the stored vector keeps its length.
    neV3 u = lineVector;
    return u.Normalize();
}

float neSensor::GetDetectDepth() const { return depth; }
neV3 neSensor::GetDetectNormal() const { return normal; }
neV3 neSensor::GetDetectContactPoint() const { return contact; }
// Both body pointers become null when the detected body is freed, while depth, normal and contact
// point keep their last values.
neRigidBody* neSensor::GetDetectRigidBody() const { return hitRigid; }
neAnimatedBody* neSensor::GetDetectAnimatedBody() const { return hitAnimated; }

neRigidBody* neRigidBodyController::GetRigidBody() const { return body; }
void neRigidBodyController::SetControllerForce(const neV3& f) { force = f; }
void neRigidBodyController::SetControllerTorque(const neV3& t) { torque = t; }
neV3 neRigidBodyController::GetControllerForce() const { return force; }
neV3 neRigidBodyController::GetControllerTorque() const { return torque; }

// ---------------------------------------------------------------- collision table

void neCollisionTable::Set(int32_t id1, int32_t id2, int32_t response)
{
    // Bad ids or responses leave the table unchanged.
    if (id1 < 0 || id2 < 0 || id1 >= kMaxIds || id2 >= kMaxIds) return;
    if (response < NE_RESPONSE_IGNORE || response > NE_RESPONSE_IMPULSE_CALLBACK) return;
    // Written both ways so that the order of the two ids never matters: setting 2 and 5 also sets
    // 5 and 2.
    table[id1][id2] = uint8_t(response);
    table[id2][id1] = uint8_t(response);
}

int32_t neCollisionTable::Get(int32_t id1, int32_t id2) const
{
    // Ids outside the table, negative ones included, get the ordinary impulse response.
    if (id1 < 0 || id2 < 0 || id1 >= kMaxIds || id2 >= kMaxIds) return NE_RESPONSE_IMPULSE;
    return table[id1][id2];
}

// ---------------------------------------------------------------- creation

neRigidBody* neSimulator::CreateRigidBody()
{
    auto* rb = new neRigidBody();
    NewBody(*impl, rb, false);
    return rb;
}

neAnimatedBody* neSimulator::CreateAnimatedBody()
{
    auto* ab = new neAnimatedBody();
    NewBody(*impl, ab, true);
    return ab;
}

void neSimulator::FreeRigidBody(neRigidBody* body)
{
    // Null, or a body that belongs to another simulator, is ignored.
    if (!body || !body->data || body->data->sim != impl) return;
    // The record goes first, because clearing sensor hits compares against the wrapper's address.
    FreeBody(*impl, body->data);
    delete body;
}

void neSimulator::FreeAnimatedBody(neAnimatedBody* body)
{
    if (!body || !body->data || body->data->sim != impl) return;
    FreeBody(*impl, body->data);
    delete body;
}
