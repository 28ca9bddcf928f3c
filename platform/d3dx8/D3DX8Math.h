// Vector, matrix, quaternion, plane and colour maths with the D3DX conventions.
//
// Matrices are row-major and act on row vectors (v' = v * M), translation in the fourth row, as in
// Direct3D. Functions return their output pointer so that calls nest; a function that cannot
// produce a result (a singular matrix, a line parallel to a plane) returns null.
#pragma once

#include "d3d8/D3D8Types.h"

// The f suffix keeps the two conversion macros in single precision for float and integer
// arguments; a double argument turns the product into a double.
#define D3DX_PI 3.141592654f
#define D3DX_1BYPI 0.318309886f
// The argument is bracketed, so a whole expression converts: D3DXToRadian(90 + 90) is 180 * (pi /
// 180), about 3.14159. The factor is a float, so whole degrees lose nothing to integer division.
#define D3DXToRadian(degree) ((degree) * (D3DX_PI / 180.0f))
#define D3DXToDegree(radian) ((radian) * (180.0f / D3DX_PI))

// Two adjacent floats with value semantics. The defaulted constructor leaves x and y unset, so a
// plain local must be filled before it is read.
struct D3DXVECTOR2 {
    D3DXVECTOR2() = default;
    // Reads two floats, so f must point at that many. It is explicit, so a float pointer does not
    // turn into a vector unnoticed.
    explicit D3DXVECTOR2(const float* f) : x(f[0]), y(f[1]) {}
    D3DXVECTOR2(float fx, float fy) : x(fx), y(fy) {}

    // Points at the vector's own storage and relies on y following x; this is also what makes v[1]
    // read y. The pointer is good only as long as the vector lives.
    operator float*() { return &x; }
    operator const float*() const { return &x; }

    D3DXVECTOR2& operator+=(const D3DXVECTOR2& v) { x += v.x; y += v.y; return *this; }
    D3DXVECTOR2& operator-=(const D3DXVECTOR2& v) { x -= v.x; y -= v.y; return *this; }
    D3DXVECTOR2& operator*=(float f) { x *= f; y *= f; return *this; }
    // Multiplies by one reciprocal instead of dividing twice: (4, 2) / 2 uses 0.5 and gives (2,
    // 1). The last bit may differ from a true division, and f = 0 gives infinities or NaN.
    D3DXVECTOR2& operator/=(float f) { const float inv = 1.0f / f; x *= inv; y *= inv; return *this; }

    D3DXVECTOR2 operator+() const { return *this; }
    D3DXVECTOR2 operator-() const { return {-x, -y}; }
    D3DXVECTOR2 operator+(const D3DXVECTOR2& v) const { return {x + v.x, y + v.y}; }
    D3DXVECTOR2 operator-(const D3DXVECTOR2& v) const { return {x - v.x, y - v.y}; }
    D3DXVECTOR2 operator*(float f) const { return {x * f, y * f}; }
    D3DXVECTOR2 operator/(float f) const { const float inv = 1.0f / f; return {x * inv, y * inv}; }
    friend D3DXVECTOR2 operator*(float f, const D3DXVECTOR2& v) { return {f * v.x, f * v.y}; }

    // Exact comparison without tolerance: results that differ by rounding are unequal, -0 equals
    // +0, and a vector holding a NaN is unequal even to itself.
    bool operator==(const D3DXVECTOR2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const D3DXVECTOR2& v) const { return !(*this == v); }

    float x, y;
};
typedef D3DXVECTOR2* LPD3DXVECTOR2;

// Adds no fields to D3DVECTOR, so it keeps that layout and can stand wherever Direct3D expects the
// base structure.
struct D3DXVECTOR3 : D3DVECTOR {
    D3DXVECTOR3() = default;
    explicit D3DXVECTOR3(const float* f) : D3DVECTOR{f[0], f[1], f[2]} {}
    // Left implicit so that a D3DVECTOR out of a Direct3D structure can be used in this arithmetic
    // without a cast.
    D3DXVECTOR3(const D3DVECTOR& v) : D3DVECTOR(v) {}
    D3DXVECTOR3(float fx, float fy, float fz) : D3DVECTOR{fx, fy, fz} {}

