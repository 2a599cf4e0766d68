// Small vector, rotation and transform helpers of the physics layer.
#include "platform/tokamak/tokamak.h"

#include <cmath>

// Dot covers only x, y and z, so the padding float never counts towards the length.
float neV3::Length() const { return std::sqrt(Dot(*this)); }

neV3& neV3::Normalize()
{
    float len = Length();
    if (len > 0.0f) *this *= 1.0f / len;
    return *this;
}

neM3& neM3::SetIdentity()
{
    M[0].Set(1, 0, 0);
    M[1].Set(0, 1, 0);
    M[2].Set(0, 0, 1);
    return *this;
}

neM3& neM3::SetZero()
{
    M[0].SetZero();
    M[1].SetZero();
    M[2].SetZero();
    return *this;
}

neM3& neM3::SetColumns(const neV3& x, const neV3& y, const neV3& z)
{
    M[0] = x;
    M[1] = y;
    M[2] = z;
    return *this;
}

// Each Set writes a column, the image of one axis. At a quarter turn c is 0 and s is 1, so y goes
// to +z and z goes to -y.
neM3& neM3::SetRotationX(float a)
{
    float c = std::cos(a), s = std::sin(a);
    M[0].Set(1, 0, 0);
    M[1].Set(0, c, s);
    M[2].Set(0, -s, c);
    return *this;
}

neM3& neM3::SetRotationY(float a)
{
    float c = std::cos(a), s = std::sin(a);
    M[0].Set(c, 0, -s);
    M[1].Set(0, 1, 0);
    M[2].Set(s, 0, c);
    return *this;
}

neM3& neM3::SetRotationZ(float a)
{
    float c = std::cos(a), s = std::sin(a);
    M[0].Set(c, s, 0);
    M[1].Set(-s, c, 0);
    M[2].Set(0, 0, 1);
    return *this;
}

neM3& neM3::SetRotationXYZ(const neV3& angles)
{
    // The order matters: with angles of a quarter turn about x and about y, and none about z, the
    // y axis first goes to +z and then on to +x. Turning about y first would leave it on +z.
    neM3 rx, ry, rz;
    rx.SetRotationX(angles[0]);
    ry.SetRotationY(angles[1]);
    rz.SetRotationZ(angles[2]);
    *this = rz * (ry * rx);
    return *this;
}

neV3 neM3::operator*(const neV3& p) const
{
    return M[0] * p[0] + M[1] * p[1] + M[2] * p[2];
}

// Column i of the product is this matrix applied to column i of b. The result is built in r, so an
// operand may also be the target of the assignment.
neM3 neM3::operator*(const neM3& b) const
{
    neM3 r;
    for (int i = 0; i < 3; ++i) r.M[i] = *this * b.M[i];
    return r;
}

neM3 neM3::Transposed() const
{
    neM3 r;
    for (int i = 0; i < 3; ++i)
        r.M[i].Set(M[0][i], M[1][i], M[2][i]);
    return r;
}

// Dotting with the columns multiplies by the transpose, which undoes operator* only while the
// columns are orthonormal.
neV3 neM3::TransposeMulV3(const neV3& p) const
{
    return neV3(M[0].Dot(p), M[1].Dot(p), M[2].Dot(p));
}

void neM3::GetRowMajor44(float* m16) const
{
    for (int r = 0; r < 3; ++r) {
        m16[r * 4 + 0] = M[r][0];
        m16[r * 4 + 1] = M[r][1];
        m16[r * 4 + 2] = M[r][2];
        m16[r * 4 + 3] = 0.0f;
    }
    m16[12] = m16[13] = m16[14] = 0.0f;
    m16[15] = 1.0f;
}

// The fourth element of each row is skipped and nothing is re-orthonormalised, so any scale in the
// input stays in the columns.
neM3& neM3::SetFromRowMajor44(const float* m16)
{
    for (int r = 0; r < 3; ++r) M[r].Set(m16[r * 4 + 0], m16[r * 4 + 1], m16[r * 4 + 2]);
    return *this;
}

neT3& neT3::SetIdentity()
{
    rot.SetIdentity();
    pos.SetZero();
    return *this;
}

neT3 neT3::operator*(const neT3& b) const
{
    neT3 r;
    r.rot = rot * b.rot;
    // b's offset is turned into this frame before pos is added, so (a * b) * p equals a * (b * p).
    r.pos = rot * b.pos + pos;
    return r;
}

neV3 neT3::operator*(const neV3& p) const { return rot * p + pos; }

void neT3::GetRowMajor44(float* m16) const
{
    // The rotation goes first because it also zeroes elements 12 to 14, which would wipe out the
    // position.
    rot.GetRowMajor44(m16);
    m16[12] = pos[0];
    m16[13] = pos[1];
    m16[14] = pos[2];
}

neV3 neBoxInertiaTensor(float width, float height, float depth, float mass)
{
    // For sizes 2, 4, 6 and mass 12, k is 1 and the result is (52, 40, 20). A unit cube of mass 1
    // gives 1/6 on each axis, the starting inertia in neBodyData.
    float w2 = width * width, h2 = height * height, d2 = depth * depth;
    float k = mass / 12.0f;
    return neV3(k * (h2 + d2), k * (w2 + d2), k * (w2 + h2));
}

neV3 neBoxInertiaTensor(const neV3& boxSize, float mass)
{
    return neBoxInertiaTensor(boxSize[0], boxSize[1], boxSize[2], mass);
}
