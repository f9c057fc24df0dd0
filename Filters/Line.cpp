#include "Line.h"

#include <cmath>

namespace quarno {

namespace {

const double kParallelLimit = 1e-11;
const double kPi = 3.141592653589793;

// The coefficients of the closest-approach equations of two tracks u and v
// through p and q: a = u·u, b = u·v, c = v·v, d = u·w, e = v·w, w = p - q.
struct Coefficients {
    double a, b, c, d, e;
    double determinant() const { return a * c - b * b; }
};

Coefficients coefficientsOf(const Line& first, const Line& second)
{
    const Vector w = first.point1.diffP(&second.point1);
    const Vector& u = first.direction;
    const Vector& v = second.direction;
    return {u.dotProduct(&u), u.dotProduct(&v), v.dotProduct(&v), u.dotProduct(&w),
            v.dotProduct(&w)};
}

} // namespace

Line::Line(Vector first, Vector second)
    : point1(first), point2(second), direction(second.diffP(&first)),
      unitDirection(direction.norm())
{
}

bool Line::isParallel(const Line* other) const
{
    return coefficientsOf(*this, *other).determinant() < kParallelLimit;
}

Vector Line::poca(const Line* other) const
{
    const Coefficients k = coefficientsOf(*this, *other);
    const double determinant = k.determinant();
    double s = 0;
    double t = 0;
    if (determinant < kParallelLimit) {
        t = k.e / k.c;
    } else {
        s = (k.b * k.e - k.c * k.d) / determinant;
        t = (k.a * k.e - k.b * k.d) / determinant;
    }
    const Vector along = direction.multP(s);
    const Vector otherAlong = other->direction.multP(t);
    const Vector closest = point1.addP(&along);
    const Vector otherClosest = other->point1.addP(&otherAlong);
    return closest.mediumP(&otherClosest);
}

double Line::scatteringAngle(const Line* other) const
{
    const double cosineProduct = unitDirection.dotProduct(&other->unitDirection);
    const double lengths = unitDirection.module() * other->unitDirection.module();
    const double cosine = cosineProduct / lengths;
    double theta = cosine >= 1 ? 0 : std::acos(cosine);
    // Directions that point against each other land beyond 180 degrees.
    if (cosineProduct < 0)
        theta = theta > 0 ? theta + kPi : theta - kPi;
    return theta * 180 / kPi;
}

} // namespace quarno
