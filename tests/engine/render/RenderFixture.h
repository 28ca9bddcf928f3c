// Tests that need a started engine: the engine runs on the memory Direct3D module, with GDI+
// started for image decoding. The engine is always stopped again.
#pragma once

#include "MemoryDirect3D.h"
#include "engine/core/AllGlobals_.h"
#include "engine/core/Device_.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rendertest {

class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the engine on the scripted adapters.
    void Start();
    MemoryDevice* Primary() const;
    // The engine's devices, in adapter order.
    MemoryDevice* DeviceAt(size_t index) const;

    MemoryDirect3D d3d;

private:
    uintptr_t m_gdiplus = 0;
};

// Bytes of a file in the test data folder (tests/data/render).
std::vector<uint8_t> ReadFixture(const std::string& name);

}  // namespace rendertest
