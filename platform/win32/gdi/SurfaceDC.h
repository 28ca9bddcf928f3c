// The interface between GDI and the window layer. The window layer owns the window tree and
// the surfaces; it makes the DCs of windows here, handing over where the window's pixels lie
// and which of them it may touch. GDI knows nothing of windows.
#pragma once

#include "win32/gdi/Region.h"

#include <functional>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace korvelin::gdi {

struct SurfaceTarget {
    cairo_surface_t* surface = nullptr;  // an image surface (RGB24 or ARGB32); referenced by the DC
    POINT origin{0, 0};                  // where device point (0, 0) lies in the surface
    SIZE size{0, 0};                     // the device area
    Region visible;                      // device coordinates; pixels outside are never touched
};

// A DC over a window's pixels. `owner` is an opaque tag the window layer reads back with
// SurfaceDCOwner (the window handle); `onRelease` runs when the DC is deleted. Null with
// ERROR_NOT_ENOUGH_MEMORY where memory runs short for the DC or its visible region.
HDC CreateSurfaceDC(const SurfaceTarget& target, void* owner, std::function<void(HDC)> onRelease);
// Re-targets a DC that is handed out again (a class or own DC) and resets its attributes; false,
// with the DC as it was, for an invalid DC or where memory runs short (ERROR_NOT_ENOUGH_MEMORY).
bool RetargetSurfaceDC(HDC dc, const SurfaceTarget& target);
void* SurfaceDCOwner(HDC dc);
// Deletes a DC that nothing was drawn on, without running its `onRelease`.
void DiscardSurfaceDC(HDC dc);
// Narrows the DC's visible region further (device coordinates): BeginPaint's update region.
// False, with the region as it was, for an invalid DC or where memory runs short.
bool RestrictSurfaceDC(HDC dc, const Region& region);
// The screen size GetDeviceCaps reports; set by the window layer from its monitors.
void SetScreenSize(int width, int height);
SIZE ScreenSize();

// Drawing on a DC with cairo, for the layers over GDI (GDI+ graphics on a DC): a context whose
// user space is the DC's logical coordinates and which is clipped to what the DC may touch.
// Null for an invalid DC or where memory runs short for the clip (ERROR_NOT_ENOUGH_MEMORY).
// EndCairo writes the pixels back (DIB sections) and frees the context.
cairo_t* BeginCairo(HDC dc);
void EndCairo(HDC dc, cairo_t* cr);

}  // namespace korvelin::gdi
