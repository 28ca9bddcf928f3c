/*
 * Builds and applies 3x2 affine transforms held as six floats. The operations that add to a
 * transform set up an operand of six doubles and hand it to combine(), which multiplies it in on
 * the side the order asks for and rounds the product back to REAL. Point transforms, inversion and
 * comparisons read the stored elements directly. A call that fails leaves the elements alone and
 * records its status through setStatus() until GetLastStatus() reads it.
 */
#include "gdiplus/Matrix.h"

#include <cmath>

namespace Gdiplus {

namespace {

// a then b, for row vectors: the product a * b.
void multiply(const double a[6], const double b[6], double out[6])
{
    // The third column is taken as 0, 0, 1, so only b's offset is added on its own in the last
    // row. The product is collected here first, so out may be the same array as a or b.
    double r[6] = {
        a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
        a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
        a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5],
    };
    for (int i = 0; i < 6; ++i)
        out[i] = r[i];
}

// Exact for quarter turns, so that rotated rectangles stay axis-aligned.
void cosSin(REAL degrees, double& c, double& s)
{
    // fmod keeps the sign of its argument, so -90 stays -90 here and becomes 270 below, while 450
    // becomes 90.
    double turns = std::fmod(static_cast<double>(degrees), 360.0);
    if (turns < 0)
        turns += 360.0;
    if (turns == 0) { c = 1; s = 0; return; }
    if (turns == 90) { c = 0; s = 1; return; }
    if (turns == 180) { c = -1; s = 0; return; }
    if (turns == 270) { c = 0; s = -1; return; }
    // For a quarter turn this path would give a cosine near 6e-17 instead of 0, hence the exact
    // cases above.
    double r = turns * M_PI / 180.0;
    c = std::cos(r);
    s = std::sin(r);
}

}  // namespace

Matrix::Matrix() : m_{1, 0, 0, 1, 0, 0} {}

Matrix::Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy) : m_{m11, m12, m21, m22, dx, dy} {}

Matrix* Matrix::Clone() const { return new Matrix(m_[0], m_[1], m_[2], m_[3], m_[4], m_[5]); }

Status Matrix::GetElements(REAL* m) const
{
    if (!m)
        return setStatus(InvalidParameter);
    for (int i = 0; i < 6; ++i)
        m[i] = m_[i];
    return Ok;
}

Status Matrix::SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy)
{
    m_[0] = m11; m_[1] = m12; m_[2] = m21; m_[3] = m22; m_[4] = dx; m_[5] = dy;
    return Ok;
}

Status Matrix::Reset() { return SetElements(1, 0, 0, 1, 0, 0); }

// Prepending puts the new operation on the left, where row vectors meet it first. With a
// translation by 10 stored, prepending a scale by 2 gives x' = 2x + 10, and appending it gives x'
// = 2x + 20.
void Matrix::combine(const double other[6], MatrixOrder order)
{
    double self[6], out[6];
    for (int i = 0; i < 6; ++i)
        self[i] = m_[i];
    if (order == MatrixOrderPrepend)
        multiply(other, self, out);
    else
        multiply(self, other, out);
    for (int i = 0; i < 6; ++i)
        m_[i] = static_cast<REAL>(out[i]);
}

Status Matrix::Multiply(const Matrix* matrix, MatrixOrder order)
{
    if (!matrix)
        return setStatus(InvalidParameter);
    // Copied and widened to double before combine() writes m_, so a matrix can be multiplied by
    // itself.
    double other[6];
    for (int i = 0; i < 6; ++i)
        other[i] = matrix->m_[i];
    combine(other, order);
    return Ok;
}

Status Matrix::Translate(REAL offsetX, REAL offsetY, MatrixOrder order)
{
    const double t[6] = {1, 0, 0, 1, offsetX, offsetY};
    combine(t, order);
    return Ok;
}

Status Matrix::Scale(REAL scaleX, REAL scaleY, MatrixOrder order)
{
    const double s[6] = {scaleX, 0, 0, scaleY, 0, 0};
    combine(s, order);
    return Ok;
}

Status Matrix::Rotate(REAL angle, MatrixOrder order)
{
    double c, s;
    cosSin(angle, c, s);
    // With row vectors this sends (1, 0) to (0, 1) at 90 degrees, which is clockwise when y points
    // down.
    const double r[6] = {c, s, -s, c, 0, 0};
    combine(r, order);
    return Ok;
}

