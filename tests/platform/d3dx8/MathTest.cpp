/*
 * Checks the D3DX math functions against results that can be worked out by hand, and against each
 * other where two ways must agree. Vectors are rows multiplied from the left, so in a product of
 * matrices the leftmost one acts first. Results are compared with a tolerance, since the functions
 * work in single precision.
 */
#include "d3dx8/D3DX8Math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A failure names the element by row and column counted from 1, as the matrix members are: r 2, c
// 3 prints 34.
void expectMatrix(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "element " << r + 1 << c + 1;
}

void expectVector(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(D3DX8Math, LookAtRightHandedMapsEyeToOriginAndLooksDownMinusZ)
{
    // The eye looks straight along -z with y up, so the view has no rotation and its last row is
    // simply the negated eye. The target, 5 units ahead, lands at z 0 - 5 = -5.
    const D3DXVECTOR3 eye(3, 4, 5), at(3, 4, 0), up(0, 1, 0);
    D3DXMATRIX view;
    D3DXMatrixLookAtRH(&view, &eye, &at, &up);
    expectMatrix(view, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -3, -4, -5, 1));
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, &at, &view);
    expectVector(p, D3DXVECTOR3(0, 0, -5));

    // The left-handed view looks along +z, so the same target comes out at +5.
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXVec3TransformCoord(&p, &at, &view);
    expectVector(p, D3DXVECTOR3(0, 0, 5));
}

TEST(D3DX8Math, OffCenterProjectionsMapTheirWindowToClipSpace)
{
    // Right-handed: the near window corners go to x, y = +-1 and z = 0; the far plane to z = 1.
    D3DXMATRIX proj;
    // The window runs from -1 to 3 in x and from -2 to 2 in y at distance 1, which makes (3, 2,
    // -1) its top right corner.
    D3DXMatrixPerspectiveOffCenterRH(&proj, -1, 3, -2, 2, 1, 10);
    D3DXVECTOR3 corner(3, 2, -1), out;
    D3DXVec3TransformCoord(&out, &corner, &proj);
    expectVector(out, D3DXVECTOR3(1, 1, 0));
    // Perspective widens the window with distance: at 10 its left edge is -1 * 10 and its bottom
    // edge is -2 * 10.
    D3DXVECTOR3 farCorner(-10, -20, -10);
    D3DXVec3TransformCoord(&out, &farCorner, &proj);
    expectVector(out, D3DXVECTOR3(-1, -1, 1));

    D3DXMatrixOrthoOffCenterRH(&proj, -1, 3, -2, 2, 1, 10);
    D3DXVECTOR3 near(-1, 2, -1);
    D3DXVec3TransformCoord(&out, &near, &proj);
    expectVector(out, D3DXVECTOR3(-1, 1, 0));
    // Without perspective the window keeps its size, so x and y are not scaled at the far plane.
    D3DXVECTOR3 far(3, -2, -10);
    D3DXVec3TransformCoord(&out, &far, &proj);
    expectVector(out, D3DXVECTOR3(1, -1, 1));

    // Left-handed forms look along +z.
    D3DXMatrixPerspectiveOffCenterLH(&proj, -1, 3, -2, 2, 1, 10);
    D3DXVECTOR3 lhCorner(3, 2, 1);
    D3DXVec3TransformCoord(&out, &lhCorner, &proj);
    expectVector(out, D3DXVECTOR3(1, 1, 0));
    D3DXMatrixOrthoOffCenterLH(&proj, -1, 3, -2, 2, 1, 10);
    D3DXVECTOR3 lhFar(3, -2, 10);
    D3DXVec3TransformCoord(&out, &lhFar, &proj);
    expectVector(out, D3DXVECTOR3(1, -1, 1));
    // Half of the 90 degree angle has tangent 1, so at distance 1 the view reaches 1 up and, with
    // aspect 2, 2 sideways.
    D3DXMatrixPerspectiveFovRH(&proj, D3DX_PI / 2, 2.0f, 1, 100);
    D3DXVECTOR3 edge(2, 1, -1);
    D3DXVec3TransformCoord(&out, &edge, &proj);
    expectVector(out, D3DXVECTOR3(1, 1, 0));
}

