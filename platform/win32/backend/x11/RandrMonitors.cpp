/*
 * Builds the list of monitors for one X screen, which is never empty on return. The geometry comes
 * from the first source that gives a usable rectangle: RandR monitors, then CRTCs, then the whole
 * screen. One entry is then made primary and moved to the front, and only after that are work
 * areas and names filled in, because the names follow the final order. Nothing is cached, so each
 * call asks the server again.
 */
#include "win32/backend/x11/RandrMonitors.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <string>

namespace korvelin::x11 {

namespace {

RECT rectOf(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

// The result is written to out even when false is returned, so the caller has to replace it then,
// as QueryMonitors does with the work area. Rectangles that merely touch do not overlap.
bool intersect(const RECT& a, const RECT& b, RECT& out)
{
    out = RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return out.left < out.right && out.top < out.bottom;
}

// One 32-bit CARDINAL list property of a window; empty when it is missing.
std::vector<long> cardinals(Display* display, Window window, const char* name)
{
    std::vector<long> values;
    // True only looks the atom up: None means that no client has named the property yet, so no
    // window can carry it.
    Atom property = XInternAtom(display, name, True);
    if (property == None) return values;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_CARDINAL && format == 32 && data) {
        // 32-bit items arrive as longs.
        const long* items = reinterpret_cast<const long*>(data);
        values.assign(items, items + count);
    }
    if (data) XFree(data);
    return values;
}

void randrMonitors(Display* display, Window root, std::vector<user::MonitorDesc>& out)
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor)) return;
    if (major > 1 || (major == 1 && minor >= 5)) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
        for (int i = 0; i < count; ++i) {
            user::MonitorDesc m;
            m.monitor = rectOf(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height);
            m.primary = monitors[i].primary != 0;
            if (monitors[i].width > 0 && monitors[i].height > 0) out.push_back(m);
        }
        if (monitors) XRRFreeMonitors(monitors);
        if (!out.empty()) return;
    }
    // The calls below need RandR 1.3; leaving the list empty here makes QueryMonitors use the
    // whole screen.
    if (major == 1 && minor < 3) return;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources) return;
    RROutput primary = XRRGetOutputPrimary(display, root);
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (!crtc) continue;
        if (crtc->mode != None && crtc->noutput > 0 && crtc->width > 0 && crtc->height > 0) {
            user::MonitorDesc m;
            m.monitor = rectOf(crtc->x, crtc->y, static_cast<int>(crtc->width), static_cast<int>(crtc->height));
            // A CRTC can drive several outputs with the same picture; it gives one monitor,
            // primary if one of those outputs is.
            m.primary = std::find(crtc->outputs, crtc->outputs + crtc->noutput, primary) != crtc->outputs + crtc->noutput;
            out.push_back(m);
        }
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
}

}  // namespace

std::vector<user::MonitorDesc> QueryMonitors(Display* display, int screen)
{
    Window root = RootWindow(display, screen);
    std::vector<user::MonitorDesc> monitors;
    randrMonitors(display, root, monitors);
    if (monitors.empty()) {
        user::MonitorDesc m;
        m.monitor = rectOf(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
        monitors.push_back(m);
    }
    // Exactly one primary monitor, listed first: without one named, the one at the origin, as
    // a primary monitor always is.
    auto primary = std::find_if(monitors.begin(), monitors.end(), [](const user::MonitorDesc& m) { return m.primary; });
    if (primary == monitors.end())
        primary = std::find_if(monitors.begin(), monitors.end(), [](const user::MonitorDesc& m) {
            // Tests for the pixel (0, 0). Right and bottom are exclusive, so a monitor spanning
            // -1920 to 0 does not qualify.
            return m.monitor.left <= 0 && m.monitor.top <= 0 && m.monitor.right > 0 && m.monitor.bottom > 0;
        });
    if (primary == monitors.end()) primary = monitors.begin();
    for (auto& m : monitors) m.primary = false;
    primary->primary = true;
    // The others keep their order: A B C with C primary becomes C A B, and the flag set above
    // moves along.
    std::rotate(monitors.begin(), primary, primary + 1);

    // The work area of the current desktop, cut to each monitor.
    RECT work{};
    bool haveWork = false;
    std::vector<long> areas = cardinals(display, root, "_NET_WORKAREA");
    std::vector<long> current = cardinals(display, root, "_NET_CURRENT_DESKTOP");
    size_t desktop = current.empty() ? 0 : static_cast<size_t>(current[0]);
    // Each desktop has four numbers (x, y, width, height): desktop 2 reads items 8 to 11, so 12
    // are needed. A shorter list counts as no work area.
    if (areas.size() >= 4 * (desktop + 1)) {
        const long* a = &areas[4 * desktop];
        work = rectOf(static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]), static_cast<int>(a[3]));
        haveWork = true;
    }
    for (size_t i = 0; i < monitors.size(); ++i) {
        user::MonitorDesc& m = monitors[i];
        // A work area of 0, 27, 3840 x 1053 over two 1920 x 1080 monitors side by side gives the
        // left one 0, 27 to 1920, 1080. A monitor it misses entirely keeps its full rectangle.
        if (!haveWork || !intersect(m.monitor, work, m.work)) m.work = m.monitor;
        m.name = "\\\\.\\DISPLAY" + std::to_string(i + 1);
    }
    return monitors;
}

}  // namespace korvelin::x11
