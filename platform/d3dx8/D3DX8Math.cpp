/*
 * Direct3D-style maths for vectors, 4x4 matrices, quaternions, planes and colours, built on plain
 * float structures with no state kept between calls. Vectors are rows multiplied from the left, so
 * a translation sits in the fourth row and in a product of matrices the left one acts first. The
 * operators and the free functions lean on each other, and the larger builders are put together
 * from the small ones. Results go to the caller's out pointer, which is also returned so that
 * calls can be nested. A matrix without an inverse, or a line parallel to a plane, is answered
 * with null and leaves out untouched.
 */
#include "d3dx8/D3DX8Math.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------
// Operators.

D3DXMATRIX::D3DXMATRIX(const float* f)
{
    // Walks the matrix as sixteen consecutive floats from _11, row after row, so f must point at
    // sixteen readable floats in that order.
    for (int i = 0; i < 16; ++i)
        (&_11)[i] = f[i];
}

D3DXMATRIX::D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24,
                       float f31, float f32, float f33, float f34, float f41, float f42, float f43, float f44)
{
    _11 = f11; _12 = f12; _13 = f13; _14 = f14;
    _21 = f21; _22 = f22; _23 = f23; _24 = f24;
    _31 = f31; _32 = f32; _33 = f33; _34 = f34;
    _41 = f41; _42 = f42; _43 = f43; _44 = f44;
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& other)
{
    // Passing this as both result and left operand works because D3DXMatrixMultiply collects its
    // sums in a local matrix before it writes out.
    D3DXMatrixMultiply(this, this, &other);
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& other)
{
    for (int i = 0; i < 16; ++i)
        (&_11)[i] += (&other._11)[i];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& other)
{
    for (int i = 0; i < 16; ++i)
        (&_11)[i] -= (&other._11)[i];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator*=(float f)
{
    for (int i = 0; i < 16; ++i)
        (&_11)[i] *= f;
    return *this;
}

// One reciprocal serves all sixteen elements. An f of zero gives infinities, and NaN where an
// element is zero as well.
D3DXMATRIX& D3DXMATRIX::operator/=(float f) { return *this *= 1.0f / f; }

D3DXMATRIX D3DXMATRIX::operator-() const { return *this * -1.0f; }

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const
{
    D3DXMATRIX result;
    D3DXMatrixMultiply(&result, this, &other);
    return result;
}

D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& other) const { D3DXMATRIX r(*this); return r += other; }
D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& other) const { D3DXMATRIX r(*this); return r -= other; }
D3DXMATRIX D3DXMATRIX::operator*(float f) const { D3DXMATRIX r(*this); return r *= f; }
D3DXMATRIX D3DXMATRIX::operator/(float f) const { D3DXMATRIX r(*this); return r /= f; }

// Exact comparison with no tolerance: two matrices that differ by rounding are unequal, and a
// matrix holding a NaN is unequal even to itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& other) const
{
    for (int i = 0; i < 16; ++i)
        if ((&_11)[i] != (&other._11)[i])
            return false;
    return true;
}

// The rotation already held acts first and q second, the same order as the matrix operator.
// D3DXQuaternionMultiply copies its inputs, so this may be the result too.
D3DXQUATERNION& D3DXQUATERNION::operator*=(const D3DXQUATERNION& q)
{
    D3DXQuaternionMultiply(this, this, &q);
    return *this;
}

D3DXQUATERNION D3DXQUATERNION::operator*(const D3DXQUATERNION& q) const
{
    D3DXQUATERNION result;
    D3DXQuaternionMultiply(&result, this, &q);
    return result;
}

// Takes alpha from the top byte, then red, green and blue, and maps 0..255 onto 0..1. For example
// 0x80ff0000 gives a = 128/255, about 0.502, r = 1 and g = b = 0.
D3DXCOLOR::D3DXCOLOR(DWORD argb)
{
    const float scale = 1.0f / 255.0f;
    a = static_cast<float>((argb >> 24) & 0xff) * scale;
    r = static_cast<float>((argb >> 16) & 0xff) * scale;
    g = static_cast<float>((argb >> 8) & 0xff) * scale;
    b = static_cast<float>(argb & 0xff) * scale;
}

namespace {

// Turns a colour component into a byte for the DWORD conversion, clamping to 0..255 so that no
// channel can spill into its neighbour's bits.
DWORD channel(float v)
{
    // Written as a negated comparison so that NaN, which fails every ordered comparison, also ends
    // here as 0 and never reaches the cast to an integer.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 0xff;
    // Adding a half before the cast rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128. A
    // byte unpacked by the DWORD constructor comes back as the same byte.
    return static_cast<DWORD>(v * 255.0f + 0.5f);
}

}  // namespace

D3DXCOLOR::operator DWORD() const { return (channel(a) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b); }

// ---------------------------------------------------------------------------------------------
// 2D vectors.

float D3DXVec2Length(const D3DXVECTOR2* v) { return std::sqrt(v->x * v->x + v->y * v->y); }
float D3DXVec2LengthSq(const D3DXVECTOR2* v) { return v->x * v->x + v->y * v->y; }
float D3DXVec2Dot(const D3DXVECTOR2* v1, const D3DXVECTOR2* v2) { return v1->x * v2->x + v1->y * v2->y; }
// The z part of the 3D cross product. It is positive when v2 lies counter-clockwise of v1 with y
// pointing up: (1, 0) and (0, 1) give 1, swapped they give -1, and parallel vectors give 0.
float D3DXVec2CCW(const D3DXVECTOR2* v1, const D3DXVECTOR2* v2) { return v1->x * v2->y - v1->y * v2->x; }

