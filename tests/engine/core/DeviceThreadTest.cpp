#include "EngineFixture.h"

#include "engine/core/BackBuffer_.h"
#include "engine/core/Device_.h"
#include "engine/core/DeviceThread.h"
#include "support/FailingNew.h"
#include "support/RefusedThreadStarts.h"
#include "win32/kernel/Threads.h"
#include "win32/kernel/Wait.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <new>
#include <thread>

namespace enginetest {
namespace {

class DeviceThread : public EngineFixture {
protected:
    // After a start without the device thread: no Direct3D was made, every engine call answers
    // E_FAIL, a second start says the same, and the stops owed end the engine; then a start with
    // a thread works on its device thread.
    void ExpectNothingStartedThenAStartThatWorks(HRESULT reason)
    {
        ASSERT_NE(nullptr, g_pAllGlobals);
        EXPECT_EQ(0, g_pAllGlobals->m_engineStarted);
        EXPECT_TRUE(d3d.creates.empty());
        EXPECT_EQ(0, d3d.liveObjects.load());
        UINT width = 0, height = 0;
        EXPECT_EQ(E_FAIL, GetPrimaryBackBufferSize(&width, &height));
        BackBuffer_* backBuffer = nullptr;
        EXPECT_EQ(E_FAIL, CreateBackBuffer(windows.AddWindow({0, 0, 10, 10}), &backBuffer, nullptr));
        EXPECT_EQ(reason, TVStart(nullptr));
        EXPECT_EQ(S_OK, TVStop());
        EXPECT_EQ(S_OK, TVStop());
        EXPECT_EQ(nullptr, g_pAllGlobals);

        ASSERT_EQ(S_OK, Start());
        EXPECT_EQ(1, g_pAllGlobals->m_engineStarted);
        EXPECT_EQ(S_OK, GetPrimaryBackBufferSize(&width, &height));
        EXPECT_EQ(1u, d3d.deviceThreads.size());
        EXPECT_NE(std::this_thread::get_id(), *d3d.deviceThreads.begin());
        EXPECT_EQ(S_OK, TVStop());
        EXPECT_EQ(0, d3d.liveObjects.load());
        d3d.creates.clear();
        d3d.deviceThreads.clear();
    }
};

DWORD WINAPI Nothing(LPVOID) { return 0; }

// The system refuses the device thread (the kernel's reaper runs already): the start answers
// E_OUTOFMEMORY, not the -2 of an adapter without a device.
TEST_F(DeviceThread, AThreadTheSystemRefusesFailsTheStartAsOutOfMemory)
{
    HANDLE started = CreateThread(nullptr, 0, &Nothing, nullptr, 0, nullptr);
    ASSERT_NE(nullptr, started);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(started, INFINITE));
    CloseHandle(started);
    {
        const testsupport::RefusedThreadStarts refused(1);
        EXPECT_EQ(E_OUTOFMEMORY, Start());
        EXPECT_EQ(0, refused.Left()) << "the device thread's start was asked for";
    }
    ExpectNothingStartedThenAStartThatWorks(E_OUTOFMEMORY);
}

// In a process of its own, where the engine's device thread is the first thread: the kernel's
// reaper, which starts with it, is refused.
TEST_F(DeviceThread, AReaperTheSystemRefusesFailsTheStartAsOutOfMemory)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(60);
            const auto threads = std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                               std::filesystem::directory_iterator());
            if (threads != 1)
                _exit(2);  // a thread ran before: the reaper would run already
            HRESULT result = S_OK;
            {
                const testsupport::RefusedThreadStarts refused(1);
                result = Start();
                if (refused.Left() != 0)
                    _exit(3);
            }
            if (result != E_OUTOFMEMORY)
                _exit(4);
            ExpectNothingStartedThenAStartThatWorks(E_OUTOFMEMORY);
            _exit(::testing::Test::HasFailure() ? 5 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Memory refused at each allocation of the device thread's start in turn (its two events, the
// thread and their handles): the start answers E_OUTOFMEMORY and throws nothing.
TEST_F(DeviceThread, MemoryRefusedToTheThreadsStartFailsTheStartAsOutOfMemory)
{
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the device list's allocations";
    uint64_t refusedRuns = 0;
    for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        HRESULT result = S_OK;
        bool refused = false;
        bool threw = false;
        {
            testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::Calling,
                                                {"D3DDeviceList::D3DDeviceList"});
            try {
                result = Start();
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            refused = fail.Refused() > 0;
        }
        ASSERT_FALSE(threw) << "an exception left the start";
        if (!refused) {
            EXPECT_EQ(S_OK, result);
            EXPECT_EQ(S_OK, TVStop());
            break;
        }
        ++refusedRuns;
        EXPECT_EQ(E_OUTOFMEMORY, result);
        ExpectNothingStartedThenAStartThatWorks(E_OUTOFMEMORY);
        if (HasFatalFailure())
            return;
    }
    EXPECT_GE(refusedRuns, 6u) << "two events and a thread, each with its handle";
}