TEST(D3DX8Math, InverseDeterminantAndSingularMatrix)
{
    D3DXMATRIX rotation, translation, scaling;
    D3DXMatrixRotationYawPitchRoll(&rotation, 0.3f, -0.7f, 1.1f);
    D3DXMatrixTranslation(&translation, 1, -2, 3);
    D3DXMatrixScaling(&scaling, 2, 3, 4);
    const D3DXMATRIX m = scaling * rotation * translation;
    D3DXMATRIX inverse, identity;
    float det = 0;
    ASSERT_NE(D3DXMatrixInverse(&inverse, &det, &m), nullptr);
    // Rotation and translation have determinant 1, which leaves the scaling's 2 * 3 * 4 = 24.
    EXPECT_NEAR(det, 24.0f, 1e-4f);
    EXPECT_NEAR(D3DXMatrixDeterminant(&m), 24.0f, 1e-4f);
    expectMatrix(m * inverse, *D3DXMatrixIdentity(&identity), 1e-5f);

    D3DXMATRIX singular;
    // A zero scale flattens y and cannot be undone. The null result signals this, while the
    // determinant is still written.
    D3DXMatrixScaling(&singular, 1, 0, 1);
    EXPECT_EQ(D3DXMatrixInverse(&inverse, &det, &singular), nullptr);
    EXPECT_EQ(det, 0.0f);
}

TEST(D3DX8Math, RotationsFollowTheRowVectorConvention)
{
    const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    D3DXMATRIX m;
    D3DXVECTOR3 out;
    // Positive quarter turns carry x to y about z, y to z about x, and z to x about y. A wrong
    // sign or a transposed matrix would give the negated axis.
    D3DXMatrixRotationZ(&m, D3DX_PI / 2);
    D3DXVec3TransformNormal(&out, &x, &m);
    expectVector(out, y);
    D3DXMatrixRotationX(&m, D3DX_PI / 2);
    D3DXVec3TransformNormal(&out, &y, &m);
    expectVector(out, z);
    D3DXMatrixRotationY(&m, D3DX_PI / 2);
    D3DXVec3TransformNormal(&out, &z, &m);
    expectVector(out, x);

    // Axis rotation and quaternion rotation agree with each other and with the axis matrices.
    const D3DXVECTOR3 axis(1, 2, 3);
    D3DXMATRIX fromAxis, fromQuaternion;
    D3DXQUATERNION q;
    // The axis is not of unit length, so this also covers its normalisation in both functions.
    D3DXMatrixRotationAxis(&fromAxis, &axis, 0.8f);
    D3DXQuaternionRotationAxis(&q, &axis, 0.8f);
    D3DXMatrixRotationQuaternion(&fromQuaternion, &q);
    expectMatrix(fromAxis, fromQuaternion);
    D3DXMatrixRotationAxis(&fromAxis, &z, D3DX_PI / 2);
    D3DXMatrixRotationZ(&m, D3DX_PI / 2);
    expectMatrix(fromAxis, m);

    // The quaternion of a rotation matrix gives the matrix back (also through the w < 0 branches).
    for (float angle : {0.5f, 3.0f}) {
        // The rotation part's trace is 1 + 2cos(angle): about 2.76 for 0.5 and about -0.98 for
        // 3.0, so both signs are tried.
        D3DXMatrixRotationAxis(&m, &axis, angle);
        D3DXQuaternionRotationMatrix(&q, &m);
        D3DXMatrixRotationQuaternion(&fromQuaternion, &q);
        // Matrices are compared because q and -q stand for the same rotation.
        expectMatrix(fromQuaternion, m);
    }
}

TEST(D3DX8Math, QuaternionMultiplyAppliesTheFirstRotationFirstAndSlerpInterpolates)
{
    const D3DXVECTOR3 xAxis(1, 0, 0), zAxis(0, 0, 1);
    D3DXQUATERNION qx, qz, both;
    D3DXQuaternionRotationAxis(&qx, &xAxis, D3DX_PI / 2);
    D3DXQuaternionRotationAxis(&qz, &zAxis, D3DX_PI / 2);
    D3DXQuaternionMultiply(&both, &qx, &qz);
    D3DXMATRIX mq, mx, mz;
    D3DXMatrixRotationQuaternion(&mq, &both);
    D3DXMatrixRotationX(&mx, D3DX_PI / 2);
    D3DXMatrixRotationZ(&mz, D3DX_PI / 2);
    expectMatrix(mq, mx * mz);

    D3DXQUATERNION identity, half;
    D3DXQuaternionIdentity(&identity);
    // Halfway from no rotation to 90 degrees about z is 45 degrees, so z is sin(22.5°), about
    // 0.383, and w is cos(22.5°), about 0.924.
    D3DXQuaternionSlerp(&half, &identity, &qz, 0.5f);
    D3DXQUATERNION expected;
    D3DXQuaternionRotationAxis(&expected, &zAxis, D3DX_PI / 4);
    EXPECT_NEAR(half.z, expected.z, 1e-5f);
    EXPECT_NEAR(half.w, expected.w, 1e-5f);
    // The shorter arc is taken when the quaternions lie in opposite hemispheres.
    const D3DXQUATERNION negated = -qz;
    D3DXQuaternionSlerp(&half, &identity, &negated, 0.5f);
    // Either sign of the result is right, hence the absolute value; unit quaternions of the same
    // rotation have a dot product of 1 or -1.
    EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&half, &expected)), 1.0f, 1e-5f);
}