Status Matrix::RotateAt(REAL angle, const PointF& center, MatrixOrder order)
{
    double c, s;
    // For centre (10, 0) and 90 degrees the offsets come to (10, -10), and the centre maps back to
    // (10, 0).
    cosSin(angle, c, s);
    // Move the centre to the origin, rotate, move back.
    const double r[6] = {c, s, -s, c, center.X - center.X * c + center.Y * s, center.Y - center.X * s - center.Y * c};
    combine(r, order);
    return Ok;
}

Status Matrix::Invert()
{
    // Widening before multiplying keeps the products of two floats exact, so a small determinant
    // is not lost to rounding before the subtraction.
    double det = static_cast<double>(m_[0]) * m_[3] - static_cast<double>(m_[1]) * m_[2];
    if (det == 0 || !std::isfinite(det))
        return setStatus(InvalidParameter);
    double a = m_[3] / det, b = -m_[1] / det, c = -m_[2] / det, d = m_[0] / det;
    // The offset is the old one sent through the inverted linear part and negated: scale 2 with dx
    // 10 inverts to scale 0.5 with dx -5.
    double dx = -(m_[4] * a + m_[5] * c), dy = -(m_[4] * b + m_[5] * d);
    return SetElements(static_cast<REAL>(a), static_cast<REAL>(b), static_cast<REAL>(c), static_cast<REAL>(d),
                       static_cast<REAL>(dx), static_cast<REAL>(dy));
}

Status Matrix::TransformPoints(PointF* points, INT count) const
{
    if (!points || count < 0)
        return setStatus(InvalidParameter);
    for (INT i = 0; i < count; ++i) {
        // Both coordinates are read before either is written, since the new Y still needs the old
        // X.
        double x = points[i].X, y = points[i].Y;
        points[i].X = static_cast<REAL>(x * m_[0] + y * m_[2] + m_[4]);
        points[i].Y = static_cast<REAL>(x * m_[1] + y * m_[3] + m_[5]);
    }
    return Ok;
}

Status Matrix::TransformPoints(Point* points, INT count) const
{
    if (!points || count < 0)
        return setStatus(InvalidParameter);
    for (INT i = 0; i < count; ++i) {
        double x = points[i].X, y = points[i].Y;
        // lround takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        points[i].X = static_cast<INT>(std::lround(x * m_[0] + y * m_[2] + m_[4]));
        points[i].Y = static_cast<INT>(std::lround(x * m_[1] + y * m_[3] + m_[5]));
    }
    return Ok;
}

// Leaves out dx and dy, as a direction or distance does not move with the origin.
Status Matrix::TransformVectors(PointF* points, INT count) const
{
    if (!points || count < 0)
        return setStatus(InvalidParameter);
    for (INT i = 0; i < count; ++i) {
        double x = points[i].X, y = points[i].Y;
        points[i].X = static_cast<REAL>(x * m_[0] + y * m_[2]);
        points[i].Y = static_cast<REAL>(x * m_[1] + y * m_[3]);
    }
    return Ok;
}

BOOL Matrix::IsInvertible() const
{
    // Must stay the same test as in Invert(), which differs in recording a status when it fails.
    double det = static_cast<double>(m_[0]) * m_[3] - static_cast<double>(m_[1]) * m_[2];
    return det != 0 && std::isfinite(det);
}

BOOL Matrix::IsIdentity() const
{
    return m_[0] == 1 && m_[1] == 0 && m_[2] == 0 && m_[3] == 1 && m_[4] == 0 && m_[5] == 0;
}

BOOL Matrix::Equals(const Matrix* matrix) const
{
    if (!matrix)
        return FALSE;
    // Exact comparison with no tolerance, so matrices that differ only by rounding are unequal.
    for (int i = 0; i < 6; ++i)
        if (m_[i] != matrix->m_[i])
            return FALSE;
    return TRUE;
}

Status Matrix::GetLastStatus() const
{
    Status s = lastResult_;
    lastResult_ = Ok;
    return s;
}

Status Matrix::setStatus(Status s) const
{
    // Ok does not clear an earlier failure; GetLastStatus() does that when it is read.
    if (s != Ok)
        lastResult_ = s;
    return s;
}

}  // namespace Gdiplus
