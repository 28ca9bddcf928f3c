// Small vector and matrix helpers of the client layer.
#pragma once

#include "d3dx8/D3DX8Math.h"

// out = the identity when the matrix is exactly the identity, else its inverse.
void InverseOrIdentity(D3DXMATRIX* out, const D3DXMATRIX* matrix);
// Component-wise minimum (maximum) of a and b, stored in a.
void Vec3Min(D3DXVECTOR3* a, const D3DXVECTOR3& b);
void Vec3Max(D3DXVECTOR3* a, const D3DXVECTOR3& b);
// The point transformed with perspective division.
D3DXVECTOR3 Vec3TransformCoord(const D3DXVECTOR3& point, const D3DXMATRIX& matrix);
// The point transformed by the matrix's affine part, without division.
void Vec3TransformAffine(D3DXVECTOR3* out, const D3DXVECTOR3& point, const D3DXMATRIX& matrix);
// Copies three floats; a null target is ignored.
void Vec3Copy3(float* target, const float* source);
// out = a x b; all three aligned matrices of the engine (out may be a or b).
void MultiplyAlignedMatrix(const D3DXMATRIX* a, const D3DXMATRIX* b, D3DXMATRIX* out);
// Length, azimuth (atan2(y, x)) and elevation above the xy plane; all 0 for a vector of no length.
void VectorToPolar(const D3DXVECTOR3& v, float* length, float* azimuth, float* elevation);
