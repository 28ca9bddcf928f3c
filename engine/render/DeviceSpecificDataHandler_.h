// Resources that hold device objects (models, textures) keep one set of device data per graphics
// device: the data of the device they were made on, and copies made when another device first
// uses them.
#pragma once

#include <vector>

struct IDirect3DDevice8;
struct PassState;
struct RenderParamsStruct_TYP;

// The device data of one resource on one device.
class DeviceSpecificDataContainer_ {
public:
    DeviceSpecificDataContainer_() = default;
    DeviceSpecificDataContainer_(const DeviceSpecificDataContainer_&) = delete;
    DeviceSpecificDataContainer_& operator=(const DeviceSpecificDataContainer_&) = delete;

    // Uses the resource on its device (a model draws its current object).
    virtual void Apply(const RenderParamsStruct_TYP* params, const PassState* pass) = 0;
    virtual ~DeviceSpecificDataContainer_() = default;
    virtual IDirect3DDevice8* GetDevice() const = 0;
};

class DeviceSpecificDataHandler_ {
public:
    DeviceSpecificDataHandler_() = default;
    DeviceSpecificDataHandler_(const DeviceSpecificDataHandler_&) = delete;
    DeviceSpecificDataHandler_& operator=(const DeviceSpecificDataHandler_&) = delete;

    // Deletes every device's data.
    virtual void ReleaseDeviceData();
    virtual ~DeviceSpecificDataHandler_();
    // New data for a further device; null when it cannot be made.
    virtual DeviceSpecificDataContainer_* CreateDeviceData(IDirect3DDevice8* device) = 0;

    // The device's data (made on first use), after its Apply with (params, pass); null when the
    // data cannot be made.
    DeviceSpecificDataContainer_* Apply(IDirect3DDevice8* device, const RenderParamsStruct_TYP* params,
                                        const PassState* pass);
    // The device's data, made on first use, without using it.
    DeviceSpecificDataContainer_* Find(IDirect3DDevice8* device);

    // The data of the device the resource was made on (owned).
    DeviceSpecificDataContainer_* m_primary = nullptr;
    // The data used last (one of the others); not owned.
    DeviceSpecificDataContainer_* m_last = nullptr;
    // The data of further devices (owned).
    std::vector<DeviceSpecificDataContainer_*> m_others;
};
