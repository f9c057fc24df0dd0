// Affine transforms: construction, composition order, inversion and its
// degenerate-matrix refusal, and application to points, directions and
// normals.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "KaleiroTestSupport.h"
#include "support/transform.h"

using namespace quarno;
using kaleiro_test::expectFailure;

namespace {

// Checks a pair of matrices kept together, a forward one and its inverse, through their effect on
// points, directions and normals. Where the arithmetic is exact in floating point the tolerance is
// 0; rotations and computed inverses get a small one. Refusals are checked together with the state
// they leave behind, which differs: a refused scaling changes nothing, while a refused general or
// shearing transform has already replaced the forward matrix.
const char kUnit[] = "kernel/transform";

// Copies v first, so that a call passed as the argument runs once and not once per component. The
// do-while makes the macro a single statement. A tolerance of 0 demands equality.
#define EXPECT_VEC_NEAR(v, ex, ey, ez, tol)                                                        \
    do {                                                                                           \
        const vec3 v_ = (v);                                                                       \
        EXPECT_NEAR(v_.x, (ex), (tol));                                                            \
        EXPECT_NEAR(v_.y, (ey), (tol));                                                            \
        EXPECT_NEAR(v_.z, (ez), (tol));                                                            \
    } while (0)

// The twelve floats in storage order, row by row; the fourth of each row is that row's
// translation. This relies on the 3 by 4 array being contiguous, and makes whole matrices
// comparable with EXPECT_EQ.
std::vector<float> entries(const TRANSMAT& m)
{
    return std::vector<float>(&m.entry[0][0], &m.entry[0][0] + 12);
}

} // namespace

TEST(Transform, IdentityMapsEverythingToItself)
{
    const TRANSFORM t;
    const vec3 p(1.5, -2, 3e5);
    EXPECT_VEC_NEAR(t.TransPoint(p), 1.5, -2, 3e5, 0);
    EXPECT_VEC_NEAR(t.InvTransPoint(p), 1.5, -2, 3e5, 0);
    EXPECT_VEC_NEAR(t.TransDirection(p), 1.5, -2, 3e5, 0);
    EXPECT_VEC_NEAR(t.TransNormal(p), 1.5, -2, 3e5, 0);
    EXPECT_VEC_NEAR(t.InvTransNormal(p), 1.5, -2, 3e5, 0);
}

TEST(Transform, Translation)
{
    // The offset must reach points only: a direction has no position, so it passes through
    // unchanged both ways.
    const TRANSFORM t = Translation_Transform(vec3(1, 2, 3));
    EXPECT_VEC_NEAR(t.TransPoint(vec3(0, 0, 0)), 1, 2, 3, 0);
    EXPECT_VEC_NEAR(t.InvTransPoint(vec3(1, 2, 3)), 0, 0, 0, 0);
    EXPECT_VEC_NEAR(t.TransDirection(vec3(1, 0, 0)), 1, 0, 0, 0);
    EXPECT_VEC_NEAR(t.InvTransDirection(vec3(0, 1, 0)), 0, 1, 0, 0);
}

TEST(Transform, Scaling)
{
    TRANSFORM t = Scaling_Transform(vec3(2, 4, 0.5));
    EXPECT_VEC_NEAR(t.TransPoint(vec3(1, 1, 1)), 2, 4, 0.5, 0);
    EXPECT_EQ(t.inverse_matrix.entry[0][0], 0.5f);
    EXPECT_EQ(t.inverse_matrix.entry[1][1], 0.25f);
    EXPECT_EQ(t.inverse_matrix.entry[2][2], 2.f);
    // Normals go with the transposed inverse.
    EXPECT_VEC_NEAR(t.TransNormal(vec3(1, 1, 1)), 0.5, 0.25, 2, 0);
    const std::vector<float> before = entries(t.matrix);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One unusable component is enough for a refusal. NaN needs its own case because it compares
    // false with everything, so a test for "x <= 0" would let it through.
    for (const vec3& bad : {vec3(1, 0, 1), vec3(1, -1, 1), vec3(nan, 1, 1)}) {
        expectFailure([&] { t.Make_Scaling_Transform(bad); }, "invalid scaling transformation", kUnit);
        expectFailure([&] { Scaling_Transform(bad); }, "invalid scaling transformation", kUnit);
        EXPECT_EQ(entries(t.matrix), before);
    }
}

