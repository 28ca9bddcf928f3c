/*
 * Copies a device's counters into the caller's struct while holding the device mutex; a device the
 * lookup does not find or a null struct returns false with nothing written.
 */
#include "d3d8/Statistics.h"

#include "d3d8/Device.h"

namespace korvelin::d3d {

bool GetDeviceStatistics(IDirect3DDevice8* device, DeviceStatistics* statistics)
{
    Device* d = DeviceFromInterface(device);
    if (!d || !statistics)
        return false;
    std::lock_guard<std::recursive_mutex> lock(d->Mutex());
    statistics->programsCreated = d->ProgramsCreated();
    statistics->drawCalls = d->DrawCalls();
    statistics->surfaceUploads = d->SurfaceUploads();
    statistics->presentedWindows = d->PresentedWindows();
    return true;
}

}  // namespace korvelin::d3d
