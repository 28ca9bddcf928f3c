/*
 * Checks the engine's view objects: the parameter record, the matrices derived from it, aspect
 * fitting, projections for single parts of a back buffer, and frustum planes. The fixture scripts
 * two adjacent monitors before it starts the engine, and holds one view and one back buffer, which
 * tests fill and the teardown releases. Expected projections are built with D3DX from the view's
 * window, which lies in the plane of the look-at point and is scaled by near / distance to reach
 * the near plane. What a view applies is read back from the transforms stored by a scripted
 * device.
 */
#include "EngineFixture.h"
#include "FailingAllocations.h"

#include "engine/core/BackBufferPart_.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/Device_.h"
#include "engine/core/View_.h"

#include "support/FailingNew.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>

namespace enginetest {
namespace {

// Compares element by element with an absolute tolerance, and names row and column on a mismatch.
void ExpectMatrixNear(const D3DXMATRIX& expected, const D3DXMATRIX& actual)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected.m[r][c], actual.m[r][c], 1e-5f) << r << "," << c;
}

class Views : public EngineFixture {
protected:
    void SetUp() override
    {
        // The two monitors share the edge at x = 1280, so a window across that edge gets one back
        // buffer part on each. Both adapters have to be in place before Start.
        d3d.adapters[0].monitor = {0, 0, 1280, 1024};
        ScriptedAdapter second;
        second.monitor = {1280, 0, 2560, 1024};
        d3d.adapters.push_back(second);
        ASSERT_EQ(S_OK, Start());
    }
    void TearDown() override
    {
        // View and back buffer go while the engine still runs; the base class ends it afterwards.
        // Results are ignored because a test may have left either pointer null.
        ReleaseView(&view);
        ReleaseBackBuffer(&backBuffer);
        EngineFixture::TearDown();
    }
    void MakeBackBuffer(const RECT& client)
    {
        // Dropping the old buffer first lets a test call this repeatedly. A failed ASSERT here
        // leaves only this helper, not the calling test.
        ReleaseBackBuffer(&backBuffer);
        ASSERT_EQ(S_OK, CreateBackBuffer(windows.AddWindow(client), &backBuffer, nullptr));
    }
    void MakePerspectiveView()
    {
        // The eye is 10 units from the look-at point and the near plane is at 1, so window sizes
        // shrink by 1 / 10 at the near plane. The up vector has length 2 on purpose, as a view has
        // to normalise it.
        const D3DVECTOR eye = {0, 0, 10}, at = {0, 0, 0}, up = {0, 2, 0};
        ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, 0, 4.0f, 3.0f, 1.0f, 100.0f, &view));
    }

    View_* view = nullptr;
    BackBuffer_* backBuffer = nullptr;
};

TEST_F(Views, CreateViewStoresACentredWindowAndAUnitUpVector)
{
    const D3DVECTOR eye = {1, 2, 3}, at = {4, 5, 6}, up = {0, 0, 5};
    ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, 1, 4.0f, 3.0f, 0.5f, 50.0f, &view));
    float l, r, t, b;
    ASSERT_EQ(S_OK, ViewGetWindow(view, &l, &r, &t, &b));
    // Width 4 and height 3 are split evenly about the centre: -2 to 2 across and -1.5 to 1.5
    // upwards.
    EXPECT_EQ(-2.0f, l);
    EXPECT_EQ(2.0f, r);
    EXPECT_EQ(1.5f, t);
    EXPECT_EQ(-1.5f, b);
    ViewParamsStruct_TYP p;
    ASSERT_EQ(S_OK, ViewGetParams(view, &p));
    // The up vector was given with length 5 and is stored with length 1.
    EXPECT_EQ(1.0f, p.up.z);
    // The second window starts out equal to the first.
    EXPECT_EQ(-2.0f, p.secondLeft);
    EXPECT_EQ(-1.5f, p.secondBottom);
    EXPECT_EQ(1, p.parallel);
    EXPECT_EQ(0, p.autoNearFar);
    D3DVECTOR gotEye, gotAt;
    // The up output may be null when the caller does not want it.
    ASSERT_EQ(S_OK, ViewGetCamera(view, &gotEye, &gotAt, nullptr));
    EXPECT_EQ(6.0f, gotAt.z);
}

