/*
 * Does the vector and matrix arithmetic, visibility tests, ray picking and screen-space quads used
 * for drawing. Vectors are rows, so in a MatrixMultiply product the left factor acts first.
 * ExtractFrustum turns the device's current transforms into normalised planes, and AABBInFrustum
 * tests eight corners against them, so the planes must be extracted again after the camera
 * changes. The two quad fillers share LockQuad and SetVertex and write into a buffer the caller
 * supplies.
 */
#include "engine/Math3D.h"

#include <cmath>

#include "engine/BufferManager.h"

Plane g_FrustumPlanes[6];

namespace {
const float kDegToRad = 0.017453292f;
}

D3DXVECTOR3 VectorAdd(D3DXVECTOR3 a, D3DXVECTOR3 b)
{
    return D3DXVECTOR3(a.x + b.x, a.y + b.y, a.z + b.z);
}

D3DXVECTOR3 VectorScale(float s, D3DXVECTOR3 v)
{
    return D3DXVECTOR3(v.x * s, v.y * s, v.z * s);
}

D3DXVECTOR3 MakeVector(float x, float y, float z)
{
    return D3DXVECTOR3(x, y, z);
}

float VectorLengthSq(const D3DXVECTOR3& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

float VectorLength(const D3DXVECTOR3& v)
{
    return std::sqrt(VectorLengthSq(v));
}

float VectorDot(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

D3DXVECTOR3& VectorCross(D3DXVECTOR3& out, const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    // Built in a local first, so out may be the same vector as a or b.
    const D3DXVECTOR3 r(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    out = r;
    return out;
}

float Sign(float x)
{
    if (x > 0.0f)
        return 1.0f;
    if (x < 0.0f)
        return -1.0f;
    return 0.0f;
}

D3DXVECTOR3 BezierPoint(float t, const D3DXVECTOR3 points[4])
{
    // The four weights add up to 1. At t = 0.5 they are 1/8, 3/8, 3/8 and 1/8, so the inner points
    // pull hardest halfway along.
    const float u = 1.0f - t;
    const D3DXVECTOR3 a = VectorScale(std::pow(t, 3.0f), points[0]);
    const D3DXVECTOR3 b = VectorScale(3.0f * std::pow(t, 2.0f) * u, points[1]);
    const D3DXVECTOR3 c = VectorScale(3.0f * t * std::pow(u, 2.0f), points[2]);
    const D3DXVECTOR3 d = VectorScale(std::pow(u, 3.0f), points[3]);
    return VectorAdd(VectorAdd(a, b), VectorAdd(c, d));
}

void MatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b)
{
    // Every element of a and b is needed until the last sum is done, so the product is collected
    // here and copied out at the end.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a->m[i][k] * b->m[k][j];
            r.m[i][j] = s;
        }
    }
    *out = r;
}

HRESULT MatrixLookAt(D3DXMATRIX& out, const D3DXVECTOR3& eye, const D3DXVECTOR3& at, const D3DXVECTOR3& up)
{
    D3DXMatrixIdentity(&out);
    D3DXVECTOR3 view = at - eye;
    const float len = VectorLength(view);
    if (len < 1e-6f)
        return E_INVALIDARG;
    view /= len;

    // Removes the part of up that lies along the view, leaving a perpendicular. Looking along the
    // up vector leaves nothing, so the Y axis is tried next and then Z: with view and up both (0,
    // 1, 0), the first two attempts give zero and the third gives (0, 0, 1).
    D3DXVECTOR3 upv = up - VectorDot(up, view) * view;
    float upLen = VectorLength(upv);
    if (upLen < 1e-6f) {
        upv = D3DXVECTOR3(0.0f, 1.0f, 0.0f) - view.y * view;
        upLen = VectorLength(upv);
        if (upLen < 1e-6f) {
            upv = D3DXVECTOR3(0.0f, 0.0f, 1.0f) - view.z * view;
            upLen = VectorLength(upv);
            if (upLen < 1e-6f)
                return E_INVALIDARG;
        }
    }
    upv /= upLen;

    D3DXVECTOR3 right;
    // upv and view are perpendicular unit vectors by now, so their cross product has length 1 and
    // needs no normalising.
    VectorCross(right, upv, view);

    out._11 = right.x; out._12 = upv.x; out._13 = view.x; out._14 = 0.0f;
    out._21 = right.y; out._22 = upv.y; out._23 = view.y; out._24 = 0.0f;
    out._31 = right.z; out._32 = upv.z; out._33 = view.z; out._34 = 0.0f;
    // The eye's own coordinates along the three axes are subtracted, which puts the eye at the
    // origin of view space.
    out._41 = -VectorDot(eye, right);
    out._42 = -VectorDot(eye, upv);
    out._43 = -VectorDot(eye, view);
    out._44 = 1.0f;
    return S_OK;
}

