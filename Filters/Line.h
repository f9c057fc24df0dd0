#ifndef QUARNO_LINE_H
#define QUARNO_LINE_H

#include "Vector.h"

namespace quarno {

// A straight track through two measured points. The direction is the
// difference of the points, not normalised, so the parameters of poca are
// multiples of it.
class Line {
public:
    Line() = default;
    Line(Vector first, Vector second);

    // Point of closest approach to other: the midpoint of the closest points
    // of the two tracks. Tracks whose determinant a·c - b² is below 1e-11
    // count as parallel: the first track's point1 is paired with its
    // projection onto other.
    Vector poca(const Line* other) const;
    // true when poca takes the tracks as parallel.
    bool isParallel(const Line* other) const;
    // Angle between the two tracks in degrees: 0 to 90 while the directions
    // keep their general sense, 270 to 360 when they point against each
    // other; not a number when either track has no direction.
    double scatteringAngle(const Line* other) const;

    Vector point1;
    Vector point2;
    Vector direction;     // point2 - point1
    Vector unitDirection; // direction / |direction|, or (0, 0, 0)
};

} // namespace quarno

#endif
