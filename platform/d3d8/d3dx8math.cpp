/*
 * Implements the vector and matrix arithmetic behind the D3DX 8 math functions, for row vectors
 * multiplied from the left of row-major matrices. The matrix operators and the free functions
 * share the same code: products go through D3DXMatrixMultiply, and point transforms go through
 * D3DXVec4Transform. Results are built in locals or temporaries before out is written wherever an
 * input could be overwritten too early, which is what lets callers pass the same object as input
 * and output. The view and rotation builders rest on the vector helpers and take over their
 * treatment of zero-length vectors. Nothing is kept between calls.
 */
#include "platform/d3d8/d3dx8math.h"

#include <cmath>

D3DXMATRIX::D3DXMATRIX(const float* f)
{
    // Indexing from _11 relies on the sixteen elements lying in a row without gaps, row by row. f
    // must point to at least sixteen floats.
    for (int i = 0; i < 16; ++i)
        (&_11)[i] = f[i];
}

D3DXMATRIX::D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24,
                       float f31, float f32, float f33, float f34, float f41, float f42, float f43, float f44)
{
    _11 = f11; _12 = f12; _13 = f13; _14 = f14;
    _21 = f21; _22 = f22; _23 = f23; _24 = f24;
    _31 = f31; _32 = f32; _33 = f33; _34 = f34;
    _41 = f41; _42 = f42; _43 = f43; _44 = f44;
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& b)
{
    // Passing this as both output and input works because D3DXMatrixMultiply fills a local first;
    // even m *= m is correct.
    D3DXMatrixMultiply(this, this, &b);
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& b)
{
    for (int i = 0; i < 16; ++i)
        (&_11)[i] += (&b._11)[i];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& b)
{
    for (int i = 0; i < 16; ++i)
        (&_11)[i] -= (&b._11)[i];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator*=(float s)
{
    for (int i = 0; i < 16; ++i)
        (&_11)[i] *= s;
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator/=(float s)
{
    // One division and sixteen multiplications. With s = 0 the factor is infinite, so nonzero
    // elements become infinite and zero elements become NaN.
    return *this *= 1.0f / s;
}

D3DXMATRIX D3DXMATRIX::operator-() const
{
    D3DXMATRIX r(*this);
    // Multiplying by -1 turns zero elements into -0.0f, which operator== still treats as equal to
    // 0.
    return r *= -1.0f;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& b) const
{
    // r starts uninitialised; that is fine because D3DXMatrixMultiply assigns the whole matrix.
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, this, &b);
    return r;
}

D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& b) const
{
    D3DXMATRIX r(*this);
    return r += b;
}

D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& b) const
{
    D3DXMATRIX r(*this);
    return r -= b;
}

D3DXMATRIX D3DXMATRIX::operator*(float s) const
{
    D3DXMATRIX r(*this);
    return r *= s;
}

D3DXMATRIX D3DXMATRIX::operator/(float s) const
{
    D3DXMATRIX r(*this);
    return r /= s;
}

bool D3DXMATRIX::operator==(const D3DXMATRIX& b) const
{
    // Exact comparison without a tolerance: a rounding difference in one element makes the
    // matrices unequal, and a matrix holding NaN is not even equal to itself.
    for (int i = 0; i < 16; ++i)
        if ((&_11)[i] != (&b._11)[i])
            return false;
    return true;
}

// ---- vectors

float D3DXVec2Length(const D3DXVECTOR2* v)
{
    return std::sqrt(v->x * v->x + v->y * v->y);
}

D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v)
{
    // The length is taken before out is written, so out may be v.
    const float len = D3DXVec2Length(v);
    // Dividing by a zero length would give NaN, so the zero vector is returned instead. For v =
    // (3, 4) the length is 5 and the result is about (0.6, 0.8).
    if (len == 0.0f) {
        out->x = out->y = 0.0f;
        return out;
    }
    *out = *v / len;
    return out;
}

float D3DXVec3Length(const D3DXVECTOR3* v)
{
    return std::sqrt(D3DXVec3LengthSq(v));
}

float D3DXVec3LengthSq(const D3DXVECTOR3* v)
{
    return v->x * v->x + v->y * v->y + v->z * v->z;
}

