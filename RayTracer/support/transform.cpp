/*
 * Builds affine maps of space and applies them to points, directions and normals. TRANSMAT does
 * the matrix arithmetic with a bottom row of 0 0 0 1 that is implied and not stored; TRANSFORM
 * pairs such a matrix with its inverse. The Make_ methods set both halves, Add_Transform and
 * Invert update both, and the Trans and InvTrans methods just pick a half. Both halves are public,
 * so code that changes one must change the other too.
 */
#include "support/transform.h"

#include <cmath>
#include <utility>

#include "support/error_handling.h"

namespace quarno {

namespace {

constexpr char kUnit[] = "kernel/transform";

// Applies the linear part of e (and its translation when affine) to p, in
// double, left to right.
vec3 applyMatrix(const TRANSMAT& m, const vec3& p, bool affine)
{
    const auto& e = m.entry;
    const double tx = affine ? double(e[0][3]) : 0., ty = affine ? double(e[1][3]) : 0.,
                 tz = affine ? double(e[2][3]) : 0.;
    vec3 r(double(e[0][0]) * p.x + double(e[0][1]) * p.y + double(e[0][2]) * p.z,
           double(e[1][0]) * p.x + double(e[1][1]) * p.y + double(e[1][2]) * p.z,
           double(e[2][0]) * p.x + double(e[2][1]) * p.y + double(e[2][2]) * p.z);
    if (affine) {
        r.x += tx;
        r.y += ty;
        r.z += tz;
    }
    return r;
}

// Multiplies by the transpose of the linear part without building it: the indices are swapped on
// reading. Column 3 is not read, so a translation has no effect.
vec3 applyTransposed(const TRANSMAT& m, const vec3& p)
{
    const auto& e = m.entry;
    return vec3(double(e[0][0]) * p.x + double(e[1][0]) * p.y + double(e[2][0]) * p.z,
                double(e[0][1]) * p.x + double(e[1][1]) * p.y + double(e[2][1]) * p.z,
                double(e[0][2]) * p.x + double(e[1][2]) * p.y + double(e[2][2]) * p.z);
}

} // namespace

TRANSMAT::TRANSMAT(float a00, float a10, float a20, float a01, float a11, float a21, float a02,
                   float a12, float a22, float a03, float a13, float a23)
{
    entry[0][0] = a00;
    entry[1][0] = a10;
    entry[2][0] = a20;
    entry[0][1] = a01;
    entry[1][1] = a11;
    entry[2][1] = a21;
    entry[0][2] = a02;
    entry[1][2] = a12;
    entry[2][2] = a22;
    entry[0][3] = a03;
    entry[1][3] = a13;
    entry[2][3] = a23;
}

TRANSMAT& TRANSMAT::operator*=(const TRANSMAT& b)
{
    // The homogeneous product b x this.
    const TRANSMAT t(*this);
    // The sums read the copy t because entry is overwritten as the loop runs. Column 3 passes
    // through b's linear part like the others; b's own translation is added afterwards. A shift of
    // 3 in x followed by a scaling by 2 gives entry[0][3] = 6, so x = 1 goes to 8.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 3; ++i)
            entry[i][j] = t.entry[0][j] * b.entry[i][0] + t.entry[1][j] * b.entry[i][1] +
                          t.entry[2][j] * b.entry[i][2];
    for (int i = 0; i < 3; ++i)
        entry[i][3] = b.entry[i][3] + entry[i][3];
    return *this;
}

TRANSMAT TRANSMAT::Inverse() const
{
    const auto& a = entry;
    // Cofactors in float, then the determinant widened to double.
    const float c00 = a[1][1] * a[2][2] - a[2][1] * a[1][2];
    // Each of these is the 2 x 2 determinant left after striking the row of its second digit and
    // the column of its first, so it already has its transposed place; the alternating signs are
    // applied when r is filled.
    const float c01 = a[0][1] * a[2][2] - a[2][1] * a[0][2];
    const float c02 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const float c10 = a[1][0] * a[2][2] - a[2][0] * a[1][2];
    const float c11 = a[0][0] * a[2][2] - a[2][0] * a[0][2];
    const float c12 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const float c20 = a[1][0] * a[2][1] - a[2][0] * a[1][1];
    const float c21 = a[0][0] * a[2][1] - a[2][0] * a[0][1];
    const float c22 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    // Expansion down column 0. A uniform scaling by 0.001 gives about 1e-9 and passes the test
    // below; one by 0.0001 gives about 1e-12 and fails.
    const double det = double(a[0][0] * c00 - a[1][0] * c01 + a[2][0] * c02);
    // Absolute, not relative to the entries' size; NaN fails too.
    if (!(std::abs(det) > 1e-10))
        VELMAR_FAIL(kUnit, "degenerate matrix in TRANSMAT::Inverse()");
    const double f = 1. / det;
    TRANSMAT r;
    r.entry[0][0] = float(c00 * f);
    r.entry[0][1] = float(-c01 * f);
    r.entry[0][2] = float(c02 * f);
    r.entry[1][0] = float(-c10 * f);
    r.entry[1][1] = float(c11 * f);
    r.entry[1][2] = float(-c12 * f);
    r.entry[2][0] = float(c20 * f);
    r.entry[2][1] = float(-c21 * f);
    r.entry[2][2] = float(c22 * f);
    // Needs the finished linear part of r: the inverse translation is the old one sent through it
    // and negated. Scaling by 2 with a shift of 6 inverts to x * 0.5 - 3.
    for (int i = 0; i < 3; ++i)
        r.entry[i][3] =
            -(r.entry[i][0] * a[0][3] + r.entry[i][1] * a[1][3] + r.entry[i][2] * a[2][3]);
    return r;
}

void TRANSMAT::SetToIdentity()
{
    SetToZero();
    entry[0][0] = entry[1][1] = entry[2][2] = 1.f;
}

void TRANSMAT::SetToZero()
{
    for (auto& row : entry)
        for (float& value : row)
            value = 0.f;
}

void TRANSMAT::Transpose()
{
    std::swap(entry[0][1], entry[1][0]);
    std::swap(entry[0][2], entry[2][0]);
    std::swap(entry[1][2], entry[2][1]);
    entry[0][3] = entry[1][3] = entry[2][3] = 0.f;
}

std::ostream& operator<<(std::ostream& os, const TRANSMAT& mat)
{
    for (int j = 0; j < 4; ++j)
        os << mat.entry[0][j] << ' ' << mat.entry[1][j] << ' ' << mat.entry[2][j] << std::endl;
    return os;
}

void TRANSFORM::Make_Scaling_Transform(const vec3& scale)
{
    // Written as a negated conjunction so that a NaN factor is refused as well.
    if (!(scale.x > 0 && scale.y > 0 && scale.z > 0))
        VELMAR_FAIL(kUnit, "invalid scaling transformation");
    matrix.SetToIdentity();
    matrix.entry[0][0] = float(scale.x);
    matrix.entry[1][1] = float(scale.y);
    matrix.entry[2][2] = float(scale.z);
    // The reciprocals are taken directly, without Inverse() and its determinant limit, so a
    // uniform scaling by 0.0001 is accepted here.
    inverse_matrix.SetToIdentity();
    inverse_matrix.entry[0][0] = float(1. / scale.x);
    inverse_matrix.entry[1][1] = float(1. / scale.y);
    inverse_matrix.entry[2][2] = float(1. / scale.z);
}

void TRANSFORM::Make_Translation_Transform(const vec3& shift)
{
    matrix.SetToIdentity();
    matrix.entry[0][3] = float(shift.x);
    matrix.entry[1][3] = float(shift.y);
    matrix.entry[2][3] = float(shift.z);
    inverse_matrix.SetToIdentity();
    inverse_matrix.entry[0][3] = float(-shift.x);
    inverse_matrix.entry[1][3] = float(-shift.y);
    inverse_matrix.entry[2][3] = float(-shift.z);
}

void TRANSFORM::Make_Axis_Rotation_Transform(const vec3& axis, double angle)
{
    // A zero axis has no direction: its normalisation would fill both
    // matrices with non-numbers.
    const double len = axis.Length();
    if (!(len > 0) || !std::isfinite(len))
        VELMAR_FAIL(kUnit, "invalid rotation axis");
    // The entries below form a rotation only for an axis of unit length.
    const vec3 n = axis.Norm();
    const double x = n.x, y = n.y, z = n.z;
    const double a = angle * 0.017453292519943295;
    const double c = std::cos(a), s = std::sin(a), d = 1. - c;
    // The nine linear entries are all assigned below, so this matters for the translation column.
    // For the z axis and 90 degrees, entry[0][1] is -1 and entry[1][0] is 1, which turns (1, 0, 0)
    // into (0, 1, 0).
    matrix.SetToZero();
    matrix.entry[0][0] = float(x * x + c * (1. - x * x));
    matrix.entry[0][1] = float((x * y) * d - z * s);
    matrix.entry[0][2] = float((x * z) * d + y * s);
    matrix.entry[1][0] = float((x * y) * d + z * s);
    matrix.entry[1][1] = float(y * y + c * (1. - y * y));
    matrix.entry[1][2] = float((y * z) * d - x * s);
    matrix.entry[2][0] = float((x * z) * d - y * s);
    matrix.entry[2][1] = float((y * z) * d + x * s);
    matrix.entry[2][2] = float(z * z + c * (1. - z * z));
    // A rotation's inverse is its transpose.
    inverse_matrix = matrix;
    inverse_matrix.Transpose();
}

void TRANSFORM::Make_Shearing_Transform(float s1, float s2, float s3, float s4, float s5, float s6)
{
    matrix.SetToIdentity();
    matrix.entry[1][0] = s1;
    matrix.entry[2][0] = s2;
    matrix.entry[0][1] = s3;
    matrix.entry[2][1] = s4;
    matrix.entry[0][2] = s5;
    matrix.entry[1][2] = s6;
    // Shears can collapse space: s1 = s3 = 1 with the rest 0 makes rows 0 and 1 equal, the
    // determinant is 0 and Inverse() fails.
    inverse_matrix = matrix.Inverse();
}

void TRANSFORM::Make_General_Transform(const TRANSMAT& trans)
{
    matrix = trans;
    inverse_matrix = matrix.Inverse();
}

void TRANSFORM::Add_Transform(const TRANSFORM& trans)
{
    matrix *= trans.matrix;
    // Inverses combine in reverse order: first undo trans, then the old map. Scaling by 2 followed
    // by a shift of 3 takes 1 to 5; backwards, 5 - 3 = 2 and 2 / 2 = 1.
    TRANSMAT tmp = trans.inverse_matrix;
    tmp *= inverse_matrix;
    inverse_matrix = tmp;
}

void TRANSFORM::Invert() { std::swap(matrix, inverse_matrix); }

vec3 TRANSFORM::TransPoint(const vec3& vec) const { return applyMatrix(matrix, vec, true); }

vec3 TRANSFORM::InvTransPoint(const vec3& vec) const
{
    return applyMatrix(inverse_matrix, vec, true);
}

vec3 TRANSFORM::TransDirection(const vec3& vec) const { return applyMatrix(matrix, vec, false); }

vec3 TRANSFORM::InvTransDirection(const vec3& vec) const
{
    return applyMatrix(inverse_matrix, vec, false);
}

// The transposed inverse keeps a normal perpendicular to its surface under uneven scaling. With x
// scaled by 2, the tangent (1, -1, 0) becomes (2, -1, 0) and the normal (1, 1, 0) becomes (0.5, 1,
// 0); their dot product is still 0.
vec3 TRANSFORM::TransNormal(const vec3& norm) const { return applyTransposed(inverse_matrix, norm); }

vec3 TRANSFORM::InvTransNormal(const vec3& norm) const { return applyTransposed(matrix, norm); }

std::ostream& operator<<(std::ostream& os, const TRANSFORM& t)
{
    os << "Transform\n{\n" << t.matrix << t.inverse_matrix << "}" << std::endl;
    return os;
}

// Like the three functions below, returns a new map by value; a failure in the Make_ method passes
// to the caller.
TRANSFORM Scaling_Transform(const vec3& scale)
{
    TRANSFORM trans;
    trans.Make_Scaling_Transform(scale);
    return trans;
}

TRANSFORM Translation_Transform(const vec3& shift)
{
    TRANSFORM trans;
    trans.Make_Translation_Transform(shift);
    return trans;
}

TRANSFORM Axis_Rotation_Transform(const vec3& axis, double angle)
{
    TRANSFORM trans;
    trans.Make_Axis_Rotation_Transform(axis, angle);
    return trans;
}

TRANSFORM Shearing_Transform(float s1, float s2, float s3, float s4, float s5, float s6)
{
    TRANSFORM trans;
    trans.Make_Shearing_Transform(s1, s2, s3, s4, s5, s6);
    return trans;
}

} // namespace quarno