D3DXVECTOR2* D3DXVec2Add(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2)
{
    *out = D3DXVECTOR2(v1->x + v2->x, v1->y + v2->y);
    return out;
}

D3DXVECTOR2* D3DXVec2Subtract(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2)
{
    *out = D3DXVECTOR2(v1->x - v2->x, v1->y - v2->y);
    return out;
}

D3DXVECTOR2* D3DXVec2Minimize(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2)
{
    *out = D3DXVECTOR2(std::min(v1->x, v2->x), std::min(v1->y, v2->y));
    return out;
}

D3DXVECTOR2* D3DXVec2Maximize(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2)
{
    *out = D3DXVECTOR2(std::max(v1->x, v2->x), std::max(v1->y, v2->y));
    return out;
}

D3DXVECTOR2* D3DXVec2Scale(D3DXVECTOR2* out, const D3DXVECTOR2* v, float s)
{
    *out = D3DXVECTOR2(v->x * s, v->y * s);
    return out;
}

// s is not limited to 0..1. Values outside that range carry on along the line past v1 or v2.
D3DXVECTOR2* D3DXVec2Lerp(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2, float s)
{
    *out = D3DXVECTOR2(v1->x + s * (v2->x - v1->x), v1->y + s * (v2->y - v1->y));
    return out;
}

D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v)
{
    // A vector of length zero has no direction and comes back as zero, which avoids a division by
    // zero. Callers that need a unit vector have to rule this out themselves.
    const float length = D3DXVec2Length(v);
    *out = length > 0.0f ? D3DXVECTOR2(v->x / length, v->y / length) : D3DXVECTOR2(0.0f, 0.0f);
    return out;
}

// Treats v as the point (x, y, 0, 1), so the third row plays no part and the fourth is added
// whole. With a translation by (10, 20, 0), (2, 3) becomes (12, 23, 0, 1).
D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* out, const D3DXVECTOR2* v, const D3DXMATRIX* m)
{
    const float x = v->x, y = v->y;
    *out = D3DXVECTOR4(x * m->_11 + y * m->_21 + m->_41, x * m->_12 + y * m->_22 + m->_42,
                       x * m->_13 + y * m->_23 + m->_43, x * m->_14 + y * m->_24 + m->_44);
    return out;
}

D3DXVECTOR2* D3DXVec2TransformCoord(D3DXVECTOR2* out, const D3DXVECTOR2* v, const D3DXMATRIX* m)
{
    D3DXVECTOR4 t;
    // Going through four components keeps the w that a projection produces, and the division by it
    // brings the point back to w = 1. A w of zero is not caught and gives infinities or NaN.
    D3DXVec2Transform(&t, v, m);
    *out = D3DXVECTOR2(t.x / t.w, t.y / t.w);
    return out;
}

// Treats v as a direction: the fourth row is left out, so translation has no effect, and there is
// no division by w.
D3DXVECTOR2* D3DXVec2TransformNormal(D3DXVECTOR2* out, const D3DXVECTOR2* v, const D3DXMATRIX* m)
{
    const float x = v->x, y = v->y;
    *out = D3DXVECTOR2(x * m->_11 + y * m->_21, x * m->_12 + y * m->_22);
    return out;
}

// ---------------------------------------------------------------------------------------------
// 3D vectors.

float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(D3DXVec3LengthSq(v)); }
float D3DXVec3LengthSq(const D3DXVECTOR3* v) { return v->x * v->x + v->y * v->y + v->z * v->z; }
float D3DXVec3Dot(const D3DXVECTOR3* v1, const D3DXVECTOR3* v2) { return v1->x * v2->x + v1->y * v2->y + v1->z * v2->z; }

// The order of the operands decides the sign: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and
// swapping them gives (0, 0, -1). Parallel vectors give zero.
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2)
{
    *out = D3DXVECTOR3(v1->y * v2->z - v1->z * v2->y, v1->z * v2->x - v1->x * v2->z, v1->x * v2->y - v1->y * v2->x);
    return out;
}

D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2)
{
    *out = D3DXVECTOR3(v1->x + v2->x, v1->y + v2->y, v1->z + v2->z);
    return out;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2)
{
    *out = D3DXVECTOR3(v1->x - v2->x, v1->y - v2->y, v1->z - v2->z);
    return out;
}

D3DXVECTOR3* D3DXVec3Minimize(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2)
{
    *out = D3DXVECTOR3(std::min(v1->x, v2->x), std::min(v1->y, v2->y), std::min(v1->z, v2->z));
    return out;
}

D3DXVECTOR3* D3DXVec3Maximize(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2)
{
    *out = D3DXVECTOR3(std::max(v1->x, v2->x), std::max(v1->y, v2->y), std::max(v1->z, v2->z));
    return out;
}

D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s)
{
    *out = D3DXVECTOR3(v->x * s, v->y * s, v->z * s);
    return out;
}

D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2, float s)
{
    *out = D3DXVECTOR3(v1->x + s * (v2->x - v1->x), v1->y + s * (v2->y - v1->y), v1->z + s * (v2->z - v1->z));
    return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v)
{
    const float length = D3DXVec3Length(v);
    *out = length > 0.0f ? D3DXVECTOR3(v->x / length, v->y / length, v->z / length) : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return out;
}

// Weighs the corners by 1 - f - g, f and g. f = 1, g = 0 lands on v2, and f = g = 1/3 on the
// centre of the triangle. The point is inside when f and g are not negative and their sum is at
// most 1, which is not checked.
D3DXVECTOR3* D3DXVec3BaryCentric(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2,
                                 const D3DXVECTOR3* v3, float f, float g)
{
    *out = D3DXVECTOR3(v1->x + f * (v2->x - v1->x) + g * (v3->x - v1->x),
                       v1->y + f * (v2->y - v1->y) + g * (v3->y - v1->y),
                       v1->z + f * (v2->z - v1->z) + g * (v3->z - v1->z));
    return out;
}

