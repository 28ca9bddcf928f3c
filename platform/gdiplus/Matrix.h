// Gdiplus::Matrix: a 3x2 affine matrix for row vectors, x' = x*m11 + y*m21 + dx and
// y' = x*m12 + y*m22 + dy. "Prepend" applies the new operation before the existing transform,
// "append" after it.
#pragma once

#include "gdiplus/Enums.h"
#include "gdiplus/GdiplusTypes.h"

namespace Gdiplus {

class Matrix {
public:
    Matrix();
    Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);

    Matrix* Clone() const;
    // m11, m12, m21, m22, dx, dy.
    Status GetElements(REAL* m) const;
    Status SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);
    REAL OffsetX() const { return m_[4]; }
    REAL OffsetY() const { return m_[5]; }
    Status Reset();
    Status Multiply(const Matrix* matrix, MatrixOrder order = MatrixOrderPrepend);
    Status Translate(REAL offsetX, REAL offsetY, MatrixOrder order = MatrixOrderPrepend);
    Status Scale(REAL scaleX, REAL scaleY, MatrixOrder order = MatrixOrderPrepend);
    // Degrees, clockwise on a y-down surface.
    Status Rotate(REAL angle, MatrixOrder order = MatrixOrderPrepend);
    Status RotateAt(REAL angle, const PointF& center, MatrixOrder order = MatrixOrderPrepend);
    Status Invert();
    Status TransformPoints(PointF* points, INT count = 1) const;
    Status TransformPoints(Point* points, INT count = 1) const;
    Status TransformVectors(PointF* points, INT count = 1) const;
    BOOL IsInvertible() const;
    BOOL IsIdentity() const;
    BOOL Equals(const Matrix* matrix) const;
    Status GetLastStatus() const;

private:
    void combine(const double other[6], MatrixOrder order);
    Status setStatus(Status s) const;

    REAL m_[6];
    mutable Status lastResult_ = Ok;
};

}  // namespace Gdiplus
