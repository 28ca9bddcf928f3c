/*
 * Answers the engine's window questions by calling the Win32 window functions, turning BOOL
 * results into bool and enumeration callbacks into vectors. Callers reach the answering object
 * through GetEngineWindows, which prefers the replacement set with SetEngineWindows and otherwise
 * gives the built-in one. Both functions share g_windows, a pointer that does not own its target.
 */
#include "engine/core/EngineWindows.h"

#include "win32/kernel/LastError.h"
#include "win32/user/Coordinates.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Monitors.h"
#include "win32/user/Window.h"
#include "win32/user/WindowPos.h"
#include "win32/user/WindowTree.h"

#include <unistd.h>

namespace {

// The window layer's answers.
class Win32Windows : public EngineWindows {
public:
    HWND DesktopWindow() override { return GetDesktopWindow(); }

    std::vector<RECT> MonitorRects() override
    {
        std::vector<RECT> rects;
        // The vector's address travels through the LPARAM to the callback, which appends to it.
        // The enumeration finishes before the call returns, so a local vector is enough.
        EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&rects));
        return rects;
    }

    bool MonitorRect(HMONITOR monitor, RECT* rect) override
    {
        MONITORINFO info = {};
        // GetMonitorInfoA tells the structure's version by cbSize and fails when it is not set.
        info.cbSize = sizeof info;
        if (!monitor || !GetMonitorInfoA(monitor, &info))
            return false;
        *rect = info.rcMonitor;
        return true;
    }

    bool WindowRect(HWND window, RECT* rect) override { return GetWindowRect(window, rect) != FALSE; }
    bool ClientRect(HWND window, RECT* rect) override { return GetClientRect(window, rect) != FALSE; }

    bool ClientToScreenPoint(HWND window, POINT* point) override
    {
        // Mapping to the desktop: MapWindowPoints answers 0 also for a window at the origin.
        SetLastError(0);
        // A zero result counts as success while the error code is still the 0 set above. Without
        // that reset, an error left by an earlier call would turn a zero offset into a failure.
        return MapWindowPoints(window, nullptr, point, 1) != 0 || GetLastError() == 0;
    }

    bool ScreenToClientPoint(HWND window, POINT* point) override { return ScreenToClient(window, point) != FALSE; }

    bool IsShown(HWND window) override { return IsWindowVisible(window) != FALSE; }

    std::vector<HWND> ForeignTopLevelWindows() override
    {
        // Every window this window layer knows belongs to this process, so nobody is asked;
        // in particular nothing is sent that could wait on this program's own threads.
        std::vector<HWND> windows;
        EnumWindows(&AddForeign, reinterpret_cast<LPARAM>(&windows));
        return windows;
    }

    std::vector<HWND> ChildWindows(HWND window) override
    {
        std::vector<HWND> children;
        EnumChildWindows(window, &AddWindow, reinterpret_cast<LPARAM>(&children));
        return children;
    }

    LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        return SendMessageA(window, message, wParam, lParam);
    }

    UINT RegisterMessageName(const char* name) override { return RegisterWindowMessageA(name); }

private:
    static BOOL AddMonitor(HMONITOR, HDC, LPRECT rect, LPARAM data)
    {
        reinterpret_cast<std::vector<RECT>*>(data)->push_back(*rect);
        // TRUE keeps the enumeration going; FALSE would end it after the first monitor.
        return TRUE;
    }
    static BOOL AddWindow(HWND window, LPARAM data)
    {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
        return TRUE;
    }
    static BOOL AddForeign(HWND window, LPARAM data)
    {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        // The window layer answers the system's process id.
        if (process != static_cast<DWORD>(getpid()))
            reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
        return TRUE;
    }
};

Win32Windows g_win32Windows;
EngineWindows* g_windows = nullptr;

}  // namespace

EngineWindows& GetEngineWindows()
{
    return g_windows ? *g_windows : g_win32Windows;
}

EngineWindows* SetEngineWindows(EngineWindows* windows)
{
    // The replacement must stay alive for as long as it is installed. The answer is null when the
    // default was active, so passing it back restores the earlier state.
    EngineWindows* previous = g_windows;
    g_windows = windows;
    return previous;
}