    operator float*() { return &x; }
    operator const float*() const { return &x; }

    D3DXVECTOR3& operator+=(const D3DXVECTOR3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    D3DXVECTOR3& operator-=(const D3DXVECTOR3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    D3DXVECTOR3& operator*=(float f) { x *= f; y *= f; z *= f; return *this; }
    D3DXVECTOR3& operator/=(float f) { const float inv = 1.0f / f; x *= inv; y *= inv; z *= inv; return *this; }

    D3DXVECTOR3 operator+() const { return *this; }
    D3DXVECTOR3 operator-() const { return {-x, -y, -z}; }
    D3DXVECTOR3 operator+(const D3DXVECTOR3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    D3DXVECTOR3 operator-(const D3DXVECTOR3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    D3DXVECTOR3 operator*(float f) const { return {x * f, y * f, z * f}; }
    D3DXVECTOR3 operator/(float f) const { const float inv = 1.0f / f; return {x * inv, y * inv, z * inv}; }
    friend D3DXVECTOR3 operator*(float f, const D3DXVECTOR3& v) { return {f * v.x, f * v.y, f * v.z}; }

    // Exact, as for the 2D vector; to test for nearness, compare the squared length of the
    // difference with a small limit.
    bool operator==(const D3DXVECTOR3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const D3DXVECTOR3& v) const { return !(*this == v); }
};
typedef D3DXVECTOR3* LPD3DXVECTOR3;

// Here w is an ordinary component that takes part in the arithmetic. The difference of two points
// with w = 1 is therefore a direction: (1, 2, 3, 1) - (1, 0, 0, 1) = (0, 2, 3, 0).
struct D3DXVECTOR4 {
    D3DXVECTOR4() = default;
    explicit D3DXVECTOR4(const float* f) : x(f[0]), y(f[1]), z(f[2]), w(f[3]) {}
    D3DXVECTOR4(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}

    operator float*() { return &x; }
    operator const float*() const { return &x; }

    D3DXVECTOR4& operator+=(const D3DXVECTOR4& v) { x += v.x; y += v.y; z += v.z; w += v.w; return *this; }
    D3DXVECTOR4& operator-=(const D3DXVECTOR4& v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; return *this; }
    D3DXVECTOR4& operator*=(float f) { x *= f; y *= f; z *= f; w *= f; return *this; }
    // Goes through operator*=, so w is divided as well; this is not the same as dividing x, y and
    // z by w.
    D3DXVECTOR4& operator/=(float f) { const float inv = 1.0f / f; return *this *= inv; }

    D3DXVECTOR4 operator+() const { return *this; }
    D3DXVECTOR4 operator-() const { return {-x, -y, -z, -w}; }
    D3DXVECTOR4 operator+(const D3DXVECTOR4& v) const { return {x + v.x, y + v.y, z + v.z, w + v.w}; }
    D3DXVECTOR4 operator-(const D3DXVECTOR4& v) const { return {x - v.x, y - v.y, z - v.z, w - v.w}; }
    D3DXVECTOR4 operator*(float f) const { return {x * f, y * f, z * f, w * f}; }
    D3DXVECTOR4 operator/(float f) const { const float inv = 1.0f / f; return *this * inv; }
    friend D3DXVECTOR4 operator*(float f, const D3DXVECTOR4& v) { return v * f; }

    bool operator==(const D3DXVECTOR4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const D3DXVECTOR4& v) const { return !(*this == v); }

    float x, y, z, w;
};
typedef D3DXVECTOR4* LPD3DXVECTOR4;

// Adds no fields to D3DMATRIX, so its address can be passed to device calls that take the base.
// The default constructor does not give an identity; D3DXMatrixIdentity does.
struct D3DXMATRIX : D3DMATRIX {
    D3DXMATRIX() = default;
    explicit D3DXMATRIX(const float* f);
    D3DXMATRIX(const D3DMATRIX& m) : D3DMATRIX(m) {}
    // Takes the elements row by row, so an x translation is f41, the thirteenth argument, and not
    // f14.
    D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24,
               float f31, float f32, float f33, float f34, float f41, float f42, float f43, float f44);

    // Row and column count from 0, while the field names count from 1: m(3, 0) is _41. Neither
    // index is checked against 3.
    float& operator()(UINT row, UINT col) { return m[row][col]; }
    float operator()(UINT row, UINT col) const { return m[row][col]; }

    // Views the matrix as 16 floats in row order, element row * 4 + col; _41 is element 12.
    operator float*() { return &_11; }
    operator const float*() const { return &_11; }

    D3DXMATRIX& operator*=(const D3DXMATRIX& other);
    D3DXMATRIX& operator+=(const D3DXMATRIX& other);
    D3DXMATRIX& operator-=(const D3DXMATRIX& other);
    D3DXMATRIX& operator*=(float f);
    D3DXMATRIX& operator/=(float f);

    D3DXMATRIX operator+() const { return *this; }
    D3DXMATRIX operator-() const;
    // The order matters: with row vectors a * b applies a first and b second, so a full transform
    // reads world * view * projection.
    D3DXMATRIX operator*(const D3DXMATRIX& other) const;
    D3DXMATRIX operator+(const D3DXMATRIX& other) const;
    D3DXMATRIX operator-(const D3DXMATRIX& other) const;
    D3DXMATRIX operator*(float f) const;
    D3DXMATRIX operator/(float f) const;
    friend D3DXMATRIX operator*(float f, const D3DXMATRIX& mat) { return mat * f; }

    bool operator==(const D3DXMATRIX& other) const;
    bool operator!=(const D3DXMATRIX& other) const { return !(*this == other); }
};
typedef D3DXMATRIX* LPD3DXMATRIX;

// The vector part is x, y, z and the scalar part is w, stored last. The rotation that does nothing
// is (0, 0, 0, 1); the default constructor leaves the fields unset.
struct D3DXQUATERNION {
    D3DXQUATERNION() = default;
    explicit D3DXQUATERNION(const float* f) : x(f[0]), y(f[1]), z(f[2]), w(f[3]) {}
    D3DXQUATERNION(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}

    operator float*() { return &x; }
    operator const float*() const { return &x; }

    // Works per component. A sum of unit quaternions is in general not of unit length and must be
    // normalised before it serves as a rotation.
    D3DXQUATERNION& operator+=(const D3DXQUATERNION& q) { x += q.x; y += q.y; z += q.z; w += q.w; return *this; }
    D3DXQUATERNION& operator-=(const D3DXQUATERNION& q) { x -= q.x; y -= q.y; z -= q.z; w -= q.w; return *this; }
    // Composes rotations, unlike the float overload, which scales the four components.
    D3DXQUATERNION& operator*=(const D3DXQUATERNION& q);
    D3DXQUATERNION& operator*=(float f) { x *= f; y *= f; z *= f; w *= f; return *this; }
    D3DXQUATERNION& operator/=(float f) { const float inv = 1.0f / f; return *this *= inv; }

    D3DXQUATERNION operator+() const { return *this; }
    D3DXQUATERNION operator-() const { return {-x, -y, -z, -w}; }
    D3DXQUATERNION operator+(const D3DXQUATERNION& q) const { return {x + q.x, y + q.y, z + q.z, w + q.w}; }
    D3DXQUATERNION operator-(const D3DXQUATERNION& q) const { return {x - q.x, y - q.y, z - q.z, w - q.w}; }
    D3DXQUATERNION operator*(const D3DXQUATERNION& q) const;
    D3DXQUATERNION operator*(float f) const { return {x * f, y * f, z * f, w * f}; }
    D3DXQUATERNION operator/(float f) const { const float inv = 1.0f / f; return *this * inv; }
    friend D3DXQUATERNION operator*(float f, const D3DXQUATERNION& q) { return q * f; }

    // Compares components, not rotations: q and -q turn a vector the same way and yet are unequal
    // here.
    bool operator==(const D3DXQUATERNION& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const D3DXQUATERNION& q) const { return !(*this == q); }

    float x, y, z, w;
};
typedef D3DXQUATERNION* LPD3DXQUATERNION;

// The plane a x + b y + c z + d = 0.
struct D3DXPLANE {
    D3DXPLANE() = default;
    // Takes a, b, c (the normal) and then d. The plane y = 2 is (0, 1, 0, -2): with a unit normal,
    // d is minus the plane's distance from the origin along that normal.
    explicit D3DXPLANE(const float* f) : a(f[0]), b(f[1]), c(f[2]), d(f[3]) {}
    D3DXPLANE(float fa, float fb, float fc, float fd) : a(fa), b(fb), c(fc), d(fd) {}

    operator float*() { return &a; }
    operator const float*() const { return &a; }

    D3DXPLANE operator+() const { return *this; }
    // Keeps the same set of points but swaps the positive and negative side, which changes the
    // sign of the distances measured from it.
    D3DXPLANE operator-() const { return {-a, -b, -c, -d}; }

    // Compares coefficients, so (0, 1, 0, -2) and (0, 2, 0, -4) are unequal although they describe
    // one plane; normalise both first to compare geometry.
    bool operator==(const D3DXPLANE& p) const { return a == p.a && b == p.b && c == p.c && d == p.d; }
    bool operator!=(const D3DXPLANE& p) const { return !(*this == p); }

    float a, b, c, d;
};
typedef D3DXPLANE* LPD3DXPLANE;

// Four float channels in the order r, g, b, a, whereas the packed DWORD form has alpha in its top
// byte. The arithmetic does not clamp, so values may leave 0..1 between steps.
struct D3DXCOLOR {
    D3DXCOLOR() = default;
    // Maps a byte of 255 to 1.0: 0xFF8000FF becomes r = 128 / 255, about 0.502, g = 0, b = 1, a =
    // 1. It is implicit, so a packed colour can be passed directly.
    D3DXCOLOR(DWORD argb);
    explicit D3DXCOLOR(const float* f) : r(f[0]), g(f[1]), b(f[2]), a(f[3]) {}
    D3DXCOLOR(const D3DCOLORVALUE& c) : r(c.r), g(c.g), b(c.b), a(c.a) {}
    D3DXCOLOR(float fr, float fg, float fb, float fa) : r(fr), g(fg), b(fb), a(fa) {}

    // Clamped to 0..1 and rounded to the nearest byte per channel.
    operator DWORD() const;
    operator float*() { return &r; }
    operator const float*() const { return &r; }
    // This cast and the three below need r, g, b, a to lie exactly as in D3DCOLORVALUE. They give
    // access to this object and not a copy, so a write through them changes the colour.
    operator D3DCOLORVALUE*() { return reinterpret_cast<D3DCOLORVALUE*>(&r); }
    operator const D3DCOLORVALUE*() const { return reinterpret_cast<const D3DCOLORVALUE*>(&r); }
    operator D3DCOLORVALUE&() { return *reinterpret_cast<D3DCOLORVALUE*>(&r); }
    operator const D3DCOLORVALUE&() const { return *reinterpret_cast<const D3DCOLORVALUE*>(&r); }

    // Alpha is added like the other channels: two opaque colours give a = 2, which stays until
    // something clamps it.
    D3DXCOLOR& operator+=(const D3DXCOLOR& c) { r += c.r; g += c.g; b += c.b; a += c.a; return *this; }
    D3DXCOLOR& operator-=(const D3DXCOLOR& c) { r -= c.r; g -= c.g; b -= c.b; a -= c.a; return *this; }
    D3DXCOLOR& operator*=(float f) { r *= f; g *= f; b *= f; a *= f; return *this; }
    D3DXCOLOR& operator/=(float f) { const float inv = 1.0f / f; return *this *= inv; }

    D3DXCOLOR operator+() const { return *this; }
    // Flips the signs, alpha included: (0.25, 0, 0, 1) becomes (-0.25, 0, 0, -1). For an inverted
    // picture colour use D3DXColorNegative.
    D3DXCOLOR operator-() const { return {-r, -g, -b, -a}; }
    D3DXCOLOR operator+(const D3DXCOLOR& c) const { return {r + c.r, g + c.g, b + c.b, a + c.a}; }
    D3DXCOLOR operator-(const D3DXCOLOR& c) const { return {r - c.r, g - c.g, b - c.b, a - c.a}; }
    D3DXCOLOR operator*(float f) const { return {r * f, g * f, b * f, a * f}; }
    D3DXCOLOR operator/(float f) const { const float inv = 1.0f / f; return *this * inv; }
    friend D3DXCOLOR operator*(float f, const D3DXCOLOR& c) { return c * f; }

    bool operator==(const D3DXCOLOR& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const D3DXCOLOR& c) const { return !(*this == c); }

    // The order is fixed by the float-pointer constructor and by the D3DCOLORVALUE casts; moving a
    // field breaks both.
    float r, g, b, a;
};
typedef D3DXCOLOR* LPD3DXCOLOR;

// 2D vectors.
float D3DXVec2Length(const D3DXVECTOR2* v);
// Saves the square root, which is enough for comparisons: (3, 4) gives 25, to be tested against a
// squared radius.
float D3DXVec2LengthSq(const D3DXVECTOR2* v);
float D3DXVec2Dot(const D3DXVECTOR2* v1, const D3DXVECTOR2* v2);
// Computes x1 * y2 - y1 * x2: (1, 0) and (0, 1) give 1, and swapping them gives -1. With y up, a
// positive result means v2 lies counter-clockwise of v1.
float D3DXVec2CCW(const D3DXVECTOR2* v1, const D3DXVECTOR2* v2);  // z of the 3D cross product
D3DXVECTOR2* D3DXVec2Add(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2);
D3DXVECTOR2* D3DXVec2Subtract(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2);
// Chooses per component, so the result may be neither input: (1, 5) and (3, 2) give (1, 2).
// Together with Maximize it builds a bounding box over many points.
D3DXVECTOR2* D3DXVec2Minimize(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2);
D3DXVECTOR2* D3DXVec2Maximize(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2);
D3DXVECTOR2* D3DXVec2Scale(D3DXVECTOR2* out, const D3DXVECTOR2* v, float s);
// Computes v1 + s (v2 - v1): s = 0.25 between (0, 0) and (8, 4) gives (2, 1).
D3DXVECTOR2* D3DXVec2Lerp(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2, float s);
D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v);
// Transforms (x, y, 0, 1) and keeps all four results; no division by w takes place.
D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* out, const D3DXVECTOR2* v, const D3DXMATRIX* m);
// Divides by the resulting w, as positions under a projection need; the Normal variant below
// leaves out the translation.
D3DXVECTOR2* D3DXVec2TransformCoord(D3DXVECTOR2* out, const D3DXVECTOR2* v, const D3DXMATRIX* m);
D3DXVECTOR2* D3DXVec2TransformNormal(D3DXVECTOR2* out, const D3DXVECTOR2* v, const D3DXMATRIX* m);

// 3D vectors.
float D3DXVec3Length(const D3DXVECTOR3* v);
float D3DXVec3LengthSq(const D3DXVECTOR3* v);
float D3DXVec3Dot(const D3DXVECTOR3* v1, const D3DXVECTOR3* v2);
// Anti-symmetric: x cross y gives z, and swapping the inputs reverses the result. Parallel inputs
// give the zero vector.
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2);
D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2);
D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2);
D3DXVECTOR3* D3DXVec3Minimize(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2);
D3DXVECTOR3* D3DXVec3Maximize(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2);
D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s);
D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2, float s);
// A zero vector normalises to zero.
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v);
// Computes v1 + f (v2 - v1) + g (v3 - v1), so f = 1, g = 0 gives v2. The U and V of a
// D3DXINTERSECTINFO fit f and g, which turns a hit into a position.
D3DXVECTOR3* D3DXVec3BaryCentric(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2,
                                 const D3DXVECTOR3* v3, float f, float g);