TEST_F(Views, ArgumentsAndTheEngineAreCheckedFirst)
{
    EXPECT_EQ(E_INVALIDARG, CreateView(nullptr, nullptr, nullptr, 0, 1, 1, 1, 2, nullptr));
    EXPECT_EQ(E_INVALIDARG, ViewGetWindow(nullptr, nullptr, nullptr, nullptr, nullptr));
    D3DXMATRIX m;
    EXPECT_EQ(E_INVALIDARG, ViewGetViewProjection(nullptr, &m));
    EXPECT_EQ(E_INVALIDARG, ReleaseView(nullptr));
    MakePerspectiveView();
    ViewAddRef(view);
    View_* second = view;
    // The count went from 1 to 2 with ViewAddRef. Releasing through the second pointer clears that
    // pointer and takes the count back to 1, so the object behind view stays alive.
    EXPECT_EQ(S_OK, ReleaseView(&second));
    EXPECT_EQ(nullptr, second);
    EXPECT_EQ(1, view->m_refCount);

    // Loops on the global pointer itself, so it does not matter how many TVStop calls it takes to
    // end the engine.
    while (g_pAllGlobals)
        TVStop();
    View_* none = nullptr;
    // The output pointer is valid this time, so the error comes from the stopped engine and is
    // E_FAIL, not E_INVALIDARG.
    EXPECT_EQ(E_FAIL, CreateView(nullptr, nullptr, nullptr, 0, 1, 1, 1, 2, &none));
    EXPECT_EQ(E_FAIL, ViewGetWindow(view, nullptr, nullptr, nullptr, nullptr));
    delete view;  // the engine is gone; its views are plain objects now
    // Cleared so that the teardown does not release the deleted view.
    view = nullptr;
}

TEST_F(Views, FailedAllocationIsReportedAsAnError)
{
    // Starts as a non-null value, so that null afterwards proves CreateView wrote the output even
    // though it failed.
    View_* failed = reinterpret_cast<View_*>(1);
    FailMallocAfter(2);  // the third of the five matrices
    const D3DVECTOR v = {0, 0, 1}, at = {0, 0, 0};
    EXPECT_EQ(E_OUTOFMEMORY, CreateView(&v, &at, &v, 0, 1, 1, 1, 2, &failed));
    FailMallocAfter(-1);
    EXPECT_EQ(nullptr, failed);
}

TEST_F(Views, NewParamsComeBackUnchangedAndReachTheMatrices)
{
    MakePerspectiveView();
    D3DXMATRIX before;
    // The matrix is asked for once with the old parameters, so that a result kept from them would
    // show in the comparison after ViewSetParams.
    ASSERT_EQ(S_OK, ViewGetViewProjection(view, &before));

    ViewParamsStruct_TYP p;
    std::memset(&p, 0xA5, sizeof p);  // every byte, padding too, must come back
    p.eye = {3, 4, 5};
    p.lookAt = {0, 1, 0};
    p.up = {0, 1, 0};
    p.windowLeft = -1;
    p.windowRight = 3;
    p.windowTop = 2;
    p.windowBottom = -1;
    p.nearPlane = 0.5f;
    p.farPlane = 40.0f;
    // Has to be set explicitly: the fill pattern is non-zero and would not ask for a perspective
    // view.
    p.parallel = 0;
    ASSERT_EQ(S_OK, ViewSetParams(view, &p));
    ViewParamsStruct_TYP back;
    ASSERT_EQ(S_OK, ViewGetParams(view, &back));
    EXPECT_EQ(0, std::memcmp(&p, &back, sizeof p));

    D3DXMATRIX after;
    ASSERT_EQ(S_OK, ViewGetViewProjection(view, &after));
    const D3DXVECTOR3 eye(p.eye), at(p.lookAt), up(p.up);
    D3DXMATRIX lookAt, projection, expected;
    D3DXMatrixLookAtRH(&lookAt, &eye, &at, &up);
    // Eye minus look-at is (3, 3, 5), so the distance is the root of 43, about 6.56, and the scale
    // is 0.5 / 6.56, about 0.076.
    const float s = p.nearPlane / std::sqrt(9.0f + 9.0f + 25.0f);
    D3DXMatrixPerspectiveOffCenterRH(&projection, -1 * s, 3 * s, 2 * s, -1 * s, 0.5f, 40.0f);
    // D3DX uses row vectors, so the view matrix comes first and the projection second.
    D3DXMatrixMultiply(&expected, &lookAt, &projection);
    ExpectMatrixNear(expected, after);

    D3DXMATRIX inverse, identity, product;
    ASSERT_EQ(S_OK, ViewGetInverseViewProjection(view, &inverse));
    D3DXMatrixMultiply(&product, &after, &inverse);
    D3DXMatrixIdentity(&identity);
    ExpectMatrixNear(identity, product);
}