TEST_F(DeviceThread, SerialisesRequestsFromSeveralThreads)
{
    ScriptedAdapter second;
    second.monitor = {1280, 0, 2560, 1024};
    d3d.adapters.push_back(second);
    ASSERT_EQ(S_OK, Start());
    D3DDeviceList& list = g_pAllGlobals->m_devices.m_list;
    ASSERT_EQ(2u, list.m_devices.size());

    std::vector<std::thread> requesters;
    for (int t = 0; t < 4; ++t) {
        requesters.emplace_back([&list, t] {
            for (int i = 0; i < 25; ++i)
                EXPECT_EQ(S_OK, list.ResetDevice(list.m_devices[(t + i) % 2]));
        });
    }
    for (std::thread& t : requesters)
        t.join();

    size_t resets = 0;
    for (Device_* device : list.m_devices) {
        ScriptedDevice* scripted = static_cast<ScriptedDevice*>(device->m_device);
        resets += scripted->m_resets.size();
        EXPECT_EQ(0, scripted->m_overlaps.load());
    }
    EXPECT_EQ(100u, resets);
    // Creation and every reset ran on the one device thread.
    EXPECT_EQ(1u, d3d.deviceThreads.size());
}

TEST_F(DeviceThread, ResetAllFollowsTheWindowOrResizesToIt)
{
    ScriptedAdapter second;
    second.monitor = {1280, 0, 2560, 1024};
    d3d.adapters.push_back(second);
    ASSERT_EQ(S_OK, Start());
    D3DDeviceList& list = g_pAllGlobals->m_devices.m_list;

    EXPECT_EQ(S_OK, list.ResetAll(nullptr, true));
    for (Device_* device : list.m_devices) {
        EXPECT_EQ(1, device->m_needsWindowReset);
        const auto& resets = static_cast<ScriptedDevice*>(device->m_device)->m_resets;
        ASSERT_EQ(1u, resets.size());
        EXPECT_EQ(0u, resets[0].BackBufferWidth);
        // The stored present parameters keep their size.
        EXPECT_EQ(1280u, device->m_present.BackBufferWidth);
    }

    HWND window = windows.AddWindow({0, 0, 640, 400}, 0);
    EXPECT_EQ(S_OK, list.ResetAll(window, false));
    for (Device_* device : list.m_devices)
        EXPECT_EQ(640u, device->m_present.BackBufferWidth);

    // The first device that cannot be reset stops the request.
    static_cast<ScriptedDevice*>(list.m_devices[0]->m_device)->m_adapter.accepts = [](const D3DPRESENT_PARAMETERS&) {
        return false;
    };
    const size_t before = static_cast<ScriptedDevice*>(list.m_devices[1]->m_device)->m_resets.size();
    EXPECT_EQ(E_FAIL, list.ResetAll(window, false));
    EXPECT_EQ(before, static_cast<ScriptedDevice*>(list.m_devices[1]->m_device)->m_resets.size());
}

TEST(DeviceList, UnknownRequestsGetNoResultAndTheThreadQuitsOnDestruction)
{
    DeviceRequest unknown;
    unknown.kind = 9;
    unknown.result = 0x1234;
    {
        D3DDeviceList list;
        EXPECT_EQ(0x1234, list.Submit(unknown));
        DeviceRequest release;
        release.kind = DEVICE_REQUEST_RELEASE_ALL;
        release.result = -7;
        EXPECT_EQ(S_OK, list.Submit(release));
    }
    // Destruction returned: the quit request was answered and the thread was waited for.
    SUCCEED();
}

}  // namespace
}  // namespace enginetest
