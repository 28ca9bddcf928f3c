// The device data of a model: that device's copies of the model's meshes (and progressive meshes
// when the model has level of detail), and the model draw: one object of the model drawn part by
// part in an opaque and a translucent pass.
#pragma once

#include "d3dx8/D3DX8Math.h"
#include "engine/render/DeviceSpecificDataHandler_.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <vector>

class Animation_;
class AnimationNode;
class Material_;
class Model_;
class Object_;
class ProgressiveMesh;
class TLXMesh_;

class DeviceSpecificModelData_ : public DeviceSpecificDataContainer_ {
public:
    // Takes over both arrays (the model's mesh count entries each, null entries allowed); the
    // progressive array may be null.
    DeviceSpecificModelData_(IDirect3DDevice8* device, Model_* model, TLXMesh_** meshes,
                             ProgressiveMesh** progressive = nullptr);
    ~DeviceSpecificModelData_() override;

    void Apply(const RenderParamsStruct_TYP* params, const PassState* pass) override { Draw(params, pass); }
    IDirect3DDevice8* GetDevice() const override { return m_device; }
    // Draws the model's current object with this device.
    void Draw(const RenderParamsStruct_TYP* params, const PassState* pass);

    IDirect3DDevice8* m_device;
    TLXMesh_** m_meshes;
    uint32_t m_meshCount;
    // The model's level-of-detail meshes, one per mesh or null; the primary device's list is the
    // one the model's statistics count.
    ProgressiveMesh** m_progressive;
    Model_* m_model;
    DWORD m_fvf;
};

// What moves a part: its animation node and the model's animation (both null for a still part).
struct PartAnimation {
    AnimationNode* node = nullptr;
    Animation_* animation = nullptr;
};

// Draws one part's triangles with the current world matrix, then once per instance with the
// instance's world (times the mirror matrix when given); an animated part is placed in each
// instance by the node's matrix at that instance's own animation variant and time. The stencil can
// be written with the reference, or tested for equality with it.
void DrawPartInstances(TLXMesh_* mesh, uint32_t part, const std::vector<Object_*>& instances,
                       const D3DXMATRIX* mirror, bool writeStencil, bool insideStencil, int32_t reference,
                       const PartAnimation& animation = {});

// Whether a part with this category code and material is a mirror surface at the category level:
// the material must be a category material whose value reaches the threshold.
bool MaterialMatchesCategoryLevel(const Material_* material, int32_t category, int32_t level, float threshold);

// Cut-out categories: drawn only where the stencil is 0 while depth-only objects are drawn.
bool IsCutOutCategory(int32_t category);

// 0xAARRGGBB as r, g, b, a in 0..1.
void D3DColorToRgba(D3DCOLOR color, float rgba[4]);