TEST_F(Views, EyeAtTheLookAtPointHasNoPerspective)
{
    const D3DVECTOR same = {1, 1, 1}, up = {0, 1, 0};
    // With a distance of zero, near / distance has no value, and each call that needs the
    // perspective projection has to fail.
    ASSERT_EQ(S_OK, CreateView(&same, &same, &up, 0, 4, 3, 1, 100, &view));
    D3DXMATRIX m;
    EXPECT_EQ(E_FAIL, ViewGetViewProjection(view, &m));
    EXPECT_EQ(E_FAIL, ViewGetInverseViewProjection(view, &m));
    MakeBackBuffer({100, 100, 900, 700});
    EXPECT_EQ(E_FAIL, view->Apply(backBuffer->m_parts.at(0)));
    ScriptedDevice* device = static_cast<ScriptedDevice*>(g_pAllGlobals->m_devices.m_primary->m_device);
    // Apply must fail before it touches the device: not even the view matrix may have been set.
    EXPECT_TRUE(device->m_transforms.empty());

    // A parallel view does not need the distance.
    ReleaseView(&view);
    ASSERT_EQ(S_OK, CreateView(&same, &same, &up, 1, 4, 3, 1, 100, &view));
    // The window of a parallel view is not scaled by near / distance. Only the result code is
    // checked here, not the matrix.
    EXPECT_EQ(S_OK, ViewGetViewProjection(view, &m));
}

TEST_F(Views, AspectHelpersFollowTheBackBuffer)
{
    MakePerspectiveView();
    MakeBackBuffer({10, 10, 810, 610});
    float h = 0, w = 0;
    ASSERT_EQ(S_OK, ViewWidthToHeight(view, backBuffer, 4.0f, &h));
    // The back buffer is 800 x 600, so a width of 4 gives 4 * 600 / 800 = 3.
    EXPECT_FLOAT_EQ(3.0f, h);
    ASSERT_EQ(S_OK, ViewHeightToWidth(view, backBuffer, 3.0f, &w));
    EXPECT_FLOAT_EQ(4.0f, w);

    struct Case {
        BYTE grow;
        float w, h;
        float expectedW, expectedH;
    } cases[] = {
        {1, 4, 4, 16.0f / 3.0f, 4},  // grown until it contains the square
        {0, 4, 4, 4, 3},             // shrunk to fit inside it
        {1, 8, 3, 8, 6},
        {0, 8, 3, 4, 3},
    };
    // The shape wanted is 4:3. An 8 x 3 window is too wide for it, so growing raises the height to
    // 8 * 3 / 4 = 6, while shrinking cuts the width to 3 * 4 / 3 = 4.
    for (const Case& c : cases) {
        float cw = c.w, ch = c.h;
        ASSERT_EQ(S_OK, ViewFitAspect(view, backBuffer, c.grow, &cw, &ch));
        EXPECT_FLOAT_EQ(c.expectedW, cw);
        EXPECT_FLOAT_EQ(c.expectedH, ch);
    }

    // An empty side is refused, also where it would be divided by.
    for (const RECT& empty : {RECT{0, 0, 800, 0}, RECT{0, 0, 0, 600}}) {
        MakeBackBuffer(empty);
        // Set to 7 so that the zeros below prove that a failing call still writes its output.
        h = w = 7;
        EXPECT_EQ(E_FAIL, ViewWidthToHeight(view, backBuffer, 4.0f, &h));
        EXPECT_EQ(0.0f, h);
        EXPECT_EQ(E_FAIL, ViewHeightToWidth(view, backBuffer, 3.0f, &w));
        EXPECT_EQ(0.0f, w);
        float fw = 4, fh = 4;
        EXPECT_EQ(E_FAIL, ViewFitAspect(view, backBuffer, 1, &fw, &fh));
    }
}

