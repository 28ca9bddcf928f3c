// The device manager: loads Direct3D 8 at run time, examines every display adapter, creates one
// device per usable adapter on the device thread and chooses the primary one.
#pragma once

#include "d3d8/D3D8.h"
#include "engine/core/DeviceThread.h"
#include "engine/core/EngineStartStruct_TYP.h"
#include "win32/gdi/Region.h"
#include "win32/kernel/Types.h"

#include <cstdint>

class Device_;

class AllDevices_ {
public:
    explicit AllDevices_(const EngineStartStruct_TYP& descriptor);
    AllDevices_(const AllDevices_&) = delete;
    AllDevices_& operator=(const AllDevices_&) = delete;
    virtual ~AllDevices_();

    UINT m_primaryWidth;
    UINT m_primaryHeight;
    UINT m_maxTextureWidth;
    UINT m_maxTextureHeight;
    UINT m_maxTextureBlendStages;
    Device_* m_primary;
    D3DDeviceList m_list;
    BYTE m_vendorFlag;
    // -1 before Direct3D is loaded, -2 once it exists, 0 when every device was created; the
    // device thread's reason (E_OUTOFMEMORY) where it could not start.
    int32_t m_error;
    BYTE m_devicesReady;
    IDirect3D8* m_d3d;
    HMODULE m_module;
    // The union of all monitor rectangles.
    korvelin::gdi::Region m_desktop;
    UINT m_primaryMaxSimultaneousTextures;
    // MaxActiveLights of the primary device, or -1 with software vertex processing.
    int32_t m_primaryLightLimit;

private:
    void Start(const EngineStartStruct_TYP& descriptor);
};

// Asks the windows of other programs to give up their graphics devices.
void BroadcastSuspendGraphics();

// The registered message of the suspend broadcast; a window that released its device answers 42.
constexpr const char* kSuspendGraphicsMessage = "wmTolmVisSuspendGraphicsDev";