// Takes v as a point with w = 1 and hands back the undivided result, so the caller still sees w.
// D3DXVec3TransformCoord adds the division.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    const float x = v->x, y = v->y, z = v->z;
    *out = D3DXVECTOR4(x * m->_11 + y * m->_21 + z * m->_31 + m->_41, x * m->_12 + y * m->_22 + z * m->_32 + m->_42,
                       x * m->_13 + y * m->_23 + z * m->_33 + m->_43, x * m->_14 + y * m->_24 + z * m->_34 + m->_44);
    return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    D3DXVECTOR4 t;
    D3DXVec3Transform(&t, v, m);
    *out = D3DXVECTOR3(t.x / t.w, t.y / t.w, t.z / t.w);
    return out;
}

// Uses the upper 3x3 part as it is and does not normalise the result. Under uneven scaling a
// surface normal stays perpendicular to its surface only if the caller passes the inverse
// transpose.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    const float x = v->x, y = v->y, z = v->z;
    *out = D3DXVECTOR3(x * m->_11 + y * m->_21 + z * m->_31, x * m->_12 + y * m->_22 + z * m->_32,
                       x * m->_13 + y * m->_23 + z * m->_33);
    return out;
}

namespace {

// Joins the three matrices in the order a point meets them: world, then view, then projection. A
// null pointer counts as the identity, so project and unproject accept any of them missing.
D3DXMATRIX combined(const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world)
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    if (world)
        m = *world;
    if (view)
        m = m * *view;
    if (projection)
        m = m * *projection;
    return m;
}

}  // namespace

D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT8* viewport,
                             const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world)
{
    const D3DXMATRIX m = combined(projection, view, world);
    D3DXVECTOR3 p;
    // The division by w happens here, so p now holds projected coordinates: -1..1 across and up,
    // and 0..1 in depth for what lies within the view.
    D3DXVec3TransformCoord(&p, v, &m);
    if (viewport) {
        // Maps -1..1 onto the viewport's pixels. With X = 0 and Width = 640, -1 goes to 0, 0 to
        // 320 and 1 to 640. Without a viewport the projected coordinates are returned as they are.
        p.x = static_cast<float>(viewport->X) + (1.0f + p.x) * static_cast<float>(viewport->Width) * 0.5f;
        // y is flipped because screen rows count downwards while projected y grows upwards: 1
        // lands on the viewport's top edge and -1 on its bottom edge.
        p.y = static_cast<float>(viewport->Y) + (1.0f - p.y) * static_cast<float>(viewport->Height) * 0.5f;
        p.z = viewport->MinZ + p.z * (viewport->MaxZ - viewport->MinZ);
    }
    *out = p;
    return out;
}

D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT8* viewport,
                               const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world)
{
    D3DXMATRIX m = combined(projection, view, world);
    // Inverts in place, which D3DXMatrixInverse allows. If the combined matrix cannot be inverted,
    // null is returned and out keeps its old contents.
    if (!D3DXMatrixInverse(&m, nullptr, &m))
        return nullptr;
    // Undoes the steps of D3DXVec3Project from the last to the first, beginning with the viewport.
    // Working on a copy leaves v unchanged unless the caller passes it as out.
    D3DXVECTOR3 p = *v;
    if (viewport) {
        // The reverse of the viewport mapping: with X = 0 and Width = 640, 320 becomes 2 * 320 /
        // 640 - 1 = 0. Width, Height and the depth range MaxZ - MinZ must not be zero, since all
        // three are divisors.
        p.x = 2.0f * (p.x - static_cast<float>(viewport->X)) / static_cast<float>(viewport->Width) - 1.0f;
        p.y = 1.0f - 2.0f * (p.y - static_cast<float>(viewport->Y)) / static_cast<float>(viewport->Height);
        p.z = (p.z - viewport->MinZ) / (viewport->MaxZ - viewport->MinZ);
    }
    // The inverse of a perspective matrix yields a w other than 1, so the dividing transform is
    // needed here to get the real position.
    D3DXVec3TransformCoord(out, &p, &m);
    return out;
}

// ---------------------------------------------------------------------------------------------
// 4D vectors.

float D3DXVec4Length(const D3DXVECTOR4* v) { return std::sqrt(D3DXVec4LengthSq(v)); }
float D3DXVec4LengthSq(const D3DXVECTOR4* v) { return v->x * v->x + v->y * v->y + v->z * v->z + v->w * v->w; }
float D3DXVec4Dot(const D3DXVECTOR4* v1, const D3DXVECTOR4* v2)
{
    return v1->x * v2->x + v1->y * v2->y + v1->z * v2->z + v1->w * v2->w;
}

D3DXVECTOR4* D3DXVec4Add(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2)
{
    *out = *v1 + *v2;
    return out;
}

D3DXVECTOR4* D3DXVec4Subtract(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2)
{
    *out = *v1 - *v2;
    return out;
}

D3DXVECTOR4* D3DXVec4Minimize(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2)
{
    *out = D3DXVECTOR4(std::min(v1->x, v2->x), std::min(v1->y, v2->y), std::min(v1->z, v2->z), std::min(v1->w, v2->w));
    return out;
}

D3DXVECTOR4* D3DXVec4Maximize(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2)
{
    *out = D3DXVECTOR4(std::max(v1->x, v2->x), std::max(v1->y, v2->y), std::max(v1->z, v2->z), std::max(v1->w, v2->w));
    return out;
}

