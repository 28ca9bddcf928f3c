// A placed instance of a model: the fields the material code reads. The object code owns the
// class and its life cycle (construction, placement, bounds, drawing, destruction).
#pragma once

#include "d3dx8/D3DX8Math.h"

#include <cstdint>

class Model_;
class Material_;

class Object_ {
public:
    Object_() = default;
    Object_(const Object_&) = delete;
    Object_& operator=(const Object_&) = delete;
    virtual ~Object_() = default;

    D3DXMATRIX* m_world = nullptr;
    D3DXMATRIX* m_inverseWorld = nullptr;
    D3DXMATRIX* m_growth = nullptr;
    D3DXMATRIX* m_inverseGrowth = nullptr;
    Model_* m_model = nullptr;
    // One counted override per model part; null uses the model part's material.
    Material_** m_partMaterials = nullptr;
    void** m_lightBuffers = nullptr;
    int32_t m_refCount = 1;
    float m_determinant = 1.0f;
    uint8_t m_selection[2] = {0, 0};
    uint8_t m_drawable = 1;
    // Highlight: drawn tinted half way towards this colour.
    uint8_t m_colorOverride = 0;
    float m_overrideColor[3] = {1.0f, 1.0f, 1.0f};
    // Alpha factor: every part drawn with its alpha multiplied by this value.
    uint8_t m_transparentOverride = 0;
    float m_alphaFactor = 1.0f;
};
