/*
 * Checks vector and matrix functions against results worked out by hand, with no device needed.
 * Most tests build a matrix, send known points through it with Coord and compare what comes out,
 * so the row-vector convention is tested along with the numbers. Others compare two routes to the
 * same matrix, such as a product and a combined rotation. An epsilon of 0 asks for exact equality
 * and is used where both sides should come from the same arithmetic or a plain copy. The tests
 * share no changing state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "platform/d3d8/d3dx8math.h"

namespace {

// Sizes of 4 bytes per float rule out padding or a hidden pointer, so these types can sit inside
// vertex data and be copied as raw memory.
static_assert(sizeof(D3DXVECTOR3) == 12 && sizeof(D3DXVECTOR4) == 16 && sizeof(D3DXVECTOR2) == 8);
static_assert(sizeof(D3DXMATRIX) == 64);
static_assert(std::is_trivially_copyable_v<D3DXMATRIX> && std::is_trivially_copyable_v<D3DXVECTOR3>);

const float kHalfPi = D3DX_PI / 2;

void ExpectVec(const D3DXVECTOR3& v, float x, float y, float z, float eps = 1e-5f)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// Walks all 16 elements and names the row and column of each mismatch, counted from zero.
void ExpectMatrix(const D3DXMATRIX& a, const D3DXMATRIX& b, float eps = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a(r, c), b(r, c), eps) << "element " << r << "," << c;
}

// Treats v as a point with w = 1 and divides the result by w, which the projection tests rely on.
// The function returns its out pointer, and the value is copied before the local goes away.
D3DXVECTOR3 Coord(const D3DXVECTOR3& v, const D3DXMATRIX& m)
{
    D3DXVECTOR3 out;
    return *D3DXVec3TransformCoord(&out, &v, &m);
}

TEST(D3DXMath, MatrixLayoutIsRowMajorWithRowVectors)
{
    // Elements count up along the rows: m(1, 2) is zero-based and _23 one-based, yet both name the
    // seventh value. Flat index 4 is the start of the second row.
    D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(m(1, 2), 7.0f);
    EXPECT_EQ(m._23, 7.0f);
    EXPECT_EQ(m.m[3][0], 13.0f);
    EXPECT_EQ(static_cast<const float*>(m)[4], 5.0f);

    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, 10, 20, 30);
    ExpectVec(Coord(D3DXVECTOR3(1, 2, 3), t), 11, 22, 33);
    D3DXVECTOR3 n;
    const D3DXVECTOR3 one(1, 2, 3);
    D3DXVec3TransformNormal(&n, &one, &t);
    ExpectVec(n, 1, 2, 3);  // directions ignore the translation
    D3DXVECTOR4 v4;
    D3DXVec3Transform(&v4, &one, &t);
    EXPECT_EQ(v4.w, 1.0f);

    // Products apply the left matrix first.
    D3DXMATRIX s, st;
    // Scaling first gives 1 * 2 + 10 = 12 in x. The other order would give (1 + 10) * 2 = 22, so
    // the point reveals which matrix was applied first.
    D3DXMatrixScaling(&s, 2, 2, 2);
    D3DXMatrixMultiply(&st, &s, &t);
    ExpectVec(Coord(D3DXVECTOR3(1, 1, 1), st), 12, 22, 32);
    ExpectMatrix(s * t, st, 0);
    D3DXMATRIX acc = s;
    acc *= t;
    ExpectMatrix(acc, st, 0);
    // The product must be complete before the output is written, since s is read and overwritten
    // in the same call.
    D3DXMatrixMultiply(&s, &s, &t);  // out aliasing an input
    ExpectMatrix(s, st, 0);
}

TEST(D3DXMath, RotationsAreLeftHanded)
{
    // Turning in by +90 degrees about the axis must give out; about x, for instance, +y goes to
    // +z.
    struct Case { char axis; D3DXVECTOR3 in, out; };
    const Case cases[] = {
        {'x', {0, 1, 0}, {0, 0, 1}},
        {'y', {0, 0, 1}, {1, 0, 0}},
        {'z', {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        D3DXMATRIX r, a;
        // The comparisons become 1 or 0, which makes the unit vector of the named axis.
        D3DXVECTOR3 axis(c.axis == 'x', c.axis == 'y', c.axis == 'z');
        if (c.axis == 'x')
            D3DXMatrixRotationX(&r, kHalfPi);
        else if (c.axis == 'y')
            D3DXMatrixRotationY(&r, kHalfPi);
        else
            D3DXMatrixRotationZ(&r, kHalfPi);
        ExpectVec(Coord(c.in, r), c.out.x, c.out.y, c.out.z);
        const D3DXVECTOR3 longAxis = axis * 5.0f;  // the axis need not be unit length
        D3DXMatrixRotationAxis(&a, &longAxis, kHalfPi);
        ExpectMatrix(a, r);
    }

    D3DXMATRIX ypr, z, x, y;
    // The arguments are yaw (about y), pitch (about x) and roll (about z). Three different angles
    // make a mix-up of axes or order visible.
    D3DXMatrixRotationYawPitchRoll(&ypr, 0.4f, -0.9f, 2.0f);
    D3DXMatrixRotationZ(&z, 2.0f);
    D3DXMatrixRotationX(&x, -0.9f);
    D3DXMatrixRotationY(&y, 0.4f);
    ExpectMatrix(ypr, z * x * y);  // roll, then pitch, then yaw
}

TEST(D3DXMath, InverseTransposeAndDeterminant)
{
    D3DXMATRIX m, inv, id;
    D3DXMatrixRotationYawPitchRoll(&m, 1.0f, 0.5f, -0.25f);
    // Scaling one element means the inverse is no longer just the transpose, and the determinant
    // moves away from 1. It becomes 1 + 2 * _11 * _11 with the old _11, so the matrix can always
    // be inverted.
    m._11 *= 3;
    m._41 = 4;
    m._42 = -5;
    m._43 = 6;
    float det = 0;
    // On success the function returns its output pointer, which callers can test against null.
    ASSERT_EQ(D3DXMatrixInverse(&inv, &det, &m), &inv);
    EXPECT_NEAR(det, D3DXMatrixDeterminant(&m), 1e-5f);
    D3DXMatrixIdentity(&id);
    ExpectMatrix(m * inv, id);
    ExpectMatrix(inv * m, id);
    D3DXMatrixInverse(&m, nullptr, &m);  // in place, no determinant wanted
    ExpectMatrix(m, inv, 0);

    D3DXMATRIX singular;
    // A zero scale in y makes the determinant 0. The inverse must then return null, still report
    // the determinant and leave the output matrix as it was.
    D3DXMatrixScaling(&singular, 1, 0, 1);
    D3DXMATRIX untouched(inv);
    EXPECT_EQ(D3DXMatrixInverse(&untouched, &det, &singular), nullptr);
    EXPECT_EQ(det, 0.0f);
    ExpectMatrix(untouched, inv, 0);

    // Transposing swaps row and column, so _12 takes the old _21, which is 5, and _41 takes the
    // old _14, which is 4.
    D3DXMATRIX a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), t;
    D3DXMatrixTranspose(&t, &a);
    EXPECT_EQ(t._12, 5.0f);
    EXPECT_EQ(t._41, 4.0f);
    D3DXMatrixTranspose(&a, &a);
    ExpectMatrix(a, t, 0);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&id));
    EXPECT_FALSE(D3DXMatrixIsIdentity(&t));
}

TEST(D3DXMath, LookAtPutsTheEyeAtTheOriginLookingDownPlusZ)
{
    // The target is 10 units straight ahead of the eye along +z, so it should land at (0, 0, 10)
    // in view space.
    const D3DXVECTOR3 eye(5, 6, 7), at(5, 6, 17), up(0, 1, 0);
    D3DXMATRIX v;
    D3DXMatrixLookAtLH(&v, &eye, &at, &up);
    ExpectVec(Coord(eye, v), 0, 0, 0);
    ExpectVec(Coord(at, v), 0, 0, 10);
    ExpectVec(Coord(D3DXVECTOR3(6, 6, 7), v), 1, 0, 0);  // world +x is to the right
    ExpectVec(Coord(D3DXVECTOR3(5, 7, 7), v), 0, 1, 0);

    // The eye row of the inverse is the eye: how the game picks rays.
    const D3DXVECTOR3 eye2(-3, 20, 4), at2(10, 0, -8);
    D3DXMatrixLookAtLH(&v, &eye2, &at2, &up);
    D3DXMATRIX inv;
    ASSERT_NE(D3DXMatrixInverse(&inv, nullptr, &v), nullptr);
    // The tolerance is wider because inverting a matrix with larger translations adds more
    // rounding error.
    ExpectVec(D3DXVECTOR3(inv._41, inv._42, inv._43), -3, 20, 4, 1e-4f);
}

TEST(D3DXMath, ProjectionsMapTheViewVolumeToClipSpace)
{
    const float zn = 1.0f, zf = 100.0f, fov = D3DX_PI / 3, aspect = 4.0f / 3.0f;
    D3DXMATRIX p;
    D3DXMatrixPerspectiveFovLH(&p, fov, aspect, zn, zf);
    // With row vectors, _34 = 1 and _44 = 0 copy view-space z into w, and that gives the
    // perspective divide.
    EXPECT_EQ(p._34, 1.0f);
    EXPECT_EQ(p._44, 0.0f);
    ExpectVec(Coord(D3DXVECTOR3(0, 0, zn), p), 0, 0, 0);
    ExpectVec(Coord(D3DXVECTOR3(0, 0, zf), p), 0, 0, 1);
    const float h = std::tan(fov / 2) * 10;  // top edge at distance 10
    // Depth is not linear after the divide: at distance 10 it is already 9 * 100 / (99 * 10),
    // about 0.909.
    ExpectVec(Coord(D3DXVECTOR3(h * aspect, h, 10), p), 1, 1, (10 - zn) * zf / ((zf - zn) * 10));

    D3DXMATRIX o;
    // The volume is centred on the axis, so half the width, 400, maps to 1 and -300 maps to -1.
    D3DXMatrixOrthoLH(&o, 800, 600, 0, 10);
    ExpectVec(Coord(D3DXVECTOR3(400, -300, 10), o), 1, -1, 1);
    D3DXMatrixOrthoOffCenterLH(&o, 0, 800, 600, 0, 1, 11);  // y down, as screen pixels
    ExpectVec(Coord(D3DXVECTOR3(0, 0, 1), o), -1, 1, 0);
    ExpectVec(Coord(D3DXVECTOR3(800, 600, 11), o), 1, -1, 1);
    // The middle of the screen lands at the origin, and z = 6, halfway between 1 and 11, gives a
    // depth of 0.5.
    ExpectVec(Coord(D3DXVECTOR3(400, 300, 6), o), 0, 0, 0.5f);
}

TEST(D3DXMath, VectorFunctionsAndOperators)
{
    const D3DXVECTOR3 a(1, 2, 3), b(-2, 0, 4);
    D3DXVECTOR3 r;
    ExpectVec(*D3DXVec3Add(&r, &a, &b), -1, 2, 7);
    ExpectVec(*D3DXVec3Subtract(&r, &a, &b), 3, 2, -1);
    ExpectVec(*D3DXVec3Scale(&r, &a, -2), -2, -4, -6);
    // Worked through: 2 * 4 - 3 * 0 = 8, 3 * -2 - 1 * 4 = -10 and 1 * 0 - 2 * -2 = 4.
    ExpectVec(*D3DXVec3Cross(&r, &a, &b), 8, -10, 4);
    // Starts at a and moves a quarter of the way to b, so x is 1 + 0.25 * (-2 - 1) = 0.25.
    ExpectVec(*D3DXVec3Lerp(&r, &a, &b, 0.25f), 0.25f, 1.5f, 3.25f);
    EXPECT_FLOAT_EQ(D3DXVec3Dot(&a, &b), 10.0f);
    EXPECT_FLOAT_EQ(D3DXVec3LengthSq(&a), 14.0f);
    EXPECT_FLOAT_EQ(D3DXVec3Length(&b), std::sqrt(20.0f));
    D3DXVec3Normalize(&r, &b);
    EXPECT_NEAR(D3DXVec3Length(&r), 1.0f, 1e-6f);
    const D3DXVECTOR3 zero(0, 0, 0);
    ExpectVec(*D3DXVec3Normalize(&r, &zero), 0, 0, 0);  // stays zero, no NaN
    // An implementation that wrote x before reading it for y and z would give a wrong result here.
    r = a;
    D3DXVec3Cross(&r, &r, &b);  // out aliasing an input
    ExpectVec(r, 8, -10, 4);

    ExpectVec(a + b, -1, 2, 7);
    ExpectVec(a - b, 3, 2, -1);
    ExpectVec(2.0f * a, 2, 4, 6);
    ExpectVec(a / 2.0f, 0.5f, 1, 1.5f);
    ExpectVec(-a, -1, -2, -3);
    EXPECT_TRUE(a == D3DXVECTOR3(1, 2, 3));
    EXPECT_TRUE(a != b);
    const D3DVECTOR plain = {7, 8, 9};
    ExpectVec(D3DXVECTOR3(plain), 7, 8, 9);

    const D3DXVECTOR2 v2(3, 4);
    EXPECT_FLOAT_EQ(D3DXVec2Length(&v2), 5.0f);
    D3DXMATRIX s;
    D3DXMatrixScaling(&s, 1, 1, 1);
    // Doubles w and leaves x, y and z alone. D3DXVec4Transform must return w = 2 undivided, while
    // Coord divides by it and halves the point.
    s._44 = 2;
    const D3DXVECTOR4 p4(1, 2, 3, 1);
    D3DXVECTOR4 o4;
    D3DXVec4Transform(&o4, &p4, &s);
    EXPECT_EQ(o4.w, 2.0f);
    ExpectVec(Coord(D3DXVECTOR3(2, 4, 6), s), 1, 2, 3);  // divided by w
}

}  // namespace
