// The camera model against views computed by hand: pan, orbit, dolly with its limits, window zoom
// and fitting, near and far planes, the record sanitiser and the small record utilities.
#include "engine/core/client/ViewParamsUtilities.h"
#include "engine/core/client/VectorUtilities.h"
#include "engine/core/client/tvSimpleView.h"
#include "engine/core/client/tvhViewWrapper.h"

#include "SceneFixture.h"
#include "engine/render/RenderParamsStruct_TYP.h"
#include "win32/user/User.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace tolmvis;

namespace {

constexpr float kTolerance = 1e-5f;

// Takes the actual value first and the expected coordinates after it, the other way round from the
// gtest macros.
void ExpectVector(const D3DVECTOR& actual, float x, float y, float z)
{
    EXPECT_NEAR(x, actual.x, kTolerance);
    EXPECT_NEAR(y, actual.y, kTolerance);
    EXPECT_NEAR(z, actual.z, kTolerance);
}

// A valid camera 10 units in front of the origin along -y, z up, with a 2 x 2 window.
tvSimpleView FrontCamera()
{
    tvSimpleView camera;
    camera.SetCamera(D3DXVECTOR3(0, -10, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    // Near and far are set through the record itself. The window is not touched, so it keeps its
    // default edges at -1 and 1.
    camera.Params()->nearPlane = 1;
    camera.Params()->farPlane = 20;
    return camera;
}

TEST(CameraModel, NewCameraDefaults)
{
    tvSimpleView camera;
    EXPECT_FALSE(camera.IsValid());
    // A reference into the camera, so later checks on p see the live record.
    const ViewParamsStruct_TYP& p = *camera.Params();
    // The default eye (-1, -2, 1) / sqrt(6) has length 1.
    const float s = 1.0f / std::sqrt(6.0f);
    ExpectVector(p.eye, -s, -2 * s, s);
    ExpectVector(p.up, 0, 0, 1);
    EXPECT_FLOAT_EQ(0.1f, p.nearPlane);
    EXPECT_FLOAT_EQ(2.0f, p.farPlane);
    EXPECT_EQ(0, p.parallel);
    EXPECT_EQ(123, camera.GetTypeId());
    // An invalid camera refuses the window operations.
    EXPECT_FALSE(camera.SetWindowHeight(4));
    // A height of 4 would have moved the top edge to 2.
    EXPECT_FLOAT_EQ(1.0f, p.windowTop);

    ViewParamsStruct_TYP parallel;
    // With both flags set, the record differs from a new camera's: it looks down from z = 1 with y
    // up, is parallel, and has its near plane at 0.
    InitDefaultViewParams(&parallel, true, true);
    ExpectVector(parallel.eye, 0, 0, 1);
    ExpectVector(parallel.up, 0, 1, 0);
    EXPECT_EQ(0.0f, parallel.nearPlane);
    EXPECT_EQ(1, parallel.autoNearFar);
    EXPECT_EQ(-1.0f, parallel.secondBottom);
}

TEST(CameraModel, PanAndOrbit)
{
    tvSimpleView camera = FrontCamera();
    D3DXVECTOR3 lookAt, right, up;
    EXPECT_TRUE(camera.GetCameraFrame(&lookAt, &right, &up));
    // The view direction is +y and up is +z, and their cross product, taken in that order, is +x.
    ExpectVector(right, 1, 0, 0);
    ExpectVector(up, 0, 0, 1);
    camera.Pan(D3DXVECTOR2(2, 3));
    // Eye and look-at point both move by 2 * right + 3 * up = (2, 0, 3), so direction and distance
    // stay as they were.
    ExpectVector(camera.Params()->eye, 2, -10, 3);
    ExpectVector(camera.Params()->lookAt, 2, 0, 3);

    // A quarter turn about the look-at point, then about the eye.
    camera = FrontCamera();
    camera.Orbit(float(M_PI / 2), 0, false);
    ExpectVector(camera.Params()->eye, 10, 0, 0);
    ExpectVector(camera.Params()->up, 0, 0, 1);
    camera = FrontCamera();
    camera.Orbit(float(M_PI / 2), 0, true);
    // The same positive angle turns the other way here: around the look-at point the eye went
    // counter-clockwise seen from +z, while around the eye the look-at point goes clockwise, from
    // +y to +x.
    ExpectVector(camera.Params()->eye, 0, -10, 0);
    ExpectVector(camera.Params()->lookAt, 10, -10, 0);

    // A tilt turns eye and up about the camera's horizontal axis.
    camera = FrontCamera();
    camera.Orbit(0, 0.5f, false);
    // A positive tilt lowers the eye, to z of about -4.8. Up turns by the same angle and stays
    // perpendicular to the view direction.
    ExpectVector(camera.Params()->eye, 0, -10 * std::cos(0.5f), -10 * std::sin(0.5f));
    ExpectVector(camera.Params()->up, 0, -std::sin(0.5f), std::cos(0.5f));
}

TEST(CameraModel, DollyWithinTheSceneLimits)
{
    const BoundingBox unit = {-1, -1, -1, 1, 1, 1};
    tvSimpleView camera = FrontCamera();
    camera.Dolly(unit, 0.5f);
    const ViewParamsStruct_TYP& p = *camera.Params();
    // The factor scales the distance to the look-at point: 10 * 0.5 = 5. The box then lies between
    // 4 and 6 units from the eye, and the 3.8 and 6.3 below leave five percent of each as margin.
    ExpectVector(p.eye, 0, -5, 0);
    // Near and far around the box seen from 5 units: 3.8 and 6.3, near then clamped to (3.8 + 1.5) / 3.
    EXPECT_NEAR((3.8f + 1.5f) / 3, p.nearPlane, kTolerance);
    EXPECT_NEAR(6.3f, p.farPlane, kTolerance);
    // Both windows scale with the distance, 1 * 0.5 = 0.5, which keeps the angle of view
    // unchanged.
    EXPECT_FLOAT_EQ(-0.5f, p.windowLeft);
    EXPECT_FLOAT_EQ(0.5f, p.secondTop);

    // A limit blocks only movement that leads further out of range. The distance is not snapped to
    // the limit: 0.08 stays 0.08 and does not become 0.1.
    const struct {
        float distance, diagonal, factor, expected;
    } cases[] = {
        {0.08f, 100, 0.5f, 0.08f},  // below the lower limit of 0.1: no closer
        {0.08f, 100, 2.0f, 0.16f},  // but out again
        {400, 10, 2.0f, 400},       // beyond the upper limit of 300: no farther
        {400, 10, 0.5f, 200},
        {10, 10, 1.0f, 10},
    };
    for (const auto& c : cases) {
        tvSimpleView view;
        view.SetCamera(D3DXVECTOR3(0, -c.distance, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
        // Half the edge of a cube with the given space diagonal: a diagonal of 100 gives an edge
        // of 57.7 and a half edge of 28.9.
        const float h = c.diagonal / std::sqrt(3.0f) / 2;
        view.Dolly({-h, -h, -h, h, h, h}, c.factor);
        // The camera sits on the negative y axis, so the distance appears there with its sign
        // reversed. The tolerance is wider because distances go up to 400.
        EXPECT_NEAR(-c.expected, view.Params()->eye.y, 1e-4f) << c.distance << " x " << c.factor;
    }
}

TEST(CameraModel, WindowZoomAndFitting)
{
    tvSimpleView camera = FrontCamera();
    camera.SetWindowRect(D3DXVECTOR2(0, 1), D3DXVECTOR2(2, 3));
    camera.ZoomWindow(2);
    D3DXVECTOR2 low, high;
    EXPECT_TRUE(camera.GetWindowRect(&low, &high));
    // The zoom keeps the centre (1, 2) and doubles the half size from 1 to 2, giving -1 to 3
    // across and 0 to 4 upwards.
    EXPECT_EQ(D3DXVECTOR2(-1, 0), low);
    EXPECT_EQ(D3DXVECTOR2(3, 4), high);
    EXPECT_EQ(3.0f, camera.Params()->secondRight);

    camera = FrontCamera();
    EXPECT_TRUE(camera.FitWindowAspect(2, true));  // 2 x 2 grows to 4 x 2
    EXPECT_FLOAT_EQ(4.0f, camera.Params()->windowRight - camera.Params()->windowLeft);
    // Works on the 4 x 2 window left by the call above: width 4 / aspect 8 = height 0.5, which
    // puts the top edge at 0.25.
    EXPECT_TRUE(camera.FitWindowAspect(8, false));  // 4 x 2 shrinks to 4 x 0.5
    EXPECT_FLOAT_EQ(0.25f, camera.Params()->windowTop);

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DXVECTOR2 place;
    // With an identity matrix, x and y of the point already are normalised coordinates, and a
    // window from -1 to 1 maps them to themselves.
    FrontCamera().ProjectToWindow(&place, D3DXVECTOR3(0.5f, -0.5f, 0), identity);
    EXPECT_EQ(D3DXVECTOR2(0.5f, -0.5f), place);
}

TEST(CameraModel, NearAndFarClamping)
{
    // In the first and last row far is too close and is moved to 0.5 beyond the resulting near:
    // 0.075 + 0.5 = 0.575 and 0.5 + 0.5 = 1. In the third row near 5 is first brought down to 0.95
    // of the distance and then reduced as in the dolly test, (0.95 + 1.5) / 3 = 0.817.
    const struct {
        float distance, nearIn, farIn, nearOut, farOut;
    } cases[] = {
        {10, 0.05f, 0.2f, 0.075f, 0.575f},
        {100, 40, 50, 10, 50},
        {1, 5, 6, (0.95f + 1.5f) / 3, 6},  // never beyond the look-at point
        {10, 0.5f, 0.7f, 0.5f, 1.0f},
    };
    for (const auto& c : cases) {
        float n = c.nearIn, f = c.farIn;
        ClampNearFar(c.distance, &n, &f);
        EXPECT_NEAR(c.nearOut, n, kTolerance) << c.nearIn;
        EXPECT_NEAR(c.farOut, f, kTolerance) << c.farIn;
    }
    float low = 0, high = 0;
    // A single NaN coordinate makes the box unusable, whatever the direction.
    EXPECT_FALSE(BoxExtentAlong({0, 0, NAN, 1, 1, 1}, D3DXVECTOR3(1, 0, 0), &low, &high));
    EXPECT_TRUE(BoxExtentAlong({0, 0, 0, 1, 2, 3}, D3DXVECTOR3(0, 0.6f, 0.8f), &low, &high));
    EXPECT_FLOAT_EQ(0.0f, low);
    // The corner (1, 2, 3) reaches furthest along the direction: 0.6 * 2 + 0.8 * 3 = 3.6. The
    // corner at the origin gives the low end, 0.
    EXPECT_FLOAT_EQ(3.6f, high);
}

TEST(CameraModel, SanitiserReplacesOnlyWhatIsOutOfRange)
{
    ViewParamsStruct_TYP sane = *FrontCamera().Params();
    // A non-zero reserved byte shows that the sanitiser does not clear what it has no rule for;
    // the comparison covers the whole record.
    sane.reserved[0] = 7;
    ViewParamsStruct_TYP copy = sane;
    SanitizeViewParams(&copy);
    EXPECT_EQ(0, std::memcmp(&sane, &copy, sizeof copy));

    copy.nearPlane = NAN;
    copy.farPlane = 1e6f;
    // One bad edge of the second window is enough to reset both windows.
    copy.secondLeft = 2e5f;
    SanitizeViewParams(&copy);
    EXPECT_FLOAT_EQ(0.1f, copy.nearPlane);
    EXPECT_FLOAT_EQ(100.0f, copy.farPlane);
    // The whole window falls back to the default, upright.
    EXPECT_EQ(-1.0f, copy.secondLeft);
    EXPECT_EQ(1.0f, copy.windowTop);
    EXPECT_EQ(-1.0f, copy.windowBottom);
    // The camera vectors were in range and survive the repair of planes and window.
    ExpectVector(copy.eye, 0, -10, 0);

    copy.lookAt.y = 20000;
    SanitizeViewParams(&copy);
    // One bad look-at coordinate replaces eye, look-at and up together, as mixing old and new
    // vectors could give a useless camera. The fallback eye (1, 0, 0) is not the one of a new
    // camera.
    ExpectVector(copy.eye, 1, 0, 0);
    ExpectVector(copy.lookAt, 0, 0, 0);
    ExpectVector(copy.up, 0, 0, 1);
}

TEST(CameraModel, StateRoundTrip)
{
    tvSimpleView camera = FrontCamera();
    camera.Params()->autoNearFar = 1;
    CameraStateRecord state;
    // The fill pattern makes the bytes that SaveState leaves alone recognisable.
    std::memset(&state, 0xAB, sizeof state);
    camera.SaveState(&state);
    EXPECT_EQ(1, state.bytes[8]);
    EXPECT_EQ(1, state.bytes[122]);
    EXPECT_EQ(0xAB, state.bytes[86]);  // the caller's bytes stay
    float eyeY = 0;
    // The eye's y is stored at byte 13, which is not aligned for a float, so it is copied out and
    // not read through a cast.
    std::memcpy(&eyeY, state.bytes + 13, 4);
    EXPECT_EQ(-10.0f, eyeY);

    tvSimpleView restored;
    restored.RestoreState(state);
    EXPECT_TRUE(restored.IsValid());
    // Only the first 78 bytes of the record are compared; the rest is not part of this check.
    EXPECT_EQ(0, std::memcmp(camera.Params(), restored.Params(), 78));
}

TEST(ClientUtilities, PolarAnglesAndBoxes)
{
    const struct {
        D3DXVECTOR3 v;
        float length, azimuth, elevation;
    } cases[] = {
        {{0, 0, 2}, 2, 0, float(M_PI / 2)},
        {{0, 0, -1}, 1, 0, -float(M_PI / 2)},
        {{1, 1, 0}, std::sqrt(2.0f), float(M_PI / 4), 0},
        {{0, 0, 0}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        float length = -1, azimuth = -1, elevation = -1;
        VectorToPolar(c.v, &length, &azimuth, &elevation);
        EXPECT_FLOAT_EQ(c.length, length);
        EXPECT_FLOAT_EQ(c.azimuth, azimuth);
        EXPECT_FLOAT_EQ(c.elevation, elevation);
    }

    BoundingBox box = {1, 1, 1, 0, 0, 0};  // invalid: becomes the other
    BoundingBox::Union(box, {0, 0, 0, 1, 1, 1});
    BoundingBox::Union(box, {-1, 0.5f, 0, 0, 2, 0.5f});
    BoundingBox::Union(box, {5, 5, 5, 4, 4, 4});  // invalid: ignored
    D3DXVECTOR3 centre, corners[8];
    BoundingBox::Centre(box, &centre);
    // The valid boxes together span (-1, 0, 0) to (1, 2, 1), whose centre is (0, 1, 0.5).
    ExpectVector(centre, 0, 1, 0.5f);
    BoundingBox::Corners(box, corners);
    // Fits an index whose bits pick the upper bound for x, y and z in turn: 5 has bits 0 and 2
    // set, so x and z are at their maximum and y at its minimum.
    ExpectVector(corners[5], 1, 0, 1);

    D3DXMATRIX m, inverse;
    D3DXMatrixTranslation(&m, 1, 2, 3);
    InverseOrIdentity(&inverse, &m);
    D3DXVECTOR3 p;
    Vec3TransformAffine(&p, D3DXVECTOR3(1, 2, 3), inverse);
    ExpectVector(p, 0, 0, 0);

    RenderParamsStruct_TYP params;
    std::memset(&params, 0x5A, sizeof params);
    RenderParamsStruct_TYP::Init(&params);
    EXPECT_EQ(0xFF000000u, params.outlineColour);
    EXPECT_EQ(0xFFFFFFFFu, params.outlineAmbient);
    // Once the two non-zero colours are cleared, the record must be all zero. Since it was filled
    // with 0x5A before Init, a byte that Init skipped would show.
    params.outlineColour = params.outlineAmbient = 0;
    RenderParamsStruct_TYP zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(0, std::memcmp(&zero, &params, sizeof zero));
}

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

class ViewWrapperTest : public rendertest::RenderFixture {};

TEST_F(ViewWrapperTest, WindowFittedToABackBuffer)
{
    Start();
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = PlainWindowProc;
    windowClass.lpszClassName = "ViewWrapperWindow";
    RegisterClassA(&windowClass);
    // A popup without a border has a client area as large as the window, so the back buffer is 200
    // x 100 with an aspect of 2.
    HWND window = CreateWindowExA(0, "ViewWrapperWindow", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                                  nullptr);
    BackBuffer_* backBuffer = nullptr;
    ASSERT_EQ(S_OK, CreateBackBuffer(window, &backBuffer, nullptr));

    // Fitting the 2 x 2 window to aspect 2 gives either 2 x 1 or 4 x 2. An unknown mode is refused
    // and leaves the window alone. Since the window is square, modes 0 and 3 agree here, and so do
    // 1 and 2.
    const struct {
        int mode;
        bool result;
        float width, height;
    } cases[] = {{0, true, 2, 1}, {1, true, 4, 2}, {2, true, 4, 2}, {3, true, 2, 1}, {7, false, 2, 2}};
    for (const auto& c : cases) {
        // A fresh view for each mode, so that no case starts from the window fitted by the one
        // before.
        tvhViewWrapper view(*FrontCamera().Params());
        ASSERT_TRUE(view.IsValid());
        EXPECT_EQ(c.result, view.FitToBackBuffer(backBuffer, c.mode)) << c.mode;
        ViewParamsStruct_TYP p;
        ASSERT_TRUE(view.GetParams(&p));
        EXPECT_FLOAT_EQ(c.width, p.windowRight - p.windowLeft) << c.mode;
        EXPECT_FLOAT_EQ(c.height, p.windowTop - p.windowBottom) << c.mode;
        EXPECT_FLOAT_EQ(p.windowTop, p.secondTop);
    }

    // The camera's view-projection is the engine view's.
    tvhViewWrapper view(*FrontCamera().Params());
    tvSimpleView camera(&view);
    ASSERT_TRUE(camera.IsValid());
    D3DXMATRIX fromCamera, fromView;
    ASSERT_TRUE(camera.GetViewProjection(&fromCamera));
    ASSERT_EQ(S_OK, ViewGetViewProjection(view.Get(), &fromView));
    // Compared byte for byte, without a tolerance: the camera has to deliver the engine's own
    // result.
    EXPECT_EQ(0, std::memcmp(&fromCamera, &fromView, sizeof fromView));
    EXPECT_FALSE(tvSimpleView().GetViewProjection(&fromCamera));

    tvhViewWrapper empty;
    // A wrapper without a view refuses the operation.
    EXPECT_FALSE(empty.SetWindowHeight(1));
    ReleaseBackBuffer(&backBuffer);
    DestroyWindow(window);
}

}  // namespace
