// Vectors, colours, the normaliser, the table-driven exponential, the
// relative comparison and the index sort.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "KaleiroTestSupport.h"
#include "support/colour.h"
#include "support/exptable.h"
#include "support/math_utils.h"
#include "support/normalizer.h"
#include "support/sort_utils.h"
#include "support/vec3.h"

using namespace quarno;

// Exercises small value types and helpers that do not depend on each other, each test on its own
// objects. Inputs are mostly chosen so that the result is exact in binary and can be compared with
// EXPECT_EQ; a tolerance appears where rounding is expected. Much of the weight lies on the edges:
// zero vectors, empty ranges, NaN, infinities and index types that are too narrow.
TEST(Vec3, Geometry)
{
    const vec3 x(1, 0, 0), y(0, 1, 0);
    const vec3 z = crossprod(x, y);
    EXPECT_EQ(z.x, 0.);
    EXPECT_EQ(z.y, 0.);
    EXPECT_EQ(z.z, 1.);
    EXPECT_EQ(dotprod(x, y), 0.);
    const vec3 v(3, 4, 0);
    EXPECT_EQ(v.Length(), 5.);
    const vec3 n = v.Norm();
    EXPECT_DOUBLE_EQ(n.x, 0.6);
    EXPECT_DOUBLE_EQ(n.y, 0.8);
    EXPECT_EQ(v.x, 3.); // Norm leaves the vector alone
    // (3, 4, 0) + (1, 0, 0) - (0, 1, 0) is (4, 3, 0); doubled and divided by 4 it is (2, 1.5, 0).
    const vec3 d = (v + x - y) * 2. / 4.;
    EXPECT_EQ(d.x, 2.);
    EXPECT_EQ(d.y, 1.5);
    EXPECT_EQ((-d).x, -2.);
    vec3 zero(0, 0, 0);
    // A vector without length is not refused: the components stop being finite, so callers have to
    // rule out zero length themselves.
    zero.Normalize();
    EXPECT_FALSE(std::isfinite(zero.x));
    const vec3f f(1.f, 2.f, 2.f);
    EXPECT_EQ(f.Length(), 3.f);
}

TEST(RgbTuple, ChannelArithmetic)
{
    COLOUR c(0.5f, 0.25f, 1.f);
    c *= 2.f;
    EXPECT_EQ(c.r, 1.f);
    EXPECT_EQ(c.b, 2.f);
    const COLOUR s = c + COLOUR(1.f, 1.f, 1.f);
    EXPECT_EQ(s.g, 1.5f);
    // The factor's precision: 1/3 in double times 3 rounds to exactly 1.
    const COLOUR t = (1.0 / 3.0) * COLOUR(3.f, 6.f, 0.f);
    EXPECT_EQ(t.r, 1.f);
    EXPECT_EQ(t.g, 2.f);
    COLOUR u;
    u.Set(1.f, 2.f, 3.f);
    EXPECT_EQ(u.g, 2.f);
    static_assert(sizeof(COLOUR) == 12, "three floats, no gap");
}

TEST(NormalizerTest, ClampedPositionInTheRange)
{
    // The empty range is inside out, minimum above maximum, so that an ordinary first value
    // replaces both ends.
    Normalizer<float> fresh;
    EXPECT_EQ(fresh.minv, 1e37f);
    EXPECT_EQ(fresh.maxv, -1e37f);
    struct Case {
        std::vector<float> collected;
        float value, expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Within 2 to 6, 4 gives (4 - 2) / (6 - 2) = 0.5. An empty range gives 0, where the plain
    // formula would give 0.5 for the value 5. A range of one value gives 1 for whatever is asked,
    // as does a NaN value, and a NaN among the collected values leaves the range alone.
    const Case cases[] = {
        {{}, 5.f, 0.f},       {{}, -1e38f, 0.f},    {{5.f}, 100.f, 1.f}, {{5.f}, -3.f, 1.f},
        {{2.f, 6.f}, 4.f, 0.5f}, {{2.f, 6.f}, 1.f, 0.f}, {{2.f, 6.f}, 9.f, 1.f},
        {{2.f, 6.f}, nan, 1.f}, {{2.f, nan, 6.f}, 6.f, 1.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.collected) + " value " + std::to_string(c.value));
        Normalizer<float> norm;
        for (float v : c.collected)
            norm.collect(v);
        float value = c.value;
        norm.normAndClamp(value);
        EXPECT_EQ(value, c.expected);
    }
    Normalizer<float> a, b;
    a.collect(2.f);
    b.collect(-1.f);
    b.collect(1.f);
    // Collecting another normaliser merges the ranges: 2 to 2 and -1 to 1 become -1 to 2.
    a.collect(b);
    EXPECT_EQ(a.minv, -1.f);
    EXPECT_EQ(a.maxv, 2.f);
}

