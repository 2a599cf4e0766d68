/*
 * Checks the engine's vector, matrix, box, ray and screen-quad helpers against values worked out
 * by hand, or against D3DX where it has the same operation. Recording devices and buffers take the
 * place of Direct3D, so transforms and vertices can be read back directly. Corners expands a box
 * into the eight points that AABBInFrustum takes, and Side tells on which side of a plane a point
 * lies. ExtractFrustum is tested through the shared g_FrustumPlanes, which has to be filled again
 * after each change of transform.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/BufferManager.h"
#include "engine/Math3D.h"
#include "fake_device.h"

namespace {

void ExpectVec(const D3DXVECTOR3& got, float x, float y, float z, float eps = 1e-5f)
{
    EXPECT_NEAR(got.x, x, eps);
    EXPECT_NEAR(got.y, y, eps);
    EXPECT_NEAR(got.z, z, eps);
}

// An eps of 0 demands equal elements; the aliasing tests use it.
void ExpectMatrix(const D3DXMATRIX& a, const D3DXMATRIX& b, float eps = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a(r, c), b(r, c), eps) << "element " << r << "," << c;
}

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    return *D3DXMatrixIdentity(&m);
}

// The parameter runs backwards: 0 gives p[3] and 1 gives p[0]. The midpoint weights 1, 3, 3, 1 are
// symmetric, so only the two end checks can tell the direction.
TEST(Math3D, BezierRunsFromTheFourthPointToTheFirst)
{
    const D3DXVECTOR3 p[4] = {{0, 0, 0}, {1, 2, 3}, {4, -2, 8}, {10, 10, -10}};
    ExpectVec(BezierPoint(0.0f, p), 10, 10, -10);
    ExpectVec(BezierPoint(1.0f, p), 0, 0, 0);
    // (P0 + 3 P1 + 3 P2 + P3) / 8
    ExpectVec(BezierPoint(0.5f, p), (0 + 3 + 12 + 10) / 8.0f, (0 + 6 - 6 + 10) / 8.0f, (0 + 9 + 24 - 10) / 8.0f);
}

TEST(Math3D, VectorHelpersAndSign)
{
    // The nines must all be overwritten by the cross product.
    D3DXVECTOR3 out(9, 9, 9);
    const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0);
    EXPECT_EQ(&VectorCross(out, x, y), &out);
    ExpectVec(out, 0, 0, 1);
    D3DXVECTOR3 a(1, 2, 3);
    // (1, 2, 3) x (0, 1, 0) is (-3, 0, 1). If x were stored before z was computed, z would use the
    // new -3 and come out as -3 instead of 1.
    VectorCross(a, a, y);  // out aliasing an input
    ExpectVec(a, -3, 0, 1);
    EXPECT_FLOAT_EQ(VectorLength(D3DXVECTOR3(3, 4, 12)), 13.0f);
    EXPECT_FLOAT_EQ(VectorDot(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(4, -5, 6)), 12.0f);
    ExpectVec(VectorAdd(VectorScale(2.0f, x), y), 2, 1, 0);
    EXPECT_EQ(Sign(3.5f), 1.0f);
    // There is no dead zone around zero: even a tiny negative value gives -1.
    EXPECT_EQ(Sign(-1e-30f), -1.0f);
    EXPECT_EQ(Sign(0.0f), 0.0f);
    EXPECT_EQ(Sign(-0.0f), 0.0f);
    // -0.0f compares equal to 0.0f, so the check above cannot see a negative zero; signbit can.
    EXPECT_FALSE(std::signbit(Sign(-0.0f)));
}

TEST(Math3D, MultiplyMayWriteIntoEitherInput)
{
    D3DXMATRIX a, b, t, want;
    D3DXMatrixRotationYawPitchRoll(&a, 0.3f, -0.7f, 1.1f);
    a._41 = 5;
    a._42 = -2;
    a._43 = 7;
    // Scaling times projection gives b a last column other than 0, 0, 0, 1, so a shortcut for
    // affine matrices would fail here.
    D3DXMatrixPerspectiveFovLH(&t, 0.9f, 1.333f, 1.0f, 500.0f);
    D3DXMatrixScaling(&b, 2, 3, 4);
    D3DXMatrixMultiply(&b, &b, &t);
    MatrixMultiply(&want, &a, &b);
    ExpectMatrix(want, a * b);  // a applied first

    // The output overlaps the left input, then the right, then both. The tolerance is 0 because
    // aliasing must not change the arithmetic at all.
    D3DXMATRIX outA = a;
    MatrixMultiply(&outA, &outA, &b);
    ExpectMatrix(outA, want, 0);
    D3DXMATRIX outB = b;
    MatrixMultiply(&outB, &a, &outB);
    ExpectMatrix(outB, want, 0);
    D3DXMATRIX sq = a, sqWant;
    MatrixMultiply(&sqWant, &a, &a);
    MatrixMultiply(&sq, &sq, &sq);
    ExpectMatrix(sq, sqWant, 0);
}

TEST(Math3D, LookAtMatchesDirect3DAndRepairsOrRejectsDegenerateCameras)
{
    const D3DXVECTOR3 eye(3, 4, -10), at(1, 0, 5), up(0, 1, 0);
    D3DXMATRIX mine, ref;
    EXPECT_EQ(MatrixLookAt(mine, eye, at, up), S_OK);
    D3DXMatrixLookAtLH(&ref, &eye, &at, &up);
    ExpectMatrix(mine, ref);

    // eye = at: identity and E_INVALIDARG.
    D3DXMATRIX m;
    // m starts as something other than identity, which shows that the failing call writes identity
    // itself.
    D3DXMatrixScaling(&m, 5, 5, 5);
    EXPECT_EQ(MatrixLookAt(m, eye, eye, up), E_INVALIDARG);
    ExpectMatrix(m, Identity(), 0);

    // Straight down with up along the view: up' = (0, 0, 1), right = (1, 0, 0).
    const D3DXVECTOR3 high(2, 50, 3), below(2, 10, 3);
    ASSERT_EQ(MatrixLookAt(m, high, below, up), S_OK);
    // A view matrix for row vectors keeps the camera axes in its columns: right in the first, up
    // in the second, forward in the third.
    ExpectVec(D3DXVECTOR3(m._11, m._21, m._31), 1, 0, 0);
    ExpectVec(D3DXVECTOR3(m._12, m._22, m._32), 0, 0, 1);
    ExpectVec(D3DXVECTOR3(m._13, m._23, m._33), 0, -1, 0);
    D3DXVECTOR3 p;
    // The eye is at y = 50 and the target at y = 10, so the target lands on the view axis at depth
    // 40.
    D3DXVec3TransformCoord(&p, &below, &m);  // the target lies 40 ahead
    ExpectVec(p, 0, 0, 40, 1e-4f);

    // A zero up vector looking along +x falls back to (0, 1, 0).
    ASSERT_EQ(MatrixLookAt(m, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 0, 0)), S_OK);
    ExpectVec(D3DXVECTOR3(m._12, m._22, m._32), 0, 1, 0);
}

TEST(Math3D, Determinant3x3IgnoresTheFourthRowAndColumn)
{
    // The nines fill the row and column that must not count. The rest gives 2 * 1 - 0 + 1 * (-2) =
    // 0.
    D3DXMATRIX m(2, 0, 1, 9, 1, 3, 2, 9, 1, 1, 1, 9, 9, 9, 9, 9);
    EXPECT_FLOAT_EQ(Determinant3x3(m), 2 * (3 - 2) - 0 + 1 * (1 - 3));
}

TEST(Math3D, TransformAABBOrdersEachPairAndBoundsTurnedBoxes)
{
    // An AABB holds max, then min, for x, y and z in turn. These pairs are reversed, and the
    // result must come back in the proper order.
    AABB swapped = {{-1, 2, -3, 4, -5, 6}};  // min before max on every axis
    const AABB id = TransformAABB(swapped, Identity());
    const float want[6] = {2, -1, 4, -3, 6, -5};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(id.v[i], want[i]) << i;

    D3DXMATRIX r, t, m;
    D3DXMatrixRotationY(&r, D3DX_PI / 4);
    D3DXMatrixTranslation(&t, 10, 0, 0);
    // Rotation comes first, then the shift; the other way round, the offset of 10 would be turned
    // as well.
    D3DXMatrixMultiply(&m, &r, &t);
    const AABB unit = {{1, -1, 1, -1, 1, -1}};
    const AABB turned = TransformAABB(unit, m);
    // Turned by 45 degrees about y, a half extent of 1 grows to cos 45 + sin 45 = sqrt(2) along x
    // and z. The y extent stays 1.
    const float s2 = std::sqrt(2.0f);
    EXPECT_NEAR(turned.v[0], 10 + s2, 1e-5f);
    EXPECT_NEAR(turned.v[1], 10 - s2, 1e-5f);
    EXPECT_NEAR(turned.v[2], 1, 1e-6f);
    EXPECT_NEAR(turned.v[3], -1, 1e-6f);
    EXPECT_NEAR(turned.v[4], s2, 1e-5f);
    EXPECT_NEAR(turned.v[5], -s2, 1e-5f);
}

// Bits 0, 1 and 2 of i choose x, y and z; a set bit takes the max, a clear one the min. Corner 5
// is max x, min y, max z.
void Corners(const AABB& b, D3DXVECTOR3 out[8])
{
    for (int i = 0; i < 8; ++i)
        out[i] = D3DXVECTOR3(b.v[(i & 1) ? 0 : 1], b.v[(i & 2) ? 2 : 3], b.v[(i & 4) ? 4 : 5]);
}

TEST(Math3D, BoxesAgainstPlanes)
{
    // The cube |x|, |y|, |z| <= 10 as six inward planes.
    const Plane cube[6] = {{-1, 0, 0, 10}, {1, 0, 0, 10}, {0, 1, 0, 10}, {0, -1, 0, 10}, {0, 0, -1, 10}, {0, 0, 1, 10}};
    struct Case { AABB box; bool visible; const char* what; };
    // A point is inside a plane when a*x + b*y + c*z + d >= 0. For the left plane, x = -10 gives
    // exactly 0 and still counts, while -10.001 gives -0.001 and the box is rejected. The
    // surrounding box has no corner in the cube, yet each plane has some corner in front of it.
    const Case cases[] = {
        {{{1, -1, 1, -1, 1, -1}}, true, "inside"},
        {{{30, -30, 30, -30, 30, -30}}, true, "around"},
        {{{-10, -12, 1, -1, 1, -1}}, true, "touching the left plane from outside"},
        {{{-10.001f, -12, 1, -1, 1, -1}}, false, "just beyond the left plane"},
        {{{-500, -600, 1, -1, 1, -1}}, false, "far to the left"},
        {{{1, -1, 1, -1, 40, 20}}, false, "behind the far plane"},
        {{{20, 11, 20, 11, 20, 11}}, false, "beyond a corner on every axis"},
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 corners[8];
        Corners(c.box, corners);
        EXPECT_EQ(AABBInFrustum(corners, cube), c.visible) << c.what;
    }

    // The normal (0, 3, 4) has length 5. The offset must be divided too, 10 / 5 = 2, or the plane
    // would move.
    Plane p = {0, 3, 4, 10};
    NormalizePlane(p);
    EXPECT_FLOAT_EQ(p.b, 0.6f);
    EXPECT_FLOAT_EQ(p.c, 0.8f);
    EXPECT_FLOAT_EQ(p.d, 2.0f);
}

TEST(Math3D, ConservativeBoxTestAcceptsBoxesOutsideNoSinglePlane)
{
    // The wedge y >= |x|: a box wholly below it, but not wholly behind either
    // plane alone, is reported visible.
    const Plane wedge[6] = {{1, 1, 0, 0}, {-1, 1, 0, 0}, {0, 0, 1, 100}, {0, 0, 1, 100}, {0, 0, 1, 100},
                            {0, 0, 1, 100}};
    // Corner (1.5, -1) gives 0.5 against the first plane and (-1.5, -1) gives 0.5 against the
    // second, so neither plane rejects the box. The other four planes just fill the array and
    // contain everything here. An error on this side costs extra drawing, not a missing object.
    const AABB below = {{1.5f, -1.5f, -1, -2, 1, -1}};
    D3DXVECTOR3 c[8];
    Corners(below, c);
    EXPECT_TRUE(AABBInFrustum(c, wedge));
}

TEST(Math3D, RayTriangleEdgesCornersPlaneAndBehind)
{
    const D3DXVECTOR3 p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
    struct Case { D3DXVECTOR3 origin, dir; bool hit; float t; const char* what; };
    // t is measured in lengths of dir: from z = 2 with a step of -0.5 the hit is at t = 4. Edges
    // and corners count as hits, rays in the plane do not. A triangle behind the origin still hits
    // with a negative t, so callers that want only hits ahead must check the sign.
    const Case cases[] = {
        {{0.25f, 0.25f, -2}, {0, 0, 1}, true, 2.0f, "through the middle"},
        {{0.25f, 0.25f, 2}, {0, 0, -0.5f}, true, 4.0f, "from the other side, unnormalised dir"},
        {{0, 0, -1}, {0, 0, 1}, true, 1.0f, "through a vertex"},
        {{1, 0, -1}, {0, 0, 1}, true, 1.0f, "through another vertex"},
        {{0.5f, 0, -1}, {0, 0, 1}, true, 1.0f, "through an edge"},
        {{0.5f, 0.5f, -1}, {0, 0, 1}, true, 1.0f, "through the long edge"},
        {{0.6f, 0.6f, -1}, {0, 0, 1}, false, 0, "beside the long edge"},
        {{-0.01f, 0.5f, -1}, {0, 0, 1}, false, 0, "beside the vertical edge"},
        {{-1, 0, 0}, {1, 0, 0}, false, 0, "along an edge, in the plane"},
        {{-1, 0.2f, 0}, {1, 0, 0}, false, 0, "in the plane"},
        {{0.25f, 0.25f, 3}, {0, 0, 1}, true, -3.0f, "triangle behind the origin"},
    };
    for (const Case& c : cases) {
        // The marker value shows whether a miss leaves the caller's t alone.
        float t = 12345.0f;
        EXPECT_EQ(RayTriangle(c.origin, c.dir, p0, p1, p2, &t), c.hit) << c.what;
        if (c.hit)
            EXPECT_NEAR(t, c.t, 1e-5f) << c.what;
        else
            EXPECT_EQ(t, 12345.0f) << c.what << ": t written on a miss";
    }
    float t = 0;
    // All three corners lie on the x axis, so the triangle has no area.
    EXPECT_FALSE(RayTriangle(D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(0, 0, 1), p0, p1, D3DXVECTOR3(2, 0, 0), &t))
        << "degenerate triangle";
}

TEST(Math3D, OrientQuadFlattensScalesAndTurns)
{
    // a = 90, b = 0: no turn; the quad lies in the xy-plane scaled by sx, sy.
    const D3DXMATRIX m = MatrixOrientQuad(90.0f, 0.0f, 2.0f, 3.0f);
    // The z of 7 has to vanish, because the quad is flattened before it is placed.
    D3DXVECTOR3 p(1, 1, 7), q;
    D3DXVec3TransformCoord(&q, &p, &m);
    ExpectVec(q, 2, 3, 0);
    // a = 0: turned by 90 degrees about y, so +x goes to -z... as RotationY(90).
    const D3DXMATRIX n = MatrixOrientQuad(0.0f, 0.0f, 1.0f, 1.0f);
    D3DXVECTOR3 x(1, 0, 0);
    D3DXVec3TransformCoord(&q, &x, &n);
    ExpectVec(q, 0, 0, -1, 1e-6f);
}

// The recording device with view and projection kept, as the real one keeps them.
class TransformDevice : public fake::Device {
public:
    // Keeps a copy and still passes the call on, so the base class sees it as well.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX* m) override
    {
        if (s == D3DTS_VIEW)
            view = *m;
        else if (s == D3DTS_PROJECTION)
            proj = *m;
        return fake::Device::SetTransform(s, m);
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE s, D3DMATRIX* m) override
    {
        if (s == D3DTS_VIEW)
            *m = view;
        else if (s == D3DTS_PROJECTION)
            *m = proj;
        else
            return fake::Device::GetTransform(s, m);
        return D3D_OK;
    }
    // Both start as identity, so a test that sets only the projection has its camera at the origin
    // looking along +z.
    D3DMATRIX view = Identity();
    D3DMATRIX proj = Identity();
};

// Positive on the inner side; for a unit plane it is the distance.
float Side(const Plane& p, const D3DXVECTOR3& v)
{
    return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}

TEST(Math3D, ExtractFrustumGivesSixInwardUnitPlanes)
{
    TransformDevice dev;
    D3DXMATRIX proj;
    // A vertical angle of 60 degrees and an aspect of 4 / 3 make the view about 28.9 high and 38.5
    // wide to each side at z = 50, so the offsets of 100 below are clearly outside.
    D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 3, 4.0f / 3.0f, 1.0f, 100.0f);
    dev.SetTransform(D3DTS_PROJECTION, &proj);
    ExtractFrustum(&dev, g_FrustumPlanes);

    for (const Plane& p : g_FrustumPlanes)
        EXPECT_NEAR(std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c), 1.0f, 1e-5f);
    const D3DXVECTOR3 ahead(0, 0, 50);
    for (int i = 0; i < 6; ++i)
        EXPECT_GT(Side(g_FrustumPlanes[i], ahead), 0.0f) << "plane " << i;
    // Right, left, bottom, top, far, near: a point beyond each one.
    const D3DXVECTOR3 beyond[6] = {{100, 0, 50}, {-100, 0, 50}, {0, -100, 50}, {0, 100, 50}, {0, 0, 150}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i) {
        // Each point must fail its own plane, which fixes the order of the array as well as the
        // direction of the normals.
        EXPECT_LT(Side(g_FrustumPlanes[i], beyond[i]), 0.0f) << "plane " << i;
        // The side planes meet at the eye, so only the points ahead of it are
        // inside the other five.
        for (int j = 0; j < 6 && i != 5; ++j) {
            if (j != i) {
                EXPECT_GT(Side(g_FrustumPlanes[j], beyond[i]), 0.0f) << "point " << i << " plane " << j;
            }
        }
    }
    // The near plane (w + z = 0) lies between the eye and the near clip plane.
    EXPECT_GT(Side(g_FrustumPlanes[5], D3DXVECTOR3(0, 0, 0.7f)), 0.0f);
    EXPECT_LT(Side(g_FrustumPlanes[5], D3DXVECTOR3(0, 0, 0.3f)), 0.0f);

    // World space: a camera at x = 1000 looking along +x.
    D3DXMATRIX view;
    const D3DXVECTOR3 eye(1000, 0, 0), at(1001, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    dev.SetTransform(D3DTS_VIEW, &view);
    ExtractFrustum(&dev, g_FrustumPlanes);
    D3DXVECTOR3 front[8], behind[8];
    // One box is centred 50 ahead of the eye, the other lies 10 to 20 behind it. The answers are
    // right only if the view matrix is part of the planes.
    Corners(AABB{{1052, 1048, 2, -2, 2, -2}}, front);
    Corners(AABB{{990, 980, 2, -2, 2, -2}}, behind);
    EXPECT_TRUE(AABBInFrustum(front, g_FrustumPlanes));
    EXPECT_FALSE(AABBInFrustum(behind, g_FrustumPlanes));
}

class LockFailingBuffer : public fake::VertexBuffer {
public:
    HRESULT Lock(UINT, UINT, BYTE**, DWORD) override { return D3DERR_INVALIDCALL; }
};

TEST(Math3D, ScreenQuadWritesAStripInViewportPixelsAndKeepsDepth)
{
    fake::VertexBuffer vb;
    vb.bytes.assign(4 * sizeof(ScreenVertex), 0);
    // Taken after assign, since resizing the byte vector could move the storage under this
    // pointer.
    ScreenVertex* v = reinterpret_cast<ScreenVertex*>(vb.bytes.data());
    for (int i = 0; i < 4; ++i) {
        // Depth and rhw get values of their own, so a fill that writes them would be noticed.
        v[i].z = 0.25f;
        v[i].rhw = 0.5f;
    }
    const D3DVIEWPORT8 vp = {100, 50, 800, 600, 0.0f, 1.0f};
    ASSERT_EQ(FillScreenQuad(vp, &vb, 0.25f, 0.5f, 0.5f, 0.25f, 0xFF102030u, 0.1f, 0.2f, 0.9f, 0.8f), S_OK);
    EXPECT_EQ(vb.locks, 1);
    EXPECT_EQ(vb.unlocks, 1);
    struct Want { float x, y, u, v; };
    // Left is 100 + 0.25 * 800 = 300 and right is 400 further; top is 50 + 0.5 * 600 = 350 and
    // bottom is 150 further. The strip order is bottom left, top left, bottom right, top right.
    const Want want[4] = {{300, 500, 0.1f, 0.8f}, {300, 350, 0.1f, 0.2f}, {700, 500, 0.9f, 0.8f}, {700, 350, 0.9f, 0.2f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(v[i].y, want[i].y) << i;
        EXPECT_FLOAT_EQ(v[i].u, want[i].u) << i;
        EXPECT_FLOAT_EQ(v[i].v, want[i].v) << i;
        EXPECT_EQ(v[i].diffuse, 0xFF102030u);
        EXPECT_EQ(v[i].z, 0.25f);
        EXPECT_EQ(v[i].rhw, 0.5f);
    }

    // Unturned, the rotated quad gives the same corners about its centre.
    fake::VertexBuffer rb;
    rb.bytes.assign(4 * sizeof(ScreenVertex), 0);
    // This function takes the centre, not the top left corner: 0.5 and 0.625 give x = 500 and y =
    // 425.
    ASSERT_EQ(FillRotatedScreenQuad(vp, &rb, 0.0f, 0.5f, 0.625f, 0.5f, 0.25f, 0xFF102030u, 0.1f, 0.2f, 0.9f, 0.8f),
              S_OK);
    const ScreenVertex* r = reinterpret_cast<const ScreenVertex*>(rb.bytes.data());
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(r[i].x, want[i].x, 1e-3f) << i;
        // The vertical offset is stretched by 800 / 600 about the centre (425).
        EXPECT_NEAR(r[i].y, 425 + (want[i].y - 425) * 800.0f / 600.0f, 1e-3f) << i;
        EXPECT_FLOAT_EQ(r[i].u, want[i].u);
    }

    // When Lock fails, both functions return E_FAIL, not the buffer's own error code, and the
    // marker byte shows that the vertex memory was left alone.
    LockFailingBuffer bad;
    bad.bytes.assign(4 * sizeof(ScreenVertex), 0x7F);
    EXPECT_EQ(FillScreenQuad(vp, &bad, 0, 0, 1, 1, 0, 0, 0, 1, 1), E_FAIL);
    EXPECT_EQ(FillRotatedScreenQuad(vp, &bad, 30, 0.5f, 0.5f, 1, 1, 0, 0, 0, 1, 1), E_FAIL);
    EXPECT_EQ(bad.bytes[0], 0x7F);
}

}  // namespace
