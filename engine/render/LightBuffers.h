// The baking of light buffers: for every part of a scene object a texture laid over the part by a
// planar projection, holding the light every scene light leaves there with soft shadows, plus an
// ambient term that can include an ambient-occlusion estimate. Object_::ComputeLightBuffers does
// one object; the driver (ComputeLightBuffers.h) walks the scene.
#pragma once

#include "d3dx8/D3DX8Math.h"
#include "engine/render/LightBufferFrame.h"

#include <cstdint>

// The progress callback: a value (an index or a count), the fraction done, the caller's value;
// false stops the computation.
typedef bool (*LightBufferProgress)(int32_t value, float fraction, void* user);

// The shadow samples of a light of the given sharpness: k x k samples over a square of the spread
// (world units). Directional lights take one sample.
void ShadowSampleGrid(float sharpness, bool directional, int* k, float* spread);
// The number of occlusion directions for a light buffer of the size, by its shorter side.
uint32_t OcclusionDirectionCount(uint32_t width, uint32_t height);

// Turns the second axis a about the projection direction n (both world space) by the multiple of
// 5 degrees below 90 that gives the part's corners the smallest bounding rectangle.
void ChooseLightBufferRotation(const ModelPart& part, const D3DXVECTOR3& n, const LockedPartMesh& mesh,
                               const D3DXMATRIX& world, D3DXVECTOR3* a);
