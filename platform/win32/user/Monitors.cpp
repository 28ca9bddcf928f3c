/*
 * Answers monitor queries from the list the backend reports, fetched afresh by each call that
 * needs it. The point and window lookups are reduced to a rectangle lookup, which picks the
 * monitor with the largest overlap and otherwise follows the caller's default flag. Handles given
 * out there and by the enumeration are list positions plus one, which the info query turns back
 * into an index.
 */
#include "win32/user/Monitors.h"

#include "win32/gdi/Clipping.h"
#include "win32/user/UserState.h"
#include "win32/user/WindowPos.h"

using namespace korvelin::user;

namespace {

// Monitor handles are 1-based indices into the backend's list.
HMONITOR handleOf(size_t i) { return reinterpret_cast<HMONITOR>(i + 1); }

long distanceSquared(const RECT& r, POINT p)
{
    long dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
    long dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
    return dx * dx + dy * dy;
}

// Falls back to the first monitor if none is marked primary; callers make sure the list is not
// empty.
size_t primaryIndex(const std::vector<MonitorDesc>& m)
{
    for (size_t i = 0; i < m.size(); ++i)
        if (m[i].primary) return i;
    return 0;
}

}  // namespace

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags)
{
    if (!rect) return nullptr;
    auto monitors = GetBackend()->Monitors();
    if (monitors.empty()) return nullptr;
    long best = 0;
    size_t index = SIZE_MAX;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const RECT& m = monitors[i].monitor;
        long w = std::min(m.right, rect->right) - std::max(m.left, rect->left);
        long h = std::min(m.bottom, rect->bottom) - std::max(m.top, rect->top);
        long area = (w > 0 && h > 0) ? w * h : 0;
        // Strictly greater, so equal overlaps go to the earlier monitor, and a zero overlap never
        // sets index.
        if (area > best) {
            best = area;
            index = i;
        }
    }
    if (index == SIZE_MAX) {
        // An empty rectangle counts by its corner.
        POINT p{rect->left, rect->top};
        for (size_t i = 0; i < monitors.size(); ++i) {
            const RECT& m = monitors[i].monitor;
            if (p.x >= m.left && p.x < m.right && p.y >= m.top && p.y < m.bottom) index = i;
        }
    }
    if (index != SIZE_MAX) return handleOf(index);
    if (flags == MONITOR_DEFAULTTOPRIMARY) return handleOf(primaryIndex(monitors));
    if (flags == MONITOR_DEFAULTTONEAREST) {
        // The nearest monitor is measured from the rectangle's centre; on a tie the earlier one
        // stays.
        POINT c{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2};
        size_t nearest = 0;
        long bestD = -1;
        for (size_t i = 0; i < monitors.size(); ++i) {
            long d = distanceSquared(monitors[i].monitor, c);
            if (bestD < 0 || d < bestD) {
                bestD = d;
                nearest = i;
            }
        }
        return handleOf(nearest);
    }
    return nullptr;
}

HMONITOR MonitorFromPoint(POINT p, DWORD flags)
{
    // A one-pixel rectangle has area 1 on the monitor that holds the point, so the overlap search
    // finds it.
    RECT r{p.x, p.y, p.x + 1, p.y + 1};
    return MonitorFromRect(&r, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags)
{
    RECT r;
    // With no window rectangle there is nothing to be near to, so both non-null defaults yield the
    // primary monitor.
    if (!GetWindowRect(hwnd, &r)) {
        if (flags == MONITOR_DEFAULTTONULL) return nullptr;
        auto monitors = GetBackend()->Monitors();
        return monitors.empty() ? nullptr : handleOf(primaryIndex(monitors));
    }
    return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info)
{
    auto monitors = GetBackend()->Monitors();
    size_t i = reinterpret_cast<size_t>(monitor);
    // Valid handles run from 1 to the list size; null arrives here as 0.
    if (!info || i == 0 || i > monitors.size()) return FALSE;
    if (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXA)) return FALSE;
    const MonitorDesc& m = monitors[i - 1];
    info->rcMonitor = m.monitor;
    info->rcWork = m.work;
    info->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
    if (info->cbSize == sizeof(MONITORINFOEXA)) {
        auto* ex = static_cast<MONITORINFOEXA*>(info);
        std::memset(ex->szDevice, 0, CCHDEVICENAME);
        // Copies at most 31 characters; the cleared buffer supplies the terminating zero.
        std::strncpy(ex->szDevice, m.name.c_str(), CCHDEVICENAME - 1);
    }
    return TRUE;
}

BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC proc, LPARAM data)
{
    if (!proc) return FALSE;
    auto monitors = GetBackend()->Monitors();
    // Halved bounds keep the width at 2147483647, which still fits a signed 32-bit value.
    RECT limit{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
    if (dc) GetClipBox(dc, &limit);
    if (clip) {
        limit.left = std::max(limit.left, clip->left);
        limit.top = std::max(limit.top, clip->top);
        limit.right = std::min(limit.right, clip->right);
        limit.bottom = std::min(limit.bottom, clip->bottom);
    }
    for (size_t i = 0; i < monitors.size(); ++i) {
        RECT r = monitors[i].monitor;
        r.left = std::max(r.left, limit.left);
        r.top = std::max(r.top, limit.top);
        r.right = std::min(r.right, limit.right);
        r.bottom = std::min(r.bottom, limit.bottom);
        // Monitors wholly outside the limit are not reported.
        if (r.left >= r.right || r.top >= r.bottom) continue;
        // The callback gets the clipped rectangle, and its FALSE ends the enumeration and becomes
        // the result.
        if (!proc(handleOf(i), dc, &r, data)) return FALSE;
    }
    return TRUE;
}
