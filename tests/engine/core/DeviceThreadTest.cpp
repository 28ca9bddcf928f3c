#include "EngineFixture.h"

#include "engine/core/Device_.h"
#include "engine/core/DeviceThread.h"

#include <gtest/gtest.h>

#include <thread>

namespace enginetest {
namespace {

using DeviceThread = EngineFixture;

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
