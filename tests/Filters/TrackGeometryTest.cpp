#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "Line.h"
#include "Vector.h"
#include "Voxel.h"

namespace quarno {}
using namespace quarno;

namespace {

const double kPi = 3.141592653589793;

void expectVector(const Vector& actual, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
    EXPECT_FLOAT_EQ(actual.z, z);
}

void expectNear(const Vector& actual, double x, double y, double z, double tolerance)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
}

// The angle between two directions in degrees, in double precision.
double angleBetween(double ux, double uy, double uz, double vx, double vy, double vz)
{
    const double cosine = (ux * vx + uy * vy + uz * vz) /
                          (std::sqrt(ux * ux + uy * uy + uz * uz) * std::sqrt(vx * vx + vy * vy + vz * vz));
    return std::acos(cosine) * 180 / kPi;
}

} // namespace

TEST(Vector, Arithmetic)
{
    const Vector a(1, 2, 3);
    const Vector b(-4, 0.5f, 2);
    EXPECT_FLOAT_EQ(a.dotProduct(&b), -4 + 1 + 6);
    EXPECT_FLOAT_EQ(Vector(3, 4, 12).module(), 13);
    expectVector(Vector(3, 4, 0).norm(), 0.6f, 0.8f, 0);
    expectVector(a.diffP(&b), 5, 1.5f, 1);
    expectVector(a.addP(&b), -3, 2.5f, 5);
    expectVector(a.multP(-2.5), -2.5f, -5, -7.5f);
    expectVector(a.divP(4), 0.25f, 0.5f, 0.75f);
    expectVector(a.mediumP(&b), -1.5f, 1.25f, 2.5f);
    // Degenerate inputs give the null vector, not a division by zero.
    expectVector(Vector().norm(), 0, 0, 0);
    expectVector(a.divP(0), 0, 0, 0);
    expectVector(Vector(), 0, 0, 0);
}

TEST(Vector, Point2VoxelTruncatesTowardZero)
{
    // Default muon grid: 600 x 300 x 300 cm in voxels of 10 cm, 60 x 30 x 30.
    struct Case {
        const char* name;
        Vector point;
        int32_t index;
    };
    const Case cases[] = {
        {"grid corner", Vector(-300, -150, -150), 0},
        {"inside", Vector(12, -7, 25), 31 + 14 * 60 + 17 * 1800},
        {"last voxel", Vector(299.5f, 149.5f, 149.5f), 59 + 29 * 60 + 29 * 1800},
        // Up to one edge below the lower face shares layer 0.
        {"below x face", Vector(-309.5f, -150, -150), 0},
        {"below y face", Vector(-300, -159, -150), 0},
        // Beyond the upper x face the row index runs into the next y row.
        {"beyond x face", Vector(305, -135, -150), 60 + 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.point.Point2Voxel(600, 300, 300, 10), c.index);
    }
    // Odd extents lose their half: 301/2 is 150.
    EXPECT_EQ(Vector(0, 0, 0).Point2Voxel(301, 301, 301, 10), 15 + (15 * 301) / 10 + (15 * 301 * 301) / 100);
    // Row i + j·nx + k·nx·ny whenever the edge divides the extents.
    EXPECT_EQ(Vector(1, 2, 3).Point2Voxel(4, 6, 8, 2), 1 + 2 * 2 + 3 * 6);
}

