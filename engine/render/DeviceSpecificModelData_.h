// The device data of a model: that device's copies of the model's meshes.
#pragma once

#include "engine/render/DeviceSpecificDataHandler_.h"
#include "win32/kernel/Types.h"

#include <cstdint>

class Model_;
class TLXMesh_;

class DeviceSpecificModelData_ : public DeviceSpecificDataContainer_ {
public:
    // Takes over the mesh array (the model's mesh count entries, null entries allowed).
    DeviceSpecificModelData_(IDirect3DDevice8* device, Model_* model, TLXMesh_** meshes);
    ~DeviceSpecificModelData_() override;

    void Apply(const RenderParamsStruct_TYP* params, const PassState* pass) override { Draw(params, pass); }
    IDirect3DDevice8* GetDevice() const override { return m_device; }
    // Draws the model's current object with this device.
    void Draw(const RenderParamsStruct_TYP* params, const PassState* pass);

    IDirect3DDevice8* m_device;
    TLXMesh_** m_meshes;
    uint32_t m_meshCount;
    Model_* m_model;
    DWORD m_fvf;
};
