/*
 * Stands in for a display by keeping one cairo image per top-level window. GetSurface makes an
 * image on first use and replaces it when the size no longer matches; WindowChanged and
 * WindowDestroyed drop it. The map owns a single reference to each image, so an entry is erased
 * together with a cairo_surface_destroy, and pointers from GetSurface are valid only until then.
 * lock_ guards the mutable state, while the window layer is queried before it is taken. Screenshot
 * reads these images back through the installed backend and SavePng writes the resulting bitmap.
 */
#include "win32/backend/headless/HeadlessBackend.h"

#include "win32/gdi/Bitmap.h"
#include "win32/gdi/GdiObjects.h"
#include "win32/gdi/SystemColors.h"
#include "win32/kernel/LastError.h"
#include "win32/user/Window.h"
#include "win32/user/WindowPos.h"
#include "win32/user/WindowTree.h"

#include <cairo.h>

#include <new>

namespace korvelin::headless {

namespace {

// False for a handle that is no longer a window, so WindowChanged drops the surface in that case
// too.
bool isTopLevel(HWND hwnd) { return IsWindow(hwnd) && !(GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD); }

}  // namespace

HeadlessBackend::HeadlessBackend(int width, int height)
{
    user::MonitorDesc m;
    m.monitor = RECT{0, 0, width, height};
    // The default height of 1000 leaves a work area of 960.
    m.work = RECT{0, 0, width, height - 40};  // room for a task bar, as desktops keep one
    m.primary = true;
    m.name = "\\\\.\\DISPLAY1";
    monitors_.push_back(m);
}

HeadlessBackend::HeadlessBackend(std::vector<user::MonitorDesc> monitors) : monitors_(std::move(monitors)) {}

HeadlessBackend::~HeadlessBackend()
{
    for (auto& [h, s] : surfaces_) cairo_surface_destroy(s);
}

// Nothing to prepare: the surface is made by the first GetSurface, so a window that is never drawn
// or captured costs no memory.
void HeadlessBackend::WindowCreated(HWND) {}

void HeadlessBackend::WindowChanged(HWND window, UINT changes)
{
    // Other changes, which affect neither size nor parent, keep the pixels drawn so far.
    if (!(changes & (user::kChangedGeometry | user::kChangedParent))) return;
    RECT r;
    // Both questions go to the window layer before the lock is taken, so lock_ is not held during
    // those calls. `r` is set only when `ok` is true, which is why the test below checks `ok`
    // before it reads the rectangle.
    bool top = isTopLevel(window);
    bool ok = GetWindowRect(window, &r);
    std::lock_guard<std::mutex> g(lock_);
    auto it = surfaces_.find(window);
    if (it == surfaces_.end()) return;
    // A resized window gets a new surface (the window layer repaints it completely); a window
    // that became a child draws on its new top-level window's surface.
    if (!top || !ok || cairo_image_surface_get_width(it->second) != r.right - r.left ||
        cairo_image_surface_get_height(it->second) != r.bottom - r.top) {
        cairo_surface_destroy(it->second);
        surfaces_.erase(it);
    }
}

void HeadlessBackend::WindowDestroyed(HWND window)
{
    std::lock_guard<std::mutex> g(lock_);
    auto it = surfaces_.find(window);
    if (it != surfaces_.end()) {
        cairo_surface_destroy(it->second);
        surfaces_.erase(it);
    }
}

user::SurfaceInfo HeadlessBackend::GetSurface(HWND window)
{
    // A child window leads to its root, so it shares the root's entry and the map holds top-level
    // windows only.
    HWND top = GetAncestor(window, GA_ROOT);
    RECT r;
    if (!top || !GetWindowRect(top, &r)) return {};
    // An empty window still gets a 1 by 1 image, so its callers have something to draw on.
    int w = std::max<LONG>(1, r.right - r.left), h = std::max<LONG>(1, r.bottom - r.top);
    std::lock_guard<std::mutex> g(lock_);
    auto it = surfaces_.find(top);
    // The size is checked here as well as in WindowChanged, so a caller gets a fitting surface
    // whichever of the two runs first after a resize.
    if (it != surfaces_.end() && (cairo_image_surface_get_width(it->second) != w || cairo_image_surface_get_height(it->second) != h)) {
        cairo_surface_destroy(it->second);
        surfaces_.erase(it);
        it = surfaces_.end();
    }
    if (it == surfaces_.end()) {
        // A surface that memory ran short for is not kept: the window's next DC makes it.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        // Cairo reports failure through the status of a non-null surface. Throwing on it shares
        // one cleanup path with a failed map insertion; in both cases the map does not own `s`, so
        // it is destroyed here.
        try {
            if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) throw std::bad_alloc();
            it = surfaces_.emplace(top, s).first;
        } catch (const std::bad_alloc&) {
            cairo_surface_destroy(s);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return {};
        }
    }
    // The second field tells the caller which window the surface belongs to, as it may be an
    // ancestor of the one asked for.
    return user::SurfaceInfo{it->second, top};
}

// No display to update, so presenting only counts the calls.
void HeadlessBackend::Present(HWND, const RECT&)
{
    std::lock_guard<std::mutex> g(lock_);
    ++presents_;
}

