#ifndef QUARNO_KALEIRO_TRANSFORM_H
#define QUARNO_KALEIRO_TRANSFORM_H

// Affine maps of 3-D space for the renderer's camera: a 3 x 4 float matrix
// (linear part and translation column) and a map kept together with its
// inverse. Points, directions and normals are vec3 (double); the matrices
// are single precision and are widened to double when applied.

#include <ostream>

#include "support/vec3.h"

namespace quarno {

class TRANSMAT {
public:
    // Row i gives output coordinate i; columns 0 to 2 are the linear part,
    // column 3 the translation.
    float entry[3][4];

    TRANSMAT() {}
    // Twelve values column by column: column 0 (rows 0, 1, 2), column 1,
    // column 2, then the translation column.
    TRANSMAT(float a00, float a10, float a20, float a01, float a11, float a21, float a02,
             float a12, float a22, float a03, float a13, float a23);

    // This becomes "this first, then b".
    TRANSMAT& operator*=(const TRANSMAT& b);
    // Fails with "degenerate matrix in TRANSMAT::Inverse()" when the
    // determinant's magnitude is not above 1e-10 (an absolute test).
    TRANSMAT Inverse() const;
    void SetToIdentity();
    void SetToZero();
    // Transposes the linear part and clears the translation.
    void Transpose();
};

// Four lines, one per column, the translation last.
std::ostream& operator<<(std::ostream& os, const TRANSMAT& mat);

class TRANSFORM {
public:
    TRANSMAT matrix, inverse_matrix;

    TRANSFORM()
    {
        matrix.SetToIdentity();
        inverse_matrix.SetToIdentity();
    }

    // Factors must all be positive ("invalid scaling transformation").
    void Make_Scaling_Transform(const vec3& scale);
    void Make_Translation_Transform(const vec3& shift);
    // Right-handed rotation by angle degrees about the axis through the
    // origin; an axis of zero or non-finite length is refused
    // ("invalid rotation axis").
    void Make_Axis_Rotation_Transform(const vec3& axis, double angle);
    // x gains s3 y + s5 z, y gains s1 x + s6 z, z gains s2 x + s4 y.
    void Make_Shearing_Transform(float s1, float s2, float s3, float s4, float s5, float s6);
    void Make_General_Transform(const TRANSMAT& trans);

    // This becomes "this first, then trans".
    void Add_Transform(const TRANSFORM& trans);
    void Invert();

    vec3 TransPoint(const vec3& vec) const;
    vec3 InvTransPoint(const vec3& vec) const;
    vec3 TransDirection(const vec3& vec) const;
    vec3 InvTransDirection(const vec3& vec) const;
    // With the transposed inverse; not renormalised.
    vec3 TransNormal(const vec3& norm) const;
    vec3 InvTransNormal(const vec3& norm) const;
};

std::ostream& operator<<(std::ostream& os, const TRANSFORM& t);

TRANSFORM Scaling_Transform(const vec3& scale);
TRANSFORM Translation_Transform(const vec3& shift);
TRANSFORM Axis_Rotation_Transform(const vec3& axis, double angle);
TRANSFORM Shearing_Transform(float s1, float s2, float s3, float s4, float s5, float s6);

} // namespace quarno

#endif
