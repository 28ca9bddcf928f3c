// What the engine asks of the window system: the desktop window, the monitors, window rectangles
// and coordinate conversions, and the top-level windows of other programs for the suspend
// broadcast.
#pragma once

#include "win32/kernel/Types.h"

#include <vector>

class EngineWindows {
public:
    virtual ~EngineWindows() = default;

    virtual HWND DesktopWindow() = 0;
    // Every monitor's rectangle in screen coordinates.
    virtual std::vector<RECT> MonitorRects() = 0;
    virtual bool MonitorRect(HMONITOR monitor, RECT* rect) = 0;
    // Outer rectangle in screen coordinates.
    virtual bool WindowRect(HWND window, RECT* rect) = 0;
    // Client area in client coordinates (left and top 0).
    virtual bool ClientRect(HWND window, RECT* rect) = 0;
    virtual bool ClientToScreenPoint(HWND window, POINT* point) = 0;
    virtual bool ScreenToClientPoint(HWND window, POINT* point) = 0;
    // False for a window that is not on the screen (the hidden windows of off-screen passes).
    virtual bool IsShown(HWND window) = 0;
    // Top-level windows that belong to other processes, and a window's children.
    virtual std::vector<HWND> ForeignTopLevelWindows() = 0;
    virtual std::vector<HWND> ChildWindows(HWND window) = 0;
    virtual LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual UINT RegisterMessageName(const char* name) = 0;
};

// The window system the engine uses.
EngineWindows& GetEngineWindows();
// Replaces it (tests); null restores the default. Answers the previous one.
EngineWindows* SetEngineWindows(EngineWindows* windows);
