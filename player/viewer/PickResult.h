// What a pick under the cursor found; handed to every call of the mouse-event sink.
#pragma once

#include "d3dx8/D3DX8Math.h"

#include <cstdint>

class Material_;
class Object_;

struct PickResult {
    PickResult() = default;
    PickResult(const PickResult&) = delete;
    PickResult& operator=(const PickResult&) = delete;
    // Gives the material reference back.
    ~PickResult();
    // Back to nothing hit (the material reference is given back).
    void Clear();

    uint8_t hit = 0;
    // Index into the visible objects the pick was made among.
    int32_t objectIndex = 0;
    int32_t partIndex = 0;
    int32_t faceIndex = 0;
    // The hit's place in its face and its texture coordinates.
    float faceCoordinates[2] = {};
    float textureCoordinates[2] = {};
    // The hit part's material, one reference.
    Material_* material = nullptr;
    int32_t partId = 0;
    D3DXVECTOR3 point = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    // The hit object (no reference); set only on a hit.
    Object_* object = nullptr;
};
