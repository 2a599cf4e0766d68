// Rigid-body physics for the race: one simulator with a static terrain mesh,
// rigid and animated bodies made of boxes, spheres and cylinders, line sensors,
// per-step controller callbacks, a collision table and a collision callback.
// Runs on Bullet (single precision); nothing of Bullet shows here.
//
// Conventions
// - Right-handed, column vectors. A rotation neM3 holds three columns; column i
//   is the world direction of the body's axis i. A row-major 4x4 matrix of the
//   D3D kind has those axes as its rows (see neM3/neT3 GetRowMajor44).
// - Box sizes are full sizes (not half extents). Sphere: diameter. Cylinder:
//   diameter and full height along the local y axis (a true cylinder, no caps).
// - Everything runs on the calling thread. Callbacks run inside Advance.
// - Same calls in the same order give bit-identical results.
// - Every body and the terrain have friction 0.5 (a pair gets the product,
//   0.25) and no restitution: crashes do not bounce.
// - Bodies that move far in one step are kept from passing through the
//   terrain; contacts at the seams of terrain triangles are smoothed so that
//   bodies do not hop on internal edges.
#pragma once

#include <cstdint>

class neRigidBody;
class neAnimatedBody;
class neSimulator;
class neAllocatorAbstract;     // never defined: pass nullptr
class nePerformanceReport;     // never defined: pass nullptr

// ---------------------------------------------------------------- math

struct neV3 {
    float v[4];                 // x, y, z and a padding float (16 bytes, as meshes store it)

    neV3() = default;
    neV3(float x, float y, float z) : v{x, y, z, 0.0f} {}

    neV3& Set(float x, float y, float z) { v[0] = x; v[1] = y; v[2] = z; v[3] = 0.0f; return *this; }
    neV3& SetZero() { return Set(0.0f, 0.0f, 0.0f); }

    float& operator[](int i) { return v[i]; }
    float operator[](int i) const { return v[i]; }
    float X() const { return v[0]; }
    float Y() const { return v[1]; }
    float Z() const { return v[2]; }

    neV3 operator+(const neV3& b) const { return neV3(v[0] + b.v[0], v[1] + b.v[1], v[2] + b.v[2]); }
    neV3 operator-(const neV3& b) const { return neV3(v[0] - b.v[0], v[1] - b.v[1], v[2] - b.v[2]); }
    neV3 operator-() const { return neV3(-v[0], -v[1], -v[2]); }
    neV3 operator*(float s) const { return neV3(v[0] * s, v[1] * s, v[2] * s); }
    neV3 operator/(float s) const { return neV3(v[0] / s, v[1] / s, v[2] / s); }
    neV3& operator+=(const neV3& b) { v[0] += b.v[0]; v[1] += b.v[1]; v[2] += b.v[2]; return *this; }
    neV3& operator-=(const neV3& b) { v[0] -= b.v[0]; v[1] -= b.v[1]; v[2] -= b.v[2]; return *this; }
    neV3& operator*=(float s) { v[0] *= s; v[1] *= s; v[2] *= s; return *this; }

    float Dot(const neV3& b) const { return v[0] * b.v[0] + v[1] * b.v[1] + v[2] * b.v[2]; }
    neV3 Cross(const neV3& b) const {
        return neV3(v[1] * b.v[2] - v[2] * b.v[1], v[2] * b.v[0] - v[0] * b.v[2], v[0] * b.v[1] - v[1] * b.v[0]);
    }
    float Length() const;
    // Unit length; a zero vector stays zero.
    neV3& Normalize();
};

inline neV3 operator*(float s, const neV3& a) { return a * s; }

struct neM3 {
    neV3 M[3];                  // columns: the body's x, y and z axes in the world

    neV3& operator[](int i) { return M[i]; }
    const neV3& operator[](int i) const { return M[i]; }

