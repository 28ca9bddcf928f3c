// Off-screen passes on a real display: every light-buffer, visibility or impostor pass renders
// through a hidden window of its own and presents it; what the graphics layer keeps to present
// to such a window must go with the window.
#include "d3d8/Statistics.h"
#include "engine/core/AllGlobals_.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/Device_.h"
#include "engine/core/View_.h"
#include "engine/render/CBackBWnd.h"
#include "engine/render/RenderObjects.h"
#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/x11/X11Backend.h"
#include "win32/user/User.h"

#include <gtest/gtest.h>

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime owns the heap then; it answers for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <cstdlib>

namespace {

// Bytes the process holds on its heap now (the sanitizer's count when it owns the heap).
size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

class OffScreenPasses : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        auto backend = korvelin::x11::X11Backend::Open();
        if (!backend)
            GTEST_SKIP() << "the X display does not open";
        korvelin::user::SetBackend(backend);
        korvelin::backend::InstallD3DWindowSystem();
        ASSERT_EQ(S_OK, TVStart(nullptr)) << "no OpenGL";
        const D3DVECTOR eye = {0, -10, 5}, at = {0, 0, 0}, up = {0, 0, 1};
        ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, 0, 4.0f, 4.0f, 1.0f, 100.0f, &m_view));
    }

    void TearDown() override
    {
        if (m_view)
            ReleaseView(&m_view);
        while (g_pAllGlobals)
            TVStop();
        korvelin::user::SetBackend(nullptr);
    }

    // One pass as the light buffers make it: a hidden 512 x 512 window, a back buffer on it, a
    // render call that presents, and both gone again.
    void Pass()
    {
        CBackBWnd window{512, 512};
        ASSERT_NE(nullptr, window.m_hWnd);
        BackBuffer_* backBuffer = nullptr;
        ASSERT_EQ(S_OK, CreateBackBuffer(window.m_hWnd, &backBuffer, nullptr));
        RenderParamsStruct_TYP params = {};
        params.backBuffer = backBuffer;
        params.view = m_view;
        EXPECT_EQ(S_OK, RenderObjects(&params, 0, nullptr, 0, nullptr));
        ReleaseBackBuffer(&backBuffer);
    }

    uint64_t PresentedWindows()
    {
        korvelin::d3d::DeviceStatistics statistics;
        EXPECT_TRUE(korvelin::d3d::GetDeviceStatistics(g_pAllGlobals->m_devices.m_primary->m_device, &statistics));
        return statistics.presentedWindows;
    }

    View_* m_view = nullptr;
};

TEST_F(OffScreenPasses, MemoryStaysFlatOverHundredsOfPasses)
{
    // The first passes settle caches (programs, the scratch targets of presentation).
    for (int i = 0; i < 10; ++i)
        Pass();
    const size_t before = HeapInUse();
    for (int i = 0; i < 200; ++i)
        Pass();
    const size_t after = HeapInUse();
    EXPECT_EQ(0u, PresentedWindows()) << "presentation surfaces of windows that are gone";
    // A 512 x 512 window's surface and picture are about 2 MB: a leak would show as hundreds.
    const double grownMB = (double(after) - double(before)) / (1024.0 * 1024.0);
    EXPECT_LT(grownMB, 24.0) << "the heap grew by " << grownMB << " MB over 200 passes";
}

}  // namespace
