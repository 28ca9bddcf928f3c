#include "win32/backend/d3d/D3DWindowSystem.h"

#include "win32/gdi/SurfaceDC.h"
#include "win32/user/Backend.h"
#include "win32/user/Monitors.h"
#include "win32/user/Painting.h"
#include "win32/user/Window.h"
#include "win32/user/WindowPos.h"
#include "win32/kernel/LastError.h"

#include <cairo.h>

#include <algorithm>
#include <new>

namespace korvelin::backend {

namespace {

BOOL collect(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    MONITORINFO info{sizeof info};
    if (GetMonitorInfoA(monitor, &info)) {
        auto* list = reinterpret_cast<std::vector<std::pair<bool, d3d::MonitorDesc>>*>(data);
        list->push_back({(info.dwFlags & MONITORINFOF_PRIMARY) != 0, d3d::MonitorDesc{monitor, info.rcMonitor, info.rcWork}});
    }
    return TRUE;
}

}  // namespace

std::vector<d3d::MonitorDesc> D3DWindowSystem::Monitors()
{
    std::vector<std::pair<bool, d3d::MonitorDesc>> found;
    EnumDisplayMonitors(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&found));
    // The primary monitor is the first adapter.
    std::stable_partition(found.begin(), found.end(), [](const auto& m) { return m.first; });
    std::vector<d3d::MonitorDesc> monitors;
    for (auto& [primary, m] : found) monitors.push_back(m);
    return monitors;
}

bool D3DWindowSystem::ClientSize(HWND window, SIZE* size)
{
    RECT r;
    if (!size || !IsWindow(window) || !GetClientRect(window, &r)) return false;
    *size = SIZE{r.right - r.left, r.bottom - r.top};
    return true;
}

void* D3DWindowSystem::NativeDisplay() { return user::GetBackend()->NativeDisplay(); }

bool D3DWindowSystem::NativeWindow(HWND window, unsigned long* xid)
{
    if (!xid || !IsWindow(window)) return false;
    uintptr_t handle = user::GetBackend()->NativeHandle(window);
    if (!handle) return false;
    *xid = static_cast<unsigned long>(handle);
    return true;
}

HRESULT D3DWindowSystem::PresentPixels(HWND window, const RECT& dest, const BYTE* pixels, int pitch)
{
    const int width = dest.right - dest.left, height = dest.bottom - dest.top;
    if (!IsWindow(window) || !pixels || width <= 0 || height <= 0 || pitch < width * 4) return D3DERR_INVALIDCALL;
    // A DC or a clip that memory ran short for leaves ERROR_NOT_ENOUGH_MEMORY.
    auto failure = [] { return GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? E_OUTOFMEMORY : D3DERR_INVALIDCALL; };
    SetLastError(ERROR_SUCCESS);
    HDC dc = GetDC(window);
    if (!dc) return failure();
    cairo_t* cr = gdi::BeginCairo(dc);
    if (!cr) {
        const HRESULT hr = failure();
        ReleaseDC(window, dc);
        return hr;
    }
    // B, G, R, A bytes are cairo's native words on this machine; the alpha byte is ignored, as a
    // presented picture is opaque.
    cairo_surface_t* picture = cairo_image_surface_create_for_data(const_cast<BYTE*>(pixels), CAIRO_FORMAT_RGB24, width,
                                                                   height, pitch);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, picture, dest.left, dest.top);
    cairo_rectangle(cr, dest.left, dest.top, width, height);
    cairo_fill(cr);
    // Cairo draws nothing once it ran short of memory for the picture or the drawing.
    const cairo_status_t status = cairo_status(cr);
    cairo_surface_destroy(picture);
    gdi::EndCairo(dc, cr);
    ReleaseDC(window, dc);
    if (status == CAIRO_STATUS_SUCCESS) return D3D_OK;
    return status == CAIRO_STATUS_NO_MEMORY ? E_OUTOFMEMORY : D3DERR_INVALIDCALL;
}

bool InstallD3DWindowSystem()
{
    try {
        static D3DWindowSystem* system = new D3DWindowSystem;
        // A window's presentation surfaces go with the window, before its X window does.
        user::AddWindowGoneHandler(d3d::ReleaseWindowResources);
        d3d::InstallWindowSystem(system);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace korvelin::backend
