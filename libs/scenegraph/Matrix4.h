// A 4x4 matrix for row vectors ([x y z 1] * m, translation in the last row), in double precision.
#pragma once

#include "libs/scenegraph/FieldValues.h"

namespace CyberX3D {

struct Matrix4 {
    double m[4][4];

    static Matrix4 Identity();
    static Matrix4 Translation(double x, double y, double z);
    static Matrix4 Scale(double x, double y, double z);
    // A rotation about the axis by the angle (right-handed); identity for a zero axis.
    static Matrix4 Rotation(const Rotation4f& rotation);

    // The transform that applies this one first, then `other`.
    Matrix4 operator*(const Matrix4& other) const;
    void toFloat(float out[4][4]) const;
};

}  // namespace CyberX3D