D3DXVECTOR4* D3DXVec4Scale(D3DXVECTOR4* out, const D3DXVECTOR4* v, float s)
{
    *out = *v * s;
    return out;
}

D3DXVECTOR4* D3DXVec4Lerp(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2, float s)
{
    *out = *v1 + (*v2 - *v1) * s;
    return out;
}

// w counts towards the length like the other three parts, so this is not the division by w that
// turns a homogeneous vector into a point.
D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* out, const D3DXVECTOR4* v)
{
    const float length = D3DXVec4Length(v);
    *out = length > 0.0f ? *v / length : D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
    return out;
}

// Uses the w of v itself: with w = 1 the fourth row is added in full as for a point, with w = 0 it
// drops out as for a direction.
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m)
{
    const float x = v->x, y = v->y, z = v->z, w = v->w;
    *out = D3DXVECTOR4(x * m->_11 + y * m->_21 + z * m->_31 + w * m->_41,
                       x * m->_12 + y * m->_22 + z * m->_32 + w * m->_42,
                       x * m->_13 + y * m->_23 + z * m->_33 + w * m->_43,
                       x * m->_14 + y * m->_24 + z * m->_34 + w * m->_44);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Matrices.

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out)
{
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// Exact comparison, so a matrix multiplied by its own inverse may well answer FALSE because of
// rounding.
BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* m)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return *m == identity ? TRUE : FALSE;
}

namespace {

// Cofactor expansion in double precision; returns the adjugate (transposed cofactors) and determinant.
double adjugate(const D3DXMATRIX& m, double adj[16])
{
    // Widened to double first, because the differences of products below cancel heavily and would
    // lose many digits in float.
    double a[16];
    for (int i = 0; i < 16; ++i)
        a[i] = (&m._11)[i];
    // s0 to s5 are the 2x2 determinants of the top two rows, one for each pair of columns: 0-1,
    // 0-2, 0-3, 1-2, 1-3 and 2-3.
    const double s0 = a[0] * a[5] - a[4] * a[1];
    const double s1 = a[0] * a[6] - a[4] * a[2];
    const double s2 = a[0] * a[7] - a[4] * a[3];
    const double s3 = a[1] * a[6] - a[5] * a[2];
    const double s4 = a[1] * a[7] - a[5] * a[3];
    const double s5 = a[2] * a[7] - a[6] * a[3];
    // c5 down to c0 are the same for the bottom two rows, numbered so that c5 covers columns 2-3,
    // the two that s0 leaves out.
    const double c5 = a[10] * a[15] - a[14] * a[11];
    const double c4 = a[9] * a[15] - a[13] * a[11];
    const double c3 = a[9] * a[14] - a[13] * a[10];
    const double c2 = a[8] * a[15] - a[12] * a[11];
    const double c1 = a[8] * a[14] - a[12] * a[10];
    const double c0 = a[8] * a[13] - a[12] * a[9];
    // Expands along the top two rows, pairing each minor with the one made of the other two
    // columns. A scaling by (2, 3, 4) has s0 = 6 and c5 = 4 and all other products zero, so the
    // determinant is 24.
    const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // The entries are stored already transposed, so dividing by the determinant gives the inverse
    // directly. For the scaling by (2, 3, 4), adj[0] = 3 * 4 = 12, and 12 / 24 is the expected
    // 1/2.
    adj[0] = a[5] * c5 - a[6] * c4 + a[7] * c3;
    adj[1] = -a[1] * c5 + a[2] * c4 - a[3] * c3;
    adj[2] = a[13] * s5 - a[14] * s4 + a[15] * s3;
    adj[3] = -a[9] * s5 + a[10] * s4 - a[11] * s3;
    adj[4] = -a[4] * c5 + a[6] * c2 - a[7] * c1;
    adj[5] = a[0] * c5 - a[2] * c2 + a[3] * c1;
    adj[6] = -a[12] * s5 + a[14] * s2 - a[15] * s1;
    adj[7] = a[8] * s5 - a[10] * s2 + a[11] * s1;
    adj[8] = a[4] * c4 - a[5] * c2 + a[7] * c0;
    adj[9] = -a[0] * c4 + a[1] * c2 - a[3] * c0;
    adj[10] = a[12] * s4 - a[13] * s2 + a[15] * s0;
    adj[11] = -a[8] * s4 + a[9] * s2 - a[11] * s0;
    adj[12] = -a[4] * c3 + a[5] * c1 - a[6] * c0;
    adj[13] = a[0] * c3 - a[1] * c1 + a[2] * c0;
    adj[14] = -a[12] * s3 + a[13] * s1 - a[14] * s0;
    adj[15] = a[8] * s3 - a[9] * s1 + a[10] * s0;
    return det;
}

}  // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m)
{
    // The adjugate is computed along the way and dropped. Sharing the helper means this result
    // agrees with the determinant that D3DXMatrixInverse reports.
    double adj[16];
    return static_cast<float>(adjugate(*m, adj));
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m)
{
    // The copy is what lets out and m be the same matrix. Without it, elements above the diagonal
    // would be overwritten before they are read for their mirror places.
    const D3DXMATRIX source = *m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out->m[i][j] = source.m[j][i];
    return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2)
{
    // Collected in a local matrix because out may be m1 or m2, as it is in operator*=. Writing
    // straight into out would feed finished elements into later sums.
    D3DXMATRIX result;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            result.m[i][j] = m1->m[i][0] * m2->m[0][j] + m1->m[i][1] * m2->m[1][j] + m1->m[i][2] * m2->m[2][j] +
                             m1->m[i][3] * m2->m[3][j];
    *out = result;
    return out;
}