TEST_F(Views, PartProjectionsCoverTheirPieceOfTheWindow)
{
    MakePerspectiveView();
    // 800 x 500 across the two monitors: 280 pixels on the primary, 520 on the second.
    MakeBackBuffer({1000, 100, 1800, 600});
    // The split at x = 1280 gives two parts, the primary monitor's part first.
    ASSERT_EQ(2u, backBuffer->m_parts.size());
    BackBufferPart_* left = backBuffer->m_parts[0];
    BackBufferPart_* right = backBuffer->m_parts[1];
    const float s = 1.0f / 10.0f;  // near / distance

    ASSERT_EQ(S_OK, view->SetupPartProjection(left));
    D3DXMATRIX got, expected;
    ASSERT_EQ(S_OK, view->GetPartProjection(&got));
    // The window is 4 units wide over 800 pixels, so 280 pixels are 1.4 units and the seam lies at
    // -2 + 1.4 = -0.6. Both parts use this same value, which leaves neither gap nor overlap
    // between them.
    const float split = -2 + 280 * 4.0f / 800;
    D3DXMatrixPerspectiveOffCenterRH(&expected, -2 * s, split * s, -1.5f * s, 1.5f * s, 1, 100);
    ExpectMatrixNear(expected, got);

    // Asked again for the same part nothing is rebuilt; another part rebuilds.
    view->m_partProjection->_11 = 123.0f;
    // The 123 written into the matrix acts as a marker: a rebuild would overwrite it.
    ASSERT_EQ(S_OK, view->SetupPartProjection(left));
    EXPECT_EQ(123.0f, view->m_partProjection->_11);
    ASSERT_EQ(S_OK, view->SetupPartProjection(right));
    ASSERT_EQ(S_OK, view->GetPartProjection(&got));
    D3DXMatrixPerspectiveOffCenterRH(&expected, split * s, 2 * s, -1.5f * s, 1.5f * s, 1, 100);
    ExpectMatrixNear(expected, got);

    // Apply puts the part projection and the view matrix on the part's device.
    ASSERT_EQ(S_OK, view->Apply(right));
    // Taken from the part, not from the primary device, because the right part belongs to the
    // second monitor.
    ScriptedDevice* device = static_cast<ScriptedDevice*>(right->m_device->m_device);
    ExpectMatrixNear(got, device->m_transforms.at(D3DTS_PROJECTION));
    D3DXMATRIX viewMatrix;
    ASSERT_EQ(S_OK, view->GetViewMatrix(&viewMatrix));
    ExpectMatrixNear(viewMatrix, device->m_transforms.at(D3DTS_VIEW));
    D3DXMATRIX partViewProjection, product;
    ASSERT_EQ(S_OK, view->GetPartViewProjection(&partViewProjection));
    D3DXMatrixMultiply(&product, &viewMatrix, &got);
    ExpectMatrixNear(product, partViewProjection);

    // A record change invalidates the part projection.
    view->SetNearFar(2, 50);
    // GetPartProjection does not rebuild a stale matrix itself; it fails instead of returning the
    // one for the old planes.
    EXPECT_EQ(E_FAIL, view->GetPartProjection(&got));
}

