// Counters of a device, for benchmarks and tests.
#pragma once

#include "d3d8/D3D8.h"

#include <cstdint>

namespace korvelin::d3d {

struct DeviceStatistics {
    uint64_t programsCreated = 0;  // fixed-function programs compiled since the device was made
    uint64_t drawCalls = 0;
    uint64_t surfaceUploads = 0;  // written render-target locks copied into OpenGL
    uint64_t presentedWindows = 0;  // windows the device keeps a surface and picture for
};

// False when `device` was not made by this layer.
bool GetDeviceStatistics(IDirect3DDevice8* device, DeviceStatistics* statistics);

}  // namespace korvelin::d3d