TEST(ExpTable, TableDrivenExponential)
{
    // The argument is the lower end of the table. At or below it the result is 0, and from 0
    // upwards it is 1, not e^x.
    const exptable<float> ex(-20.f);
    EXPECT_EQ(ex.taylorLimit(), 0.0061763236f);
    EXPECT_EQ(ex(0.f), 1.f);
    for (float x : {1e-6f, 0.5f, 1e30f, std::numeric_limits<float>::infinity()})
        EXPECT_EQ(ex(x), 1.f) << x;
    for (float x : {-20.f, -20.0001f, -1e30f, -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(ex(x), 0.f) << x;
    // Between grid points the value of the grid point next toward 0.
    for (float x : {-0.001f, -1.f, -5.5f, -19.9f}) {
        SCOPED_TRACE(x);
        const float p = x * (1048576.f / -20.f);
        // Truncation picks the grid point nearer 0. For x = -1, p is about 52428.8 and k is 52428,
        // split into 51 * 1024 + 204. The expected value multiplies the same coarse and fine
        // factors, since a single exp of the whole could differ in the last bit.
        const int k = int(p);
        const float grid = std::exp(float((k >> 10) * 1024) / -52428.8f) *
                           std::exp(float(k & 1023) / -52428.8f);
        EXPECT_EQ(ex(x), grid);
        EXPECT_NEAR(ex(x), std::exp(x), 1e-4f * std::exp(x) + 1e-7f);
    }
    // Below taylorLimit in magnitude, x itself is the answer; e^0.005 - 1 is about 0.0050125, so
    // this is off by roughly 0.25%.
    EXPECT_EQ(ex.expm1(0.005f), 0.005f);
    EXPECT_EQ(ex.expm1(-0.005f), -0.005f);
    EXPECT_EQ(ex.expm1(0.007f), 0.f); // from the table: e^x is 1 above 0
    EXPECT_EQ(ex.expm1(-0.5f), ex(-0.5f) - 1.f);
}

TEST(Approx, RelativeToTheReference)
{
    EXPECT_TRUE(approx(1.000001, 1.0, 1e-5));
    EXPECT_FALSE(approx(1.0001, 1.0, 1e-5));
    EXPECT_TRUE(approx(0.0, 0.0, 1e-5));
    // The allowed difference scales with the reference, so against 0 only an exact 0 passes.
    EXPECT_FALSE(approx(1e-300, 0.0, 1e-5));
    EXPECT_FALSE(approx(std::nan(""), 1.0, 1e-5));
    EXPECT_FALSE(approx(1.0, std::nan(""), 1e-5));
    // The scale has to use the magnitude of the reference: the difference of 1e-5 is within 2e-5,
    // but a limit of -2e-5 would refuse every value.
    EXPECT_TRUE(approx(-2.00001, -2.0, 1e-5));
}

TEST(BuildIndex, PermutationThatOrdersTheValues)
{
    const std::vector<unsigned int> ids = {30, 10, 20};
    // Old contents and a longer length must not survive. The result lists positions, not ranks:
    // the smallest id, 10, sits at position 1.
    std::vector<unsigned int> idx = {7, 7, 7, 7, 7};
    buildIndex(ids.begin(), ids.end(), idx);
    EXPECT_EQ(idx, (std::vector<unsigned int>{1, 2, 0}));
    const std::vector<double> positions = {0.5, -1.0, 2.0, 0.0};
    std::vector<unsigned long> order;
    buildIndex(positions.begin(), positions.end(), order);
    EXPECT_EQ(order, (std::vector<unsigned long>{1, 3, 0, 2}));
    buildIndex(positions.begin(), positions.end(), order, std::greater<double>());
    EXPECT_EQ(order, (std::vector<unsigned long>{2, 0, 3, 1}));
    buildIndex(positions.begin(), positions.begin(), order);
    EXPECT_TRUE(order.empty());
    // More values than the index type can number are refused.
    const std::vector<double> many(300, 1.0);
    // Positions run up to 299, but an unsigned char ends at 255.
    std::vector<unsigned char> small;
    kaleiro_test::expectFailure([&] { buildIndex(many.begin(), many.end(), small); },
                                "buildIndex: too many values for the index type",
                                "cxxsupport/sort_utils");
}
