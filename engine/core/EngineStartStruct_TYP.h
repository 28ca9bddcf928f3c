// The engine's start descriptor (64 bytes; a null descriptor means 64 zero bytes).
#pragma once

#include <cstdint>

struct EngineStartStruct_TYP {
    uint32_t multisampleType;  // 0: none; lowered until every adapter accepts it
    uint8_t smallBackBuffers;  // create devices with 1 x 1 back buffers that follow the window
    uint8_t preserveFPU;
    uint8_t reserved[58];
};
static_assert(sizeof(EngineStartStruct_TYP) == 64, "64-byte record");