// Keeps the undivided w, which clipping needs; the Coord variant is the one that divides.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
// (x, y, z, 1) * M divided by the resulting w.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
// (x, y, z, 0) * M: directions, without translation.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
// Applies world, view and projection, divides by w and then maps to the viewport with y pointing
// down. In a 640 x 480 viewport at the origin, a point on the view axis lands at (320, 240).
D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT8* viewport,
                             const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world);
// Reverses D3DXVec3Project, so the combined matrix must be invertible. Unprojecting one pixel at
// depth 0 and at depth 1 gives two points of a picking ray.
D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT8* viewport,
                               const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world);

// 4D vectors.
float D3DXVec4Length(const D3DXVECTOR4* v);
float D3DXVec4LengthSq(const D3DXVECTOR4* v);
float D3DXVec4Dot(const D3DXVECTOR4* v1, const D3DXVECTOR4* v2);
D3DXVECTOR4* D3DXVec4Add(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2);
D3DXVECTOR4* D3DXVec4Subtract(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2);
D3DXVECTOR4* D3DXVec4Minimize(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2);
D3DXVECTOR4* D3DXVec4Maximize(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2);
D3DXVECTOR4* D3DXVec4Scale(D3DXVECTOR4* out, const D3DXVECTOR4* v, float s);
D3DXVECTOR4* D3DXVec4Lerp(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2, float s);
// Divides by the four-component length, so (0, 3, 0, 4) becomes (0, 0.6, 0, 0.8); it does not
// bring w to 1.
D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* out, const D3DXVECTOR4* v);
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m);