    neM3& SetIdentity();
    neM3& SetZero();
    // Columns given directly.
    neM3& SetColumns(const neV3& x, const neV3& y, const neV3& z);
    // Rotations about one axis by an angle in radians (right-handed), e.g.
    // about y: (x, y, z) -> (x cos a + z sin a, y, -x sin a + z cos a).
    neM3& SetRotationX(float a);
    neM3& SetRotationY(float a);
    neM3& SetRotationZ(float a);
    // Rz(a.z) * Ry(a.y) * Rx(a.x): turns about x first, then y, then z.
    neM3& SetRotationXYZ(const neV3& angles);

    neV3 operator*(const neV3& p) const;        // M p
    neM3 operator*(const neM3& b) const;        // M b
    neM3 Transposed() const;
    neV3 TransposeMulV3(const neV3& p) const;   // M^T p (world direction -> body frame)

    // 16 floats, row-major, rows = the three columns above (fourth element 0),
    // zero translation row and 1 in the corner: a D3DXMATRIX-style rotation.
    void GetRowMajor44(float* m16) const;
    // The inverse of GetRowMajor44: columns taken from rows 0..2 (translation ignored).
    neM3& SetFromRowMajor44(const float* m16);
};

struct neT3 {
    neM3 rot;
    neV3 pos;

    neT3& SetIdentity();
    neT3 operator*(const neT3& b) const;        // apply b first, then this
    neV3 operator*(const neV3& p) const;        // rot p + pos
    // Row-major 4x4 as GetRowMajor44 of neM3 with pos as the fourth row.
    void GetRowMajor44(float* m16) const;
};

// Diagonal inertia tensor of a solid box of full sizes w (x), h (y), d (z):
// m/12 (h^2 + d^2, w^2 + d^2, w^2 + h^2).
neV3 neBoxInertiaTensor(float width, float height, float depth, float mass);
neV3 neBoxInertiaTensor(const neV3& boxSize, float mass);

// ---------------------------------------------------------------- terrain

struct neTriangle {
    int32_t indices[3];         // vertex indices; a triangle with an index out of range is skipped
    int32_t materialID;
    uint32_t flags;
    uint32_t userData;
};

struct neTriangleMesh {
    neV3* vertices;
    int32_t vertexCount;
    neTriangle* triangles;
    int32_t triangleCount;
};

// ---------------------------------------------------------------- simulator sizes

// Twelve counts, in this order. Here they are only capacity hints: nothing is
// refused when a scene needs more.
struct neSimulatorSizeInfo {
    int32_t rigidBodiesCount = 50;
    int32_t animatedBodiesCount = 50;
    int32_t rigidParticleCount = 50;
    int32_t controllersCount = 50;
    int32_t overlappedPairsCount = 1225;
    int32_t geometriesCount = 50;
    int32_t constraintsCount = 100;
    int32_t constraintSetsCount = 100;
    int32_t constraintBufferSize = 2000;
    int32_t sensorsCount = 100;
    int32_t terrainNodesStartCount = 200;
    int32_t terrainNodesGrowByCount = -1;
};

// ---------------------------------------------------------------- geometry

class neGeometry {
public:
    void SetBoxSize(float width, float height, float depth);
    void SetBoxSize(const neV3& size);
    void SetSphereDiameter(float diameter);
    void SetCylinder(float diameter, float height);
    // Placement in the body's frame.
    void SetTransform(const neT3& t);
    neT3 GetTransform() const;

    // Internal.
    enum class Shape { None, Box, Sphere, Cylinder };
    Shape shape = Shape::None;   // a geometry without a shape collides with nothing
    neV3 size{0.0f, 0.0f, 0.0f}; // box: full sizes; sphere: x = diameter; cylinder: x = diameter, y = height
    neT3 local{};
    void* owner = nullptr;       // the body's internal record
};

// ---------------------------------------------------------------- sensors