// Planes asked for where the list cannot grow: E_OUTOFMEMORY with the list as it was; the next
// call with memory appends all six.
TEST_F(Views, FrustumPlanesThatMemoryRunsShortForLeaveTheListAsItWas)
{
    MakePerspectiveView();
    // One recognisable plane, so that both a lost and a changed entry would show. A list built
    // with one element has to allocate to take six more.
    std::vector<D3DXPLANE> planes = {D3DXPLANE(1, 2, 3, 4)};
    HRESULT hr = S_OK;
    {
        // The block limits the refusal to this one call; the second GetFrustumPlanes below needs
        // memory again.
        const testsupport::FailNthAllocation fail(1, true, testsupport::CountedThreads::Calling);
        try {
            hr = view->GetFrustumPlanes(planes);
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "std::bad_alloc thrown through GetFrustumPlanes";
        }
        // Shows that the call really ran into the refused allocation and did not try another one
        // after it.
        EXPECT_EQ(1u, fail.Refused());
    }
    EXPECT_EQ(E_OUTOFMEMORY, hr);
    ASSERT_EQ(1u, planes.size());
    EXPECT_EQ(D3DXPLANE(1, 2, 3, 4), planes[0]);
    EXPECT_EQ(S_OK, view->GetFrustumPlanes(planes));
    EXPECT_EQ(7u, planes.size());
}

TEST_F(Views, FrustumPlanesBoundTheRegionBetweenNearAndFarInsideTheWindow)
{
    MakePerspectiveView();  // eye (0,0,10) looking at the origin, window 4 x 3 there, near 1, far 100
    // A dummy entry shows that planes are appended; it is erased before the checks, as it would
    // count as a seventh plane.
    std::vector<D3DXPLANE> planes = {D3DXPLANE(0, 0, 0, 0)};
    ASSERT_EQ(S_OK, view->GetFrustumPlanes(planes));
    ASSERT_EQ(7u, planes.size());  // appended
    planes.erase(planes.begin());

    // Tells for each plane on which side the point lies. Only the sign counts, so the planes need
    // not be normalised.
    auto side = [&](const D3DXVECTOR3& p) {
        std::vector<int> signs;
        for (const D3DXPLANE& q : planes)
            signs.push_back(q.a * p.x + q.b * p.y + q.c * p.z + q.d > 0 ? 1 : -1);
        return signs;
    };
    const std::vector<int> inside = side(D3DXVECTOR3(0, 0, 0));
    // Every plane faces the same way: all normals point inwards (or all outwards).
    for (int sign : inside)
        EXPECT_EQ(inside[0], sign);
    // Points just inside: 1.9 and 1.4 against half sizes of 2 and 1.5, and z = 8.5 and -89, which
    // are 1.5 and 99 units from the eye, against 1 and 100.
    for (const D3DXVECTOR3& p : {D3DXVECTOR3(1.9f, 1.4f, 0), D3DXVECTOR3(-1.9f, -1.4f, 0), D3DXVECTOR3(0, 0, 8.5f),
                                 D3DXVECTOR3(0, 0, -89)})
        EXPECT_EQ(inside, side(p)) << p.x << " " << p.y << " " << p.z;
    // One point beyond each of the six planes. On the axis, z = 9.5 is 0.5 units from the eye,
    // before the near plane, and z = -91 is 101 units away, past the far plane.
    for (const D3DXVECTOR3& p : {D3DXVECTOR3(2.1f, 0, 0), D3DXVECTOR3(-2.1f, 0, 0), D3DXVECTOR3(0, 1.6f, 0),
                                 D3DXVECTOR3(0, -1.6f, 0), D3DXVECTOR3(0, 0, 9.5f), D3DXVECTOR3(0, 0, -91)})
        EXPECT_NE(inside, side(p)) << p.x << " " << p.y << " " << p.z;
}

}  // namespace
}  // namespace enginetest