TEST(Vector, Discretization)
{
    struct Case {
        float component;
        float expected;
    };
    const Case cases[] = {{3.1f, 2.5f}, {3.5f, 3}, {3.9f, 3.5f}, {-3.1f, -3.5f}, {0.1f, -0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        Vector out(7, 7, 7);
        Vector(c.component, c.component, c.component).discretization(&out, 0, 0, 0);
        expectVector(out, c.expected, c.expected, c.expected);
    }
    // A fraction of exactly 0.25 or 0.75 leaves the output as it was.
    Vector out(7, 8, 9);
    Vector(3.25f, 3.75f, 3.5f).discretization(&out, 0, 0, 0);
    expectVector(out, 7, 8, 3);
    // The extent shifts n, the comparison uses the component itself.
    Vector shifted;
    Vector(3.1f, 0, 0).discretization(&shifted, 10, 0, 0);
    EXPECT_FLOAT_EQ(shifted.x, 7.5f);
}

TEST(Vector, Eulerodiscretization)
{
    Vector out(9, 9, 9);
    Vector(3.7f, -3.7f, 3.2f).Eulerodiscretization(&out);
    expectVector(out, 3.5f, -3.5f, 3);
    Vector(-3.2f, 0.5f, -0.6f).Eulerodiscretization(&out);
    expectVector(out, -3, 0, -0.5f);
}

TEST(Line, ConstructionAndDegenerateTrack)
{
    const Line track(Vector(1, 1, 10), Vector(1, 4, 6));
    expectVector(track.point1, 1, 1, 10);
    expectVector(track.point2, 1, 4, 6);
    expectVector(track.direction, 0, 3, -4);
    expectVector(track.unitDirection, 0, 0.6f, -0.8f);
    const Line still(Vector(2, 2, 2), Vector(2, 2, 2));
    expectVector(still.direction, 0, 0, 0);
    expectVector(still.unitDirection, 0, 0, 0);
    const Line empty;
    expectVector(empty.unitDirection, 0, 0, 0);
}

TEST(Line, ClosestApproachOfCrossingSkewAndParallelTracks)
{
    // Crossing at (1, 2, 3).
    const Line first(Vector(1, 2, 13), Vector(1, 2, 8));
    const Line second(Vector(-4, 2, 8), Vector(6, 2, -2));
    EXPECT_FALSE(first.isParallel(&second));
    expectNear(first.poca(&second), 1, 2, 3, 1e-5);

    // Skew: x axis at z = 0 and a line along y at x = 5, z = 4; midpoint of
    // (5, 0, 0) and (5, 0, 4).
    const Line xAxis(Vector(-1, 0, 0), Vector(1, 0, 0));
    const Line skew(Vector(5, -3, 4), Vector(5, 3, 4));
    expectNear(xAxis.poca(&skew), 5, 0, 2, 1e-5);

    // Parallel: point1 and its projection onto the other track.
    const Line up(Vector(0, 0, 10), Vector(0, 0, 5));
    const Line beside(Vector(4, 0, 0), Vector(4, 0, -5));
    EXPECT_TRUE(up.isParallel(&beside));
    expectNear(up.poca(&beside), 2, 0, 10, 1e-5);
    EXPECT_DOUBLE_EQ(up.scatteringAngle(&beside), 0);
}

TEST(Line, ScatteringAngles)
{
    const Line down(Vector(0, 0, 10), Vector(0, 0, 0));
    const Line sameSense(Vector(5, 5, 0), Vector(5, 5, -3));
    EXPECT_EQ(down.scatteringAngle(&sameSense), 0);
    // Opposite directions: 180 degrees moved on by another 180.
    const Line upwards(Vector(0, 0, 0), Vector(0, 0, 10));
    EXPECT_DOUBLE_EQ(down.scatteringAngle(&upwards), 360);
    // 90 degrees: the cosine is 0, not negative.
    const Line sideways(Vector(0, 0, 0), Vector(3, 0, 0));
    EXPECT_NEAR(down.scatteringAngle(&sideways), 90, 1e-9);
    // Against the general sense by less than 90 degrees: 180 + θ.
    const Line backwards(Vector(0, 0, 0), Vector(1, 0, 1));
    EXPECT_NEAR(down.scatteringAngle(&backwards), 180 + 135, 1e-4);
    // A track without direction gives no number.
    const Line still(Vector(1, 1, 1), Vector(1, 1, 1));
    EXPECT_TRUE(std::isnan(down.scatteringAngle(&still)));
    EXPECT_TRUE(std::isnan(still.scatteringAngle(&down)));
}

TEST(Line, MuonScatteredInsideTheDefaultVolume)
{
    // A muon scattered at (12, -7, 25), measured on the default planes at
    // z = 249.5, 149.5, -149.5 and -249.5: incoming slope dx/dz 0.1,
    // outgoing slopes dx/dz -0.1 and dy/dz 0.05.
    const Line incoming(Vector(34.45f, -7, 249.5f), Vector(24.45f, -7, 149.5f));
    const Line outgoing(Vector(29.45f, -15.725f, -149.5f), Vector(39.45f, -20.725f, -249.5f));
    const Vector poca = incoming.poca(&outgoing);
    expectNear(poca, 12, -7, 25, 2e-3);
    EXPECT_NEAR(incoming.scatteringAngle(&outgoing), angleBetween(-10, 0, -100, 10, -5, -100), 1e-4);
    EXPECT_EQ(poca.Point2Voxel(600, 300, 300, 10), 31 + 14 * 60 + 17 * 60 * 30);
}

TEST(Voxel, Statistics)
{
    struct Case {
        const char* name;
        std::vector<double> thetas;
        double mean, meanSquare, sigma, error;
    };
    const Case cases[] = {
        {"no track", {}, 0, 0, 0, 1},
        {"one track", {2.5}, 2.5, 6.25, 0, 1},
        {"five tracks", {1, 2, 3, 4, 5}, 3, 11, std::sqrt(2.0), 1 / std::sqrt(8.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Voxel voxel;
        for (double theta : c.thetas) {
            ++voxel.count;
            voxel.memTheta(theta);
            voxel.addTheta(theta);
            voxel.addThetaQuadro(theta * theta);
        }
        voxel.setThetaM();
        voxel.setThetaQuadroM();
        voxel.setSigma();
        voxel.setError();
        double sum = 0, squares = 0;
        for (double theta : c.thetas)
            sum += theta, squares += theta * theta;
        EXPECT_DOUBLE_EQ(voxel.getSumTheta(), sum);
        EXPECT_DOUBLE_EQ(voxel.getSumThetaQuadro(), squares);
        EXPECT_DOUBLE_EQ(voxel.getThetaM(), c.mean);
        EXPECT_DOUBLE_EQ(voxel.getThetaQuadroM(), c.meanSquare);
        EXPECT_DOUBLE_EQ(voxel.getSigma(), c.sigma);
        EXPECT_DOUBLE_EQ(voxel.getError(), c.error);
    }
}

TEST(Voxel, SigmaDividesByCountAndConsumesTheAngles)
{
    Voxel voxel;
    voxel.count = 4; // two angles stored, four tracks counted
    voxel.memTheta(1);
    voxel.memTheta(3);
    voxel.addTheta(8);
    voxel.setThetaM(); // 2
    voxel.setSigma();
    EXPECT_DOUBLE_EQ(voxel.getSigma(), std::sqrt(2.0 / 4));
    // The store is empty now: the second call starts from the value left.
    voxel.setSigma();
    EXPECT_DOUBLE_EQ(voxel.getSigma(), std::sqrt(std::sqrt(2.0 / 4) / 4));

    // Assignment copies the statistics, the stored angles and count.
    Voxel source;
    source.count = 2;
    source.memTheta(10);
    source.memTheta(20);
    source.addTheta(30);
    source.setThetaM();
    Voxel copy;
    copy = source;
    copy.setSigma();
    EXPECT_EQ(copy.count, 2);
    EXPECT_DOUBLE_EQ(copy.getThetaM(), 15);
    EXPECT_DOUBLE_EQ(copy.getSigma(), 5);
}