// A line sensor: a segment fixed to its body. At the start of every Advance step
// it is cast against the terrain and every other body except its own and
// those whose pair with its body is set to response 0 (ignore) in the
// collision table.
class neSensor {
public:
    // Start point and vector (direction times length) in the body's frame.
    void SetLineSensor(const neV3& pos, const neV3& lineVector);
    neV3 GetLinePos() const;          // body frame
    neV3 GetLineUnitVector() const;   // body frame, unit length
    // Length of the line beyond its first contact; 0 when it touches nothing.
    float GetDetectDepth() const;
    // World normal of the touched surface, pointing away from it (towards the
    // sensor's start). Zero when nothing is touched.
    neV3 GetDetectNormal() const;
    // World point of the first contact (the line's end when nothing is touched).
    neV3 GetDetectContactPoint() const;
    // Body touched, or nullptr (terrain or nothing).
    neRigidBody* GetDetectRigidBody() const;
    neAnimatedBody* GetDetectAnimatedBody() const;

    // Internal.
    neV3 linePos{0.0f, 0.0f, 0.0f};
    neV3 lineVector{0.0f, -1.0f, 0.0f};
    float depth = 0.0f;
    neV3 normal{0.0f, 0.0f, 0.0f};
    neV3 contact{0.0f, 0.0f, 0.0f};
    neRigidBody* hitRigid = nullptr;
    neAnimatedBody* hitAnimated = nullptr;
};

// ---------------------------------------------------------------- controllers

class neRigidBodyController;

class neRigidBodyControllerCallback {
public:
    virtual ~neRigidBodyControllerCallback() = default;
    // Called inside Advance, before the step, after the body's sensors were
    // cast; force and torque start at zero. Must not add or free bodies.
    virtual void RigidBodyControllerCallback(neRigidBodyController* controller, float timeStep) = 0;
};

class neRigidBodyController {
public:
    neRigidBody* GetRigidBody() const;
    // World force through the centre of mass and world torque, acting during
    // the current step.
    void SetControllerForce(const neV3& force);
    void SetControllerTorque(const neV3& torque);
    neV3 GetControllerForce() const;
    neV3 GetControllerTorque() const;

    // Internal.
    neRigidBody* body = nullptr;
    neRigidBodyControllerCallback* callback = nullptr;
    int32_t period = 0;          // 0 or 1: every step; n: every n-th step, the last force held between
    neV3 force{0.0f, 0.0f, 0.0f};
    neV3 torque{0.0f, 0.0f, 0.0f};
};

// ---------------------------------------------------------------- bodies

struct neBodyData;             // internal

// Shared by rigid and animated bodies.
class neBodyBase {
public:
    // The returned geometry belongs to the body; set its shape and transform,
    // then call UpdateBoundingInfo (done anyway before the next step).
    neGeometry* AddGeometry();
    void UpdateBoundingInfo();

    void SetPos(const neV3& p);         // moves the body at once and wakes it
    neV3 GetPos() const;
    void SetRotation(const neM3& r);    // likewise
    neM3 GetRotationM3() const;
    neT3 GetTransform() const;

    // Collision id, 0..63, row and column of the collision table. Default 0.
    void SetCollisionID(int32_t id);
    int32_t GetCollisionID() const;

    void SetUserData(void* data);
    void* GetUserData() const;

    // Kept for callers; no joints exist here, so it changes nothing.
    void CollideConnected(bool yes);

    neBodyData* data = nullptr;

protected:
    neBodyBase() = default;
    ~neBodyBase() = default;
};

// A new rigid body stands at the origin, unturned, with mass 1, the inertia of
// a unit cube, no geometry and collision id 0.
class neRigidBody : public neBodyBase {
public:
    void SetMass(float mass);
    float GetMass() const;
    // Body-frame inertia tensor (not its inverse). Only the diagonal is used.
    void SetInertiaTensor(const neV3& diagonal);
    void SetInertiaTensor(const neM3& tensor);

    void SetVelocity(const neV3& v);
    neV3 GetVelocity() const;
    void SetAngularVelocity(const neV3& w);
    neV3 GetAngularVelocity() const;
    // Velocity of the body at a point given relative to its position (world axes).
    neV3 GetVelocityAtPoint(const neV3& relativePoint) const;

    // Sensors are visited in the order they were added.
    neSensor* AddSensor();
    void BeginIterateSensor();
    neSensor* GetNextSensor();          // nullptr after the last

    // A body with a controller never goes to sleep.
    neRigidBodyController* AddController(neRigidBodyControllerCallback* callback, int32_t period);
};