TEST(Transform, AxisRotation)
{
    // The angle is in degrees and the axis need not have unit length: twice the axis gives exactly
    // the same entries.
    const TRANSFORM unit = Axis_Rotation_Transform(vec3(0, 0, 1), 90);
    const TRANSFORM longer = Axis_Rotation_Transform(vec3(0, 0, 2), 90);
    EXPECT_EQ(entries(unit.matrix), entries(longer.matrix));
    EXPECT_VEC_NEAR(unit.TransPoint(vec3(1, 0, 0)), 0, 1, 0, 1e-7); // right-handed
    const TRANSFORM tilted = Axis_Rotation_Transform(vec3(1, -2, 0.5), 37);
    const vec3 p(0.3, 4, -2);
    const vec3 there = tilted.TransPoint(p);
    // A rotation keeps lengths, whatever the axis and angle.
    EXPECT_NEAR(there.Length(), p.Length(), 1e-5);
    EXPECT_VEC_NEAR(tilted.InvTransPoint(there), p.x, p.y, p.z, 1e-5);
    TRANSFORM t;
    for (const vec3& axis : {vec3(0, 0, 0), vec3(std::nan(""), 0, 1)})
        expectFailure([&] { t.Make_Axis_Rotation_Transform(axis, 30); }, "invalid rotation axis",
                      kUnit);
}

TEST(Transform, CompositionAppliesThisFirst)
{
    // The origin moves to (1, 0, 0) and is then turned to (0, 1, 0). Rotating first would leave it
    // in place and end at (1, 0, 0).
    TRANSFORM t = Translation_Transform(vec3(1, 0, 0));
    t.Add_Transform(Axis_Rotation_Transform(vec3(0, 0, 1), 90));
    EXPECT_VEC_NEAR(t.TransPoint(vec3(0, 0, 0)), 0, 1, 0, 1e-7);
    EXPECT_VEC_NEAR(t.InvTransPoint(vec3(0, 1, 0)), 0, 0, 0, 1e-7);
    // The other order: rotate first, then translate.
    TRANSFORM u = Axis_Rotation_Transform(vec3(0, 0, 1), 90);
    u.Add_Transform(Translation_Transform(vec3(1, 0, 0)));
    EXPECT_VEC_NEAR(u.TransPoint(vec3(1, 0, 0)), 1, 1, 0, 1e-7);
    u.Invert();
    EXPECT_VEC_NEAR(u.TransPoint(vec3(1, 1, 0)), 1, 0, 0, 1e-7);
    // The camera transform of the renderer: translation, then a rotation
    // whose inverse comes from the general matrix.
    const TRANSMAT axes(0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0); // columns are the camera axes
    // Inverting a matrix whose columns are the axes gives one that takes dot products with them.
    // The point (5, 2, 3) is shifted to (0, 2, 3); its products with (0, 1, 0), (-1, 0, 0) and (0,
    // 0, 1) are 2, 0 and 3.
    TRANSFORM rotation;
    rotation.Make_General_Transform(axes);
    rotation.Invert();
    TRANSFORM camera = Translation_Transform(vec3(-5, 0, 0));
    camera.Add_Transform(rotation);
    EXPECT_VEC_NEAR(camera.TransPoint(vec3(5, 2, 3)), 2, 0, 3, 1e-7);
}

