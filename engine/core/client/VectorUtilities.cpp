/*
 * Wraps D3DX and standard math in free functions that share no state and work from their arguments
 * alone.
 */
#include "engine/core/client/VectorUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void InverseOrIdentity(D3DXMATRIX* out, const D3DXMATRIX* matrix)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The comparison is bytewise, so a matrix with -0.0 where the identity has 0.0 counts as
    // different and takes the general inverse.
    if (std::memcmp(matrix, &identity, sizeof identity) == 0)
        *out = identity;
    else
        D3DXMatrixInverse(out, nullptr, matrix);
}

void Vec3Min(D3DXVECTOR3* a, const D3DXVECTOR3& b)
{
    a->x = std::min(a->x, b.x);
    a->y = std::min(a->y, b.y);
    a->z = std::min(a->z, b.z);
}

void Vec3Max(D3DXVECTOR3* a, const D3DXVECTOR3& b)
{
    a->x = std::max(a->x, b.x);
    a->y = std::max(a->y, b.y);
    a->z = std::max(a->z, b.z);
}

D3DXVECTOR3 Vec3TransformCoord(const D3DXVECTOR3& point, const D3DXMATRIX& matrix)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &point, &matrix);
    return out;
}

void Vec3TransformAffine(D3DXVECTOR3* out, const D3DXVECTOR3& point, const D3DXMATRIX& m)
{
    // The copy lets out refer to the same vector as point; without it the new x would enter the
    // sums for y and z.
    const D3DXVECTOR3 p = point;
    out->x = m._11 * p.x + m._21 * p.y + m._31 * p.z + m._41;
    out->y = m._12 * p.x + m._22 * p.y + m._32 * p.z + m._42;
    out->z = m._13 * p.x + m._23 * p.y + m._33 * p.z + m._43;
}

void Vec3Copy3(float* target, const float* source)
{
    if (target)
        std::memcpy(target, source, 3 * sizeof(float));
}

void MultiplyAlignedMatrix(const D3DXMATRIX* a, const D3DXMATRIX* b, D3DXMATRIX* out)
{
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, a, b);
    *out = product;
}

void VectorToPolar(const D3DXVECTOR3& v, float* length, float* azimuth, float* elevation)
{
    const float l = D3DXVec3Length(&v);
    // The negated comparison is also true for a NaN length, which therefore yields zeros too.
    if (!(l > 1e-15f)) {
        *length = *azimuth = *elevation = 0.0f;
        return;
    }
    *length = l;
    *azimuth = std::atan2(v.y, v.x);
    const float r = std::sqrt(v.x * v.x + v.y * v.y);
    // On the z axis only the sign of z decides: (0, 0, -2) gives length 2, azimuth 0 and elevation
    // -pi/2.
    if (r > 1e-15f)
        *elevation = std::atan2(v.z, r);
    else
        *elevation = v.z > 0.0f ? float(M_PI / 2) : -float(M_PI / 2);
}