float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    // All three components are computed before out changes, since out may be a or b. The x axis
    // crossed with the y axis, (1, 0, 0) and (0, 1, 0), gives (0, 0, 1).
    const D3DXVECTOR3 r(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    *out = r;
    return out;
}

D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    *out = *a + *b;
    return out;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    *out = *a - *b;
    return out;
}

D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s)
{
    *out = *v * s;
    return out;
}

// s is not clamped, so values outside 0..1 extrapolate beyond a or b. Going from 2 to 10 with s =
// 0.25 gives 2 + 0.25 * 8 = 4.
D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float s)
{
    *out = D3DXVECTOR3(a->x + s * (b->x - a->x), a->y + s * (b->y - a->y), a->z + s * (b->z - a->z));
    return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v)
{
    const float len = D3DXVec3Length(v);
    // D3DXMatrixLookAtLH and D3DXMatrixRotationAxis normalise through here, so a degenerate
    // direction reaches them as zeros rather than NaN.
    if (len == 0.0f) {
        *out = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        return out;
    }
    *out = *v / len;
    return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, v, m);
    // A w of 0 has no finite point, so the factor becomes 0 and the result is the origin instead
    // of infinities. With x = 2 and w = 4 the result is 0.5.
    const float inv = r.w != 0.0f ? 1.0f / r.w : 0.0f;
    *out = D3DXVECTOR3(r.x * inv, r.y * inv, r.z * inv);
    return out;
}

D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    // The fourth row of m is never read, which is what drops the translation. The result is not
    // renormalised, so a scaling matrix also changes the length.
    const float x = v->x, y = v->y, z = v->z;
    *out = D3DXVECTOR3(x * m->_11 + y * m->_21 + z * m->_31,
                       x * m->_12 + y * m->_22 + z * m->_32,
                       x * m->_13 + y * m->_23 + z * m->_33);
    return out;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    // With w = 1 the fourth row of m is added once, which applies the translation.
    const D3DXVECTOR4 v4(v->x, v->y, v->z, 1.0f);
    return D3DXVec4Transform(out, &v4, m);
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m)
{
    // Each result component is the dot product of v with one column of m. The inputs are copied
    // because out may be v.
    const float x = v->x, y = v->y, z = v->z, w = v->w;
    *out = D3DXVECTOR4(x * m->_11 + y * m->_21 + z * m->_31 + w * m->_41,
                       x * m->_12 + y * m->_22 + z * m->_32 + w * m->_42,
                       x * m->_13 + y * m->_23 + z * m->_33 + w * m->_43,
                       x * m->_14 + y * m->_24 + z * m->_34 + w * m->_44);
    return out;
}