// Flattens and scales a quad in the XY plane, tilts it about X by -b, then turns it about Y by 90
// - a. Its local Z axis ends up along (cos b · cos a, sin b, cos b · sin a); a = 90 with b = 0
// leaves only the scale.
D3DXMATRIX MatrixOrientQuad(float a, float b, float sx, float sy)
{
    const float tx = -b * kDegToRad;
    const float ty = (90.0f - a) * kDegToRad;
    const D3DXMATRIX scale(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    const D3DXMATRIX rx(1, 0, 0, 0, 0, std::cos(tx), std::sin(tx), 0, 0, -std::sin(tx), std::cos(tx), 0, 0, 0, 0, 1);
    const D3DXMATRIX ry(std::cos(ty), 0, -std::sin(ty), 0, 0, 1, 0, 0, std::sin(ty), 0, std::cos(ty), 0, 0, 0, 0, 1);
    D3DXMATRIX r;
    MatrixMultiply(&r, &scale, &rx);
    MatrixMultiply(&r, &r, &ry);
    return r;
}

float Determinant3x3(D3DXMATRIX m)
{
    float d = 0.0f;
    d += m._11 * m._22 * m._33;
    d += m._12 * m._23 * m._31;
    d += m._13 * m._21 * m._32;
    d -= m._13 * m._22 * m._31;
    d -= m._11 * m._23 * m._32;
    d -= m._12 * m._21 * m._33;
    return d;
}

AABB TransformAABB(AABB box, D3DXMATRIX m)
{
    AABB out{};
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i pick one value from each pair: i = 5 takes v[1], v[2] and v[5].
        const float x = box.v[(i & 1) ? 1 : 0];
        const float y = box.v[(i & 2) ? 3 : 2];
        const float z = box.v[(i & 4) ? 5 : 4];
        const float p[3] = {
            x * m._11 + y * m._21 + z * m._31 + m._41,
            x * m._12 + y * m._22 + z * m._32 + m._42,
            x * m._13 + y * m._23 + z * m._33 + m._43,
        };
        for (int a = 0; a < 3; ++a) {
            // The first corner seeds both ends of the range. Without that, a box spanning 5 to 7
            // would keep the initial 0 as its minimum.
            if (i == 0 || p[a] > out.v[a * 2])
                out.v[a * 2] = p[a];
            if (i == 0 || p[a] < out.v[a * 2 + 1])
                out.v[a * 2 + 1] = p[a];
        }
    }
    return out;
}

void NormalizePlane(Plane& p)
{
    // Dividing d as well keeps the plane where it is and makes a·x + b·y + c·z + d a true
    // distance. The normal must not be zero.
    const float len = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
    p.a /= len;
    p.b /= len;
    p.c /= len;
    p.d /= len;
}

void ExtractFrustum(IDirect3DDevice8* device, Plane out[6])
{
    D3DXMATRIX view, proj, m;
    D3DXMatrixIdentity(&view);
    D3DXMatrixIdentity(&proj);
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &proj);
    MatrixMultiply(&m, &view, &proj);

    // A clip-space limit such as x <= w reads w - x >= 0, so the right plane is column 3 minus
    // column 0 and the left plane is their sum. sign and col hold that choice for each plane in
    // the order of g_FrustumPlanes.
    const float sign[6] = {-1, 1, 1, -1, -1, 1};
    const int col[6] = {0, 0, 1, 1, 2, 2};
    for (int i = 0; i < 6; ++i) {
        const int c = col[i];
        const float s = sign[i];
        out[i].a = m.m[0][3] + s * m.m[0][c];
        out[i].b = m.m[1][3] + s * m.m[1][c];
        out[i].c = m.m[2][3] + s * m.m[2][c];
        out[i].d = m.m[3][3] + s * m.m[3][c];
        NormalizePlane(out[i]);
    }
}

bool AABBInFrustum(const D3DXVECTOR3 corners[8], const Plane planes[6])
{
    for (int p = 0; p < 6; ++p) {
        const Plane& pl = planes[p];
        // One corner on the inner side is enough for this plane, and another corner may satisfy
        // the next one.
        bool inside = false;
        for (int i = 0; i < 8; ++i) {
            const D3DXVECTOR3& c = corners[i];
            if (pl.a * c.x + pl.b * c.y + pl.c * c.z + pl.d >= 0.0f) {
                inside = true;
                break;
            }
        }
        if (!inside)
            return false;
    }
    return true;
}