D3DXMATRIX* D3DXMatrixMultiplyTranspose(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2)
{
    // The transpose reads and writes out, which is allowed because D3DXMatrixTranspose takes its
    // own copy first.
    D3DXMatrixMultiply(out, m1, m2);
    return D3DXMatrixTranspose(out, out);
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m)
{
    double adj[16];
    const double det = adjugate(*m, adj);
    // Written before the test below, so the caller learns the determinant even when no inverse is
    // returned.
    if (determinant)
        *determinant = static_cast<float>(det);
    // Only an exact zero or a determinant that is not finite is refused. A nearly singular matrix
    // still passes and gives very large elements.
    if (det == 0.0 || !std::isfinite(det))
        return nullptr;
    const double inv = 1.0 / det;
    // The adjugate no longer depends on *m, so out may be the matrix being inverted, as
    // D3DXVec3Unproject does.
    for (int i = 0; i < 16; ++i)
        (&out->_11)[i] = static_cast<float>(adj[i] * inv);
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz)
{
    *out = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z)
{
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return out;
}

// Angles are in radians here and in the other rotations. A positive angle turns +Y towards +Z: at
// a quarter turn c = 0 and s = 1, and (0, 1, 0) becomes (0, 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

// A positive angle turns +Z towards +X, which is why the minus sign is in the first row here and
// not below the diagonal as for X and Z.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

// A positive angle turns +X towards +Y.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle)
{
    D3DXVECTOR3 v;
    // The formula below holds for a unit axis, so any non-zero length is accepted and scaled
    // first. A zero axis stays zero, and what is left is cos(angle) on the diagonal, which is not
    // a rotation.
    D3DXVec3Normalize(&v, axis);
    // t weighs the part of a vector along the axis, which a rotation must keep. For the axis (0,
    // 0, 1), t + c = 1 stands in _33 and the rest matches D3DXMatrixRotationZ.
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    *out = D3DXMATRIX(t * v.x * v.x + c, t * v.x * v.y + s * v.z, t * v.x * v.z - s * v.y, 0,
                      t * v.x * v.y - s * v.z, t * v.y * v.y + c, t * v.y * v.z + s * v.x, 0,
                      t * v.x * v.z + s * v.y, t * v.y * v.z - s * v.x, t * v.z * v.z + c, 0,
                      0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q)
{
    // Expects a unit quaternion, as nothing is normalised here. A quarter turn about z has z = w =
    // 0.707, so _11 = 1 - 2 * 0.5 = 0 and _12 = 2 * 0.5 = 1, and +X goes to +Y.
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = D3DXMATRIX(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + z * w), 2.0f * (x * z - y * w), 0,
                      2.0f * (x * y - z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + x * w), 0,
                      2.0f * (x * z + y * w), 2.0f * (y * z - x * w), 1.0f - 2.0f * (x * x + y * y), 0,
                      0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll)
{
    // Roll about z acts first, then pitch about x, then yaw about y.
    // D3DXQuaternionRotationYawPitchRoll keeps the same order, so both describe the same rotation.
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    *out = z * x * y;
    return out;
}

namespace {

// Shared by both view matrices, which differ only in the direction they pass as zaxisRaw. The axes
// go into the columns, which is the inverse of the camera's rotation, and the last row moves the
// eye to the origin. An eye at (0, 0, -5) looking along +Z puts the world origin at z = 5.
D3DXMATRIX* lookAt(D3DXMATRIX* out, const D3DXVECTOR3& eye, const D3DXVECTOR3& zaxisRaw, const D3DXVECTOR3* up)
{
    D3DXVECTOR3 zaxis, xaxis, yaxis;
    D3DXVec3Normalize(&zaxis, &zaxisRaw);
    // up need not be a unit vector or perpendicular to the view, but it must not be parallel to
    // it: the cross product would then be zero, and so would two columns of the matrix.
    D3DXVec3Cross(&xaxis, up, &zaxis);
    D3DXVec3Normalize(&xaxis, &xaxis);
    // Needs no normalising, since it is the product of two perpendicular unit vectors.
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0, xaxis.y, yaxis.y, zaxis.y, 0, xaxis.z, yaxis.z, zaxis.z, 0,
                      -D3DXVec3Dot(&xaxis, &eye), -D3DXVec3Dot(&yaxis, &eye), -D3DXVec3Dot(&zaxis, &eye), 1);
    return out;
}

}  // namespace

D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up)
{
    // Right-handed: the z axis points from the target back to the eye, so what is in front of the
    // viewer has negative z.
    return lookAt(out, *eye, *eye - *at, up);
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up)
{
    // Left-handed: the z axis points from the eye to the target, so what is in front has positive
    // z.
    return lookAt(out, *eye, *at - *eye, up);
}

// w and h are the size of the view at the near plane. The -1 puts -z into w, which is positive in
// front of a right-handed viewer. After the division, depth runs from 0 at zn to 1 at zf, so zn
// and zf must differ.
D3DXMATRIX* D3DXMatrixPerspectiveRH(D3DXMATRIX* out, float w, float h, float zn, float zf)
{
    *out = D3DXMATRIX(2 * zn / w, 0, 0, 0, 0, 2 * zn / h, 0, 0, 0, 0, zf / (zn - zf), -1, 0, 0, zn * zf / (zn - zf), 0);
    return out;
}

