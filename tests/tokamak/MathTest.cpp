/*
 * Pins down the conventions of the vector, matrix and transform types: handedness, storage order,
 * order of composition, box inertia and default sizes. Points with unequal coordinates go through
 * the operators and are compared with results written out by hand or reached by a second route, so
 * a swapped axis or order shows. The last test fixes memory layouts as well as values.
 */
#include "platform/tokamak/tokamak.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Compares x, y and z only; a tolerance of 0 demands equality.
void ExpectNear(const neV3& a, const neV3& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a[0], b[0], tol);
    EXPECT_NEAR(a[1], b[1], tol);
    EXPECT_NEAR(a[2], b[2], tol);
}

} // namespace

TEST(TokamakMath, RotationsAreRightHandedWithAxesAsColumns)
{
    const float a = 0.7f, c = std::cos(a), s = std::sin(a);
    neV3 p(1.0f, 2.0f, 3.0f);
    struct Case {
        neM3 m;
        neV3 expected;
    } cases[3];
    cases[0].m.SetRotationX(a);
    // A positive angle turns y towards z: at 90 degrees (1, 2, 3) would become (1, -3, 2).
    cases[0].expected = neV3(1.0f, 2.0f * c - 3.0f * s, 2.0f * s + 3.0f * c);
    cases[1].m.SetRotationY(a);
    cases[1].expected = neV3(1.0f * c + 3.0f * s, 2.0f, -1.0f * s + 3.0f * c);
    cases[2].m.SetRotationZ(a);
    cases[2].expected = neV3(1.0f * c - 2.0f * s, 1.0f * s + 2.0f * c, 3.0f);
    for (const Case& k : cases) {
        ExpectNear(k.m * p, k.expected);
        // Column i is where the unit axis i goes.
        ExpectNear(k.m[0], k.m * neV3(1, 0, 0));
        ExpectNear(k.m.TransposeMulV3(k.m * p), p);
    }
}

TEST(TokamakMath, RowMajorMatrixHasTheAxesAsRowsAndPositionLast)
{
    neT3 t;
    t.rot.SetRotationY(0.3f);
    t.pos.Set(5.0f, 6.0f, 7.0f);
    float m[16];
    t.GetRowMajor44(m);
    for (int r = 0; r < 3; ++r) {
        // rot[r] is column r of the rotation, yet it fills row r here, which suits row vectors.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(m[r * 4 + k], t.rot[r][k]);
        EXPECT_EQ(m[r * 4 + 3], 0.0f);
    }
    EXPECT_EQ(m[12], 5.0f);
    EXPECT_EQ(m[13], 6.0f);
    EXPECT_EQ(m[14], 7.0f);
    EXPECT_EQ(m[15], 1.0f);
    // Row vector times the matrix is the same as the transform of a column vector.
    neV3 p(1.0f, -2.0f, 0.5f);
    neV3 row(p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12], p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
             p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]);
    ExpectNear(row, t * p);
    neM3 back;
    back.SetFromRowMajor44(m);
    for (int i = 0; i < 3; ++i) ExpectNear(back[i], t.rot[i], 0.0f);
}

TEST(TokamakMath, TransformProductAppliesTheRightOperandFirst)
{
    neT3 a, b;
    a.rot.SetRotationZ(0.5f);
    a.pos.Set(1, 2, 3);
    b.rot.SetRotationX(-0.25f);
    b.pos.Set(-4, 0, 2);
    neV3 p(0.3f, 0.2f, -0.9f);
    ExpectNear((a * b) * p, a * (b * p));
    neM3 xyz;
    xyz.SetRotationXYZ(neV3(0.1f, 0.2f, 0.3f));
    neM3 rx, ry, rz;
    rx.SetRotationX(0.1f);
    ry.SetRotationY(0.2f);
    rz.SetRotationZ(0.3f);
    // The x turn acts first and z last; the three angles differ so that another order would not
    // pass.
    ExpectNear(xyz * p, rz * (ry * (rx * p)));
}

TEST(TokamakMath, BoxInertiaUsesFullSizes)
{
    neV3 i = neBoxInertiaTensor(2.0f, 4.0f, 6.0f, 12.0f);
    // mass / 12 is 1 here, leaving the sums of squares 52, 40 and 20; half sizes would give a
    // quarter of that.
    ExpectNear(i, neV3(16.0f + 36.0f, 4.0f + 36.0f, 4.0f + 16.0f));
    ExpectNear(neBoxInertiaTensor(neV3(2.0f, 4.0f, 6.0f), 12.0f), i);
}

TEST(TokamakMath, SizeInfoDefaults)
{
    neSimulatorSizeInfo s;
    const int32_t expected[12] = {50, 50, 50, 50, 1225, 50, 100, 100, 2000, 100, 200, -1};
    static_assert(sizeof(neSimulatorSizeInfo) == 12 * sizeof(int32_t));
    // Reads the members as one array, so their order counts; the size assertion rules out padding
    // and extra members.
    const int32_t* counts = &s.rigidBodiesCount;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(counts[i], expected[i]) << i;
    static_assert(sizeof(neV3) == 16 && sizeof(neTriangle) == 24);
}
