// The engine on the real graphics layer, without a display: start, a back buffer for a window of
// the headless window system, a view applied to its part, and a clean stop.
#include "engine/core/AllGlobals_.h"
#include "engine/core/BackBufferPart_.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/Device_.h"
#include "engine/core/View_.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/user/User.h"

#include <gtest/gtest.h>

namespace {

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(EngineHeadless, StartsDrawsIntoAWindowsBackBufferThroughAViewAndStops)
{
    auto backend = korvelin::headless::Install(1600, 1000);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = PlainWindowProc;
    windowClass.lpszClassName = "EngineHeadlessView";
    RegisterClassA(&windowClass);
    // A popup without a frame has a client area equal to the whole window: 640 x 480 at (100, 80)
    // on the 1600 x 1000 screen.
    HWND window = CreateWindowExA(0, "EngineHeadlessView", "view", WS_POPUP | WS_VISIBLE, 100, 80, 640, 480, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);

    ASSERT_EQ(S_OK, TVStart(nullptr));
    AllDevices_& devices = g_pAllGlobals->m_devices;
    ASSERT_NE(nullptr, devices.m_primary);
    ASSERT_NE(nullptr, devices.m_primary->m_device);
    UINT primaryWidth = 0, primaryHeight = 0;
    EXPECT_EQ(S_OK, GetPrimaryBackBufferSize(&primaryWidth, &primaryHeight));
    EXPECT_GT(primaryWidth, 0u);

    BackBuffer_* backBuffer = nullptr;
    int32_t status = 1;
    ASSERT_EQ(S_OK, CreateBackBuffer(window, &backBuffer, &status));
    EXPECT_EQ(BACKBUFFER_OK, status);
    UINT width = 0, height = 0;
    ASSERT_EQ(S_OK, BackBufferGetSize(backBuffer, &width, &height));
    EXPECT_EQ(640u, width);
    EXPECT_EQ(480u, height);
    // The back buffer's rectangle is in screen coordinates, while the part's rectangle checked
    // below is relative to the window and so starts at 0, 0.
    EXPECT_EQ(100, backBuffer->m_clientRect.left);
    ASSERT_FALSE(backBuffer->m_parts.empty());
    BackBufferPart_* part = backBuffer->m_parts[0];
    EXPECT_EQ(devices.m_primary, part->m_device);
    EXPECT_EQ(0, part->m_clientRect.left);
    EXPECT_EQ(0, part->m_clientRect.top);

    const D3DVECTOR eye = {0, 2, 10}, at = {0, 0, 0}, up = {0, 1, 0};
    View_* view = nullptr;
    ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, 0, 4.0f, 3.0f, 0.5f, 100.0f, &view));
    // Apply has to put the view's projection on the device: the matrix read back from the device
    // must equal the one the view computes for its part.
    ASSERT_EQ(S_OK, view->Apply(part));
    D3DXMATRIX applied, expected;
    ASSERT_EQ(S_OK, part->m_device->m_device->GetTransform(D3DTS_PROJECTION, &applied));
    ASSERT_EQ(S_OK, view->GetPartProjection(&expected));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(expected.m[r][c], applied.m[r][c]);
    D3DVECTOR corner;
    // Takes screen coordinates: (100, 80) is the window's upper left corner, which becomes x = -1
    // and y = 1, with y pointing up.
    part->ScreenToNormalized(POINT{100, 80}, &corner);
    EXPECT_FLOAT_EQ(-1.0f, corner.x);
    EXPECT_FLOAT_EQ(1.0f, corner.y);

    // View and back buffer are released while the engine still runs. One TVStop answers the one
    // TVStart, so the globals must be gone right after it.
    EXPECT_EQ(S_OK, ReleaseView(&view));
    EXPECT_EQ(S_OK, ReleaseBackBuffer(&backBuffer));
    EXPECT_EQ(S_OK, TVStop());
    EXPECT_EQ(nullptr, g_pAllGlobals);
    DestroyWindow(window);
}

}  // namespace