// As above with w = z. For zn = 1 and zf = 5 the depth terms are 1.25 and -1.25: z = 1 gives 0 / 1
// = 0, and z = 5 gives (6.25 - 1.25) / 5 = 1.
D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* out, float w, float h, float zn, float zf)
{
    *out = D3DXMATRIX(2 * zn / w, 0, 0, 0, 0, 2 * zn / h, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, zn * zf / (zn - zf), 0);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf)
{
    // fovy is the whole vertical angle in radians, hence the half. A right angle gives yScale = 1,
    // and an aspect (width over height) of 4/3 then gives xScale = 0.75.
    const float yScale = 1.0f / std::tan(fovy * 0.5f);
    const float xScale = yScale / aspect;
    *out = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zn - zf), -1, 0, 0, zn * zf / (zn - zf), 0);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf)
{
    const float yScale = 1.0f / std::tan(fovy * 0.5f);
    const float xScale = yScale / aspect;
    *out = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0);
    return out;
}

// The edges l, r, b and t are measured at the near plane. The shift stands in the third row so
// that it grows with distance and survives the division by w. With l = -r and b = -t it vanishes,
// leaving D3DXMatrixPerspectiveRH.
D3DXMATRIX* D3DXMatrixPerspectiveOffCenterRH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf)
{
    *out = D3DXMATRIX(2 * zn / (r - l), 0, 0, 0, 0, 2 * zn / (t - b), 0, 0, (l + r) / (r - l), (t + b) / (t - b),
                      zf / (zn - zf), -1, 0, 0, zn * zf / (zn - zf), 0);
    return out;
}

// The shift terms have the opposite sign to the right-handed form because z is positive in front
// of the viewer here.
D3DXMATRIX* D3DXMatrixPerspectiveOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf)
{
    *out = D3DXMATRIX(2 * zn / (r - l), 0, 0, 0, 0, 2 * zn / (t - b), 0, 0, (l + r) / (l - r), (t + b) / (b - t),
                      zf / (zf - zn), 1, 0, 0, zn * zf / (zn - zf), 0);
    return out;
}

// w stays 1, so size does not depend on distance and depth is linear: z = -zn gives 0 and z = -zf
// gives 1.
D3DXMATRIX* D3DXMatrixOrthoRH(D3DXMATRIX* out, float w, float h, float zn, float zf)
{
    *out = D3DXMATRIX(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zn - zf), 0, 0, 0, zn / (zn - zf), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf)
{
    *out = D3DXMATRIX(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
    return out;
}

// With no division by w the shift is a plain translation in the fourth row. For l = 0 and r = 640,
// x = 0 goes to -1 and x = 640 to 2 - 1 = 1.
D3DXMATRIX* D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf)
{
    *out = D3DXMATRIX(2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zn - zf), 0, (l + r) / (l - r),
                      (t + b) / (b - t), zn / (zn - zf), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf)
{
    *out = D3DXMATRIX(2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zf - zn), 0, (l + r) / (l - r),
                      (t + b) / (b - t), zn / (zn - zf), 1);
    return out;
}

// Flattens points onto the plane along the light's rays. A light with w = 0 is a direction, one
// with w = 1 a position. For the plane y = 0 and the light (0, 1, 0, 0), only _22 changes, to 1 -
// 1 = 0, so (3, 5, 2) lands on (3, 0, 2).
D3DXMATRIX* D3DXMatrixShadow(D3DXMATRIX* out, const D3DXVECTOR4* light, const D3DXPLANE* plane)
{
    D3DXPLANE p;
    D3DXPlaneNormalize(&p, plane);
    const float d = p.a * light->x + p.b * light->y + p.c * light->z + p.d * light->w;
    const float pl[4] = {p.a, p.b, p.c, p.d};
    const float l[4] = {light->x, light->y, light->z, light->w};
    // v' = (P . L) v - (P . v) L, so M = d I - P^T L for row vectors.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out->m[i][j] = (i == j ? d : 0.0f) - pl[i] * l[j];
    return out;
}

D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* out, const D3DXPLANE* plane)
{
    D3DXPLANE p;
    // The formula takes twice the distance to the plane off each point along the normal, which is
    // right only for a unit normal. For the plane y = 2, that is (0, 1, 0, -2), _22 = -1 and _42 =
    // 4, so y = 3 goes to -3 + 4 = 1.
    D3DXPlaneNormalize(&p, plane);
    *out = D3DXMATRIX(1 - 2 * p.a * p.a, -2 * p.b * p.a, -2 * p.c * p.a, 0,
                      -2 * p.a * p.b, 1 - 2 * p.b * p.b, -2 * p.c * p.b, 0,
                      -2 * p.a * p.c, -2 * p.b * p.c, 1 - 2 * p.c * p.c, 0,
                      -2 * p.a * p.d, -2 * p.b * p.d, -2 * p.c * p.d, 1);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Quaternions.

float D3DXQuaternionLength(const D3DXQUATERNION* q) { return std::sqrt(D3DXQuaternionLengthSq(q)); }
float D3DXQuaternionLengthSq(const D3DXQUATERNION* q) { return q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w; }
float D3DXQuaternionDot(const D3DXQUATERNION* q1, const D3DXQUATERNION* q2)
{
    return q1->x * q2->x + q1->y * q2->y + q1->z * q2->z + q1->w * q2->w;
}

D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* out)
{
    *out = D3DXQUATERNION(0, 0, 0, 1);
    return out;
}

// Exact comparison. (0, 0, 0, -1) stands for the same rotation but answers FALSE.
BOOL D3DXQuaternionIsIdentity(const D3DXQUATERNION* q)
{
    return q->x == 0.0f && q->y == 0.0f && q->z == 0.0f && q->w == 1.0f;
}

// For a unit quaternion this is already the inverse rotation. D3DXQuaternionInverse also handles
// other lengths.
D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* out, const D3DXQUATERNION* q)
{
    *out = D3DXQUATERNION(-q->x, -q->y, -q->z, q->w);
    return out;
}

