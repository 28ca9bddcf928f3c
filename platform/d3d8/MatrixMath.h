// Row-vector matrix arithmetic on D3DMATRIX (v' = v * M), in double precision inside.
#pragma once

#include "d3d8/D3D8Types.h"

namespace korvelin::d3d {

// a * b: first a, then b.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b);

// The matrix that transforms normals for `m`: the inverse transpose of its upper 3 x 3, as nine
// floats row by row. The identity when that part is singular.
void NormalMatrix(const D3DMATRIX& m, float out[9]);

// A point (w = 1) and a direction (w = 0) through m.
D3DVECTOR TransformPoint(const D3DVECTOR& v, const D3DMATRIX& m);
D3DVECTOR TransformDirection(const D3DVECTOR& v, const D3DMATRIX& m);

}  // namespace korvelin::d3d
