/*
 * Combines matrices and carries points, directions and normals through them, for row vectors with
 * the translation in the fourth row. Terms are summed as doubles and narrowed to float once, at
 * the end. No state is kept between calls.
 */
#include "d3d8/MatrixMath.h"

#include <cmath>

namespace korvelin::d3d {

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(a.m[i][k]) * b.m[k][j];
            r.m[i][j] = static_cast<float>(sum);
        }
    return r;
}

void NormalMatrix(const D3DMATRIX& m, float out[9])
{
    const double a = m._11, b = m._12, c = m._13;
    const double d = m._21, e = m._22, f = m._23;
    const double g = m._31, h = m._32, i = m._33;
    // The cofactors of the first row serve both det and the result. Scaling x by 2 gives det = 2
    // and the diagonal 1/2, 2/2, 2/2, so normals shrink in x only.
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    // NaN or infinite input ends here too, so the division below does not see such a determinant.
    if (det == 0.0 || !std::isfinite(det)) {
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int k = 0; k < 9; ++k)
            out[k] = identity[k];
        return;
    }
    // The inverse is the transposed cofactor matrix over det, so its transpose is the cofactor
    // matrix over det.
    const double cof[9] = {A, B, C,
                           -(b * i - c * h), a * i - c * g, -(a * h - b * g),
                           b * f - c * e, -(a * f - c * d), a * e - b * d};
    for (int k = 0; k < 9; ++k)
        out[k] = static_cast<float>(cof[k] / det);
}

// The fourth column is ignored and nothing is divided by w, so m has to be affine, as a view
// matrix is.
D3DVECTOR TransformPoint(const D3DVECTOR& v, const D3DMATRIX& m)
{
    return {static_cast<float>(static_cast<double>(v.x) * m._11 + static_cast<double>(v.y) * m._21 + static_cast<double>(v.z) * m._31 + m._41),
            static_cast<float>(static_cast<double>(v.x) * m._12 + static_cast<double>(v.y) * m._22 + static_cast<double>(v.z) * m._32 + m._42),
            static_cast<float>(static_cast<double>(v.x) * m._13 + static_cast<double>(v.y) * m._23 + static_cast<double>(v.z) * m._33 + m._43)};
}

// Leaves out the fourth row, so translation has no effect. The result keeps the scale of m and is
// not normalised.
D3DVECTOR TransformDirection(const D3DVECTOR& v, const D3DMATRIX& m)
{
    return {static_cast<float>(static_cast<double>(v.x) * m._11 + static_cast<double>(v.y) * m._21 + static_cast<double>(v.z) * m._31),
            static_cast<float>(static_cast<double>(v.x) * m._12 + static_cast<double>(v.y) * m._22 + static_cast<double>(v.z) * m._32),
            static_cast<float>(static_cast<double>(v.x) * m._13 + static_cast<double>(v.y) * m._23 + static_cast<double>(v.z) * m._33)};
}

}  // namespace korvelin::d3d