// Either pointer may be null. The axis is the vector part as it stands, not normalised: a quarter
// turn about z gives (0, 0, 0.707).
void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* q, D3DXVECTOR3* axis, float* angle)
{
    if (axis)
        *axis = D3DXVECTOR3(q->x, q->y, q->z);
    if (angle)
        *angle = 2.0f * std::acos(std::clamp(q->w, -1.0f, 1.0f));
}

// Expects a pure rotation without scaling. In each branch s is four times the component that is
// found by the square root, and the others follow by dividing by s. The branches exist to keep
// that divisor well away from zero.
D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* m)
{
    const float trace = m->_11 + m->_22 + m->_33;
    D3DXQUATERNION q;
    if (trace > 0.0f) {
        // A positive trace means w is above 0.5. The identity has trace 3, so s = 4, w = 1 and the
        // differences are zero.
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = D3DXQUATERNION((m->_23 - m->_32) / s, (m->_31 - m->_13) / s, (m->_12 - m->_21) / s, 0.25f * s);
    } else if (m->_11 > m->_22 && m->_11 > m->_33) {
        // With w small, the largest diagonal element tells which of x, y and z is largest, here x.
        // A half turn about x has the diagonal 1, -1, -1, so s = 4 and x = 1. The next two
        // branches do the same for y and z.
        const float s = std::sqrt(1.0f + m->_11 - m->_22 - m->_33) * 2.0f;
        q = D3DXQUATERNION(0.25f * s, (m->_12 + m->_21) / s, (m->_13 + m->_31) / s, (m->_23 - m->_32) / s);
    } else if (m->_22 > m->_33) {
        const float s = std::sqrt(1.0f + m->_22 - m->_11 - m->_33) * 2.0f;
        q = D3DXQUATERNION((m->_12 + m->_21) / s, 0.25f * s, (m->_23 + m->_32) / s, (m->_31 - m->_13) / s);
    } else {
        const float s = std::sqrt(1.0f + m->_33 - m->_11 - m->_22) * 2.0f;
        q = D3DXQUATERNION((m->_13 + m->_31) / s, (m->_23 + m->_32) / s, 0.25f * s, (m->_12 - m->_21) / s);
    }
    *out = q;
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle)
{
    D3DXVECTOR3 v;
    // The axis may have any non-zero length. Scaled to one, it makes the result a unit quaternion.
    D3DXVec3Normalize(&v, axis);
    // A quaternion carries half the angle: a quarter turn about z gives (0, 0, 0.707, 0.707).
    const float s = std::sin(angle * 0.5f);
    *out = D3DXQUATERNION(v.x * s, v.y * s, v.z * s, std::cos(angle * 0.5f));
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, float yaw, float pitch, float roll)
{
    const D3DXVECTOR3 xAxis(1, 0, 0), yAxis(0, 1, 0), zAxis(0, 0, 1);
    D3DXQUATERNION qr, qp, qy;
    D3DXQuaternionRotationAxis(&qr, &zAxis, roll);
    D3DXQuaternionRotationAxis(&qp, &xAxis, pitch);
    D3DXQuaternionRotationAxis(&qy, &yAxis, yaw);
    *out = qr * qp * qy;
    return out;
}

// Both inputs are copied before the result is written, so out may be q1, q2 or both. Two quarter
// turns about z, (0, 0, 0.707, 0.707) each, give z = 0.5 + 0.5 = 1 and w = 0.5 - 0.5 = 0, a half
// turn.
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2)
{
    // Hamilton product q2 * q1: the rotation q1 applied first.
    const D3DXQUATERNION a = *q2, b = *q1;
    *out = D3DXQUATERNION(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    return out;
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q)
{
    const float length = D3DXQuaternionLength(q);
    *out = length > 0.0f ? *q / length : D3DXQUATERNION(0, 0, 0, 0);
    return out;
}

D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* out, const D3DXQUATERNION* q)
{
    // The inverse divides by the squared length: (0, 0, 0, 2) becomes (0, 0, 0, 2 / 4 = 0.5), and
    // the product of the two is the identity. A zero quaternion has no inverse and gives zero.
    const float lengthSq = D3DXQuaternionLengthSq(q);
    D3DXQUATERNION conjugate;
    D3DXQuaternionConjugate(&conjugate, q);
    *out = lengthSq > 0.0f ? conjugate / lengthSq : D3DXQUATERNION(0, 0, 0, 0);
    return out;
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2, float t)
{
    // For unit quaternions, which are expected here, the dot product is the cosine of the angle
    // between them.
    float cosine = D3DXQuaternionDot(q1, q2);
    D3DXQUATERNION end = *q2;
    // A quaternion and its negative are the same rotation. Turning the end round when the cosine
    // is negative makes the blend take the shorter way, so at t = 1 the result may be -q2.
    if (cosine < 0.0f) {
        cosine = -cosine;
        end = -end;
    }
    // Plain linear weights, kept when the two are less than about 0.8 degrees apart. There the
    // sine is close to zero and dividing by it would be inexact or fail, while the linear blend is
    // almost the same.
    float k0 = 1.0f - t, k1 = t;
    if (cosine < 0.9999f) {
        const float angle = std::acos(cosine);
        const float sine = std::sin(angle);
        // Weights that move along the arc at an even speed. At 90 degrees apart and t = 0.5 both
        // are 0.707, which keeps the result at unit length.
        k0 = std::sin((1.0f - t) * angle) / sine;
        k1 = std::sin(t * angle) / sine;
    }
    *out = *q1 * k0 + end * k1;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Planes.

float D3DXPlaneDot(const D3DXPLANE* p, const D3DXVECTOR4* v) { return p->a * v->x + p->b * v->y + p->c * v->z + p->d * v->w; }
// Takes v as a point, so d is added in full. For a normalised plane this is the signed distance,
// positive on the side the normal points to.
float D3DXPlaneDotCoord(const D3DXPLANE* p, const D3DXVECTOR3* v) { return p->a * v->x + p->b * v->y + p->c * v->z + p->d; }
// Takes v as a direction, so d is left out.
float D3DXPlaneDotNormal(const D3DXPLANE* p, const D3DXVECTOR3* v) { return p->a * v->x + p->b * v->y + p->c * v->z; }

D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p)
{
    // Only the normal is measured, but d is scaled with it, so the plane stays where it is: (0, 2,
    // 0, -6) becomes (0, 1, 0, -3). A plane without a normal becomes all zeros.
    const float length = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
    if (length > 0.0f) {
        const float inv = 1.0f / length;
        *out = D3DXPLANE(p->a * inv, p->b * inv, p->c * inv, p->d * inv);
    } else {
        *out = D3DXPLANE(0, 0, 0, 0);
    }
    return out;
}

