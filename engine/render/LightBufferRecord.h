// The light buffer of one part of an object: the baked light texture laid over the part by a
// planar projection, with the frames of that projection and the view that rendered it.
#pragma once

#include "d3dx8/D3DX8Math.h"

#include <cstdint>

class Texture_;
class View_;

struct LightBufferRecord {
    D3DXMATRIX partFrame;  // part's model space to light-buffer space (unit square, depth -1..0)
    D3DXMATRIX inversePartFrame;
    D3DXMATRIX worldFrame;  // world space to light-buffer space
    D3DXMATRIX inverseWorldFrame;
    View_* view;        // counted
    Texture_* texture;  // counted; null until computed
    uint32_t width;
    uint32_t height;
    uint8_t complete;
    uint8_t multiFacing;
    float direction[3];
    float secondAxis[3];
    uint8_t fixedSize;
    uint32_t renderSize;
    uint32_t storedSize;
    uint8_t noBleed;
    float unusedValue;
    uint8_t unusedByte;
};

// Releases the record's texture and view and frees it.
void FreeLightBufferRecord(LightBufferRecord* record);
