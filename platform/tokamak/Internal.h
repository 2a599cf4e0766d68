// Private records of the physics layer, shared by its source files only.
#pragma once

#include "platform/tokamak/tokamak.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include <deque>
#include <memory>
#include <vector>

namespace tokamak_detail {

inline btVector3 ToBt(const neV3& v) { return btVector3(v[0], v[1], v[2]); }
inline neV3 FromBt(const btVector3& v) { return neV3(v.x(), v.y(), v.z()); }

inline btMatrix3x3 ToBt(const neM3& m)
{
    // neM3 holds columns; btMatrix3x3 is given by rows.
    return btMatrix3x3(m[0][0], m[1][0], m[2][0],
                       m[0][1], m[1][1], m[2][1],
                       m[0][2], m[1][2], m[2][2]);
}

inline neM3 FromBt(const btMatrix3x3& b)
{
    neM3 m;
    m.SetColumns(FromBt(b.getColumn(0)), FromBt(b.getColumn(1)), FromBt(b.getColumn(2)));
    return m;
}

inline btTransform ToBt(const neT3& t) { return btTransform(ToBt(t.rot), ToBt(t.pos)); }

inline neT3 FromBt(const btTransform& t)
{
    neT3 r;
    r.rot = FromBt(t.getBasis());
    r.pos = FromBt(t.getOrigin());
    return r;
}

class TableDispatcher;

} // namespace tokamak_detail

struct neBodyData {
    neSimulator::Impl* sim = nullptr;
    neBodyBase* self = nullptr;
    bool animated = false;
    int order = 0;                       // creation number, for the fixed visiting order

    // Declared so that the body goes first, then the compound, then its children.
    std::vector<std::unique_ptr<btCollisionShape>> childShapes;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::vector<int> childGeometry;      // compound child -> index into geometries
    std::deque<neGeometry> geometries;   // deque: handed-out pointers stay valid
    bool shapeDirty = false;

    std::deque<neSensor> sensors;
    size_t sensorCursor = 0;
    std::deque<neRigidBodyController> controllers;

    // Terrain tunnelling guard: a body that moves more than ccdThreshold in one
    // step is checked against the terrain along its path (0: never).
    float ccdThreshold = 0.0f;
    float ccdRadius = 0.0f;
    btVector3 stepStart{0, 0, 0};

    float mass = 1.0f;
    btVector3 inertia{1.0f / 6.0f, 1.0f / 6.0f, 1.0f / 6.0f};
    int32_t collisionId = 0;
    void* userData = nullptr;
    bool collideConnected = false;

    neBodyType Type() const { return animated ? NE_BODY_ANIMATED : NE_BODY_RIGID; }
    void RebuildShape();
    void ApplyMass();
};

class tokamak_detail::TableDispatcher : public btCollisionDispatcher {
public:
    TableDispatcher(btCollisionConfiguration* config, neSimulator::Impl* owner);
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;
    bool needsResponse(const btCollisionObject* a, const btCollisionObject* b) override;
    neSimulator::Impl* sim;
};

struct neSimulator::Impl {
    Impl(const neSimulatorSizeInfo& sizes, const btVector3& gravity);
    ~Impl();

    // Response of the pair from the table; the terrain (and anything without an
    // id) collides and is never reported.
    int32_t ResponseOf(const btCollisionObject* a, const btCollisionObject* b) const;
    void Step(float dt);
    void CastSensors(neBodyData& b);
    void ClampToTerrain(neBodyData& b);
    void CollectContacts();
    void AddToWorld(neBodyData& b);
    void RemoveFromWorld(neBodyData& b);

    btDefaultCollisionConfiguration config;
    tokamak_detail::TableDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;

    neCollisionTable table;
    neCollisionCallback* callback = nullptr;
    std::vector<neCollisionInfo> reports;

    // Terrain: our own copy of the caller's mesh.
    std::vector<btScalar> terrainVertices;
    std::vector<int> terrainIndices;
    std::unique_ptr<btTriangleIndexVertexArray> terrainArray;
    std::unique_ptr<btBvhTriangleMeshShape> terrainShape;
    std::unique_ptr<btTriangleInfoMap> terrainEdges;
    std::unique_ptr<btCollisionObject> terrainObject;

    std::vector<neBodyData*> bodies;     // creation order
    int nextOrder = 0;
    uint64_t stepCount = 0;
    bool inStep = false;
};
