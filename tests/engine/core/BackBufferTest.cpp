#include "EngineFixture.h"

#include "engine/core/BackBufferPart_.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/Device_.h"

#include "support/FailingNew.h"

#include <gtest/gtest.h>

#include <new>

namespace enginetest {
namespace {

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The primary monitor lies right of a small one at the desktop's origin, where the off-screen
// passes put their hidden windows.
class OffScreenTargets : public EngineFixture {
protected:
    void SetUp() override
    {
        d3d.adapters[0].monitor = {300, 0, 1580, 1024};
        ScriptedAdapter small;
        small.monitor = {0, 0, 300, 200};
        small.mode = {300, 200, 60, D3DFMT_X8R8G8B8};
        d3d.adapters.push_back(small);
        ASSERT_EQ(S_OK, Start());
    }
    void TearDown() override
    {
        ReleaseBackBuffer(&backBuffer);
        EngineFixture::TearDown();
    }

    BackBuffer_* backBuffer = nullptr;
};

TEST_F(OffScreenTargets, AHiddenTargetIsRenderedWholeByThePrimaryDevice)
{
    struct Case {
        RECT client;
        bool shown;
        size_t parts;
    } cases[] = {
        // A 512 x 512 light buffer at the origin: one part, however the monitors cut it.
        {{0, 0, 512, 512}, false, 1},
        // The same place on the screen: pieces as the monitors cut it.
        {{0, 0, 512, 512}, true, 2},
        // Hidden and away from every monitor: still drawn.
        {{-4000, -4000, -3872, -3872}, false, 1},
    };
    for (const Case& c : cases) {
        HWND window = windows.AddWindow(c.client);
        windows.windows[window].shown = c.shown;
        ReleaseBackBuffer(&backBuffer);
        ASSERT_EQ(S_OK, CreateBackBuffer(window, &backBuffer, nullptr));
        ASSERT_EQ(c.parts, backBuffer->m_parts.size()) << c.client.left << (c.shown ? " shown" : " hidden");
        if (c.shown)
            continue;
        const BackBufferPart_& part = *backBuffer->m_parts[0];
        const LONG width = c.client.right - c.client.left, height = c.client.bottom - c.client.top;
        EXPECT_EQ(g_pAllGlobals->m_devices.m_primary, part.m_device);
        EXPECT_TRUE(Same(c.client, part.m_screenRect));
        EXPECT_TRUE(Same(RECT{0, 0, width, height}, part.m_clientRect));
        EXPECT_TRUE(Same(RECT{0, 0, width, height}, part.m_presentSource));
        EXPECT_EQ(DWORD(width), part.m_viewport.Width);
        EXPECT_EQ(DWORD(height), part.m_viewport.Height);
    }

    // A hidden window larger than the primary back buffer cannot be drawn whole: it is cut as
    // the monitors cut it.
    HWND huge = windows.AddWindow({0, 0, 2000, 1100});
    windows.windows[huge].shown = false;
    ReleaseBackBuffer(&backBuffer);
    ASSERT_EQ(S_OK, CreateBackBuffer(huge, &backBuffer, nullptr));
    EXPECT_LT(1u, backBuffer->m_parts.size());
}

// A shown window cut by both monitors, its back buffer made with each allocation refused in turn:
// E_OUTOFMEMORY with nothing handed out, or the back buffer with both parts; with memory again
// the back buffer has both.
TEST_F(OffScreenTargets, ABackBufferThatMemoryRunsShortForIsNotMade)
{
    HWND window = windows.AddWindow({0, 0, 512, 512});
    windows.windows[window].shown = true;
    uint64_t failures = 0;
    const testsupport::AllocationSweep sweep = testsupport::SweepAllocationFailures(
        [&](uint64_t n) {
            HRESULT hr = E_FAIL;
            int32_t status = BACKBUFFER_OK;
            bool refused = false;
            {
                const testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::Calling);
                try {
                    hr = CreateBackBuffer(window, &backBuffer, &status);
                } catch (const std::bad_alloc&) {
                    ADD_FAILURE() << "allocation " << n << ": std::bad_alloc thrown through CreateBackBuffer";
                }
                refused = fail.Refused() > 0;
            }
            if (hr != S_OK) {
                ++failures;
                EXPECT_EQ(E_OUTOFMEMORY, hr) << "allocation " << n;
                EXPECT_EQ(BACKBUFFER_FAILED, status) << "allocation " << n;
                EXPECT_EQ(nullptr, backBuffer) << "allocation " << n;
                EXPECT_EQ(S_OK, CreateBackBuffer(window, &backBuffer, &status)) << "allocation " << n;
            }
            EXPECT_EQ(BACKBUFFER_OK, status) << "allocation " << n;
            if (backBuffer) {
                EXPECT_EQ(2u, backBuffer->m_parts.size()) << "allocation " << n;
            }
            ReleaseBackBuffer(&backBuffer);
            return refused;
        },
        1000, 1, 5);
    EXPECT_GT(failures, 0u);
    EXPECT_EQ(failures, sweep.failedRuns);
}

}  // namespace
}  // namespace enginetest