TEST(Transmat, InverseAndItsDegenerateCase)
{
    // The 3 by 3 part has determinant 25, far from the limit, and the translation is not zero, so
    // the inverse has to undo both parts.
    const TRANSMAT m(2, 0, 1, 1, 3, 0, 0, 1, 4, 5, -6, 7);
    const TRANSMAT inv = m.Inverse();
    TRANSMAT product = m;
    product *= inv;
    TRANSMAT identity;
    identity.SetToIdentity();
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(entries(product)[i], entries(identity)[i], 1e-6) << i;
    // The determinant test is absolute: 0.0004^3 is below 1e-10.
    const TRANSMAT small(0.0004f, 0, 0, 0, 0.0004f, 0, 0, 0, 0.0004f, 0, 0, 0);
    expectFailure([&] { small.Inverse(); }, "degenerate matrix in TRANSMAT::Inverse()", kUnit);
    // Here the determinant is about 1e-9, just above the limit, so the inverse is computed. The
    // tolerance allows for 0.001f not being exactly 0.001.
    const TRANSMAT usable(0.001f, 0, 0, 0, 0.001f, 0, 0, 0, 0.001f, 0, 0, 0);
    EXPECT_NEAR(usable.Inverse().entry[1][1], 1000.f, 1e-2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The determinant becomes NaN, which a plain "less than the limit" comparison would not catch.
    const TRANSMAT notANumber(nan, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0);
    expectFailure([&] { notANumber.Inverse(); }, "degenerate matrix in TRANSMAT::Inverse()", kUnit);
}

TEST(Transform, DegenerateGeneralAndShearingKeepTheNewMatrix)
{
    TRANSFORM t = Translation_Transform(vec3(1, 2, 3));
    const std::vector<float> oldInverse = entries(t.inverse_matrix);
    TRANSMAT flat;
    flat.SetToZero();
    // The 3 by 3 part stays zero, hence singular; the 9 makes the translation recognisable, so the
    // comparison below shows that the whole new matrix was stored.
    flat.entry[0][3] = 9;
    expectFailure([&] { t.Make_General_Transform(flat); },
                  "degenerate matrix in TRANSMAT::Inverse()", kUnit);
    EXPECT_EQ(entries(t.matrix), entries(flat));
    // The inverse is still that of the translation by (1, 2, 3). After this refusal the two
    // matrices no longer belong together, and code that catches it has to set a new transform
    // before using this one.
    EXPECT_EQ(entries(t.inverse_matrix), oldInverse);
    // Shear x by y and y by x with factor 1: singular.
    expectFailure([&] { t.Make_Shearing_Transform(1, 0, 1, 0, 0, 0); },
                  "degenerate matrix in TRANSMAT::Inverse()", kUnit);
    // This entry was 0 in flat, so the 1 can only come from the shearing.
    EXPECT_EQ(t.matrix.entry[1][0], 1.f);
    EXPECT_EQ(entries(t.inverse_matrix), oldInverse);
    expectFailure([&] { Shearing_Transform(1, 0, 1, 0, 0, 0); },
                  "degenerate matrix in TRANSMAT::Inverse()", kUnit);
}

TEST(Transform, Shearing)
{
    const TRANSFORM t = Shearing_Transform(1, 2, 3, 4, 5, 6);
    // x gains 3y + 5z, y gains 1x + 6z, z gains 2x + 4y.
    EXPECT_VEC_NEAR(t.TransPoint(vec3(1, 1, 1)), 9, 8, 7, 0);
    EXPECT_VEC_NEAR(t.InvTransPoint(vec3(9, 8, 7)), 1, 1, 1, 1e-5);
}

TEST(Transmat, ConstructorTakesColumnsAndTransposeClearsTranslation)
{
    // Four columns of three numbers go in, the last being the translation, while entries lists
    // rows. The second argument therefore turns up in fifth place.
    TRANSMAT m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    EXPECT_EQ(entries(m), (std::vector<float>{1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12}));
    m.Transpose();
    EXPECT_EQ(entries(m), (std::vector<float>{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}));
    m.SetToZero();
    EXPECT_EQ(entries(m), std::vector<float>(12, 0.f));
}

TEST(Transmat, Text)
{
    TRANSMAT m;
    m.SetToIdentity();
    std::ostringstream text;
    text << m;
    EXPECT_EQ(text.str(), "1 0 0\n0 1 0\n0 0 1\n0 0 0\n");
    std::ostringstream both;
    // Text comes out in constructor order, the translation last, with the forward matrix before
    // the inverse. A negative zero in the inverse would print as -0 and fail.
    both << Translation_Transform(vec3(1, 2, 3));
    EXPECT_EQ(both.str(), "Transform\n{\n1 0 0\n0 1 0\n0 0 1\n1 2 3\n"
                          "1 0 0\n0 1 0\n0 0 1\n-1 -2 -3\n}\n");
}