// Moves only when told (SetPos, SetRotation); pushes rigid bodies, is never pushed.
class neAnimatedBody : public neBodyBase {
};

// ---------------------------------------------------------------- collisions

enum neResponse : int32_t {
    NE_RESPONSE_IGNORE = 0,             // the pair passes through each other
    NE_RESPONSE_IMPULSE = 1,            // collides, no report (every unwritten pair)
    NE_RESPONSE_CALLBACK = 2,           // reported, no physical response
    NE_RESPONSE_IMPULSE_CALLBACK = 3,   // collides and is reported
};

// Responses per pair of collision ids (0..63, symmetric). Changes take effect
// on the next step. The terrain has no id: it collides with every body and is
// never reported.
class neCollisionTable {
public:
    static constexpr int32_t kMaxIds = 64;
    // Ids out of range, or a response outside 0..3, leave the table as it is.
    void Set(int32_t id1, int32_t id2, int32_t response = NE_RESPONSE_IMPULSE);
    int32_t Get(int32_t id1, int32_t id2) const;                                 // 1 for ids out of range

    // Internal.
    uint8_t table[kMaxIds][kMaxIds];
};

enum neBodyType : int32_t {
    NE_BODY_TERRAIN = 0,
    NE_BODY_RIGID = 1,
    NE_BODY_ANIMATED = 2,
};

// One report per touching pair per step (see neSimulator::SetCollisionCallback).
struct neCollisionInfo {
    void* bodyA;                 // neRigidBody* or neAnimatedBody* (see typeA)
    void* bodyB;
    neBodyType typeA;
    neBodyType typeB;
    neGeometry* geometryA;       // geometry of the deepest contact point
    neGeometry* geometryB;
    neV3 worldContactPointA;     // on A
    neV3 worldContactPointB;     // on B
    neV3 collisionNormal;        // world, from B towards A
    float penetration;           // >= 0
    neV3 relativeVelocity;       // velocity of A minus B at the contact
};

typedef void neCollisionCallback(const neCollisionInfo& info);

// ---------------------------------------------------------------- simulator

class neSimulator {
public:
    // gravity: nullptr means none.
    static neSimulator* CreateSimulator(const neSimulatorSizeInfo& sizeInfo,
                                        neAllocatorAbstract* allocator = nullptr,
                                        const neV3* gravity = nullptr);
    // Frees the simulator with all of its bodies, geometries, sensors and controllers.
    static void DestroySimulator(neSimulator* sim);

    // Static collision surface. The arrays are copied; the caller keeps
    // ownership of its own and may free them after the call. A second call
    // replaces the terrain; nullptr removes it. Either winding is accepted:
    // triangles are turned to face up (+y).
    void SetTerrainMesh(const neTriangleMesh* mesh);

    neRigidBody* CreateRigidBody();
    neAnimatedBody* CreateAnimatedBody();
    // The body, its geometries, sensors and controllers are gone after the
    // call. Not from inside a callback.
    void FreeRigidBody(neRigidBody* body);
    void FreeAnimatedBody(neAnimatedBody* body);

    neCollisionTable* GetCollisionTable();
    // The callback gets one report per step for each pair whose response has
    // the callback bit (2 or 3) and that has a contact point within 0.01 of
    // touching after the step's collision detection; a resting contact is thus
    // reported every step. Called inside Advance after the step, in a fixed
    // order; it may move bodies or change velocities, not create or free them.
    void SetCollisionCallback(neCollisionCallback* callback);
    neCollisionCallback* GetCollisionCallback() const;

    void SetGravity(const neV3& g);
    neV3 GetGravity() const;

    // One step of seconds (split into nSteps equal steps when nSteps > 1):
    // sensors cast, controllers called, forces applied, one Bullet step, then
    // the collision reports. seconds <= 0 does nothing.
    void Advance(float seconds, int32_t nSteps = 1, nePerformanceReport* perf = nullptr);

    struct Impl;
    Impl* impl = nullptr;

private:
    neSimulator() = default;
    ~neSimulator() = default;
};