// Matrices.
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* m);
// A negative determinant means that the matrix mirrors, and so reverses triangle winding; scaling
// by (1, 1, -1) gives -1.
float D3DXMatrixDeterminant(const D3DXMATRIX* m);
// For a pure rotation the transpose is also the inverse, at far less cost than D3DXMatrixInverse.
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m);
// Applies m1 first and m2 second, like m1 * m2.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2);
// Gives the transposed product in one call, the form vertex shader constants need when each
// register holds one column.
D3DXMATRIX* D3DXMatrixMultiplyTranspose(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2);
// Null when the matrix is singular (determinant 0); the determinant is stored when asked for.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m);
// A factor of 0 flattens an axis and makes the matrix singular, so D3DXMatrixInverse then returns
// null.
D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz);
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);
// Angles are in radians here and below. A quarter turn takes +y to +z about x, +z to +x about y,
// and +x to +y about z.
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle);
// Expects a unit quaternion; another length adds distortion to the rotation.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q);
// Roll about z, then pitch about x, then yaw about y.
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll);
// The eye moves to the origin and the view runs along -z; the LH form looks along +z. Use the
// projection of the same handedness. The axes come from cross products, so eye and at must differ
// and up must not be parallel to the view.
D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up);
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up);
// Here w and h are the size of the view volume at the near plane, not pixels.
D3DXMATRIX* D3DXMatrixPerspectiveRH(D3DXMATRIX* out, float w, float h, float zn, float zf);
// Depth runs from 0 at zn to 1 at zf, but not evenly: with zn = 1 and zf = 100, z = 2 already maps
// to about 0.505. A larger zn therefore gains the most precision.
D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* out, float w, float h, float zn, float zf);
// The angle fovy is the full vertical angle in radians and aspect is width over height. With pi /
// 2 and 4 / 3, y is scaled by 1 and x by 0.75.
D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf);
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf);
D3DXMATRIX* D3DXMatrixPerspectiveOffCenterRH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf);
D3DXMATRIX* D3DXMatrixPerspectiveOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf);
// Without perspective w stays 1, so an object has the same size at any distance.
D3DXMATRIX* D3DXMatrixOrthoRH(D3DXMATRIX* out, float w, float h, float zn, float zf);
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf);
// With l = 0, r = 640, b = 480, t = 0 it accepts pixel-like coordinates with y pointing down.
D3DXMATRIX* D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf);
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf);
// Flattens geometry onto the plane as seen from the light (w = 0: a direction, w = 1: a point).
D3DXMATRIX* D3DXMatrixShadow(D3DXMATRIX* out, const D3DXVECTOR4* light, const D3DXPLANE* plane);
// Reverses the winding of triangles, so culling must be flipped when drawing the mirrored scene.
// For the plane y = 0, (1, 2, 3) becomes (1, -2, 3).
D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* out, const D3DXPLANE* plane);