TEST(D3DX8Math, PlanesFromPointsIntersectReflectAndShadow)
{
    const D3DXVECTOR3 a(0, 0, 2), b(1, 0, 2), c(0, 1, 2);
    D3DXPLANE plane;
    // The normal is (b - a) x (c - a) = (0, 0, 1), and d = -2 puts the plane at z = 2.
    D3DXPlaneFromPoints(&plane, &a, &b, &c);
    EXPECT_NEAR(plane.c, 1.0f, 1e-6f);
    EXPECT_NEAR(plane.d, -2.0f, 1e-6f);

    const D3DXVECTOR3 from(1, 1, 0), to(1, 1, 1);
    D3DXVECTOR3 hit;
    // The two points only span z 0 to 1, so the hit at z 2 shows that the line is extended beyond
    // them.
    ASSERT_NE(D3DXPlaneIntersectLine(&hit, &plane, &from, &to), nullptr);
    expectVector(hit, D3DXVECTOR3(1, 1, 2));
    const D3DXVECTOR3 along(2, 1, 0);
    // This line runs parallel to the plane and never meets it, which is answered with null.
    EXPECT_EQ(D3DXPlaneIntersectLine(&hit, &plane, &from, &along), nullptr);

    D3DXMATRIX reflect;
    D3DXMatrixReflect(&reflect, &plane);
    D3DXVECTOR3 mirrored;
    const D3DXVECTOR3 point(5, 6, 3);
    D3DXVec3TransformCoord(&mirrored, &point, &reflect);
    // The point lies 1 above the plane at z 2, so its mirror image lies 1 below, at z 1.
    expectVector(mirrored, D3DXVECTOR3(5, 6, 1));

    // Shadows of points land on the plane, on the line from the light through the point.
    const D3DXPLANE ground(0, 0, 1, 0);
    // With w 1 the light is a point at height 10. The point at height 5 is halfway down, so its
    // offset doubles from (1, 2) to (2, 4) on the ground.
    const D3DXVECTOR4 light(0, 0, 10, 1);
    D3DXMATRIX shadow;
    D3DXMatrixShadow(&shadow, &light, &ground);
    const D3DXVECTOR3 above(1, 2, 5);
    D3DXVec3TransformCoord(&hit, &above, &shadow);
    expectVector(hit, D3DXVECTOR3(2, 4, 0));
    // With w 0 the light is a direction, here along z, so the shadow falls straight down and x and
    // y stay.
    const D3DXVECTOR4 sun(0, 0, 1, 0);
    D3DXMatrixShadow(&shadow, &sun, &ground);
    D3DXVec3TransformCoord(&hit, &above, &shadow);
    expectVector(hit, D3DXVECTOR3(1, 2, 0));
}

TEST(D3DX8Math, VectorHelpersAndColours)
{
    const D3DXVECTOR3 zero(0, 0, 0);
    D3DXVECTOR3 n;
    // A vector without length has no direction; the result is zero, not a division by zero.
    D3DXVec3Normalize(&n, &zero);
    expectVector(n, zero);
    const D3DXVECTOR3 v(3, 0, 4);
    EXPECT_FLOAT_EQ(D3DXVec3Length(&v), 5.0f);

    const D3DXCOLOR colour(0x80FF4000u);
    EXPECT_FLOAT_EQ(colour.r, 1.0f);
    EXPECT_NEAR(colour.a, 128.0f / 255.0f, 1e-6f);
    EXPECT_EQ(static_cast<DWORD>(colour), 0x80FF4000u);
    // Components are clamped to 0 to 1 before packing: 2 gives FF and -1 gives 00, while 0.5 * 255
    // = 127.5 rounds up to 80 hex.
    EXPECT_EQ(static_cast<DWORD>(D3DXCOLOR(2.0f, -1.0f, 0.5f, 1.0f)), 0xFFFF0080u);

    D3DVIEWPORT8 viewport = {10, 20, 200, 100, 0.0f, 1.0f};
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const D3DXVECTOR3 clip(1, 1, 0.5f);
    D3DXVECTOR3 screen, back;
    D3DXVec3Project(&screen, &clip, &viewport, &identity, &identity, &identity);
    // x is 10 + (1 + 1) / 2 * 200 = 210. Screen y grows downwards, so clip y 1 is the top edge,
    // 20.
    expectVector(screen, D3DXVECTOR3(210, 20, 0.5f));
    D3DXVec3Unproject(&back, &screen, &viewport, &identity, &identity, &identity);
    expectVector(back, clip);
}

}  // namespace
