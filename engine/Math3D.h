// Vector, matrix, box, frustum and picking helpers, and the current view
// frustum g_FrustumPlanes. Row vectors, left-handed, as Direct3D; angles in
// degrees where a function takes them.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx8math.h"

// Six floats: max X, min X, max Y, min Y, max Z, min Z.
struct AABB {
    float v[6];
};

// a·x + b·y + c·z + d >= 0 on the inner side.
struct Plane {
    float a, b, c, d;
};

// World-space planes: right, left, bottom, top, far, near, unit normals
// pointing inwards. Filled by the front end with ExtractFrustum.
extern Plane g_FrustumPlanes[6];

D3DXVECTOR3 VectorAdd(D3DXVECTOR3 a, D3DXVECTOR3 b);
D3DXVECTOR3 VectorScale(float s, D3DXVECTOR3 v);
D3DXVECTOR3 MakeVector(float x, float y, float z);
float VectorLengthSq(const D3DXVECTOR3& v);
float VectorLength(const D3DXVECTOR3& v);
float VectorDot(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
D3DXVECTOR3& VectorCross(D3DXVECTOR3& out, const D3DXVECTOR3& a, const D3DXVECTOR3& b);
// 1, -1 or 0 (also for -0).
float Sign(float x);
// Cubic through the four points: t = 0 gives points[3], t = 1 gives points[0].
D3DXVECTOR3 BezierPoint(float t, const D3DXVECTOR3 points[4]);

// out = a · b; out may be a or b.
void MatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);
// Left-handed view. E_INVALIDARG with out the identity when eye = at or the
// up vector cannot be repaired.
HRESULT MatrixLookAt(D3DXMATRIX& out, const D3DXVECTOR3& eye, const D3DXVECTOR3& at, const D3DXVECTOR3& up);
D3DXMATRIX MatrixOrientQuad(float a, float b, float sx, float sy);
// Of the upper-left 3 x 3 block.
float Determinant3x3(D3DXMATRIX m);
// Box of the eight transformed corners; the input pairs may be in either order.
AABB TransformAABB(AABB box, D3DXMATRIX m);

void NormalizePlane(Plane& p);
// From the device's view and projection transforms.
void ExtractFrustum(IDirect3DDevice8* device, Plane out[6]);
// False only when all eight corners lie behind one plane (a corner on a
// plane is inside), so a few boxes outside still count as visible.
bool AABBInFrustum(const D3DXVECTOR3 corners[8], const Plane planes[6]);
// Two-sided. On a hit *t is the ray parameter, negative for a triangle behind
// the origin (still a hit: callers decide). Edges and corners are hits.
bool RayTriangle(const D3DXVECTOR3& origin, const D3DXVECTOR3& dir, const D3DXVECTOR3& p0, const D3DXVECTOR3& p1,
                 const D3DXVECTOR3& p2, float* t);

// Four ScreenVertex records (triangle strip) at the start of vb, positions
// as fractions of the viewport; z and rhw keep what the buffer holds.
// E_FAIL when the buffer cannot be locked.
HRESULT FillScreenQuad(D3DVIEWPORT8 viewport, IDirect3DVertexBuffer8* vb, float left, float top, float width,
                       float height, D3DCOLOR colour, float uLeft, float vTop, float uRight, float vBottom);
HRESULT FillRotatedScreenQuad(D3DVIEWPORT8 viewport, IDirect3DVertexBuffer8* vb, float angle, float centreX,
                              float centreY, float width, float height, D3DCOLOR colour, float uLeft, float vTop,
                              float uRight, float vBottom);
