// The interface between the window layer and a display.
//
// The USER core keeps the window tree, the message queues, focus, capture and the update
// regions itself and knows no display. A backend gives windows pixels and a place on screen
// and turns the display's input into calls of the injection functions of Input.h:
//
// - Windows: the core tells the backend about every window (top-level and child) when it is
//   created, changed (geometry in screen coordinates, visibility, z-order, text, style,
//   parent, activation) and destroyed. All calls come with the core's lock released, from the
//   thread that made the change.
// - Surfaces: GetSurface answers the cairo *image* surface a window draws on and the window
//   (`base`) whose window-rectangle top-left is the surface's (0, 0): the window itself when
//   it has a surface of its own, or an ancestor (usually the top-level window) whose surface
//   it shares. The core computes clipping against siblings and children between `base` and
//   the window. A surface must keep the size of `base`'s window rectangle; the core repaints
//   a window completely after its size changed. Present(base, rect) says that the pixels of
//   `rect` (base window coordinates) are final and may be shown (double buffering).
// - Input: the backend calls korvelin::user::InjectMouseMove / InjectMouseButton /
//   InjectMouseWheel / InjectKey with screen coordinates and virtual-key codes (X keysyms are
//   mapped to VK_ codes by the backend, including VK_OEM_102 for the key between left Shift
//   and Z/Y) and the cp1252 character the key produces, if any.
// - Waiting: GetMessage blocks in poll() on the calling thread's wake descriptor, on
//   EventDescriptor() (when not -1) and until the next timer is due. When EventDescriptor()
//   is readable, or before a queue is examined, the core calls DispatchEvents(), which must
//   not block and may be called from any thread that pumps messages.
// - Monitors, cursor shape, pointer warping, the clipboard text and a beep complete it.
#pragma once

#include "win32/kernel/Types.h"

#include <memory>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace korvelin::user {

struct MonitorDesc {
    RECT monitor{0, 0, 0, 0};
    RECT work{0, 0, 0, 0};
    bool primary = false;
    std::string name;  // "\\\\.\\DISPLAY1" style device name
};

struct SurfaceInfo {
    cairo_surface_t* surface = nullptr;  // owned by the backend
    HWND base = nullptr;
};

// Bits of Backend::WindowChanged.
constexpr UINT kChangedGeometry = 0x1;
constexpr UINT kChangedVisibility = 0x2;
constexpr UINT kChangedZOrder = 0x4;
constexpr UINT kChangedText = 0x8;
constexpr UINT kChangedStyle = 0x10;
constexpr UINT kChangedParent = 0x20;
constexpr UINT kChangedActivation = 0x40;

class Backend {
public:
    virtual ~Backend() = default;

    virtual void WindowCreated(HWND window) = 0;
    virtual void WindowChanged(HWND window, UINT changes) = 0;
    virtual void WindowDestroyed(HWND window) = 0;
    virtual SurfaceInfo GetSurface(HWND window) = 0;
    virtual void Present(HWND base, const RECT& rect) = 0;

    virtual std::vector<MonitorDesc> Monitors() = 0;
    // `systemId` is the IDC_ value of a system cursor, 0 for a cursor made from pixels.
    virtual void SetCursorShape(HCURSOR cursor, UINT systemId) = 0;
    virtual bool WarpPointer(POINT screen) { (void)screen; return false; }

    virtual bool SetClipboardText(const std::string& utf8) = 0;
    virtual bool GetClipboardText(std::string& utf8) = 0;

    virtual int EventDescriptor() { return -1; }
    virtual void DispatchEvents() {}
    // The native handle of a window for other layers (the X window for EGL); 0 if none.
    virtual uintptr_t NativeHandle(HWND window) { (void)window; return 0; }
    // The display connection that goes with NativeHandle (an X Display*); null if none.
    virtual void* NativeDisplay() { return nullptr; }
    virtual void Beep() {}
};

// Installs the backend; windows created before keep working without surfaces. Null restores
// the built-in one (no surfaces, one 1024 x 768 monitor), which never fails. False, with the
// backend as it was, where memory runs short for reading the backend's monitors.
bool SetBackend(std::shared_ptr<Backend> backend);
std::shared_ptr<Backend> GetBackend();

}  // namespace korvelin::user
