// Tests that need a started engine: the engine runs on the memory Direct3D module, with GDI+
// started for image decoding. The engine is always stopped again.
#pragma once

#include "MemoryDirect3D.h"
#include "engine/core/AllGlobals_.h"
#include "engine/core/AllLoaders_.h"
#include "engine/core/Device_.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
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
std::vector<uint8_t> ReadFile(const std::string& path);

// An image file made by GDI+ from ARGB pixels (top row first) with the encoder of the class id.
std::vector<uint8_t> EncodeImage(UINT width, UINT height, const std::vector<uint32_t>& argb, const CLSID& encoder);
// A bottom-up BMP: 24 bits, or 8 bits with the palette (ARGB entries) when one is given.
std::vector<uint8_t> MakeBmp(UINT width, UINT height, const std::vector<uint32_t>& pixels,
                             const std::vector<uint32_t>& palette = {});
// Level 0 of a 32-bit texture, top row first.
std::vector<uint32_t> Pixels(IDirect3DTexture8* texture);

// A loader that serves named byte blocks from memory and lists alternatives for names.
class MemoryLoader {
public:
    explicit MemoryLoader(int32_t type);
    ~MemoryLoader();
    std::map<std::string, std::vector<uint8_t>> files;  // by upper-case name
    std::map<std::string, std::vector<std::pair<std::string, uint32_t>>> alternatives;
    int loads = 0;

private:
    Loader_* m_handle = nullptr;
};

// A folder of its own under the temporary folder, removed again.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::string path;
};

}  // namespace rendertest
