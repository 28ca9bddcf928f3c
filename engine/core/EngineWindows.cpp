#include "engine/core/EngineWindows.h"

namespace {

// Without a window system: no monitors, no windows.
class NoWindows : public EngineWindows {
public:
    HWND DesktopWindow() override { return nullptr; }
    std::vector<RECT> MonitorRects() override { return {}; }
    bool MonitorRect(HMONITOR, RECT*) override { return false; }
    bool WindowRect(HWND, RECT*) override { return false; }
    bool ClientRect(HWND, RECT*) override { return false; }
    bool ClientToScreenPoint(HWND, POINT*) override { return false; }
    bool ScreenToClientPoint(HWND, POINT*) override { return false; }
    std::vector<HWND> ForeignTopLevelWindows() override { return {}; }
    std::vector<HWND> ChildWindows(HWND) override { return {}; }
    LRESULT Send(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    UINT RegisterMessageName(const char*) override { return 0; }
};

NoWindows g_noWindows;
EngineWindows* g_windows = nullptr;

}  // namespace

EngineWindows& GetEngineWindows()
{
    return g_windows ? *g_windows : g_noWindows;
}

EngineWindows* SetEngineWindows(EngineWindows* windows)
{
    EngineWindows* previous = g_windows;
    g_windows = windows;
    return previous;
}