// ---- matrices

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out)
{
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

bool D3DXMatrixIsIdentity(const D3DXMATRIX* m)
{
    // The test is exact, so a matrix multiplied by its own inverse can fail it through rounding
    // alone.
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    return *m == id;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b)
{
    // out may be a or b, and writing into it directly would spoil elements still to be read.
    // D3DXMatrixRotationYawPitchRoll depends on this.
    D3DXMATRIX r;
    // Row i of a meets column j of b, so a acts first on a row vector. Scaling by 2 and then
    // moving by 5 takes x = 1 to 7; the swapped product takes it to 12.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m)
{
    // An in-place transpose would overwrite elements before their mirror partners were read, hence
    // the local.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

namespace {

// Cofactor expansion in double: the inverse of a view matrix must give the
// eye back exactly enough for picking.
double Cofactors(const D3DXMATRIX* src, double inv[16])
{
    // a[i] is row i / 4, column i % 4. inv receives the adjugate, the cofactors already
    // transposed, so the caller only has to divide by the returned determinant.
    double a[16];
    for (int i = 0; i < 16; ++i)
        a[i] = (&src->_11)[i];
    // Each entry is a signed 3x3 minor. The one at row r, column c leaves out row c and column r
    // of the source: inv[4] uses nothing from row 0 or column 1.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expansion along the first row: inv[0], inv[4], inv[8] and inv[12] are the cofactors of a[0]
    // to a[3].
    return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
}

}  // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m)
{
    double inv[16];
    return (float)Cofactors(m, inv);
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m)
{
    double inv[16];
    const double det = Cofactors(m, inv);
    // Written even when the inverse fails. A tiny determinant can round to 0 as a float although
    // the inversion succeeds, so test the returned pointer, not this value.
    if (determinant)
        *determinant = (float)det;
    // Only an exact zero or a non-finite determinant is refused; a nearly singular matrix still
    // yields an inverse with very large elements.
    if (det == 0.0 || !std::isfinite(det))
        return nullptr;
    const double r = 1.0 / det;
    D3DXMATRIX res;
    for (int i = 0; i < 16; ++i)
        (&res._11)[i] = (float)(inv[i] * r);
    *out = res;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z)
{
    D3DXMatrixIdentity(out);
    // With row vectors the translation sits in the fourth row, where w = 1 picks it up.
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz)
{
    D3DXMatrixIdentity(out);
    out->_11 = sx;
    out->_22 = sy;
    out->_33 = sz;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle)
{
    // A quarter turn takes +y to +z: the second row becomes (0, 0, 1).
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle)
{
    // A quarter turn takes +z to +x, so the sine signs are mirrored compared with the X and Z
    // builders.
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle)
{
    D3DXVECTOR3 v;
    // The axis may have any length except zero, because it is normalised into a local. For (0, 0,
    // 1) the terms below reduce to D3DXMatrixRotationZ.
    D3DXVec3Normalize(&v, axis);
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    *out = D3DXMATRIX(t * v.x * v.x + c, t * v.x * v.y + s * v.z, t * v.x * v.z - s * v.y, 0,
                      t * v.x * v.y - s * v.z, t * v.y * v.y + c, t * v.y * v.z + s * v.x, 0,
                      t * v.x * v.z + s * v.y, t * v.y * v.z - s * v.x, t * v.z * v.z + c, 0,
                      0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll)
{
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    // out holds the roll-pitch product here and is then both input and output of the second
    // multiplication. Changing the order of the factors changes the orientation.
    D3DXMatrixMultiply(out, &z, &x);
    return D3DXMatrixMultiply(out, out, &y);
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up)
{
    D3DXVECTOR3 zaxis, xaxis, yaxis;
    // For eye (0, 0, -5), at the origin and up (0, 1, 0), the axes come out as x, y and z
    // themselves and the translation is (0, 0, 5), so the target lies 5 units ahead.
    const D3DXVECTOR3 dir = *at - *eye;
    D3DXVec3Normalize(&zaxis, &dir);
    // up need not be perpendicular to the view direction, but must not be parallel to it, and eye
    // must differ from at; otherwise the cross product is zero and the view matrix is singular.
    D3DXVec3Cross(&xaxis, up, &zaxis);
    D3DXVec3Normalize(&xaxis, &xaxis);
    // No normalising is needed, since zaxis and xaxis are perpendicular unit vectors by now.
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0,
                      xaxis.y, yaxis.y, zaxis.y, 0,
                      xaxis.z, yaxis.z, zaxis.z, 0,
                      -D3DXVec3Dot(&xaxis, eye), -D3DXVec3Dot(&yaxis, eye), -D3DXVec3Dot(&zaxis, eye), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zn, float zf)
{
    // fovY is the full vertical angle in radians. At 90 degrees ys is 1, and with an aspect of 4/3
    // xs is 0.75.
    const float ys = 1.0f / std::tan(fovY * 0.5f);
    const float xs = ys / aspect;
    // zn and zf must differ, and zn must not be 0. For 1 and 100, q is 100/99: depth 1 gives q - q
    // = 0, and depth 100 gives 99q / 100 = 1 after the divide by w, which equals the view depth.
    const float q = zf / (zf - zn);
    *out = D3DXMATRIX(xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
    return out;
}

// w stays 1, so size does not shrink with distance. A width of 640 maps x = 320 to 1, and zn to zf
// map to depth 0 to 1.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf)
{
    *out = D3DXMATRIX(2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, 1.0f / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
    return out;
}

// With l = 0, r = 640, b = 480 and t = 0, the point (0, 0) lands at (-1, 1) and (640, 480) at (1,
// -1), giving coordinates with y running down. Opposite edges must differ, or a division by zero
// follows.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf)
{
    *out = D3DXMATRIX(2.0f / (r - l), 0, 0, 0,
                      0, 2.0f / (t - b), 0, 0,
                      0, 0, 1.0f / (zf - zn), 0,
                      (l + r) / (l - r), (t + b) / (b - t), zn / (zn - zf), 1);
    return out;
}