std::vector<user::MonitorDesc> HeadlessBackend::Monitors()
{
    std::lock_guard<std::mutex> g(lock_);
    return monitors_;
}

void HeadlessBackend::SetCursorShape(HCURSOR, UINT systemId)
{
    std::lock_guard<std::mutex> g(lock_);
    cursor_ = systemId;
}

bool HeadlessBackend::SetClipboardText(const std::string& utf8)
{
    std::lock_guard<std::mutex> g(lock_);
    clipboard_ = utf8;
    return true;
}

// Succeeds even when nothing was ever stored; the text is then empty.
bool HeadlessBackend::GetClipboardText(std::string& utf8)
{
    std::lock_guard<std::mutex> g(lock_);
    utf8 = clipboard_;
    return true;
}

void HeadlessBackend::Beep()
{
    std::lock_guard<std::mutex> g(lock_);
    ++beeps_;
}

UINT HeadlessBackend::cursorShape() const
{
    std::lock_guard<std::mutex> g(lock_);
    return cursor_;
}

int HeadlessBackend::beeps() const
{
    std::lock_guard<std::mutex> g(lock_);
    return beeps_;
}

int HeadlessBackend::presents() const
{
    std::lock_guard<std::mutex> g(lock_);
    return presents_;
}

std::shared_ptr<HeadlessBackend> Install(int width, int height)
{
    std::shared_ptr<HeadlessBackend> b;
    try {
        b = std::make_shared<HeadlessBackend>(width, height);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Null also when SetBackend refuses the new backend, so a caller needs only one test for both
    // failures.
    return user::SetBackend(b) ? b : nullptr;
}

namespace {

// Copies a window's surface pixels onto `dst` at its screen position minus `origin`.
void compose(cairo_surface_t* dst, HWND top, POINT origin)
{
    // GetSurface takes lock_ itself, so it must not be called with the lock held. A window that
    // has not drawn yet gets its surface here.
    user::SurfaceInfo si = user::GetBackend()->GetSurface(top);
    RECT r;
    if (!si.surface || !GetWindowRect(top, &r)) return;
    cairo_t* cr = cairo_create(dst);
    cairo_set_source_surface(cr, si.surface, r.left - origin.x, r.top - origin.y);
    cairo_paint(cr);
    cairo_destroy(cr);
}

}  // namespace

HBITMAP Screenshot(HWND window)
{
    RECT area;
    if (window) {
        if (!GetWindowRect(window, &area)) return nullptr;
    } else {
        // The union starts at the screen origin. Monitors spanning -1280 to 0 and 0 to 1600 give a
        // left edge of -1280 and a width of 2880.
        area = RECT{0, 0, 0, 0};
        for (const user::MonitorDesc& m : user::GetBackend()->Monitors()) {
            area.left = std::min(area.left, m.monitor.left);
            area.top = std::min(area.top, m.monitor.top);
            area.right = std::max(area.right, m.monitor.right);
            area.bottom = std::max(area.bottom, m.monitor.bottom);
        }
    }
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, area.right - area.left, area.bottom - area.top);
    cairo_surface_t* dst = gdi::AcquireBitmapSurface(bitmap);
    if (!dst) return bitmap;
    // Screen position that maps to the bitmap's corner. With an origin of -1280, a window at x 100
    // is painted at 1380.
    POINT origin{area.left, area.top};
    if (!window) {
        COLORREF c = GetSysColor(COLOR_DESKTOP);
        cairo_t* cr = cairo_create(dst);
        cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Bottom of the z-order first.
        std::vector<HWND> tops;
        // GetTopWindow and GW_HWNDNEXT walk from the top down, so the list is painted in reverse
        // and upper windows cover lower ones.
        for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) tops.push_back(h);
        for (auto it = tops.rbegin(); it != tops.rend(); ++it)
            if (IsWindowVisible(*it)) compose(dst, *it, origin);
    } else {
        // A child window's pixels sit on its top-level window's surface.
        HWND top = GetAncestor(window, GA_ROOT);
        RECT tr;
        GetWindowRect(top, &tr);
        user::SurfaceInfo si = user::GetBackend()->GetSurface(window);
        if (si.surface) {
            cairo_t* cr = cairo_create(dst);
            // The offset is zero for a top-level window and negative for a child inside it: with
            // the top-level window at x 100 and the child at 150, the image is shifted by -50 and
            // the child's first column lands on column 0. The bitmap, which has the child's size,
            // clips the rest.
            cairo_set_source_surface(cr, si.surface, tr.left - area.left, tr.top - area.top);
            cairo_paint(cr);
            cairo_destroy(cr);
        }
    }
    cairo_surface_mark_dirty(dst);
    // Passes true after drawing on the surface, where SavePng, which only reads, passes false.
    // Each successful acquire needs its release.
    gdi::ReleaseBitmapSurface(bitmap, true);
    return bitmap;
}

bool SavePng(HBITMAP bitmap, const std::string& path)
{
    // A bitmap without a surface makes the call fail before any file is written.
    cairo_surface_t* s = gdi::AcquireBitmapSurface(bitmap);
    if (!s) return false;
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    gdi::ReleaseBitmapSurface(bitmap, false);
    return ok;
}

}  // namespace korvelin::headless