// Quaternions.
float D3DXQuaternionLength(const D3DXQUATERNION* q);
float D3DXQuaternionLengthSq(const D3DXQUATERNION* q);
// For unit quaternions a negative result means that the two lie on opposite halves; negating one
// gives the shorter arc.
float D3DXQuaternionDot(const D3DXQUATERNION* q1, const D3DXQUATERNION* q2);
D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* out);
BOOL D3DXQuaternionIsIdentity(const D3DXQUATERNION* q);
// Negates x, y and z, which undoes the rotation of a unit quaternion; for other lengths use
// D3DXQuaternionInverse.
D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* out, const D3DXQUATERNION* q);
void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* q, D3DXVECTOR3* axis, float* angle);
// Expects a pure rotation, so remove any scale from the matrix first.
D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* m);
// Stores half the angle: a quarter turn about z gives (0, 0, 0.7071, 0.7071).
D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle);
D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, float yaw, float pitch, float roll);
// The rotation q1 followed by the rotation q2.
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2);
D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q);
D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* out, const D3DXQUATERNION* q);
// Spherical interpolation along the shorter arc.
D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2, float t);

// Planes.
float D3DXPlaneDot(const D3DXPLANE* p, const D3DXVECTOR4* v);
// Adds d, so for a unit normal the result is a signed distance: the point (0, 5, 0) lies 3 above
// the plane (0, 1, 0, -2).
float D3DXPlaneDotCoord(const D3DXPLANE* p, const D3DXVECTOR3* v);
// Leaves d out, as for directions; the sign tells whether a direction runs with or against the
// normal.
float D3DXPlaneDotNormal(const D3DXPLANE* p, const D3DXVECTOR3* v);
// Scales d along with the normal, so the plane stays in place: (0, 2, 0, -4) becomes (0, 1, 0,
// -2).
D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p);
// Null when the line is parallel to the plane; otherwise the intersection of the infinite line.
D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* p, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2);
// Sets d to minus the dot product of point and normal: (0, 2, 0) with (0, 1, 0) gives (0, 1, 0,
// -2).
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal);
// Normal = unit((p2 - p1) x (p3 - p1)).
D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2, const D3DXVECTOR3* p3);
// The matrix must be the inverse transpose of the transform that moves the plane.
D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* out, const D3DXPLANE* p, const D3DXMATRIX* m);