bool RayTriangle(const D3DXVECTOR3& origin, const D3DXVECTOR3& dir, const D3DXVECTOR3& p0, const D3DXVECTOR3& p1,
                 const D3DXVECTOR3& p2, float* t)
{
    const D3DXVECTOR3 e1 = p1 - p0;
    const D3DXVECTOR3 e2 = p2 - p0;
    D3DXVECTOR3 h;
    VectorCross(h, dir, e2);
    float det = VectorDot(e1, h);
    D3DXVECTOR3 s;
    // det changes sign with the side the ray comes from. Negating s along with it leaves the
    // ratios to det unchanged, so one set of range tests serves both sides.
    if (det > 0.0f) {
        s = origin - p0;
    } else {
        s = p0 - origin;
        det = -det;
    }
    // A ray almost parallel to the triangle, or a triangle with almost no area, counts as a miss
    // and keeps the later division away from zero.
    if (det < 0.0001f)
        return false;
    // u and w are still multiplied by det, so they are compared with det instead of 1 and the
    // division waits until a hit is certain.
    const float u = VectorDot(s, h);
    if (u < 0.0f || u > det)
        return false;
    D3DXVECTOR3 q;
    VectorCross(q, s, e1);
    const float w = VectorDot(dir, q);
    if (w < 0.0f || u + w > det)
        return false;
    *t = VectorDot(e2, q) * (1.0f / det);
    return true;
}

namespace {

ScreenVertex* LockQuad(IDirect3DVertexBuffer8* vb)
{
    BYTE* data = nullptr;
    if (!vb || FAILED(vb->Lock(0, 4 * sizeof(ScreenVertex), &data, 0)) || !data)
        return nullptr;
    return reinterpret_cast<ScreenVertex*>(data);
}

void SetVertex(ScreenVertex& v, float x, float y, D3DCOLOR colour, float u, float tv)
{
    v.x = x;
    v.y = y;
    v.diffuse = colour;
    v.u = u;
    v.v = tv;
}

}  // namespace

HRESULT FillScreenQuad(D3DVIEWPORT8 viewport, IDirect3DVertexBuffer8* vb, float left, float top, float width,
                       float height, D3DCOLOR colour, float uLeft, float vTop, float uRight, float vBottom)
{
    ScreenVertex* v = LockQuad(vb);
    if (!v)
        return E_FAIL;
    const float X = (float)viewport.X, Y = (float)viewport.Y;
    const float W = (float)viewport.Width, H = (float)viewport.Height;
    // Strip order: bottom left, top left, bottom right, top right. With X = 0, W = 800, left =
    // 0.25 and width = 0.5, the edges fall at 200 and 600.
    SetVertex(v[0], X + W * left, Y + H * (top + height), colour, uLeft, vBottom);
    SetVertex(v[1], X + W * left, Y + H * top, colour, uLeft, vTop);
    SetVertex(v[2], X + W * (left + width), Y + H * (top + height), colour, uRight, vBottom);
    SetVertex(v[3], X + W * (left + width), Y + H * top, colour, uRight, vTop);
    vb->Unlock();
    return S_OK;
}

HRESULT FillRotatedScreenQuad(D3DVIEWPORT8 viewport, IDirect3DVertexBuffer8* vb, float angle, float centreX,
                              float centreY, float width, float height, D3DCOLOR colour, float uLeft, float vTop,
                              float uRight, float vBottom)
{
    ScreenVertex* v = LockQuad(vb);
    if (!v)
        return E_FAIL;
    const float X = (float)viewport.X, Y = (float)viewport.Y;
    const float W = (float)viewport.Width, H = (float)viewport.Height;
    const float s = std::sin(angle * kDegToRad), c = std::cos(angle * kDegToRad);
    // Corner offsets from the centre, in the same strip order as FillScreenQuad.
    const float dx[4] = {-width / 2, -width / 2, width / 2, width / 2};
    const float dy[4] = {height / 2, -height / 2, height / 2, -height / 2};
    const float us[4] = {uLeft, uLeft, uRight, uRight};
    const float vs[4] = {vBottom, vTop, vBottom, vTop};
    for (int i = 0; i < 4; ++i) {
        const float px = centreX + dx[i] * c - dy[i] * s;
        // The offsets are rotated in units of the viewport width, and 800/600 turns the vertical
        // one into a fraction of a 4:3 viewport's height, so the quad turns without skewing. At
        // angle 0 on 800 x 600, a height of 0.3 gives 0.3 · 4/3 · 600 = 240 pixels, the same as a
        // width of 0.3.
        const float py = centreY + (dx[i] * s + dy[i] * c) * 800.0f / 600.0f;
        SetVertex(v[i], X + W * px, Y + H * py, colour, us[i], vs[i]);
    }
    vb->Unlock();
    return S_OK;
}
