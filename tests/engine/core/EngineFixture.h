// Tests that start the engine: a scripted Direct3D module and scripted monitors, and an engine
// that is always stopped again.
#pragma once

#include "FakeEngineWindows.h"
#include "ScriptedDirect3D.h"
#include "engine/core/AllGlobals_.h"

#include <gtest/gtest.h>

namespace enginetest {

class EngineFixture : public ::testing::Test {
protected:
    // Monitors follow the scripted adapters.
    void SyncMonitors()
    {
        windows.monitors.clear();
        for (size_t i = 0; i < d3d.adapters.size(); ++i) {
            windows.monitors.push_back(d3d.adapters[i].monitor);
            windows.monitorOf[d3d.MonitorOf(static_cast<UINT>(i))] = d3d.adapters[i].monitor;
        }
    }

    HRESULT Start(const EngineStartStruct_TYP* descriptor = nullptr)
    {
        SyncMonitors();
        return TVStart(descriptor);
    }

    void TearDown() override
    {
        while (g_pAllGlobals)
            TVStop();
    }

    ScriptedDirect3D d3d;
    FakeEngineWindows windows;
};

}  // namespace enginetest