// Colours.
D3DXCOLOR* D3DXColorNegative(D3DXCOLOR* out, const D3DXCOLOR* c);
D3DXCOLOR* D3DXColorAdd(D3DXCOLOR* out, const D3DXCOLOR* c1, const D3DXCOLOR* c2);
D3DXCOLOR* D3DXColorSubtract(D3DXCOLOR* out, const D3DXCOLOR* c1, const D3DXCOLOR* c2);
D3DXCOLOR* D3DXColorScale(D3DXCOLOR* out, const D3DXCOLOR* c, float s);
// Multiplies channel by channel, as a light tints a surface: (1, 0.5, 0, 1) by (0.5, 0.5, 0.5, 1)
// gives (0.5, 0.25, 0, 1).
D3DXCOLOR* D3DXColorModulate(D3DXCOLOR* out, const D3DXCOLOR* c1, const D3DXCOLOR* c2);
D3DXCOLOR* D3DXColorLerp(D3DXCOLOR* out, const D3DXCOLOR* c1, const D3DXCOLOR* c2, float s);
// Blends between grey and the colour: s = 0 gives grey and s = 1 leaves the colour as it is.
D3DXCOLOR* D3DXColorAdjustSaturation(D3DXCOLOR* out, const D3DXCOLOR* c, float s);
// Blends between mid grey (0.5) and the colour: 0 gives mid grey and 1 changes nothing.
D3DXCOLOR* D3DXColorAdjustContrast(D3DXCOLOR* out, const D3DXCOLOR* c, float contrast);
