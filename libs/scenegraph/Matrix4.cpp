/*
 * Builds and multiplies the 4x4 matrices behind node transforms. The factory functions start from
 * the identity and fill in their part in row-vector layout, so a product reads from left to right
 * in the order of application. Work stays in double precision until toFloat narrows the result.
 */
#include "libs/scenegraph/Matrix4.h"

#include <cmath>

namespace CyberX3D {

Matrix4 Matrix4::Identity()
{
    Matrix4 r{};
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1;
    return r;
}

Matrix4 Matrix4::Translation(double x, double y, double z)
{
    Matrix4 r = Identity();
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

Matrix4 Matrix4::Scale(double x, double y, double z)
{
    Matrix4 r = Identity();
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    return r;
}

Matrix4 Matrix4::Rotation(const Rotation4f& rotation)
{
    double x = rotation.x, y = rotation.y, z = rotation.z;
    const double length = std::sqrt(x * x + y * y + z * z);
    // Written as a negated comparison so that a NaN length is caught along with zero; infinity is
    // caught by the second test.
    if (!(length > 0) || !std::isfinite(length))
        return Identity();
    // The axis need not have unit length: (0,0,2) acts as (0,0,1).
    x /= length, y /= length, z /= length;
    const double c = std::cos(static_cast<double>(rotation.angle));
    const double s = std::sin(static_cast<double>(rotation.angle));
    const double t = 1 - c;
    // The usual axis-angle matrix for column vectors, stored transposed for row vectors.
    Matrix4 r = Identity();
    // A quarter turn about z has c = 0 and s = 1, so m[0][1] = 1 and m[1][0] = -1, and the row
    // vector (1,0,0) goes to (0,1,0).
    r.m[0][0] = t * x * x + c;
    r.m[1][0] = t * x * y - s * z;
    r.m[2][0] = t * x * z + s * y;
    r.m[0][1] = t * x * y + s * z;
    r.m[1][1] = t * y * y + c;
    r.m[2][1] = t * y * z - s * x;
    r.m[0][2] = t * x * z - s * y;
    r.m[1][2] = t * y * z + s * x;
    r.m[2][2] = t * z * z + c;
    return r;
}

Matrix4 Matrix4::operator*(const Matrix4& other) const
{
    // A separate result leaves both operands intact, so a matrix can be multiplied into itself.
    Matrix4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[i][k] * other.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

void Matrix4::toFloat(float out[4][4]) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = static_cast<float>(m[i][j]);
}

}  // namespace CyberX3D