D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* p, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2)
{
    // Not normalised, so t counts in steps from v1 to v2: 0 is v1 and 1 is v2. t is not limited,
    // so the hit may lie outside the segment.
    const D3DXVECTOR3 direction = *v2 - *v1;
    const float denominator = D3DXPlaneDotNormal(p, &direction);
    // The line runs parallel to the plane, or v1 and v2 are the same point. Only an exact zero is
    // caught, so a nearly parallel line gives a point very far away.
    if (denominator == 0.0f)
        return nullptr;
    // For the plane y = 0 with v1 = (0, 4, 0) and v2 = (0, 2, 0), t = -4 / -2 = 2, and the hit is
    // the origin.
    const float t = -D3DXPlaneDotCoord(p, v1) / denominator;
    *out = *v1 + direction * t;
    return out;
}

// d is chosen so that D3DXPlaneDotCoord gives zero at the point. The normal is taken over at its
// own length, so the plane is normalised only if the normal was.
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal)
{
    *out = D3DXPLANE(normal->x, normal->y, normal->z, -D3DXVec3Dot(point, normal));
    return out;
}

D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2, const D3DXVECTOR3* p3)
{
    // The order of the points decides which way the normal faces: (0, 0, 0), (1, 0, 0), (0, 1, 0)
    // give +Z, and swapping the last two gives -Z. Points on one line leave a zero normal and so a
    // plane of zeros.
    const D3DXVECTOR3 e1 = *p2 - *p1, e2 = *p3 - *p1;
    D3DXVECTOR3 normal;
    D3DXVec3Cross(&normal, &e1, &e2);
    D3DXVec3Normalize(&normal, &normal);
    return D3DXPlaneFromPointNormal(out, p1, &normal);
}

// Multiplies the four coefficients by m as given. For the plane to follow points moved by a
// matrix, the caller passes the inverse transpose of that matrix. The result is not normalised.
D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* out, const D3DXPLANE* p, const D3DXMATRIX* m)
{
    const D3DXVECTOR4 v(p->a, p->b, p->c, p->d);
    D3DXVECTOR4 r;
    D3DXVec4Transform(&r, &v, m);
    *out = D3DXPLANE(r.x, r.y, r.z, r.w);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Colours.

D3DXCOLOR* D3DXColorNegative(D3DXCOLOR* out, const D3DXCOLOR* c)
{
    *out = D3DXCOLOR(1.0f - c->r, 1.0f - c->g, 1.0f - c->b, c->a);
    return out;
}

// Alpha is added too, and sums may go past 1. Nothing is cut off until the colour is packed into a
// DWORD, where 0.75 + 0.5 = 1.25 becomes 0xff.
D3DXCOLOR* D3DXColorAdd(D3DXCOLOR* out, const D3DXCOLOR* c1, const D3DXCOLOR* c2)
{
    *out = *c1 + *c2;
    return out;
}

D3DXCOLOR* D3DXColorSubtract(D3DXCOLOR* out, const D3DXCOLOR* c1, const D3DXCOLOR* c2)
{
    *out = *c1 - *c2;
    return out;
}

D3DXCOLOR* D3DXColorScale(D3DXCOLOR* out, const D3DXCOLOR* c, float s)
{
    *out = *c * s;
    return out;
}

D3DXCOLOR* D3DXColorModulate(D3DXCOLOR* out, const D3DXCOLOR* c1, const D3DXCOLOR* c2)
{
    *out = D3DXCOLOR(c1->r * c2->r, c1->g * c2->g, c1->b * c2->b, c1->a * c2->a);
    return out;
}

D3DXCOLOR* D3DXColorLerp(D3DXCOLOR* out, const D3DXCOLOR* c1, const D3DXCOLOR* c2, float s)
{
    *out = *c1 + (*c2 - *c1) * s;
    return out;
}

D3DXCOLOR* D3DXColorAdjustSaturation(D3DXCOLOR* out, const D3DXCOLOR* c, float s)
{
    const float grey = c->r * 0.2125f + c->g * 0.7154f + c->b * 0.0721f;
    *out = D3DXCOLOR(grey + s * (c->r - grey), grey + s * (c->g - grey), grey + s * (c->b - grey), c->a);
    return out;
}

// Spreads the components away from middle grey, which stays fixed: with contrast 2, 0.75 becomes 1
// and 0.25 becomes 0. Results may leave 0..1, and alpha is kept.
D3DXCOLOR* D3DXColorAdjustContrast(D3DXCOLOR* out, const D3DXCOLOR* c, float contrast)
{
    *out = D3DXCOLOR(0.5f + contrast * (c->r - 0.5f), 0.5f + contrast * (c->g - 0.5f), 0.5f + contrast * (c->b - 0.5f),
                     c->a);
    return out;
}
